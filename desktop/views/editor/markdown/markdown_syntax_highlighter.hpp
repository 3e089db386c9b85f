#pragma once

// The raw-mode editor's colours: a syntax highlighter on the document of a
// QML TextArea (`document: textArea.textDocument`). Each change of the text
// highlights the whole note once; every block then takes the formats of its
// own line from that result. Formats are laid over the text, never into it:
// the characters, the selection and the TextArea's undo history stay as the
// user left them.
//
// A change on one line can restyle others (a fence opened above, a table's
// separator typed below its header), so after each change every block
// whose styles moved is highlighted again, not only the edited ones.
//
// `deferred` takes the whole pass off the typing path: a change of the text
// only carries the edited blocks' formats along with their characters
// (typed characters take none, new lines show plain), and `highlight()`,
// which the editor calls once typing pauses, runs the pass. `highlighted`
// follows every pass that read the text, in either mode.
//
// The base font is `font` when set, else the document's own; bold and italic
// are its variants, code the kit's code face. Colours follow the theme
// manager's choice. GUI thread.

#include <QFont>
#include <QList>
#include <QPointer>
#include <QQuickTextDocument>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTextLayout>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/markdown/highlighter.hpp"
#include "desktop/views/editor/markdown/text_formats.hpp"
#include "desktop/views/kit/theme.hpp"

namespace mw::views::editor {

// Not final: QML makes its instances through a class of its own.
class MarkdownSyntaxHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
  Q_PROPERTY(QQuickTextDocument* document READ quick_document WRITE set_quick_document NOTIFY documentChanged)
  Q_PROPERTY(QFont font READ font WRITE set_font RESET reset_font NOTIFY fontChanged)
  Q_PROPERTY(bool deferred READ deferred WRITE set_deferred NOTIFY deferredChanged)

 public:
  // QML's: colours from the application's theme manager.
  explicit MarkdownSyntaxHighlighter(QObject* parent = nullptr);
  explicit MarkdownSyntaxHighlighter(kit::ThemeManager& theme, QObject* parent = nullptr);
  ~MarkdownSyntaxHighlighter() override;
  MarkdownSyntaxHighlighter(const MarkdownSyntaxHighlighter&) = delete;
  MarkdownSyntaxHighlighter& operator=(const MarkdownSyntaxHighlighter&) = delete;

  [[nodiscard]] QQuickTextDocument* quick_document() const { return quick_document_; }
  void set_quick_document(QQuickTextDocument* document);
  // A plain text document (the C++ side and its tests).
  void attach(QTextDocument* document);

  [[nodiscard]] QFont font() const;
  void set_font(const QFont& font);
  void reset_font();

  [[nodiscard]] bool deferred() const { return deferred_; }
  // Turning it off brings the formats up to date at once.
  void set_deferred(bool deferred);

  // The whole pass now: the text read again if it changed since the last
  // pass, then every block whose styles moved restyled, the layout
  // following once. Nothing when the formats are up to date.
  Q_INVOKABLE void highlight();

  // The note's text as this highlighter reads it: the blocks joined by LF.
  [[nodiscard]] static std::u16string text_of(const QTextDocument& document);

 signals:
  void documentChanged();
  void fontChanged();
  void deferredChanged();
  void highlighted();

 protected:
  void highlightBlock(const QString& text) override;

 private:
  // A change of the text as the document reported it.
  struct TextEdit {
    int position = 0;
    int removed = 0;
    int added = 0;
  };

  void refresh_highlight();
  void restyle_moved_blocks();
  void restyle_all();
  // Every block when its styles are all new (a theme, a font).
  void lay_moved_blocks(bool every_block = false);
  void carry_formats_over_edit(const QString& text);
  void mark_current_block_stale();
  void announce();
  void ensure_faces();
  [[nodiscard]] QList<QTextLayout::FormatRange> formats_between(std::size_t begin, std::size_t end);
  [[nodiscard]] const QTextCharFormat& format_for(const markdown::HighlightStyle& style);

  QPointer<kit::ThemeManager> theme_;
  QPointer<QQuickTextDocument> quick_document_;
  QPointer<QTextDocument> attached_;
  std::optional<QFont> font_;
  // The text's revision counts its changes; the highlight is of the text
  // at `highlighted_revision_`.
  markdown::MarkdownHighlight highlight_;
  std::uint64_t text_revision_ = 1;
  std::uint64_t highlighted_revision_ = 0;
  // How deep in the document's change reports this is, and the change
  // being reported.
  int change_depth_ = 0;
  std::optional<TextEdit> edit_;
  // While this highlighter lays formats, which changes no character.
  bool formatting_ = false;
  bool deferred_ = false;
  // Some block still shows formats carried over an edit.
  bool stale_ = false;
  // `highlight()` asked for while a change was being reported.
  bool pass_asked_ = false;
  // Inside one of this highlighter's own passes.
  int pass_depth_ = 0;
  // The text was read and no `highlighted` has said so yet.
  bool unannounced_ = false;
  TextFaces faces_;
  bool faces_ready_ = false;
  struct StyleHash {
    std::size_t operator()(const markdown::HighlightStyle& style) const noexcept;
  };
  std::unordered_map<markdown::HighlightStyle, QTextCharFormat, StyleHash> formats_;
};

}  // namespace mw::views::editor
