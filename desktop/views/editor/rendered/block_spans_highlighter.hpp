#pragma once

// The styles of one rendered row: a syntax highlighter on the document of a
// QML TextEdit (`document: edit.textDocument`) that lays the row's inline
// spans over its displayed text. The text itself stays plain, so what the
// user types, pastes or selects is never styled into the characters.
//
// `spans` is a list of maps {start, length, style} in UTF-16 positions of
// the whole displayed text (across its line breaks); style is one of
// "bold", "italic", "boldItalic", "strikethrough", "code" and "link". A
// span with another style, or outside the text, is skipped. Bold and italic
// are variants of `font`, code is drawn in `codeFont`. Colours follow the
// theme manager's choice. GUI thread.

#include <QFont>
#include <QPointer>
#include <QQuickTextDocument>
#include <QSyntaxHighlighter>
#include <QVariantList>

#include <optional>
#include <vector>

#include "core/markdown/inline_rendering.hpp"
#include "desktop/views/editor/markdown/text_formats.hpp"
#include "desktop/views/kit/theme.hpp"

namespace mw::views::editor::rendered {

// One span as the highlighter lays it.
struct LaidSpan {
  int start = 0;
  int length = 0;
  markdown::InlineRunStyle style;
};

// The spans of `list` that name a known style and a non-empty range, in the
// order given; a link's style carries no address (a row's text opens none).
[[nodiscard]] std::vector<LaidSpan> laid_spans_from(const QVariantList& list);

// Not final: QML makes its instances through a class of its own.
class BlockSpansHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
  Q_PROPERTY(QQuickTextDocument* document READ quick_document WRITE set_quick_document NOTIFY documentChanged)
  Q_PROPERTY(QVariantList spans READ spans WRITE set_spans NOTIFY spansChanged)
  Q_PROPERTY(QFont font READ font WRITE set_font NOTIFY fontChanged)
  Q_PROPERTY(QFont codeFont READ code_font WRITE set_code_font NOTIFY codeFontChanged)

 public:
  // QML's: colours from the application's theme manager.
  explicit BlockSpansHighlighter(QObject* parent = nullptr);
  explicit BlockSpansHighlighter(kit::ThemeManager& theme, QObject* parent = nullptr);
  ~BlockSpansHighlighter() override;
  BlockSpansHighlighter(const BlockSpansHighlighter&) = delete;
  BlockSpansHighlighter& operator=(const BlockSpansHighlighter&) = delete;

  [[nodiscard]] QQuickTextDocument* quick_document() const { return quick_document_; }
  void set_quick_document(QQuickTextDocument* document);
  // A plain text document (the C++ side and its tests).
  void attach(QTextDocument* document);

  [[nodiscard]] QVariantList spans() const { return spans_list_; }
  void set_spans(const QVariantList& spans);

  [[nodiscard]] QFont font() const { return font_; }
  void set_font(const QFont& font);
  [[nodiscard]] QFont code_font() const;
  void set_code_font(const QFont& font);

 signals:
  void documentChanged();
  void spansChanged();
  void fontChanged();
  void codeFontChanged();

 protected:
  void highlightBlock(const QString& text) override;

 private:
  void restyle();

  QPointer<kit::ThemeManager> theme_;
  QPointer<QQuickTextDocument> quick_document_;
  QVariantList spans_list_;
  std::vector<LaidSpan> spans_;
  QFont font_;
  std::optional<QFont> code_font_;
  TextFaces faces_;
};

}  // namespace mw::views::editor::rendered
