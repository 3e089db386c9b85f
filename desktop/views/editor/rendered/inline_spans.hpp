#pragma once

// The inline spans of a row's markdown as `markdown::parse_inline` reads
// them, kept for the last few texts read: one key in a long paragraph reads
// its line several times (the edit written back, the row read again, the
// caret mapped both ways), a parse of all of it each time otherwise. The
// answers are parse_inline's own, but that a text longer than the raw
// view's long line has none: its row shows it as written, plain, as the
// raw view draws such a line, so a key there costs no parse of it. Every
// reading of a row's markdown as displayed text goes through here, so all
// of them agree. Each thread keeps its own.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/markdown/inline_parser.hpp"

namespace mw::views::editor::rendered {

using InlineSpans = std::shared_ptr<const std::vector<markdown::MarkdownSpan>>;

[[nodiscard]] InlineSpans inline_spans(std::u16string_view text);

// `markdown::displayed_text(text)`, over the spans above.
[[nodiscard]] std::u16string displayed_text_of(std::u16string_view text);

}  // namespace mw::views::editor::rendered
