/*
 * Carries out toolbar commands on one line of the note and gives back the whole new text, or none
 * when nothing changes. A command name first becomes an action, which is then dispatched by kind.
 * Headings, lists, checkboxes and quotes rebuild the line from its trimmed content and a new
 * prefix, while bold, italic, strikethrough and link work on the selection within the block
 * content and prefix the caller passes in.
 */
#include "desktop/views/editor/rendered/rendered_toolbar_commands.hpp"

#include <array>
#include <cstddef>
#include <utility>
#include <variant>
#include <vector>

#include "core/markdown/line_patterns.hpp"
#include "desktop/views/editor/rendered/rendered_lines.hpp"

namespace mw::views::editor::rendered {

namespace {

namespace toolbar_patterns = markdown::patterns;
using ToolbarKind = markdown::EditorToolbarAction::Kind;

// The line without its indentation; none for a line outside the note.
std::optional<std::u16string> toolbar_trimmed_line(std::u16string_view content, std::int64_t line) {
  const std::vector<std::u16string> lines = split_lines(content);
  if (line < 0 || static_cast<std::size_t>(line) >= lines.size()) return std::nullopt;
  return std::u16string(toolbar_patterns::trim_leading_spaces_and_tabs(lines[static_cast<std::size_t>(line)]));
}

// The heading level the line starts with, 0 for none.
int toolbar_heading_level(std::u16string_view trimmed) {
  // The place in the array gives the level, so the order from six hashes down to one must stay:
  // "## " sits at index 4 and yields 6 - 4 = 2. Hashes without a following space match nothing and
  // count as no heading.
  static constexpr std::array<std::u16string_view, 6> prefixes = {u"###### ", u"##### ", u"#### ",
                                                                  u"### ",    u"## ",    u"# "};
  for (std::size_t i = 0; i < prefixes.size(); ++i) {
    if (toolbar_patterns::starts_with(trimmed, prefixes[i])) return static_cast<int>(prefixes.size() - i);
  }
  return 0;
}

// Whether the line already is what the button with `prefix` would make it. The four list and quote
// prefixes are compared by kind, not by text, so a line counts as a checkbox or a numbered item
// whatever its own marker reads. Any other prefix must match exactly.
bool toolbar_has_kind_of(const toolbar_patterns::BlockType& type, std::u16string_view prefix) {
  using Type = toolbar_patterns::BlockType;
  if (prefix == u"- [ ] ") return std::holds_alternative<Type::Checkbox>(type.kind);
  if (prefix == u"- ") return std::holds_alternative<Type::Bullet>(type.kind);
  if (prefix == u"1. ") return std::holds_alternative<Type::Numbered>(type.kind);
  if (prefix == u"> ") return std::holds_alternative<Type::Blockquote>(type.kind);
  return type.prefix() == prefix;
}

}  // namespace

std::optional<markdown::EditorToolbarAction> toolbar_action_named(std::string_view name, int level) {
  static constexpr std::pair<std::string_view, ToolbarKind> names[] = {
      {"undo", ToolbarKind::Undo},
      {"redo", ToolbarKind::Redo},
      {"bold", ToolbarKind::Bold},
      {"italic", ToolbarKind::Italic},
      {"strikethrough", ToolbarKind::Strikethrough},
      {"bulletList", ToolbarKind::BulletList},
      {"numberedList", ToolbarKind::NumberedList},
      {"checkbox", ToolbarKind::Checkbox},
      {"blockquote", ToolbarKind::Blockquote},
      {"link", ToolbarKind::Link},
      {"togglePreview", ToolbarKind::TogglePreview},
      {"versionHistory", ToolbarKind::VersionHistory},
  };
  // Heading is kept out of the table because it alone carries a level, which is passed on
  // unchecked; the other actions get level 0 whatever the caller gave. Names must match exactly,
  // including case.
  if (name == "heading") return markdown::EditorToolbarAction::heading(level);
  for (const auto& [text, kind] : names) {
    if (name == text) return markdown::EditorToolbarAction{kind, 0};
  }
  return std::nullopt;
}

// True for the kinds that act on the selection in the line's text rather than on its block prefix.
bool is_inline_toolbar_action(const markdown::EditorToolbarAction& action) {
  return action.kind == ToolbarKind::Bold || action.kind == ToolbarKind::Italic ||
         action.kind == ToolbarKind::Strikethrough || action.kind == ToolbarKind::Link;
}

std::optional<std::u16string> applied_heading(std::u16string_view content, std::int64_t line, int level) {
  const auto trimmed = toolbar_trimmed_line(content, line);
  if (!trimmed) return std::nullopt;
  // The same level again turns the heading off.
  const int current = toolbar_heading_level(*trimmed);
  // A level below 1 also means no heading. The old prefix of any kind is dropped with the detected
  // type, so "## a" becomes "a" at level 2 and "### a" at level 3, and "- a" becomes "# a" at
  // level 1. The line is rebuilt from its trimmed form, without indentation.
  std::u16string rebuilt = level < 1 || level == current ? std::u16string() : toolbar_patterns::heading_prefix(level);
  rebuilt += toolbar_patterns::detect_block_type(*trimmed).content;
  return replace_line(content, line, rebuilt);
}

std::optional<std::u16string> toggled_line_prefix(std::u16string_view content, std::int64_t line,
                                                  std::u16string_view prefix) {
  const auto trimmed = toolbar_trimmed_line(content, line);
  if (!trimmed) return std::nullopt;
  const toolbar_patterns::TypedLine typed = toolbar_patterns::detect_block_type(*trimmed);
  // The same kind again takes the prefix off, another kind swaps it: "- a" with "- " becomes "a",
  // and with "- [ ] " becomes "- [ ] a". Prefixes never stack, since only the detected content is
  // carried over.
  std::u16string rebuilt = toolbar_has_kind_of(typed.type, prefix) ? std::u16string() : std::u16string(prefix);
  rebuilt += typed.content;
  return replace_line(content, line, rebuilt);
}

std::optional<LineBlockParts> classified_line_parts(std::u16string_view content, std::int64_t line) {
  const auto trimmed = toolbar_trimmed_line(content, line);
  if (!trimmed) return std::nullopt;
  toolbar_patterns::TypedLine typed = toolbar_patterns::detect_block_type(*trimmed);
  // Content and prefix come from one detection, so they belong to the same reading of the line;
  // the indentation is in neither of them.
  return LineBlockParts{std::move(typed.content), typed.type.prefix()};
}

BlockEditResult apply_rendered_toolbar_action(std::u16string_view content, std::int64_t line,
                                              const markdown::EditorToolbarAction& action,
                                              std::u16string_view block_content, std::u16string_view block_prefix,
                                              std::int64_t selection_start, std::int64_t selection_length) {
  // Only `content` is ever filled in here; the other fields keep their defaults for every command.
  BlockEditResult result;
  const auto toggle = [&](std::u16string_view marker) {
    // Its caret is of no use: a toolbar command leaves the caret alone.
    result.content =
        toggle_inline_marker(content, line, block_content, block_prefix, selection_start, selection_length, marker)
            .content;
  };
  switch (action.kind) {
    case ToolbarKind::Heading:
      result.content = applied_heading(content, line, action.level);
      break;
    case ToolbarKind::Bold:
      toggle(u"**");
      break;
    case ToolbarKind::Italic:
      toggle(u"*");
      break;
    case ToolbarKind::Strikethrough:
      toggle(u"~~");
      break;
    case ToolbarKind::BulletList:
      result.content = toggled_line_prefix(content, line, u"- ");
      break;
    case ToolbarKind::NumberedList:
      result.content = toggled_line_prefix(content, line, u"1. ");
      break;
    case ToolbarKind::Checkbox:
      result.content = toggled_line_prefix(content, line, u"- [ ] ");
      break;
    case ToolbarKind::Blockquote:
      result.content = toggled_line_prefix(content, line, u"> ");
      break;
    case ToolbarKind::Link:
      result.content = apply_link(content, line, block_content, block_prefix, selection_start, selection_length);
      break;
    // These do not edit a line, so the result stays without a text, just as for a command that
    // changes nothing. Listing them rather than using a default lets the compiler warn when a new
    // kind is not handled.
    case ToolbarKind::Undo:
    case ToolbarKind::Redo:
    case ToolbarKind::TogglePreview:
    case ToolbarKind::VersionHistory:
      break;
  }
  // The line replacements already give none for an unchanged text; this holds the inline marker
  // and link results to the same rule, so a caller can take a present text as a real change.
  if (result.content && *result.content == content) result.content.reset();
  return result;
}

}  // namespace mw::views::editor::rendered
