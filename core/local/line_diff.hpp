#pragma once

// The line diff between two texts, as version comparisons show it.
//
// A line is everything up to and including a line feed; a last line without
// one is a line too, and it differs from the same line with a line feed
// (a carriage return is an ordinary character of its line). The diff text has
// one line per line of a minimal comparison (a longest common subsequence of
// lines), in order:
//   " " + line   a line of both texts
//   "-" + line   a line only of `from`
//   "+" + line   a line only of `to`
// Within each run of changes between two common lines, every "-" line comes
// before every "+" line. Every diff line ends with a line feed, also one whose
// source line had none.

#include <cstdint>
#include <string>
#include <string_view>

namespace mw::local {

struct LineDiff {
  std::string text;
  std::uint64_t additions = 0;  // "+" lines
  std::uint64_t deletions = 0;  // "-" lines
};

// Compares `from` to `to`. Never fails; pure and safe to call from any
// thread. Runs in O((N + M) · D) time for N and M lines and D changed lines;
// lines found in only one of the texts cost linear time.
[[nodiscard]] LineDiff diff_lines(std::string_view from, std::string_view to);

}  // namespace mw::local
