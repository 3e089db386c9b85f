#include "desktop/views/editor/markdown/markdown_syntax_highlighter.hpp"

#include "desktop/views/editor/raw_text_pieces.hpp"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QHash>
#include <QMetaObject>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextBlockUserData>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>

namespace mw::views::editor {
namespace syntax_highlighter_detail {

using markdown::HighlightRun;
using markdown::MarkdownLineState;

void mix(std::size_t& seed, std::size_t value) { seed ^= value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2); }

std::size_t hash_style(const markdown::HighlightStyle& style) {
  std::size_t seed = static_cast<std::size_t>(style.font);
  mix(seed, static_cast<std::size_t>(style.foreground));
  mix(seed, static_cast<std::size_t>(style.background));
  mix(seed, (style.strikethrough ? 1U : 0U) | (style.underline ? 2U : 0U));
  return seed;
}

// What a block's line was read from and left, kept with the block (which
// moves with the text as lines come and go). A block without it, or with
// it stale, is read again by the next restyle.
class LineData final : public QTextBlockUserData {
 public:
  MarkdownLineState before;
  MarkdownLineState after;
  // The generation its formats were laid in; 0 once an edit touched it.
  std::uint32_t generation = 0;
  // Of the text it was read with.
  std::size_t text_hash = 0;
  // How many lines that text holds.
  int lines = 1;
};

LineData* line_data(const QTextBlock& block) { return dynamic_cast<LineData*>(block.userData()); }

LineData& line_data_of(QTextBlock block) {
  LineData* data = line_data(block);
  if (data == nullptr) {
    data = new LineData;
    block.setUserData(data);
  }
  return *data;
}

// The state the lines above `block` leave: the text state at the top, or
// when the block above was never read.
MarkdownLineState state_before(const QTextBlock& block) {
  const QTextBlock above = block.previous();
  if (!above.isValid()) return {};
  const LineData* data = line_data(above);
  return data != nullptr ? data->after : MarkdownLineState{};
}

std::u16string_view view_of(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// The lines of a block: one, or (lines grouped) those U+2028 parts, each
// read in the state the one above leaves, the last with the first line of
// the block below. Runs come with offsets from the block's start; none
// when only the state is wanted (`style` false).
struct BlockReading {
  std::vector<HighlightRun> runs;
  MarkdownLineState after;
};

constexpr char16_t kLineSeparator = u'\u2028';

std::u16string_view first_line(std::u16string_view text, bool grouped) {
  if (!grouped) return text;
  return text.substr(0, text.find(kLineSeparator));
}

BlockReading read_block(MarkdownLineState state, std::u16string_view text, std::optional<std::u16string_view> below,
                        bool grouped, bool style) {
  BlockReading reading;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = grouped ? text.find(kLineSeparator, start) : std::u16string_view::npos;
    const std::u16string_view line = text.substr(start, end == std::u16string_view::npos ? end : end - start);
    std::optional<std::u16string_view> next;
    if (end != std::u16string_view::npos) {
      next = first_line(text.substr(end + 1), grouped);
    } else if (below) {
      next = first_line(*below, grouped);
    }
    if (style) {
      markdown::MarkdownLineHighlight lit = markdown::highlight_markdown_line(state, line, next);
      for (HighlightRun& run : lit.runs) {
        run.range.begin += start;
        run.range.end += start;
        reading.runs.push_back(run);
      }
      state = lit.after;
    } else {
      state = markdown::read_markdown_line(state, line, next, false).after;
    }
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  reading.after = state;
  return reading;
}

struct Span {
  int start;
  int end;
};

// Where the characters of `span` are after [at, at + removed) of the block
// became `added` new ones. Characters typed at a span's edge stay outside
// it; typed strictly inside, they join it.
Span carried(Span span, int at, int removed, int added) {
  const int shift = added - removed;
  if (span.end <= at) return span;
  if (span.start >= at + removed) return {span.start + shift, span.end + shift};
  if (span.start < at && span.end > at + removed) return {span.start, span.end + shift};
  if (span.start < at) return {span.start, at};
  // Begins in the removed text: what follows it keeps its format.
  return {at + added, span.end + shift};
}

// The lines styled at once below the first one a restyle reads, when the
// view has not said what it shows: about a screen's worth.
constexpr int kLinesAtOnce = 80;
// Past this many lines from the first one read, the lines in view are
// styled ahead of the restyle instead of reading everything above them.
constexpr int kReadThroughToView = 400;
constexpr std::chrono::microseconds kSliceTime{4000};
// A slice lays out what it restyled after each this many lines.
constexpr int kLinesPerReport = 16;
// Restyled ranges this close (in characters) reach the layout as one.
constexpr int kReportGap = 8000;
// A block longer than a long line (the lines grouped in it), or one of
// the pieces the raw view holds a long line in, is drawn plain: the text
// item draws a block's formats in time that grows with their number times
// the block's lines, and reading a line of a few megabytes costs a key
// hundreds of milliseconds.
bool is_styled(const QTextBlock& block, const QString& text) {
  return text.size() <= raw_text_pieces::kLongLine && !raw_text_pieces::continues_line(block) &&
         !raw_text_pieces::continues_line(block.next());
}

// How a block reads in `state`: a piece of a long line after its first
// leaves the state as its first piece left it.
BlockReading read_piece(const QTextBlock& block, MarkdownLineState state, const QString& text,
                        std::optional<std::u16string_view> below, bool grouped, bool style) {
  if (raw_text_pieces::continues_line(block)) return {{}, state};
  return read_block(state, view_of(text), below, grouped, style && is_styled(block, text));
}

}  // namespace syntax_highlighter_detail

std::size_t MarkdownSyntaxHighlighter::StyleHash::operator()(const markdown::HighlightStyle& style) const noexcept {
  return syntax_highlighter_detail::hash_style(style);
}

MarkdownSyntaxHighlighter::MarkdownSyntaxHighlighter(QObject* parent)
    : MarkdownSyntaxHighlighter(kit::ThemeManager::shared(), parent) {}

MarkdownSyntaxHighlighter::MarkdownSyntaxHighlighter(kit::ThemeManager& theme, QObject* parent)
    : QSyntaxHighlighter(parent), theme_(&theme) {
  connect(&theme, &kit::ThemeManager::currentThemeIdChanged, this, &MarkdownSyntaxHighlighter::restyle_all);
  slice_timer_.setSingleShot(true);
  slice_timer_.setInterval(0);
  connect(&slice_timer_, &QTimer::timeout, this, &MarkdownSyntaxHighlighter::run_slice);
}

MarkdownSyntaxHighlighter::~MarkdownSyntaxHighlighter() {
  // The base class clears the formats as it goes: nothing of ours may hear it.
  if (attached_) disconnect(attached_, nullptr, this, nullptr);
}

void MarkdownSyntaxHighlighter::set_quick_document(QQuickTextDocument* document) {
  if (document == quick_document_) return;
  quick_document_ = document;
  attach(document != nullptr ? document->textDocument() : nullptr);
  emit documentChanged();
}

void MarkdownSyntaxHighlighter::attach(QTextDocument* document) {
  if (attached_) disconnect(attached_, nullptr, this, nullptr);
  attached_ = document;
  edit_.reset();
  pass_asked_ = false;
  restyle_.reset();
  restyle_read_ = false;
  last_edit_.reset();
  unflushed_.reset();
  slice_timer_.stop();
  // What another document's blocks were given means nothing here.
  ++generation_;
  block_count_ = document != nullptr ? document->blockCount() : 0;
  if (document != nullptr) {
    // Only a laid-out document reports its edits.
    static_cast<void>(document->documentLayout());
    // Ahead of the highlighter's own handler, so the blocks it restyles
    // carry their formats over the edit. A change reported while one is
    // being answered, or while this highlighter lays formats, leaves the
    // text as it was.
    connect(document, &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
      if (change_depth_++ == 0 && !formatting_) edit_ = TextEdit{position, removed, added};
    });
  }
  setDocument(document);
  if (document != nullptr && !document->isEmpty()) {
    // The first restyle, the lines in view first.
    ask_restyle(0, document->blockCount());
    slice_timer_.start();
  }
  if (document != nullptr) {
    // After Qt has carried the edited blocks' formats, and still inside
    // the document's report of the edit, so the formats laid now reach the
    // layout once with the edit's, not once per block.
    connect(document, &QTextDocument::contentsChange, this, [this] {
      if (--change_depth_ != 0) return;
      edit_answered();
    });
  }
}

void MarkdownSyntaxHighlighter::edit_answered() {
  const std::optional<TextEdit> edit = std::exchange(edit_, std::nullopt);
  if (edit) note_edit(*edit);
  const bool asked = std::exchange(pass_asked_, false);
  if (!deferred_ || asked) highlight();
}

void MarkdownSyntaxHighlighter::note_edit(const TextEdit& edit) {
  QTextDocument* document = this->document();
  if (document == nullptr) return;
  // Still inside the edit's report: the layout follows once, with the edit.
  // (The block numbers kept are those before the edit; the edit's own
  // lines are laid out anyway.)
  flush_unflushed();
  const int count = document->blockCount();
  const int shift = count - block_count_;
  block_count_ = count;
  QTextBlock first = document->findBlock(edit.position);
  if (!first.isValid()) first = document->lastBlock();
  QTextBlock last = document->findBlock(edit.position + edit.added);
  if (!last.isValid()) last = document->lastBlock();
  const int first_number = first.blockNumber();
  // The edited lines are read again, and the line above too: it reads the
  // first of them as the line below it. (Qt carries no formats over an
  // edit while its own first pass is still to come.) Past the first line
  // of a block of several, the block above read nothing that changed.
  const QString first_text = lines_grouped_ ? first.text() : QString();
  const qsizetype first_break = first_text.indexOf(QChar::LineSeparator);
  const bool first_line_edited = first_break < 0 || edit.position - first.position() <= first_break;
  const QTextBlock above = first_line_edited ? first.previous() : QTextBlock();
  const int from = first_line_edited ? std::max(0, first_number - 1) : first_number;
  // Qt reports the formats its own pass laid as a change of as many
  // characters as it removed: a line whose text is the one it was read
  // with stays as it is.
  const bool same_length = edit.removed == edit.added;
  for (QTextBlock block = above.isValid() ? above : first; block.isValid(); block = block.next()) {
    if (auto* data = syntax_highlighter_detail::line_data(block)) {
      if (!same_length || block == above || data->text_hash != qHash(block.text())) data->generation = 0;
    }
    if (block == last) break;
  }
  if (restyle_ && restyle_->until >= first_number) restyle_->until += shift;
  if (last_edit_ && last_edit_->first > first_number) {
    last_edit_->first += shift;
    last_edit_->second += shift;
  }
  // The lines of the edits since the last restyle.
  last_edit_ = last_edit_ ? std::pair{std::min(last_edit_->first, from), std::max(last_edit_->second, last.blockNumber())}
                          : std::pair{from, last.blockNumber()};
  ask_restyle(from, last.blockNumber());
}

void MarkdownSyntaxHighlighter::ask_restyle(int from, int until) {
  if (restyle_) {
    restyle_->from = std::min(restyle_->from, from);
    restyle_->until = std::max(restyle_->until, until);
  } else {
    restyle_ = Restyle{from, until};
  }
}

QFont MarkdownSyntaxHighlighter::font() const {
  if (font_) return *font_;
  return attached_ ? attached_->defaultFont() : QFont();
}

void MarkdownSyntaxHighlighter::set_font(const QFont& font) {
  if (font_ == font) return;
  font_ = font;
  emit fontChanged();
  restyle_all();
}

void MarkdownSyntaxHighlighter::reset_font() {
  if (!font_) return;
  font_.reset();
  emit fontChanged();
  restyle_all();
}

void MarkdownSyntaxHighlighter::set_deferred(bool deferred) {
  if (deferred_ == deferred) return;
  deferred_ = deferred;
  emit deferredChanged();
  if (!deferred_) highlight();
}

void MarkdownSyntaxHighlighter::set_lines_grouped(bool grouped) {
  if (lines_grouped_ == grouped) return;
  lines_grouped_ = grouped;
  emit linesGroupedChanged();
  // Every block reads as other lines now.
  ++generation_;
  if (document() == nullptr || document()->isEmpty()) return;
  ask_restyle(0, document()->blockCount());
  if (change_depth_ == 0) slice_timer_.start();
}

void MarkdownSyntaxHighlighter::set_visible_start(int position) {
  if (position == visible_start_) return;
  visible_start_ = position;
  emit visibleRangeChanged();
  lay_visible_ahead();
}

void MarkdownSyntaxHighlighter::set_visible_end(int position) {
  if (position == visible_end_) return;
  visible_end_ = position;
  emit visibleRangeChanged();
  lay_visible_ahead();
}

void MarkdownSyntaxHighlighter::highlight() {
  if (document() == nullptr || formatting_) return;
  if (change_depth_ > 0) {
    // Once Qt has answered the change, still inside its report.
    pass_asked_ = true;
    return;
  }
  const std::optional<std::pair<int, int>> edited = std::exchange(last_edit_, std::nullopt);
  if (!restyle_) return;
  {
    // What every part below restyles reaches the layout once, at the end.
    const QScopedValueRollback<int> batch(batching_, batching_ + 1);
    if (!run_restyle_at_once()) {
      slice_timer_.start();
      // A restyle still on its way down (a fence opened above) reaches the
      // lines just edited and those in view only later: they are styled now.
      if (edited) lay_ahead(edited->first, edited->second);
      lay_visible_ahead();
    }
  }
  report_restyled();
}

bool MarkdownSyntaxHighlighter::run_restyle_at_once() {
  const QScopedValueRollback<int> pass(pass_depth_, pass_depth_ + 1);
  return run_restyle(false);
}

void MarkdownSyntaxHighlighter::run_slice() {
  if (!restyle_ || document() == nullptr) return;
  if (change_depth_ > 0) {
    slice_timer_.start();
    return;
  }
  const QScopedValueRollback<int> pass(pass_depth_, pass_depth_ + 1);
  if (!run_restyle(true)) slice_timer_.start();
}

void MarkdownSyntaxHighlighter::finish_restyle() {
  if (!restyle_ || document() == nullptr || change_depth_ > 0) return;
  slice_timer_.stop();
  const QScopedValueRollback<int> pass(pass_depth_, pass_depth_ + 1);
  while (restyle_ && !run_restyle(true)) {
  }
}

std::u16string MarkdownSyntaxHighlighter::text_of(const QTextDocument& document) {
  std::u16string text;
  text.reserve(static_cast<std::size_t>(std::max(0, document.characterCount())));
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    if (block != document.begin()) text.push_back(u'\n');
    const QString line = block.text();
    text.append(reinterpret_cast<const char16_t*>(line.utf16()), static_cast<std::size_t>(line.size()));
  }
  return text;
}

bool MarkdownSyntaxHighlighter::run_restyle(bool sliced, std::optional<markdown::MarkdownLineState> start,
                                            int stop_after) {
  using syntax_highlighter_detail::LineData;
  QTextDocument* document = this->document();
  if (document == nullptr || !restyle_) return true;
  ensure_faces();
  const QScopedValueRollback<bool> formatting(formatting_, true);
  QElapsedTimer clock;
  clock.start();

  int number = std::clamp(restyle_->from, 0, std::max(0, document->blockCount() - 1));
  QTextBlock block = document->findBlockByNumber(number);
  markdown::MarkdownLineState state = start ? *start : syntax_highlighter_detail::state_before(block);
  // The lines in view are read at once: through the last one the view
  // shows when it says and that is near, else about a screen's worth
  // (counted in lines: a block may hold several). No more, since each block
  // restyled is laid out again at once. A slice reads on as long as it
  // lasts.
  int lines_read = 0;
  int at_once_through = -1;
  if (visible_end_ >= 0) {
    const QTextBlock last_shown = document->findBlock(visible_end_);
    const int shown = last_shown.isValid() ? last_shown.blockNumber() : document->blockCount() - 1;
    if (shown - number <= syntax_highlighter_detail::kReadThroughToView) at_once_through = shown;
  }
  const int lines_at_once = at_once_through >= 0 ? 0 : syntax_highlighter_detail::kLinesAtOnce;
  int next_report = syntax_highlighter_detail::kLinesPerReport;
  using syntax_highlighter_detail::kSliceTime;

  // Runs of neighbouring restyled blocks, which reach the layout as one
  // range (each report costs Qt's own layout a walk over the whole note): a
  // slice's every few lines, in view once this restyle (or the
  // `highlight()` it is part of) is done.
  QTextBlock run_first;
  QTextBlock run_last;
  const auto flush = [&] {
    if (!run_first.isValid()) return;
    if (sliced) {
      const int first = run_first.blockNumber();
      const int last = run_last.blockNumber();
      unflushed_ = unflushed_ ? std::pair{std::min(unflushed_->first, first), std::max(unflushed_->second, last)}
                              : std::pair{first, last};
    } else {
      const int from = run_first.position();
      unreported_.emplace_back(from, run_last.position() + run_last.length());
    }
    run_first = QTextBlock();
  };

  bool done = true;
  while (block.isValid()) {
    LineData* data = syntax_highlighter_detail::line_data(block);
    if (data != nullptr && data->generation == generation_ && data->before == state) {
      if (number > restyle_->until) break;
      state = data->after;
      lines_read += data->lines;
    } else {
      const QTextBlock below = block.next();
      const QString text = block.text();
      std::optional<QString> next_text;
      if (below.isValid()) next_text = below.text();
      const syntax_highlighter_detail::BlockReading line = syntax_highlighter_detail::read_piece(
          block, state, text,
          next_text ? std::optional<std::u16string_view>(syntax_highlighter_detail::view_of(*next_text)) : std::nullopt,
          lines_grouped_, true);
      QTextLayout* layout = block.layout();
      LineData& laid = syntax_highlighter_detail::line_data_of(block);
      laid.before = state;
      laid.after = line.after;
      laid.generation = generation_;
      laid.text_hash = qHash(text);
      laid.lines = lines_grouped_ ? 1 + static_cast<int>(text.count(QChar::LineSeparator)) : 1;
      lines_read += laid.lines;
      if (!layout->preeditAreaText().isEmpty()) {
        // The base class keeps the input method's formats.
        flush();
        rehighlightBlock(block);
      } else {
        QList<QTextLayout::FormatRange> formats = formats_of(line.runs);
        if (layout->formats() != formats) {
          layout->setFormats(formats);
          if (!sliced) to_redraw_.push_back(block);
          if (!run_first.isValid()) run_first = block;
          run_last = block;
        } else {
          flush();
        }
      }
      restyle_read_ = true;
      state = line.after;
    }
    block = block.next();
    ++number;
    bool stop = number > stop_after;
    if (!stop && sliced && lines_read >= next_report) {
      // The time is read every few lines (a line costs microseconds), once
      // what the slice restyled is laid out: laying it out costs more than
      // reading it, and counts in the slice's time.
      next_report = lines_read + syntax_highlighter_detail::kLinesPerReport;
      flush();
      flush_unflushed();
      stop = clock.nsecsElapsed() >= std::chrono::nanoseconds(kSliceTime).count();
    } else if (!stop && !sliced) {
      stop = lines_read > lines_at_once && number > at_once_through;
    }
    if (stop) {
      done = !block.isValid();
      break;
    }
  }
  flush();
  if (laying_ahead_) {
    // The restyle goes on from where it was.
  } else if (done) {
    restyle_.reset();
    flush_unflushed();
  } else {
    restyle_->from = number;
  }
  // A block given formats has no laid-out lines until the layout hears of
  // it, and a frame drawn before that reads lines that are gone: a slice's
  // blocks reach the layout before the event loop draws again.
  if (sliced) flush_unflushed();
  if (batching_ == 0) report_restyled();
  if (done && !laying_ahead_ && std::exchange(restyle_read_, false)) {
    unannounced_ = true;
    announce();
  }
  return done;
}

void MarkdownSyntaxHighlighter::report_restyled() {
  QTextDocument* document = this->document();
  std::vector<std::pair<int, int>> ranges = std::exchange(unreported_, {});
  const std::vector<QTextBlock> blocks = std::exchange(to_redraw_, {});
  if (document == nullptr) return;
  // Ranges near each other go as one: laying out the unchanged lines
  // between them again costs less than another walk.
  std::sort(ranges.begin(), ranges.end());
  std::optional<std::pair<int, int>> merged;
  for (const auto& range : ranges) {
    if (merged && range.first - merged->second <= syntax_highlighter_detail::kReportGap) {
      merged->second = std::max(merged->second, range.second);
      continue;
    }
    if (merged) document->markContentsDirty(merged->first, merged->second - merged->first);
    merged = range;
  }
  if (merged) document->markContentsDirty(merged->first, merged->second - merged->first);
  // A Qt Quick text view redraws only the blocks it hears of.
  QAbstractTextDocumentLayout* layout = document->documentLayout();
  for (const QTextBlock& each : blocks) {
    if (each.isValid()) emit layout->updateBlock(each);
  }
}

void MarkdownSyntaxHighlighter::flush_unflushed() {
  QTextDocument* document = this->document();
  const std::optional<std::pair<int, int>> range = std::exchange(unflushed_, std::nullopt);
  if (document == nullptr || !range) return;
  const QTextBlock first = document->findBlockByNumber(range->first);
  QTextBlock last = document->findBlockByNumber(range->second);
  if (!first.isValid()) return;
  if (!last.isValid()) last = document->lastBlock();
  // The report lays them out; a Qt Quick text view redraws only the blocks
  // it hears of, and told of each block after every slice it drew the lines
  // in view over themselves again and again: it hears of those in view.
  document->markContentsDirty(first.position(), last.position() + last.length() - first.position());
  if (visible_start_ < 0 || visible_end_ < visible_start_) return;
  QAbstractTextDocumentLayout* layout = document->documentLayout();
  for (QTextBlock block = first; block.isValid() && block.position() <= visible_end_; block = block.next()) {
    if (block.position() + block.length() > visible_start_) emit layout->updateBlock(block);
    if (block == last) break;
  }
}

void MarkdownSyntaxHighlighter::lay_visible_ahead() {
  // What the slices laid meets the layout before the view shows it.
  if (change_depth_ == 0 && !formatting_) flush_unflushed();
  QTextDocument* document = this->document();
  if (document == nullptr || !restyle_ || visible_start_ < 0 || visible_end_ < visible_start_) return;
  const QTextBlock first_shown = document->findBlock(visible_start_);
  QTextBlock last_shown = document->findBlock(visible_end_);
  if (!first_shown.isValid()) return;
  if (!last_shown.isValid()) last_shown = document->lastBlock();
  lay_ahead(first_shown.blockNumber(), last_shown.blockNumber());
}

void MarkdownSyntaxHighlighter::lay_ahead(int from, int through) {
  // Only lines the restyle has not reached.
  QTextDocument* document = this->document();
  if (document == nullptr || !restyle_ || change_depth_ > 0 || formatting_) return;
  if (from <= restyle_->from) return;
  // The state the lines above leave, read without styling them.
  QTextBlock block = document->findBlockByNumber(restyle_->from);
  markdown::MarkdownLineState state = syntax_highlighter_detail::state_before(block);
  QString text = block.text();
  for (int number = restyle_->from; number < from && block.isValid(); ++number) {
    const QTextBlock below = block.next();
    const QString next_text = below.isValid() ? below.text() : QString();
    state = syntax_highlighter_detail::read_piece(
                block, state, text,
                below.isValid() ? std::optional<std::u16string_view>(syntax_highlighter_detail::view_of(next_text))
                                : std::nullopt,
                lines_grouped_, false)
                .after;
    block = below;
    text = next_text;
  }
  // Styled as the restyle would, which then passes over them on its way.
  const Restyle kept = *restyle_;
  restyle_ = Restyle{from, through};
  {
    const QScopedValueRollback<int> pass(pass_depth_, pass_depth_ + 1);
    const QScopedValueRollback<bool> ahead(laying_ahead_, true);
    run_restyle(false, state, through);
  }
  restyle_ = Restyle{kept.from, std::max(kept.until, through)};
  if (!slice_timer_.isActive()) slice_timer_.start();
}

void MarkdownSyntaxHighlighter::announce() {
  if (!std::exchange(unannounced_, false)) return;
  emit highlighted();
}

void MarkdownSyntaxHighlighter::ensure_faces() {
  const QFont base = font();
  if (faces_ready_ && faces_.base == base) return;
  faces_ = TextFaces::from_base(base);
  faces_ready_ = true;
  formats_.clear();
  ++generation_;
}

void MarkdownSyntaxHighlighter::highlightBlock(const QString& text) {
  // The block's state is left as it is, so that Qt never walks on block by
  // block (laying each one's formats and layout alone; the restyle walks
  // on), and since the raw view marks the pieces of a long line with it.
  if (edit_ && !formatting_) {
    carry_formats_over_edit(text);
    return;
  }
  if (pass_depth_ == 0) {
    // A pass of Qt's own (the one it runs after attaching): the restyle
    // does that work, laying formats in runs of blocks. Laid here, every
    // block would reach the layout alone, each time over the whole note.
    for (const QTextLayout::FormatRange& range : currentBlock().layout()->formats()) {
      setFormat(range.start, range.length, range.format);
    }
    return;
  }
  // One block of this highlighter's own passes.
  ensure_faces();
  const QTextBlock block = currentBlock();
  const markdown::MarkdownLineState before = syntax_highlighter_detail::state_before(block);
  const QTextBlock below = block.next();
  const QString next_text = below.isValid() ? below.text() : QString();
  const syntax_highlighter_detail::BlockReading line = syntax_highlighter_detail::read_piece(
      block, before, text,
      below.isValid() ? std::optional<std::u16string_view>(syntax_highlighter_detail::view_of(next_text))
                      : std::nullopt,
      lines_grouped_, true);
  for (const QTextLayout::FormatRange& range : formats_of(line.runs)) {
    setFormat(range.start, range.length, range.format);
  }
  auto* data = new syntax_highlighter_detail::LineData;
  data->before = before;
  data->after = line.after;
  data->generation = generation_;
  data->text_hash = qHash(text);
  data->lines = lines_grouped_ ? 1 + static_cast<int>(text.count(QChar::LineSeparator)) : 1;
  setCurrentBlockUserData(data);
}

void MarkdownSyntaxHighlighter::rehighlight() {
  if (document() == nullptr || change_depth_ > 0) return;
  // Every block read again, at once.
  ++generation_;
  ask_restyle(0, document()->blockCount());
  finish_restyle();
}

void MarkdownSyntaxHighlighter::carry_formats_over_edit(const QString& text) {
  using syntax_highlighter_detail::Span;
  const QTextBlock block = currentBlock();
  const int start = block.position();
  const TextEdit& edit = *edit_;
  if (start > edit.position && start < edit.position + edit.added) {
    // A line of the inserted text: plain until the restyle.
    mark_current_block_stale();
    return;
  }
  // The block's formats still are those laid before the edit, over its
  // text as it was. A block starting after the edit kept its characters.
  const bool edited = start <= edit.position;
  const auto length = static_cast<int>(text.size());
  for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
    Span span{range.start, range.start + range.length};
    if (edited) span = syntax_highlighter_detail::carried(span, edit.position - start, edit.removed, edit.added);
    span.start = std::max(span.start, 0);
    span.end = std::min(span.end, length);
    if (span.start < span.end) setFormat(span.start, span.end - span.start, range.format);
  }
  if (edited) mark_current_block_stale();
}

void MarkdownSyntaxHighlighter::mark_current_block_stale() {
  const syntax_highlighter_detail::LineData* old = syntax_highlighter_detail::line_data(currentBlock());
  auto* data = new syntax_highlighter_detail::LineData;
  if (old != nullptr) {
    data->before = old->before;
    data->after = old->after;
  }
  data->generation = 0;
  setCurrentBlockUserData(data);
}

QList<QTextLayout::FormatRange> MarkdownSyntaxHighlighter::formats_of(const std::vector<markdown::HighlightRun>& runs) {
  // As the base class lays them: neighbours in one format are one range,
  // and a run that sets nothing keeps the view's own look.
  static const QTextCharFormat kNothing;
  QList<QTextLayout::FormatRange> ranges;
  for (const markdown::HighlightRun& run : runs) {
    if (run.range.end <= run.range.begin) continue;
    const QTextCharFormat& format = format_for(run.style);
    if (format == kNothing) continue;
    const auto start = static_cast<int>(run.range.begin);
    const auto length = static_cast<int>(run.range.length());
    if (!ranges.isEmpty() && ranges.back().start + ranges.back().length == start && ranges.back().format == format) {
      ranges.back().length += length;
    } else {
      ranges.append(QTextLayout::FormatRange{start, length, format});
    }
  }
  return ranges;
}

void MarkdownSyntaxHighlighter::restyle_all() {
  faces_ready_ = false;
  formats_.clear();
  if (document() == nullptr || change_depth_ > 0) return;
  ensure_faces();
  // Every block takes the new faces or colours at once, laid as a restyle
  // lays them: block by block through Qt a long note took seconds.
  ask_restyle(0, document()->blockCount());
  const QScopedValueRollback<int> pass(pass_depth_, pass_depth_ + 1);
  slice_timer_.stop();
  while (restyle_ && !run_restyle(true)) {
  }
}

const QTextCharFormat& MarkdownSyntaxHighlighter::format_for(const markdown::HighlightStyle& style) {
  auto found = formats_.find(style);
  if (found == formats_.end()) {
    const kit::ThemeColorSet& colors = theme_ ? theme_->colors() : kit::ThemeColorSet::for_theme(kit::ThemeId::dark);
    found = formats_.emplace(style, char_format_for(style, faces_, colors)).first;
  }
  return found->second;
}

}  // namespace mw::views::editor
