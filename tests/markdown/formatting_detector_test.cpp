#include "core/markdown/formatting_detector.hpp"

#include "core/text/graphemes.hpp"
#include "core/text/utf16.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace mw::markdown {

// Readable failures: only the facts that are set.
void PrintTo(const FormattingState& state, std::ostream* out) {
  *out << "{";
  if (state.is_bold) *out << " bold";
  if (state.is_italic) *out << " italic";
  if (state.is_strikethrough) *out << " strikethrough";
  if (state.heading_level != 0) *out << " heading " << state.heading_level;
  if (state.is_bullet_list) *out << " bullet";
  if (state.is_numbered_list) *out << " numbered";
  if (state.is_checkbox) *out << " checkbox";
  if (state.is_blockquote) *out << " blockquote";
  *out << " }";
}

namespace formatting_detector_test {

using formatting_detector::detect_block_formatting;
using formatting_detector::detect_formatting_state;
using formatting_detector::detect_inline_formatting;
using formatting_detector::detect_inline_formatting_at_cursor;
using formatting_detector::detect_inline_formatting_utf16;

FormattingState heading(int level) {
  FormattingState state;
  state.heading_level = level;
  return state;
}

struct Facts {
  bool bold = false;
  bool italic = false;
  bool strikethrough = false;
};

FormattingState inline_state(Facts facts) {
  FormattingState state;
  state.is_bold = facts.bold;
  state.is_italic = facts.italic;
  state.is_strikethrough = facts.strikethrough;
  return state;
}

const FormattingState nothing = FormattingState::none;
const FormattingState bold = inline_state({.bold = true});
const FormattingState italic = inline_state({.italic = true});
const FormattingState strikethrough = inline_state({.strikethrough = true});
const FormattingState bold_italic = inline_state({.bold = true, .italic = true});

FormattingState with(bool FormattingState::*flag) {
  FormattingState state;
  state.*flag = true;
  return state;
}

// A cursor written as "|" in the text: the text without it and the
// cursor's position in characters.
struct Marked {
  std::u16string text;
  std::size_t position = 0;
};

Marked cursor_at_bar(std::u16string_view marked) {
  const std::size_t at = marked.find(u'|');
  std::u16string text(marked.substr(0, at));
  text += marked.substr(at + 1);
  return {text, graphemes::count(marked.substr(0, at))};
}

// A selection written as "[" and "]" in the text, in characters.
struct Selected {
  std::u16string text;
  std::size_t start = 0;
  std::size_t end = 0;
};

Selected selection_in_brackets(std::u16string_view marked) {
  const std::size_t open = marked.find(u'[');
  const std::size_t close = marked.find(u']');
  std::u16string text(marked.substr(0, open));
  text += marked.substr(open + 1, close - open - 1);
  text += marked.substr(close + 1);
  const std::size_t start = graphemes::count(marked.substr(0, open));
  return {text, start, start + graphemes::count(marked.substr(open + 1, close - open - 1))};
}

TEST(FormattingDetector, TheLineTellsItsHeadingLevelOrItsOneListOrQuoteKind) {
  struct Case {
    std::u16string line;
    FormattingState expected;
  };
  const std::vector<Case> cases = {
      {u"# Title", heading(1)},
      {u"### Title", heading(3)},
      {u"###### Six", heading(6)},
      {u"# ", heading(1)},
      {u"#Title", nothing},
      {u"####### x", nothing},
      {u"#", nothing},
      {u"- [ ] task", with(&FormattingState::is_checkbox)},
      {u"* [x] done", with(&FormattingState::is_checkbox)},
      {u"+ [X] done", with(&FormattingState::is_checkbox)},
      {u"- [] bare box", with(&FormattingState::is_checkbox)},
      {u"- item", with(&FormattingState::is_bullet_list)},
      {u"* item", with(&FormattingState::is_bullet_list)},
      {u"+ item", with(&FormattingState::is_bullet_list)},
      {u"- [link](x)", nothing},
      {u"-item", nothing},
      {u"1. first", with(&FormattingState::is_numbered_list)},
      {u"12. ", with(&FormattingState::is_numbered_list)},
      {u"1.a", nothing},
      {u"> quoted", with(&FormattingState::is_blockquote)},
      {u">", with(&FormattingState::is_blockquote)},
      {u">no space", nothing},
      {u"plain text", nothing},
      {u"", nothing},
      // A space and a combining mark are one character: no marker's space.
      {u"-\u0301 item", nothing},
      {u"#\u0020\u0301Title", nothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16::to_utf8(c.line));
    FormattingState state;
    detect_block_formatting(c.line, state);
    EXPECT_EQ(state, c.expected);
  }
}

TEST(FormattingDetector, ASelectionWrappedInMarkersShowsTheirFormat) {
  struct Case {
    std::u16string selected;
    FormattingState expected;
  };
  const std::vector<Case> cases = {
      {u"**bold**", bold},
      {u"__bold__", bold},
      {u"***x***", bold_italic},
      {u"___x___", bold_italic},
      {u"****", nothing},
      {u"*a*", italic},
      {u"_a_", italic},
      {u"**a**", bold},
      {u"**", nothing},
      {u"*", nothing},
      {u"~~gone~~", strikethrough},
      {u"~~~~", nothing},
      {u"~~**both**~~", strikethrough},
      {u"**a", nothing},
      {u"a**", nothing},
      {u"plain", nothing},
      // Whole characters at both ends: a starred emoji and a flag inside.
      {u"*\U0001F468\u200D\U0001F469\u200D\U0001F467*", italic},
      {u"**\U0001F1E9\U0001F1EA**", bold},
      // An asterisk carrying a combining mark is no marker.
      {u"*a*\u0301", nothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf16::to_utf8(c.selected));
    const std::u16string text = u"x " + c.selected + u" y";
    FormattingState state;
    detect_inline_formatting(text, 2, 2 + graphemes::count(c.selected), state);
    EXPECT_EQ(state, c.expected);
  }
}

TEST(FormattingDetector, MarkersJustAroundTheSelectionShowTheirFormat) {
  const std::vector<std::pair<std::u16string, FormattingState>> cases = {
      {u"**[word]**", bold},
      {u"__[word]__", bold},
      {u"*[word]*", italic},
      {u"_[word]_", italic},
      {u"***[word]***", bold},
      {u"~~[word]~~", strikethrough},
      {u"~~**[word]**~~", bold},
      {u"**~~[word]~~**", strikethrough},
      {u"[**word**]", bold},
      {u"a *[word]* b", italic},
      {u"[word]", nothing},
      // The asterisk on the left belongs to a double marker.
      {u"**[word]*", nothing},
      // At the text's very start and end the characters to look at are
      // missing.
      {u"*[word]", nothing},
      {u"[word]*", nothing},
      {u"**[w]*", nothing},
      {u"**\U0001F1E9\U0001F1EA[\U0001F44D\U0001F3FD]**", nothing},
      {u"**[\U0001F44D\U0001F3FD e\u0301]**", bold},
      {u"*[e\u0301]*", italic},
  };
  for (const auto& [marked, expected] : cases) {
    SCOPED_TRACE(utf16::to_utf8(marked));
    const Selected selected = selection_in_brackets(marked);
    FormattingState state;
    detect_inline_formatting(selected.text, selected.start, selected.end, state);
    EXPECT_EQ(state, expected);
  }
}

TEST(FormattingDetector, AnEmptyReversedOrOverlongSelectionShowsNothing) {
  const std::u16string text = u"**bold**";
  for (const auto& [start, end] : std::vector<std::pair<std::size_t, std::size_t>>{{2, 2}, {6, 2}, {2, 9}, {9, 12}}) {
    SCOPED_TRACE(std::to_string(start) + ".." + std::to_string(end));
    FormattingState state;
    detect_inline_formatting(text, start, end, state);
    EXPECT_EQ(state, nothing);
  }
}

TEST(FormattingDetector, AUtf16SelectionIsClampedToTheText) {
  // "🇩🇪 **bold**": the flag takes four code units and is one character.
  const std::u16string text = u"\U0001F1E9\U0001F1EA **bold**";
  struct Case {
    std::int64_t start;
    std::int64_t length;
    FormattingState expected;
  };
  const std::vector<Case> cases = {
      {7, 4, bold},       // "bold" between its markers
      {5, 8, bold},       // "**bold**" itself
      {5, 100, bold},     // runs past the end: clamped to it
      {7, 0, nothing},    // empty
      {7, -3, nothing},   // reversed
      {-10, 4, nothing},  // ends before the text too
      {20, 5, nothing},   // wholly past the text
      {0, std::numeric_limits<std::int64_t>::max(), nothing},
      {7, std::numeric_limits<std::int64_t>::max(), nothing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " + " + std::to_string(c.length));
    FormattingState state;
    detect_inline_formatting_utf16(text, c.start, c.length, state);
    EXPECT_EQ(state, c.expected);
  }
  // A start before the text is its start: all of "**bold**" selected.
  FormattingState from_before;
  detect_inline_formatting_utf16(u"**bold** tail", -3, 11, from_before);
  EXPECT_EQ(from_before, bold);
  // "bold" in the characters' own positions says the same.
  FormattingState by_characters;
  detect_inline_formatting(text, 4, 8, by_characters);
  EXPECT_EQ(by_characters, bold);
}

TEST(FormattingDetector, TheCursorIsInsideAPairFromJustAfterItsOpenerToJustBeforeItsCloser) {
  const std::vector<std::pair<std::u16string, FormattingState>> cases = {
      {u"**a|b**", bold},
      {u"**|ab**", bold},
      {u"**ab|**", bold},
      {u"*|*ab**", nothing},
      {u"**ab*|*", nothing},
      {u"|**ab**", nothing},
      {u"**ab**|", nothing},
      {u"**a** |x **b**", nothing},
      {u"**a** x **|b**", bold},
      {u"__a|b__", bold},
      {u"~~a|b~~", strikethrough},
      {u"~~**a|b**~~", inline_state({.bold = true, .strikethrough = true})},
      {u"***a|b***", bold},
      // Four asterisks are two markers; they close each other.
      {u"****|", nothing},
      {u"**|**", bold},
      // Only the cursor's line counts.
      {u"**a\nb|\nc**", nothing},
      {u"x\n**a|b**\ny", bold},
      // Characters, not code units, decide the columns.
      {u"**\U0001F1E9\U0001F1EA|\U0001F468\u200D\U0001F469**", bold},
      {u"**e\u0301|**", bold},
  };
  for (const auto& [marked, expected] : cases) {
    SCOPED_TRACE(utf16::to_utf8(marked));
    const Marked cursor = cursor_at_bar(marked);
    FormattingState state;
    detect_inline_formatting_at_cursor(cursor.text, cursor.position, state);
    EXPECT_EQ(state, expected);
  }
}

TEST(FormattingDetector, LoneAsterisksPairInTurnAroundTheCursor) {
  const std::vector<std::pair<std::u16string, FormattingState>> cases = {
      {u"*wo|rd*", italic},
      {u"*|word*", italic},
      {u"*word|*", italic},
      {u"|*word*", nothing},
      {u"*word*|", nothing},
      {u"_wo|rd_", italic},
      {u"**wo|rd**", bold},
      {u"x *a|* *b* y", italic},
      // Three lone asterisks: the first two pair, the third opens nothing.
      {u"*a|* *b", italic},
      {u"*a* |*b", nothing},
      {u"*a* *b|", nothing},
      // The second and third do not pair.
      {u"*a* |x *b", nothing},
      // Asterisks of a double marker are not lone ones.
      {u"*a **b|** c*", bold},
      {u"*a|b **c", nothing},
      // A line feed ends the line the pair must be on.
      {u"*a\nb|*", nothing},
      // A CR is an ordinary character of its line, not a line end.
      {u"*a\r|b*\r\nnext", italic},
  };
  for (const auto& [marked, expected] : cases) {
    SCOPED_TRACE(utf16::to_utf8(marked));
    const Marked cursor = cursor_at_bar(marked);
    FormattingState state;
    detect_inline_formatting_at_cursor(cursor.text, cursor.position, state);
    EXPECT_EQ(state, expected);
  }
}

TEST(FormattingDetector, TheCursorAtEachEdgeOfASpan) {
  // "a **bold** *it* ~~gone~~ z", every cursor position from the start to
  // the end.
  const std::u16string text = u"a **bold** *it* ~~gone~~ z";
  const auto bold_at = [](std::size_t at) { return at >= 4 && at <= 8; };
  const auto italic_at = [](std::size_t at) { return at >= 12 && at <= 14; };
  const auto struck_at = [](std::size_t at) { return at >= 18 && at <= 22; };
  for (std::size_t at = 0; at <= text.size(); ++at) {
    SCOPED_TRACE("cursor at " + std::to_string(at));
    FormattingState state;
    detect_inline_formatting_at_cursor(text, at, state);
    EXPECT_EQ(state, inline_state({.bold = bold_at(at), .italic = italic_at(at), .strikethrough = struck_at(at)}));
  }
  FormattingState past;
  detect_inline_formatting_at_cursor(text, text.size() + 1, past);
  EXPECT_EQ(past, nothing);
}

TEST(FormattingDetector, AFlagAlreadySetStaysSetAndStopsItsOwnSearch) {
  // Nothing is cleared.
  FormattingState kept = bold;
  kept.heading_level = 2;
  kept.is_blockquote = true;
  detect_inline_formatting_at_cursor(u"plain", 2, kept);
  detect_inline_formatting(u"plain", 1, 3, kept);
  detect_block_formatting(u"plain", kept);
  FormattingState expected = bold;
  expected.heading_level = 2;
  expected.is_blockquote = true;
  EXPECT_EQ(kept, expected);

  // Bold known on entry keeps the lone-asterisk search from running.
  FormattingState bold_first = bold;
  detect_inline_formatting_at_cursor(u"*word*", 3, bold_first);
  EXPECT_EQ(bold_first, bold);

  // Bold found while strikethrough is known: nothing more is looked for.
  FormattingState struck = strikethrough;
  detect_inline_formatting_at_cursor(u"**ab**", 3, struck);
  EXPECT_EQ(struck, inline_state({.bold = true, .strikethrough = true}));
}

TEST(FormattingDetector, TheFullStateReadsTheLineAndTheSelection) {
  const std::u16string text = u"# Title\n  - item **bold** here\n\t> quote\nlast";
  EXPECT_EQ(detect_formatting_state(text, 0), heading(1));
  EXPECT_EQ(detect_formatting_state(text, 1), with(&FormattingState::is_bullet_list));
  EXPECT_EQ(detect_formatting_state(text, 2), with(&FormattingState::is_blockquote));
  EXPECT_EQ(detect_formatting_state(text, 3), nothing);

  // "bold" on line 1: characters 19 to 23 of the whole text.
  FormattingState bullet_and_bold = with(&FormattingState::is_bullet_list);
  bullet_and_bold.is_bold = true;
  EXPECT_EQ(detect_formatting_state(text, 1, 19, 23), bullet_and_bold);
  EXPECT_EQ(FormattingState::detect(text, 1, 19, 23), bullet_and_bold);
  // One end alone, or an empty selection, adds no inline facts.
  EXPECT_EQ(detect_formatting_state(text, 1, 19, std::nullopt), with(&FormattingState::is_bullet_list));
  EXPECT_EQ(detect_formatting_state(text, 1, 19, 19), with(&FormattingState::is_bullet_list));

  // A line index past the last line gives nothing, selection or not.
  EXPECT_EQ(detect_formatting_state(text, 4), nothing);
  EXPECT_EQ(detect_formatting_state(text, 4, 19, 23), nothing);
  EXPECT_EQ(detect_formatting_state(u"", 0), nothing);
  EXPECT_EQ(detect_formatting_state(u"", 1), nothing);
  // After a final line feed there is one more, empty, line.
  EXPECT_EQ(detect_formatting_state(u"# a\n", 1), nothing);
  EXPECT_EQ(detect_formatting_state(u"# a\n", 0), heading(1));
}

TEST(FormattingDetector, GivenClustersGiveTheSameAnswers) {
  const Marked cursor = cursor_at_bar(u"\U0001F1E9\U0001F1EA **b|old** *x*");
  const graphemes::Clusters clusters(cursor.text);
  FormattingState with_clusters;
  FormattingState without;
  detect_inline_formatting_at_cursor(cursor.text, clusters, cursor.position, with_clusters);
  detect_inline_formatting_at_cursor(cursor.text, cursor.position, without);
  EXPECT_EQ(with_clusters, bold);
  EXPECT_EQ(without, bold);

  FormattingState selected;
  detect_inline_formatting(cursor.text, clusters, 4, 8, selected);
  EXPECT_EQ(selected, bold);
  FormattingState selected_utf16;
  detect_inline_formatting_utf16(cursor.text, clusters, 15, 1, selected_utf16);
  EXPECT_EQ(selected_utf16, italic);
}

}  // namespace formatting_detector_test
}  // namespace mw::markdown
