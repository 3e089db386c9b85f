// Texts the parser would read in the square of their length: a table whose
// header is far wider than its rows, image openers waiting before one link
// after another, inline HTML never closed, containers nested deep over
// many lines, and every other shape of pathological_shapes.hpp on every
// line ending. Each is read in time and events in proportion to its bytes,
// what they show keeps the source's characters, and ordinary notes read
// as they always did.

#include <gtest/gtest.h>

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "core/markdown/events.hpp"
#include "core/markdown/parse_bounds.hpp"
#include "tests/core/markdown/pathological_shapes.hpp"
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
  std::size_t quotes = 0;
  std::size_t items = 0;
  std::size_t thematic_breaks = 0;
  std::string text;  // every Text event's text, in order
  std::string html;  // every Html event's text, in order
};

Counts count(std::string_view markdown) {
  Counts counts;
  EventSource source(markdown);
  while (const auto event = source.next()) {
    ++counts.events;
    if (event->kind == EventKind::Start && event->element.kind == ElementKind::TableCell) ++counts.cells;
    if (event->kind == EventKind::Start && event->element.kind == ElementKind::Image) ++counts.images;
    if (event->kind == EventKind::Start && event->element.kind == ElementKind::BlockQuote) ++counts.quotes;
    if (event->kind == EventKind::Start && event->element.kind == ElementKind::Item) ++counts.items;
    if (event->kind == EventKind::ThematicBreak) ++counts.thematic_breaks;
    if (event->kind == EventKind::Text) counts.text += event->text;
    if (event->kind == EventKind::Html) counts.html += event->text;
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
  const std::string wide =
      repeated("h|", 40) + "\n" + repeated("-|", 40) + "\n" + repeated(repeated("c|", 40) + "\n", 50);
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

// The header far wider than its rows again, with every line ending the
// parser knows and with the blanks it allows in a delimiter row.
struct WideTable {
  const char* name;
  std::string_view ending;
  std::string_view delimiter_cell;
};

void PrintTo(const WideTable& table, std::ostream* out) { *out << table.name; }

class WideTables : public testing::TestWithParam<WideTable> {};

TEST_P(WideTables, AreReadInProportionToTheText) {
  const WideTable& table = GetParam();
  std::string text = repeated("x|", 4000) + "\n" + repeated(table.delimiter_cell, 4000) + "\n" + repeated("x\n", 990);
  text = pathological::with_line_endings(text, table.ending);
  EXPECT_EQ(test::failure_within(std::chrono::seconds(30),
                                 [&] {
                                   const Counts counts = count(text);
                                   return counts.events <= text.size() && counts.text.find("x|x|") != std::string::npos;
                                 }),
            "");
}

INSTANTIATE_TEST_SUITE_P(BoundedParse, WideTables,
                         testing::Values(WideTable{"carriage_returns", "\r", "-|"},
                                         WideTable{"carriage_returns_and_line_feeds", "\r\n", "-|"},
                                         WideTable{"vertical_tabs", "\n", "-\v|"},
                                         WideTable{"form_feeds", "\n", "\f-|"},
                                         WideTable{"no_pipe_after_the_last_cell", "\r", "|-"}),
                         [](const testing::TestParamInfo<WideTable>& info) { return std::string(info.param.name); });

TEST(BoundedParse, TablesOfOrdinaryWidthAreTablesOnEveryLineEnding) {
  for (const std::string_view ending : {"\n", "\r\n", "\r"}) {
    const std::string text = pathological::with_line_endings("a|b\n-|-\nc|d\n", ending);
    EXPECT_EQ(count(text).cells, 4u) << static_cast<int>(ending.back());
  }
}

TEST(BoundedParse, UnclosedProcessingInstructionsAreTextShownAsWritten) {
  const std::string text = repeated("a <? ", (1u << 19) / 5);
  EXPECT_EQ(test::failure_within(std::chrono::seconds(10),
                                 [&] {
                                   const Counts counts = count(text);
                                   return counts.text + " " == text && counts.html.empty();
                                 }),
            "");
}

TEST(BoundedParse, InlineHtmlOfOrdinaryNotesIsStillHtml) {
  const Counts counts =
      count("A <?php echo 1; ?> and <!-- c --> and <![CDATA[x]]> and <!DOCTYPE y> in one paragraph.\n\n" +
            repeated("b <? ", 200) + "\n");
  EXPECT_EQ(counts.html, "<?php echo 1; ?><!-- c --><![CDATA[x]]><!DOCTYPE y>");
  EXPECT_NE(counts.text.find(repeated("b <? ", 199)), std::string::npos);
}

TEST(BoundedParse, QuoteMarkersPastTheBoundAreTextShownAsWritten) {
  const std::string markers = repeated(">", 1000);
  const std::string text = markers + " a\n" + repeated("b\n", 100000);
  EXPECT_EQ(
      test::failure_within(std::chrono::seconds(10),
                           [&] {
                             const Counts counts = count(text);
                             return counts.quotes == detail::max_container_levels &&
                                    counts.text.starts_with(repeated(">", 1000 - detail::max_container_levels) + " a");
                           }),
      "");
}

TEST(BoundedParse, ListMarkersPastTheBoundAreTextShownAsWritten) {
  const std::string text = repeated("- ", 1000) + "a\n" + repeated("\n", 100000);
  EXPECT_EQ(test::failure_within(std::chrono::seconds(10),
                                 [&] {
                                   const Counts counts = count(text);
                                   return counts.items > 0 && counts.items < detail::max_container_levels &&
                                          counts.text.ends_with(repeated("- ", 1000 - counts.items) + "a");
                                 }),
            "");
}

TEST(BoundedParse, ContainersOfOrdinaryNotesAreStillContainers) {
  EXPECT_EQ(count(repeated("> ", 12) + "a\nb\n").quotes, 12u);
  std::string nested;
  for (std::size_t depth = 0; depth < 12; ++depth) nested += std::string(2 * depth, ' ') + "- a\n";
  EXPECT_EQ(count(nested).items, 12u);
  // A rule of spaced dashes opens no lists, however long.
  const Counts rule = count("a\n\n" + repeated("- ", 60) + "\n");
  EXPECT_EQ(rule.thematic_breaks, 1u);
  EXPECT_EQ(rule.items, 0u);
}

// ---- growth over every shape ---------------------------------------------------

struct ShapeCase {
  const pathological::Shape* shape;
  std::string_view ending;
  std::string name;
};

void PrintTo(const ShapeCase& shape, std::ostream* out) { *out << shape.name; }

std::vector<ShapeCase> shape_cases() {
  std::vector<ShapeCase> cases;
  for (const pathological::Shape& shape : pathological::shapes()) {
    cases.push_back({&shape, "\n", std::string(shape.name)});
    if (shape.one_line) continue;
    cases.push_back({&shape, "\r\n", std::string(shape.name) + "_crlf"});
    cases.push_back({&shape, "\r", std::string(shape.name) + "_cr"});
  }
  return cases;
}

// The processor time of the quickest of three readings, and its events.
// The heap keeps what a reading frees, so that the readings after the first
// are not also the kernel's first touch of their pages.
struct Reading {
  double seconds = 0;
  std::size_t events = 0;
};

Reading read_thrice(std::string_view text) {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, -1);
  Reading best{1e9, 0};
  for (int run = 0; run < 3; ++run) {
    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    std::size_t events = 0;
    EventSource source(text);
    while (source.next()) ++events;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    const double seconds =
        static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
    best = {std::min(best.seconds, seconds), events};
  }
  return best;
}

class ShapeGrowth : public testing::TestWithParam<ShapeCase> {};

// Four times the text: about four times the time and events. A reading in
// the square of the length grows sixteen times; ten leave room for a loaded
// machine and for the caches, which the longer text's tree outgrows (the
// parser alone grows five to seven times here on some shapes).
TEST_P(ShapeGrowth, FourTimesTheTextCostsAboutFourTimesAsMuch) {
  const ShapeCase& shape = GetParam();
  const std::string small = pathological::with_line_endings(shape.shape->make(std::size_t{256} << 10), shape.ending);
  const std::string large = pathological::with_line_endings(shape.shape->make(std::size_t{1} << 20), shape.ending);
  // A shape that grows with the square of the text costs 16 times as much
  // at every try; a busy machine's noise on a few milliseconds rarely
  // passes 10 three times running.
  EXPECT_EQ(test::failure_within(std::chrono::seconds(120),
                                 [&] {
                                   for (int attempt = 0; attempt < 3; ++attempt) {
                                     const Reading before = read_thrice(small);
                                     const Reading after = read_thrice(large);
                                     const double time = after.seconds / std::max(before.seconds, 1e-4);
                                     const double events =
                                         static_cast<double>(after.events) /
                                         static_cast<double>(std::max<std::size_t>(before.events, 1));
                                     std::fprintf(stderr, "%s: %.4f s then %.4f s (x%.1f), %zu then %zu events\n",
                                                  shape.name.c_str(), before.seconds, after.seconds, time,
                                                  before.events, after.events);
                                     if (events > 8) return false;
                                     if (time <= 10) return true;
                                   }
                                   return false;
                                 }),
            "");
}

INSTANTIATE_TEST_SUITE_P(BoundedParse, ShapeGrowth, testing::ValuesIn(shape_cases()),
                         [](const testing::TestParamInfo<ShapeCase>& info) { return info.param.name; });

}  // namespace
}  // namespace mw::markdown::bounded_parse
