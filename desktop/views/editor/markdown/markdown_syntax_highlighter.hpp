#pragma once

// The raw-mode editor's colours: a syntax highlighter on the document of a
// QML TextArea (`document: textArea.textDocument`). Formats are laid over
// the text, never into it: the characters, the selection and the
// TextArea's undo history stay as the user left them.
//
// Each block keeps the state its lines were read in (an open fence, a
// table due) and the one they leave; a block of several lines
// (`linesGrouped`) reads them one by one, each line styled as it would be
// alone in a block. After an edit only the lines it can change
// are read again: from the line above it (a table's header depends on the
// line below) down to the first line past it that is read in the state it
// was read in before. A fence opened above a long note restyles the lines
// in view at once (those the view says it shows, else about a screen's
// worth) and reads the rest in slices on the event loop, each at most
// 4 ms with the layout of what it restyled, whose formats reach the layout
// every few lines (the lines styled at once in one report; and a block
// whose formats changed has no laid-out lines until the layout hears of
// it, so none waits for a frame to be drawn); lines brought into
// view (`visibleStart`, `visibleEnd`) before the slices reach them are
// styled as they come. A line always ends up with what the whole note's
// pass would give it, but in a block past 16 Ki characters (the lines
// grouped in it) and a line that long (which the raw view holds in pieces,
// the state its first piece leaves going on through the rest: see
// raw_text_pieces.hpp): those are drawn plain, since the text item's
// drawing of formats grows with their number times the block's lines. The
// blocks' user states are the raw view's: this highlighter never sets them.
//
// `deferred` takes the restyle off the typing path: a change of the text
// only carries the edited blocks' formats along with their characters
// (typed characters take none, new lines show plain), and `highlight()`,
// which the editor calls once typing pauses, restyles what the changes
// reached. `highlighted` follows every restyle that read a line, once it
// has reached its end.
//
// The base font is `font` when set, else the document's own; bold and italic
// are its variants, code the kit's code face. Colours follow the theme
// manager's choice. GUI thread.

#include <QFont>
#include <QList>
#include <QPointer>
#include <QQuickTextDocument>
#include <QSyntaxHighlighter>
#include <QTimer>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextLayout>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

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
  // A block holds several lines, U+2028 between them (the raw view's
  // grouped document); otherwise a U+2028 is a character of its line.
  Q_PROPERTY(bool linesGrouped READ lines_grouped WRITE set_lines_grouped NOTIFY linesGroupedChanged)
  // The document positions at the top and the bottom of the view; -1 when
  // unknown (then the lines just below an edit count as the ones in view).
  Q_PROPERTY(int visibleStart READ visible_start WRITE set_visible_start NOTIFY visibleRangeChanged)
  Q_PROPERTY(int visibleEnd READ visible_end WRITE set_visible_end NOTIFY visibleRangeChanged)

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

  [[nodiscard]] bool lines_grouped() const { return lines_grouped_; }
  void set_lines_grouped(bool grouped);

  [[nodiscard]] int visible_start() const { return visible_start_; }
  [[nodiscard]] int visible_end() const { return visible_end_; }
  void set_visible_start(int position);
  void set_visible_end(int position);

  // The restyle now: the lines the changes since the last one reached,
  // those in view at once, the rest in slices. Nothing when the formats
  // are up to date.
  Q_INVOKABLE void highlight();
  // Slices of a restyle are still to run.
  [[nodiscard]] bool restyling() const { return restyle_.has_value(); }
  // Runs the rest of a restyle at once.
  void finish_restyle();
  // Every line read again and styled at once (Qt's own, which this hides,
  // would lay the blocks one by one).
  void rehighlight();

  // The note's text as this highlighter reads it: the blocks joined by LF.
  [[nodiscard]] static std::u16string text_of(const QTextDocument& document);

 signals:
  void documentChanged();
  void fontChanged();
  void deferredChanged();
  void linesGroupedChanged();
  void highlighted();
  void visibleRangeChanged();

 protected:
  void highlightBlock(const QString& text) override;

 private:
  // A change of the text as the document reported it.
  struct TextEdit {
    int position = 0;
    int removed = 0;
    int added = 0;
  };
  // Lines still to read again: every block before `from` is up to date;
  // from there on each is read until one past `until` needs nothing.
  struct Restyle {
    int from = 0;
    int until = -1;
  };

  void edit_answered();
  void note_edit(const TextEdit& edit);
  void ask_restyle(int from, int until);
  // Reads blocks from `restyle_->from` on (the first in state `start`, by
  // default the one the block above left): through the lines in view, or
  // (`sliced`) until the slice's time is up, never past `stop_after`.
  // Returns whether it reached the end.
  bool run_restyle(bool sliced, std::optional<markdown::MarkdownLineState> start = std::nullopt,
                   int stop_after = std::numeric_limits<int>::max());
  void run_slice();
  // The restyle's lines in view, at once; whether it reached the end.
  bool run_restyle_at_once();
  // Tells the layout, in one report, of the blocks restyled at once.
  void report_restyled();
  void lay_visible_ahead();
  // Tells the layout of the blocks slices restyled.
  void flush_unflushed();
  // Blocks `from` to `through` styled ahead of the restyle, which then
  // passes over them.
  void lay_ahead(int from, int through);
  void restyle_all();
  void carry_formats_over_edit(const QString& text);
  void mark_current_block_stale();
  void announce();
  void ensure_faces();
  [[nodiscard]] QList<QTextLayout::FormatRange> formats_of(const std::vector<markdown::HighlightRun>& runs);
  [[nodiscard]] const QTextCharFormat& format_for(const markdown::HighlightStyle& style);

  QPointer<kit::ThemeManager> theme_;
  QPointer<QQuickTextDocument> quick_document_;
  QPointer<QTextDocument> attached_;
  std::optional<QFont> font_;
  // How deep in the document's change reports this is, and the change
  // being reported.
  int change_depth_ = 0;
  std::optional<TextEdit> edit_;
  int block_count_ = 0;
  // While this highlighter lays formats, which changes no character.
  bool formatting_ = false;
  bool deferred_ = false;
  bool lines_grouped_ = false;
  // `highlight()` asked for while a change was being reported.
  bool pass_asked_ = false;
  // Inside one of this highlighter's own passes.
  int pass_depth_ = 0;
  // A line was read and no `highlighted` has said so yet.
  bool unannounced_ = false;
  // Lines to read again, and the slices that read them.
  std::optional<Restyle> restyle_;
  // The first and the last block the edits since the last restyle reached.
  std::optional<std::pair<int, int>> last_edit_;
  // Blocks slices restyled that the layout has not heard of yet.
  std::optional<std::pair<int, int>> unflushed_;
  // The same for blocks restyled at once (document positions), and the
  // blocks to redraw; reported when `batching_` is back at 0.
  std::vector<std::pair<int, int>> unreported_;
  std::vector<QTextBlock> to_redraw_;
  int batching_ = 0;
  // What a restyle has read so far: it is announced once it ends.
  bool restyle_read_ = false;
  // Styling lines ahead of the restyle, which goes on from where it was.
  bool laying_ahead_ = false;
  QTimer slice_timer_;
  // Formats laid before this generation are out of date (a theme, a font).
  std::uint32_t generation_ = 1;
  int visible_start_ = -1;
  int visible_end_ = -1;
  TextFaces faces_;
  bool faces_ready_ = false;
  struct StyleHash {
    std::size_t operator()(const markdown::HighlightStyle& style) const noexcept;
  };
  std::unordered_map<markdown::HighlightStyle, QTextCharFormat, StyleHash> formats_;
};

}  // namespace mw::views::editor
