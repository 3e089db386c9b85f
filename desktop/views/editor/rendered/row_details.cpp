#include "desktop/views/editor/rendered/row_details.hpp"

#include "desktop/views/editor/rendered/inline_spans.hpp"

namespace mw::views::editor::rendered {

QString inline_style_name(markdown::InlineStyle::Kind kind) {
  switch (kind) {
    case markdown::InlineStyle::Kind::Code:
      return QStringLiteral("code");
    case markdown::InlineStyle::Kind::Bold:
      return QStringLiteral("bold");
    case markdown::InlineStyle::Kind::Italic:
      return QStringLiteral("italic");
    case markdown::InlineStyle::Kind::BoldItalic:
      return QStringLiteral("boldItalic");
    case markdown::InlineStyle::Kind::Strikethrough:
      return QStringLiteral("strikethrough");
    case markdown::InlineStyle::Kind::Link:
      return QStringLiteral("link");
  }
  return {};
}

QVariantList displayed_span_maps(std::u16string_view text) {
  QVariantList spans;
  std::size_t removed = 0;
  const InlineSpans parsed = inline_spans(text);
  for (const markdown::MarkdownSpan& span : *parsed) {
    spans.push_back(QVariantMap{{QStringLiteral("start"), static_cast<int>(span.range.begin - removed)},
                                {QStringLiteral("length"), static_cast<int>(span.content_range.length())},
                                {QStringLiteral("style"), inline_style_name(span.style.kind)}});
    removed += span.range.length() - span.content_range.length();
  }
  return spans;
}

QVariantMap row_details(const markdown::MarkdownBlockNode& block, const markdown::ParsedMarkdownDocument& document) {
  QVariantMap details = list_row_details(block, document);
  details.insert(code_row_details(block, document));
  details.insert(media_row_details(block, document));
  return details;
}

}  // namespace mw::views::editor::rendered
