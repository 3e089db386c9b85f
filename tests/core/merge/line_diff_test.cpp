// The line diff of version comparisons: its line forms, the order of a
// replaced block's lines, and minimality against a reference comparison.

#include "core/merge/line_diff.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace mw::merge {
namespace {

struct DiffCase {
  const char* name;
  const char* from;
  const char* to;
  const char* diff;
  std::uint64_t additions;
  std::uint64_t deletions;
};

const DiffCase diff_cases[] = {
    {"a line appended", "one\n", "one\ntwo\n", " one\n+two\n", 1, 0},
    {"last lines differ without line feed", "same\nold", "same\nnew", " same\n-old\n+new\n", 1, 1},
    {"only the line feed differs", "text", "text\n", "-text\n+text\n", 1, 1},
    {"equal texts", "a\nb\nc", "a\nb\nc", " a\n b\n c\n", 0, 0},
    {"both empty", "", "", "", 0, 0},
    {"from empty", "", "x\ny", "+x\n+y\n", 2, 0},
    {"to empty", "x\ny\n", "", "-x\n-y\n", 0, 2},
    {"replaced block", "a\nb\nc\nd\n", "a\nX\nY\nd\n", " a\n-b\n-c\n+X\n+Y\n d\n", 2, 2},
    {"the terminator is part of the line", "a\r\nb\n", "a\nb\n", "-a\r\n+a\n b\n", 1, 1},
    {"a lone carriage return ends a line", "a\rb\rc", "a\rX\rc", " a\r-b\r+X\r c\n", 1, 1},
    {"CR LF is one terminator", "a\r\nb\r\n", "a\r\nc\r\n", " a\r\n-b\r\n+c\r\n", 1, 1},
    {"CR then LF of the next line", "a\r\n\n", "a\r\n", " a\r\n-\n", 0, 1},
    {"a final CR differs from none", "x\r", "x", "-x\r+x\n", 1, 1},
    {"final line feed added", "a\nb", "a\nb\n", " a\n-b\n+b\n", 1, 1},
    {"empty lines", "\n\n", "\n", " \n-\n", 0, 1},
    {"moved line", "a\nb\nc\n", "b\nc\na\n", "-a\n b\n c\n+a\n", 1, 1},
};

TEST(LineDiff, KnownCases) {
  for (const auto& c : diff_cases) {
    SCOPED_TRACE(c.name);
    const LineDiff diff = diff_lines(c.from, c.to);
    EXPECT_EQ(diff.text, c.diff);
    EXPECT_EQ(diff.additions, c.additions);
    EXPECT_EQ(diff.deletions, c.deletions);
  }
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size() - 1;
    lines.push_back(text.substr(start, end - start + 1));
    start = end + 1;
  }
  return lines;
}

std::size_t lcs_length(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::vector<std::size_t>> table(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      table[i][j] = a[i - 1] == b[j - 1] ? table[i - 1][j - 1] + 1 : std::max(table[i - 1][j], table[i][j - 1]);
    }
  }
  return table[a.size()][b.size()];
}

std::string with_final_line_feed(std::string text) {
  if (!text.empty() && text.back() != '\n') text.push_back('\n');
  return text;
}

// Random texts over a few distinct lines: the diff must rebuild both texts,
// keep exactly a longest common subsequence and never put "+" before "-"
// inside one run of changes.
TEST(LineDiff, RandomTextsGiveMinimalWellOrderedDiffs) {
  std::mt19937 random(20240506);
  const std::vector<std::string> pool = {"a\n", "b\n", "c\n", "d\n", "\n", "a", "b"};
  for (int round = 0; round < 400; ++round) {
    auto make = [&] {
      std::string text;
      const int count = static_cast<int>(random() % 14);
      for (int k = 0; k < count; ++k) {
        std::string line = pool[random() % pool.size()];
        if (line.back() != '\n' && k + 1 < count) line.push_back('\n');
        text += line;
      }
      return text;
    };
    const std::string from = make();
    const std::string to = make();
    SCOPED_TRACE("from=" + testing::PrintToString(from) + " to=" + testing::PrintToString(to));
    const LineDiff diff = diff_lines(from, to);

    std::string rebuilt_from;
    std::string rebuilt_to;
    std::size_t common = 0;
    std::uint64_t plus = 0;
    std::uint64_t minus = 0;
    char previous = ' ';
    for (const std::string& line : lines_of(diff.text)) {
      ASSERT_EQ(line.back(), '\n');
      const char sign = line[0];
      const std::string body = line.substr(1);
      if (sign == ' ') {
        rebuilt_from += body;
        rebuilt_to += body;
        ++common;
      } else if (sign == '-') {
        EXPECT_NE(previous, '+') << "a deletion after an addition in one run";
        rebuilt_from += body;
        ++minus;
      } else {
        ASSERT_EQ(sign, '+');
        rebuilt_to += body;
        ++plus;
      }
      previous = sign;
    }
    EXPECT_EQ(rebuilt_from, with_final_line_feed(from));
    EXPECT_EQ(rebuilt_to, with_final_line_feed(to));
    EXPECT_EQ(common, lcs_length(lines_of(from), lines_of(to)));
    EXPECT_EQ(diff.additions, plus);
    EXPECT_EQ(diff.deletions, minus);
  }
}

TEST(LineDiff, LargeDisjointTextsStayCheap) {
  std::string from;
  std::string to;
  for (int k = 0; k < 50000; ++k) {
    from += "old " + std::to_string(k) + "\n";
    to += "new " + std::to_string(k) + "\n";
  }
  const LineDiff diff = diff_lines(from, to);
  EXPECT_EQ(diff.deletions, 50000u);
  EXPECT_EQ(diff.additions, 50000u);
  EXPECT_EQ(diff.text.substr(0, 7), "-old 0\n");
}

}  // namespace
}  // namespace mw::merge
