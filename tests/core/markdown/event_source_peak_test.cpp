// One long block of each kind, 1 MB and 4 MB of short lines, read to the
// end of its events: the process's peak resident memory grows by a few
// times the note, not by the parser's tree of the whole block (once 70 to
// 180 times the note), and four times the note costs about four times as
// much at most.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "core/markdown/events.hpp"
#include "tests/support/peak_memory.hpp"

namespace mw::markdown {
namespace {

// The growth of the resident high-water mark while every event of `text`
// is read.
std::size_t peak_growth(std::string_view text, std::size_t& events) {
  return test::peak_growth_of([&] {
    EventSource source(text);
    events = 0;
    while (source.next()) ++events;
  });
}

struct Block {
  const char* name;
  std::string_view head;  // once, before the lines
  std::string_view line;
};

void PrintTo(const Block& block, std::ostream* out) { *out << block.name; }

class EventSourcePeak : public testing::TestWithParam<Block> {};

std::string note_of(const Block& block, std::size_t bytes) {
  std::string text(block.head);
  text.reserve(bytes + block.line.size());
  while (text.size() < bytes) text += block.line;
  return text;
}

// The floor under a note of the shortest lines is set by the lists of its
// lines made before the parse (up to 48 bytes a line, 32 times a note of
// lines of a byte and a half) and the starts of its lines after it; on top
// of them what is kept for the events' texts (the note's bytes again) and
// one piece's tree. The whole block's tree was 70 to 180 times the note.
constexpr double kPeakPerByte = 32.0;

TEST_P(EventSourcePeak, IsAFewTimesTheNoteAtOneAndFourMegabytes) {
  if (!test::peak_is_the_programs) GTEST_SKIP() << "the resident peak under AddressSanitizer is the sanitizer's";
  const Block& block = GetParam();
  std::size_t peaks[2] = {};
  std::size_t counts[2] = {};
  const std::size_t sizes[2] = {std::size_t{1} << 20, std::size_t{4} << 20};
  for (int i = 0; i < 2; ++i) {
    const std::string text = note_of(block, sizes[i]);
    peaks[i] = peak_growth(text, counts[i]);
    const double per_byte = static_cast<double>(peaks[i]) / static_cast<double>(text.size());
    EXPECT_LE(per_byte, kPeakPerByte) << block.name << " at " << (sizes[i] >> 20) << " MB: peak grew "
                                      << (peaks[i] >> 20) << " MB";
  }
  // Every line gave its events.
  EXPECT_GE(counts[1], 3 * counts[0]);
  EXPECT_LE(static_cast<double>(peaks[1]), 5.0 * static_cast<double>(std::max<std::size_t>(peaks[0], 1 << 20)));
}

INSTANTIATE_TEST_SUITE_P(Blocks, EventSourcePeak,
                         testing::Values(Block{"paragraph", "", "a\n"}, Block{"list", "", "- a\n"},
                                         Block{"ordered_list", "", "1. a\n"},
                                         Block{"list_of_two_line_items", "", "- a\n  b\n"},
                                         Block{"fenced_code", "```\n", "a\n"},
                                         Block{"fenced_code_of_blank_lines", "~~~ text\n", "a\n\n"},
                                         Block{"table", "| a |\n|---|\n", "| a |\n"},
                                         Block{"quote", "", "> a\n"},
                                         Block{"quote_of_two_line_paragraphs", "", "> a\n> b\n>\n"},
                                         Block{"table_of_three_columns", "| a | b | c |\n|---|---|---|\n",
                                               "| *x* | `y` | z |\n"}),
                         [](const testing::TestParamInfo<Block>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mw::markdown
