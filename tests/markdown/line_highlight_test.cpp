#include "core/markdown/document_parser.hpp"
#include "core/markdown/highlighter.hpp"
#include "core/text/utf16.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

namespace mw::markdown {
namespace {

// Lines that start, continue and end every kind of block, and the ones
// that come close (a fence of four and one of three inside it, a separator
// with the wrong count of cells, a row in quotes, a fence after odd
// spaces).
const std::vector<std::u16string> kLinePool = {
    u"",
    u"plain words",
    u"a **bold** and *italic* `code` ~~gone~~ [link](x.md)",
    u"# Title",
    u"### *emphasis* in a heading",
    u"- item",
    u"  - nested **item**",
    u"- [x] done",
    u"* [ ] todo",
    u"1. one",
    u"> quote `x`",
    u"> [!note] Callout",
    u"[^1]: a footnote",
    u"![alt](pic.png \"t\")",
    u"---",
    u"***",
    u"    indented **code**",
    u"\tcode",
    u"```",
    u"```js",
    u"````",
    u"  ```",
    u"\u00A0```",
    u"``` after",
    u"| a | b |",
    u"|---|---|",
    u"| :-- | --: |",
    u"|---|",
    u"| 1 | **2** |",
    u"a | b",
    u"\"| q | r |\"",
    u"| ` a|b ` | c \\| d |",
    u"   ",
    u"text with trailing pipe |",
};

std::u16string random_note(std::mt19937& random, std::size_t lines) {
  std::uniform_int_distribution<std::size_t> pick(0, kLinePool.size() - 1);
  std::u16string text;
  for (std::size_t i = 0; i < lines; ++i) {
    if (i > 0) text += u'\n';
    text += kLinePool[pick(random)];
  }
  return text;
}

// Every line read in order from the top, each from the state the one
// above left, against the whole note's pass.
void expect_lines_match_the_whole_pass(std::u16string_view text) {
  const MarkdownHighlight whole = highlight_markdown(text);
  const std::vector<std::u16string> lines = utf16::split_lines(text);
  MarkdownLineState state;
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const std::optional<std::u16string_view> next =
        index + 1 < lines.size() ? std::optional<std::u16string_view>(lines[index + 1]) : std::nullopt;
    const MarkdownLineHighlight line = highlight_markdown_line(state, lines[index], next);
    ASSERT_EQ(line.runs, runs_in_line(whole, index))
        << "line " << index << " \"" << utf16::to_utf8(lines[index]) << "\" of:\n"
        << utf16::to_utf8(text);
    // The cheap reading leaves the same state.
    EXPECT_EQ(read_markdown_line(state, lines[index], next, false).after, line.after);
    state = line.after;
  }
}

TEST(LineHighlight, EachKindOfBlockMatchesTheWholePass) {
  const std::u16string notes[] = {
      u"",
      u"# Title\nsome **words**\n- item",
      u"```\nlet a = **1**\n```\n    code `x`\nafter *it*",
      u"````\n```\nstill code\n````\nout",
      u"```\nnever closed\n\u00A0```",
      u"```\nnever closed\n```` longer",
      u"text\n```",
      u"| a | b |\n|---|---|\n| 1 | **2** |\n\nafter",
      u"| a | b |\n|---|\n| 1 |",
      u"| a |\n|---|\n```\n| still | code |",
      u"| a |\n|---|\n| ``` |\nout",
      u"\"| q | r |\"\n|---|---|\n\"| 1 | 2 |\"",
  };
  for (const std::u16string& note : notes) {
    SCOPED_TRACE(utf16::to_utf8(note));
    expect_lines_match_the_whole_pass(note);
  }
}

TEST(LineHighlight, RandomNotesMatchTheWholePassLineByLine) {
  std::mt19937 random(184);
  for (int round = 0; round < 400; ++round) {
    const std::u16string note = random_note(random, 1 + static_cast<std::size_t>(round % 40));
    expect_lines_match_the_whole_pass(note);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace mw::markdown
