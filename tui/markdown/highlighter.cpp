/*
 * Turns Markdown text into coloured column ranges per line, and those into styled pieces for
 * drawing. The walk over the parser's events keeps a stack of styles and cuts each styled byte
 * range into lines, with LineColumns turning byte offsets into character columns. NoteHighlights
 * holds the result: short notes are parsed whole, long ones only in a window around the view. For
 * long notes follow_view has to run as the view moves, before spans_of is asked for lines outside
 * the old window.
 */
#include "tui/markdown/highlighter.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/text/utf8.hpp"
#include "tui/markdown/styles.hpp"
#include "tui/theme/theme.hpp"

namespace mw::tui::markdown::highlighter {
namespace {

using mw::markdown::ElementKind;
using mw::markdown::EventKind;

// Characters of `text` that start in [begin, end).
std::size_t characters_before(std::string_view text, std::size_t begin, std::size_t end) {
  std::size_t count = 0;
  for (std::size_t i = begin; i < end; ++i) count += utf8::is_continuation(text[i]) ? 0 : 1;
  return count;
}

// Below this a line is short enough to walk for each span.
constexpr std::size_t counted_line_bytes = 256;

// Plain text is recorded as no span at all; build_styled_spans fills the gaps with unstyled
// pieces.
bool is_plain(const Style& style) { return !style.fg && !style.bg && style.add_modifier.empty(); }

// The walk over the events of `text`, recording into `lines`.
void highlight(std::string_view text, LineSpans& lines) {
  const theme::Palette& palette = *theme::CURRENT_THEME_PTR;
  const std::vector<std::size_t> starts = line_starts_of(text);
  LineColumns columns(text, starts);
  // The bottom entry is the plain base style. It is never popped, so stack.back() stays valid even
  // if an End comes without its Start.
  std::vector<Style> stack{Style{}};
  mw::markdown::EventSource events(text);
  while (const auto event = events.next()) {
    switch (event->kind) {
      case EventKind::Start: {
        const auto own = element_style(event->element.kind, palette);
        // An element without a style of its own still pushes a copy of the one around it, so that
        // its End pops the right entry. Patching over the outer style lets nested elements
        // combine, as with emphasis inside a heading.
        stack.push_back(own ? stack.back().patch(*own) : stack.back());
        add_marker_highlights(event->element.kind, event->range, text, starts, columns, lines);
        break;
      }
      case EventKind::End:
        if (stack.size() > 1) stack.pop_back();
        break;
      case EventKind::Text:
      case EventKind::InlineCode:
        if (!is_plain(stack.back()))
          add_span_to_lines(event->range.start, event->range.end, text, starts, columns, stack.back(), lines);
        break;
      case EventKind::ThematicBreak:
        add_span_to_lines(event->range.start, event->range.end, text, starts, columns,
                          slot_fg(palette, theme::Slot::md_blockquote), lines);
        break;
      case EventKind::TaskMarker:
        add_span_to_lines(
            event->range.start, event->range.end, text, starts, columns,
            slot_fg(palette, event->checked ? theme::Slot::md_checkbox_done : theme::Slot::md_checkbox_todo), lines);
        break;
      default:
        break;
    }
  }
}

}  // namespace

std::size_t saturating_add(std::size_t a, std::size_t b) noexcept {
  // Compares against the maximum less b, because a + b itself could already have wrapped round.
  return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

namespace {

// Line feeds of `text`, counting stops once there are `most`. memchr
// scans several times faster than a loop over the bytes, and a long
// note's text is scanned whenever its highlights are built.
std::size_t count_feeds(std::string_view text, std::size_t most) noexcept {
  std::size_t feeds = 0;
  const char* at = text.data();
  const char* const end = at + text.size();
  // For an empty text at equals end from the start, so memchr is never handed the null pointer an
  // empty view may hold.
  while (feeds < most && at != end) {
    at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
    if (at == nullptr) break;
    ++feeds;
    ++at;
  }
  return feeds;
}

}  // namespace

std::size_t count_lines(std::string_view text) noexcept {
  if (text.empty()) return 0;
  const std::size_t feeds = count_feeds(text, std::numeric_limits<std::size_t>::max());
  // A final feed ends the last line and opens no new one: "a\nb" and "a\nb\n" both count 2.
  return text.back() == '\n' ? feeds : feeds + 1;
}

// Unlike count_lines, this gives an empty last line after a final feed: "a\n" yields {0, 2}. The
// result may thus have one entry more than the lines being filled, which add_span_to_lines checks
// for.
std::vector<std::size_t> line_starts_of(std::string_view text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts.push_back(i + 1);
  }
  return starts;
}

// The offset must lie between the line's start and its end, the feed excluded. Short lines are
// counted afresh on each call; for a long one a table is built and kept until another long line is
// asked for, so many spans on one line do not each walk it again.
std::size_t LineColumns::column(std::size_t line, std::size_t offset) {
  const std::size_t start = line_starts_[line];
  const std::size_t end = line + 1 < line_starts_.size() ? line_starts_[line + 1] - 1 : text_.size();
  if (end - start < counted_line_bytes) return characters_before(text_, start, offset);
  if (line != line_) {
    // One entry more than the line has bytes, so that the offset just past its end can be looked
    // up too. For "aéb" the table would be {0, 1, 2, 2, 3}: byte offset 3, where b starts, is
    // column 2.
    columns_.assign(end - start + 1, 0);
    for (std::size_t i = start; i < end; ++i) {
      columns_[i - start + 1] = columns_[i - start] + (utf8::is_continuation(text_[i]) ? 0 : 1);
    }
    line_ = line;
  }
  return columns_[offset - start];
}

void add_marker_highlights(ElementKind kind, mw::markdown::ByteRange range, std::string_view text,
                           std::span<const std::size_t> line_starts, LineColumns& columns, LineSpans& lines) {
  // A range that is reversed, too long or cuts a character leaves element empty, and each case
  // below then marks nothing.
  const bool sliceable = range.start <= range.end && range.end <= text.size() && utf8::is_boundary(text, range.start) &&
                         utf8::is_boundary(text, range.end);
  const std::string_view element = sliceable ? text.substr(range.start, range.end - range.start) : std::string_view{};
  const theme::Palette& palette = *theme::CURRENT_THEME_PTR;
  auto mark = [&](std::size_t length, theme::Slot slot) {
    if (length > 0)
      add_span_to_lines(range.start, range.start + length, text, line_starts, columns, slot_fg(palette, slot), lines);
  };
  switch (kind) {
    case ElementKind::Heading:
      // For "## Title" the search stops at 2, the length of the marker. With nothing but # it
      // finds no end, and min turns that into the whole element.
      mark(std::min(element.find_first_not_of('#'), element.size()), theme::Slot::md_heading);
      break;
    case ElementKind::BlockQuote:
      mark(element.starts_with('>') ? 1 : 0, theme::Slot::md_blockquote);
      break;
    case ElementKind::CodeBlock:
      mark(element.starts_with("```") ? 3 : 0, theme::Slot::md_code);
      break;
    case ElementKind::Item:
      // The set covers bullets and numbers alike: "- x" marks 1 character, "12. x" marks 3.
      mark(std::min(element.find_first_not_of("*+-.0123456789"), element.size()), theme::Slot::md_list_marker);
      break;
    default:
      break;
  }
}

void add_span_to_lines(std::size_t start, std::size_t end, std::string_view text,
                       std::span<const std::size_t> line_starts, const Style& style, LineSpans& lines) {
  // Fits a single span; a caller with many should share one LineColumns through the other
  // overload, to keep its table for long lines.
  LineColumns columns(text, line_starts);
  add_span_to_lines(start, end, text, line_starts, columns, style, lines);
}

void add_span_to_lines(std::size_t start, std::size_t end, std::string_view text,
                       std::span<const std::size_t> line_starts, LineColumns& columns, const Style& style,
                       LineSpans& lines) {
  if (line_starts.empty()) return;
  auto line_of = [&](std::size_t offset) {
    const auto after = std::upper_bound(line_starts.begin(), line_starts.end(), offset);
    return after == line_starts.begin() ? std::size_t{0} : static_cast<std::size_t>(after - line_starts.begin() - 1);
  };
  const std::size_t first = line_of(start);
  const std::size_t last = line_of(end);
  for (std::size_t line = first; line <= last && line < line_starts.size(); ++line) {
    const std::size_t line_start = line_starts[line];
    const std::size_t line_end = line + 1 < line_starts.size() ? line_starts[line + 1] - 1 : text.size();
    const std::size_t from = std::max(start, line_start);
    const std::size_t to = std::min(end, line_end);
    if (from >= to || !utf8::is_boundary(text, line_start) || !utf8::is_boundary(text, line_end)) continue;
    const std::size_t start_col = columns.column(line, from);
    const std::size_t end_col = columns.column(line, to);
    if (start_col < end_col && line < lines.size()) lines[line].push_back({start_col, end_col, style});
  }
}

// The pieces put together give back the whole line, whatever the spans. They are views into it,
// cut by substr, so the line's text must outlive them unless Span copies it.
std::vector<Span> build_styled_spans(std::string_view line, std::span<const HighlightSpan> spans) {
  std::vector<std::size_t> offsets;  // byte offset of each character, then the line's end
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (!utf8::is_continuation(line[i])) offsets.push_back(i);
  }
  // Stray continuation bytes before the first character belong to it.
  if (!offsets.empty()) offsets.front() = 0;
  const std::size_t characters = offsets.size();
  // The end offset lets piece take a range that runs up to the last character.
  offsets.push_back(line.size());
  auto piece = [&](std::size_t from, std::size_t to) {
    return line.substr(offsets[from], offsets[to] - offsets[from]);
  };

  std::vector<HighlightSpan> ordered(spans.begin(), spans.end());
  // A stable sort, because of spans with the same start the first one recorded styles the shared
  // characters.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const HighlightSpan& a, const HighlightSpan& b) { return a.start_col < b.start_col; });
  std::vector<Span> out;
  std::size_t p = 0;
  for (const HighlightSpan& span : ordered) {
    // A span reaching past the line is dropped whole, as its columns would index beyond offsets.
    if (span.start_col > span.end_col || span.end_col > characters) continue;
    if (span.start_col > p) out.emplace_back(piece(p, span.start_col));
    // A span over characters already given out keeps only its new part.
    const std::size_t from = std::max(p, span.start_col);
    // With spans 0 to 4 and 2 to 6, the second adds only columns 4 to 6.
    if (span.end_col > from) out.emplace_back(piece(from, span.end_col), span.style);
    p = std::max(p, span.end_col);
  }
  if (p < characters) out.emplace_back(piece(p, characters));
  if (out.empty()) out.emplace_back(line);
  return out;
}

DocumentHighlights DocumentHighlights::parse(std::string_view text) {
  DocumentHighlights result;
  result.lines.resize(std::max<std::size_t>(count_lines(text), 1));
  highlight(text, result.lines);
  return result;
}

IncrementalHighlights::IncrementalHighlights(std::string document, std::size_t first_visible_line,
                                             std::size_t visible_height)
    : text(std::move(document)),
      line_count(std::max<std::size_t>(count_lines(text), 1)),
      region_start(first_visible_line > 50 ? first_visible_line - 50 : 0),
      region_end(std::min(line_count, saturating_add(saturating_add(first_visible_line, visible_height), 50))) {
  highlights = parse_region(text, region_start, region_end);
}

// The lines are copied out and parsed as a text of their own, so entry 0 of the result is
// start_line of the note.
LineSpans IncrementalHighlights::parse_region(std::string_view text, std::size_t start_line, std::size_t end_line) {
  if (end_line <= start_line) return {};
  // The lines as the line iterator gives them (a carriage return before a
  // line feed dropped, no empty line after a final feed), read only as far
  // as the window's end.
  std::string region;
  std::size_t line = 0;
  for (std::size_t at = 0; at < text.size() && line < end_line; ++line) {
    const std::size_t feed = text.find('\n', at);
    std::string_view piece = text.substr(at, feed == std::string_view::npos ? std::string_view::npos : feed - at);
    if (feed != std::string_view::npos && piece.ends_with('\r')) piece.remove_suffix(1);
    if (line > start_line) region += '\n';
    if (line >= start_line) region += piece;
    at = feed == std::string_view::npos ? text.size() : feed + 1;
  }
  // The text ended before the window did, so there is no result; an empty note, whose line_count
  // is still 1, comes here.
  if (line < end_line) return {};
  LineSpans result(end_line - start_line);
  highlight(region, result);
  return result;
}

NoteHighlights NoteHighlights::build(std::string text, std::size_t first_visible_line, std::size_t visible_height) {
  // More than whole_note_lines lines, told without counting them all.
  const std::size_t feeds = count_feeds(text, whole_note_lines + 1);
  // A final feed opens no further line, so a note with exactly whole_note_lines feeds is longer
  // only if text follows the last one.
  const bool longer = feeds > whole_note_lines || (feeds == whole_note_lines && !text.ends_with('\n'));
  if (!longer) return {DocumentHighlights::parse(text)};
  // The window form keeps the text, as follow_view parses other parts of it later.
  return {IncrementalHighlights(std::move(text), first_visible_line, visible_height)};
}

void NoteHighlights::follow_view(std::size_t first_visible_line, std::size_t visible_height) {
  auto* window = std::get_if<IncrementalHighlights>(&form);
  if (window == nullptr) return;
  const std::size_t last = saturating_add(first_visible_line, visible_height);
  const bool near_top = first_visible_line < saturating_add(window->region_start, 25);
  const bool near_bottom = last > (window->region_end > 25 ? window->region_end - 25 : 0);
  if (!near_top && !near_bottom) return;
  const std::size_t start = first_visible_line > 50 ? first_visible_line - 50 : 0;
  const std::size_t end = std::min(window->line_count, saturating_add(last, 50));
  // The same window of the same text would be parsed to the same spans.
  if (start == window->region_start && end == window->region_end) return;
  window->highlights = IncrementalHighlights::parse_region(window->text, start, end);
  window->region_start = start;
  window->region_end = end;
}

// Takes a line number of the whole note. The answer points into the stored highlights, so it must
// not be kept across a follow_view that replaces them.
std::span<const HighlightSpan> NoteHighlights::spans_of(std::size_t line) const {
  if (const auto* whole = std::get_if<DocumentHighlights>(&form)) {
    if (line < whole->lines.size()) return whole->lines[line];
    return {};
  }
  const auto& window = std::get<IncrementalHighlights>(form);
  // The size is tested besides the bounds because parse_region may have answered no lines for the
  // window.
  if (line >= window.region_start && line < window.region_end &&
      line - window.region_start < window.highlights.size()) {
    return window.highlights[line - window.region_start];
  }
  return {};
}

}  // namespace mw::tui::markdown::highlighter
