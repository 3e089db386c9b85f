/*
 * Runs ICU patterns over UTF-16 text and hands the results back as plain offset ranges. A search
 * checks the pattern and the text's length, wraps the text without copying it, and asks an ICU
 * matcher; current_match() then turns that matcher's state into a RegexMatch. IcuRegex makes a
 * matcher for each call, while AnchoredRegexSearch keeps one, with its input, across calls.
 * Nothing is thrown or reported for an ICU error: the caller just sees no match.
 */
#include "core/markdown/icu_regex.hpp"

#include <unicode/unistr.h>

#include <limits>

namespace mw::markdown {
namespace {

// ICU counts in 32 bits; a longer text is never searched.
bool fits(std::u16string_view text) {
  return text.size() <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
}

// The text, read in place for the call.
icu::UnicodeString alias_of(std::u16string_view text) {
  // `false` tells ICU that no NUL need follow the text, as a view may end inside a larger string.
  // The characters stay the caller's and must outlive the result.
  return {false, icu::ConstChar16Ptr(text.data()), static_cast<std::int32_t>(text.size())};
}

// Call only right after a successful match on `matcher`; otherwise start() sets an error and there
// is no result.
std::optional<RegexMatch> current_match(icu::RegexMatcher& matcher) {
  UErrorCode status = U_ZERO_ERROR;
  RegexMatch match;
  const std::int32_t begin = matcher.start(status);
  const std::int32_t end = matcher.end(status);
  if (U_FAILURE(status)) return std::nullopt;
  match.whole = {static_cast<std::size_t>(begin), static_cast<std::size_t>(end)};
  const std::int32_t groups = matcher.groupCount();
  match.groups.reserve(static_cast<std::size_t>(groups));
  for (std::int32_t group = 1; group <= groups; ++group) {
    const std::int32_t from = matcher.start(group, status);
    const std::int32_t to = matcher.end(group, status);
    // ICU gives -1 for a group that took no part. Its slot is still filled, so numbers stay
    // aligned: `(a)|(b)` on "b" gives none, then 0 to 1.
    if (U_FAILURE(status) || from < 0) {
      match.groups.emplace_back(std::nullopt);
      status = U_ZERO_ERROR;
      continue;
    }
    match.groups.emplace_back(TextRange{static_cast<std::size_t>(from), static_cast<std::size_t>(to)});
  }
  return match;
}

}  // namespace

IcuRegex::IcuRegex(std::u16string_view pattern, std::uint32_t flags) {
  if (!fits(pattern)) return;
  UParseError where{};
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(alias_of(pattern), flags, where, status));
  if (U_SUCCESS(status)) pattern_ = std::move(compiled);
}

IcuRegex::~IcuRegex() = default;

bool IcuRegex::matches(std::u16string_view text) const {
  if (!pattern_ || !fits(text)) return false;
  // Named, not a temporary, because the matcher refers to this string instead of copying it.
  const icu::UnicodeString input = alias_of(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
  if (U_FAILURE(status)) return false;
  const bool matched = matcher->matches(status);
  return U_SUCCESS(status) && matched;
}

std::optional<RegexMatch> IcuRegex::find(std::u16string_view text, std::size_t from) const {
  if (!pattern_ || !fits(text) || from > text.size()) return std::nullopt;
  const icu::UnicodeString input = alias_of(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
  if (U_FAILURE(status)) return std::nullopt;
  // The whole text is searched from an offset, not a cut-off tail, so look-behind still sees what
  // precedes `from`: `(?<!a)b` in "ab" from 1 finds nothing.
  const bool found = matcher->find(static_cast<std::int64_t>(from), status);
  if (U_FAILURE(status) || !found) return std::nullopt;
  return current_match(*matcher);
}

std::vector<RegexMatch> IcuRegex::find_all(std::u16string_view text) const {
  std::vector<RegexMatch> matches;
  if (!pattern_ || !fits(text)) return matches;
  const icu::UnicodeString input = alias_of(text);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern_->matcher(input, status));
  if (U_FAILURE(status)) return matches;
  // ICU's own iteration steps past an empty match.
  while (matcher->find(status) && U_SUCCESS(status)) {
    if (auto match = current_match(*matcher)) matches.push_back(std::move(*match));
  }
  return matches;
}

AnchoredRegexSearch::AnchoredRegexSearch(const IcuRegex& regex, std::u16string_view text) : text_(text) {
  if (!regex.pattern_ || !fits(text)) return;
  // Kept on the heap as a member because matcher_ refers to it between calls; matcher_ is declared
  // later, so it is destroyed first.
  input_ = std::make_unique<icu::UnicodeString>(alias_of(text));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(regex.pattern_->matcher(*input_, status));
  if (U_SUCCESS(status)) matcher_ = std::move(matcher);
}

AnchoredRegexSearch::~AnchoredRegexSearch() = default;

std::optional<RegexMatch> AnchoredRegexSearch::match_at(std::size_t at) {
  if (!matcher_ || at > text_.size()) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  // lookingAt() resets the matcher and anchors only the start, so places may be tried in any order
  // and a match may end before the text does.
  const bool found = matcher_->lookingAt(static_cast<std::int64_t>(at), status);
  if (U_FAILURE(status) || !found) return std::nullopt;
  return current_match(*matcher_);
}

}  // namespace mw::markdown
