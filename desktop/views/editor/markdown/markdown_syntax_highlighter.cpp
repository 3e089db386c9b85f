#include "desktop/views/editor/markdown/markdown_syntax_highlighter.hpp"

#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextBlockUserData>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <functional>
#include <span>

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
  if (document != nullptr) {
    // Only a laid-out document reports its edits.
    static_cast<void>(document->documentLayout());
    // Ahead of the highlighter's own handler, so the blocks it restyles
    // read the new text's highlight. A change reported while one is being
    // answered, or while this highlighter lays formats, leaves the text as
    // it was.
    connect(document, &QTextDocument::contentsChange, this, [this] {
      if (change_depth_++ == 0 && !formatting_) ++text_revision_;
    });
  }
  setDocument(document);
  if (document != nullptr) {
    // After Qt has restyled the edited blocks, and still inside the
    // document's report of the edit, so the formats laid now reach the
    // layout once with the edit's, not once per block.
    connect(document, &QTextDocument::contentsChange, this, [this] {
      if (--change_depth_ == 0) restyle_moved_blocks();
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
}

void MarkdownSyntaxHighlighter::ensure_faces() {
  const QFont base = font();
  if (faces_ready_ && faces_.base == base) return;
  faces_ = TextFaces::from_base(base);
  faces_ready_ = true;
  formats_.clear();
}

void MarkdownSyntaxHighlighter::highlightBlock(const QString& text) {
  refresh_highlight();
  ensure_faces();
  const QTextBlock block = currentBlock();
  const auto begin = static_cast<std::size_t>(std::max(0, block.position()));
  const std::size_t end = begin + static_cast<std::size_t>(text.size());
  for (const markdown::HighlightRun& run : syntax_highlighter_detail::runs_meeting(highlight_, begin, end)) {
    const std::size_t from = std::max(run.range.begin, begin);
    const std::size_t to = std::min(run.range.end, end);
    if (from >= to) continue;
    setFormat(static_cast<int>(from - begin), static_cast<int>(to - from), format_for(run.style));
  }
  // One state for every block, so that Qt never walks on block by block
  // (laying each one's formats and layout alone); the blocks whose styles
  // moved are restyled together afterwards.
  setCurrentBlockState(0);
  setCurrentBlockUserData(
      new syntax_highlighter_detail::LaidStyles(syntax_highlighter_detail::block_state(highlight_, begin, end)));
}

void MarkdownSyntaxHighlighter::restyle_moved_blocks() {
  QTextDocument* document = this->document();
  if (document == nullptr || formatting_) return;
  refresh_highlight();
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
}

void MarkdownSyntaxHighlighter::restyle_all() {
  faces_ready_ = false;
  formats_.clear();
  if (document() == nullptr) return;
  const QScopedValueRollback<bool> formatting(formatting_, true);
  rehighlight();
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
