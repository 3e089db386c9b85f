/*
 * Pins down how UTF-16 text is split into user-visible characters, and how Clusters maps between a
 * character's index and its code unit offset. Values past the end clamp to the end, and an empty
 * text gives zeros.
 */
#include "core/text/graphemes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mw::graphemes {
namespace {

TEST(Graphemes, WhatAReaderSeesAsOneCharacterIsOneCluster) {
  struct Case {
    const char* name;
    std::u16string text;
  } const cases[] = {
      {"a flag", u"\U0001F1E9\U0001F1EA"},
      {"a family emoji", u"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466"},
      {"e with a combining accent", u"e\u0301"},
      {"CR LF", u"\r\n"},
      {"a thumb with a skin tone", u"\U0001F44D\U0001F3FD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Clusters clusters(c.text);
    EXPECT_EQ(clusters.count(), 1U);
    EXPECT_EQ(clusters.boundaries(), (std::vector<std::size_t>{0, c.text.size()}));
    // With a neighbour on each side the total is three, so the sequence neither splits nor
    // swallows the letter next to it.
    EXPECT_EQ(count(u"a" + c.text + u"b"), 3U);
  }
}

TEST(Graphemes, OffsetsAndIndexesConvertBothWays) {
  // "a", a flag (4 units), "e" + accent (2 units), "z".
  const std::u16string text = u"a\U0001F1E9\U0001F1EAe\u0301z";
  const Clusters clusters(text);
  EXPECT_EQ(clusters.boundaries(), (std::vector<std::size_t>{0, 1, 5, 7, 8}));
  EXPECT_EQ(clusters.count(), 4U);
  EXPECT_EQ(clusters.offset_of(2), 5U);
  // Index 4 equals the count and gives the text's end, which is why four clusters have five
  // boundaries.
  EXPECT_EQ(clusters.offset_of(4), 8U);
  EXPECT_EQ(clusters.offset_of(99), 8U) << "past the end is the end";
  // An offset within a cluster rounds down: units 1 to 4 all belong to cluster 1.
  EXPECT_EQ(clusters.index_at(3), 1U) << "inside the flag";
  EXPECT_EQ(clusters.index_at(6), 2U) << "on the accent";
  EXPECT_EQ(clusters.index_at(8), 4U);
  EXPECT_EQ(clusters.index_at(50), 4U);
  EXPECT_TRUE(clusters.is_boundary(5));
  EXPECT_FALSE(clusters.is_boundary(6));
  EXPECT_TRUE(clusters.is_boundary(8));
}

TEST(Graphemes, AnEmptyTextHasNoClusters) {
  const Clusters clusters(u"");
  EXPECT_EQ(clusters.count(), 0U);
  EXPECT_EQ(clusters.offset_of(0), 0U);
  EXPECT_EQ(clusters.index_at(0), 0U);
}

}  // namespace
}  // namespace mw::graphemes
