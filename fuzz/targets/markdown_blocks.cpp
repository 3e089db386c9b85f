// Markdown for the desktop's editors: the document's blocks, each line's
// inline spans, the rendered text and the maps between the two. Every line
// is in exactly one block, in order, and the lines and their starts are the
// text's; every span lies inside its line, in order and without overlap,
// its content inside it and never empty; both renderers' runs cover the
// displayed text; a displayed position mapped to the markdown and back is
// the same position, and every markdown position maps into the displayed
// text.
// fuzz seeds: tests/fixtures/notes

#include "fuzz/targets/fuzz_target.hpp"

#include "core/markdown/document_parser.hpp"
#include "core/markdown/inline_parser.hpp"
#include "core/markdown/inline_rendering.hpp"
#include "core/text/utf16.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace md = mw::markdown;

void check_document(std::u16string_view text, const md::ParsedMarkdownDocument& document) {
  const std::vector<std::size_t> starts = mw::utf16::line_starts(text);
  MW_FUZZ_CHECK(document.line_starts_utf16 == starts);
  MW_FUZZ_CHECK(document.lines.size() == starts.size());
  for (std::size_t line = 0; line < starts.size(); ++line) {
    const std::size_t end = line + 1 < starts.size() ? starts[line + 1] - 1 : text.size();
    MW_FUZZ_CHECK(document.lines[line] == text.substr(starts[line], end - starts[line]));
  }
  std::size_t next = 0;
  for (const md::MarkdownBlockNode& block : document.blocks) {
    MW_FUZZ_CHECK(md::first_line(block) == next);
    MW_FUZZ_CHECK(md::last_line(block) >= md::first_line(block));
    next = md::last_line(block) + 1;
  }
  MW_FUZZ_CHECK(next == document.lines.size());
  for (const std::size_t line : document.fenced_code_lines) MW_FUZZ_CHECK(line < document.lines.size());
}

void check_runs(const md::RenderedInline& rendered, std::u16string_view displayed) {
  MW_FUZZ_CHECK(rendered.text == displayed);
  std::size_t at = 0;
  for (const md::InlineRun& run : rendered.runs) {
    MW_FUZZ_CHECK(run.range.begin == at && run.range.end > run.range.begin);
    at = run.range.end;
  }
  MW_FUZZ_CHECK(at == displayed.size());
}

void check_inline(std::u16string_view line) {
  const std::vector<md::MarkdownSpan> spans = md::parse_inline(line);
  std::size_t previous_end = 0;
  for (const md::MarkdownSpan& span : spans) {
    MW_FUZZ_CHECK(span.range.begin >= previous_end && span.range.end <= line.size());
    MW_FUZZ_CHECK(span.content_range.begin >= span.range.begin && span.content_range.end <= span.range.end);
    MW_FUZZ_CHECK(span.content_range.end > span.content_range.begin);
    previous_end = span.range.end;
  }
  const std::u16string displayed = md::displayed_text(line);
  check_runs(md::render_inline_for_text_view(line, spans), displayed);
  check_runs(md::render_inline_for_toolkit(line, spans), displayed);
  const auto shown = static_cast<std::int64_t>(displayed.size());
  for (std::int64_t position = 0; position <= shown; ++position) {
    const std::int64_t raw = md::displayed_position_to_raw(position, line, spans);
    MW_FUZZ_CHECK(raw >= 0 && raw <= static_cast<std::int64_t>(line.size()));
    MW_FUZZ_CHECK(md::raw_to_displayed_position(raw, line, spans) == position);
  }
  for (std::int64_t raw = 0; raw <= static_cast<std::int64_t>(line.size()); ++raw) {
    const std::int64_t position = md::raw_to_displayed_position(raw, line, spans);
    MW_FUZZ_CHECK(position >= 0 && position <= shown);
  }
}

}  // namespace

MW_FUZZ_TARGET(markdown_blocks) {
  const std::u16string text = mw::utf16::from_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
  const md::ParsedMarkdownDocument document = md::parse_document(text);
  check_document(text, document);
  for (const std::u16string& line : document.lines) check_inline(line);
  return 0;
}
