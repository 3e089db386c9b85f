#include "desktop/views/editor/markdown/markdown_syntax_highlighter.hpp"

#include <QAbstractTextDocumentLayout>
#include <QMetaObject>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextBlockUserData>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace mw::views::editor {
namespace syntax_highlighter_detail {

using markdown::HighlightRun;

// The runs that meet [begin, end), in order. The runs cover the text
// without gaps, so the first one ending past `begin` is found by halving.
std::span<const HighlightRun> runs_meeting(const markdown::MarkdownHighlight& highlight, std::size_t begin,
                                           std::size_t end) {
  const std::vector<HighlightRun>& runs = highlight.runs;
  const auto first = std::upper_bound(runs.begin(), runs.end(), begin, [](std::size_t offset, const HighlightRun& run) {
    return offset < run.range.end;
  });
  auto last = first;
  while (last != runs.end() && last->range.begin < end) ++last;
  return {first, last};
}

void mix(std::size_t& seed, std::size_t value) { seed ^= value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2); }

std::size_t hash_style(const markdown::HighlightStyle& style) {
  std::size_t seed = static_cast<std::size_t>(style.font);
  mix(seed, static_cast<std::size_t>(style.foreground));
  mix(seed, static_cast<std::size_t>(style.background));
  mix(seed, (style.strikethrough ? 1U : 0U) | (style.underline ? 2U : 0U));
  return seed;
}

// What a block shows, folded into its state: a block whose styles moved
// gets another state, and so is highlighted again. Never -1, the state of a
// block not yet highlighted.
int block_state(const markdown::MarkdownHighlight& highlight, std::size_t begin, std::size_t end) {
  std::size_t seed = 0x51ED;
  for (const HighlightRun& run : runs_meeting(highlight, begin, end)) {
    const std::size_t from = std::max(run.range.begin, begin);
    const std::size_t to = std::min(run.range.end, end);
    if (from >= to) continue;
    mix(seed, from - begin);
    mix(seed, to - from);
    mix(seed, hash_style(run.style));
  }
  return static_cast<int>(seed & 0x7FFFFFFF);
}

// What a block was last given, kept with the block (which moves with the
// text as lines come and go).
class LaidStyles final : public QTextBlockUserData {
 public:
  explicit LaidStyles(int signature) : signature(signature) {}
  const int signature;
};

int laid_signature(const QTextBlock& block) {
  const auto* laid = dynamic_cast<const LaidStyles*>(block.userData());
  return laid != nullptr ? laid->signature : -1;
}

// The signature of a block showing formats carried over an edit: no
// highlight gives it, so the next pass restyles the block.
constexpr int kStaleSignature = -1;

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

}  // namespace syntax_highlighter_detail

std::size_t MarkdownSyntaxHighlighter::StyleHash::operator()(const markdown::HighlightStyle& style) const noexcept {
  return syntax_highlighter_detail::hash_style(style);
}

MarkdownSyntaxHighlighter::MarkdownSyntaxHighlighter(QObject* parent)
    : MarkdownSyntaxHighlighter(kit::ThemeManager::shared(), parent) {}

MarkdownSyntaxHighlighter::MarkdownSyntaxHighlighter(kit::ThemeManager& theme, QObject* parent)
    : QSyntaxHighlighter(parent), theme_(&theme) {
  connect(&theme, &kit::ThemeManager::currentThemeIdChanged, this, &MarkdownSyntaxHighlighter::restyle_all);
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
  ++text_revision_;
  edit_.reset();
  stale_ = false;
  pass_asked_ = false;
  if (document != nullptr) {
    // Only a laid-out document reports its edits.
    static_cast<void>(document->documentLayout());
    // Ahead of the highlighter's own handler, so the blocks it restyles
    // read the new text's highlight, or carry their formats over the edit.
    // A change reported while one is being answered, or while this
    // highlighter lays formats, leaves the text as it was.
    connect(document, &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
      if (change_depth_++ == 0 && !formatting_) {
        ++text_revision_;
        edit_ = TextEdit{position, removed, added};
      }
    });
  }
  setDocument(document);
  if (document != nullptr) {
    // After Qt has restyled the edited blocks, and still inside the
    // document's report of the edit, so the formats laid now reach the
    // layout once with the edit's, not once per block.
    connect(document, &QTextDocument::contentsChange, this, [this] {
      if (--change_depth_ != 0) return;
      edit_.reset();
      const bool asked = std::exchange(pass_asked_, false);
      if (!deferred_) {
        restyle_moved_blocks();
      } else if (asked) {
        highlight();
      }
    });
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

void MarkdownSyntaxHighlighter::highlight() {
  if (document() == nullptr || formatting_) return;
  if (change_depth_ > 0) {
    // Once Qt has answered the change, still inside its report.
    pass_asked_ = true;
    return;
  }
  if (highlighted_revision_ == text_revision_ && !stale_) return;
  const QScopedValueRollback<int> pass(pass_depth_, pass_depth_ + 1);
  refresh_highlight();
  lay_moved_blocks();
  announce();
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

void MarkdownSyntaxHighlighter::refresh_highlight() {
  QTextDocument* document = this->document();
  if (document == nullptr) return;
  // Not the document's own revision: laying formats moves it too, and a
  // whole pass per block laid would make one edit cost the note's length
  // times over.
  if (highlighted_revision_ == text_revision_) return;
  highlight_ = markdown::highlight_markdown(text_of(*document));
  highlighted_revision_ = text_revision_;
  unannounced_ = true;
  // A pass of the base class's own (the first after attaching, a caller's
  // rehighlight()) ends where this highlighter does not see it.
  if (pass_depth_ == 0 && change_depth_ == 0) {
    QMetaObject::invokeMethod(this, &MarkdownSyntaxHighlighter::announce, Qt::QueuedConnection);
  }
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
}

void MarkdownSyntaxHighlighter::highlightBlock(const QString& text) {
  // One state for every block, so that Qt never walks on block by block
  // (laying each one's formats and layout alone); the blocks whose styles
  // moved are restyled together afterwards.
  setCurrentBlockState(0);
  if (deferred_ && edit_ && !formatting_) {
    carry_formats_over_edit(text);
    return;
  }
  refresh_highlight();
  ensure_faces();
  const QTextBlock block = currentBlock();
  const auto begin = static_cast<std::size_t>(std::max(0, block.position()));
  const std::size_t end = begin + static_cast<std::size_t>(text.size());
  for (const QTextLayout::FormatRange& range : formats_between(begin, end)) {
    setFormat(range.start, range.length, range.format);
  }
  setCurrentBlockUserData(
      new syntax_highlighter_detail::LaidStyles(syntax_highlighter_detail::block_state(highlight_, begin, end)));
}

void MarkdownSyntaxHighlighter::carry_formats_over_edit(const QString& text) {
  using syntax_highlighter_detail::Span;
  const QTextBlock block = currentBlock();
  const int start = block.position();
  const TextEdit& edit = *edit_;
  if (start > edit.position && start < edit.position + edit.added) {
    // A line of the inserted text: plain until the pass.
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
  // A new block (split off by a line break) shows nothing yet either.
  if (edited || syntax_highlighter_detail::laid_signature(block) == syntax_highlighter_detail::kStaleSignature) {
    mark_current_block_stale();
  }
}

void MarkdownSyntaxHighlighter::mark_current_block_stale() {
  setCurrentBlockUserData(new syntax_highlighter_detail::LaidStyles(syntax_highlighter_detail::kStaleSignature));
  stale_ = true;
}

QList<QTextLayout::FormatRange> MarkdownSyntaxHighlighter::formats_between(std::size_t begin, std::size_t end) {
  // As the base class lays them: neighbours in one format are one range,
  // and a run that sets nothing keeps the view's own look.
  static const QTextCharFormat kNothing;
  QList<QTextLayout::FormatRange> ranges;
  for (const markdown::HighlightRun& run : syntax_highlighter_detail::runs_meeting(highlight_, begin, end)) {
    const std::size_t from = std::max(run.range.begin, begin);
    const std::size_t to = std::min(run.range.end, end);
    if (from >= to) continue;
    const QTextCharFormat& format = format_for(run.style);
    if (format == kNothing) continue;
    const auto start = static_cast<int>(from - begin);
    const auto length = static_cast<int>(to - from);
    if (!ranges.isEmpty() && ranges.back().start + ranges.back().length == start && ranges.back().format == format) {
      ranges.back().length += length;
    } else {
      ranges.append(QTextLayout::FormatRange{start, length, format});
    }
  }
  return ranges;
}

void MarkdownSyntaxHighlighter::restyle_moved_blocks() {
  QTextDocument* document = this->document();
  if (document == nullptr || formatting_) return;
  const QScopedValueRollback<int> pass(pass_depth_, pass_depth_ + 1);
  refresh_highlight();
  {
    const QScopedValueRollback<bool> formatting(formatting_, true);
    // In one edit block, so the layout follows once, not once per block.
    QTextCursor batch(document);
    bool batched = false;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
      const auto begin = static_cast<std::size_t>(std::max(0, block.position()));
      const std::size_t end = begin + static_cast<std::size_t>(std::max(0, block.length() - 1));
      if (syntax_highlighter_detail::laid_signature(block) ==
          syntax_highlighter_detail::block_state(highlight_, begin, end)) {
        continue;
      }
      if (!batched) {
        batch.beginEditBlock();
        batched = true;
      }
      rehighlightBlock(block);
    }
    if (batched) batch.endEditBlock();
    stale_ = false;
  }
  announce();
}

void MarkdownSyntaxHighlighter::lay_moved_blocks(bool every_block) {
  QTextDocument* document = this->document();
  if (document == nullptr) return;
  ensure_faces();
  const QScopedValueRollback<bool> formatting(formatting_, true);
  // The formats go straight into the blocks' layouts and the document hears
  // of them once, over the span they cover: block by block, out of an
  // edit's report, the layout would follow each block alone.
  std::vector<QTextBlock> restyled;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
    const auto begin = static_cast<std::size_t>(std::max(0, block.position()));
    const std::size_t end = begin + static_cast<std::size_t>(std::max(0, block.length() - 1));
    const int signature = syntax_highlighter_detail::block_state(highlight_, begin, end);
    if (!every_block && syntax_highlighter_detail::laid_signature(block) == signature) continue;
    QTextLayout* layout = block.layout();
    if (!layout->preeditAreaText().isEmpty()) {
      // The base class keeps the input method's formats.
      rehighlightBlock(block);
      continue;
    }
    QList<QTextLayout::FormatRange> formats = formats_between(begin, end);
    if (layout->formats() != formats) {
      layout->setFormats(formats);
      restyled.push_back(block);
    }
    block.setUserState(0);
    block.setUserData(new syntax_highlighter_detail::LaidStyles(signature));
  }
  stale_ = false;
  if (restyled.empty()) return;
  const int from = restyled.front().position();
  document->markContentsDirty(from, restyled.back().position() + restyled.back().length() - from);
  // A Qt Quick text view redraws only the blocks it hears of.
  QAbstractTextDocumentLayout* layout = document->documentLayout();
  for (const QTextBlock& block : restyled) emit layout->updateBlock(block);
}

void MarkdownSyntaxHighlighter::restyle_all() {
  faces_ready_ = false;
  formats_.clear();
  if (document() == nullptr) return;
  const QScopedValueRollback<int> pass(pass_depth_, pass_depth_ + 1);
  // Every block takes the new faces or colours, laid at once as a pass
  // lays them: block by block through Qt a long note took seconds.
  refresh_highlight();
  lay_moved_blocks(true);
  announce();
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
