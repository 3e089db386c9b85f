#include "desktop/views/editor/rendered/inline_spans.hpp"

#include "desktop/views/editor/raw_text_pieces.hpp"

#include <array>
#include <cstddef>
#include <utility>

namespace mw::views::editor::rendered {
namespace {

// Shorter texts are parsed afresh: copying them costs as much.
constexpr std::size_t kKeptFrom = 1024;

struct Kept {
  std::u16string text;
  InlineSpans spans;
};

}  // namespace

InlineSpans inline_spans(std::u16string_view text) {
  static const InlineSpans none = std::make_shared<const std::vector<markdown::MarkdownSpan>>();
  if (text.size() > static_cast<std::size_t>(raw_text_pieces::kLongLine)) return none;
  // Every inline style opens with one of these: a text of none (each of a
  // note's two million lines of one word, say) is spared the patterns.
  if (text.find_first_of(u"`*_~[") == std::u16string_view::npos) return none;
  if (text.size() < kKeptFrom) {
    return std::make_shared<const std::vector<markdown::MarkdownSpan>>(markdown::parse_inline(text));
  }
  // The text before a key and the one after it.
  thread_local std::array<Kept, 2> kept;
  thread_local std::size_t next = 0;
  for (const Kept& entry : kept) {
    if (entry.spans && entry.text == text) return entry.spans;
  }
  Kept& entry = kept[next];
  next = (next + 1) % kept.size();
  entry.text.assign(text);
  entry.spans = std::make_shared<const std::vector<markdown::MarkdownSpan>>(markdown::parse_inline(text));
  return entry.spans;
}

std::u16string displayed_text_of(std::u16string_view text) {
  const InlineSpans spans = inline_spans(text);
  std::u16string shown;
  shown.reserve(text.size());
  std::size_t last = 0;
  for (const markdown::MarkdownSpan& span : *spans) {
    shown.append(text.substr(last, span.range.begin - last));
    shown.append(text.substr(span.content_range.begin, span.content_range.length()));
    last = span.range.end;
  }
  shown.append(text.substr(last));
  return shown;
}

}  // namespace mw::views::editor::rendered
