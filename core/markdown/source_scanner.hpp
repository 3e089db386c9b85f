#pragma once

// Finds where the parser's inline pieces lie in the source. The parser
// gives each inline node its literal (entities and escapes resolved, line
// prefixes of containers stripped) but no trustworthy range, so the
// scanner walks the source of one block alongside the nodes: a literal is
// matched byte by byte through escapes, entities and line prefixes, and
// the syntax between literals (delimiter runs, backtick runs, link tails,
// line breaks) is stepped over by its own grammar.

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/markdown/events.hpp"

namespace mw::markdown::detail {

class SourceScanner {
 public:
  // Scans [start, limit) of `text`; `quote_depth` block quotes enclose the
  // block, so a continuation line may begin with that many ">" markers.
  SourceScanner(std::string_view text, std::size_t start, std::size_t limit, std::size_t quote_depth)
      : text_(text),
        pos_(start),
        limit_(limit < text.size() ? limit : text.size()),
        quote_depth_(quote_depth),
        work_left_(work_per_byte * (limit_ > start ? limit_ - start : 0) + work_floor) {}

  [[nodiscard]] std::size_t position() const noexcept { return pos_; }

  // The range that produces `literal`, at the cursor or else the nearest
  // one after it; the cursor moves past it. Empty at the cursor when the
  // literal is nowhere to be found.
  ByteRange literal(std::string_view literal);

  // A code span from the cursor's backtick run to its closing run.
  ByteRange code_span();

  // A line ending with the spaces (or backslash) before it; the cursor
  // lands on the next line's content, past its container prefix.
  ByteRange line_break();

  // Opening and closing delimiters of emphasis, strong and strikethrough:
  // up to `count` bytes of one delimiter character from `set`. Opening
  // looks ahead for the run when the cursor is not on one; closing steps
  // only over what is at the cursor.
  std::size_t open_delimiters(std::string_view set, std::size_t count);
  void close_delimiters(char delimiter, std::size_t count);

  // A link's or image's opening "[", "![" or "<"; answers the character
  // that opened it ('[' or '<'), or 0 when none was found.
  char open_link(bool image);
  // What follows a link's text: "]" and an inline destination with its
  // title, a reference label, or nothing (a shortcut reference); ">" for
  // an autolink.
  void close_link(char opener);

 private:
  // A block's pieces are searched for in a bounded number of steps in
  // proportion to its bytes, so that pieces the scanner cannot place cost
  // no more than those it can; past it, what is left is placed at the cursor.
  static constexpr std::size_t work_per_byte = 16;
  static constexpr std::size_t work_floor = std::size_t{1} << 16;
  [[nodiscard]] bool spend(std::size_t steps) noexcept {
    if (steps > work_left_) {
      work_left_ = 0;
      return false;
    }
    work_left_ -= steps;
    return true;
  }

  [[nodiscard]] bool at(std::size_t i, char c) const noexcept { return i < limit_ && text_[i] == c; }
  // The bytes of a line ending ("\r\n", "\n" or "\r") at `i`; 0 for none.
  [[nodiscard]] std::size_t line_ending(std::size_t i) const noexcept {
    if (at(i, '\n')) return 1;
    if (!at(i, '\r')) return 0;
    return at(i + 1, '\n') ? 2 : 1;
  }
  [[nodiscard]] std::size_t skip_blanks(std::size_t i) const noexcept;
  // After a line feed: blanks and up to `quote_depth_` ">" markers.
  [[nodiscard]] std::size_t skip_line_prefix(std::size_t i) const noexcept;
  // Where `literal` ends when it starts at `i`; none when it does not.
  [[nodiscard]] std::optional<std::size_t> match(std::size_t i, std::string_view literal);
  [[nodiscard]] std::size_t skip_bracketed(std::size_t i, char open, char close) const noexcept;

  std::string_view text_;
  std::size_t pos_;
  std::size_t limit_;
  std::size_t quote_depth_;
  std::size_t work_left_;
};

}  // namespace mw::markdown::detail
