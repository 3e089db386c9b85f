/*
 * Checks IcuRegex against short, hand-counted texts: look-around, groups, whole-text matching,
 * repeated search, a pattern that fails to compile, and one object shared by threads. A pattern is
 * compiled once and then asked for one match, a yes or no, or a list of matches. Ranges leave out
 * their end and count UTF-16 code units, so expected numbers must be counted that way and not in
 * characters.
 */
#include "core/markdown/icu_regex.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace mw::markdown {
namespace {

TEST(MarkdownIcuRegex, LooksAroundAndCountsUtf16) {
  const IcuRegex bold(u"(?<!\\*)\\*\\*(?!\\s)(.+?)(?<!\\s)\\*\\*(?!\\*)");
  ASSERT_TRUE(bold.valid());
  const std::u16string text = u"\U0001F600 **bold** and more";
  const auto found = bold.find(text);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->whole, (TextRange{3, 11})) << "the emoji is two code units";
  EXPECT_EQ(found->group(1), (TextRange{5, 9}));
  const IcuRegex unescaped_star(u"(?<!\\\\)\\*");
  const auto star = unescaped_star.find(u"\\* *");
  ASSERT_TRUE(star);
  EXPECT_EQ(star->whole.begin, 3U) << "the escaped star is passed over";
}

TEST(MarkdownIcuRegex, GroupsThatTakeNoPartAreNone) {
  const IcuRegex either(u"(a)|(b)");
  const auto found = either.find(u"b");
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->group(1));
  EXPECT_EQ(found->group(2), (TextRange{0, 1}));
  EXPECT_FALSE(found->group(3)) << "past the last group";
}

TEST(MarkdownIcuRegex, WholeMatchesDollarBeforeAFinalTerminatorAndFindAll) {
  const IcuRegex heading(u"#{1,6}\\s+.*$");
  EXPECT_TRUE(heading.matches(u"## Title"));
  EXPECT_FALSE(heading.matches(u"##Title"));
  const IcuRegex word(u"\\w+");
  const auto all = word.find_all(u"one two  three");
  ASSERT_EQ(all.size(), 3U);
  EXPECT_EQ(all[2].whole, (TextRange{9, 14}));
  // Empty matches are found at 0, 1 and 2, the last at the end of the text; a search that did not
  // step on after an empty match would stay at 0 for good.
  const IcuRegex empty(u"x*");
  EXPECT_EQ(empty.find_all(u"ab").size(), 3U) << "empty matches move on";
}

TEST(MarkdownIcuRegex, APatternThatDoesNotCompileNeverMatches) {
  const IcuRegex broken(u"(unclosed");
  EXPECT_FALSE(broken.valid());
  EXPECT_FALSE(broken.matches(u"(unclosed"));
  EXPECT_FALSE(broken.find(u"(unclosed"));
  EXPECT_TRUE(broken.find_all(u"(unclosed").empty());
}

TEST(MarkdownIcuRegex, OnePatternSearchesFromManyThreads) {
  static const IcuRegex digits(u"\\d+");
  std::vector<std::thread> threads;
  // Each thread writes just its own slot, so no lock is needed. The text holds three runs of
  // digits, and 500 rounds give 1500.
  std::vector<int> found(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &found] {
      for (int round = 0; round < 500; ++round) found[t] += static_cast<int>(digits.find_all(u"a1 b22 c333").size());
    });
  }
  for (auto& thread : threads) thread.join();
  for (int count : found) EXPECT_EQ(count, 1500);
}

}  // namespace
}  // namespace mw::markdown
