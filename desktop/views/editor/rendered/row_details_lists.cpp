#include "desktop/views/editor/rendered/row_details.hpp"

#include <QCoreApplication>
#include <QString>
#include <QVariantList>

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <variant>

#include "core/markdown/inline_parser.hpp"
#include "core/markdown/inline_rendering.hpp"
#include "desktop/views/editor/rendered/code_line_parts.hpp"
#include "desktop/views/editor/rendered/inline_spans.hpp"

// The keys of the list family's rows:
//   bullet:   depth (int), marker (what the row shows: "•" for "-", else the
//             marker as written), writtenMarker ("-", "*" or "+")
//   numbered: depth, number (as written, "01" stays "01"), marker (the
//             number and a dot, "12.")
//   checkbox: depth, checked (bool), marker (as written)
//   quote:    depth, bars (one per level, at least one)
//   callout:  depth, calloutKind (upper-cased, the badge), hasTitle (bool),
//             title (the title as displayed, "" for none) and titleSpans
//             ({start, length, style} over it, UTF-16, like the spans role)
//   codeLine: prefix (a tab or four spaces), content (the line after it)

namespace mw::views::editor::rendered {

namespace {

QString list_details_text(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

int list_details_depth(std::size_t depth) { return static_cast<int>(depth); }

}  // namespace

QVariantMap list_row_details(const markdown::MarkdownBlockNode& block,
                             const markdown::ParsedMarkdownDocument& /*document*/) {
  return std::visit(
      [](const auto& node) -> QVariantMap {
        using Node = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<Node, markdown::MarkdownBulletBlock>) {
          const QString written(QChar(node.marker));
          return {{QStringLiteral("depth"), list_details_depth(node.depth)},
                  {QStringLiteral("marker"), node.marker == u'-' ? QStringLiteral("\u2022") : written},
                  {QStringLiteral("writtenMarker"), written}};
        } else if constexpr (std::is_same_v<Node, markdown::MarkdownNumberedBlock>) {
          const QString number = list_details_text(node.number);
          return {{QStringLiteral("depth"), list_details_depth(node.depth)},
                  {QStringLiteral("number"), number},
                  {QStringLiteral("marker"), QCoreApplication::translate("ListItemRow", "%1.").arg(number)}};
        } else if constexpr (std::is_same_v<Node, markdown::MarkdownCheckboxBlock>) {
          return {{QStringLiteral("depth"), list_details_depth(node.depth)},
                  {QStringLiteral("checked"), node.checked},
                  {QStringLiteral("marker"), QString(QChar(node.marker))}};
        } else if constexpr (std::is_same_v<Node, markdown::MarkdownBlockquoteBlock>) {
          return {{QStringLiteral("depth"), list_details_depth(node.depth)},
                  {QStringLiteral("bars"), std::max(list_details_depth(node.depth), 1)}};
        } else if constexpr (std::is_same_v<Node, markdown::MarkdownCalloutBlock>) {
          const std::u16string_view title = node.title ? std::u16string_view(*node.title) : std::u16string_view();
          return {{QStringLiteral("depth"), list_details_depth(node.depth)},
                  {QStringLiteral("calloutKind"), list_details_text(node.kind)},
                  {QStringLiteral("hasTitle"), !title.empty()},
                  {QStringLiteral("title"), list_details_text(displayed_text_of(title))},
                  {QStringLiteral("titleSpans"), displayed_span_maps(title)}};
        } else if constexpr (std::is_same_v<Node, markdown::MarkdownCodeLineBlock>) {
          // Without the CR of a CR LF line, as the row shows the line.
          std::u16string_view line = node.text;
          if (line.ends_with(u'\r')) line.remove_suffix(1);
          const CodeLineParts parts = code_line_parts(line);
          return {{QStringLiteral("prefix"), list_details_text(parts.prefix)},
                  {QStringLiteral("content"), list_details_text(parts.content)}};
        } else {
          return {};
        }
      },
      block);
}

}  // namespace mw::views::editor::rendered
