#pragma once

// Rows of styled text kept for drawing later, far more of them than a
// screen shows (a long note's preview): their characters in one text and
// a few bytes a row besides, each row made a `Line` only when it is drawn.
// Neighbouring pieces of one style are one run; a row keeps its spans'
// styles only, no line style or alignment.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tui/toolkit/text.hpp"

namespace mw::tui {

class PackedLines {
 public:
  // Appends `row`'s spans as the next row.
  void push(const Line& row);

  [[nodiscard]] std::size_t size() const noexcept { return row_ends_.size(); }
  [[nodiscard]] bool empty() const noexcept { return row_ends_.empty(); }
  // Row `index` (below size()) as a line.
  [[nodiscard]] Line line(std::size_t index) const;
  // Rows [first, last), clamped to the rows there are.
  [[nodiscard]] std::vector<Line> lines(std::size_t first, std::size_t last) const;
  // The memory the rows hold.
  [[nodiscard]] std::size_t held_bytes() const noexcept;
  // Gives back what growing left over, once every row is in.
  void shrink_to_fit();

 private:
  struct Run {
    std::uint32_t end;    // in text_
    std::uint32_t style;  // in styles_
  };
  [[nodiscard]] std::uint32_t style_index(const Style& style);

  std::string text_;
  std::vector<Run> runs_;
  std::vector<std::uint32_t> row_ends_;  // each row's end in runs_
  std::vector<Style> styles_;            // the few there are
  std::size_t last_style_ = 0;
};

}  // namespace mw::tui
