#include "desktop/views/editor/rendered/fenced_code.hpp"

#include <cstddef>
#include <variant>

#include "core/markdown/blocks.hpp"
#include "core/markdown/document_parser.hpp"
#include "core/markdown/line_patterns.hpp"
#include "desktop/views/editor/rendered/rendered_lines.hpp"

namespace mw::views::editor::rendered {

namespace {

std::u16string fenced_code_joined(const std::vector<std::u16string>& lines, std::size_t first, std::size_t last) {
  std::u16string joined;
  for (std::size_t line = first; line <= last && line < lines.size(); ++line) {
    if (line > first) joined.push_back(u'\n');
    joined += lines[line];
  }
  return joined;
}

// The code as a text view shows it: without the CR of CR LF lines.
std::u16string fenced_code_without_crs(std::u16string_view code) {
  std::u16string shown;
  shown.reserve(code.size());
  for (std::size_t at = 0; at < code.size(); ++at) {
    if (code[at] == u'\r' && (at + 1 == code.size() || code[at + 1] == u'\n')) continue;
    shown.push_back(code[at]);
  }
  return shown;
}

}  // namespace

FencedCodeParts fenced_code_parts(std::u16string_view block_source) {
  std::vector<std::u16string> lines = split_lines(block_source);
  FencedCodeParts parts;
  parts.opening = lines.front();
  std::size_t end = lines.size() - 1;
  bool closed = false;
  const markdown::ParsedMarkdownDocument parsed = markdown::parse_document(block_source);
  const auto* code = parsed.blocks.empty() ? nullptr : std::get_if<markdown::MarkdownCodeBlock>(&parsed.blocks.front());
  if (code != nullptr && code->start_line == 0 && code->end_line < lines.size()) {
    // The engine's code is either every line after the opening fence (never
    // closed) or the lines before its last one (closed). An empty last line
    // can't be a fence, so when both read alike the block is open.
    end = code->end_line;
    const std::u16string open_code = fenced_code_joined(lines, 1, end);
    const std::u16string closed_code = end >= 2 ? fenced_code_joined(lines, 1, end - 1) : std::u16string();
    closed = end >= 1 && code->code == closed_code && code->code != open_code;
  } else if (lines.size() >= 2) {
    // Not a block the engine reads as fenced: a last line of backticks closes.
    closed = markdown::patterns::starts_with(markdown::patterns::trim_leading_spaces_and_tabs(lines.back()), u"```");
  }
  const std::size_t code_end = closed ? end : end + 1;  // one past the last code line
  for (std::size_t line = 1; line < code_end; ++line) parts.code_lines.push_back(std::move(lines[line]));
  if (closed) parts.closing = std::move(lines[end]);
  for (std::size_t line = end + 1; line < lines.size(); ++line) parts.trailing.push_back(std::move(lines[line]));
  return parts;
}

std::u16string fence_language(std::u16string_view opening_line) {
  std::u16string_view text = markdown::patterns::trim_leading_spaces_and_tabs(opening_line);
  std::size_t ticks = 0;
  while (ticks < text.size() && text[ticks] == u'`') ++ticks;
  return std::u16string(markdown::patterns::trim_white_space(text.substr(ticks)));
}

std::u16string code_block_written_back(std::u16string_view original_block_source, std::u16string_view new_code) {
  FencedCodeParts parts = fenced_code_parts(original_block_source);
  std::u16string old_code;
  for (std::size_t line = 0; line < parts.code_lines.size(); ++line) {
    if (line > 0) old_code.push_back(u'\n');
    old_code += parts.code_lines[line];
  }
  if (new_code == old_code || new_code == fenced_code_without_crs(old_code))
    return std::u16string(original_block_source);
  std::vector<std::u16string> lines;
  lines.push_back(std::move(parts.opening));
  for (std::u16string& line : split_lines(new_code)) lines.push_back(std::move(line));
  if (parts.closing) lines.push_back(std::move(*parts.closing));
  for (std::u16string& line : parts.trailing) lines.push_back(std::move(line));
  return join_lines(lines);
}

}  // namespace mw::views::editor::rendered
