#pragma once

// The line diff between two texts, as version comparisons show it.
//
// A line is everything up to and including its terminator: a line feed, a
// carriage return followed by a line feed, or a carriage return alone. A
// last line without a terminator is a line too, and it differs from the
// same line with one. The diff text has one line per line of a minimal
// comparison (a longest common subsequence of lines) while that costs no
// more than a bound in proportion to the texts; past it, the lines not yet
// aligned are aligned in one pass, a line common where its match lies a
// few lines ahead on the other side (more "-" and "+" lines than the
// fewest, still a diff that gives both texts back). In order:
//   " " + line   a line of both texts
//   "-" + line   a line only of `from`
//   "+" + line   a line only of `to`
// Within each run of changes between two common lines, every "-" line comes
// before every "+" line. A diff line whose source line ends in neither a
// line feed nor a carriage return gets a line feed appended.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/data/version.hpp"
#include "core/error/error.hpp"

namespace mw::merge {

struct LineDiff {
  std::string text;
  std::uint64_t additions = 0;  // "+" lines
  std::uint64_t deletions = 0;  // "-" lines
};

// Compares `from` to `to`. Never fails; pure and safe to call from any
// thread. Runs in O((N + M) · D) time for N and M lines and D changed lines
// up to its bound, so in O(N + M) time however the lines are arranged.
[[nodiscard]] LineDiff diff_lines(std::string_view from, std::string_view to);

// Texts longer than this are not compared.
inline constexpr std::uint64_t max_diff_bytes = 1'000'000;

// The diff of two versions' texts as a version comparison answers it, the
// numbers as asked. Fails with ContentTooLarge ("diff", the longer text's
// size in bytes, max_diff_bytes) when a text is longer than that.
[[nodiscard]] Result<VersionDiff> diff_versions(std::int64_t from_version, std::string_view from,
                                                std::int64_t to_version, std::string_view to);

}  // namespace mw::merge
