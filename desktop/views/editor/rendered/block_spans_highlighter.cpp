/*
 * Lays a row's inline spans over a text document as character formats. The span list from QML is
 * turned into typed spans once, when it is set, so highlighting reads no maps. Changes of spans,
 * fonts or theme all end in restyle, which rebuilds the faces and rehighlights; Qt then calls
 * highlightBlock for each text block, where the spans are cut to that block.
 */
#include "desktop/views/editor/rendered/block_spans_highlighter.hpp"

#include <QTextBlock>
#include <QTextDocument>
#include <QVariantMap>

#include <algorithm>

#include "desktop/views/kit/typography.hpp"

namespace mw::views::editor::rendered {
namespace block_spans_detail {

using markdown::InlineRunStyle;
using markdown::MarkdownColorRole;
using markdown::MarkdownFontRole;

// The text view's look of each inline style. Strikethrough and links keep
// the row's own face, so a heading's link stays in the heading's size.
std::optional<InlineRunStyle> style_named(const QString& name) {
  if (name == QLatin1String("bold"))
    return InlineRunStyle{.font = MarkdownFontRole::Bold, .foreground = MarkdownColorRole::MdBold};
  if (name == QLatin1String("italic")) return InlineRunStyle{.font = MarkdownFontRole::Italic};
  if (name == QLatin1String("boldItalic")) {
    return InlineRunStyle{.font = MarkdownFontRole::BoldItalic, .foreground = MarkdownColorRole::MdBold};
  }
  if (name == QLatin1String("strikethrough")) {
    return InlineRunStyle{.foreground = MarkdownColorRole::TextSecondary, .strikethrough = true};
  }
  if (name == QLatin1String("code")) {
    return InlineRunStyle{.font = MarkdownFontRole::Code,
                          .foreground = MarkdownColorRole::MdCode,
                          .background = MarkdownColorRole::MdCodeBackground};
  }
  if (name == QLatin1String("link")) {
    return InlineRunStyle{.foreground = MarkdownColorRole::Primary, .underline = true};
  }
  // An unknown or empty name gives no style, and laid_spans_from then drops the entry.
  return std::nullopt;
}

}  // namespace block_spans_detail

std::vector<LaidSpan> laid_spans_from(const QVariantList& list) {
  std::vector<LaidSpan> spans;
  spans.reserve(static_cast<std::size_t>(list.size()));
  for (const QVariant& entry : list) {
    const QVariantMap map = entry.toMap();
    bool start_ok = false;
    bool length_ok = false;
    const int start = map.value(QStringLiteral("start")).toInt(&start_ok);
    const int length = map.value(QStringLiteral("length")).toInt(&length_ok);
    // A missing or non-numeric value leaves its flag false, so the entry is dropped instead of
    // being read as position 0.
    if (!start_ok || !length_ok || start < 0 || length <= 0) continue;
    std::optional<markdown::InlineRunStyle> style =
        block_spans_detail::style_named(map.value(QStringLiteral("style")).toString());
    if (!style) continue;
    spans.push_back({start, length, std::move(*style)});
  }
  return spans;
}

BlockSpansHighlighter::BlockSpansHighlighter(QObject* parent)
    : BlockSpansHighlighter(kit::ThemeManager::shared(), parent) {}

// code_font() already runs in the initializer list: this works because faces_ is declared after
// font_ and code_font_, which it reads.
BlockSpansHighlighter::BlockSpansHighlighter(kit::ThemeManager& theme, QObject* parent)
    : QSyntaxHighlighter(parent), theme_(&theme), faces_(TextFaces::from_base(font_, code_font())) {
  connect(&theme, &kit::ThemeManager::currentThemeIdChanged, this, &BlockSpansHighlighter::restyle);
}

BlockSpansHighlighter::~BlockSpansHighlighter() = default;

void BlockSpansHighlighter::set_quick_document(QQuickTextDocument* document) {
  if (document == quick_document_) return;
  quick_document_ = document;
  // Null detaches the highlighter from the document it had.
  attach(document != nullptr ? document->textDocument() : nullptr);
  emit documentChanged();
}

void BlockSpansHighlighter::attach(QTextDocument* document) { setDocument(document); }

void BlockSpansHighlighter::set_spans(const QVariantList& spans) {
  if (spans == spans_list_) return;
  spans_list_ = spans;
  spans_ = laid_spans_from(spans);
  emit spansChanged();
  restyle();
}

void BlockSpansHighlighter::set_font(const QFont& font) {
  if (font == font_) return;
  font_ = font;
  emit fontChanged();
  restyle();
}

QFont BlockSpansHighlighter::code_font() const {
  return code_font_ ? *code_font_ : kit::font_for(kit::TextStyle::codeUIFont);
}

void BlockSpansHighlighter::set_code_font(const QFont& font) {
  // While no code font was set, this comparison is false for every font, so even the default font
  // passed in explicitly is stored and signalled.
  if (code_font_ == font) return;
  code_font_ = font;
  emit codeFontChanged();
  restyle();
}

void BlockSpansHighlighter::restyle() {
  // The faces come first, since rehighlight() runs highlightBlock, which reads them.
  faces_ = TextFaces::from_base(font_, code_font());
  if (document() != nullptr) rehighlight();
}

void BlockSpansHighlighter::highlightBlock(const QString& text) {
  // Spans count through the whole text, setFormat within one block. With "ab" and "cdef" on two
  // lines, the second block runs from 3 to 7; a span at 1 of length 4 formats one character at 1
  // in the first block and two at 0 in the second.
  const int begin = currentBlock().position();
  const int end = begin + static_cast<int>(text.size());
  // theme_ turns null once the manager is destroyed; the dark colours then stand in.
  const kit::ThemeColorSet& colors = theme_ ? theme_->colors() : kit::ThemeColorSet::for_theme(kit::ThemeId::dark);
  for (const LaidSpan& span : spans_) {
    const int from = std::max(span.start, begin);
    const int to = std::min(span.start + span.length, end);
    if (from >= to) continue;
    // setFormat replaces what was there, so where spans overlap the later one in the list wins.
    setFormat(from - begin, to - from, char_format_for(span.style, faces_, colors));
  }
}

}  // namespace mw::views::editor::rendered
