#pragma once

// What a block text view reports for the keys that cross block boundaries
// and for its formatting chords; the rendered editor carries each out on
// the note's markdown. Offsets are UTF-16 units of the text the view shows.

#include <cstdint>
#include <optional>
#include <string_view>

namespace mw::views::editor::rendered {

struct EditableTextAction {
  enum class Kind : std::uint8_t {
    EnterPressed,
    SoftLineBreak,
    ToggleBold,
    ToggleItalic,
    ToggleStrikethrough,
    ToggleCode,
    InsertLink,
    BackspaceAtStart,
    DeleteAtEnd,
    MoveToPreviousBlock,
    MoveToNextBlock,
    Indent,
    Outdent,
  };

  Kind kind = Kind::EnterPressed;
  // EnterPressed and SoftLineBreak: the caret.
  std::int64_t cursor_offset = 0;
  // The toggles and InsertLink: the selection.
  std::int64_t selection_start = 0;
  std::int64_t selection_length = 0;

  friend bool operator==(const EditableTextAction&, const EditableTextAction&) = default;
};

// The action's name as QML passes it: "enterPressed", "softLineBreak",
// "toggleBold", "toggleItalic", "toggleStrikethrough", "toggleCode",
// "insertLink", "backspaceAtStart", "deleteAtEnd", "moveToPreviousBlock",
// "moveToNextBlock", "indent", "outdent".
[[nodiscard]] std::string_view editable_text_action_name(EditableTextAction::Kind kind);
// `first` is the caret or the selection's start, `second` the selection's
// length; none for an unknown name.
[[nodiscard]] std::optional<EditableTextAction> editable_text_action_named(std::string_view name, std::int64_t first,
                                                                           std::int64_t second);

}  // namespace mw::views::editor::rendered
