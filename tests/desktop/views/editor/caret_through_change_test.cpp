/*
 * Checks where a caret lands when one text is replaced by another version of it. Each table row
 * spells both versions with a bar at the caret; marked() takes the bar out and keeps its place,
 * and the old caret carried through the change must equal the place of the second bar. The rows
 * fix the rule: a caret stays beside the unchanged text around it, and when its own place was
 * replaced it goes to the start of the next unchanged line, or to the end if none follows.
 */
#include "desktop/state/caret_through_change.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/text/utf16.hpp"

namespace mw::test::caret_through_change_tests {
namespace {

using state::caret_through_change;

// A text with "|" where the caret stands; the text without it.
struct Marked {
  std::u16string text;
  std::size_t caret = 0;
};

// The bar must be there: without one, find() gives npos and erase() throws. The text is converted
// first, so the caret counts UTF-16 units: for the old text outside the basic plane it is 4, two
// units for the first character, then the space and the letter.
Marked marked(std::string_view with_bar) {
  std::u16string text = utf16::from_utf8(with_bar);
  const std::size_t bar = text.find(u'|');
  text.erase(bar, 1);
  return {text, bar};
}

struct Case {
  const char* name;
  // The text before and after another program's write, each with its caret.
  const char* before;
  const char* after;
};

class CaretThroughChangeTest : public ::testing::TestWithParam<Case> {};

TEST_P(CaretThroughChangeTest, TheCaretStaysAtItsPlaceInTheText) {
  const Marked before = marked(GetParam().before);
  const Marked after = marked(GetParam().after);
  const std::size_t placed = caret_through_change(before.text, after.text, before.caret);
  std::u16string shown = after.text;
  // insert() throws past the end, so the place is capped here; a result that is too large still
  // fails below, with the text shown.
  shown.insert(std::min(placed, shown.size()), u"|");
  EXPECT_EQ(placed, after.caret) << utf16::to_utf8(shown);
}

// In the row with the caret's line removed, the caret goes from 6 in the old text to 4, where
// "three" now starts.
INSTANTIATE_TEST_SUITE_P(
    Changes, CaretThroughChangeTest,
    ::testing::Values(Case{"LinesAddedAbove", "one\ntwo|\nthree", "zero\nzero again\none\ntwo|\nthree"},
                      Case{"LinesRemovedAbove", "zero\none\ntwo|\nthree", "two|\nthree"},
                      Case{"ALineChangedAboveAnotherBelow", "first\nsecond\nmy li|ne\nfourth\nfifth",
                           "FIRST!\nsecond\nmy li|ne\nfourth\nFIFTH, longer"},
                      Case{"TheirWordsInTheCaretsLineBeforeIt", "alpha beta|\ngamma", "alpha THEIRS beta|\ngamma"},
                      Case{"TheirWordsInTheCaretsLineAfterIt", "al|pha beta\ngamma", "al|pha THEIRS\ngamma"},
                      Case{"TheCaretsPlaceReplacedGoesToTheNextUnchangedLine", "one\nt|wo\nthree", "one\nTWO!\n|three"},
                      Case{"TheCaretsLineRemovedGoesToTheNextUnchangedLine", "one\ntw|o\nthree", "one\n|three"},
                      Case{"TheCaretsLineReplacedFromItsEndGoesToTheNextUnchangedLine", "one\nmy words|\nthree",
                           "one\ntheir text\n|three"},
                      Case{"TheLastLineReplacedFromItsEndGoesPastItsLineBreak", "one\nmy words|\n",
                           "one\ntheir text\n|"},
                      Case{"TheLastLineReplacedFromItsEndBeforeACarriageReturnLineFeed", "one\r\nmy words|\r\n",
                           "one\r\ntheir text\r\n|"},
                      Case{"AtTheStartOfALinePushedDown", "|one", "zero\n|one"},
                      Case{"AtTheEndWithLinesAddedAfter", "a\nb\n|", "a\nb\n|c\nd\n"},
                      Case{"AtTheEndOfTheLastLineWithoutABreak", "a\nb|", "z\na\nb|"},
                      Case{"WholeTextReplaced", "abc|", "xyz|"},
                      Case{"CarriageReturnLineFeeds", "one\r\ntwo|\r\nthree\r\n", "zero\r\none\r\ntwo|\r\nthree\r\n"},
                      Case{"LoneCarriageReturns", "one\rtwo|\rthree", "zero\rone\rtwo|\rthree"},
                      Case{"CharactersOutsideTheBasicPlane", "\xF0\x9F\x98\x80 a|\nb", "x\n\xF0\x9F\x98\x80 a|\nb"},
                      Case{"NoChange", "same |text", "same |text"}, Case{"FromAnEmptyText", "|", "|new text"}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mw::test::caret_through_change_tests
