// Details of image and horizontal rule rows.
//
// An image row ("image"):
//   "url"       the address as written
//   "alt"       the alternative text as written, "" when there is none
//   "hasTitle"  whether the line has a quoted title (even an empty one)
//   "title"     the title, "" when there is none
// A rule row ("rule"):
//   "marker"    the character the rule is made of: "-", "*" or "_"

#include "desktop/views/editor/rendered/row_details.hpp"

#include <string_view>
#include <variant>

namespace mw::views::editor::rendered {

namespace {

QString media_row_text(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

QVariantMap media_row_details(const markdown::MarkdownBlockNode& block,
                              const markdown::ParsedMarkdownDocument& /*document*/) {
  QVariantMap details;
  if (const auto* image = std::get_if<markdown::MarkdownImageBlock>(&block)) {
    details.insert(QStringLiteral("url"), media_row_text(image->url));
    details.insert(QStringLiteral("alt"), media_row_text(image->alt));
    details.insert(QStringLiteral("hasTitle"), image->title.has_value());
    details.insert(QStringLiteral("title"), image->title ? media_row_text(*image->title) : QString());
  } else if (const auto* rule = std::get_if<markdown::MarkdownHorizontalRuleBlock>(&block)) {
    details.insert(QStringLiteral("marker"), QString(QChar(rule->marker)));
  }
  return details;
}

}  // namespace mw::views::editor::rendered
