// Markdown for the note editor: the event source, the highlighter in its
// whole-note and windowed forms, and the preview. Every event's range lies
// inside the text on character boundaries, and every element's end matches
// its start; each form keeps exactly one entry of spans per line, every
// span inside its line's characters, and a line cut into styled pieces
// gives back every byte of the line once, whatever the bytes; the preview's
// pieces hold no line feed of the source and, for a text in UTF-8, cut no
// character; the text read in pieces gives the events of the text read at
// once. Then the text is written as a note's file by the writer the
// servers reach.
// fuzz seeds: tests/fixtures/notes

#include "fuzz/targets/fuzz_target.hpp"
#include "fuzz/targets/note_writer.hpp"

#include "core/markdown/events.hpp"
#include "core/text/utf8.hpp"
#include "tui/markdown/highlighter.hpp"
#include "tui/markdown/preview.hpp"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace {

namespace md = mw::markdown;
using namespace mw::tui::markdown::highlighter;

// Offset 0 cuts no character even where stray continuation bytes open the
// text: there is nothing before them to belong to.
bool cuts_no_character(std::string_view text, std::size_t at) { return at == 0 || mw::utf8::is_boundary(text, at); }

// The text read in pieces, as a long note is, gives the events of the text
// read at once, views included (both sources live while they are compared).
void check_pieces(std::string_view text) {
  for (const std::size_t piece_bytes : {std::size_t{1}, std::size_t{97}}) {
    md::EventSource whole(text, 0);
    md::EventSource pieces(text, piece_bytes);
    for (;;) {
      const auto a = whole.next();
      const auto b = pieces.next();
      MW_FUZZ_CHECK(a.has_value() == b.has_value());
      if (!a) break;
      MW_FUZZ_CHECK(*a == *b);
    }
  }
}

void check_events(std::string_view text) {
  std::vector<md::Event> open;
  md::EventSource source(text);
  while (const auto event = source.next()) {
    MW_FUZZ_CHECK(event->range.start <= event->range.end && event->range.end <= text.size());
    MW_FUZZ_CHECK(cuts_no_character(text, event->range.start));
    MW_FUZZ_CHECK(cuts_no_character(text, event->range.end));
    if (event->kind == md::EventKind::Start) open.push_back(*event);
    if (event->kind == md::EventKind::End) {
      MW_FUZZ_CHECK(!open.empty());
      MW_FUZZ_CHECK(open.back().element == event->element && open.back().range == event->range);
      open.pop_back();
    }
  }
  MW_FUZZ_CHECK(open.empty());
  check_pieces(text);
}

std::size_t characters_of(std::string_view line) {
  return static_cast<std::size_t>(
      std::count_if(line.begin(), line.end(), [](char b) { return !mw::utf8::is_continuation(b); }));
}

// One line's spans within its characters, and the line drawn back from its
// pieces byte for byte, no piece cutting a character or empty (but the one
// piece of an empty line).
void check_line(std::string_view line, std::span<const HighlightSpan> spans) {
  const std::size_t characters = characters_of(line);
  for (const HighlightSpan& span : spans) MW_FUZZ_CHECK(span.start_col < span.end_col && span.end_col <= characters);
  const std::vector<mw::tui::Span> pieces = build_styled_spans(line, spans);
  MW_FUZZ_CHECK(!pieces.empty());
  if (line.empty()) MW_FUZZ_CHECK(pieces.size() == 1);
  std::string drawn;
  for (const mw::tui::Span& piece : pieces) {
    if (!line.empty()) MW_FUZZ_CHECK(!piece.content.empty());
    if (!drawn.empty()) MW_FUZZ_CHECK(mw::utf8::is_boundary(line, drawn.size()));
    drawn += piece.content;
  }
  MW_FUZZ_CHECK(drawn == line);
}

// The lines of `text` split at its line feeds, as many as it has; a
// carriage return before a feed dropped when `without_returns`.
std::vector<std::string_view> lines_of(std::string_view text, bool without_returns) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t feed = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, feed - at);
    if (without_returns && feed < text.size() && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    at = feed + 1;
  }
  return lines;
}

void check_document(std::string_view text) {
  const DocumentHighlights highlights = DocumentHighlights::parse(text);
  const std::vector<std::string_view> lines = lines_of(text, false);
  MW_FUZZ_CHECK(lines.size() == count_lines(text));
  MW_FUZZ_CHECK(highlights.lines.size() == std::max<std::size_t>(lines.size(), 1));
  if (lines.empty()) MW_FUZZ_CHECK(highlights.lines.front().empty());
  for (std::size_t i = 0; i < lines.size(); ++i) check_line(lines[i], highlights.lines[i]);
}

void check_window(const IncrementalHighlights& window, const std::vector<std::string_view>& lines) {
  MW_FUZZ_CHECK(window.line_count == std::max<std::size_t>(lines.size(), 1));
  MW_FUZZ_CHECK(window.region_start <= window.region_end && window.region_end <= window.line_count);
  if (lines.empty()) return;
  MW_FUZZ_CHECK(window.highlights.size() == window.region_end - window.region_start);
  for (std::size_t k = 0; k < window.highlights.size(); ++k) {
    check_line(lines[window.region_start + k], window.highlights[k]);
  }
}

void check_windows(std::string_view text) {
  const std::vector<std::string_view> lines = lines_of(text, true);
  const std::size_t count = lines.size();
  // Regions that end past the last line, are empty or run backwards give
  // nothing; any other gives one entry per line.
  for (const auto& [start, end] : {std::pair{std::size_t{0}, count}, std::pair{count / 3, count - count / 3},
                                   std::pair{count / 2, count + 1}, std::pair{count, count / 2}}) {
    const LineSpans region = IncrementalHighlights::parse_region(text, start, end);
    if (end <= start || end > count) {
      MW_FUZZ_CHECK(region.empty());
      continue;
    }
    MW_FUZZ_CHECK(region.size() == end - start);
    for (std::size_t k = 0; k < region.size(); ++k) check_line(lines[start + k], region[k]);
  }
  // The window around a view in the middle, then moved to the top.
  IncrementalHighlights window(std::string(text), count / 2, 7);
  check_window(window, lines);
  NoteHighlights note{std::move(window)};
  note.follow_view(0, 7);
  check_window(std::get<IncrementalHighlights>(note.form), lines);
}

void check_preview(std::string_view text) {
  const mw::tui::Text preview = mw::tui::markdown::preview::render_preview(text);
  if (text.empty()) MW_FUZZ_CHECK(preview.lines.empty());
  const bool well_formed = mw::utf8::is_well_formed(text);
  // Text is rendered as read, so a character reference ("&#10;") puts a
  // line feed inside a piece; only the source's own line ends never do.
  const bool references = text.find('&') != std::string_view::npos;
  for (const mw::tui::Line& line : preview.lines) {
    for (const mw::tui::Span& piece : line.spans) {
      if (!references) MW_FUZZ_CHECK(piece.content.find('\n') == std::string::npos);
      if (well_formed) MW_FUZZ_CHECK(mw::utf8::is_well_formed(piece.content));
    }
  }
}

}  // namespace

MW_FUZZ_TARGET(markdown) {
  const std::string_view text = mw::fuzz::as_text(data, size);
  check_events(text);
  check_document(text);
  check_windows(text);
  check_preview(text);
  mw::fuzz::write_as_note(text);
  return 0;
}
