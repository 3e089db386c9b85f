#pragma once

// The markdown reading's regular expressions, on ICU: its patterns need
// look-behind and look-ahead, Unicode classes and `$` before a final line
// terminator. A pattern is compiled once, where it is made (a function-local
// static makes that thread-safe), and then shared: each search makes its own
// matcher, so any thread may search at once. A pattern that does not
// compile never matches.
//
// Texts are UTF-16 and offsets count UTF-16 code units.

#include <unicode/regex.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace mw::markdown {

// Where a match, or one of its groups, lies.
struct TextRange {
  std::size_t begin = 0;
  std::size_t end = 0;

  [[nodiscard]] std::size_t length() const noexcept { return end - begin; }
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

struct RegexMatch {
  TextRange whole;
  // Group 1 first; none for a group that took no part in the match.
  std::vector<std::optional<TextRange>> groups;

  [[nodiscard]] std::optional<TextRange> group(std::size_t number) const {
    return number >= 1 && number <= groups.size() ? groups[number - 1] : std::nullopt;
  }
};

class IcuRegex {
 public:
  // `flags`: ICU's URegexpFlag bits (UREGEX_CASE_INSENSITIVE, ...).
  explicit IcuRegex(std::u16string_view pattern, std::uint32_t flags = 0);
  ~IcuRegex();
  IcuRegex(const IcuRegex&) = delete;
  IcuRegex& operator=(const IcuRegex&) = delete;

  [[nodiscard]] bool valid() const noexcept { return pattern_ != nullptr; }

  // The whole text matches.
  [[nodiscard]] bool matches(std::u16string_view text) const;
  // The first match at or after `from`.
  [[nodiscard]] std::optional<RegexMatch> find(std::u16string_view text, std::size_t from = 0) const;
  // Every match, left to right, none overlapping (an empty match moves on
  // by one code unit).
  [[nodiscard]] std::vector<RegexMatch> find_all(std::u16string_view text) const;

 private:
  friend class AnchoredRegexSearch;
  std::unique_ptr<icu::RegexPattern> pattern_;
};

// Tries one pattern at chosen places of one text, with one matcher for all
// of them: for a caller that knows where a match can start and where a
// failed attempt rules out the next ones. The pattern and the text must
// outlive it; one thread at a time.
class AnchoredRegexSearch {
 public:
  AnchoredRegexSearch(const IcuRegex& regex, std::u16string_view text);
  ~AnchoredRegexSearch();
  AnchoredRegexSearch(const AnchoredRegexSearch&) = delete;
  AnchoredRegexSearch& operator=(const AnchoredRegexSearch&) = delete;

  // The match that starts exactly at `at`, as the pattern's own search
  // would report it there.
  [[nodiscard]] std::optional<RegexMatch> match_at(std::size_t at);

 private:
  std::u16string_view text_;
  std::unique_ptr<icu::UnicodeString> input_;
  std::unique_ptr<icu::RegexMatcher> matcher_;
};

}  // namespace mw::markdown
