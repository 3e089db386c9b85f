#pragma once

// The Obsidian import's patterns, each compiled once per process on first
// use (RE2: UTF-8, leftmost-first; a negated class also matches line
// feeds), and a left-to-right, non-overlapping match loop over them. Not
// for use outside core/import/obsidian.

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace mw::obsidian::detail {

// "[[" target ("#" heading)? ("|" alias)? "]]"; captures 1, 2, 3.
const re2::RE2& wiki_link_re();
// The same after "!", with a target of at least one character.
const re2::RE2& embed_re();
// A fence of three backticks or three tildes: info string, line feed, the
// shortest run up to the next three of the same character.
const re2::RE2& code_fence_re();
// A backtick, one or more characters other than backticks and line feeds, a
// backtick.
const re2::RE2& inline_code_re();
// "%%" (.*?) "%%", line feeds included; capture 1.
const re2::RE2& comment_re();
// "==" ([^=]+) "=="; capture 1.
const re2::RE2& highlight_re();

struct PatternMatch {
  std::size_t start = 0;
  std::size_t end = 0;
  // Captures 1 to 3; absent when the group took no part in the match.
  std::array<std::optional<std::string_view>, 3> groups;
};

// Calls `visit(match)` for every match of `re` in `text`, left to right,
// each the leftmost one at or after the end of the one before.
template <class Visit>
void for_each_match(const re2::RE2& re, std::string_view text, Visit&& visit) {
  const re2::StringPiece input(text.data(), text.size());
  std::array<re2::StringPiece, 4> sub;
  const int count = std::min(re.NumberOfCapturingGroups() + 1, 4);
  std::size_t pos = 0;
  while (pos <= text.size() && re.Match(input, pos, text.size(), re2::RE2::UNANCHORED, sub.data(), count)) {
    PatternMatch match;
    match.start = static_cast<std::size_t>(sub[0].data() - text.data());
    match.end = match.start + sub[0].size();
    for (int i = 1; i < count; ++i) {
      if (sub[i].data() != nullptr) match.groups[i - 1] = std::string_view(sub[i].data(), sub[i].size());
    }
    visit(static_cast<const PatternMatch&>(match));
    // None of the patterns matches the empty text; step on regardless.
    pos = match.end > match.start ? match.end : match.end + 1;
  }
}

}  // namespace mw::obsidian::detail
