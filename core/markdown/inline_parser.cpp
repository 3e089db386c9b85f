#include "core/markdown/inline_parser.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>

namespace mw::markdown {
namespace {

struct EmphasisPattern {
  InlineStyle::Kind kind;
  std::size_t marker_length;  // in user-perceived characters
  const IcuRegex& regex;
};

// Table order matters: spans that begin at one place keep it, and the first
// one wins.
const std::array<EmphasisPattern, 8>& inline_emphasis_patterns() {
  static const IcuRegex code(uR"re((?<!\\)`([^`\n]+)`)re");
  static const IcuRegex bold_italic_stars(uR"re((?<!\\)\*\*\*([^*\n]+)\*\*\*)re");
  static const IcuRegex bold_italic_underscores(uR"re((?<!\\)___([^_\n]+)___)re");
  static const IcuRegex bold_stars(uR"re((?<!\\)\*\*([^*\n]+)\*\*)re");
  static const IcuRegex bold_underscores(uR"re((?<!\\)__([^_\n]+)__)re");
  static const IcuRegex strikethrough(uR"re((?<!\\)~~([^~\n]+)~~)re");
  static const IcuRegex italic_star(uR"re((?<!\\)(?<!\*)\*([^*\n]+)\*(?!\*))re");
  static const IcuRegex italic_underscore(uR"re((?<!\\)(?<!_)_([^_\n]+)_(?!_))re");
  static const std::array<EmphasisPattern, 8> table{{
      {InlineStyle::Kind::Code, 1, code},
      {InlineStyle::Kind::BoldItalic, 3, bold_italic_stars},
      {InlineStyle::Kind::BoldItalic, 3, bold_italic_underscores},
      {InlineStyle::Kind::Bold, 2, bold_stars},
      {InlineStyle::Kind::Bold, 2, bold_underscores},
      {InlineStyle::Kind::Strikethrough, 2, strikethrough},
      {InlineStyle::Kind::Italic, 1, italic_star},
      {InlineStyle::Kind::Italic, 1, italic_underscore},
  }};
  return table;
}

// "[text](target)": the target may hold parenthesised groups two deep, and
// white space only inside them.
const IcuRegex& inline_link_pattern() {
  static const IcuRegex link(uR"re(\[([^\]]+)\]\(([^()\s]*(?:\([^()]*(?:\([^()]*\)[^()]*)*\)[^()\s]*)*)\))re");
  return link;
}

struct InlineUTextClose {
  void operator()(UText* text) const noexcept { utext_close(text); }
};

// Steps over user-perceived characters of one text. Markers are ASCII, yet
// a combining mark after one belongs to it, so markers are measured in
// characters. Without ICU's break rules it steps by code units.
class InlineCharacterSteps {
 public:
  explicit InlineCharacterSteps(std::u16string_view text) : text_(text) {}

  // `count` characters on from `from`, not past `limit`.
  std::optional<std::size_t> forward(std::size_t from, std::size_t count, std::size_t limit) {
    std::size_t at = from;
    for (std::size_t step = 0; step < count; ++step) {
      const std::optional<std::size_t> next = following(at);
      if (!next || *next > limit) return std::nullopt;
      at = *next;
    }
    return at;
  }

  // `count` characters back from `from`, not before `limit`.
  std::optional<std::size_t> backward(std::size_t from, std::size_t count, std::size_t limit) {
    std::size_t at = from;
    for (std::size_t step = 0; step < count; ++step) {
      const std::optional<std::size_t> previous = preceding(at);
      if (!previous || *previous < limit) return std::nullopt;
      at = *previous;
    }
    return at;
  }

 private:
  std::optional<std::size_t> following(std::size_t at) {
    if (icu::BreakIterator* breaks = iterator()) {
      const std::int32_t next = breaks->following(static_cast<std::int32_t>(at));
      if (next == icu::BreakIterator::DONE) return std::nullopt;
      return static_cast<std::size_t>(next);
    }
    if (at >= text_.size()) return std::nullopt;
    return at + 1;
  }

  std::optional<std::size_t> preceding(std::size_t at) {
    if (icu::BreakIterator* breaks = iterator()) {
      const std::int32_t previous = breaks->preceding(static_cast<std::int32_t>(at));
      if (previous == icu::BreakIterator::DONE) return std::nullopt;
      return static_cast<std::size_t>(previous);
    }
    if (at == 0) return std::nullopt;
    return at - 1;
  }

  // Made on first use: most texts have no match at all.
  icu::BreakIterator* iterator() {
    if (tried_) return breaks_.get();
    tried_ = true;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UText, InlineUTextClose> text(
        utext_openUChars(nullptr, text_.data(), static_cast<std::int64_t>(text_.size()), &status));
    if (U_FAILURE(status)) return nullptr;
    std::unique_ptr<icu::BreakIterator> breaks(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !breaks) return nullptr;
    breaks->setText(text.get(), status);
    if (U_FAILURE(status)) return nullptr;
    utext_ = std::move(text);
    breaks_ = std::move(breaks);
    return breaks_.get();
  }

  std::u16string_view text_;
  bool tried_ = false;
  // Declared after the text it reads, so it is destroyed before it.
  std::unique_ptr<UText, InlineUTextClose> utext_;
  std::unique_ptr<icu::BreakIterator> breaks_;
};

void add_emphasis_spans(std::u16string_view text, const EmphasisPattern& pattern, InlineCharacterSteps& steps,
                        std::vector<MarkdownSpan>& spans) {
  if (!pattern.regex.valid()) return;
  for (const RegexMatch& match : pattern.regex.find_all(text)) {
    const std::optional<std::size_t> begin = steps.forward(match.whole.begin, pattern.marker_length, match.whole.end);
    const std::optional<std::size_t> end = steps.backward(match.whole.end, pattern.marker_length, match.whole.begin);
    if (!begin || !end || *begin >= *end) continue;
    spans.push_back({match.whole, {*begin, *end}, InlineStyle{pattern.kind, {}}});
  }
}

// A bracketed text with a target stays literal unless the target looks like
// an address or a place in a page: "[a](b)" is left alone.
bool inline_link_target_accepted(std::u16string_view url) {
  return url.find(u'.') != std::u16string_view::npos || url.starts_with(u"/") || url.starts_with(u"#") ||
         url.starts_with(u"mailto:");
}

// The links the pattern's own left-to-right search finds, in linear time.
// Its label holds no "]", so an attempt at a "[" can only close at the first
// "]" after it, and every "[" before that "]" would close there too and fail
// the same way: the search resumes past that "]". A plain search would try
// each of a long run of unclosed "[" to the end of the text.
std::vector<RegexMatch> inline_link_matches(std::u16string_view text) {
  std::vector<RegexMatch> matches;
  AnchoredRegexSearch search(inline_link_pattern(), text);
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t open = text.find(u'[', from);
    if (open == std::u16string_view::npos) break;
    const std::size_t close = text.find(u']', open + 1);
    if (close == std::u16string_view::npos) break;
    std::optional<RegexMatch> match;
    if (close > open + 1) match = search.match_at(open);
    if (match) {
      from = match->whole.end;
      matches.push_back(std::move(*match));
    } else {
      from = close + 1;
    }
  }
  return matches;
}

void add_link_spans(std::u16string_view text, std::vector<MarkdownSpan>& spans) {
  if (!inline_link_pattern().valid()) return;
  for (const RegexMatch& match : inline_link_matches(text)) {
    const std::optional<TextRange> label = match.group(1);
    const std::optional<TextRange> target = match.group(2);
    if (!label || !target || target->length() == 0) continue;
    std::u16string url(text.substr(target->begin, target->length()));
    if (!inline_link_target_accepted(url)) continue;
    spans.push_back({match.whole, *label, InlineStyle::link(std::move(url))});
  }
}

}  // namespace

std::vector<MarkdownSpan> parse_inline(std::u16string_view text) {
  std::vector<MarkdownSpan> found;
  if (text.empty() || text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return found;
  InlineCharacterSteps steps(text);
  for (const EmphasisPattern& pattern : inline_emphasis_patterns()) add_emphasis_spans(text, pattern, steps, found);
  add_link_spans(text, found);

  std::stable_sort(found.begin(), found.end(),
                   [](const MarkdownSpan& a, const MarkdownSpan& b) { return a.range.begin < b.range.begin; });
  std::vector<MarkdownSpan> kept;
  kept.reserve(found.size());
  std::size_t covered_to = 0;
  for (MarkdownSpan& span : found) {
    if (span.range.begin < covered_to) continue;
    covered_to = span.range.end;
    kept.push_back(std::move(span));
  }
  return kept;
}

}  // namespace mw::markdown
