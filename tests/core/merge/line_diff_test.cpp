// The line diff of version comparisons: its line forms, the order of a
// replaced block's lines, and minimality against a reference comparison.

#include "core/merge/line_diff.hpp"

#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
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

// What a diff says of its two texts: each rebuilt from its lines, and the
// number of lines of each kind.
struct Rebuilt {
  std::string from;
  std::string to;
  std::size_t common = 0;
  std::uint64_t plus = 0;
  std::uint64_t minus = 0;
};

// Also checks that every line ends in a line feed and that no "-" follows a
// "+" inside one run of changes.
Rebuilt rebuild(const LineDiff& diff) {
  Rebuilt out;
  char previous = ' ';
  for (const std::string& line : lines_of(diff.text)) {
    EXPECT_EQ(line.back(), '\n');
    const char sign = line[0];
    const std::string body = line.substr(1);
    if (sign == ' ') {
      out.from += body;
      out.to += body;
      ++out.common;
    } else if (sign == '-') {
      EXPECT_NE(previous, '+') << "a deletion after an addition in one run";
      out.from += body;
      ++out.minus;
    } else {
      EXPECT_EQ(sign, '+');
      out.to += body;
      ++out.plus;
    }
    previous = sign;
  }
  EXPECT_EQ(diff.additions, out.plus);
  EXPECT_EQ(diff.deletions, out.minus);
  return out;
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
    const Rebuilt rebuilt = rebuild(diff_lines(from, to));
    EXPECT_EQ(rebuilt.from, with_final_line_feed(from));
    EXPECT_EQ(rebuilt.to, with_final_line_feed(to));
    EXPECT_EQ(rebuilt.common, lcs_length(lines_of(from), lines_of(to)));
  }
}

// The longest common subsequence's length in two rows of memory, for texts
// too long for the table above.
std::size_t long_lcs_length(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::size_t> above(b.size() + 1, 0);
  std::vector<std::size_t> row(b.size() + 1, 0);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      row[j] = a[i - 1] == b[j - 1] ? above[j - 1] + 1 : std::max(above[j], row[j - 1]);
    }
    std::swap(above, row);
  }
  return above[b.size()];
}

// A long note edited in many places keeps its minimal diff: the comparison's
// bound is far above what ordinary edits cost.
TEST(LineDiff, ManyEditsOfALongNoteStayMinimal) {
  std::mt19937 random(20270105);
  std::vector<std::string> from;
  for (int k = 0; k < 3000; ++k) from.push_back("line " + std::to_string(random() % 400) + "\n");
  std::vector<std::string> to = from;
  for (int edit = 0; edit < 300; ++edit) {
    const std::size_t at = random() % to.size();
    if (edit % 3 == 0) {
      to.erase(to.begin() + static_cast<std::ptrdiff_t>(at));
    } else if (edit % 3 == 1) {
      to.insert(to.begin() + static_cast<std::ptrdiff_t>(at), "new " + std::to_string(random() % 400) + "\n");
    } else {
      to[at] = "line " + std::to_string(random() % 400) + "\n";
    }
  }
  std::string from_text;
  std::string to_text;
  for (const std::string& line : from) from_text += line;
  for (const std::string& line : to) to_text += line;
  const Rebuilt rebuilt = rebuild(diff_lines(from_text, to_text));
  EXPECT_EQ(rebuilt.from, from_text);
  EXPECT_EQ(rebuilt.to, to_text);
  EXPECT_EQ(rebuilt.common, long_lcs_length(from, to));
}

// Shapes whose minimal diff costs the comparison time quadratic in the
// lines: every line shared, in another order.
struct CostlyShape {
  const char* name;
  std::string (*from)(std::size_t n);
  std::string (*to)(std::size_t n);
};

std::string copies_of(std::string_view line, std::size_t n) {
  std::string text;
  text.reserve(line.size() * n);
  for (std::size_t k = 0; k < n; ++k) text += line;
  return text;
}
std::string a_then_b(std::size_t n) { return copies_of("a\n", n) + copies_of("b\n", n); }
std::string b_then_a(std::size_t n) { return copies_of("b\n", n) + copies_of("a\n", n); }
std::string a_and_b_in_turn(std::size_t n) { return copies_of("a\nb\n", n); }

const CostlyShape costly_shapes[] = {
    {"a then b, to b then a", a_then_b, b_then_a},
    {"b then a, to a then b", b_then_a, a_then_b},
    {"a then b, to a and b in turn", a_then_b, a_and_b_in_turn},
    {"a and b in turn, to a then b", a_and_b_in_turn, a_then_b},
};

double cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The least of a few runs, which a loaded machine moves least.
double least_seconds(const std::string& from, const std::string& to) {
  double least = 1e9;
  for (int run = 0; run < 3; ++run) {
    const double start = cpu_seconds();
    const LineDiff diff = diff_lines(from, to);
    least = std::min(least, cpu_seconds() - start);
    EXPECT_FALSE(diff.text.empty());
  }
  return least;
}

// Four times the lines cost about four times the time, not sixteen: the
// ratio has room for a loaded machine, not for a quadratic comparison.
TEST(LineDiff, CostGrowsInProportionToTheTexts) {
  for (const CostlyShape& shape : costly_shapes) {
    SCOPED_TRACE(shape.name);
    const std::size_t small = 16'384;
    const std::size_t large = 4 * small;
    const double small_seconds = least_seconds(shape.from(small), shape.to(small));
    const double large_seconds = least_seconds(shape.from(large), shape.to(large));
    EXPECT_LT(large_seconds, 9 * std::max(small_seconds, 1e-3))
        << small_seconds << " s for " << small << " lines a half, " << large_seconds << " s for " << large;
  }
}

// Past the comparison's bound the diff is coarser but still a diff: both
// texts come back from it, in its order and with its counts.
TEST(LineDiff, PastItsBoundADiffStillGivesBothTextsBack) {
  for (const CostlyShape& shape : costly_shapes) {
    SCOPED_TRACE(shape.name);
    const std::string from = shape.from(250'000);
    const std::string to = shape.to(250'000);
    const LineDiff diff = diff_lines(from, to);
    const Rebuilt rebuilt = rebuild(diff);
    EXPECT_EQ(rebuilt.from, from);
    EXPECT_EQ(rebuilt.to, to);
  }
}

// Past the bound, what lines up near at hand still lines up: "abc" against
// "acb" repeated, whose minimal diff keeps two lines of every three, keeps
// nearly as many, where marking the whole stretch changed would show every
// line changed.
TEST(LineDiff, PastItsBoundTheLinesThatLineUpNearbyStayCommon) {
  std::string from;
  std::string to;
  const std::size_t blocks = 150'000;
  for (std::size_t k = 0; k < blocks; ++k) {
    from += "a\nb\nc\n";
    to += "a\nc\nb\n";
  }
  const LineDiff diff = diff_lines(from, to);
  const Rebuilt rebuilt = rebuild(diff);
  EXPECT_EQ(rebuilt.from, from);
  EXPECT_EQ(rebuilt.to, to);
  // The fewest are one line of three on each side; every line is three.
  EXPECT_LT(diff.deletions, blocks + blocks / 10);
  EXPECT_LT(diff.additions, blocks + blocks / 10);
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
