/*
 * Edits a text held as a list of UTF-8 lines, with positions given as a row and a column counted
 * in code points. Moves work out a position and then pull it back to the start of a character as a
 * reader sees it. Insertions and deletions go through edit(), which calls replace(), places the
 * cursor, drops the selection and records a step; undo and redo call replace() directly, so they
 * record nothing new. The code here keeps at least one line in lines_, which the row arithmetic
 * depends on, and wipes text buffers it is done with.
 */
#include "tui/toolkit/text_area.hpp"

#include "core/text/graphemes.hpp"
#include "core/text/utf8.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace mw::tui {
namespace {

// Word moves treat a run of one class as a word, so "a+b" is three words; Space only separates.
enum class CharClass : std::uint8_t { Space, Word, Punctuation };

CharClass class_of(char32_t c) {
  const auto u = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(u, UCHAR_WHITE_SPACE)) return CharClass::Space;
  // Combining marks count as word characters, so an accent stored as its own code point does not
  // split a word.
  if (c == U'_' || (U_GET_GC_MASK(u) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK)) != 0) return CharClass::Word;
  return CharClass::Punctuation;
}

// Counts the bytes that start a character: a two-byte "é" adds one, as its second byte is a
// continuation.
std::size_t char_count(std::string_view s) {
  return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), [](char b) { return !utf8::is_continuation(b); }));
}

// The byte where character `column` starts (the end for the line's length).
std::size_t byte_of(std::string_view s, std::size_t column) {
  std::size_t i = 0;
  while (column > 0 && i < s.size()) {
    // Eight bytes of ASCII at a time are eight characters (unless a stray
    // continuation byte follows, which belongs to the eighth): the end of
    // a line of a megabyte is found at once.
    if (column >= 8 && s.size() - i >= 8 && (s.size() - i == 8 || !utf8::is_continuation(s[i + 8]))) {
      std::uint64_t word = 0;
      // Copied rather than read through a cast pointer, which could be misaligned.
      std::memcpy(&word, s.data() + i, sizeof word);
      // A set top bit in one of the eight bytes means a character of several bytes, so the block
      // is left to the single step below.
      if ((word & 0x8080808080808080ULL) == 0) {
        i += 8;
        column -= 8;
        continue;
      }
    }
    ++i;
    while (i < s.size() && utf8::is_continuation(s[i])) ++i;
    --column;
  }
  return i;
}

// One element per code point, so for well-formed text an index into the result is a column, which
// is how the word moves use it. Malformed bytes become U+FFFD.
WipedChars decode(std::string_view s) {
  WipedChars out;
  out.reserve(s.size());
  for (const utf8::CodePoint c : utf8::code_points(s)) {
    out.push_back(c.well_formed() ? static_cast<char32_t>(c.value) : U'\uFFFD');
  }
  return out;
}

// Where the characters a reader sees start in `line`, in columns, and the
// line's length last: a letter with its combining marks is one character,
// and so is a flag or an emoji sequence. Empty when every column starts one
// (a line all ASCII, the usual case, costs no segmentation).
std::vector<std::size_t> character_starts(std::string_view line) {
  if (std::ranges::all_of(line, [](char b) { return static_cast<unsigned char>(b) < 0x80; })) return {};
  using WipedUnits = std::basic_string<char16_t, std::char_traits<char16_t>, WipingAllocator<char16_t>>;
  WipedUnits units;
  // UTF-8 takes at least as many bytes as UTF-16 takes units, so the string does not grow and
  // leave copies behind.
  units.reserve(line.size());
  // The column of each UTF-16 offset where a column starts; a byte that
  // starts no column (a stray continuation byte) belongs to the one before.
  std::vector<std::pair<std::size_t, std::size_t>> column_at;  // (offset, column)
  std::size_t column = 0;
  for (const utf8::CodePoint c : utf8::code_points(line)) {
    const bool starts = !utf8::is_continuation(line[c.offset]);
    if (starts) column_at.emplace_back(units.size(), column++);
    const auto value = c.well_formed() ? static_cast<char32_t>(c.value) : U'\uFFFD';
    if (value > 0xFFFF) {
      // U+1F600 less 0x10000 is 0xF600, giving 0xD83D here and 0xDE00 below: two units for one
      // column, which is why offsets need the column_at table.
      units += static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
    } else {
      units += static_cast<char16_t>(value);
    }
  }
  const graphemes::Clusters clusters(std::u16string_view(units.data(), units.size()));
  wipe(units);
  std::vector<std::size_t> starts;
  auto at = column_at.begin();
  // Boundaries and column_at both ascend, so one forward walk matches them. For "e", U+0301, "x"
  // the boundaries 0 and 2 are kept as columns, and with the length the result is {0, 2, 3}:
  // column 1 is inside the first character.
  for (const std::size_t offset : clusters.boundaries()) {
    while (at != column_at.end() && at->first < offset) ++at;
    const std::size_t start = at == column_at.end() ? column : at->second;
    if (starts.empty() || start > starts.back()) starts.push_back(start);
  }
  // Callers step back from a binary search without checking, so the list has to begin with 0; the
  // line below makes it end with the length.
  if (starts.empty() || starts.front() != 0) starts.insert(starts.begin(), 0);
  if (starts.back() != column) starts.push_back(column);
  return starts;
}

void append_utf8(WipedText& out, char32_t c) {
  utf8::Encoded encoded = utf8::encode(c);
  out.append(encoded.bytes.data(), encoded.size);
  // The encoded bytes are a copy of what was typed. An ordinary memset before the array goes out
  // of scope could be optimised away; this call is not.
  OPENSSL_cleanse(encoded.bytes.data(), encoded.bytes.size());
}

}  // namespace

// An empty text is one empty line, so row 0 can be indexed from the start.
TextArea::TextArea() { lines_.emplace_back(); }

TextArea::TextArea(const std::vector<std::string>& lines) {
  lines_.reserve(std::max<std::size_t>(1, lines.size()));
  for (const auto& l : lines) lines_.emplace_back(l.data(), l.size());
  if (lines_.empty()) lines_.emplace_back();
}

TextArea TextArea::from_text(std::string_view text) {
  TextArea area;
  area.lines_.clear();
  std::size_t start = 0;
  // Splits so that "a\n" gives "a" and an empty line, and an empty text gives one empty line.
  while (true) {
    const auto end = text.find('\n', start);
    area.lines_.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return area;
}

TextArea::~TextArea() {
  for (auto& l : lines_) wipe(l);
  wipe(yank_);
}

std::vector<std::string> TextArea::lines() const {
  std::vector<std::string> out;
  out.reserve(lines_.size());
  for (const auto& l : lines_) out.emplace_back(l.data(), l.size());
  return out;
}

std::string TextArea::text() const {
  // Sized once: a long note's text is joined whenever its highlights are
  // built again, and growing it would copy it at every doubling (and
  // leave the copies unwiped).
  std::size_t size = lines_.size() - 1;
  // The sum starts from the newlines between lines, one fewer than the lines; with no line at all
  // it would wrap round to a huge size.
  for (const auto& line : lines_) size += line.size();
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) out += '\n';
    out.append(lines_[i].data(), lines_[i].size());
  }
  return out;
}

void TextArea::clear() {
  for (auto& l : lines_) wipe(l);
  lines_.clear();
  lines_.emplace_back();
  // The yanked text and the history go as well, so nothing of the old text can come back by a
  // paste or an undo.
  wipe(yank_);
  drop_history();
  cursor_ = {};
  anchor_.reset();
  view_top_ = 0;
  view_left_ = 0;
}

std::size_t TextArea::length_of(std::size_t row) const { return char_count(lines_[row]); }

// The row is limited first, since the column's limit is that row's length. A column inside a
// character then falls back to its start.
TextPosition TextArea::clamp(TextPosition p) const {
  const std::size_t row = std::min(p.row, lines_.size() - 1);
  return on_character({row, std::min(p.column, length_of(row))});
}

// Moves and deletions step over these whole. A masked area steps by code
// points, as it shows a mask for each (and its text is never segmented).
std::vector<std::size_t> TextArea::character_starts_of(std::size_t row) const {
  return mask_ ? std::vector<std::size_t>{} : character_starts(lines_[row]);
}

// The list starts with 0, so the search never returns its first element and stepping back is
// valid. With {0, 2, 3}, column 1 becomes 0, while 3, the line's end, stays.
TextPosition TextArea::on_character(TextPosition p) const {
  const auto starts = character_starts_of(p.row);
  if (starts.empty()) return p;
  return {p.row, *(std::upper_bound(starts.begin(), starts.end(), p.column) - 1)};
}

std::size_t TextArea::character_after(std::size_t row, std::size_t column) const {
  const auto starts = character_starts_of(row);
  if (starts.empty()) return std::min(column + 1, length_of(row));
  // Finds the first start strictly after the column; from the line's end there is none, and the
  // length is returned.
  const auto next = std::upper_bound(starts.begin(), starts.end(), column);
  return next == starts.end() ? starts.back() : *next;
}

std::size_t TextArea::character_before(std::size_t row, std::size_t column) const {
  if (column == 0) return 0;
  const auto starts = character_starts_of(row);
  if (starts.empty()) return column - 1;
  // Finds the last start strictly before the column: with {0, 2, 3}, column 3 gives 2 and column 2
  // gives 0.
  return *(std::lower_bound(starts.begin(), starts.end(), column) - 1);
}

// Moves up to n characters without leaving the row, segmenting the line once rather than once per
// step. It needs the column to be within the line, or the subtraction from the length would wrap.
void TextArea::move_in_line(bool forward, std::size_t n) {
  end_typing();
  const std::size_t length = length_of(cursor_.row);
  const auto starts = character_starts_of(cursor_.row);
  std::size_t& column = cursor_.column;
  if (starts.empty()) {
    column = forward ? column + std::min(n, length - column) : column - std::min(n, column);
    return;
  }
  auto at = std::upper_bound(starts.begin(), starts.end(), column) - 1;
  const auto index = static_cast<std::size_t>(at - starts.begin());
  const std::size_t last = starts.size() - 1;
  // With {0, 2, 3}, two characters forward from column 0 reach index 2, column 3; a larger n stops
  // there too.
  column = forward ? starts[index + std::min(n, last - index)] : starts[index - std::min(n, index)];
}

// ---- moves

TextPosition TextArea::position_after(TextPosition p, CursorMove move) const {
  const std::size_t last = lines_.size() - 1;
  switch (move) {
    case CursorMove::Forward:
      if (p.column < length_of(p.row)) return {p.row, character_after(p.row, p.column)};
      // Past a line's end comes the next row's start, so a deletion over this range removes the
      // line break. At the end of the text p comes back unchanged, which the edits take as nothing
      // to do.
      return p.row < last ? TextPosition{p.row + 1, 0} : p;
    case CursorMove::Back:
      if (p.column > 0) return {p.row, character_before(p.row, p.column)};
      return p.row > 0 ? TextPosition{p.row - 1, length_of(p.row - 1)} : p;
    case CursorMove::Up:
      // The column is cut to the new row's length and not remembered: from column 10 through a
      // line of 3 characters, the cursor goes on at column 3.
      return p.row > 0 ? clamp({p.row - 1, p.column}) : p;
    case CursorMove::Down:
      return p.row < last ? clamp({p.row + 1, p.column}) : p;
    case CursorMove::Head:
      return {p.row, 0};
    case CursorMove::End:
      return {p.row, length_of(p.row)};
    case CursorMove::Top:
      return clamp({0, p.column});
    case CursorMove::Bottom:
      return clamp({last, p.column});
    // Leaves the run the cursor is in, then passes spaces and row ends: in "foo  bar" column 1
    // goes to 3, then to 5. An empty line further on counts as a stop, and without another word
    // the result is the end of the text.
    case CursorMove::WordForward: {
      std::size_t r = p.row, c = p.column;
      WipedChars line = decode(lines_[r]);
      if (c < line.size() && class_of(line[c]) != CharClass::Space) {
        const CharClass k = class_of(line[c]);
        while (c < line.size() && class_of(line[c]) == k) ++c;
      }
      while (true) {
        if (c < line.size()) {
          if (class_of(line[c]) != CharClass::Space) return {r, c};
          ++c;
          continue;
        }
        if (r == last) return {r, c};
        line = decode(lines_[++r]);
        c = 0;
        if (line.empty()) return {r, 0};
      }
    }
    // Stops on a word's last code point, not after it. The first step is taken unconditionally, so
    // that a cursor already on a word's end goes on: in "foo bar" column 2 passes the space and
    // ends at 6.
    case CursorMove::WordEnd: {
      std::size_t r = p.row, c = p.column;
      WipedChars line = decode(lines_[r]);
      const auto step = [&] {
        if (c < line.size()) {
          ++c;
          return true;
        }
        if (r == last) return false;
        line = decode(lines_[++r]);
        c = 0;
        return true;
      };
      if (!step()) return p;
      while (c >= line.size() || class_of(line[c]) == CharClass::Space) {
        if (!step()) return {r, c};
      }
      const CharClass k = class_of(line[c]);
      while (c + 1 < line.size() && class_of(line[c + 1]) == k) ++c;
      return {r, c};
    }
    // Steps back at least once, passes spaces, then runs to the start of the word: in "foo bar"
    // column 4 goes to 0.
    case CursorMove::WordBack: {
      std::size_t r = p.row, c = p.column;
      WipedChars line = decode(lines_[r]);
      const auto back = [&] {
        if (c > 0) {
          --c;
          return true;
        }
        if (r == 0) return false;
        line = decode(lines_[--r]);
        // One past the last character, so the loop below must test for the end before it reads
        // line[c].
        c = line.size();
        return true;
      };
      if (!back()) return p;
      while (true) {
        if (c >= line.size()) {
          if (line.empty()) return {r, 0};  // an empty line is a word
          // The line is not empty here, so this step stays in the row and its result needs no
          // check.
          back();
          continue;
        }
        if (class_of(line[c]) != CharClass::Space) break;
        // Stepping back fails only at the start of the text, so there were only spaces before the
        // cursor.
        if (!back()) return {0, 0};
      }
      const CharClass k = class_of(line[c]);
      while (c > 0 && class_of(line[c - 1]) == k) --c;
      return {r, c};
    }
  }
  return p;
}

void TextArea::move_cursor(CursorMove move) {
  end_typing();
  // Word moves stop between code points, possibly inside a character, hence the correction. The
  // anchor is left alone, so moving extends a selection.
  cursor_ = on_character(position_after(cursor_, move));
}

void TextArea::jump_to(std::size_t row, std::size_t column) {
  end_typing();
  cursor_ = clamp({row, column});
}

void TextArea::move_by_page(bool down) {
  end_typing();
  // A view height of zero still moves by one row.
  const std::size_t page = std::max<std::size_t>(1, view_height_);
  const std::size_t last = lines_.size() - 1;
  if (down) {
    cursor_ = clamp({std::min(last, cursor_.row + page), cursor_.column});
    // The view stops where the last page fills it: with 100 lines and a page of 20, top row 70
    // goes to 80, not 90. The inner minimum keeps the subtraction at zero when the text is shorter
    // than a page.
    view_top_ = std::min(lines_.size() - std::min(lines_.size(), page), view_top_ + page);
  } else {
    cursor_ = clamp({cursor_.row - std::min(cursor_.row, page), cursor_.column});
    view_top_ -= std::min(view_top_, page);
  }
}

void TextArea::page_up() { move_by_page(false); }
void TextArea::page_down() { move_by_page(true); }

// ---- selection and yank

void TextArea::start_selection() {
  end_typing();
  anchor_ = cursor_;
}

// Top keeps the column, so Head has to follow before the anchor is set; the cursor ends up at the
// end of the text.
void TextArea::select_all() {
  move_cursor(CursorMove::Top);
  move_cursor(CursorMove::Head);
  start_selection();
  move_cursor(CursorMove::Bottom);
  move_cursor(CursorMove::End);
}

void TextArea::cancel_selection() { anchor_.reset(); }

std::optional<std::pair<TextPosition, TextPosition>> TextArea::selection_range() const {
  if (!anchor_) return std::nullopt;
  // Orders the two ends, as the cursor may be before the anchor. The result holds copies, so
  // callers can reset the anchor and still use the range.
  return std::minmax(*anchor_, cursor_);
}

// Takes start up to but not including end, joining rows with '\n'. The start must not come after
// the end.
WipedText TextArea::text_between(TextPosition start, TextPosition end) const {
  WipedText text;
  for (std::size_t r = start.row; r <= end.row; ++r) {
    const std::string_view l = lines_[r];
    const std::size_t from = r == start.row ? byte_of(l, start.column) : 0;
    const std::size_t to = r == end.row ? byte_of(l, end.column) : l.size();
    if (r > start.row) text += '\n';
    text.append(l.substr(from, to - from));
  }
  return text;
}

void TextArea::yank(TextPosition start, TextPosition end) {
  // Masked text is kept out of the yank buffer, which then retains what it had; a deletion that
  // called this still goes ahead.
  if (mask_) return;
  wipe(yank_);
  yank_ = text_between(start, end);
}

void TextArea::copy() {
  const auto range = selection_range();
  // The selection ends even when it is empty, but an empty one leaves the earlier yanked text in
  // place.
  anchor_.reset();
  if (range && range->first != range->second) yank(range->first, range->second);
}

bool TextArea::cut() { return delete_selection(true); }

bool TextArea::paste() {
  if (yank_.empty()) return false;
  const WipedText text = yank_;
  // Merge::None makes the paste an undo step of its own, and a selection is replaced by it.
  return insert_at_cursor(text, Merge::None);
}

void TextArea::set_yank_text(std::string_view text) {
  wipe(yank_);
  yank_.assign(text.data(), text.size());
}

// ---- edits

TextArea::Replaced TextArea::replace(TextPosition start, TextPosition end, std::string_view text) {
  // Changes the lines only, leaving cursor, selection and history to the caller, so that both
  // edit() and replay() can use it. The range must be ordered and within the text. The result is
  // the removed text and the position just after the inserted one.
  Replaced out;
  out.removed = text_between(start, end);
  WipedText& first = lines_[start.row];
  const std::size_t start_byte = byte_of(first, start.column);
  const std::size_t end_byte = byte_of(lines_[end.row], end.column);
  if (start.row == end.row && text.find('\n') == std::string_view::npos) {
    // Typing and deleting within a line: in place.
    first.replace(start_byte, end_byte - start_byte, text.data(), text.size());
    out.end = {start.row, start.column + char_count(text)};
    return out;
  }
  // Copied before the start row is cut, as both ends may be in the same row.
  WipedText tail(std::string_view(lines_[end.row]).substr(end_byte));
  // The text's lines: the first joins the head of the start row, the last
  // takes the tail of the end row, the rows between are replaced.
  std::vector<WipedText, WipingAllocator<WipedText>> pieces;
  for (std::size_t from = 0;;) {
    const auto brk = text.find('\n', from);
    pieces.emplace_back(text.substr(from, brk == std::string_view::npos ? std::string_view::npos : brk - from));
    if (brk == std::string_view::npos) break;
    from = brk + 1;
  }
  // Worked out before the tail is joined on, which would be counted otherwise. Inserting "x\nyz"
  // at row 2, column 5 ends at row 3, column 2; a single piece ends on the start row, counted from
  // the start column.
  out.end = {start.row + pieces.size() - 1, (pieces.size() == 1 ? start.column : 0) + char_count(pieces.back())};
  // With a single piece this is also the front one, so the start row gets head, text and tail
  // together.
  pieces.back() += tail;
  wipe(tail);
  first.resize(start_byte);
  first += pieces.front();
  wipe(pieces.front());
  const std::size_t old_between = end.row - start.row;  // rows after the start row that go
  const std::size_t new_between = pieces.size() - 1;    // rows after it that come
  // Rows present on both sides are overwritten in place, so only the difference shifts the rows
  // after them. Replacing three rows after the start by one reuses one and erases two; equal
  // counts end in an insertion of nothing.
  const std::size_t reused = std::min(old_between, new_between);
  for (std::size_t i = 0; i < reused; ++i) {
    wipe(lines_[start.row + 1 + i]);
    lines_[start.row + 1 + i] = std::move(pieces[1 + i]);
  }
  const auto at = lines_.begin() + static_cast<std::ptrdiff_t>(start.row + 1 + reused);
  if (old_between > reused) {
    const auto gone = at + static_cast<std::ptrdiff_t>(old_between - reused);
    for (auto it = at; it != gone; ++it) wipe(*it);
    lines_.erase(at, gone);
  } else {
    lines_.insert(at, std::make_move_iterator(pieces.begin() + static_cast<std::ptrdiff_t>(1 + reused)),
                  std::make_move_iterator(pieces.end()));
  }
  return out;
}

// The one way in for changes that can be undone. An empty range with no text returns false before
// anything is touched, so deleting at either end of the text leaves selection, redo and history as
// they were.
bool TextArea::edit(TextPosition start, TextPosition end, std::string_view text, Merge merge) {
  if (start == end && text.empty()) return false;
  const TextPosition before = cursor_;
  Replaced replaced = replace(start, end, text);
  cursor_ = replaced.end;
  anchor_.reset();
  record(start, end, replaced, text, before, merge);
  // The history took its own copy of the removed text in record().
  wipe(replaced.removed);
  return true;
}

void TextArea::record(TextPosition start, TextPosition end, const Replaced& replaced, std::string_view text,
                      TextPosition cursor_before, Merge merge) {
  // Steps waiting to be redone hold positions in the text as it was before this edit.
  redo_.clear();
  if (mask_ || max_histories_ == 0) {
    typing_ = false;
    return;
  }
  const bool typing = merge == Merge::Typing;
  // Typing joins the last step only if nothing is replaced and it starts where that step ended.
  // After "ab" typed at column 3, a "c" at column 5 extends the step to column 6, and one undo
  // removes all three. Typing over a selection starts a new step that later typing joins, so one
  // undo also brings the selected text back.
  if (typing && typing_ && !undo_.empty() && start == end && undo_.back().typing &&
      undo_.back().inserted_end == start) {
    Step& step = undo_.back();
    step.inserted.append(text);
    step.inserted_end = replaced.end;
    return;
  }
  undo_.push_back(Step{.at = start,
                       .removed_end = end,
                       .inserted_end = replaced.end,
                       .removed = replaced.removed,
                       .inserted = WipedText(text),
                       .cursor_before = cursor_before,
                       .typing = typing,
                       .change = change_});
  while (undo_.size() > max_histories_) undo_.pop_front();
  typing_ = typing;
}

bool TextArea::insert_at_cursor(std::string_view text, Merge merge) {
  const auto range = selection_range();
  return edit(range ? range->first : cursor_, range ? range->second : cursor_, text, merge);
}

bool TextArea::kill(TextPosition start, TextPosition end) {
  // Checked before the yank, so a deletion with nothing to remove does not empty the yanked text.
  if (start == end) return false;
  yank(start, end);
  return edit(start, end, {}, Merge::None);
}

bool TextArea::delete_selection(bool yank_it) {
  const auto range = selection_range();
  if (!range) return false;
  anchor_.reset();
  // An empty selection is dropped and reported as no deletion, so the callers go on to their usual
  // one at the cursor.
  if (range->first == range->second) return false;
  if (yank_it) yank(range->first, range->second);
  return edit(range->first, range->second, {}, Merge::None);
}

bool TextArea::insert_char(char32_t c) {
  if (c == U'\n' || c == U'\r') return insert_newline();
  WipedText bytes;
  append_utf8(bytes, c);
  // Going on without bytes would delete a selection and insert nothing.
  if (bytes.empty()) return false;
  const bool changed = insert_at_cursor(bytes, Merge::Typing);
  wipe(bytes);
  return changed;
}

bool TextArea::insert_newline() { return insert_at_cursor("\n", Merge::Typing); }

// Turns "\r\n" and a lone '\r' into '\n', so "a\r\nb\rc" goes in as three lines, all in one undo
// step.
bool TextArea::insert_str(std::string_view text) {
  WipedText normal;
  normal.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      normal += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      normal += text[i];
    }
  }
  const bool changed = insert_at_cursor(normal, Merge::None);
  wipe(normal);
  return changed;
}

bool TextArea::delete_char() {
  if (delete_selection(false)) return true;
  // At column 0 the position before is the end of the previous row, so the two rows are joined.
  return edit(position_after(cursor_, CursorMove::Back), cursor_, {}, Merge::None);
}

bool TextArea::delete_next_char() {
  if (delete_selection(false)) return true;
  return edit(cursor_, position_after(cursor_, CursorMove::Forward), {}, Merge::None);
}

bool TextArea::delete_line_by_end() {
  if (delete_selection(true)) return true;
  const std::size_t length = length_of(cursor_.row);
  if (cursor_.column < length) return kill(cursor_, {cursor_.row, length});
  // At the line's end the range is the line break itself, which is yanked and joins the next row
  // on.
  return kill(cursor_, position_after(cursor_, CursorMove::Forward));
}

bool TextArea::delete_line_by_head() {
  if (delete_selection(true)) return true;
  if (cursor_.column > 0) return kill({cursor_.row, 0}, cursor_);
  return kill(position_after(cursor_, CursorMove::Back), cursor_);
}

bool TextArea::delete_word() {
  if (delete_selection(true)) return true;
  if (cursor_.column == 0) return kill(position_after(cursor_, CursorMove::Back), cursor_);
  TextPosition start = position_after(cursor_, CursorMove::WordBack);
  // The word before may be in an earlier row; the deletion stops at the start of this one, taking
  // only the leading spaces.
  if (start.row != cursor_.row) start = {cursor_.row, 0};
  return kill(start, cursor_);
}

// Takes the spaces at the cursor and the run after them, within the row: in "foo  bar" column 3
// deletes up to 8, while column 0 deletes only "foo". At the line's end it removes the line break
// instead.
bool TextArea::delete_next_word() {
  if (delete_selection(true)) return true;
  const WipedChars line = decode(lines_[cursor_.row]);
  std::size_t end = cursor_.column;
  if (end >= line.size()) return kill(cursor_, position_after(cursor_, CursorMove::Forward));
  while (end < line.size() && class_of(line[end]) == CharClass::Space) ++end;
  if (end < line.size()) {
    const CharClass k = class_of(line[end]);
    while (end < line.size() && class_of(line[end]) == k) ++end;
  }
  return kill(cursor_, {cursor_.row, end});
}

// ---- history

bool TextArea::undo() { return replay(false); }

bool TextArea::redo() { return replay(true); }

// Steps recorded under the new number are undone and redone together; a step numbered 0 stands
// alone. Ending the typing run keeps the first insertion from joining a step recorded before the
// change.
void TextArea::begin_change() {
  change_ = ++last_change_;
  typing_ = false;
}

// Moves one step, or all steps of one change, from one stack to the other. Steps 1, 2, 3 are
// undone as 3, 2, 1, which leaves 1 on top of the redo stack, so redoing runs them in their first
// order.
bool TextArea::replay(bool redo) {
  typing_ = false;
  change_ = 0;
  auto& from = redo ? redo_ : undo_;
  if (from.empty()) return false;
  const std::uint64_t change = from.back().change;
  do {
    Step step = std::move(from.back());
    from.pop_back();
    // Undo puts the removed text over the inserted range, redo the inserted text over the removed
    // range. Both start at step.at, so the same step serves in either direction.
    Replaced r =
        redo ? replace(step.at, step.removed_end, step.inserted) : replace(step.at, step.inserted_end, step.removed);
    wipe(r.removed);
    // A change taken back puts the cursor where it began (its first step
    // is undone last).
    cursor_ = redo ? step.inserted_end : change != 0 ? step.at : step.cursor_before;
    (redo ? undo_ : redo_).push_back(std::move(step));
  } while (change != 0 && !from.empty() && from.back().change == change);
  // The anchor may point to a place the text no longer has.
  anchor_.reset();
  return true;
}

void TextArea::set_max_histories(std::size_t max) {
  // The oldest steps go first; a limit of 0 empties the undo stack here and the redo stack below.
  max_histories_ = max;
  while (undo_.size() > max_histories_) undo_.pop_front();
  if (max_histories_ == 0) redo_.clear();
  typing_ = false;
}

void TextArea::drop_history() {
  undo_.clear();
  redo_.clear();
  typing_ = false;
}

void TextArea::set_mask_char(char32_t mask) {
  mask_ = mask;
  // Steps recorded so far hold the text in the clear, and record() adds none while a mask is set.
  drop_history();
}

}  // namespace mw::tui
