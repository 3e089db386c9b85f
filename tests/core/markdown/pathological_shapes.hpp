/*
 * Builds stress inputs on demand: shapes() hands out a table of named generators, and no text
 * exists until a caller runs a row's make with a byte target. Most rows only choose the pieces for
 * repeated_to, nested_then or wide_table, which do the growing. with_line_endings can then rewrite
 * the finished text, so a generator needs to know only about line feeds.
 */
#pragma once

// Markdown texts of the shapes that once cost a parser time or memory in
// the square of their length (or worse): the parser library's own list of
// pathological inputs, its later advisories, and what the fuzzers and the
// terminal UI found. Each is made at any length with line feeds; the line
// ending is a separate choice. The shape tests and the terminal UI's
// benchmark share them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mw::markdown::pathological {

struct Shape {
  std::string_view name;
  // A plain function pointer, so a row's lambda can't capture anything and the text depends on the
  // byte count alone. That count is a target: the result may run somewhat past it.
  std::string (*make)(std::size_t bytes);
  // Rows that leave this out count as having line endings, so set it only when no piece, head or
  // tail holds a line feed.
  bool one_line = false;  // holds no line ending, so every ending gives the same text
};

// `piece` again and again after `head`, to about `bytes` with `tail`.
inline std::string repeated_to(std::size_t bytes, std::string_view piece, std::string_view head = {},
                               std::string_view tail = {}) {
  std::string text(head);
  // The last piece can overshoot by less than its own length, so this one reservation suffices
  // unless head and tail alone are longer. With 10 bytes and "a_ ", four pieces give 12. The piece
  // must not be empty, or the loop below could never reach its target.
  text.reserve(bytes + piece.size());
  while (text.size() + tail.size() < bytes) text += piece;
  text += tail;
  return text;
}

// `opener` `depth` times on the first line (about an eighth of the bytes),
// then `line` again and again.
inline std::string nested_then(std::size_t bytes, std::string_view opener, std::string_view line) {
  // Both the depth and the number of later lines grow with the byte count, so a parser that walks
  // all open containers for each line does quadratic work. For 800 bytes, ">" is nested 100 deep
  // and "- " 50 deep.
  std::string text;
  while (text.size() < bytes / 8) text += opener;
  text += "a\n";
  while (text.size() < bytes) text += line;
  return text;
}

// A header of a cell for every eight bytes over rows of one cell each.
inline std::string wide_table(std::size_t bytes, std::string_view delimiter_cell) {
  std::string text;
  // At 800 bytes this gives 100 columns. With "-|" the header and delimiter rows take 201 bytes
  // each, leaving 398 for 199 rows of "x"; a parser that fills short rows up to the header's width
  // then makes 19900 cells from those few bytes.
  const std::size_t cells = bytes / 8;
  for (std::size_t i = 0; i < cells; ++i) text += "x|";
  text += "\n";
  // The delimiter row gets as many cells as the header, since the table syntax accepts the pair
  // only when the two counts agree.
  for (std::size_t i = 0; i < cells; ++i) text += delimiter_cell;
  text += "\n";
  while (text.size() < bytes) text += "x\n";
  return text;
}

// The table is built on the first call and shared by reference from then on, so references to its
// rows stay valid for the rest of the run.
inline const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all{
      {"nested_emphasis",
       [](std::size_t bytes) {
         // Openers fill the first half and closers the second, seven bytes a step on both sides,
         // so the nesting deepens with the length.
         std::string text;
         while (text.size() < bytes / 2) text += "*a **a ";
         text += "b";
         while (text.size() < bytes) text += " a** a*";
         return text;
       },
       true},
      {"emphasis_closers", [](std::size_t bytes) { return repeated_to(bytes, "a_ "); }, true},
      {"emphasis_openers", [](std::size_t bytes) { return repeated_to(bytes, "_a "); }, true},
      {"mismatched_emphasis", [](std::size_t bytes) { return repeated_to(bytes, "*a_ "); }, true},
      {"emphasis_multiple_of_three", [](std::size_t bytes) { return repeated_to(bytes, "c* ", "a**b"); }, true},
      {"emphasis_kinds_mixed", [](std::size_t bytes) { return repeated_to(bytes, "*_"); }, true},
      {"strikethrough_openers", [](std::size_t bytes) { return repeated_to(bytes, "~~a "); }, true},
      {"link_closers", [](std::size_t bytes) { return repeated_to(bytes, "a]"); }, true},
      {"link_openers", [](std::size_t bytes) { return repeated_to(bytes, "[a"); }, true},
      {"link_openers_and_emphasis_closers", [](std::size_t bytes) { return repeated_to(bytes, "[ a_"); }, true},
      {"brackets_and_parentheses", [](std::size_t bytes) { return repeated_to(bytes, "[ (]("); }, true},
      {"image_openers_before_links", [](std::size_t bytes) { return repeated_to(bytes, "![[]()"); }, true},
      {"nested_brackets",
       [](std::size_t bytes) { return std::string(bytes / 2, '[') + "a" + std::string(bytes / 2, ']'); }, true},
      {"backtick_runs",
       [](std::size_t bytes) {
         std::string text;
         // Each run is one backtick longer than the last, so no run finds a partner of equal
         // length to close a code span. The lengths add up quickly: 1000 bytes hold only 44 runs.
         for (std::size_t run = 1; text.size() < bytes; ++run) text += "e" + std::string(run, '`');
         return text;
       },
       true},
      {"unclosed_links_with_pointy_destinations", [](std::size_t bytes) { return repeated_to(bytes, "[a](<b"); }, true},
      {"unclosed_links", [](std::size_t bytes) { return repeated_to(bytes, "[a](b"); }, true},
      {"unclosed_autolinks", [](std::size_t bytes) { return repeated_to(bytes, "<http://a <a@b "); }, true},
      {"unclosed_comments", [](std::size_t bytes) { return repeated_to(bytes, "a <!-- "); }, true},
      {"unclosed_processing_instructions", [](std::size_t bytes) { return repeated_to(bytes, "a <? "); }, true},
      {"unclosed_declarations", [](std::size_t bytes) { return repeated_to(bytes, "a <!A "); }, true},
      {"unclosed_cdata", [](std::size_t bytes) { return repeated_to(bytes, "a <![CDATA[ "); }, true},
      {"character_references", [](std::size_t bytes) { return repeated_to(bytes, "&#"); }, true},
      {"processing_instructions_over_lines", [](std::size_t bytes) { return repeated_to(bytes, "a <?\n"); }},
      {"declarations_over_lines", [](std::size_t bytes) { return repeated_to(bytes, "a <!A\n"); }},
      {"processing_instructions_in_a_quote", [](std::size_t bytes) { return repeated_to(bytes, "> a <?\n"); }},
      {"many_references",
       [](std::size_t bytes) {
         std::string text;
         // Labels start at 1, so the "[0]" that fills the second half never has a definition, and
         // each use is a lookup that misses among all the others.
         for (std::size_t label = 1; text.size() < bytes / 2; ++label) text += "[" + std::to_string(label) + "]: u\n";
         return repeated_to(bytes, "[0] ", text);
       }},
      {"quotes_nested_on_one_line", [](std::size_t bytes) { return repeated_to(bytes, "> ", {}, "a"); }, true},
      {"quotes_nested_then_lazy_lines", [](std::size_t bytes) { return nested_then(bytes, ">", "a\n"); }},
      {"quotes_nested_then_quoted_lines", [](std::size_t bytes) { return nested_then(bytes, ">", "> a\n"); }},
      {"quotes_nested_then_indented_lines", [](std::size_t bytes) { return nested_then(bytes, ">", "    a\n"); }},
      {"lists_nested_on_one_line", [](std::size_t bytes) { return repeated_to(bytes, "- ", {}, "a"); }, true},
      {"lists_nested_then_lazy_lines", [](std::size_t bytes) { return nested_then(bytes, "- ", "a\n"); }},
      {"lists_nested_then_blank_lines", [](std::size_t bytes) { return nested_then(bytes, "- ", "\n"); }},
      {"ordered_lists_nested_then_lazy_lines", [](std::size_t bytes) { return nested_then(bytes, "1. ", "a\n"); }},
      {"quoted_lists_nested_then_lazy_lines", [](std::size_t bytes) { return nested_then(bytes, "> - ", "a\n"); }},
      {"lists_nested_by_indentation",
       [](std::size_t bytes) {
         std::string text;
         // A line at depth d takes 2d + 4 bytes, so the depth grows only with the square root of
         // the size: 1000 bytes reach 31 levels.
         for (std::size_t depth = 0; text.size() < bytes; ++depth) text += std::string(2 * depth, ' ') + "* a\n";
         return text;
       }},
      {"table_wider_than_its_rows", [](std::size_t bytes) { return wide_table(bytes, "-|"); }},
      {"table_wider_than_its_rows_vertical_tabs", [](std::size_t bytes) { return wide_table(bytes, "-\v|"); }},
      {"table_wider_than_its_rows_form_feeds", [](std::size_t bytes) { return wide_table(bytes, "\f-|"); }},
      {"tables_with_carriage_returns_and_vertical_tabs",
       [](std::size_t bytes) { return repeated_to(bytes, "aaa\rbbb\n-\v\n"); }},
      {"table_rows_wider_than_the_header",
       [](std::size_t bytes) { return repeated_to(bytes, std::string(1024, '|') + "\n", "a|b\n-|-\n"); }},
      {"table_header_of_many_pipes", [](std::size_t bytes) { return repeated_to(bytes, "|", {}, "\n-|-\n"); }},
      {"delimiter_rows_under_a_paragraph", [](std::size_t bytes) { return repeated_to(bytes, "a\n-|-\n"); }},
      {"delimiter_row_under_a_long_paragraph", [](std::size_t bytes) { return repeated_to(bytes, "x\n", {}, "|-\n"); }},
  };
  return all;
}

// `text` with every line feed made `ending`.
inline std::string with_line_endings(std::string_view text, std::string_view ending) {
  std::string out;
  // Enough for the worst case, a text of nothing but line feeds. Carriage returns already in the
  // text are kept as they are, which matters for the table shape that contains them.
  out.reserve(text.size() * ending.size());
  for (const char c : text) {
    if (c == '\n') {
      out += ending;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace mw::markdown::pathological
