/*
 * Carries out the normal-mode editor commands on the notebook's text area: motions, deletions,
 * changes, yanks, paste, undo and the deletions inside quotes or brackets. Two App handlers and
 * apply_delimiter_command each take a command and answer false when it is not theirs, so that
 * another may try it; a command of theirs counts as handled even when no editor is open. Most
 * deletions run the same way: start a selection, move the cursor with a helper that takes the
 * count, then cut, which also fills the text area's yank text. The notebook's yank_linewise flag
 * records whether that text is whole lines, and Paste reads it later, so flag and yank text have
 * to change together.
 */
#include "tui/transitions/editing_normal_mode.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/text/utf8.hpp"
#include "tui/app/app.hpp"

namespace mw::tui {
namespace {

using store::EditorCommand;

// Rows and columns of any size: the text area clamps them to its text.
void jump(TextArea& area, std::size_t row, std::size_t column) { area.jump_to(row, column); }

// A count as a number of steps: a huge count stops at the text's edge.
std::size_t steps(std::uint64_t n) {
  // The count is 64 bits wide whatever the platform, so it is capped before the cast; a plain cast
  // to a narrower size_t would turn a huge count into a small one.
  return static_cast<std::size_t>(std::min<std::uint64_t>(n, std::numeric_limits<std::size_t>::max()));
}

// Repeats `move` up to `n` times, stopping once it no longer moves.
void repeat_move(TextArea& area, CursorMove move, std::uint64_t n) {
  // With a count of 0 the cursor stays where it is.
  for (std::size_t i = 0; i < steps(n); ++i) {
    const auto before = area.cursor();
    area.move_cursor(move);
    // An unchanged cursor means the move has reached the edge of the text. Without this exit a
    // count of a billion would loop a billion times for nothing.
    if (area.cursor() == before) return;
  }
}

// Works out the target row at once instead of stepping line by line. With 10 lines and the cursor
// on row 7, a count of 2 jumps to row 9 in the same column, while 3 or more is past the end and
// becomes a move to the bottom.
void move_down(TextArea& area, std::uint64_t n) {
  const auto at = area.cursor();
  // Comparing n with the rows left, rather than adding it to the row, keeps a huge count from
  // overflowing. It also proves that n fits size_t before the cast below.
  if (n < area.line_count() - at.row) {
    jump(area, at.row + static_cast<std::size_t>(n), at.column);
  } else {
    area.move_cursor(CursorMove::Bottom);
  }
}

// The mirror of move_down: from row 2 a count of 2 reaches row 0 in the same column, and 3 becomes
// a move to the top. The test comes before the subtraction, which would otherwise wrap below zero.
void move_up(TextArea& area, std::uint64_t n) {
  const auto at = area.cursor();
  if (at.row >= n) {
    jump(area, at.row - static_cast<std::size_t>(n), at.column);
  } else {
    area.move_cursor(CursorMove::Top);
  }
}

// By characters as the text area counts them (a letter with its marks is
// one), within the line.
void move_left(TextArea& area, std::uint64_t n) { area.move_in_line(false, steps(n)); }

void move_right(TextArea& area, std::uint64_t n) { area.move_in_line(true, steps(n)); }

// Turns a count that includes the current line into the number of further lines. 0 gives 0, so a
// count of 0 acts like 1 instead of wrapping to a huge number.
std::uint64_t less_one(std::uint64_t n) { return n == 0 ? 0 : n - 1; }

// Column 0, a selection from there, down over n - 1 more lines to the end.
void select_lines(TextArea& area, std::uint64_t n) {
  area.move_cursor(CursorMove::Head);
  area.start_selection();
  move_down(area, less_one(n));
  area.move_cursor(CursorMove::End);
}

// Cuts the lines first and removes the leftover line break second, because the cut leaves one
// empty line behind and the yank text should hold the lines without a break at their end. The cut
// and the join are separate edits, so callers put begin_change and end_change around the call to
// make them one undo step.
void delete_lines(EditorItem& editor, std::uint64_t n) {
  auto& area = editor.textarea;
  const std::size_t start_row = area.cursor().row;
  select_lines(area, n);
  area.cut();
  // Below the first row, the empty line is joined to the line above and the cursor then steps down
  // to the line that followed. With lines a, b, c and the cursor on b, the cut leaves a, an empty
  // line and c; the join leaves a and c, and Down lands on c.
  if (start_row != 0) {
    area.delete_char();
    area.move_cursor(CursorMove::Down);
  } else {
    // On the first row there is no line above to join, so the line below is joined onto the empty
    // one from its own start.
    area.move_cursor(CursorMove::Down);
    area.move_cursor(CursorMove::Head);
    area.delete_char();
  }
  textarea::move_cursor_to_line_non_empty_start(editor);
}

// The `n` lines that end at the cursor's; `dk` on the first line, as in
// vim, deletes nothing (false).
bool delete_lines_up(EditorItem& editor, std::uint64_t n) {
  auto& area = editor.textarea;
  const std::size_t row = area.cursor().row;
  if (row == 0) return false;
  // The count includes the cursor's line and is limited to the rows above. From row 5 a count of 3
  // gives top 3 and deletes rows 3 to 5; a count of 10 gives top 0 and deletes six lines.
  const std::size_t top = row - std::min<std::size_t>(row, steps(less_one(n)));
  jump(area, top, 0);
  delete_lines(editor, row - top + 1);
  return true;
}

// The `n` lines that start at the cursor's; `dj` on the last line deletes
// nothing (false).
bool delete_lines_down(EditorItem& editor, std::uint64_t n) {
  if (editor.textarea.cursor().row + 1 >= editor.textarea.line_count()) return false;
  delete_lines(editor, n);
  return true;
}

// Finds the word by moving the cursor and comparing where it lands, then deletes up to the end of
// the n-th word. In "foo bar" with the cursor on column 5, WordBack gives 4 and WordEnd gives 6,
// so the deletion starts at 4. From column 4, WordBack gives 0 and WordEnd gives 2, which lies
// before the cursor, so it starts at 4 as well and leaves "foo" alone.
void delete_inner_word(TextArea& area, std::uint64_t n) {
  const auto cursor = area.cursor();
  area.move_cursor(CursorMove::WordBack);
  const auto word_start = area.cursor();
  area.move_cursor(CursorMove::WordEnd);
  const auto word_end = area.cursor();
  jump(area, cursor.row, cursor.column);
  // Before the word's end: the cursor stood at a word's start or between
  // words, and the deletion starts where it is.
  const auto start = word_end < cursor ? cursor : word_start;
  jump(area, start.row, start.column);
  area.start_selection();
  repeat_move(area, CursorMove::WordEnd, n);
  // A selection leaves out the character at its end, so the cursor goes one past the word's last
  // character to have it cut too.
  area.move_cursor(CursorMove::Forward);
  area.cut();
}

bool is_upper(UChar32 c) { return (c >= 'A' && c <= 'Z') || u_hasBinaryProperty(c, UCHAR_UPPERCASE); }

// Each character in the other case; one may become several (ß: SS).
std::string toggled_case(std::string_view text) {
  std::string out;
  for (const auto point : utf8::code_points(text)) {
    icu::UnicodeString c(static_cast<UChar32>(point.value));
    if (is_upper(static_cast<UChar32>(point.value))) {
      c.toLower(icu::Locale::getRoot());
    } else {
      c.toUpper(icu::Locale::getRoot());
    }
    // Appends to what is already in the string, so the characters gather in order.
    c.toUTF8String(out);
  }
  return out;
}

// Replaces the character at the cursor by cutting it and inserting its other case. The cut
// overwrites the yank text, so that is copied beforehand and put back at the end: toggling case
// leaves the register as it was.
void toggle_case(TextArea& area) {
  const std::string yank(area.yank_text());
  area.start_selection();
  area.move_cursor(CursorMove::Forward);
  const auto range = area.selection_range();
  // Read before the cut, while the selection still exists. At the end of the text there may be
  // nothing selected, and then nothing is inserted.
  const std::string cut = range ? textarea::get_selected_text(area, range->first, range->second) : std::string();
  area.cut();
  if (!cut.empty()) area.insert_str(toggled_case(cut));
  area.set_yank_text(yank);
}

// A character and its place in the text area. The pair searches work on indexes into a flat list
// of these, so a pair may span several lines, and the position turns an index back into a cursor
// place.
struct Listed {
  char32_t c;
  TextPosition at;
};

// Every character of the text with its position; line breaks left out.
std::vector<Listed> list_characters(const TextArea& area) {
  std::vector<Listed> out;
  for (std::size_t row = 0; row < area.line_count(); ++row) {
    std::size_t column = 0;
    // Columns count code points, and the list comes out in ascending order of position, which the
    // binary search in delete_inside_delimiter relies on.
    for (const auto point : utf8::code_points(area.line(row))) out.push_back({static_cast<char32_t>(point.value), {row, column++}});
  }
  return out;
}

// Pairs the quotes off from the start of the text and returns the indexes of the pair that holds
// the cursor, its quotes included. In a "b" c "d" the pairs are 2 to 4 and 8 to 10: a cursor at 3
// gets the first, while one at 6 stands between two pairs and gets none.
std::optional<std::pair<std::size_t, std::size_t>> quote_pair(const std::vector<Listed>& chars, std::size_t cursor,
                                                              char32_t quote) {
  std::optional<std::size_t> opening;
  std::size_t backslashes = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i].c;
    // A quote after an odd run of backslashes is escaped and skipped; after an even run the
    // backslashes escape each other and the quote counts.
    if (c == quote && backslashes % 2 == 0) {
      if (!opening) {
        opening = i;
      } else {
        if (*opening <= cursor && cursor <= i) return std::pair{*opening, i};
        opening.reset();
      }
    }
    backslashes = c == U'\\' ? backslashes + 1 : 0;
  }
  return std::nullopt;
}

// The depth stops at either end of its range, so a stray closing bracket leaves it at 0 instead of
// wrapping round.
std::size_t saturating_add(std::size_t a) { return a == std::numeric_limits<std::size_t>::max() ? a : a + 1; }
std::size_t saturating_sub(std::size_t a) { return a == 0 ? 0 : a - 1; }

// Works in two passes: the first picks the opening bracket, the second finds its partner. In
// (a(b)c) with the cursor at index 3, the first pass remembers index 2 at depth 2 and accepts it
// at the closing bracket at 4, where the depth is still 2; the second pass then returns 2 and 4.
std::optional<std::pair<std::size_t, std::size_t>> bracket_pair(const std::vector<Listed>& chars, std::size_t cursor,
                                                                char32_t open, char32_t close) {
  std::size_t depth = 0;
  std::optional<std::pair<std::size_t, std::size_t>> remembered;  // index, depth after it
  std::optional<std::size_t> opening;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i].c == open) {
      depth = saturating_add(depth);
      // Later opening brackets up to the cursor replace earlier ones, and a cursor on the bracket
      // itself counts.
      if (i <= cursor) remembered = std::pair{i, depth};
    } else if (chars[i].c == close) {
      if (i >= cursor && remembered && depth == remembered->second) {
        opening = remembered->first;
        break;
      }
      depth = saturating_sub(depth);
    }
  }
  if (!opening) return std::nullopt;
  // Counting starts inside the chosen bracket, at 1, and the function returns on reaching 0, so
  // the decrement cannot wrap.
  depth = 1;
  for (std::size_t i = *opening + 1; i < chars.size(); ++i) {
    if (chars[i].c == open) depth = saturating_add(depth);
    if (chars[i].c == close && --depth == 0) return std::pair{*opening, i};
  }
  return std::nullopt;
}

// The characters around the text a command acts on, or nothing for other commands. Delete and
// change share a case because the deletion is the same for both.
std::optional<std::pair<char32_t, char32_t>> delimiters_of(EditorCommand command) {
  switch (command) {
    case EditorCommand::DeleteInsideDoubleQuotes:
    case EditorCommand::ChangeInsideDoubleQuotes:
      return std::pair{U'"', U'"'};
    case EditorCommand::DeleteInsideSingleQuotes:
    case EditorCommand::ChangeInsideSingleQuotes:
      return std::pair{U'\'', U'\''};
    case EditorCommand::DeleteInsideParentheses:
    case EditorCommand::ChangeInsideParentheses:
      return std::pair{U'(', U')'};
    case EditorCommand::DeleteInsideBrackets:
    case EditorCommand::ChangeInsideBrackets:
      return std::pair{U'[', U']'};
    case EditorCommand::DeleteInsideBraces:
    case EditorCommand::ChangeInsideBraces:
      return std::pair{U'{', U'}'};
    default:
      return std::nullopt;
  }
}

}  // namespace

namespace editing_normal_mode {

void delete_inside_delimiter(EditorItem& editor, char32_t open, char32_t close) {
  auto& area = editor.textarea;
  const auto chars = list_characters(area);
  const auto cursor = area.cursor();
  // The first character past the cursor; the one before it is the character at the cursor or, on
  // an empty line or after a line's end, the nearest earlier one. If there is none, the search has
  // nowhere to start.
  const auto after = std::ranges::upper_bound(chars, cursor, {}, &Listed::at);
  if (after == chars.begin()) return;
  const auto at = static_cast<std::size_t>(after - chars.begin()) - 1;
  // Equal delimiters cannot nest and are paired by order; different ones are matched by depth.
  const auto pair = open == close ? quote_pair(chars, at, open) : bracket_pair(chars, at, open, close);
  // Neighbouring delimiters, as in (), have nothing between them to cut.
  if (!pair || pair->first + 1 >= pair->second) return;
  const auto first = chars[pair->first + 1].at;
  // The closing delimiter's own position ends the selection and so stays in the text. In f(a, b)
  // the pair is 1 and 6, and the cut takes columns 2 to 5.
  const auto last = chars[pair->second].at;
  area.cancel_selection();
  jump(area, first.row, first.column);
  area.start_selection();
  jump(area, last.row, last.column);
  area.cut();
}

bool apply_delimiter_command(NotebookContext& notebook, EditorCommand command) {
  const auto delimiters = delimiters_of(command);
  if (!delimiters) return false;
  auto* editor = notebook.try_get_editor_mut();
  if (!editor) return true;
  delete_inside_delimiter(*editor, delimiters->first, delimiters->second);
  notebook.yank_linewise = false;
  notebook.mark_dirty();
  notebook.invalidate_highlights();
  notebook.update_yank();
  return true;
}

}  // namespace editing_normal_mode

bool App::handle_normal_mode_cursor_transition(EditorCommand command, std::uint64_t n) {
  const auto code = static_cast<std::uint8_t>(command);
  // The motions are recognised by the numeric values of EditorCommand, so renumbering or inserting
  // enumerators changes what is accepted here. Insert lies within the range but is left to others.
  if (code < 10 || code > 28 || command == EditorCommand::Insert) return false;
  auto* editor = context.notebook.try_get_editor_mut();
  if (!editor) return true;
  auto& area = editor->textarea;
  switch (command) {
    case EditorCommand::MoveDown:
      move_down(area, n);
      break;
    case EditorCommand::MoveUp:
      move_up(area, n);
      break;
    case EditorCommand::MoveLeft:
      move_left(area, n);
      break;
    case EditorCommand::MoveRight:
      move_right(area, n);
      break;
    case EditorCommand::WordForward:
      repeat_move(area, CursorMove::WordForward, n);
      break;
    case EditorCommand::WordEnd:
      repeat_move(area, CursorMove::WordEnd, n);
      break;
    case EditorCommand::WordBack:
      repeat_move(area, CursorMove::WordBack, n);
      break;
    case EditorCommand::LineStart:
    case EditorCommand::InsertAtLineStart:
      area.move_cursor(CursorMove::Head);
      break;
    case EditorCommand::LineEnd:
    case EditorCommand::AppendAtLineEnd:
      area.move_cursor(CursorMove::End);
      break;
    case EditorCommand::FirstNonBlank:
      textarea::move_cursor_to_line_non_empty_start(*editor);
      break;
    case EditorCommand::GoToTop:
      area.move_cursor(CursorMove::Top);
      break;
    case EditorCommand::GoToBottom:
      area.move_cursor(CursorMove::Bottom);
      break;
    case EditorCommand::GoToLine:
      // Line numbers count from 1 and rows from 0: 5 goes to row 4, and both 0 and 1 go to the
      // first row. A number past the end is clamped by the text area.
      jump(area, steps(less_one(n)), 0);
      textarea::move_cursor_to_line_non_empty_start(*editor);
      break;
    case EditorCommand::Append:
      move_right(area, 1);
      break;
    case EditorCommand::OpenLineBelow:
      area.move_cursor(CursorMove::End);
      area.insert_newline();
      context.notebook.invalidate_highlights();
      break;
    case EditorCommand::OpenLineAbove:
      // Breaking the line at its start pushes its text down a row, so the cursor then goes up to
      // the new empty line.
      area.move_cursor(CursorMove::Head);
      area.insert_newline();
      area.move_cursor(CursorMove::Up);
      context.notebook.invalidate_highlights();
      break;
    default:
      break;
  }
  return true;
}

bool App::handle_normal_mode_edit_transition(EditorCommand command, std::uint64_t n) {
  const auto code = static_cast<std::uint8_t>(command);
  // As in the cursor handler, this range depends on the enum's numbering; edits numbered outside
  // it are listed by name and need adding here as well as to the switch.
  const bool edit = (code >= 29 && code <= 44) || command == EditorCommand::ChangeInsideWord ||
                    command == EditorCommand::ToggleCase || command == EditorCommand::DeleteLinesDown ||
                    command == EditorCommand::DeleteToTop || command == EditorCommand::DeleteToBottom;
  if (!edit) return false;
  auto& notebook = context.notebook;
  auto* editor = notebook.try_get_editor_mut();
  if (!editor) return true;
  auto& area = editor->textarea;
  bool cut = true;        // mark modified and refresh the register
  bool linewise = false;  // the linewise flag afterwards
  switch (command) {
    case EditorCommand::DeleteChar:
      area.start_selection();
      move_right(area, n);
      area.cut();
      break;
    case EditorCommand::DeleteCharBefore:
      area.start_selection();
      move_left(area, n);
      area.cut();
      break;
    case EditorCommand::DeleteLines:
      // The lines and the line break beside them: one step to undo.
      area.begin_change();
      delete_lines(*editor, n);
      area.end_change();
      linewise = true;
      break;
    case EditorCommand::DeleteLinesUp:
    case EditorCommand::DeleteLinesDown: {
      area.begin_change();
      const bool done = command == EditorCommand::DeleteLinesUp ? delete_lines_up(*editor, n)
                                                                : delete_lines_down(*editor, n);
      area.end_change();
      // Past the text's edge: nothing changed, the register kept.
      if (!done) return true;
      linewise = true;
      break;
    }
    case EditorCommand::DeleteToTop:
    case EditorCommand::DeleteToBottom: {
      // Taken before the jump to the top, which would lose it. From row 4, deleting to the top
      // removes 5 lines; with 10 lines and the cursor on row 7, deleting to the bottom removes 3.
      const std::size_t row = area.cursor().row;
      const bool up = command == EditorCommand::DeleteToTop;
      if (up) jump(area, 0, 0);
      area.begin_change();
      delete_lines(*editor, up ? row + 1 : area.line_count() - row);
      area.end_change();
      linewise = true;
      break;
    }
    case EditorCommand::ChangeLines:
      // What is cut and what insert mode types in its place are one step,
      // begun as insert mode is entered and ended when it is left.
      select_lines(area, n);
      // Unlike delete_lines, this leaves the emptied line in place to be typed on.
      area.cut();
      linewise = true;
      break;
    case EditorCommand::DeleteToWordEnd:
      area.start_selection();
      repeat_move(area, CursorMove::WordEnd, n);
      area.move_cursor(CursorMove::Forward);
      area.cut();
      break;
    case EditorCommand::DeleteWordBack:
      area.start_selection();
      repeat_move(area, CursorMove::WordBack, n);
      area.cut();
      break;
    case EditorCommand::DeleteWord:
      area.start_selection();
      // WordForward ends on the next word's start, which the selection leaves out, so no extra
      // Forward is needed as for the word's end.
      repeat_move(area, CursorMove::WordForward, n);
      area.cut();
      break;
    case EditorCommand::DeleteToLineStart:
      area.start_selection();
      area.move_cursor(CursorMove::Head);
      area.cut();
      break;
    case EditorCommand::DeleteToLineEnd:
      area.start_selection();
      // A count of 3 on row 2 cuts from the cursor to the end of row 4.
      move_down(area, less_one(n));
      area.move_cursor(CursorMove::End);
      area.cut();
      break;
    case EditorCommand::Paste:
      if (notebook.yank_linewise) {
        // The line break and the lines in one edit, so one undo takes both.
        area.move_cursor(CursorMove::End);
        // Yanked lines carry no break at their end, so the one that separates them from the
        // current line is added here.
        area.insert_str("\n" + std::string(area.yank_text()));
        textarea::move_cursor_to_line_non_empty_start(*editor);
      } else {
        area.paste();
      }
      notebook.mark_dirty();
      notebook.invalidate_highlights();
      // Paste, undo and redo return early, so the linewise flag stays as it was and the same lines
      // can be pasted again.
      return true;
    case EditorCommand::Undo:
      area.undo();
      notebook.mark_dirty();
      notebook.invalidate_highlights();
      return true;
    case EditorCommand::Redo:
      area.redo();
      notebook.mark_dirty();
      notebook.invalidate_highlights();
      return true;
    case EditorCommand::YankLines: {
      // Selecting moves the cursor, so its place is kept and restored after the copy.
      const auto at = area.cursor();
      select_lines(area, n);
      area.copy();
      area.cancel_selection();
      jump(area, at.row, at.column);
      cut = false;
      linewise = true;
      break;
    }
    case EditorCommand::YankToLineStart: {
      const auto at = area.cursor();
      area.start_selection();
      area.move_cursor(CursorMove::Head);
      area.copy();
      area.cancel_selection();
      jump(area, at.row, at.column);
      cut = false;
      break;
    }
    case EditorCommand::DeleteInsideWord:
      delete_inner_word(area, n);
      break;
    case EditorCommand::ChangeInsideWord:
      delete_inner_word(area, n);
      break;
    case EditorCommand::ToggleCase:
      toggle_case(area);
      notebook.mark_dirty();
      notebook.invalidate_highlights();
      return true;
    default:
      return false;
  }
  // Reached by the commands that cut or copy; copying alone changes no text, so it skips the dirty
  // mark and the highlights.
  notebook.yank_linewise = linewise;
  if (cut) {
    notebook.mark_dirty();
    notebook.invalidate_highlights();
  }
  notebook.update_yank();
  return true;
}

}  // namespace mw::tui
