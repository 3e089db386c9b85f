/*
 * Translates between action kinds and the names QML uses, with one table serving both directions.
 * Building an action from a name also puts the two numbers into the fields that its kind uses.
 */
#include "desktop/views/editor/rendered/editable_text_action.hpp"

#include <array>
#include <utility>

namespace mw::views::editor::rendered {
namespace {

using Kind = EditableTextAction::Kind;

// A kind without an entry here has no name and can't be built from one; the array's size has to
// grow with a new entry.
constexpr std::array<std::pair<Kind, std::string_view>, 13> editable_action_names{{
    {Kind::EnterPressed, "enterPressed"},
    {Kind::SoftLineBreak, "softLineBreak"},
    {Kind::ToggleBold, "toggleBold"},
    {Kind::ToggleItalic, "toggleItalic"},
    {Kind::ToggleStrikethrough, "toggleStrikethrough"},
    {Kind::ToggleCode, "toggleCode"},
    {Kind::InsertLink, "insertLink"},
    {Kind::BackspaceAtStart, "backspaceAtStart"},
    {Kind::DeleteAtEnd, "deleteAtEnd"},
    {Kind::MoveToPreviousBlock, "moveToPreviousBlock"},
    {Kind::MoveToNextBlock, "moveToNextBlock"},
    {Kind::Indent, "indent"},
    {Kind::Outdent, "outdent"},
}};

}  // namespace

std::string_view editable_text_action_name(EditableTextAction::Kind kind) {
  for (const auto& [each, name] : editable_action_names) {
    if (each == kind) return name;
  }
  // Empty for a kind that is not in the table.
  return {};
}

std::optional<EditableTextAction> editable_text_action_named(std::string_view name, std::int64_t first,
                                                             std::int64_t second) {
  for (const auto& [kind, each] : editable_action_names) {
    if (each != name) continue;
    EditableTextAction action{kind};
    switch (kind) {
      // Only the caret counts here; `second` is ignored.
      case Kind::EnterPressed:
      case Kind::SoftLineBreak:
        action.cursor_offset = first;
        break;
      case Kind::ToggleBold:
      case Kind::ToggleItalic:
      case Kind::ToggleStrikethrough:
      case Kind::ToggleCode:
      case Kind::InsertLink:
        action.selection_start = first;
        action.selection_length = second;
        break;
      // The other kinds carry no offsets: both numbers are dropped and the fields stay 0, so two
      // such actions of one kind compare equal whatever was passed.
      default:
        break;
    }
    return action;
  }
  return std::nullopt;
}

}  // namespace mw::views::editor::rendered
