/*
 * Counts, edits, cuts and wraps UTF-8 text by character, while the strings underneath work in
 * bytes. The functions that edit or cut turn a character index into a byte offset through
 * offset_of before they touch the string, so no index may be used as a byte position directly.
 * Wrapping and line splitting go through the text once, from front to back. The lines of lines_of
 * are views into the caller's text, which must outlive them.
 */
#include "tui/util/text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/text/utf8.hpp"

namespace mw::tui::text {

namespace {

// The byte offset of character `index`, or the text's size when it has no
// such character.
std::size_t offset_of(std::string_view text, std::size_t index) noexcept {
  return utf8::first_characters(text, index).size();
}

// The text's characters from `first` on.
std::string_view from_char(std::string_view text, std::size_t first) noexcept {
  return text.substr(offset_of(text, first));
}

// With limit 5 and "…", "abcdefgh" keeps 4 characters: "abcd…", or "…efgh" with keep_end. With
// "..." and limit 2 the result is ".."; that early return also keeps the unsigned limit - marks
// from wrapping below zero.
std::string cut(std::string_view text, std::size_t limit, std::string_view ellipsis, bool keep_end) {
  const std::size_t count = char_count(text);
  if (count <= limit) return std::string(text);
  const std::size_t marks = char_count(ellipsis);
  if (limit < marks) return std::string(utf8::first_characters(ellipsis, limit));
  const std::size_t kept = limit - marks;
  if (keep_end) return std::string(ellipsis) + std::string(from_char(text, count - kept));
  return std::string(utf8::first_characters(text, kept)) + std::string(ellipsis);
}

// An ill-formed sequence never counts as white space, so it stays part of the word it stands in.
bool is_white_space(const utf8::CodePoint& c) noexcept { return c.well_formed() && u_isUWhiteSpace(c.value) != 0; }

}  // namespace

std::size_t char_count(std::string_view text) noexcept {
  std::size_t count = 0;
  for ([[maybe_unused]] const utf8::CodePoint c : utf8::code_points(text)) ++count;
  return count;
}

void insert_char_at(std::string& text, std::size_t index, char32_t c) {
  const auto value = static_cast<UChar32>(c);
  const UChar32 scalar = (c > 0x10FFFF || U_IS_SURROGATE(value)) ? 0xFFFD : value;
  char bytes[U8_MAX_LENGTH];
  std::int32_t length = 0;
  // The unsafe macro checks neither the value nor the space left, so it relies on the scalar test
  // above and on a buffer of U8_MAX_LENGTH bytes.
  U8_APPEND_UNSAFE(bytes, length, scalar);
  text.insert(offset_of(text, index), bytes, static_cast<std::size_t>(length));
}

std::size_t remove_char_before(std::string& text, std::size_t cursor) {
  // A cursor past the end is clamped first: in "abc" with cursor 9, n is 3, "c" goes and the
  // answer is 2.
  const std::size_t n = std::min(cursor, char_count(text));
  if (n == 0) return 0;
  const std::size_t start = offset_of(text, n - 1);
  text.erase(start, offset_of(text, n) - start);
  return n - 1;
}

std::size_t remove_char_at(std::string& text, std::size_t cursor) {
  const std::size_t count = char_count(text);
  if (cursor >= count) return count;
  const std::size_t start = offset_of(text, cursor);
  text.erase(start, offset_of(text, cursor + 1) - start);
  return cursor;
}

std::string truncate_with_ellipsis(std::string_view text, std::size_t limit) {
  return cut(text, limit, "\u2026", false);
}

std::string truncate_with_leading_ellipsis(std::string_view text, std::size_t limit) {
  return cut(text, limit, "\u2026", true);
}

std::string truncate_path_for_display(std::string_view path, std::size_t limit) { return cut(path, limit, "...", true); }

std::vector<std::string> wrap_text_words(std::string_view text, std::size_t width) {
  std::vector<std::string> lines;
  if (width == 0) return lines;
  std::string line;
  std::size_t line_chars = 0;
  // line_chars is the truth about the open line: 0 means there is none, and a moved-from `line` is
  // assigned anew before it is read again.
  auto add_word = [&](std::string_view word, std::size_t chars) {
    if (chars <= width) {
      if (line_chars == 0) {
        line = word;
        line_chars = chars;
      } else if (line_chars + 1 + chars <= width) {
        line += ' ';
        line += word;
        line_chars += 1 + chars;
      } else {
        lines.push_back(std::move(line));
        line = word;
        line_chars = chars;
      }
      return;
    }
    // The open line goes out first, so a long word starts on a fresh one: at width 4, "ab
    // abcdefghij" gives "ab", "abcd", "efgh" and "ij".
    if (line_chars > 0) lines.push_back(std::move(line));
    // Full pieces go out; the last piece (1 to width characters) stays.
    while (chars > width) {
      const std::string_view piece = utf8::first_characters(word, width);
      lines.emplace_back(piece);
      word.remove_prefix(piece.size());
      chars -= width;
    }
    line = word;
    line_chars = chars;
  };

  std::size_t word_start = 0;
  std::size_t word_chars = 0;
  for (const utf8::CodePoint c : utf8::code_points(text)) {
    if (!is_white_space(c)) {
      if (word_chars++ == 0) word_start = c.offset;
      continue;
    }
    if (word_chars > 0) add_word(text.substr(word_start, c.offset - word_start), word_chars);
    word_chars = 0;
  }
  // A word that reaches the end of the text has no white space after it to close it.
  if (word_chars > 0) add_word(text.substr(word_start), word_chars);
  if (line_chars > 0) lines.push_back(std::move(line));
  return lines;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a line feed keeps its carriage return.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace mw::tui::text
