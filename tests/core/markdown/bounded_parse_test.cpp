// Texts the parser would read in the square of their length: a table whose
// header is far wider than its rows, and image openers waiting before one
// link after another. Each is read in time and events in proportion to its
// bytes, and what they show keeps the source's characters.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "core/markdown/events.hpp"
#include "tests/support/child_deadline.hpp"

namespace mw::markdown::bounded_parse {
namespace {

std::string repeated(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

struct Counts {
  std::size_t events = 0;
  std::size_t cells = 0;
  std::size_t images = 0;
  std::string text;  // every Text event's text, in order
};

Counts count(std::string_view markdown) {
  Counts counts;
  EventSource source(markdown);
  while (const auto event = source.next()) {
    ++counts.events;
    if (event->kind == EventKind::Start && event->element.kind == ElementKind::TableCell) ++counts.cells;
    if (event->kind == EventKind::Start && event->element.kind == ElementKind::Image) ++counts.images;
    if (event->kind == EventKind::Text) counts.text += event->text;
  }
  return counts;
}

TEST(BoundedParse, AHeaderFarWiderThanItsRowsIsReadInProportionToTheText) {
  const std::string text = repeated("x|", 4000) + "\n" + repeated("-|", 4000) + "\n" + repeated("x\n", 990);
  EXPECT_EQ(test::failure_within(std::chrono::seconds(30),
                                 [&] {
                                   const Counts counts = count(text);
                                   return counts.events <= text.size() && counts.text.find("x|x|") != std::string::npos;
                                 }),
            "");
}

TEST(BoundedParse, TablesOfOrdinaryWidthAreStillTables) {
  EXPECT_GE(count("a|b\n-|-\nc|d\n").cells, 4u);
  const std::string wide = repeated("h|", 40) + "\n" + repeated("-|", 40) + "\n" + repeated(repeated("c|", 40) + "\n", 50);
  EXPECT_GE(count(wide).cells, 40u * 51u);
}

TEST(BoundedParse, ImageOpenersBeforeLinksAreReadInLinearTime) {
  const std::string text = repeated("![[]()", (1u << 20) / 6) + "\n";
  EXPECT_EQ(test::failure_within(std::chrono::seconds(10),
                                 [&] {
                                   // Each opener is shown as written.
                                   return count(text).text == repeated("![", (1u << 20) / 6);
                                 }),
            "");
}

TEST(BoundedParse, ImagesOfOrdinaryNotesAreStillImages) {
  EXPECT_EQ(count("![a](b) and ![c](d)\n\n" + repeated("![[]()", 10)).images, 2u);
  // A stretch of many openers past a blank line leaves the images above it.
  const Counts counts = count("![a](b)\n\n" + repeated("![[]()", 1000) + "\n\n![c](d) `![x]`\n");
  EXPECT_EQ(counts.images, 2u);
  EXPECT_NE(counts.text.find(repeated("![", 1000)), std::string::npos);
}

}  // namespace
}  // namespace mw::markdown::bounded_parse
