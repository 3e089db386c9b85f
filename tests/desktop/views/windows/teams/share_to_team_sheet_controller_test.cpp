// The Share to Team sheet over the provider fakes and a notebook of sync
// flags: what it picks (nothing by itself), which workspace answers it
// keeps, when it shares and into what, what it asks before sharing a note
// that does not sync, and the New Workspace sheet it opens.

#include "desktop/views/windows/teams/share_to_team_sheet_controller.hpp"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/views/windows/teams/create_shared_workspace_sheet_controller.hpp"
#include "tests/desktop/teams/fake_shared_workspace_provider.hpp"
#include "tests/desktop/teams/fake_team_provider.hpp"
#include "tests/desktop/views/windows/teams/notebook_sync.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test::share_to_team_sheet_tests {

using models::MarblewickError;
using models::MarblewickErrorKind;
using views::teams::ShareToTeamSheetController;

// Runs the share sheet over in-memory fakes that record calls by operation name and can fail the
// next call or hold its answer. The usual path is to build a sheet, wait for its load, pick a team
// and then a workspace, and share. What the sheet tells its owner lands in events, while the call
// lists and the stored note ids show what was really sent. Holding an operation exposes the state
// between a request and its answer, and releasing it runs the rest before the next check.
const std::string user_id = "0190b1c2-aaaa-7bbb-8ccc-ddddeeeeffff";
const std::string note_id = "6f1ed002-ab5f-4a3c-9d1e-0c4b2f1a7e55";

const MarblewickError offline{MarblewickErrorKind::network, "offline"};

// The note's own sync field stays true throughout. Tests of an unsynced note change the notebook's
// flag instead, and the sheet follows that flag.
models::Note note_named(std::string name, std::optional<std::string> alias = std::nullopt) {
  return models::Note{.id = note_id, .name = std::move(name), .alias = std::move(alias), .sync = true};
}

class ShareToTeamSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    workspaces.sign_in(user_id, "me@example.com");
    design = teams.add_team("Design", user_id);
    research = teams.add_team("Research", user_id);
    roadmap = workspaces.add_workspace(design.id, "Roadmap");
    sketches = workspaces.add_workspace(design.id, "Sketches");
    papers = workspaces.add_workspace(research.id, "Papers");
    // A note not listed in the notebook reads as sync off, and Share would then raise the offer
    // instead of sending. Tests that want the offer set this to false before the sheet loads.
    notebook.flags[note_id] = true;
  }

  void TearDown() override {
    // Nothing is left waiting when the test ends.
    for (const char* operation :
         {"fetch_teams", "fetch_shared_workspaces", "add_note_to_shared_workspace", "create_shared_workspace"}) {
      workspaces.release(operation);
    }
    notebook.release("is_note_sync_enabled");
    notebook.release("set_note_sync");
    // Dropped after the releases, so that a call resumed by them still finds its sheet alive.
    sheet.reset();
  }

  // Building a sheet sends nothing. A test can therefore script a failure or a hold between this
  // call and the load.
  std::unique_ptr<ShareToTeamSheetController> make(models::Note note) {
    return std::make_unique<ShareToTeamSheetController>(
        workspaces, notebook.sync_switch(), std::move(note), [this] { events.emplace_back("share"); },
        [this] { events.emplace_back("dismiss"); });
  }

  // A sealed note's sheet, from its load to a share it refuses.
  void refuses_sealed_note(bool record_sealed);

  // The sheet for the note, loaded, every call forgotten.
  void open() {
    sheet = make(note_named("Plan"));
    QCoro::waitFor(sheet->load_task());
    // The checks sit in a helper, so a failed ASSERT leaves this function and not the test that
    // called it.
    ASSERT_TRUE(sheet->has_loaded());
    ASSERT_TRUE(sheet->error().isEmpty()) << sheet->error().toStdString();
    workspaces.calls.clear();
    teams.calls.clear();
    notebook.calls.clear();
  }

  // Opened with `team` and `workspace` picked.
  void open_with(const models::Team& team, const models::SharedWorkspace& workspace) {
    // The team pick is not awaited. With nothing held its workspaces are listed by the time it
    // returns, and they must be, since a workspace id that is not in the list is ignored.
    open();
    sheet->selectTeam(QString::fromStdString(team.id));
    sheet->selectWorkspace(QString::fromStdString(workspace.id));
    ASSERT_TRUE(sheet->can_share());
    // The team pick has recorded its own fetch after open emptied the list, so it is emptied again
    // and later checks see only what sharing sends.
    workspaces.calls.clear();
  }

  [[nodiscard]] std::vector<std::string> workspace_names() const {
    std::vector<std::string> names;
    for (const auto& workspace : sheet->workspaces()) names.push_back(workspace.name);
    return names;
  }
  // Counts from the last time the calls were cleared. The cast turns the signed count into the
  // unsigned type it is compared with.
  [[nodiscard]] std::size_t shares() const {
    return static_cast<std::size_t>(std::ranges::count(workspaces.calls, "add_note_to_shared_workspace"));
  }

  // The order matters: the workspace fake is built from the team fake and both take the clock. The
  // sheet comes last, so it is destroyed before the fakes and the notebook it works over.
  ManualClock clock;
  FakeTeamDataProvider teams{clock};
  FakeSharedWorkspaceProvider workspaces{teams, clock};
  NotebookSync notebook;
  models::Team design;
  models::Team research;
  models::SharedWorkspace roadmap;
  models::SharedWorkspace sketches;
  models::SharedWorkspace papers;
  std::vector<std::string> events;
  std::unique_ptr<ShareToTeamSheetController> sheet;
};

// ---- What it says ----------------------------------------------------------

TEST_F(ShareToTeamSheetTest, TheNoteIsNamedByItsAliasWheneverItHasOneEvenAnEmptyOne) {
  struct Case {
    const char* what;
    std::optional<std::string> alias;
    const char* shown;
  };
  // Having no alias and having an empty one are different cases: the first falls back to "Plan",
  // the second gives the subtitle an empty pair of quotes. Markup comes through as typed, neither
  // stripped nor escaped.
  for (const Case& c : {Case{"no alias", std::nullopt, "Plan"}, Case{"an alias", "Roadmap notes", "Roadmap notes"},
                        Case{"an empty alias", "", ""}, Case{"markup in the alias", "<b>x</b>", "<b>x</b>"}}) {
    SCOPED_TRACE(c.what);
    sheet = make(note_named("Plan", c.alias));
    EXPECT_EQ(sheet->note_display_name().toStdString(), c.shown);
    EXPECT_EQ(sheet->subtitle().toStdString(), std::string("Share \"") + c.shown + "\" to a team workspace");
  }
}

// ---- Teams -----------------------------------------------------------------

TEST_F(ShareToTeamSheetTest, ALoadListsTheTeamsAndReadsTheSyncFlagButPicksNothingEvenForASingleTeam) {
  // Leaves Design as the one team, the case where picking it unasked would be most tempting.
  ASSERT_TRUE(QCoro::waitFor(teams.delete_team(research.id)));
  teams.calls.clear();
  sheet = make(note_named("Plan"));
  EXPECT_TRUE(sheet->is_loading());
  EXPECT_FALSE(sheet->has_loaded());
  EXPECT_FALSE(sheet->can_share());

  QCoro::waitFor(sheet->load_task());
  // The exact list also shows that no workspaces were fetched, as no team has been picked.
  EXPECT_EQ(workspaces.calls, (std::vector<std::string>{"fetch_teams"}));
  EXPECT_EQ(notebook.calls, (std::vector<std::string>{"is_note_sync_enabled"}));
  ASSERT_EQ(sheet->teams().size(), 1U);
  EXPECT_EQ(sheet->team_rows().front().toMap().value("name"), QStringLiteral("Design"));
  EXPECT_EQ(sheet->team_rows().front().toMap().value("id").toString().toStdString(), design.id);
  EXPECT_FALSE(sheet->is_loading());
  EXPECT_TRUE(sheet->has_loaded());
  EXPECT_FALSE(sheet->has_selected_team());
  EXPECT_EQ(sheet->team_menu_title(), QStringLiteral("Select a team"));
  EXPECT_FALSE(sheet->can_share());
  EXPECT_EQ(sheet->share_title(), QStringLiteral("Share"));
  EXPECT_EQ(sheet->note_synced(), std::optional<bool>(true));
  EXPECT_FALSE(sheet->show_not_synced());
}

TEST_F(ShareToTeamSheetTest, AFailedLoadWithNoTeamsShowsTheErrorViewUntilARetryBringsThem) {
  sheet = make(note_named("Plan"));
  // The failure is used up by this one load, so the retry further down gets a real answer without
  // being told to.
  workspaces.fail_next("fetch_teams", offline);
  QCoro::waitFor(sheet->load_task());
  EXPECT_TRUE(sheet->has_loaded());
  EXPECT_TRUE(sheet->show_error_view());
  EXPECT_EQ(sheet->error().toStdString(), offline.description());

  // The retry keeps the old text on the view until the answer.
  workspaces.hold("fetch_teams");
  // Started but not awaited, because the answer is held and waiting here would not end. The
  // release below finishes the load on this thread, so the checks can follow it directly.
  sheet->load();
  EXPECT_TRUE(sheet->is_loading());
  EXPECT_TRUE(sheet->show_error_view());
  EXPECT_EQ(sheet->error().toStdString(), offline.description());
  workspaces.release("fetch_teams");
  EXPECT_FALSE(sheet->show_error_view());
  EXPECT_TRUE(sheet->error().isEmpty());
  EXPECT_EQ(sheet->teams().size(), 2U);

  // With teams shown, a failure keeps them and the form.
  workspaces.fail_next("fetch_teams", offline);
  QCoro::waitFor(sheet->load_task());
  EXPECT_EQ(sheet->teams().size(), 2U);
  EXPECT_FALSE(sheet->show_error_view());
}

// Signed out, the sheet says so at once and offers no retry that cannot
// succeed; signing in and opening it again is the way.
TEST_F(ShareToTeamSheetTest, SignedOutTheSheetSaysToSignInAndOffersNoRetry) {
  sheet = make(note_named("Plan"));
  workspaces.fail_next("fetch_teams", MarblewickError{MarblewickErrorKind::authentication, "Not logged in"});
  QCoro::waitFor(sheet->load_task());
  EXPECT_TRUE(sheet->show_error_view());
  EXPECT_FALSE(sheet->can_retry());
  EXPECT_EQ(sheet->error_title(), QStringLiteral("Sign In Required"));
  // The provider's own text, "Not logged in", does not contain these words, so the sheet must be
  // giving its own message for this kind of error.
  EXPECT_TRUE(sheet->error().contains(QStringLiteral("Sign in"))) << sheet->error().toStdString();
  EXPECT_FALSE(sheet->can_share());

  // Another failure can be tried again, under the generic heading.
  workspaces.fail_next("fetch_teams", offline);
  QCoro::waitFor(sheet->load_task());
  EXPECT_TRUE(sheet->can_retry());
  EXPECT_EQ(sheet->error_title(), QString());
}

// ---- Picks -----------------------------------------------------------------

TEST_F(ShareToTeamSheetTest, PickingATeamLoadsItsWorkspacesAndClearsTheFailureTextPickingAWorkspaceDoesNot) {
  open();
  // Held to catch the time between the pick and its answer: the team's name shows at once, while
  // New Workspace is offered only when the list has arrived.
  workspaces.hold("fetch_shared_workspaces");
  sheet->selectTeam(QString::fromStdString(design.id));
  EXPECT_EQ(sheet->team_menu_title(), QStringLiteral("Design"));
  EXPECT_EQ(sheet->selected_team_id().toStdString(), design.id);
  EXPECT_TRUE(sheet->is_loading_workspaces());
  EXPECT_FALSE(sheet->offers_new_workspace());
  EXPECT_FALSE(sheet->can_share());
  workspaces.release("fetch_shared_workspaces");
  EXPECT_FALSE(sheet->is_loading_workspaces());
  EXPECT_TRUE(sheet->offers_new_workspace());
  EXPECT_EQ(workspace_names(), (std::vector<std::string>{"Roadmap", "Sketches"}));
  EXPECT_EQ(sheet->workspace_menu_title(), QStringLiteral("Select a workspace"));
  EXPECT_FALSE(sheet->can_share()) << "no workspace is picked for the user";

  sheet->selectWorkspace(QString::fromStdString(sketches.id));
  EXPECT_EQ(sheet->workspace_menu_title(), QStringLiteral("Sketches"));
  EXPECT_TRUE(sheet->can_share());
  sheet->selectWorkspace(QStringLiteral("not-listed"));
  EXPECT_EQ(sheet->selected_workspace_id().toStdString(), sketches.id) << "an unknown id changes nothing";
  // An empty id clears the pick, whereas the unknown id above left it alone.
  sheet->selectWorkspace({});
  EXPECT_FALSE(sheet->can_share());
  EXPECT_EQ(sheet->workspace_menu_title(), QStringLiteral("Select a workspace"));

  // A failed load shows why and keeps the team; a workspace pick keeps the
  // text, a team pick (the same team again too) clears it and loads again.
  workspaces.fail_next("fetch_shared_workspaces", offline);
  sheet->selectTeam(QString::fromStdString(research.id));
  EXPECT_EQ(sheet->action_error().toStdString(), offline.description());
  EXPECT_TRUE(sheet->workspaces().empty());
  EXPECT_FALSE(sheet->is_loading_workspaces());
  EXPECT_EQ(sheet->team_menu_title(), QStringLiteral("Research"));
  sheet->selectTeam(QString::fromStdString(research.id));
  EXPECT_FALSE(sheet->has_action_error());
  EXPECT_EQ(workspace_names(), (std::vector<std::string>{"Papers"}));
  // The pick just before succeeded and cleared the text, so a new failure is needed to have
  // something a workspace pick could wrongly clear. The calls are then emptied to show that such a
  // pick fetches nothing.
  workspaces.fail_next("fetch_shared_workspaces", offline);
  sheet->selectTeam(QString::fromStdString(research.id));
  workspaces.calls.clear();
  sheet->selectWorkspace({});
  EXPECT_TRUE(sheet->has_action_error());
  EXPECT_TRUE(workspaces.calls.empty());
}

TEST_F(ShareToTeamSheetTest, SelectATeamClearsTheWorkspaceToo) {
  open_with(design, roadmap);
  sheet->selectTeam({});
  EXPECT_FALSE(sheet->has_selected_team());
  EXPECT_EQ(sheet->team_menu_title(), QStringLiteral("Select a team"));
  EXPECT_FALSE(sheet->selected_workspace().has_value());
  EXPECT_TRUE(sheet->workspaces().empty());
  EXPECT_FALSE(sheet->can_share());
  // Called although the button is disabled: share has to refuse by itself when no workspace is
  // picked.
  sheet->share();
  EXPECT_EQ(shares(), 0U);
  EXPECT_TRUE(workspaces.stored_note_ids(roadmap.id).empty());

  // A load still on its way then stops showing, and its answer is dropped.
  workspaces.hold("fetch_shared_workspaces");
  sheet->selectTeam(QString::fromStdString(design.id));
  sheet->selectTeam({});
  EXPECT_FALSE(sheet->is_loading_workspaces());
  workspaces.release("fetch_shared_workspaces");
  EXPECT_TRUE(sheet->workspaces().empty());
  EXPECT_FALSE(sheet->has_selected_team());
}

TEST_F(ShareToTeamSheetTest, OnlyTheLatestTeamPicksWorkspacesAreKeptWhateverOrderTheyAnswerIn) {
  struct Case {
    const char* what;
    bool earlier_answers_first;
    bool earlier_fails;
  };
  for (const Case& c : {Case{"the earlier first", true, false}, Case{"the later first", false, false},
                        Case{"the earlier failing first", true, true}, Case{"the earlier failing last", false, true}}) {
    SCOPED_TRACE(c.what);
    open();
    workspaces.hold("fetch_shared_workspaces");
    // The scripted failure goes to the first fetch made, which is Design's, so Research's answer
    // succeeds in each of the four cases.
    if (c.earlier_fails) workspaces.fail_next("fetch_shared_workspaces", offline);
    sheet->selectTeam(QString::fromStdString(design.id));
    sheet->selectTeam(QString::fromStdString(research.id));
    ASSERT_EQ(workspaces.waiting("fetch_shared_workspaces"), 2U);

    if (c.earlier_answers_first) {
      // Waiting calls are numbered from 0 in the order they were made, Design then Research. Once
      // Design's is released Research's moves up to 0, which is why the same index is used twice
      // in this branch, while the other branch takes 1 and then 0.
      workspaces.release_one("fetch_shared_workspaces", 0);
      // Neither Design's workspaces under Research's name, nor the end of
      // Research's load.
      EXPECT_TRUE(sheet->workspaces().empty());
      EXPECT_TRUE(sheet->is_loading_workspaces());
      EXPECT_FALSE(sheet->has_action_error());
      workspaces.release_one("fetch_shared_workspaces", 0);
    } else {
      workspaces.release_one("fetch_shared_workspaces", 1);
      EXPECT_EQ(workspace_names(), (std::vector<std::string>{"Papers"}));
      workspaces.release_one("fetch_shared_workspaces", 0);
    }
    EXPECT_EQ(sheet->team_menu_title(), QStringLiteral("Research"));
    EXPECT_EQ(workspace_names(), (std::vector<std::string>{"Papers"}));
    EXPECT_FALSE(sheet->is_loading_workspaces());
    EXPECT_FALSE(sheet->has_action_error());
    workspaces.release("fetch_shared_workspaces");
  }
}

// ---- Share -----------------------------------------------------------------

TEST_F(ShareToTeamSheetTest, ASharePutsTheNoteIntoThePickedWorkspaceOnceThenTellsAndDismisses) {
  open_with(design, sketches);
  // With the answer held, the second share and the cancel both meet a sheet that is still saving.
  // One waiting call and an empty events list show that neither got through.
  workspaces.hold("add_note_to_shared_workspace");
  sheet->share();
  EXPECT_TRUE(sheet->is_saving());
  EXPECT_EQ(sheet->share_title(), QStringLiteral("Sharing..."));
  EXPECT_FALSE(sheet->can_share());
  sheet->share();
  sheet->cancel();
  EXPECT_EQ(workspaces.waiting("add_note_to_shared_workspace"), 1U) << "Share twice sends once";
  EXPECT_TRUE(events.empty()) << "Cancel does nothing while sharing";

  workspaces.release("add_note_to_shared_workspace");
  EXPECT_EQ(workspaces.calls, (std::vector<std::string>{"add_note_to_shared_workspace"}));
  EXPECT_EQ(workspaces.stored_note_ids(sketches.id), (std::vector<std::string>{note_id}));
  EXPECT_TRUE(workspaces.stored_note_ids(roadmap.id).empty());
  // The owner hears of the share before it is asked to dismiss, so it can still act on the news
  // while the sheet is there.
  EXPECT_EQ(events, (std::vector<std::string>{"share", "dismiss"}));
  EXPECT_TRUE(sheet->is_saving()) << "the sheet is on its way out";
  EXPECT_TRUE(notebook.calls.empty()) << "a note known to sync is not asked again";
}

// Teammates could not read a sealed note: the sheet says so from the start,
// whatever is picked, and never shares it. Sealed is the core's answer: the
// note's own record (plain on the device that holds the key) or the cloud.
TEST_F(ShareToTeamSheetTest, ASealedNoteIsRefusedWithItsReasonAndNeverShared) {
  // The sealed record goes first on purpose of isolation: the second case marks the same note id
  // as sealed in the cloud, and with that mark already in place the first would be refused even if
  // the record were ignored.
  for (const bool record_sealed : {true, false}) {
    SCOPED_TRACE(record_sealed ? "its record sealed" : "its record plain, the cloud's copy sealed");
    events.clear();
    ASSERT_NO_FATAL_FAILURE(refuses_sealed_note(record_sealed));
  }
}

// Each way of sealing is set up alone: either the note's record carries the encryption fields and
// the cloud set is left as it was, or the record stays plain and the id goes into the cloud set.
// The sheet must then behave the same.
void ShareToTeamSheetTest::refuses_sealed_note(bool record_sealed) {
  models::Note sealed = note_named("Plan");
  if (record_sealed) {
    sealed.is_encrypted = true;
    sealed.encryption_version = 1;
  } else {
    workspaces.sealed_in_cloud.insert(sealed.id);
  }
  sheet = make(sealed);
  QCoro::waitFor(sheet->load_task());
  const QString reason = QString::fromUtf8(state::sealed_note_not_shared);
  EXPECT_TRUE(sheet->has_action_error());
  EXPECT_EQ(sheet->action_error(), reason);

  // The refusal uses the same text field as a failed request, but a team pick, which clears such a
  // failure, must leave it standing. Both picks are made so that the seal is the one thing left to
  // keep Share disabled.
  QCoro::waitFor(sheet->select_team_task(QString::fromStdString(design.id)));
  sheet->selectWorkspace(QString::fromStdString(sketches.id));
  EXPECT_TRUE(sheet->has_selected_workspace());
  EXPECT_EQ(sheet->action_error(), reason) << "a team's pick clears the refusal";
  EXPECT_FALSE(sheet->can_share());
  QCoro::waitFor(sheet->share_task());
  EXPECT_EQ(shares(), 0U);
  EXPECT_TRUE(workspaces.stored_note_ids(sketches.id).empty());
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(sheet->action_error(), reason);
}

TEST_F(ShareToTeamSheetTest, AFailedShareShowsWhyKeepsThePicksAndClearsTheTextOnTheNextShare) {
  open_with(design, roadmap);
  workspaces.fail_next("add_note_to_shared_workspace", offline);
  QCoro::waitFor(sheet->share_task());
  EXPECT_EQ(sheet->action_error().toStdString(), offline.description());
  EXPECT_FALSE(sheet->is_saving());
  EXPECT_TRUE(sheet->can_share());
  EXPECT_EQ(sheet->selected_team_id().toStdString(), design.id);
  EXPECT_EQ(sheet->selected_workspace_id().toStdString(), roadmap.id);
  EXPECT_TRUE(events.empty());

  // Without the hold the share would finish inside the call and the sheet would be on its way out.
  // Held, the empty text shows that it was cleared when the share began, not when it succeeded.
  workspaces.hold("add_note_to_shared_workspace");
  sheet->share();
  EXPECT_FALSE(sheet->has_action_error());
  workspaces.release("add_note_to_shared_workspace");
  EXPECT_EQ(workspaces.stored_note_ids(roadmap.id), (std::vector<std::string>{note_id}));
  EXPECT_EQ(events, (std::vector<std::string>{"share", "dismiss"}));
}

TEST_F(ShareToTeamSheetTest, CancelOnlyDismisses) {
  open_with(design, roadmap);
  sheet->cancel();
  EXPECT_EQ(events, (std::vector<std::string>{"dismiss"}));
  EXPECT_EQ(shares(), 0U);
}

// ---- A note that does not sync ---------------------------------------------

TEST_F(ShareToTeamSheetTest, ANoteWithSyncOffIsHeldWithTheOfferAndDecliningSharesNothing) {
  // Set before the sheet is opened, because the load reads the flag and Share then relies on that
  // reading.
  notebook.flags[note_id] = false;
  open_with(design, roadmap);
  EXPECT_TRUE(sheet->show_not_synced());

  sheet->share();
  // Share stops at the offer before anything is sent, and the sheet does not count as saving, so
  // it stays usable while the user decides.
  EXPECT_TRUE(sheet->show_sync_offer());
  EXPECT_FALSE(sheet->is_saving());
  EXPECT_EQ(shares(), 0U);
  EXPECT_TRUE(notebook.calls.empty()) << "the flag read at load is used";

  sheet->declineSyncOffer();
  EXPECT_FALSE(sheet->show_sync_offer());
  EXPECT_EQ(shares(), 0U);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(notebook.flags[note_id]);
  EXPECT_TRUE(sheet->can_share()) << "the sheet stays as it was";
  sheet->acceptSyncOffer();
  EXPECT_TRUE(notebook.calls.empty()) << "no offer, nothing to accept";
}

TEST_F(ShareToTeamSheetTest, AcceptingTheOfferTurnsSyncOnBeforeSharing) {
  notebook.flags[note_id] = false;
  open_with(design, sketches);
  sheet->share();
  ASSERT_TRUE(sheet->show_sync_offer());

  // Holding the switch separates the two steps. While it waits the sheet is saving but nothing has
  // been shared; the release turns sync on and lets the share follow by itself, without a second
  // press.
  notebook.hold("set_note_sync");
  sheet->acceptSyncOffer();
  EXPECT_FALSE(sheet->show_sync_offer());
  EXPECT_TRUE(sheet->is_saving());
  EXPECT_EQ(notebook.calls, (std::vector<std::string>{"set_note_sync"}));
  EXPECT_EQ(shares(), 0U) << "nothing is shared before sync is on";
  notebook.release("set_note_sync");

  EXPECT_TRUE(notebook.flags[note_id]);
  EXPECT_FALSE(sheet->show_not_synced());
  EXPECT_EQ(workspaces.stored_note_ids(sketches.id), (std::vector<std::string>{note_id}));
  EXPECT_EQ(events, (std::vector<std::string>{"share", "dismiss"}));
}

TEST_F(ShareToTeamSheetTest, SyncThatCannotBeTurnedOnSharesNothing) {
  struct Case {
    const char* what;
    bool fails;
    std::string shown;
  };
  // Sync can fail to come on in two ways. In the first the call returns an error, and its text is
  // shown. In the second the call succeeds but answers false, the flag unchanged, so the sheet has
  // to check the value and supply its own words.
  for (const Case& c : {Case{"set fails", true, offline.description()},
                        Case{"set answers off", false, "Sync could not be turned on for this note."}}) {
    SCOPED_TRACE(c.what);
    events.clear();
    notebook.flags[note_id] = false;
    notebook.refuses = !c.fails;
    open_with(design, roadmap);
    sheet->share();
    ASSERT_TRUE(sheet->show_sync_offer());
    if (c.fails) notebook.fail_next("set_note_sync", offline);
    QCoro::waitFor(sheet->accept_sync_offer_task());
    EXPECT_EQ(sheet->action_error().toStdString(), c.shown);
    EXPECT_FALSE(sheet->is_saving());
    EXPECT_TRUE(sheet->can_share());
    EXPECT_EQ(shares(), 0U);
    EXPECT_TRUE(workspaces.stored_note_ids(roadmap.id).empty());
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(sheet->show_not_synced());
  }
}

TEST_F(ShareToTeamSheetTest, AFlagThatCouldNotBeReadAtLoadIsReadAgainWhenSharing) {
  struct Case {
    const char* what;
    std::optional<bool> synced;  // none: the second read fails too
    bool shared;
    bool offered;
  };
  for (const Case& c : {Case{"on", true, true, false}, Case{"off", false, false, true},
                        Case{"unreadable again", std::nullopt, false, false}}) {
    SCOPED_TRACE(c.what);
    events.clear();
    // When both reads fail the stored value is never reached, so false is just a filler for that
    // case.
    notebook.flags[note_id] = c.synced.value_or(false);
    notebook.fail_next("is_note_sync_enabled", offline);
    sheet = make(note_named("Plan"));
    QCoro::waitFor(sheet->load_task());
    EXPECT_FALSE(sheet->note_synced().has_value());
    EXPECT_FALSE(sheet->show_not_synced()) << "nothing is said of a flag not known";
    sheet->selectTeam(QString::fromStdString(design.id));
    sheet->selectWorkspace(QString::fromStdString(roadmap.id));
    workspaces.calls.clear();
    notebook.calls.clear();

    // The first scripted failure was used up by the load. This one is meant for the read that
    // share makes, and leaves the flag unknown to the end.
    if (!c.synced) notebook.fail_next("is_note_sync_enabled", offline);
    QCoro::waitFor(sheet->share_task());
    EXPECT_EQ(notebook.calls, (std::vector<std::string>{"is_note_sync_enabled"}));
    EXPECT_EQ(shares(), c.shared ? 1U : 0U);
    EXPECT_EQ(sheet->show_sync_offer(), c.offered);
    // An empty optional does not equal false, so the notice is expected only in the "off" case and
    // not when the flag is still unknown.
    EXPECT_EQ(sheet->show_not_synced(), c.synced == false);
    if (c.shared) {
      EXPECT_EQ(events, (std::vector<std::string>{"share", "dismiss"}));
    } else {
      EXPECT_TRUE(events.empty());
      EXPECT_FALSE(sheet->is_saving());
      // An offer is a question and not a failure, so the "off" case expects no error text, while
      // the unreadable flag shows why its read failed.
      EXPECT_EQ(sheet->action_error().toStdString(), c.offered ? "" : offline.description());
    }
    if (c.offered) sheet->declineSyncOffer();
    workspaces.release("add_note_to_shared_workspace");
  }
}

// ---- New Workspace ---------------------------------------------------------

TEST_F(ShareToTeamSheetTest, NewWorkspaceCreatesForThePickedTeamAndPicksWhatItMade) {
  open();
  sheet->openCreateWorkspace();
  EXPECT_FALSE(sheet->show_create_workspace()) << "no team picked";
  workspaces.hold("fetch_shared_workspaces");
  sheet->selectTeam(QString::fromStdString(design.id));
  sheet->openCreateWorkspace();
  EXPECT_FALSE(sheet->show_create_workspace()) << "its workspaces still loading";
  workspaces.release("fetch_shared_workspaces");

  sheet->openCreateWorkspace();
  ASSERT_TRUE(sheet->show_create_workspace());
  auto* create = sheet->create_sheet_controller();
  ASSERT_NE(create, nullptr);
  EXPECT_EQ(create->team_id(), design.id);
  // Stored and listed as "Launch". The provider fake trims names as well, so this does not tell
  // which side removed the spaces and the tab.
  create->set_name(QStringLiteral("  Launch\t"));
  QCoro::waitFor(create->create_task());

  EXPECT_FALSE(sheet->show_create_workspace());
  EXPECT_EQ(workspace_names(), (std::vector<std::string>{"Roadmap", "Sketches", "Launch"}));
  EXPECT_EQ(sheet->workspace_menu_title(), QStringLiteral("Launch"));
  ASSERT_TRUE(sheet->selected_workspace().has_value());
  const std::string made = sheet->selected_workspace()->id;
  EXPECT_EQ(workspaces.stored_workspaces().back().id, made);
  EXPECT_EQ(workspaces.stored_workspaces().back().team_id, design.id);

  // Sharing right away, with no pick in between, shows that the new workspace was really selected
  // and not just shown in the menu title.
  QCoro::waitFor(sheet->share_task());
  EXPECT_EQ(workspaces.stored_note_ids(made), (std::vector<std::string>{note_id}));
}

TEST_F(ShareToTeamSheetTest, AWorkspaceMadeAfterTheTeamWasChangedStaysOutOfTheOtherTeamsMenu) {
  open();
  sheet->selectTeam(QString::fromStdString(design.id));
  sheet->openCreateWorkspace();
  auto* create = sheet->create_sheet_controller();
  ASSERT_NE(create, nullptr);
  create->set_name(QStringLiteral("Launch"));
  workspaces.hold("create_shared_workspace");
  create->create();
  // The team changes while Design's creation is still waiting. The creation itself succeeds and is
  // stored, so what is tested is that its late answer neither joins Research's list nor becomes
  // the pick.
  sheet->selectTeam(QString::fromStdString(research.id));
  workspaces.release("create_shared_workspace");

  EXPECT_EQ(workspaces.stored_workspaces().back().name, "Launch");
  EXPECT_EQ(workspace_names(), (std::vector<std::string>{"Papers"}));
  EXPECT_FALSE(sheet->selected_workspace().has_value());
  EXPECT_FALSE(sheet->show_create_workspace()) << "the create sheet still closes";
}

TEST_F(ShareToTeamSheetTest, DismissingTheCreateSheetClosesItAndChangesNothing) {
  open();
  sheet->selectTeam(QString::fromStdString(design.id));
  sheet->openCreateWorkspace();
  auto* create = sheet->create_sheet_controller();
  ASSERT_NE(create, nullptr);
  // The create sheet has its own way of closing. Its cancel ends at the share sheet, which hides
  // it, and does not reach the owner's dismiss callback that writes to events.
  create->cancel();
  EXPECT_FALSE(sheet->show_create_workspace());
  EXPECT_EQ(workspace_names(), (std::vector<std::string>{"Roadmap", "Sketches"}));
  EXPECT_FALSE(sheet->selected_workspace().has_value());
  EXPECT_TRUE(events.empty()) << "the share sheet itself stays";
}

}  // namespace mw::test::share_to_team_sheet_tests
