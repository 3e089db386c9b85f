/*
 * Checks the two things that decide whether the editor may save: whether the text differs from its
 * baseline, and whether a save may be asked for now. The first is tested by replaying edits on a
 * plain string and, after each, comparing the tracker's answer with a full string comparison, for
 * a fixed table and for random walks. The tracker needs one whole compare() before it is told of
 * edits, and another whenever the baseline changes. The rest checks the steps of the saved
 * indicator and the conditions of can_save().
 */
#include "desktop/state/editor_save_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace mw::test::editor_save_state_tests {
namespace {

using state::UnsavedText;

// One edit of the text: `removed` units at `position` become `inserted`.
struct Edit {
  // Counted in UTF-16 units of the text as the edits before this one left it, not of the starting
  // text.
  std::size_t position = 0;
  std::size_t removed = 0;
  std::u16string inserted;
};

// Applies each edit to `text` and checks after each that the text is told
// unsaved exactly when it differs from `baseline`.
void expect_follows(std::u16string text, const std::u16string& baseline, const std::vector<Edit>& edits) {
  UnsavedText unsaved;
  unsaved.compare(text, baseline);
  // An ASSERT leaves only this helper, so a caller with more to do has to look at
  // HasFatalFailure() itself.
  ASSERT_EQ(unsaved.unsaved(), text != baseline);
  for (std::size_t at = 0; at < edits.size(); ++at) {
    const Edit& edit = edits[at];
    // Taken before replace(), since the tracker is given the size the text had before the edit
    // along with the text after it.
    const std::size_t old_size = text.size();
    text.replace(edit.position, edit.removed, edit.inserted);
    unsaved.compare_after_edit(text, baseline, edit.position, edit.removed, old_size);
    ASSERT_EQ(unsaved.unsaved(), text != baseline) << "after edit " << at;
  }
}

struct Case {
  const char* name;
  std::u16string start;
  std::u16string baseline;
  std::vector<Edit> edits;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw bytes
// of the case.
void PrintTo(const Case& test_case, std::ostream* out) { *out << test_case.name; }

class UnsavedTextTest : public ::testing::TestWithParam<Case> {};

TEST_P(UnsavedTextTest, UnsavedExactlyWhileTheTextDiffersFromTheBaseline) {
  expect_follows(GetParam().start, GetParam().baseline, GetParam().edits);
}

// Several rows pass through states that a careless shortcut would get wrong. With both ends
// changed, "Xbcdef" becomes "XbcdeF" and then "abcdeF": undoing the first difference must not hide
// the last one. In the run of equal letters, removing the first "a" and adding one at the end
// gives "aaaa" again, so the text is saved although the edits were at different places.
INSTANTIATE_TEST_SUITE_P(
    Edits, UnsavedTextTest,
    ::testing::Values(
        Case{"TypedThenDeletedBack", u"one two", u"one two", {{3, 0, u"x"}, {3, 1, u""}}},
        Case{"ALetterReplacedByAnotherOfTheSameLength", u"abc", u"abc", {{1, 1, u"X"}, {1, 1, u"b"}}},
        Case{"TwoChangesUndoneOneAtATime", u"abcdef", u"abcdef",
             {{0, 1, u"A"}, {5, 1, u"F"}, {0, 1, u"a"}, {5, 1, u"f"}}},
        Case{"TwoChangesUndoneInTheOtherOrder", u"abcdef", u"abcdef",
             {{0, 1, u"A"}, {5, 1, u"F"}, {5, 1, u"f"}, {0, 1, u"a"}}},
        Case{"AChangeInTheMiddleUndoneByAWiderReplace", u"abcdefgh", u"abcdefgh", {{3, 2, u"XY"}, {2, 4, u"cdef"}}},
        Case{"BothEndsChangedInUnsavedTextThenOneUndone", u"Xbcdef", u"abcdef", {{5, 1, u"F"}, {0, 1, u"a"}}},
        Case{"EditsThatReachTheBaselineFromUnsavedText", u"hello world", u"hello there",
             {{6, 5, u"there"}, {11, 0, u"!"}, {11, 1, u""}}},
        Case{"TheWholeTextReplaced", u"abc", u"abc", {{0, 3, u"xyz"}, {0, 3, u"abc"}}},
        Case{"AnEmptyText", u"", u"", {{0, 0, u"a"}, {0, 1, u""}}},
        Case{"TextAddedAtTheEndAndRemoved", u"line\n", u"line\n", {{5, 0, u"more"}, {5, 4, u""}}},
        Case{"ARepeatedLetterMovedAlongARun", u"aaaa", u"aaaa", {{0, 1, u""}, {3, 0, u"a"}, {1, 1, u"b"}, {1, 1, u"a"}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(UnsavedTextWalk, AnyRunOfEditsIsToldAsTheTextsCompare) {
  // Short texts over two letters often come back to the baseline, and by
  // edits at every place, so the ends kept between edits are put to work.
  std::mt19937 random(259);
  // The seed is fixed, so a failing walk comes back on the next run with the same standard
  // library.
  const std::u16string baseline = u"abbaabab";
  for (int walk = 0; walk < 400; ++walk) {
    // Half the walks start from unsaved text (a save that left text typed
    // since), so that the ends found by the whole compare are put to work.
    std::u16string start = baseline;
    // The baseline has no "c", so an odd walk surely starts unsaved. Every fourth walk draws a
    // second place, which may be the same one. Edits insert only "a" and "b", so such a walk
    // reaches the baseline only after each "c" was removed.
    if (walk % 2 == 1) start[std::uniform_int_distribution<std::size_t>(0, start.size() - 1)(random)] = u'c';
    if (walk % 4 == 3) start[std::uniform_int_distribution<std::size_t>(0, start.size() - 1)(random)] = u'c';
    std::vector<Edit> edits;
    // Follows the edits while they are drawn, so that each position and length is valid when
    // expect_follows() replays them from `start`.
    std::u16string after = start;
    for (int step = 0; step < 12; ++step) {
      const std::size_t position = std::uniform_int_distribution<std::size_t>(0, after.size())(random);
      // At the end of the text this is 0, so nothing past it is removed. An edit may also remove
      // and insert nothing.
      const std::size_t most = std::min<std::size_t>(2, after.size() - position);
      const std::size_t removed = std::uniform_int_distribution<std::size_t>(0, most)(random);
      std::u16string inserted(std::uniform_int_distribution<std::size_t>(0, 2)(random), u'a');
      for (char16_t& unit : inserted) unit = std::uniform_int_distribution<int>(0, 1)(random) ? u'a' : u'b';
      after.replace(position, removed, inserted);
      edits.push_back({position, removed, inserted});
    }
    expect_follows(start, baseline, edits);
    if (HasFatalFailure()) return;
  }
}

TEST(UnsavedTextWalk, ANewBaselineIsComparedWhole) {
  UnsavedText unsaved;
  unsaved.compare(u"abc", u"abc");
  // One unit at 2 of a text of three units was replaced.
  unsaved.compare_after_edit(u"abX", u"abc", 2, 1, 3);
  EXPECT_TRUE(unsaved.unsaved());
  // The save wrote "abX": it is the baseline now.
  unsaved.compare(u"abX", u"abX");
  EXPECT_FALSE(unsaved.unsaved());
  unsaved.compare_after_edit(u"abc", u"abX", 2, 1, 3);
  EXPECT_TRUE(unsaved.unsaved());
}

TEST(SavedIndicator, NoSaveIsAskedWhileSavedShowsAndTheWordShowsForThreeSeconds) {
  std::chrono::milliseconds word_shown{0};
  for (const state::SavedStep& step : state::saved_steps) {
    EXPECT_TRUE(step.shows.shown);
    EXPECT_FALSE(step.shows.save_text_visible);
    // Unsaved text, no save running and no failed load: only the indicator is left to forbid the
    // save.
    EXPECT_FALSE(state::can_save(true, false, step.shows, false));
    if (step.shows.saved_text_visible) word_shown += step.lasts;
  }
  EXPECT_EQ(word_shown, std::chrono::seconds(3));
  EXPECT_TRUE(state::saved_indicator_idle.save_text_visible);
  EXPECT_FALSE(state::saved_indicator_idle.saved_text_visible);
}

TEST(CanSave, OnlyUnsavedTextOfANoteThatWasReadWhileNothingElseRuns) {
  struct Row {
    bool unsaved;
    bool saving;
    bool indicator;
    bool load_failed;
    bool can;
  };
  const state::SavedIndicator shown{.shown = true, .saved_text_visible = true, .save_text_visible = false};
  // The first row is the one that may save; each other row changes a single input of it, so each
  // condition is seen to forbid the save by itself.
  for (const Row& row : {Row{true, false, false, false, true}, Row{false, false, false, false, false},
                         Row{true, true, false, false, false}, Row{true, false, true, false, false},
                         Row{true, false, false, true, false}}) {
    EXPECT_EQ(state::can_save(row.unsaved, row.saving, row.indicator ? shown : state::saved_indicator_idle,
                              row.load_failed),
              row.can)
        << row.unsaved << row.saving << row.indicator << row.load_failed;
  }
}

}  // namespace
}  // namespace mw::test::editor_save_state_tests
