#pragma once

// The inline markup of one piece of markdown (a paragraph's, a heading's or
// a list item's text): code spans, bold, italic, bold-italic, strikethrough
// and links. Nothing nests: at most one style applies at any position. Each
// pattern is matched over the whole text on its own, then the span that
// begins first wins and any span beginning inside it is dropped, which is
// what keeps `__init__` bold and `snake_case_name` italic only in the middle.
// An opening marker after a backslash opens nothing; the backslash stays in
// the text.
//
//   for (const MarkdownSpan& span : parse_inline(u"a **b** c")) ...
//
// Offsets count UTF-16 code units of the text. Pure: any thread may call it.

#include "core/markdown/icu_regex.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mw::markdown {

struct InlineStyle {
  // In this order; a style's hash starts from its kind's place in it.
  enum class Kind : std::uint8_t { Code, Bold, Italic, BoldItalic, Strikethrough, Link };

  Kind kind = Kind::Code;
  // A link's target exactly as written between its parentheses; empty for
  // every other kind.
  std::u16string url;

  [[nodiscard]] static InlineStyle link(std::u16string target) { return {Kind::Link, std::move(target)}; }

  friend bool operator==(const InlineStyle&, const InlineStyle&) = default;
};

struct MarkdownSpan {
  // From the first character of the opening marker to just past the closing
  // one. A link's opening marker is "[", its closing one "](", the target
  // and ")".
  TextRange range;
  // Between the markers; never empty.
  TextRange content_range;
  InlineStyle style;

  friend bool operator==(const MarkdownSpan&, const MarkdownSpan&) = default;
};

// Sorted by start; no two ranges overlap (one may begin where the previous
// one ends). Never fails: the empty text gives no spans.
[[nodiscard]] std::vector<MarkdownSpan> parse_inline(std::u16string_view text);

}  // namespace mw::markdown

template <>
struct std::hash<mw::markdown::InlineStyle> {
  std::size_t operator()(const mw::markdown::InlineStyle& style) const noexcept {
    const std::size_t kind = static_cast<std::size_t>(style.kind);
    if (style.kind != mw::markdown::InlineStyle::Kind::Link) return kind;
    return kind ^ (std::hash<std::u16string>{}(style.url) + 0x9E3779B97F4A7C15ULL + (kind << 6) + (kind >> 2));
  }
};
