/*
 * Turns Markdown text into blocks, either for a whole text at once or line by line. parse_document
 * cuts the text and at each block start tries a fenced code block, then a table, and gives what is
 * left to classify_line, which reads one line on its own. read_markdown_line makes the same
 * decisions for a single line from a small state that the caller carries from line to line. Both
 * ways share the table tests and classify_line, but each has its own fence test, so a change to
 * the fence rules has to be made in both.
 */
#include "core/markdown/document_parser.hpp"

#include "core/markdown/line_patterns.hpp"
#include "core/text/utf16.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mw::markdown {
namespace document_parser_detail {

using patterns::starts_with;
using patterns::trim_white_space;

// One line in the three forms the readers look at.
struct Line {
  // The three views point into the caller's string, so a Line must not outlive the text it was
  // made from.
  std::u16string_view raw;
  std::u16string_view trimmed;  // without white space at both ends
  std::u16string_view lead;     // without the leading spaces and tabs
  std::size_t index = 0;

  // Works because lead is raw with only its front cut off: for two spaces and "# A", raw has 5
  // units and lead 3, which leaves the first 2.
  [[nodiscard]] std::u16string_view indentation() const { return raw.substr(0, raw.size() - lead.size()); }
};

// The index must be below lines.size(); it is not checked.
Line line_at(const std::vector<std::u16string>& lines, std::size_t index) {
  const std::u16string_view raw = lines[index];
  return {raw, trim_white_space(raw), patterns::trim_leading_spaces_and_tabs(raw), index};
}

// Compiled once, on the first call. Group 1 is the alt text, 2 the url and 3 the title. The lazy
// url grows until a closing parenthesis ends the line, so in ![a](b(c).png) it is b(c).png.
const IcuRegex& image_pattern() {
  static const IcuRegex pattern(u"^!\\[([^\\]]*)\\]\\((\\S+?)(?:\\s+\"([^\"]*)\")?\\)$");
  return pattern;
}

// Group 1 is the label and 2 the text: "[^1]: See" gives "1" and "See".
const IcuRegex& footnote_pattern() {
  static const IcuRegex pattern(u"^\\[\\^([^\\]]+)\\]:\\s*(.*)$");
  return pattern;
}

// The text must be the one the match was made on, as the result is a view into it. A group that
// took no part and one that matched nothing both come back empty; a caller that needs the
// difference asks match.group itself, as classify_line does for an image title.
std::u16string_view group_text(std::u16string_view text, const RegexMatch& match, std::size_t number) {
  const auto range = match.group(number);
  return range ? text.substr(range->begin, range->length()) : std::u16string_view{};
}

// Whether a one-unit character stands alone at `at`, not joined with a mark.
bool is_lone(std::u16string_view text, std::size_t at, char16_t wanted) {
  // The bounds test comes first, so a position at the end of the text is allowed and answers
  // false. The last two tests look both ways: nothing may be joined on after the unit, and the
  // unit itself may not be joined to what stands before it.
  return at < text.size() && text[at] == wanted && patterns::next_character(text, at) == at + 1 &&
         patterns::is_character_boundary(text, at);
}

// Steps by whole characters and answers npos when the wanted one never stands alone.
std::size_t find_lone(std::u16string_view text, char16_t wanted) {
  for (std::size_t at = 0; at < text.size(); at = patterns::next_character(text, at)) {
    if (is_lone(text, at, wanted)) return at;
  }
  return std::u16string_view::npos;
}

// The root locale keeps the result independent of the user's language; Turkish rules would turn i
// into a dotted capital. The result can be longer than the input, as one sharp s becomes SS.
std::u16string upper_cased(std::u16string_view text) {
  icu::UnicodeString upper(text.data(), static_cast<std::int32_t>(text.size()));
  upper.toUpper(icu::Locale::getRoot());
  return {upper.getBuffer(), static_cast<std::size_t>(upper.length())};
}

// ---- fenced code ----

struct FencedCodeBlockMatch {
  std::size_t start_line = 0;
  std::size_t end_line = 0;
  std::u16string language;
  std::u16string code;
  // The line after the block, equal to end_line + 1 whether the fence was closed or not.
  std::size_t next_index = 0;
};

std::optional<FencedCodeBlockMatch> detect_fenced_code_block(const std::vector<std::u16string>& lines,
                                                             std::size_t index) {
  const std::u16string_view lead = patterns::trim_leading_spaces_and_tabs(lines[index]);
  if (!starts_with(lead, u"```")) return std::nullopt;
  // A fence of four backticks holds lines of three: only as long a run
  // closes it.
  const std::size_t fence_length =
      lead.find_first_not_of(u'`') == std::u16string_view::npos ? lead.size() : lead.find_first_not_of(u'`');
  // The closing test below compares with this exact run, so an opening run of three is closed by
  // three or more backticks.
  const std::u16string fence(fence_length, u'`');
  FencedCodeBlockMatch match;
  match.start_line = index;
  match.language = patterns::trim_horizontal_space(lead.substr(fence_length));
  // Assumes a fence that is never closed: the block then runs to the last line. Finding a closing
  // line overwrites both values.
  match.end_line = lines.size() - 1;
  match.next_index = lines.size();
  // A flag rather than a test for empty code, because the first code line may itself be empty: the
  // lines "" and "a" must give "\na", not "a".
  bool first = true;
  for (std::size_t j = index + 1; j < lines.size(); ++j) {
    // Whatever follows the closing backticks is ignored.
    if (starts_with(patterns::trim_leading_spaces_and_tabs(lines[j]), fence)) {
      match.end_line = j;
      match.next_index = j + 1;
      break;
    }
    if (!first) match.code.push_back(u'\n');
    match.code += lines[j];
    first = false;
  }
  return match;
}

// ---- tables ----

bool is_quote(char16_t unit) {
  return unit == u'"' || unit == u'\'' || unit == u'\u201C' || unit == u'\u201D' || unit == u'\u2018' ||
         unit == u'\u2019';
}

// A row written inside quotes reads as the row without them.
std::u16string_view strip_quotes_around_pipes(std::u16string_view row) {
  // Each end is handled on its own, and a quote goes only when a pipe stands directly inside it.
  // "| a | b |" in quotes loses them, while a first cell written as "a" without a leading pipe
  // keeps its own.
  if (!row.empty() && is_lone(row, 0, row.front()) && is_quote(row.front()) && starts_with(row.substr(1), u"|")) {
    row.remove_prefix(1);
  }
  if (!row.empty() && is_lone(row, row.size() - 1, row.back()) && is_quote(row.back()) &&
      patterns::ends_with(row.substr(0, row.size() - 1), u"|")) {
    row.remove_suffix(1);
  }
  return row;
}

// Cuts a row at the pipes that are neither escaped nor inside a code span, and trims each cell.
// The row | a \| b | `c|d` | gives two cells: a | b, and c|d still in its backticks. The result
// holds at least one cell, even for an empty row.
std::vector<std::u16string> split_table_cells(std::u16string_view row) {
  std::u16string_view text = trim_white_space(row);
  if (starts_with(text, u"|")) text.remove_prefix(1);
  if (patterns::ends_with(text, u"|")) text.remove_suffix(1);

  std::vector<std::u16string> cells;
  std::u16string cell;
  bool escaped = false;
  std::size_t open_code_run = 0;  // the opening backticks' count; 0 outside a code span
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = patterns::next_character(text, at);
    const std::u16string_view character = text.substr(at, end - at);
    // Markup characters count only when they stand alone.
    const char16_t single = end == at + 1 ? text[at] : u'\0';
    if (escaped) {
      // Only an escaped pipe or backslash loses the backslash in front; before other characters it
      // is put back. An escaped backtick is copied here too and so opens no code span.
      if (single != u'|' && single != u'\\') cell.push_back(u'\\');
      cell += character;
      escaped = false;
    } else if (single == u'\\') {
      escaped = true;
      // A backslash at the very end has nothing to escape. It is kept here, since the loop ends
      // before the escape branch could put it back.
      if (end == text.size()) cell.push_back(u'\\');
    } else if (single == u'`') {
      // Backticks are taken as a whole run, because a code span closes only with a run of the
      // opening length: a single backtick inside a span opened by two is plain text. While a span
      // stays open, the pipes after it do not cut cells.
      std::size_t run_end = end;
      while (run_end < text.size() && is_lone(text, run_end, u'`')) ++run_end;
      const std::size_t run = run_end - at;
      cell.append(run, u'`');
      if (open_code_run == 0) {
        open_code_run = run;
      } else if (open_code_run == run) {
        open_code_run = 0;
      }
      at = run_end;
      continue;
    } else if (single == u'|' && open_code_run == 0) {
      cells.emplace_back(trim_white_space(cell));
      cell.clear();
    } else {
      cell += character;
    }
    at = end;
  }
  // The last cell has no pipe behind it, as the outer one was removed above, so it is added after
  // the loop.
  cells.emplace_back(trim_white_space(cell));
  return cells;
}

// A pipe at either end is enough. Without one, some pipe inside must really cut the row: "a | b"
// is a row, "a \| b" is not.
bool is_table_row(std::u16string_view row) {
  const std::u16string_view text = trim_white_space(row);
  if (text.empty()) return false;
  if (starts_with(text, u"|") || patterns::ends_with(text, u"|")) return true;
  return split_table_cells(text).size() > 1;
}

// One cell that is no separator refuses the whole row. The row | :--- | ---: | gives left and
// right.
std::optional<std::vector<MarkdownTableAlignment>> parse_alignment_row(std::u16string_view row) {
  if (!is_table_row(row)) return std::nullopt;
  std::vector<MarkdownTableAlignment> alignments;
  for (const std::u16string& cell : split_table_cells(row)) {
    // White space inside a cell is dropped before counting, so "- - -" counts as three dashes.
    std::u16string compact;
    for (std::size_t at = 0; at < cell.size(); ++at) {
      const char32_t unit = cell[at];
      // Surrogates are never white space, and fail the check below.
      if (!patterns::is_white_space(unit)) compact.push_back(cell[at]);
    }
    std::size_t dashes = 0;
    for (const char16_t unit : compact) {
      if (unit == u'-') {
        ++dashes;
      } else if (unit != u':') {
        return std::nullopt;
      }
    }
    // More than two dashes: "--" and ":-:" are not separators.
    if (compact.size() <= 2 || dashes <= 2) return std::nullopt;
    const bool starts = compact.front() == u':';
    const bool ends = compact.back() == u':';
    alignments.push_back(starts && ends ? MarkdownTableAlignment::center
                         : starts       ? MarkdownTableAlignment::left
                         : ends         ? MarkdownTableAlignment::right
                                        : MarkdownTableAlignment::none);
  }
  return alignments;
}

struct TableMatch {
  MarkdownTableBlock block;
  std::size_t next_index = 0;
};

// Whether `header` above `separator` starts a table.
bool starts_table(std::u16string_view header_line, std::u16string_view separator_line) {
  // Makes the same decision as the start of detect_table, but from two lines and without building
  // the block. The two must stay alike, or read_markdown_line and parse_document would disagree on
  // where tables begin.
  const std::u16string_view header = strip_quotes_around_pipes(patterns::trim_leading_spaces_and_tabs(header_line));
  if (!is_table_row(header)) return false;
  const std::u16string_view separator =
      strip_quotes_around_pipes(patterns::trim_leading_spaces_and_tabs(separator_line));
  const auto alignments = parse_alignment_row(separator);
  // The column counts must agree: "a | b" above "|---|" has two headers and one alignment, so it
  // is no table.
  return alignments && alignments->size() == split_table_cells(header).size();
}

// Whether a line below a table's separator is one of its rows.
bool is_table_body_row(std::u16string_view line) {
  // The counterpart of the loop condition in detect_table, so that both ways of reading end a
  // table at the same line.
  const std::u16string_view row = strip_quotes_around_pipes(patterns::trim_leading_spaces_and_tabs(line));
  return !trim_white_space(row).empty() && is_table_row(row);
}

// Needs a line below the header, so the last line of a text cannot start a table.
std::optional<TableMatch> detect_table(const std::vector<std::u16string>& lines, std::size_t index) {
  if (index + 1 >= lines.size()) return std::nullopt;
  const std::u16string_view header = strip_quotes_around_pipes(patterns::trim_leading_spaces_and_tabs(lines[index]));
  if (!is_table_row(header)) return std::nullopt;
  std::vector<std::u16string> headers = split_table_cells(header);
  const std::u16string_view separator =
      strip_quotes_around_pipes(patterns::trim_leading_spaces_and_tabs(lines[index + 1]));
  auto alignments = parse_alignment_row(separator);
  if (!alignments || alignments->size() != headers.size()) return std::nullopt;

  TableMatch match;
  match.block.start_line = index;
  match.block.headers = std::move(headers);
  match.block.alignments = std::move(*alignments);
  // Raw lines keep indentation and outer quotes, which the parsed cells have lost.
  match.block.raw_lines = {lines[index], lines[index + 1]};
  std::size_t j = index + 2;
  for (; j < lines.size(); ++j) {
    const std::u16string_view row = strip_quotes_around_pipes(patterns::trim_leading_spaces_and_tabs(lines[j]));
    if (trim_white_space(row).empty() || !is_table_row(row)) break;
    match.block.rows.push_back(split_table_cells(row));
    match.block.raw_lines.push_back(lines[j]);
  }
  // The loop stops on the first line that is no row, or past the end. With the header at 3, the
  // separator at 4 and rows at 5 and 6, j stops at 7 and end_line is 6; without rows end_line is
  // the separator.
  match.block.end_line = j - 1;
  match.next_index = j;
  return match;
}

// ---- one line ----

std::optional<char16_t> detect_horizontal_rule(std::u16string_view trimmed) {
  // The first visible character fixes the marker, and every later one must repeat it. "* * *"
  // counts three and is a rule; "--" is too short and "-*-" mixes markers.
  char16_t marker = u'\0';
  std::size_t count = 0;
  for (std::size_t at = 0; at < trimmed.size(); ++at) {
    const char16_t unit = trimmed[at];
    // Surrogates are never white space, and never a marker.
    if (patterns::is_white_space(unit)) continue;
    if (marker == u'\0') {
      if (unit != u'-' && unit != u'*' && unit != u'_') return std::nullopt;
      marker = unit;
    } else if (unit != marker) {
      return std::nullopt;
    }
    ++count;
  }
  if (count < 3) return std::nullopt;
  return marker;
}

// The prefix and the text are neighbouring views that together make up the lead given to
// detect_blockquote.
struct BlockquoteMatch {
  std::size_t depth = 0;
  std::u16string_view text;
  std::u16string_view prefix;
};

std::optional<BlockquoteMatch> detect_blockquote(std::u16string_view lead) {
  std::size_t at = 0;
  std::size_t depth = 0;
  while (at < lead.size()) {
    if (!is_lone(lead, at, u'>')) {
      if (depth == 0) return std::nullopt;
      break;
    }
    // For "> > a" the loop takes a marker and a space twice, which gives depth 2 and the text "a".
    // In ">  > a" the second space stops it, so the depth is 1 and the text is " > a".
    ++at;
    // One space belongs to the marker; more are the text's.
    if (is_lone(lead, at, u' ')) ++at;
    ++depth;
  }
  if (depth == 0) return std::nullopt;
  return BlockquoteMatch{depth, lead.substr(at), lead.substr(0, at)};
}

// Reads the quote markers first and then looks for the tag behind them. "> [!note] Title" gives
// depth 1, the kind NOTE and the prefix "> [!NOTE] ". Without a result the line can still become a
// plain quote in classify_line.
std::optional<MarkdownCalloutBlock> detect_callout(std::u16string_view lead, std::size_t index) {
  const auto quote = detect_blockquote(lead);
  if (!quote) return std::nullopt;
  const std::u16string_view text = patterns::trim_leading_spaces_and_tabs(quote->text);
  if (!starts_with(text, u"[!")) return std::nullopt;
  const std::size_t close = find_lone(text, u']');
  if (close == std::u16string_view::npos) return std::nullopt;
  MarkdownCalloutBlock callout;
  callout.line_index = index;
  callout.depth = quote->depth;
  // The text starts with "[!", so the closing bracket is at 2 or later and the length cannot wrap
  // around.
  callout.kind = upper_cased(text.substr(2, close - 2));
  if (callout.kind.empty()) return std::nullopt;
  if (const std::u16string_view title = trim_white_space(text.substr(close + 1)); !title.empty()) {
    callout.title = std::u16string(title);
    callout.text = std::u16string(title);
  }
  // The prefix is built from the depth, not copied: a line written with ">>" gets "> > ".
  for (std::size_t level = 0; level < callout.depth; ++level) callout.prefix += u"> ";
  callout.prefix += u"[!" + callout.kind + u"] ";
  return callout;
}

// A tab counts 4 columns and a space 1; every two columns are one level.
std::size_t indent_depth(std::u16string_view raw) {
  // Each tab adds a flat 4 columns wherever it stands, and the half is rounded down: three spaces
  // give depth 1, a tab and a space give 5 columns and depth 2.
  const std::u16string_view indentation =
      raw.substr(0, raw.size() - patterns::trim_leading_spaces_and_tabs(raw).size());
  std::size_t columns = 0;
  for (const char16_t unit : indentation) columns += unit == u'\t' ? 4 : 1;
  return columns / 2;
}

// The indentation is rebuilt from the depth, so three written spaces become two. The prefix length
// of a list block therefore cannot serve as an offset into the source line.
std::u16string list_prefix(std::size_t depth, const std::u16string& marker) {
  std::u16string prefix(2 * depth, u' ');
  prefix += marker;
  return prefix;
}

// The first test that matches decides, so the order is part of the rules. White-space lines leave
// first, which means lead is not empty for the tests below.
MarkdownBlockNode classify_line(const Line& line) {
  if (line.trimmed.empty()) return MarkdownEmptyBlock{line.index};
  // Comes before the list tests, because "- - -" and "* * *" also begin like bullets.
  if (const auto rule = detect_horizontal_rule(line.trimmed)) return MarkdownHorizontalRuleBlock{line.index, *rule};

  // The patterns are anchored at the start; most lines fail the first test.
  if (line.lead.starts_with(u"!")) {
    if (const auto image = image_pattern().find(line.lead)) {
      std::optional<std::u16string> title;
      // Asks the group itself, so that a title written as "" becomes an empty title and not a
      // missing one.
      if (image->group(3)) title = std::u16string(group_text(line.lead, *image, 3));
      return MarkdownImageBlock{line.index, std::u16string(group_text(line.lead, *image, 1)),
                                std::u16string(group_text(line.lead, *image, 2)), std::move(title),
                                std::u16string(line.lead)};
    }
  }
  if (line.lead.starts_with(u"[^")) {
    if (const auto footnote = footnote_pattern().find(line.lead)) {
      const std::u16string label(group_text(line.lead, *footnote, 1));
      return MarkdownFootnoteDefinitionBlock{line.index, label, std::u16string(group_text(line.lead, *footnote, 2)),
                                             std::u16string(line.indentation()) + u"[^" + label + u"]: "};
    }
  }
  if (auto callout = detect_callout(line.lead, line.index)) return std::move(*callout);
  if (auto heading = patterns::parse_heading(line.lead)) {
    // Keeps the indentation as written, unlike the list blocks, which normalise theirs.
    return MarkdownHeadingBlock{line.index, heading->level, std::move(heading->content),
                                std::u16string(line.indentation()) + patterns::heading_prefix(heading->level)};
  }
  // Must come before the bullet test, since a task item also starts with a list marker and a
  // space. The box is rewritten, so "[X]" becomes "[x] " and "[]" becomes "[ ] " in the prefix.
  if (auto checkbox = patterns::parse_checkbox(line.lead)) {
    const std::size_t depth = indent_depth(line.raw);
    const char16_t marker = line.lead.front();
    return MarkdownCheckboxBlock{
        line.index,
        depth,
        marker,
        checkbox->checked,
        std::move(checkbox->content),
        list_prefix(depth, std::u16string{marker, u' '}) + (checkbox->checked ? u"[x] " : u"[ ] ")};
  }
  if (auto bullet = patterns::parse_bullet(line.lead)) {
    const std::size_t depth = indent_depth(line.raw);
    return MarkdownBulletBlock{line.index, depth, line.lead.front(), std::move(bullet->content),
                               list_prefix(depth, bullet->marker)};
  }
  if (auto numbered = patterns::parse_numbered(line.lead)) {
    const std::size_t depth = indent_depth(line.raw);
    // Built before the return statement, which moves the number out.
    std::u16string prefix = list_prefix(depth, numbered->number) + u". ";
    return MarkdownNumberedBlock{line.index, depth, std::move(numbered->number), std::move(numbered->content),
                                 std::move(prefix)};
  }
  // Comes after detect_callout, which accepts only quotes with a tag; tested earlier, this would
  // take every callout.
  if (const auto quote = detect_blockquote(line.lead)) {
    return MarkdownBlockquoteBlock{line.index, quote->depth, std::u16string(quote->text),
                                   std::u16string(quote->prefix)};
  }
  // Reached only when no other markup matched, so an indented list item or heading keeps its own
  // kind and does not become code.
  if (starts_with(line.raw, u"    ") || starts_with(line.raw, u"\t")) {
    return MarkdownCodeLineBlock{line.index, std::u16string(line.raw)};
  }
  return MarkdownParagraphBlock{line.index, std::u16string(line.trimmed)};
}

}  // namespace document_parser_detail

// Each pass adds one block and moves the index past the lines it covers, so no line is skipped or
// read twice and the loop ends.
ParsedMarkdownDocument parse_document(std::u16string_view text) {
  ParsedMarkdownDocument document;
  document.lines = utf16::split_lines(text);
  document.line_starts_utf16 = utf16::line_starts(text);

  std::size_t index = 0;
  while (index < document.lines.size()) {
    // Fences are tried first, so that rows of pipes inside code are not taken for a table. The
    // table test comes before classify_line because a header can be recognised only together with
    // the line below it.
    if (auto fence = document_parser_detail::detect_fenced_code_block(document.lines, index)) {
      // The end line is included, so the closing fence counts as fenced too.
      for (std::size_t line = fence->start_line; line <= fence->end_line; ++line) {
        document.fenced_code_lines.insert(line);
      }
      document.blocks.emplace_back(
          MarkdownCodeBlock{fence->start_line, fence->end_line, std::move(fence->language), std::move(fence->code)});
      index = fence->next_index;
    } else if (auto table = document_parser_detail::detect_table(document.lines, index)) {
      document.blocks.emplace_back(std::move(table->block));
      index = table->next_index;
    } else {
      document.blocks.push_back(
          document_parser_detail::classify_line(document_parser_detail::line_at(document.lines, index)));
      ++index;
    }
  }
  return document;
}

// The state in before must be the after of the line above. A table header depends on next, so when
// a line's text changes, the line above it has to be read again as well. The block is filled only
// when with_block is set and the role is line.
MarkdownLineReading read_markdown_line(MarkdownLineState before, std::u16string_view line,
                                       std::optional<std::u16string_view> next, bool with_block) {
  using Kind = MarkdownLineState::Kind;
  using Role = MarkdownLineReading::Role;
  MarkdownLineReading reading;
  switch (before.kind) {
    case Kind::fence: {
      reading.fence_length = before.fence_length;
      const std::u16string fence(before.fence_length, u'`');
      if (patterns::starts_with(patterns::trim_leading_spaces_and_tabs(line), fence)) {
        reading.role = Role::fence_close;
        reading.after = {};
      } else {
        reading.role = Role::fence_code;
        reading.after = before;
      }
      return reading;
    }
    // The line is not tested again: the header above was accepted only because starts_table had
    // already seen this line as its next.
    case Kind::table_separator:
      reading.role = Role::table_separator;
      reading.after = {Kind::table_body, 0};
      return reading;
    case Kind::table_body:
      // A line refused here goes on to the tests below. It can open a fence or be an ordinary
      // line, but it cannot head a new table, because starts_table asks the same row test of it.
      if (document_parser_detail::is_table_body_row(line)) {
        reading.role = Role::table_body;
        reading.after = before;
        return reading;
      }
      // The table ended above: this line is read afresh.
      break;
    case Kind::text:
      break;
  }
  const std::u16string_view lead = patterns::trim_leading_spaces_and_tabs(line);
  if (patterns::starts_with(lead, u"```")) {
    // A line made of backticks alone has no other character to find, so its whole length is the
    // run.
    const std::size_t run = lead.find_first_not_of(u'`');
    reading.fence_length = run == std::u16string_view::npos ? lead.size() : run;
    reading.role = Role::fence_open;
    reading.after = {Kind::fence, reading.fence_length};
    return reading;
  }
  // Without a next line no table can start, as in detect_table.
  if (next && document_parser_detail::starts_table(line, *next)) {
    reading.role = Role::table_header;
    reading.after = {Kind::table_separator, 0};
    return reading;
  }
  reading.role = Role::line;
  reading.after = {};
  if (with_block) {
    const std::u16string_view raw = line;
    // The line's position is not known here, so the block carries line index 0; a caller that
    // needs the real one has to set it.
    reading.block = document_parser_detail::classify_line(
        {raw, patterns::trim_white_space(raw), patterns::trim_leading_spaces_and_tabs(raw), 0});
  }
  return reading;
}

bool is_fenced_code_line(std::size_t line, const ParsedMarkdownDocument& document) {
  return document.fenced_code_lines.contains(line);
}

// A line past the end answers 0, which is also the start of the first line, so a caller that must
// tell them apart checks the line number first.
std::size_t line_start_utf16(std::size_t line, const ParsedMarkdownDocument& document) {
  return line < document.line_starts_utf16.size() ? document.line_starts_utf16[line] : 0;
}

TextRange line_range_utf16(std::size_t line, const ParsedMarkdownDocument& document) {
  if (line >= document.lines.size()) return {};
  const std::size_t begin = line_start_utf16(line, document);
  return {begin, begin + document.lines[line].size()};
}

}  // namespace mw::markdown
