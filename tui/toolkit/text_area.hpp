#pragma once

// The multi-line text area: the editor of notes and the input of prompts.
//
// Model. Lines of UTF-8 text (one at least), a cursor at (row, column) with
// the column counted in Unicode scalar values and at most the line's
// length, an optional selection anchor, a yank buffer and an edit history.
// The cursor stands only where a character a reader sees starts: a letter
// with its combining marks is one character to move over and to delete.
//
// Moves never edit. Every move keeps an active selection anchored and
// extends it; without one, none exists after it. The selection is the
// half-open range between anchor and cursor, the earlier end first.
// Every edit cancels the selection; insertions and deletions made while a
// selection is active replace (delete) the selected text first.
//
// Words are runs of one class: white space (the White_Space property),
// word characters (letters, marks, decimal digits and "_") and punctuation
// (everything else). Word motions cross lines; an empty line counts as a
// word for WordForward and WordBack, while WordEnd passes over it.
//
// History. Each edit is one step; characters and line breaks typed one
// after another merge into one step until a move or another kind of edit.
// Undo restores the text and the cursor from before the step, redo puts the
// cursor where the step left it; both cancel the selection. An edit drops
// what could be redone. At most `max_histories()` steps are kept (1,000 by
// default; 0 keeps none), the oldest going first.
//
// Masked areas (passwords): with a mask character no history is kept, cut
// and copy leave the yank buffer alone, and drawing shows the mask in place
// of every character, the cursor cell included. Every buffer of the text
// area (lines, yank, history) is wiped with OPENSSL_cleanse when it is
// released, on `clear()` and on destruction; `text()` and `lines()` hand
// out plain copies, which are then the caller's to keep safe.
//
// Drawing. The area draws its own block (if it has one), then its lines in
// its style: the cursor's line in the cursor-line style, the selection in
// the selection style, the cursor as one cell in the cursor style (a blank
// at a line's end), and, when shown, a gutter of line numbers (" 12 ",
// right-aligned to the widest number). Defaults: reversed cursor and
// selection, nothing else (no block, no numbers). The viewport (first row
// and first column shown) is kept from one drawing to the next and scrolled
// just enough to show the cursor; only the rows shown are looked at, so a
// drawing costs the same on a note of any length.
//
// Not thread-safe: one owner.

#include "tui/toolkit/block.hpp"
#include "tui/toolkit/buffer.hpp"
#include "tui/toolkit/event.hpp"
#include "tui/toolkit/style.hpp"
#include "tui/toolkit/wiped_text.hpp"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mw::tui {

struct TextPosition {
  std::size_t row = 0;
  std::size_t column = 0;  // in characters

  friend auto operator<=>(const TextPosition&, const TextPosition&) = default;
};

enum class CursorMove : std::uint8_t {
  Forward,  // one character; from a line's end to the next line's start
  Back,     // one character; from a line's start to the previous line's end
  Up,       // one line; the column is clamped to the line's length
  Down,
  Head,  // column 0
  End,   // the line's end
  Top,   // the first line, column clamped
  Bottom,
  WordForward,  // the next word's start
  WordEnd,      // the last character of this or the next word
  WordBack,     // this or the previous word's start
};

// The keys a text area takes: the terminal UI's key kinds 0 to 14 and Null
// for every other key (BackTab, Insert, Null, Other).
enum class TextAreaKey : std::uint8_t {
  Char,
  F,
  Backspace,
  Enter,
  Left,
  Right,
  Up,
  Down,
  Tab,
  Delete,
  Home,
  End,
  PageUp,
  PageDown,
  Esc,
  Null,
};

struct TextAreaInput {
  TextAreaKey key = TextAreaKey::Null;
  char32_t character = 0;     // for Char
  std::uint8_t function = 0;  // for F
  bool ctrl = false;
  bool alt = false;
  bool shift = false;

  friend bool operator==(const TextAreaInput&, const TextAreaInput&) = default;
};

// The key of an event, its character or function number and the three
// modifier flags kept.
[[nodiscard]] TextAreaInput to_text_area_input(const KeyEvent& key);

class TextArea {
 public:
  static constexpr std::size_t kDefaultMaxHistories = 1000;

  TextArea();
  // No lines is one empty line. A line must not hold a line feed.
  explicit TextArea(const std::vector<std::string>& lines);
  // The text split at each "\n".
  [[nodiscard]] static TextArea from_text(std::string_view text);

  TextArea(const TextArea&) = default;
  TextArea(TextArea&&) noexcept = default;
  TextArea& operator=(const TextArea&) = default;
  TextArea& operator=(TextArea&&) noexcept = default;
  ~TextArea();

  // ---- text
  [[nodiscard]] std::size_t line_count() const { return lines_.size(); }
  // Valid until the next edit; empty past the last line.
  [[nodiscard]] std::string_view line(std::size_t row) const {
    return row < lines_.size() ? std::string_view(lines_[row]) : std::string_view();
  }
  [[nodiscard]] std::vector<std::string> lines() const;
  // The lines joined with "\n".
  [[nodiscard]] std::string text() const;
  // One empty line, the cursor at its start, no selection, history or
  // yank; everything the area held is wiped.
  void clear();

  // ---- cursor
  [[nodiscard]] TextPosition cursor() const { return cursor_; }
  void move_cursor(CursorMove move);
  // Up to `n` characters forward or back, never past the line's ends.
  void move_in_line(bool forward, std::size_t n);
  // To (row, column), each clamped to the text (a column inside a
  // character goes to its start).
  void jump_to(std::size_t row, std::size_t column);
  // By a viewport's height (the last drawn one; one line before the first
  // drawing), scrolling the viewport with it.
  void page_up();
  void page_down();

  // ---- selection
  void start_selection();
  // The whole text selected, the cursor at its end: an offered value that
  // typing or a paste replaces and a move starts editing.
  void select_all();
  void cancel_selection();
  [[nodiscard]] bool is_selecting() const { return anchor_.has_value(); }
  [[nodiscard]] std::optional<TextPosition> selection_anchor() const { return anchor_; }
  // [start, end), start <= end; none without a selection.
  [[nodiscard]] std::optional<std::pair<TextPosition, TextPosition>> selection_range() const;
  // Copy the selection into the yank buffer and end the selection.
  void copy();
  // The selection into the yank buffer and out of the text (lines it spans
  // are joined); true when text changed.
  bool cut();
  // The yank buffer at the cursor (in place of a selection).
  bool paste();

  // ---- yank buffer
  [[nodiscard]] std::string_view yank_text() const { return yank_; }
  void set_yank_text(std::string_view text);

  // ---- edits; each answers whether the text changed
  bool insert_char(char32_t c);
  // Line feeds in `text` break lines; "\r\n" and a lone "\r" count as one.
  bool insert_str(std::string_view text);
  bool insert_newline();
  bool delete_char();       // before the cursor; at a line's start, the line break
  bool delete_next_char();  // at the cursor; at a line's end, the line break
  // These put what they delete into the yank buffer. At the line's end
  // (start) the first (second) deletes the line break.
  bool delete_line_by_end();
  bool delete_line_by_head();
  // The word before the cursor, back to its start but not past the line's
  // start; at column 0 the line break before.
  bool delete_word();
  // White space, then the word after the cursor, to the line's end at the
  // most; at the line's end the line break after.
  bool delete_next_word();

  // ---- history
  bool undo();
  bool redo();
  // The edits from here to `end_change` (or the next `begin_change`) are
  // one step: one undo takes them all back, one redo makes them all again.
  void begin_change();
  void end_change() {
    change_ = 0;
    typing_ = false;
  }
  void set_max_histories(std::size_t max);
  [[nodiscard]] std::size_t max_histories() const { return max_histories_; }

  // ---- mask
  // Setting a mask drops the history kept so far.
  void set_mask_char(char32_t mask);
  void clear_mask_char() { mask_.reset(); }
  [[nodiscard]] std::optional<char32_t> mask_char() const { return mask_; }

  // ---- drawing
  void set_block(Block block) { block_ = std::move(block); }
  void remove_block() { block_.reset(); }
  void set_style(const Style& style) { style_ = style; }
  void set_cursor_style(const Style& style) { cursor_style_ = style; }
  void set_cursor_line_style(const Style& style) { cursor_line_style_ = style; }
  void set_selection_style(const Style& style) { selection_style_ = style; }
  // Shows the line numbers in `style`.
  void set_line_number_style(const Style& style) { line_number_style_ = style; }
  void remove_line_number() { line_number_style_.reset(); }
  [[nodiscard]] const Style& style() const { return style_; }
  [[nodiscard]] const Style& cursor_style() const { return cursor_style_; }
  [[nodiscard]] const Style& cursor_line_style() const { return cursor_line_style_; }
  [[nodiscard]] const Style& selection_style() const { return selection_style_; }
  [[nodiscard]] std::optional<Style> line_number_style() const { return line_number_style_; }
  // The first row and column (in cells) the last drawing showed.
  [[nodiscard]] TextPosition viewport_origin() const { return {view_top_, view_left_}; }

  // Draws into `area` of `buffer`, moving the viewport to the cursor (the
  // only state a drawing changes).
  void render(Rect area, Buffer& buffer) const;

  // ---- keys
  // Applies one key by the default key table; answers whether the text
  // changed. The table:
  // - a character (without Ctrl or Alt) is inserted; Enter and Ctrl+M break
  //   the line; Tab inserts four spaces;
  // - Backspace and Ctrl+H delete before the cursor, Delete and Ctrl+D at it;
  // - Left and Ctrl+B, Right and Ctrl+F, Up and Ctrl+P, Down and Ctrl+N move
  //   by a character or line; Home and Ctrl+A to the line's start, End and
  //   Ctrl+E to its end; Ctrl+Left and Alt+B back by a word, Ctrl+Right and
  //   Alt+F forward by a word; Ctrl+Home and Alt+< to the top, Ctrl+End and
  //   Alt+> to the bottom; PageUp and Alt+V, PageDown and Ctrl+V by a
  //   viewport;
  // - with Shift a move selects (starting a selection at the cursor when
  //   none is active); without it a move ends the selection first;
  // - Ctrl+K deletes to the line's end, Ctrl+J to its start; Ctrl+W,
  //   Alt+Backspace and Alt+H the word before; Alt+D and Alt+Delete the
  //   word after;
  // - Ctrl+X cuts, Ctrl+C copies, Ctrl+Y pastes; Ctrl+U undoes, Ctrl+R
  //   redoes; Esc cancels the selection;
  // - anything else (function keys, other Ctrl and Alt keys, Null) is
  //   ignored.
  bool input(const TextAreaInput& in);

 private:
  enum class Merge : std::uint8_t { None, Typing };

  struct Step {
    TextPosition at;
    TextPosition removed_end;   // before the step
    TextPosition inserted_end;  // after it
    WipedText removed;
    WipedText inserted;
    TextPosition cursor_before;
    bool typing = false;
    std::uint64_t change = 0;  // the change it belongs to; 0: its own
  };

  struct Replaced {
    WipedText removed;
    TextPosition end;  // after the inserted text
  };

  std::size_t length_of(std::size_t row) const;
  // Within the text and on a character's start.
  TextPosition clamp(TextPosition p) const;
  // The columns where line `row`'s characters (a letter with its combining
  // marks is one) start, and its length; empty when each column is one.
  std::vector<std::size_t> character_starts_of(std::size_t row) const;
  // The start of the character that holds `p`.
  TextPosition on_character(TextPosition p) const;
  // The next and the previous character's start in the row.
  std::size_t character_after(std::size_t row, std::size_t column) const;
  std::size_t character_before(std::size_t row, std::size_t column) const;
  TextPosition position_after(TextPosition p, CursorMove move) const;
  Replaced replace(TextPosition start, TextPosition end, std::string_view text);
  bool edit(TextPosition start, TextPosition end, std::string_view text, Merge merge);
  WipedText text_between(TextPosition start, TextPosition end) const;
  // Into the yank buffer, unless masked.
  void yank(TextPosition start, TextPosition end);
  // In place of the selection, if any.
  bool insert_at_cursor(std::string_view text, Merge merge);
  bool kill(TextPosition start, TextPosition end);
  bool delete_selection(bool yank_it);
  void record(TextPosition start, TextPosition end, const Replaced& replaced, std::string_view text,
              TextPosition cursor_before, Merge merge);
  void end_typing() { typing_ = false; }
  void drop_history();
  // Undoes the last step, or redoes the last undone one.
  bool replay(bool redo);
  void move_by_page(bool down);
  // A move with Shift selects; one without it ends the selection.
  void select_while(bool shift);

  std::vector<WipedText, WipingAllocator<WipedText>> lines_;
  TextPosition cursor_;
  std::optional<TextPosition> anchor_;
  WipedText yank_;
  std::deque<Step, WipingAllocator<Step>> undo_;
  std::deque<Step, WipingAllocator<Step>> redo_;
  std::size_t max_histories_ = kDefaultMaxHistories;
  bool typing_ = false;  // the last step may take more typed text
  std::uint64_t change_ = 0;       // the change under way; 0: none
  std::uint64_t last_change_ = 0;  // the last change begun
  std::optional<char32_t> mask_;
  // A place on a line where a glyph starts: its byte, its character and
  // the cells before it; a walk of the line may start there.
  struct GlyphStart {
    std::size_t byte = 0;
    std::size_t column = 0;
    std::size_t cells = 0;
  };
  // `from` lies at or before the viewport's left edge.
  void render_line(std::size_t row, Rect area, Buffer& buffer, GlyphStart from) const;

  std::optional<Block> block_;
  Style style_;
  Style cursor_style_ = add(Modifier::Reversed);
  Style cursor_line_style_;
  Style selection_style_ = add(Modifier::Reversed);
  std::optional<Style> line_number_style_;
  // The viewport of the last drawing: its first row and column (in cells)
  // and its height.
  mutable std::size_t view_top_ = 0;
  mutable std::size_t view_left_ = 0;
  mutable std::size_t view_height_ = 0;
};

}  // namespace mw::tui
