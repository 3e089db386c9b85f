// What the note editor does once the notebook looked for the note's file,
// by why it looked: a file found elsewhere is followed, one found nowhere
// is told deleted, several files carrying the id are the user's to choose
// from, and nothing is deleted on a guess.

#include "desktop/models/note_file_search.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace mw::models::file_search {
namespace {

// What the search may have answered.
constexpr Found failed{};
constexpr Found nowhere{.answered = true};
constexpr Found claimed{.answered = true, .claimants = true};
constexpr Found moved{.answered = true, .there = true};
constexpr Found in_place{.answered = true, .there = true, .watched = true};

struct Case {
  const char* name;
  Why why;
  Found found;
  bool closed = false;
  bool load_failed = false;
  Plan expected;
};

void PrintTo(const Case& each, std::ostream* out) { *out << each.name; }

class NoteFileSearch : public ::testing::TestWithParam<Case> {};

TEST_P(NoteFileSearch, PlansWhatTheEditorDoes) {
  const Case& each = GetParam();
  const Plan got = plan(each.why, each.found, each.closed, each.load_failed);
  EXPECT_EQ(got.step, each.expected.step);
  EXPECT_EQ(got.follow, each.expected.follow);
  EXPECT_EQ(got.stop_deleting, each.expected.stop_deleting);
  EXPECT_EQ(got.forget_save_error, each.expected.forget_save_error);
}

const Case cases[] = {
    // The watcher saw it go.
    {"WentAndMovedIsFollowedAndRead", Why::went, moved, false, false, {.follow = true, .step = Step::changed_here}},
    {"WentButThereIsRead", Why::went, in_place, false, false, {.step = Step::changed_here}},
    {"WentNowhereIsOfferedAsGone", Why::went, nowhere, false, false, {.step = Step::offer_gone}},
    {"WentWithTheSearchFailedIsOfferedAsGone", Why::went, failed, false, false, {.step = Step::offer_gone}},
    {"WentAndClaimedAsksWhich", Why::went, claimed, false, false, {.step = Step::offer_choice}},
    {"WentAfterTheScreenClosedDoesNothing", Why::went, moved, true, false, {}},
    // A save's answer.
    {"SavedAndMovedIsFollowedAsItsOwnWrite", Why::after_save, moved, false, false,
     {.follow = true, .step = Step::own_write_done}},
    {"SavedInPlaceIsItsOwnWrite", Why::after_save, in_place, false, false, {.step = Step::own_write_done}},
    // The save wrote: other files with the id are no question now.
    {"SavedAndClaimedAsksNothing", Why::after_save, claimed, false, false, {}},
    {"SavedNowhereAsksNothing", Why::after_save, nowhere, false, false, {}},
    {"SaveFailedAndMovedShowsItsError", Why::save_failed, moved, false, false,
     {.follow = true, .forget_save_error = true, .step = Step::tell_save_error}},
    {"SaveFailedNowhereIsOfferedAsGone", Why::save_failed, nowhere, false, false,
     {.forget_save_error = true, .step = Step::offer_gone}},
    {"SaveFailedAndClaimedAsksWhich", Why::save_failed, claimed, false, false,
     {.forget_save_error = true, .step = Step::offer_choice}},
    {"SaveFailedAfterTheScreenClosedKeepsItsError", Why::save_failed, moved, true, false, {}},
    // A read that failed.
    {"ReadFailedAndMovedReadsAgain", Why::load_failed, moved, false, true, {.follow = true, .step = Step::reload}},
    {"ReadFailedAndClaimedAsksWhich", Why::load_failed, claimed, false, true, {.step = Step::offer_choice}},
    {"ReadFailedNowhereStaysAsItIs", Why::load_failed, nowhere, false, true, {}},
    // Read by other means meanwhile.
    {"ReadNoLongerFailedReadsNothing", Why::load_failed, moved, false, false, {.follow = true}},
    // Remove Note, with the file thought deleted.
    {"RemoveFoundNowhereDeletes", Why::before_remove, nowhere, false, false, {.step = Step::delete_note}},
    {"RemoveFoundNowhereDeletesEvenClosed", Why::before_remove, nowhere, true, false, {.step = Step::delete_note}},
    {"RemoveWithTheSearchFailedDeletesNothing", Why::before_remove, failed, false, false,
     {.stop_deleting = true, .step = Step::tell_search_error}},
    {"RemoveClaimedAsksWhichAndDeletesNothing", Why::before_remove, claimed, false, false,
     {.stop_deleting = true, .step = Step::offer_choice}},
    {"RemoveFoundAsksFirstNamingIt", Why::before_remove, moved, false, false,
     {.follow = true, .stop_deleting = true, .step = Step::confirm_delete}},
    {"RemoveFoundInPlaceAsksFirst", Why::before_remove, in_place, false, false,
     {.follow = true, .stop_deleting = true, .step = Step::confirm_delete}},
    {"RemoveFoundAfterTheScreenClosedDeletesNothing", Why::before_remove, moved, true, false,
     {.stop_deleting = true}},
};

INSTANTIATE_TEST_SUITE_P(Table, NoteFileSearch, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mw::models::file_search
