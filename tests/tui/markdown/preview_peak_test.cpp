// The preview of one long block of each kind, 1 MB and 4 MB of short lines,
// drawn into an 80-column pane: the process's peak resident memory grows by
// a few times the note (its kept rows, the events' texts, the starts of its
// lines, one piece's parse), not by the parser's tree of the whole block,
// which was 70 to 180 times the note.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

#include "tests/support/peak_memory.hpp"
#include "tui/context/editor_caches.hpp"

namespace mw::tui {
namespace {

struct Block {
  const char* name;
  std::string_view head;  // once, before the lines
  std::string_view line;
  bool row_per_line = true;  // a paragraph's lines are wrapped together
};

void PrintTo(const Block& block, std::ostream* out) { *out << block.name; }

class PreviewPeak : public testing::TestWithParam<Block> {};

// The kept rows alone may hold up to eight times the note; the lists of
// its lines made before the parse up to 48 bytes a line.
constexpr double kPeakPerByte = 32.0;

TEST_P(PreviewPeak, IsAFewTimesTheNoteAtOneAndFourMegabytes) {
  if (!test::peak_is_the_programs) GTEST_SKIP() << "the resident peak under AddressSanitizer is the sanitizer's";
  const Block& block = GetParam();
  std::size_t peaks[2] = {};
  const std::size_t sizes[2] = {std::size_t{1} << 20, std::size_t{4} << 20};
  for (int i = 0; i < 2; ++i) {
    std::string text(block.head);
    while (text.size() < sizes[i]) text += block.line;
    peaks[i] = test::peak_growth_of([&] {
      const HighlightCache::Preview preview = render_preview_rows(text, 80);
      // Every line of the block is drawn.
      const std::size_t lines = (text.size() - block.head.size()) / block.line.size();
      EXPECT_GE(preview.rows.size(), block.row_per_line ? lines : lines / 40) << block.name;
    });
    EXPECT_LE(static_cast<double>(peaks[i]) / static_cast<double>(text.size()), kPeakPerByte)
        << block.name << " at " << (sizes[i] >> 20) << " MB: peak grew " << (peaks[i] >> 20) << " MB";
  }
  EXPECT_LE(static_cast<double>(peaks[1]), 5.0 * static_cast<double>(std::max<std::size_t>(peaks[0], 1 << 20)));
}

INSTANTIATE_TEST_SUITE_P(Blocks, PreviewPeak,
                         testing::Values(Block{"paragraph", "", "a\n", false}, Block{"list", "", "- a\n"},
                                         Block{"ordered_list", "", "1. a\n"}, Block{"fenced_code", "```\n", "a\n"},
                                         Block{"table", "| a |\n|---|\n", "| a |\n"},
                                         Block{"quote", "", "> a\n", false}),
                         [](const testing::TestParamInfo<Block>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mw::tui
