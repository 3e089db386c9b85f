#pragma once

// Texts strung together from pieces of markdown syntax, the same text for
// the same number on every run: every mix of delimiters, line prefixes,
// entities, NUL bytes, stray bytes and multi-byte characters.

#include <cstdint>
#include <string>
#include <string_view>

namespace mw::markdown::test {

inline std::string mixed_syntax(std::uint32_t number) {
  static constexpr std::string_view pieces[] = {
      "*",   "**",   "_",  "~~",    "~",     "`",    "``",    "```",      "~~~",   "[",      "](",    ")",      "]",
      "![",  "<",    ">",  "> ",    "# ",    "## ",  "- ",    "+ ",       "1. ",   "3) ",    "[ ] ",  "[x] ",   "|",
      "---", "===",  "\n", "\n\n",  "    ",  "  ",   "\t",    "\r\n",     "&amp;", "&#233;", "&copy", ";",      "\\",
      "é",   "漢字", "a",  "word ", "<!-- ", " -->", "<div>", "http://x", "\"t\"", "(",      "\xC3",  {"\0", 1}};
  std::uint32_t seed = number * 2654435761u + 62;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  std::string text;
  const std::size_t length = 1 + next() % 40;
  for (std::size_t i = 0; i < length; ++i) text += pieces[next() % std::size(pieces)];
  return text;
}

}  // namespace mw::markdown::test
