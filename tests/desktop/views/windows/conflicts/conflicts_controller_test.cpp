// The Sync Conflicts window's controller over a provider that answers when
// the test says: the list and its stale answers, keeping a side after its
// confirmation, resolutions side by side, the detail sheet and the merge
// editor's save.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/windows/conflicts/conflicts_controller.hpp"
#include "tests/desktop/views/windows/conflicts/fake_conflict_provider.hpp"

namespace mw::views::conflicts {
namespace {

using models::ConflictInfo;
using models::ConflictResolution;
using models::MarblewickError;
using models::MarblewickErrorKind;

// The two sides differ in version (3 and 5 unless told otherwise) and in their second line, so a
// test that mixes them up fails. `conflict("a")` belongs to the note "note-a" and has no name.
ConflictInfo conflict(std::string id, std::optional<std::string> name = std::nullopt, std::int64_t local = 3,
                      std::int64_t remote = 5) {
  ConflictInfo made;
  // Built before the next line moves `id` away; with the two swapped, the note id would be made
  // from a moved-from string.
  made.note_id = "note-" + id;
  made.id = std::move(id);
  made.note_name = std::move(name);
  made.local_version = local;
  made.remote_version = remote;
  made.local_content = "shared line\nlocal line\n";
  made.remote_content = "shared line\nremote line\n";
  // Days since the epoch plus 10 hours and 20 minutes: 5 March 2024, 10:20 UTC. A fixed moment
  // keeps the date the detail sheet shows the same on every run.
  made.created_at = models::Date(std::chrono::sys_days(std::chrono::year(2024) / 3 / 5).time_since_epoch() +
                                 std::chrono::hours(10) + std::chrono::minutes(20));
  return made;
}

const MarblewickError offline{MarblewickErrorKind::network, "connection reset"};
const MarblewickError refused{MarblewickErrorKind::database, "disk I/O error"};

// Expected texts go through the same translation as the controller's, so the tests check which
// error was shown and not its wording.
QString sentence(const MarblewickError& error) { return kit::qt_text(kit::UserFriendlyError::message(error)); }

// Locale and time zone are fixed, so that the formatted dates don't follow the settings of the
// machine that runs the tests.
sheets::NoteInfoDates fixed_dates() { return sheets::NoteInfoDates(icu::Locale("en_US"), "UTC"); }

// Each test makes the controller ask, then settles the waiting call on `provider` and looks at
// what the controller shows. The counters tell how often the controller called back.
class ConflictsControllerTest : public ::testing::Test {
 protected:
  // Runs while the controller and both counters still exist, so the calls it ends resume into
  // living objects. The fake's destructor refuses waiting calls too, but by then the controller is
  // gone.
  void TearDown() override { provider.refuse_all_waiting(); }

  // A controller that has shown `listed`.
  void show(std::vector<ConflictInfo> listed) {
    // The load has to come first: it is what adds the list call that last_list() returns, and with
    // no call made there is no last one to refer to.
    controller.load();
    provider.last_list().answer(std::move(listed));
  }
  // Gives the ids in row order with duplicates kept, so one comparison checks content, order and
  // count together.
  [[nodiscard]] std::vector<std::string> shown_ids() const {
    std::vector<std::string> ids;
    for (const ConflictInfo& row : controller.rows().conflicts()) ids.push_back(row.id);
    return ids;
  }
  // Reads the mark through the model's role, as a delegate in a view would. `row` is a position,
  // not an id: once an earlier row is removed, the same number means another conflict.
  [[nodiscard]] bool resolving(int row) const {
    return controller.rows().data(controller.rows().index(row), ConflictRows::ResolvingRole).toBool();
  }

  // Declared before the controller, which is constructed with it. Members are destroyed in reverse
  // order, so the controller goes first, and the provider and the counters its callbacks raise
  // outlive it.
  test::FakeConflictProvider provider;
  int dismissals = 0;
  int resolved = 0;
  // The first callback is for a dismissed window, the second for a conflict resolved with success.
  ConflictsController controller{provider, [this] { ++dismissals; }, [this] { ++resolved; }, fixed_dates()};
};

// ---- The list --------------------------------------------------------------

TEST_F(ConflictsControllerTest, ShowsNothingUntilTheFirstLoadEndsThenTheRowsInTheProvidersOrder) {
  EXPECT_EQ(controller.title(), "Sync Conflicts");
  controller.load();
  // A count of 0 alone can't tell a list still on its way from an empty one; has_loaded() does.
  // The next test has the same count with has_loaded() true.
  EXPECT_FALSE(controller.has_loaded());
  EXPECT_EQ(controller.rows().count(), 0);
  // The ids are out of alphabetical order on purpose: a controller that sorted them would show a,
  // b, c and fail below.
  provider.last_list().answer(std::vector{conflict("b"), conflict("a"), conflict("c")});
  EXPECT_TRUE(controller.has_loaded());
  EXPECT_FALSE(controller.has_error());
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"b", "a", "c"}));
}

TEST_F(ConflictsControllerTest, AnEmptyListIsLoadedWithoutAnError) {
  show({});
  EXPECT_TRUE(controller.has_loaded());
  EXPECT_FALSE(controller.has_error());
  EXPECT_EQ(controller.rows().count(), 0);
}

TEST_F(ConflictsControllerTest, AFailedLoadShowsItsSentenceAndARetryShowsTheListAgainAtOnce) {
  show({conflict("a")});
  // The failure comes on a second load, when one row is already held, so that the retry has
  // something to show while it waits.
  controller.load();
  provider.last_list().fail(offline);
  EXPECT_TRUE(controller.has_error());
  EXPECT_EQ(controller.error_text(), sentence(offline));
  // Keeps the comparison above honest, since two empty strings would be equal too.
  EXPECT_FALSE(controller.error_text().isEmpty());

  controller.load();
  // The retry runs; what was listed shows meanwhile.
  EXPECT_FALSE(controller.has_error());
  EXPECT_EQ(shown_ids(), std::vector<std::string>{"a"});
  provider.last_list().answer(std::vector{conflict("a"), conflict("b")});
  EXPECT_EQ(shown_ids(), (std::vector<std::string>{"a", "b"}));
}

// A newer load makes the answers of the older ones void, whatever order they come in. Both halves
// answer the newer call first, so the late one would overwrite good rows or raise an error if it
// were let through.
TEST_F(ConflictsControllerTest, AListAnsweredAfterANewerLoadStartedIsDropped) {
  controller.load();
  controller.load();
  provider.list(1).answer(std::vector{conflict("new")});
  provider.list(0).answer(std::vector{conflict("old")});
  EXPECT_EQ(shown_ids(), std::vector<std::string>{"new"});

  // Also when the older one fails.
  controller.load();
  controller.load();
  // The fake numbers its list calls from the start of the test, so this second pair is 2 and 3.
  provider.list(3).answer(std::vector{conflict("newer")});
  provider.list(2).fail(offline);
  EXPECT_FALSE(controller.has_error());
  EXPECT_EQ(shown_ids(), std::vector<std::string>{"newer"});
}

TEST_F(ConflictsControllerTest, AListAnsweredAfterTheWindowWentIsDropped) {
  controller.load();
  // Dismissing calls back at once, while the list is still waiting. The answer that follows then
  // finds a controller that no longer takes rows.
  controller.dismiss();
  EXPECT_EQ(dismissals, 1);
  provider.last_list().answer(std::vector{conflict("a")});
  EXPECT_EQ(controller.rows().count(), 0);

  // Held by pointer so that the test can destroy it while its list call is still suspended in the
  // provider. Neither callback is needed here, so both are null.
  auto gone = std::make_unique<ConflictsController>(provider, nullptr, nullptr, fixed_dates());
  gone->load();
  gone.reset();
  // Resumes the load after its controller was destroyed. No value is left to compare; a touch of
  // the freed object would show as a crash or in a memory checker's report.
  provider.last_list().answer(std::vector{conflict("a")});
  SUCCEED() << "an answer to a destroyed controller touches nothing";
}

// ---- Keeping a side ----------------------------------------------------------

struct KeepCase {
  // Becomes the ending of the test's name through the generator at the instantiation, so it has to
  // be unique among the cases and made of letters, digits and underscores.
  const char* name;
  ConflictResolution choice;
  const char* message;
  const char* button;
  // Who wrote each side; none: unknown.
  std::optional<std::string> local_device;
  std::optional<std::string> remote_device;
};

// Carries the fixture's helpers into tests that run once for each KeepCase.
class KeepConfirmationTest : public ConflictsControllerTest, public ::testing::WithParamInterface<KeepCase> {};

// The sentence names both texts by their versions and where the note's
// present one came from, and drops neither: the one replaced stays in the
// note's history.
TEST_P(KeepConfirmationTest, AsksWithTheVersionsAndSendsNothingOnCancel) {
  ConflictInfo asked = conflict("a", "Plans", 3, 5);
  // Where a case gives no devices both ids stay empty, and the message names the present text by
  // its version alone. With "device-1" on both sides it adds "saved on this device"; with
  // "device-1" and "device-2" it adds "from another device".
  asked.local_device_id = GetParam().local_device;
  asked.remote_device_id = GetParam().remote_device;
  show({asked});
  if (GetParam().choice == ConflictResolution::keepLocal) {
    controller.keepLocal("a");
  } else {
    controller.keepRemote("a");
  }
  EXPECT_TRUE(controller.show_confirmation());
  EXPECT_EQ(controller.confirmation_message(), GetParam().message);
  EXPECT_EQ(controller.confirmation_button(), GetParam().button);

  controller.cancelConfirmation();
  EXPECT_FALSE(controller.show_confirmation());
  // Confirming after a cancel has to do nothing. This shows that the cancel dropped the pending
  // choice and did not just hide the question.
  controller.confirm();
  EXPECT_TRUE(provider.resolutions.empty());
  EXPECT_FALSE(resolving(0));
}

TEST_P(KeepConfirmationTest, AConfirmedKeepResolvesAndRemovesEveryRowOfItsId) {
  // The id "a" stands on both sides of "b", so that one confirmed choice has to mark rows 0 and 2,
  // leave row 1 alone, and later take both rows away with a single provider call.
  show({conflict("a"), conflict("b"), conflict("a")});
  if (GetParam().choice == ConflictResolution::keepLocal) {
    controller.keepLocal("a");
  } else {
    controller.keepRemote("a");
  }
  controller.confirm();
  EXPECT_FALSE(controller.show_confirmation());
  ASSERT_EQ(provider.resolutions.size(), 1U);
  EXPECT_EQ(provider.resolutions[0], std::pair(std::string("a"), GetParam().choice));
  EXPECT_TRUE(resolving(0));
  EXPECT_FALSE(resolving(1));
  EXPECT_TRUE(resolving(2));
  // The request has been sent but not answered, and the callback counts successes, so it hasn't
  // run yet. It runs once for the id, not once for each of its two rows.
  EXPECT_EQ(resolved, 0);

  provider.resolve_calls.answer({});
  EXPECT_EQ(shown_ids(), std::vector<std::string>{"b"});
  EXPECT_EQ(resolved, 1);
  EXPECT_FALSE(controller.shows_failure());
}

// The first two cases leave out the device fields, which aggregate initialization then makes
// empty.
INSTANTIATE_TEST_SUITE_P(
    Sides, KeepConfirmationTest,
    ::testing::Values(
        KeepCase{"local", ConflictResolution::keepLocal,
                 "Your text (your changes to v3) becomes the note's text. The text it holds now (v5) is replaced and "
                 "stays in the note's version history.",
                 "Keep Local"},
        KeepCase{"remote", ConflictResolution::keepRemote,
                 "The note keeps the text it holds now (v5). Your text (your changes to v3) is replaced and stays "
                 "in the note's version history.",
                 "Keep Remote"},
        // The present text the user's own restore wrote here.
        KeepCase{"local_over_own_restore", ConflictResolution::keepLocal,
                 "Your text (your changes to v3) becomes the note's text. The text it holds now (v5, saved on this "
                 "device) is replaced and stays in the note's version history.",
                 "Keep Local", "device-1", "device-1"},
        KeepCase{"remote_from_another_device", ConflictResolution::keepRemote,
                 "The note keeps the text it holds now (v5, from another device). Your text (your changes to v3) is "
                 "replaced and stays in the note's version history.",
                 "Keep Remote", "device-1", "device-2"}),
    [](const ::testing::TestParamInfo<KeepCase>& info) { return std::string(info.param.name); });

TEST_F(ConflictsControllerTest, AFailedResolutionAlertsAndGivesTheRowBack) {
  show({conflict("a")});
  controller.keepRemote("a");
  controller.confirm();
  // A second click while it resolves asks nothing.
  controller.keepLocal("a");
  EXPECT_FALSE(controller.show_confirmation());

  provider.resolve_calls.fail(refused);
  EXPECT_TRUE(controller.shows_failure());
  EXPECT_EQ(controller.failure_message(), sentence(refused));
  // Nothing was resolved, so the row stays, and losing its resolving mark makes it open to a new
  // choice. The last lines prove that: the same keepLocal() that was ignored before now asks.
  EXPECT_EQ(shown_ids(), std::vector<std::string>{"a"});
  EXPECT_FALSE(resolving(0));
  EXPECT_EQ(resolved, 0);

  controller.dismissFailure();
  EXPECT_FALSE(controller.shows_failure());
  controller.keepLocal("a");
  EXPECT_TRUE(controller.show_confirmation());
}

TEST_F(ConflictsControllerTest, TwoResolutionsRunIndependently) {
  show({conflict("a"), conflict("b")});
  controller.keepLocal("a");
  controller.confirm();
  controller.keepRemote("b");
  controller.confirm();
  EXPECT_TRUE(resolving(0));
  EXPECT_TRUE(resolving(1));
  ASSERT_EQ(provider.resolutions.size(), 2U);
  EXPECT_EQ(provider.resolutions[1], std::pair(std::string("b"), ConflictResolution::keepRemote));

  // The fake settles resolve calls in the order they were made, so this failure belongs to "a" and
  // the answer below to "b". Ending the first must not clear the mark of the second.
  provider.resolve_calls.fail(refused);  // a
  EXPECT_FALSE(resolving(0));
  EXPECT_TRUE(resolving(1));
  provider.resolve_calls.answer({});  // b
  EXPECT_EQ(shown_ids(), std::vector<std::string>{"a"});
  // Row 0 is still "a", as "b" was removed from below it. Only the resolution that worked is
  // counted.
  EXPECT_FALSE(resolving(0));
  EXPECT_EQ(resolved, 1);
}

TEST_F(ConflictsControllerTest, AReloadBesideAResolutionNeverBringsTheResolvedIdBack) {
  show({conflict("a"), conflict("b")});
  controller.keepLocal("a");
  controller.confirm();
  // A reload answered while it resolves shows the row still resolving.
  controller.load();
  provider.last_list().answer(std::vector{conflict("a"), conflict("b")});
  // These rows came with the new list, so the mark can't have lived in the old rows alone; the
  // controller has to put it back by id.
  EXPECT_TRUE(resolving(0));

  // One asked before the notebook heard, answered after.
  controller.load();
  // The order matters: the list is asked for, then "a" is resolved, then the list arrives and
  // still holds "a". It is the newest list, so it isn't dropped as stale; the controller has to
  // leave out the resolved id itself.
  provider.resolve_calls.answer({});
  provider.last_list().answer(std::vector{conflict("a"), conflict("b")});
  EXPECT_EQ(shown_ids(), std::vector<std::string>{"b"});
  EXPECT_EQ(resolved, 1);
}

// An editor showing the note reads it again once its conflict is resolved;
// a failed resolution names no note.
TEST_F(ConflictsControllerTest, AResolutionNamesItsNoteOnceItWorked) {
  // Connected before the first choice, so that no signal can be missed.
  QSignalSpy notes(&controller, &ConflictsController::noteResolved);
  show({conflict("a"), conflict("b")});
  controller.keepRemote("b");
  controller.confirm();
  // The failed call is for "b" and the one that works is for "a". A count of 1 with "note-a" in it
  // therefore shows that the failure wasn't announced, not even late.
  provider.resolve_calls.fail(offline);
  EXPECT_EQ(notes.count(), 0);
  controller.keepLocal("a");
  controller.confirm();
  provider.resolve_calls.answer({});
  // Stops the test here if no signal came, since the next line reads the first one.
  ASSERT_EQ(notes.count(), 1);
  EXPECT_EQ(notes.at(0).at(0).toString(), QStringLiteral("note-a"));
}

// ---- The detail sheet --------------------------------------------------------

TEST_F(ConflictsControllerTest, TheDetailSheetShowsBothSidesAndClosesBeforeEachChoice) {
  ConflictInfo shown = conflict("a", "Plans", 3, 5);
  show({shown});
  controller.showDetails("a");
  ASSERT_TRUE(controller.show_detail());
  // A copy of the sheet's values, taken while it is open and before the choices below close it.
  const QVariantMap detail = controller.detail();
  EXPECT_EQ(detail.value("localVersion").toLongLong(), 3);
  EXPECT_EQ(detail.value("remoteVersion").toLongLong(), 5);
  EXPECT_EQ(detail.value("localContent").toString(), kit::qt_text(shown.local_content));
  EXPECT_EQ(detail.value("remoteContent").toString(), kit::qt_text(shown.remote_content));
  EXPECT_EQ(detail.value("detected").toString(), "Detected " + kit::qt_text(fixed_dates().format(shown.created_at)));
  // The comparison above would also hold if both sides lacked the date; the year of `created_at`
  // rules that out.
  EXPECT_TRUE(detail.value("detected").toString().contains("2024"));

  controller.detailKeepRemote();
  EXPECT_FALSE(controller.show_detail());
  EXPECT_EQ(controller.confirmation_button(), "Keep Remote");
  // Clears the pending question, so that the button checked in the next round belongs to the next
  // choice.
  controller.cancelConfirmation();

  controller.showDetails("a");
  controller.detailKeepLocal();
  EXPECT_FALSE(controller.show_detail());
  EXPECT_EQ(controller.confirmation_button(), "Keep Local");
  controller.cancelConfirmation();

  controller.showDetails("a");
  controller.detailMerge();
  EXPECT_FALSE(controller.show_detail());
  EXPECT_TRUE(controller.show_merge());
  // The merge starts from the local text, not from an empty editor or a mix of both sides.
  EXPECT_EQ(controller.merge_text(), kit::qt_text(shown.local_content));
  // The two keeps were cancelled and the merge was only opened, so the provider has been asked
  // nothing.
  EXPECT_TRUE(provider.resolutions.empty());
}

// ---- The merge editor --------------------------------------------------------

struct MergeCase {
  const char* name;
  const char* text;
  std::optional<ConflictResolution> asks;  // none: saved as typed
};

// Carries the fixture's helpers into a test that runs once for each MergeCase.
class MergeSaveTest : public ConflictsControllerTest, public ::testing::WithParamInterface<MergeCase> {};

TEST_P(MergeSaveTest, ASideTypedExactlyAsksToKeepItAndAnythingElseIsSentAsTyped) {
  ConflictInfo listed = conflict("a");
  // The sides share their first line and differ in the second, so a text can equal one of them and
  // not the other.
  listed.local_content = "milk\neggs\n";
  listed.remote_content = "milk\nbread\n";
  show({listed});
  controller.showDetails("a");
  controller.detailMerge();
  const QString text = QString::fromUtf8(GetParam().text);
  controller.saveMerge(text);
  // A text equal to a side becomes a keep of that side, with the usual question, and reaches the
  // provider as a resolution. Any other text goes out at once as a merge. The two paths exclude
  // each other, which is why each branch also checks that the other record is empty.
  if (GetParam().asks) {
    EXPECT_TRUE(controller.show_confirmation());
    EXPECT_EQ(controller.confirmation_button(),
              GetParam().asks == ConflictResolution::keepLocal ? "Keep Local" : "Keep Remote");
    EXPECT_TRUE(provider.merges.empty());
    controller.confirm();
    ASSERT_EQ(provider.resolutions.size(), 1U);
    EXPECT_EQ(provider.resolutions[0].second, *GetParam().asks);
  } else {
    EXPECT_FALSE(controller.show_confirmation());
    ASSERT_EQ(provider.merges.size(), 1U);
    EXPECT_EQ(provider.merges[0], std::pair(std::string("a"), std::string(GetParam().text)));
    EXPECT_TRUE(provider.resolutions.empty());
  }
}

// The comparison is exact and the text isn't tidied. "milk\neggs" lacks just the last line feed of
// the local side and is already a merge of its own, the padded text keeps its spaces, and an empty
// text is sent as well.
INSTANTIATE_TEST_SUITE_P(Texts, MergeSaveTest,
                         ::testing::Values(MergeCase{"local", "milk\neggs\n", ConflictResolution::keepLocal},
                                           MergeCase{"remote", "milk\nbread\n", ConflictResolution::keepRemote},
                                           MergeCase{"merged", "milk\neggs\nbread\n", std::nullopt},
                                           MergeCase{"local_without_its_last_line_feed", "milk\neggs", std::nullopt},
                                           MergeCase{"padded", "  milk\neggs\n  ", std::nullopt},
                                           MergeCase{"empty", "", std::nullopt}),
                         [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

// The note's own metadata block is not the user's to merge: both sides and
// the merge's start show without it, and a side typed as shown is that side.
TEST_F(ConflictsControllerTest, TheSidesShowWithoutTheNotesHiddenMetadataBlock) {
  ConflictInfo listed = conflict("a");
  // A block that holds nothing but the note's id. Both sides get the same one, so the stored texts
  // begin with it while the shown ones begin with "milk".
  const std::string block = "---\nmarblewick:\n  id: 0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b\n---\n";
  listed.local_content = block + "milk\neggs\n";
  listed.remote_content = block + "milk\nbread\n";
  show({listed});
  controller.showDetails("a");
  EXPECT_EQ(controller.detail().value("localContent").toString(), "milk\neggs\n");
  EXPECT_EQ(controller.detail().value("remoteContent").toString(), "milk\nbread\n");
  controller.detailMerge();
  ASSERT_TRUE(controller.show_merge());
  EXPECT_EQ(controller.merge().value("localContent").toString(), "milk\neggs\n");
  EXPECT_EQ(controller.merge().value("remoteContent").toString(), "milk\nbread\n");
  EXPECT_EQ(controller.merge_text(), "milk\neggs\n");

  // The stored remote text still starts with the block, so this equals it only when compared in
  // the form shown to the user. Against the stored text it would count as a merge.
  controller.saveMerge("milk\nbread\n");
  EXPECT_EQ(controller.confirmation_button(), "Keep Remote");
  // A cancelled question leaves the editor open, so the second save can follow without opening it
  // again.
  controller.cancelConfirmation();
  controller.saveMerge("milk\neggs\nbread\n");
  ASSERT_EQ(provider.merges.size(), 1U);
  // The provider gets just what was typed; the controller doesn't put the block back in front.
  EXPECT_EQ(provider.merges[0].second, "milk\neggs\nbread\n");
}

// A block that holds what the user wrote (an alias) stays in view.
TEST_F(ConflictsControllerTest, ABlockHoldingTheUsersOwnFieldsStaysShown) {
  ConflictInfo listed = conflict("a");
  // The same block as before plus an `alias` line. That one field is enough to keep the whole
  // block in view.
  listed.local_content = "---\nmarblewick:\n  id: 0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b\n  alias: Shop\n---\nmilk\n";
  show({listed});
  controller.showDetails("a");
  controller.detailMerge();
  EXPECT_TRUE(controller.merge_text().contains("alias: Shop")) << controller.merge_text().toStdString();
}

TEST_F(ConflictsControllerTest, TheMergeEditorStaysOpenWhileItsSaveRunsAndClosesOnSuccess) {
  show({conflict("a"), conflict("b")});
  controller.showDetails("a");
  controller.detailMerge();
  // Remembered so that the check further down can show that the ignored save and close left the
  // same editor open.
  const int opened = controller.merge_generation();
  controller.saveMerge("merged by hand");
  EXPECT_TRUE(controller.merge_saving());
  EXPECT_TRUE(controller.show_merge());
  // A merge marks its row just as a keep does.
  EXPECT_TRUE(resolving(0));
  // Neither a second save nor a close while it runs.
  controller.saveMerge("again");
  controller.closeMerge();
  EXPECT_EQ(provider.merges.size(), 1U);
  EXPECT_TRUE(controller.show_merge());
  EXPECT_EQ(controller.merge_generation(), opened);

  provider.merge_calls.answer({});
  EXPECT_FALSE(controller.show_merge());
  EXPECT_FALSE(controller.merge_saving());
  EXPECT_EQ(shown_ids(), std::vector<std::string>{"b"});
  EXPECT_EQ(resolved, 1);
}

TEST_F(ConflictsControllerTest, AFailedMergeKeepsTheEditorAndItsText) {
  show({conflict("a")});
  controller.showDetails("a");
  controller.detailMerge();
  controller.saveMerge("merged by hand");
  provider.merge_calls.fail(refused);
  EXPECT_TRUE(controller.show_merge());
  EXPECT_FALSE(controller.merge_saving());
  // What the user typed is still there, not the local text the editor opened with.
  EXPECT_EQ(controller.merge_text(), "merged by hand");
  EXPECT_TRUE(controller.shows_failure());
  EXPECT_EQ(controller.failure_message(), sentence(refused));
  EXPECT_FALSE(resolving(0));
  EXPECT_EQ(resolved, 0);

  // Tried again from the same editor.
  controller.dismissFailure();
  controller.saveMerge("merged by hand");
  // The failure settled the first merge call, so this answer goes to the second.
  provider.merge_calls.answer({});
  EXPECT_FALSE(controller.show_merge());
  EXPECT_EQ(resolved, 1);
}

// The same keep is asked three times from one editor: cancelled, refused and worked. The first two
// have to leave the editor open, since the user may still want to merge.
TEST_F(ConflictsControllerTest, AKeepAskedFromTheMergeEditorClosesItOnlyOnceItWorked) {
  show({conflict("a")});
  controller.showDetails("a");
  controller.detailMerge();
  // The local side as the editor shows it, saved unchanged, is a side typed exactly, so this asks
  // to keep it and sends no merge.
  controller.saveMerge(controller.merge().value("localContent").toString());
  controller.cancelConfirmation();
  EXPECT_TRUE(controller.show_merge());

  controller.saveMerge(controller.merge().value("localContent").toString());
  controller.confirm();
  provider.resolve_calls.fail(refused);
  EXPECT_TRUE(controller.show_merge());
  controller.dismissFailure();

  controller.saveMerge(controller.merge().value("localContent").toString());
  controller.confirm();
  provider.resolve_calls.answer({});
  EXPECT_FALSE(controller.show_merge());
  EXPECT_EQ(resolved, 1);
}

}  // namespace
}  // namespace mw::views::conflicts
