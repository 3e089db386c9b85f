/*
 * Builds the list of texts that property tests loop over, short generated ones first, then whole
 * files and their lines. Nothing is filtered out, so a test must cope with the empty text,
 * repeated texts and unbalanced markers. Reading the files needs MW_SOURCE_DIR to name the source
 * tree.
 */
#pragma once

// Inline texts to check properties over: every sequence of up to three
// pieces of markup, plain text, escapes, emoji and combining marks, and the
// lines of the repository's markdown files.

#include "core/markdown/inline_parser.hpp"
#include "core/text/utf16.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mw::markdown::inline_corpus {

inline std::vector<std::u16string> texts() {
  static const std::array<std::u16string_view, 18> pieces{
      u"**b**",   u"*i*", u"_u_", u"__", u"`c`", u"~~s~~", u"[t](x.y)", u"\\*", u"\U0001F600",
      u"e\u0301", u"*",   u"_",   u" ",  u"\n",  u"a",     u"***",      u"[",   u"](/g)",
  };
  std::vector<std::u16string> out{u""};
  // The empty text and the 18 + 324 + 5832 sequences make 6175 texts; some are equal, as "*" three
  // times gives the piece "***". One more piece would add over a thousand.
  for (const auto first : pieces) {
    out.emplace_back(first);
    for (const auto second : pieces) {
      out.push_back(std::u16string(first) + std::u16string(second));
      for (const auto third : pieces)
        out.push_back(std::u16string(first) + std::u16string(second) + std::u16string(third));
    }
  }
  const std::filesystem::path root(MW_SOURCE_DIR);
  std::vector<std::filesystem::path> files{root / "README.md"};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root / "tests" / "fixtures")) {
    if (entry.is_regular_file() && entry.path().extension() == ".md") files.push_back(entry.path());
  }
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    EXPECT_TRUE(in) << file;
    std::stringstream content;
    content << in.rdbuf();
    const std::u16string text = utf16::from_utf8(content.str());
    out.push_back(text);
    std::size_t start = 0;
    for (std::size_t end = text.find(u'\n'); end != std::u16string::npos;
         start = end + 1, end = text.find(u'\n', start)) {
      out.push_back(text.substr(start, end - start));
    }
    // What follows the last line feed is a line too, and is empty when the file ends with one.
    out.push_back(text.substr(start));
  }
  return out;
}

// For failure messages.
inline std::string shown(std::u16string_view text) { return utf16::to_utf8(text); }

}  // namespace mw::markdown::inline_corpus
