/*
 * Turns markdown into a list of styled runs for a raw-text view. A canvas holds one style per
 * UTF-16 code unit; block styling is laid on first and inline styling over it, then equal
 * neighbours are joined into runs. A whole note goes through the document parser and Canvas, while
 * a single line goes through the line reader and LineCanvas, with a state carried from line to
 * line. Both share the same line-styling templates, so a change in one of those shows in both. The
 * lookup functions at the end cut finished runs to a range, and the pipe scanner finds the cell
 * borders that table styling dims.
 */
#include "core/markdown/highlighter.hpp"

#include "core/markdown/document_parser.hpp"
#include "core/markdown/icu_regex.hpp"
#include "core/markdown/inline_parser.hpp"
#include "core/markdown/line_patterns.hpp"

#include <algorithm>
#include <optional>
#include <set>

namespace mw::markdown {
namespace highlighter_detail {

// What one application sets; whatever it leaves out stays as it was.
struct AttributeSet {
  std::optional<MarkdownFontRole> font;
  std::optional<MarkdownColorRole> foreground;
  std::optional<MarkdownColorRole> background;
  // False means "leave as it is", not "switch off": no later application can remove a
  // strikethrough or underline.
  bool strikethrough = false;
  bool underline = false;
};

// Sets the font as well as the colour, so asterisks inside a heading drop back from bold to the
// base font. It names no background, so a marker laid over code keeps the code background.
constexpr AttributeSet kMarker{MarkdownFontRole::Base, MarkdownColorRole::TextTertiary, std::nullopt};
constexpr AttributeSet kCode{MarkdownFontRole::Code, MarkdownColorRole::MdCode, MarkdownColorRole::MdCodeBackground};
constexpr AttributeSet kHeading{MarkdownFontRole::Bold, MarkdownColorRole::MdHeading, std::nullopt};
constexpr AttributeSet kTableHeader{MarkdownFontRole::Bold, MarkdownColorRole::Text, std::nullopt};

constexpr AttributeSet base_font_in(MarkdownColorRole color) { return {MarkdownFontRole::Base, color, std::nullopt}; }

// What the text between the markers gets; the markers themselves get kMarker. A font here replaces
// the one the block layer set, so struck-through text in a heading is no longer bold.
AttributeSet inline_content_set(InlineStyle::Kind kind) {
  switch (kind) {
    case InlineStyle::Kind::Code:
      return kCode;
    case InlineStyle::Kind::Bold:
      return {MarkdownFontRole::Bold, MarkdownColorRole::MdBold, std::nullopt};
    case InlineStyle::Kind::Italic:
      return {MarkdownFontRole::Italic, MarkdownColorRole::MdItalic, std::nullopt};
    case InlineStyle::Kind::BoldItalic:
      return {MarkdownFontRole::BoldItalic, MarkdownColorRole::MdBold, std::nullopt};
    case InlineStyle::Kind::Strikethrough:
      return {MarkdownFontRole::Base, MarkdownColorRole::TextSecondary, std::nullopt, true, false};
    case InlineStyle::Kind::Link:
      // Raw mode shows a link styled, never clickable, so its target is unused.
      return {MarkdownFontRole::Base, MarkdownColorRole::MdLink, std::nullopt, false, true};
  }
  // Reached only by a value that is none of the enumerators; an empty set changes nothing.
  return {};
}

// Joins several lambdas into one visitor, whose call operators std::visit chooses between by block
// type. A block type that no lambda accepts fails to compile, so a new one can't be forgotten.
template <class... Visitors>
struct Overloaded : Visitors... {
  using Visitors::operator()...;
};
template <class... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

// One style per code unit, which both canvases lay their attributes on.
class StyledUnits {
 public:
  // Every unit starts with a default HighlightStyle, which is what text that no layer touches
  // keeps.
  explicit StyledUnits(std::size_t length) : styles_(length) {}

  // Cut to the length; a range starting at or past its end is dropped.
  void apply(const AttributeSet& set, std::size_t location, std::size_t length) {
    // The location has to be tested before the subtraction below, which would wrap around for a
    // start past the end.
    if (length == 0 || location >= styles_.size()) return;
    // Cuts the length rather than the sum, so a huge length can't overflow. With 10 units,
    // location 8 and length 5, min(5, 2) gives an end of 10.
    const std::size_t end = location + std::min(length, styles_.size() - location);
    for (std::size_t at = location; at < end; ++at) {
      HighlightStyle& style = styles_[at];
      if (set.font) style.font = *set.font;
      if (set.foreground) style.foreground = *set.foreground;
      if (set.background) style.background = *set.background;
      if (set.strikethrough) style.strikethrough = true;
      if (set.underline) style.underline = true;
    }
  }

  // Styles A A B give the runs [0, 2) and [2, 3). The runs are in order, leave no gap and cover
  // every unit, unstyled ones included; runs_in_range() needs that order for its binary search.
  [[nodiscard]] std::vector<HighlightRun> runs() const {
    std::vector<HighlightRun> out;
    for (std::size_t at = 0; at < styles_.size(); ++at) {
      if (!out.empty() && out.back().style == styles_[at]) {
        out.back().range.end = at + 1;
      } else {
        out.push_back({{at, at + 1}, styles_[at]});
      }
    }
    return out;
  }

 private:
  std::vector<HighlightStyle> styles_;
};

// The styled text, one style per code unit, and the note's line geometry.
class Canvas : public StyledUnits {
 public:
  // Keeps a reference, so the document must outlive the canvas. The target length may differ from
  // what the document's lines add up to; apply() drops whatever falls outside it.
  Canvas(const ParsedMarkdownDocument& document, std::size_t target_length)
      : StyledUnits(target_length), document_(document) {}

  [[nodiscard]] std::size_t line_count() const noexcept { return document_.lines.size(); }
  [[nodiscard]] std::u16string_view line(std::size_t index) const { return document_.lines[index]; }
  // A line the starts don't reach counts as starting at 0.
  [[nodiscard]] std::size_t line_start(std::size_t index) const noexcept {
    return index < document_.line_starts_utf16.size() ? document_.line_starts_utf16[index] : 0;
  }

  void apply_whole_line(const AttributeSet& set, std::size_t index) {
    apply(set, line_start(index), line(index).size());
  }

  // The prefix range is as long as the parser's normalised prefix, not the
  // markup as written, so a tab-indented item colours a little of its text.
  void apply_prefix(const AttributeSet& set, std::size_t index, std::u16string_view prefix) {
    // Without the cap, a prefix longer than its line would colour the start of the next line.
    apply(set, line_start(index), std::min(prefix.size(), line(index).size()));
  }

 private:
  const ParsedMarkdownDocument& document_;
};

// One line alone, as its own note: line 0, starting at 0.
class LineCanvas : public StyledUnits {
 public:
  // Holds only a view of the line, whose text must stay alive as long as the canvas.
  explicit LineCanvas(std::u16string_view line) : StyledUnits(line.size()), line_(line) {}

  // This and the next two members mirror Canvas, so that the templates below take either; the
  // index is ignored because there is just one line.
  [[nodiscard]] std::size_t line_count() const noexcept { return 1; }
  [[nodiscard]] std::u16string_view line(std::size_t) const { return line_; }
  [[nodiscard]] std::size_t line_start(std::size_t) const noexcept { return 0; }

  void apply_whole_line(const AttributeSet& set, std::size_t index) { apply(set, 0, line(index).size()); }
  void apply_prefix(const AttributeSet& set, std::size_t index, std::u16string_view prefix) {
    apply(set, 0, std::min(prefix.size(), line(index).size()));
  }

 private:
  std::u16string_view line_;
};

// The backticks a line starts with, after its leading white space.
std::size_t fence_run(std::u16string_view line) {
  const std::u16string_view trimmed = patterns::trim_horizontal_space(line);
  // "```cpp" gives 3. When nothing but backticks is left the search finds no end and the whole
  // length counts, which is 0 for a blank line.
  const std::size_t run = trimmed.find_first_not_of(u'`');
  return run == std::u16string_view::npos ? trimmed.size() : run;
}

// Both code blocks and tables: a start outside the lines is skipped, an end
// past them stops at the last line.
template <class AnyCanvas, class StyleLine>
void for_block_lines(const AnyCanvas& canvas, std::size_t start_line, std::size_t end_line, StyleLine style_line) {
  // Also returns for a canvas without lines, so that line_count() - 1 below can't wrap.
  if (end_line < start_line || start_line >= canvas.line_count()) return;
  const std::size_t last = std::min(end_line, canvas.line_count() - 1);
  for (std::size_t index = start_line; index <= last; ++index) style_line(index);
}

template <class AnyCanvas>
void style_table_line(AnyCanvas& canvas, std::size_t index, bool header, bool separator) {
  // Whole-line styles come first and the pipes last; the other way round the header's style would
  // cover its dimmed pipes.
  if (header) canvas.apply_whole_line(kTableHeader, index);
  if (separator) canvas.apply_whole_line(kMarker, index);
  const std::size_t start = canvas.line_start(index);
  for (const std::size_t offset : table_pipe_offsets(canvas.line(index))) canvas.apply(kMarker, start + offset, 1);
}

void style_table(Canvas& canvas, const MarkdownTableBlock& table) {
  for_block_lines(canvas, table.start_line, table.end_line, [&](std::size_t index) {
    // The table's first line is its header and the one after it the separator; every later line
    // only has its pipes dimmed.
    style_table_line(canvas, index, index == table.start_line, index == table.start_line + 1);
  });
}

// The block's own fences are markup: dimmed, on the code background.
template <class AnyCanvas>
void style_code_line(AnyCanvas& canvas, std::size_t index, bool fence) {
  // The order matters: the marker's font and colour must replace the code ones, while the
  // background set here stays.
  canvas.apply_whole_line(kCode, index);
  if (fence) canvas.apply_whole_line(kMarker, index);
}

template <class AnyCanvas>
void style_image(AnyCanvas& canvas, std::size_t index) {
  canvas.apply_whole_line(base_font_in(MarkdownColorRole::MdLink), index);
  // Built once, on first use, and then shared by all calls. In "![cat](a.png)" it matches [0, 2),
  // [5, 7) and [12, 13), leaving the description and the target in the link colour.
  static const IcuRegex image_markers(u"!\\[|\\]\\(|\\)");
  const std::size_t start = canvas.line_start(index);
  for (const RegexMatch& match : image_markers.find_all(canvas.line(index))) {
    canvas.apply(kMarker, start + match.whole.begin, match.whole.length());
  }
}

// A block of one line (any but a fenced block or a table).
template <class AnyCanvas>
void style_line_block(AnyCanvas& canvas, const MarkdownBlockNode& block, std::size_t first) {
  // Paragraphs and empty lines get nothing here, and list items and quotes only have their prefix
  // coloured, so their text keeps the default style until the inline layer.
  std::visit(Overloaded{
                 [](const MarkdownEmptyBlock&) {},
                 [](const MarkdownParagraphBlock&) {},
                 [&](const MarkdownHeadingBlock& heading) {
                   canvas.apply_prefix(kMarker, first, heading.prefix);
                   const std::size_t length = canvas.line(first).size();
                   // Guards the unsigned subtraction when the prefix is as long as the line or
                   // longer. For "## Plan" with the prefix "## ", units 0 to 2 are dimmed and 3 to
                   // 6 get the heading style.
                   if (heading.prefix.size() < length) {
                     canvas.apply(kHeading, canvas.line_start(first) + heading.prefix.size(),
                                  length - heading.prefix.size());
                   }
                 },
                 [&](const MarkdownCheckboxBlock& box) {
                   canvas.apply_prefix(base_font_in(box.checked ? MarkdownColorRole::MdCheckboxDone
                                                                : MarkdownColorRole::MdCheckboxTodo),
                                       first, box.prefix);
                 },
                 [&](const MarkdownBulletBlock& item) {
                   canvas.apply_prefix(base_font_in(MarkdownColorRole::MdListMarker), first, item.prefix);
                 },
                 [&](const MarkdownNumberedBlock& item) {
                   canvas.apply_prefix(base_font_in(MarkdownColorRole::MdListMarker), first, item.prefix);
                 },
                 [&](const MarkdownBlockquoteBlock& quote) {
                   canvas.apply_prefix(base_font_in(MarkdownColorRole::MdBlockquote), first, quote.prefix);
                 },
                 [&](const MarkdownCalloutBlock& callout) {
                   canvas.apply_prefix(base_font_in(MarkdownColorRole::MdBlockquote), first, callout.prefix);
                 },
                 [&](const MarkdownFootnoteDefinitionBlock& footnote) {
                   canvas.apply_prefix(base_font_in(MarkdownColorRole::MdLink), first, footnote.prefix);
                 },
                 [&](const MarkdownHorizontalRuleBlock&) {
                   canvas.apply_whole_line(base_font_in(MarkdownColorRole::MdBlockquote), first);
                 },
                 [&](const MarkdownCodeBlock&) {},
                 [&](const MarkdownCodeLineBlock&) { canvas.apply_whole_line(kCode, first); },
                 [&](const MarkdownTableBlock&) {},
                 [&](const MarkdownImageBlock&) { style_image(canvas, first); },
             },
             block);
}

void apply_block_layer(Canvas& canvas, const ParsedMarkdownDocument& document) {
  for (const MarkdownBlockNode& block : document.blocks) {
    const std::size_t first = first_line(block);
    // A block that starts past the last line has no text to style, and style_line_block() indexes
    // the lines without a check of its own.
    if (first >= canvas.line_count()) continue;
    if (const auto* code = std::get_if<MarkdownCodeBlock>(&block)) {
      // The opening run decides what counts as a fence: below 3 no line of the block is dimmed.
      // After an opening run of 4, a last line with only 3 backticks stays code, as does the last
      // line of code in a block that was never closed.
      const std::size_t opening =
          code->start_line < canvas.line_count() ? fence_run(canvas.line(code->start_line)) : 0;
      for_block_lines(canvas, code->start_line, code->end_line, [&](std::size_t index) {
        // A shorter run inside a longer fence is code.
        const bool fence = opening >= 3 && (index == code->start_line ||
                                            (index == code->end_line && fence_run(canvas.line(index)) >= opening));
        style_code_line(canvas, index, fence);
      });
    } else if (const auto* table = std::get_if<MarkdownTableBlock>(&block)) {
      style_table(canvas, *table);
    } else {
      style_line_block(canvas, block, first);
    }
  }
}

template <class AnyCanvas>
void style_inline(AnyCanvas& canvas, std::size_t index) {
  // For "a **b** c" with a span of [2, 7) and content [4, 5), the markers are [2, 4) and [5, 7).
  // Where spans overlap, the later one's font and colours win.
  const std::u16string_view line = canvas.line(index);
  const std::size_t start = canvas.line_start(index);
  const auto apply_within_line = [&](const AttributeSet& set, std::size_t begin, std::size_t end) {
    // Drops a reversed range, whose unsigned length would wrap, and one that runs past the line,
    // which would style the next line's text.
    if (begin > end || end > line.size()) return;
    canvas.apply(set, start + begin, end - begin);
  };
  for (const MarkdownSpan& span : parse_inline(line)) {
    apply_within_line(kMarker, span.range.begin, span.content_range.begin);
    apply_within_line(kMarker, span.content_range.end, span.range.end);
    apply_within_line(inline_content_set(span.style.kind), span.content_range.begin, span.content_range.end);
  }
}

void apply_inline_layer(Canvas& canvas, const ParsedMarkdownDocument& document) {
  // Markup inside code is code.
  std::set<std::size_t> skipped = document.fenced_code_lines;
  for (const MarkdownBlockNode& block : document.blocks) {
    // Single code lines are added to the fenced ones here, since the document's set is copied and
    // must not change. Table, heading and image lines aren't added by this loop.
    if (const auto* code_line = std::get_if<MarkdownCodeLineBlock>(&block)) skipped.insert(code_line->line_index);
  }

  for (std::size_t index = 0; index < canvas.line_count(); ++index) {
    if (skipped.contains(index)) continue;
    style_inline(canvas, index);
  }
}

}  // namespace highlighter_detail

MarkdownHighlight highlight_markdown(std::u16string_view text) {
  // Passes the text's own length, so the runs cover exactly this text.
  return highlight_markdown(parse_document(text), text.size());
}

MarkdownHighlight highlight_markdown(const ParsedMarkdownDocument& document, std::size_t target_length) {
  highlighter_detail::Canvas canvas(document, target_length);
  // The block layer must come first. In "# a **b**" it makes everything after the prefix
  // heading-styled, and the inline layer then recolours "b" and dims its asterisks; swapped, the
  // heading would cover both.
  highlighter_detail::apply_block_layer(canvas, document);
  highlighter_detail::apply_inline_layer(canvas, document);

  MarkdownHighlight highlight;
  highlight.runs = canvas.runs();
  highlight.lines.reserve(document.lines.size());
  for (std::size_t index = 0; index < document.lines.size(); ++index) {
    const std::size_t start = canvas.line_start(index);
    // These ranges come from the document and aren't cut to target_length; runs_in_range() copes
    // with one that reaches past the last run.
    highlight.lines.push_back({start, start + document.lines[index].size()});
  }
  return highlight;
}

// Lines must be given in order, each with the `after` state returned for the one before it. `next`
// is empty for the last line, which matters for an unclosed fence below.
MarkdownLineHighlight highlight_markdown_line(MarkdownLineState before, std::u16string_view line,
                                              std::optional<std::u16string_view> next) {
  using Role = MarkdownLineReading::Role;
  MarkdownLineReading reading = read_markdown_line(before, line, next);
  highlighter_detail::LineCanvas canvas(line);
  bool inline_markup = true;
  switch (reading.role) {
    case Role::line:
      // Only this role reads `block`, which must hold a value here.
      highlighter_detail::style_line_block(canvas, *reading.block, 0);
      // Keeps markup in a code line plain, as apply_inline_layer() does by skipping such lines.
      inline_markup = !std::holds_alternative<MarkdownCodeLineBlock>(*reading.block);
      break;
    case Role::fence_open:
      highlighter_detail::style_code_line(canvas, 0, true);
      inline_markup = false;
      break;
    case Role::fence_code:
    case Role::fence_close: {
      // A fence never closed ends at the last line, which is dimmed when
      // it reads as a fence as long as the opening one.
      const bool fence = (reading.role == Role::fence_close || !next) &&
                         highlighter_detail::fence_run(line) >= reading.fence_length;
      highlighter_detail::style_code_line(canvas, 0, fence);
      inline_markup = false;
      break;
    }
    case Role::table_header:
    case Role::table_separator:
    case Role::table_body:
      // Inline markup stays on for table lines, so a bold cell is styled here too; its styles go
      // on after the dimmed pipes.
      highlighter_detail::style_table_line(canvas, 0, reading.role == Role::table_header,
                                           reading.role == Role::table_separator);
      break;
  }
  if (inline_markup) highlighter_detail::style_inline(canvas, 0);
  return {canvas.runs(), reading.after};
}

std::vector<HighlightRun> runs_in_range(const MarkdownHighlight& highlight, TextRange range) {
  std::vector<HighlightRun> out;
  if (range.end <= range.begin) return out;
  // Finds the first run that ends after the range begins. With runs [0, 4) and [4, 9) and the
  // range [3, 6) that is the first one, and the result is [0, 1) and [1, 3), counted from the
  // start of the range.
  auto run = std::upper_bound(highlight.runs.begin(), highlight.runs.end(), range.begin,
                              [](std::size_t offset, const HighlightRun& item) { return offset < item.range.end; });
  for (; run != highlight.runs.end() && run->range.begin < range.end; ++run) {
    // The first and last runs may stick out of the range, so both ends are cut before being
    // shifted.
    const std::size_t begin = std::max(run->range.begin, range.begin);
    const std::size_t end = std::min(run->range.end, range.end);
    out.push_back({{begin - range.begin, end - range.begin}, run->style});
  }
  return out;
}

std::vector<HighlightRun> runs_in_line(const MarkdownHighlight& highlight, std::size_t line) {
  // A line index past the end gives no runs rather than an error.
  if (line >= highlight.lines.size()) return {};
  return runs_in_range(highlight, highlight.lines[line]);
}

HighlightStyle highlight_style_at(const MarkdownHighlight& highlight, std::size_t offset) {
  // Asks for a range of one unit, so at most one run comes back. An offset past the text finds
  // none and gives the default style.
  const std::vector<HighlightRun> runs = runs_in_range(highlight, {offset, offset + 1});
  return runs.empty() ? HighlightStyle{} : runs.front().style;
}

std::vector<std::size_t> table_pipe_offsets(std::u16string_view line) {
  std::vector<std::size_t> offsets;
  // Set by a backslash and used up by the next whole character, whatever it is: in "a \| b | c"
  // only the pipe at 7 counts.
  bool escaped = false;
  std::size_t open_code_run = 0;  // the opening backticks' count; 0 outside a code span
  std::size_t at = 0;
  // Markup characters count only when they stand alone, as the table reader
  // splits its cells.
  const auto is_lone = [&](std::size_t where, char16_t wanted) {
    // A pipe followed by a combining accent is one longer character and so is no cell border.
    return where < line.size() && line[where] == wanted && patterns::next_character(line, where) == where + 1;
  };
  while (at < line.size()) {
    const std::size_t end = patterns::next_character(line, at);
    // Tested before the code span, so a backslash inside backticks also hides the character after
    // it.
    if (escaped) {
      escaped = false;
    } else if (is_lone(at, u'\\')) {
      escaped = true;
    } else if (is_lone(at, u'`')) {
      std::size_t run_end = end;
      while (is_lone(run_end, u'`')) ++run_end;
      const std::size_t run = run_end - at;
      if (open_code_run == 0) {
        open_code_run = run;
      } else if (open_code_run == run) {
        open_code_run = 0;
      }
      // Jumps over the whole run, or its remaining backticks would be counted again as a shorter
      // run.
      at = run_end;
      continue;
    } else if (open_code_run == 0 && is_lone(at, u'|')) {
      offsets.push_back(at);
    }
    at = end;
  }
  return offsets;
}

}  // namespace mw::markdown
