#pragma once

// What each kind's row draws beyond its text, as the `details` role hands
// it to QML. Each family of rows keeps its own part in its own file; a
// kind a family does not know answers an empty map there.

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <string_view>

#include "core/markdown/blocks.hpp"
#include "core/markdown/inline_parser.hpp"

namespace mw::views::editor::rendered {

// Bullets, numbered and checkbox items, quotes, callouts and indented code
// lines (row_details_lists.cpp).
[[nodiscard]] QVariantMap list_row_details(const markdown::MarkdownBlockNode& block,
                                           const markdown::ParsedMarkdownDocument& document);
// Fenced code blocks, footnote definitions and tables (row_details_code.cpp).
[[nodiscard]] QVariantMap code_row_details(const markdown::MarkdownBlockNode& block,
                                           const markdown::ParsedMarkdownDocument& document);
// Images and horizontal rules (row_details_media.cpp).
[[nodiscard]] QVariantMap media_row_details(const markdown::MarkdownBlockNode& block,
                                            const markdown::ParsedMarkdownDocument& document);

// A style's name as the rows read it: "bold", "italic", "boldItalic",
// "strikethrough", "code" or "link".
[[nodiscard]] QString inline_style_name(markdown::InlineStyle::Kind kind);
// The spans of `text` as maps {start, length, style} over its displayed
// text (the markers before a span no longer count), UTF-16.
[[nodiscard]] QVariantList displayed_span_maps(std::u16string_view text);

// The three together (row_details.cpp).
[[nodiscard]] QVariantMap row_details(const markdown::MarkdownBlockNode& block,
                                      const markdown::ParsedMarkdownDocument& document);

}  // namespace mw::views::editor::rendered
