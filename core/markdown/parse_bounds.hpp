#pragma once

// What the parser is handed for a text, so that its work stays in
// proportion to the text's length. The parser in use has four kinds of
// work that can outgrow its input, each counted here before the parse:
//
// - a scan for a closer that never comes: each inline HTML opener ("<?",
//   "<!X", "<![CDATA[", "<!--") left unclosed is read to the end of its
//   paragraph, so a paragraph of them is read once per opener;
// - a walk back over waiting openers: each link that closes walks back
//   over every image opener ("![") still waiting for its "]";
// - a walk up the open containers: every line costs the depth of the
//   block quotes and list items open around it, and a line read lazily
//   into a paragraph keeps them all open for two bytes;
// - tables: every row is filled out to its header's width, a row's cells
//   cost in the square of their number, and a delimiter row under a
//   paragraph reads the paragraph again.
//
// Where a text would cost more than a bound in proportion to its bytes,
// the parser reads a copy in which the openers or markers that cost the
// most are another byte, one the text does not hold (the construct is
// then plain text), or, for tables, reads it without tables. A bound
// holds for every ordinary note; only the pathological shapes reach one.
// The copy has the text's length, so every position in it is the text's.
//
// Lines end where the parser ends them: at "\r\n", "\n" or "\r".

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace mw::markdown::detail {

struct ParserInput {
  // The text the parser reads: empty when it is the given text itself.
  std::string text;
  // For each byte of `text` that stands for another, the given text's
  // byte; 0 for every other byte.
  std::array<char, 128> original{};
  bool tables = true;

  [[nodiscard]] bool rewritten() const noexcept { return !text.empty(); }
};

// The most block quotes and list items a line may open or continue
// (counting two columns of indentation as one item); a marker past them
// is text.
inline constexpr std::size_t max_container_levels = 32;

[[nodiscard]] ParserInput bounded_parser_input(std::string_view text);

// `text` with every byte that stands for another given back: a literal the
// parser read from a rewritten copy, as the given text has it.
[[nodiscard]] std::string as_given(std::string_view text, const ParserInput& input);

}  // namespace mw::markdown::detail
