// Tags, workspaces, their links and teams changed on another device of the
// user: what the core writes into A's notebook and which debounced reload
// follows. Device B writes through its own core to the emulator and the
// real realtime service brings the rows to A; the events that B cannot make
// here (shared workspaces, teams) are driven through the handlers the state
// gave a pair of feeds that keeps them.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/state/log.hpp"
#include "tests/desktop/state/live/live_home.hpp"
#include "tests/desktop/state/sync/fake_teams.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::test {
namespace {

using namespace std::chrono_literals;

// What a started state needs of a test: its pending reloads run out, so
// that the waits counted afterwards are the changes'.
template <class Home>
class LabelSuite : public Home {
 protected:
  // Each failed poll moves the clock by label_reload_delay, so a reload scheduled by work that the
  // previous move released is run out by a later poll. The members of Home are reached through
  // this-> because Home is a template parameter, and an unqualified name would not be looked up in
  // it.
  void settle_start() {
    // A reload scheduled while the clock moved waits for the next move. An
    // echo of the state's own push waits out its debounce, then is applied,
    // then schedules a tree reload: one of the three is there until it ends.
    ASSERT_TRUE(this->settle_until([&] {
      // All three must hold in the same poll. With an echo still in its debounce no reload is
      // pending yet, so a check of the reloads alone would end the loop just before that echo
      // schedules one.
      const auto& live = this->state_->live_changes();
      if (live.no_reload_pending() && live.none_debounced() && live.none_being_applied()) {
        return true;
      }
      this->advance(state::LiveChanges::label_reload_delay);
      return false;
    }));
    // The baseline is read after one more settle, so that waits which have just ended are not
    // counted in it. A baseline one too high would make await_one_pending_wait look for a wait
    // that never comes.
    this->settle();
    waits_at_rest_ = this->sleeper_.waiting();
  }

  // Until the state's log has been still for a while: one write of B's can
  // be several row changes, and the reload to check is the one after the
  // last.
  void settle_quiet() {
    // Stillness is measured in real time on steady_clock, not on the test's clock, which is left
    // alone here: a pending reload therefore stays pending while this waits, and run_reload can
    // still time it from the start.
    std::size_t seen = 0;
    auto quiet_since = std::chrono::steady_clock::now();
    ASSERT_TRUE(this->settle_until([&] {
      // Any added line changes the length of the text, so the length stands for "something was
      // logged" whatever the line says. Text already captured counts as new on the first poll and
      // starts the 300 ms afresh.
      const std::size_t now_seen = log_.text().size();
      const auto now = std::chrono::steady_clock::now();
      if (now_seen != seen) {
        seen = now_seen;
        quiet_since = now;
        return false;
      }
      // With lines logged 0, 100 and 250 ms after the start, the first poll at or after 550 ms
      // ends the wait. A log that stays empty ends it after 300 ms, as there is no demand that
      // anything be logged at all.
      return now - quiet_since >= 300ms;
    }));
  }

  // Once the `scheduled` waits the step began since `started_before` have
  // all started (each but the last replaced the one before) and exactly one
  // wait more than at rest runs: the reload scheduled last waits, and those
  // it replaced have let go. A count of one start alone can be the replaced
  // wait's, with the last one still to begin after the clock moves.
  void await_one_pending_wait(int started_before, int scheduled = 1) {
    // With 7 starts before the step and two reloads scheduled, this holds once started() is at
    // least 9 and a single wait above the baseline runs. At 8 starts the same waiting count can
    // belong to the first wait, about to be replaced. Needs settle_start to have set the baseline,
    // and started_before to be read before the step.
    ASSERT_TRUE(this->settle_until([&] {
      return this->sleeper_.started() >= started_before + scheduled &&
             this->sleeper_.waiting() == waits_at_rest_ + 1;
    })) << "waits running: "
        << this->sleeper_.waiting() << ", at rest " << waits_at_rest_ << ", started "
        << this->sleeper_.started() - started_before << " of " << scheduled;
  }

  // Captured from the fixture's construction on, before any state is started, so that lines
  // written during start-up can be checked too.
  LoggerCapture log_{state::app_state_log(), spdlog::level::debug};
  // How many waits run when nothing of the test's is pending. Set by settle_start and compared
  // against by await_one_pending_wait; a test that lets other waits come or go in between has to
  // call settle_start again.
  int waits_at_rest_ = 0;
};

// The suite with a real second device: what B pushes arrives over the realtime service, so the
// tests poll for its effects and do not expect them right after a push returns.
class LabelChangesTest : public LabelSuite<LiveHome> {
 protected:
  void start() {
    start_signed_in();
    settle_start();
  }

  // A's notebook's tags and workspaces, as the core lists them.
  std::vector<std::string> notebook_tag_names() {
    // Helpers that return a value use EXPECT and a fallback, since gtest's ASSERT macros leave the
    // function with a plain return. Here a failed listing is reported and gives an empty vector.
    // The error's description is evaluated only when the expectation fails, so error() is not
    // called on a success.
    auto listed = wait(state_->core().list_tags());
    EXPECT_TRUE(listed) << listed.error().description();
    std::vector<std::string> names;
    if (listed) {
      for (const auto& tag : *listed) names.push_back(tag.name);
    }
    return names;
  }
  // An error from the core reads as false, the same as a tag that is not there, so this can be
  // polled for both the arrival and the removal of a tag.
  bool notebook_has_tag(const std::string& id) {
    auto found = wait(state_->core().get_tag(id));
    return found.has_value();
  }
  bool notebook_has_workspace(const std::string& id) {
    auto found = wait(state_->core().get_workspace(id));
    return found.has_value();
  }

  // Two steps, because creating the tag writes to B's own notebook and the push is what sends it
  // to the cloud and so on to A. An empty id means that the creation failed; a failed push is
  // reported but still gives the id. The colour is the one the ten-tag test looks for in A's list.
  std::string tag_made_by_b(const std::string& name) {
    auto made = wait(device_b().core.create_tag(name, std::nullopt, std::string("#3366ff"), std::nullopt));
    EXPECT_TRUE(made) << made.error().description();
    if (!made) return {};
    auto pushed = wait(device_b().core.sync_tag_to_cloud(made->id));
    EXPECT_TRUE(pushed) << pushed.error().description();
    return made->id;
  }
  // Works as tag_made_by_b does, with a description that the workspace test later finds in A's
  // list.
  std::string workspace_made_by_b(const std::string& name) {
    auto made = wait(device_b().core.create_workspace(name, std::string("made on B"), std::nullopt, std::nullopt));
    EXPECT_TRUE(made) << made.error().description();
    if (!made) return {};
    auto pushed = wait(device_b().core.sync_workspace_to_cloud(made->id));
    EXPECT_TRUE(pushed) << pushed.error().description();
    return made->id;
  }

  // A note of A's, pushed, that device B then pulls, so that both
  // notebooks hold it; with its echoes settled.
  models::Note note_on_both() {
    // The order matters: settle_quiet first lets the echoes arrive and be logged, then
    // settle_start runs out the reloads they scheduled and takes a new baseline. The other way
    // round, an echo arriving late would leave a reload pending that the test would take for its
    // own.
    const models::Note note = new_cloud_note();
    auto pulled = wait(device_b().core.pull_all_notes_from_cloud());
    EXPECT_TRUE(pulled) << pulled.error().description();
    settle_quiet();
    settle_start();
    return note;
  }

  // The pending reload in `slot` ended by the clock, `delay` after it was
  // scheduled; not a moment before.
  void run_reload(state::ListReload list, std::chrono::milliseconds delay) {
    // The clock must not have moved since the reload was last scheduled, and `delay` must be the
    // one for this list. For a tree reload of 200 ms the clock goes to 199 ms, where the reload
    // must still be pending, and then to 200 ms, where it must end.
    ASSERT_TRUE(state_->live_changes().is_reload_pending(list)) << "a reload is scheduled";
    advance(delay - 1ms);
    // Gives a reload that ended too early the time to run and drop its pending mark; without this
    // the next check could pass before the early reload had shown itself.
    settle(50ms);
    ASSERT_TRUE(state_->live_changes().is_reload_pending(list)) << "still waiting 1 ms before its time";
    advance(1ms);
    // Moving the clock only lets the wait end; the reload itself still has to run. Callers read
    // the lists right after this returns, so it waits until the reload is no longer pending.
    ASSERT_TRUE(settle_until([&] { return !state_->live_changes().is_reload_pending(list); }));
  }
};

// Shows the debounce: ten tags schedule twenty reloads, each replacing the one before, and the
// list is read again a single time at the end.
TEST_F(LabelChangesTest, TenTagsMadeByBReachTheNotebookAndReloadTheListOnce) {
  start();
  // Made after start(), so resets during start-up are not counted.
  QSignalSpy resets(state_->tags(), &QAbstractItemModel::modelReset);
  std::vector<std::string> ids;
  for (int i = 0; i < 10; ++i) {
    // Read before B writes anything, so that both waits of this tag are among those counted later.
    const int started = sleeper_.started();
    ids.push_back(tag_made_by_b("tag-" + std::to_string(i)));
    // The push makes the row, then writes its details: an insert and an
    // update.
    const auto made = static_cast<std::size_t>(i + 1);
    // The counts run over the whole test, not per tag: for i = 3 each line must have been logged
    // exactly four times. That also pins every tag to one insert and one update.
    ASSERT_TRUE(settle_until([&] {
      return log_.count("info Tag inserted from remote - scheduled reload") == made &&
             log_.count("info Tag updated from remote - scheduled reload") == made;
    })) << log_.text();
    // The insert scheduled a reload and the update replaced it.
    await_one_pending_wait(started, 2);
    ASSERT_TRUE(notebook_has_tag(ids.back())) << "the core made it before the reload was scheduled";
    // Moves the clock nine times, 900 ms in all, without a reload coming through. There is no move
    // after the tenth tag because run_reload measures the full delay from the last scheduling.
    if (i < 9) advance(100ms);
  }
  EXPECT_EQ(resets.count(), 0) << "no reload during the burst";
  EXPECT_TRUE(state_->tags()->rows().empty());

  // Measured from the tenth tag's update, the last of the changes to schedule a reload.
  run_reload(state::ListReload::tags, state::LiveChanges::label_reload_delay);
  EXPECT_EQ(resets.count(), 1);
  ASSERT_EQ(state_->tags()->rows().size(), 10U);
  for (const auto& id : ids) {
    const models::Tag* shown = state_->tags()->find(id);
    ASSERT_NE(shown, nullptr) << id;
    EXPECT_EQ(shown->color, "#3366ff");
  }
  // Counted again after the reload, to show that reading the list logged no further inserts.
  EXPECT_EQ(log_.count("info Tag inserted from remote - scheduled reload"), 10U);
  EXPECT_FALSE(state_->live_changes().is_reload_pending(state::ListReload::tree)) << "a tag does not reload the tree";
  EXPECT_FALSE(state_->live_changes().is_reload_pending(state::ListReload::workspaces));
  EXPECT_EQ(state_->last_sync_error(), std::nullopt);
}

// The clock stands still from the tag's making to its deletion, so a single reload at the end
// covers all three changes.
TEST_F(LabelChangesTest, ATagChangedAndDeletedByBFollowsInTheNotebook) {
  start();
  const std::string id = tag_made_by_b("draft");
  ASSERT_TRUE(settle_until([&] { return notebook_has_tag(id); })) << log_.text();

  // The name is passed as nullopt and so is left as it was, which the check for "draft" further
  // down confirms.
  auto changed = wait(
      device_b().core.update_tag(id, std::nullopt, std::string("changed on B"), std::string("#ff0000"), std::nullopt));
  ASSERT_TRUE(changed) << changed.error().description();
  auto pushed = wait(device_b().core.sync_tag_to_cloud(id));
  ASSERT_TRUE(pushed) << pushed.error().description();
  // The new values are looked for in the notebook before the log is checked, because the push that
  // made the tag already writes an "updated" line of its own and that line alone would prove
  // nothing about this change.
  ASSERT_TRUE(settle_until([&] {
    auto tag = wait(state_->core().get_tag(id));
    return tag && tag->color == "#ff0000" && tag->description == "changed on B";
  })) << log_.text();
  ASSERT_TRUE(settle_until([&] { return log_.has("info Tag updated from remote - scheduled reload"); })) << log_.text();
  EXPECT_EQ(notebook_tag_names(), std::vector<std::string>{"draft"});

  // Deleting in B's notebook and telling the cloud are separate calls; A hears of the deletion
  // through the second.
  ASSERT_TRUE(wait(device_b().core.delete_tag(id)));
  ASSERT_TRUE(wait(device_b().core.sync_tag_deletion_to_cloud(id)));
  ASSERT_TRUE(settle_until([&] { return !notebook_has_tag(id); })) << log_.text();
  ASSERT_TRUE(settle_until([&] { return log_.has("info Tag deleted from remote - scheduled reload"); })) << log_.text();
  settle_quiet();
  run_reload(state::ListReload::tags, state::LiveChanges::label_reload_delay);
  EXPECT_TRUE(state_->tags()->rows().empty());
}

// The note is put on both devices first, as B can link only a note its own notebook holds and A's
// core has to find the same note when the link arrives.
TEST_F(LabelChangesTest, ANoteTaggedByBShowsTheTagInTheNotebookAndReloadsTheTree) {
  start();
  const models::Note note = note_on_both();
  const std::string tag = tag_made_by_b("linked");
  ASSERT_TRUE(wait(device_b().core.add_note_tag(note.id, tag)));
  auto linked = wait(device_b().core.sync_note_tag_to_cloud(note.id, tag));
  ASSERT_TRUE(linked) << linked.error().description();

  ASSERT_TRUE(settle_until([&] {
    auto tags = wait(state_->core().get_note_tags(note.id));
    return tags && tags->size() == 1 && tags->front().id == tag;
  })) << log_.text();
  // The new tag may have a reload of the tag list pending at the same time. Each list has its own
  // pending reload, so the check and the run below concern the tree's alone.
  ASSERT_TRUE(settle_until([&] { return state_->live_changes().is_reload_pending(state::ListReload::tree); }));
  settle_quiet();
  run_reload(state::ListReload::tree, state::LiveChanges::tree_reload_delay);

  // And untagged.
  ASSERT_TRUE(wait(device_b().core.remove_note_tag(note.id, tag)));
  ASSERT_TRUE(wait(device_b().core.sync_note_tag_removal_to_cloud(note.id, tag)));
  ASSERT_TRUE(settle_until([&] {
    auto tags = wait(state_->core().get_note_tags(note.id));
    return tags && tags->empty();
  })) << log_.text();
  // run_reload ended the earlier tree reload, so one pending here was scheduled after it, by the
  // removal.
  ASSERT_TRUE(settle_until([&] { return state_->live_changes().is_reload_pending(state::ListReload::tree); }));
  EXPECT_EQ(state_->last_sync_error(), std::nullopt);
}

// The tree's rows stay as they were: the reload still tells the outline
// that the notes' tags changed, so that its chips show the new one.
TEST_F(LabelChangesTest, ANoteTaggedByBTellsTheTreeOnceItsTreeReloadRan) {
  start();
  const models::Note note = note_on_both();
  const std::string tag = tag_made_by_b("chip");
  (void)wait(state_->load_tree());
  // Set up after the load_tree above, so that the signal is counted from a tree already loaded
  // without the tag and that load cannot add to the count.
  QSignalSpy told(state_.get(), &state::AppState::noteTagsChanged);
  ASSERT_TRUE(wait(device_b().core.add_note_tag(note.id, tag)));
  ASSERT_TRUE(wait(device_b().core.sync_note_tag_to_cloud(note.id, tag)));
  ASSERT_TRUE(settle_until([&] { return state_->live_changes().is_reload_pending(state::ListReload::tree); }))
      << log_.text();
  settle_quiet();
  run_reload(state::ListReload::tree, state::LiveChanges::tree_reload_delay);
  // Polled rather than read at once, since the signal may come a moment after the reload stops
  // being pending.
  ASSERT_TRUE(settle_until([&] { return told.count() > 0; })) << "the tree was not told of the new tag";

  // A reload that finds the tags as they were says nothing.
  const auto before = told.count();
  (void)wait(state_->load_tree());
  // The same load with nothing changed in between must leave the count where it was; otherwise
  // every reload would make the outline redraw its chips.
  EXPECT_EQ(told.count(), before);
}

TEST_F(LabelChangesTest, AWorkspaceAndANoteFiledInItByBReachTheNotebook) {
  start();
  const models::Note note = note_on_both();
  const std::string workspace = workspace_made_by_b("Project");
  ASSERT_TRUE(settle_until([&] { return notebook_has_workspace(workspace); })) << log_.text();
  ASSERT_TRUE(settle_until([&] { return log_.has("info Workspace inserted from remote - scheduled reload"); }))
      << log_.text();
  // Checked before the clock moves, while a tree reload wrongly scheduled by the workspace would
  // still be pending.
  EXPECT_FALSE(state_->live_changes().is_reload_pending(state::ListReload::tree))
      << "a workspace reloads the workspaces only";
  settle_quiet();
  // This reload has to be finished before the note is filed: the later check that a link leaves
  // the workspaces alone would otherwise find this one still pending.
  run_reload(state::ListReload::workspaces, state::LiveChanges::label_reload_delay);
  const models::Workspace* shown = state_->workspaces()->find(workspace);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->name, "Project");
  EXPECT_EQ(shown->description, "made on B");

  ASSERT_TRUE(wait(device_b().core.add_note_workspace(note.id, workspace)));
  auto filed = wait(device_b().core.sync_note_workspace_to_cloud(note.id, workspace));
  ASSERT_TRUE(filed) << filed.error().description();
  // The link is awaited in the notebook first, then the tree reload is looked for, so a failure
  // tells which of the two did not happen.
  ASSERT_TRUE(settle_until([&] {
    auto workspaces = wait(state_->core().get_note_workspaces(note.id));
    return workspaces && workspaces->size() == 1 && workspaces->front().id == workspace;
  })) << log_.text();
  ASSERT_TRUE(settle_until([&] { return state_->live_changes().is_reload_pending(state::ListReload::tree); }));
  EXPECT_FALSE(state_->live_changes().is_reload_pending(state::ListReload::workspaces))
      << "a link reloads the tree only";
  settle_quiet();
  run_reload(state::ListReload::tree, state::LiveChanges::tree_reload_delay);
  EXPECT_EQ(state_->last_sync_error(), std::nullopt);
}

// The core without an open notebook refuses every change.
class LabelChangeFailureTest : public LiveHome {
 protected:
  LoggerCapture log_{state::app_state_log(), spdlog::level::debug};
};

// No sign-in and no device B here: the change is handed straight to apply_label_change with its
// table, event and row, as make_state alone leaves the core without a notebook.
TEST_F(LabelChangeFailureTest, AFailingCoreCallIsReportedCountedAndStillReloads) {
  make_state();
  wait(state_->live_changes().apply_label_change("tags", "INSERT", R"({"id":"7a1c2a34-0b7e-4c55-9d1e-2a3b4c5d6e7f"})"));
  const std::string shown = state_->last_sync_error().value_or("<none>");
  EXPECT_TRUE(shown.starts_with("Failed to sync remote tag: ")) << shown;
  EXPECT_GT(shown.size(), std::string("Failed to sync remote tag: ").size()) << "with the core's reason";
  EXPECT_TRUE(log_.has("error " + shown)) << log_.text();
  EXPECT_EQ(state_->consecutive_sync_failures(), 1);
  EXPECT_TRUE(state_->live_changes().is_reload_pending(state::ListReload::tags));
  // This line tells of the reload being scheduled, not of the core's success, so it is logged
  // after the failure as well.
  EXPECT_TRUE(log_.has("info Tag inserted from remote - scheduled reload"));
}

// Feeds that keep what the state handed them, for events the emulator's
// realtime service does not carry here.
class KeptHandlerFeeds final : public state::RealtimeFeeds {
 public:
  // Empty until the state subscribes, which is why each test checks an on_insert before calling
  // into its feed. Calling a handler afterwards runs the state's own code directly, on the test's
  // thread.
  services::ChangeHandlers<models::SharedWorkspace> shared_workspaces;
  services::LinkHandlers<services::realtime::SharedWorkspaceNoteChange> shared_workspace_notes;
  services::ChangeHandlers<models::Team> teams;
  services::ChangeHandlers<models::TeamInvitation> invitations;

  // The feeds whose handlers are not kept still report a successful join, so start-up goes on as
  // with a working service, but no event can ever come from them.
  QCoro::Task<services::CloudResult<void>> subscribe_to_notes(
      services::ChangeHandlers<services::realtime::NoteRowChange>) override {
    return joined();
  }
  QCoro::Task<services::CloudResult<void>> subscribe_to_directories(
      services::ChangeHandlers<models::Directory>) override {
    return joined();
  }
  QCoro::Task<services::CloudResult<void>> subscribe_to_tags(services::ChangeHandlers<models::Tag>) override {
    return joined();
  }
  QCoro::Task<services::CloudResult<void>> subscribe_to_workspaces(
      services::ChangeHandlers<models::Workspace>) override {
    return joined();
  }
  // A plain function, not a coroutine: the handlers are stored during the call itself and only the
  // result comes from the task that joined() returns. The same holds for the other feeds that keep
  // theirs.
  QCoro::Task<services::CloudResult<void>> subscribe_to_shared_workspaces(
      services::ChangeHandlers<models::SharedWorkspace> handlers) override {
    shared_workspaces = std::move(handlers);
    return joined();
  }
  QCoro::Task<services::CloudResult<void>> subscribe_to_note_workspaces(
      services::LinkHandlers<services::realtime::NoteWorkspaceChange>) override {
    return joined();
  }
  QCoro::Task<services::CloudResult<void>> subscribe_to_shared_workspace_notes(
      services::LinkHandlers<services::realtime::SharedWorkspaceNoteChange> handlers) override {
    shared_workspace_notes = std::move(handlers);
    return joined();
  }
  QCoro::Task<services::CloudResult<void>> subscribe_to_note_tags(
      services::LinkHandlers<services::realtime::NoteTagChange>) override {
    return joined();
  }
  QCoro::Task<services::CloudResult<void>> subscribe_to_teams(
      services::ChangeHandlers<models::Team> handlers) override {
    teams = std::move(handlers);
    return joined();
  }
  QCoro::Task<services::CloudResult<void>> subscribe_to_team_invitations(
      services::ChangeHandlers<models::TeamInvitation> handlers) override {
    invitations = std::move(handlers);
    return joined();
  }
  // Ends at once and leaves the kept handlers in place, so a test can still call them after the
  // state has unsubscribed.
  QCoro::Task<void> unsubscribe(std::string) override { co_return; }
  QCoro::Task<void> disconnect_all() override { co_return; }
  // The callbacks for reconnects and gaps are dropped, so with these feeds the state never goes
  // through its catching up after a lost connection.
  void set_on_reconnected(std::function<void()>) override {}
  void set_on_gap_detected(std::function<void(std::vector<std::string>)>) override {}
  void forget_missed_events() override {}

 private:
  // Static, so the coroutine holds no pointer to the feeds and its task does not depend on their
  // lifetime.
  static QCoro::Task<services::CloudResult<void>> joined() { co_return services::CloudResult<void>{}; }
};

// Uses SyncHome, without a second device: the events are called by hand, so their effects on the
// pending reloads can be checked as soon as the call returns.
class KeptHandlerLabelTest : public LabelSuite<SyncHome> {
 protected:
  // Both pointers have to be set before the state is started, since the state subscribes and reads
  // the teams during start-up. A test may still redirect them in its body before that, as the last
  // one does.
  KeptHandlerLabelTest() {
    realtime_ = &kept_;
    teams_ = &fake_teams_;
  }
  void start() {
    start_signed_in();
    settle_start();
  }

  KeptHandlerFeeds kept_;
  FakeTeams fake_teams_;
};

// The three events replace one another's reload, and the rows shown change only when the last one
// runs.
TEST_F(KeptHandlerLabelTest, ASharedWorkspaceChangeReloadsTheWorkspacesNotTheTree) {
  fake_teams_.add_team("team-1", "Crew", {});
  start();
  ASSERT_TRUE(kept_.shared_workspaces.on_insert);
  // Counts all the rows shown, not the shared ones alone, so the checks compare with the count
  // taken before and not with a fixed number.
  const auto shown_shared = [&] { return state_->all_workspaces_for_display()->rows().size(); };
  const std::size_t before = shown_shared();
  // Added to the fake cloud after start-up has read it, so a reload is the one way for it to reach
  // the list.
  fake_teams_.shared_workspaces["team-1"].push_back(
      models::SharedWorkspace{.id = "shared-1", .team_id = "team-1", .name = "Plans"});

  struct Case {
    const char* event;
    std::function<void()> deliver;
  };
  // The row carried by the events does not decide what is shown. The last event is a deletion, yet
  // the list ends with one row more, because the reload reads the teams' workspaces anew and the
  // fake still holds "shared-1".
  const models::SharedWorkspace row{.id = "shared-1", .team_id = "team-1", .name = "Plans"};
  const std::vector<Case> cases = {
      {"inserted", [&] { kept_.shared_workspaces.on_insert(row); }},
      {"updated", [&] { kept_.shared_workspaces.on_update(row); }},
      {"deleted", [&] { kept_.shared_workspaces.on_delete("shared-1"); }},
  };
  for (const auto& c : cases) {
    const int started = sleeper_.started();
    c.deliver();
    EXPECT_TRUE(log_.has(std::string("info Shared workspace ") + c.event + " from remote - scheduled reload"))
        << log_.text();
    EXPECT_TRUE(state_->live_changes().is_reload_pending(state::ListReload::workspaces)) << c.event;
    EXPECT_FALSE(state_->live_changes().is_reload_pending(state::ListReload::tree)) << c.event;
    EXPECT_FALSE(state_->live_changes().is_reload_pending(state::ListReload::tags)) << c.event;
    // Each event schedules one reload, so one new start is awaited, and the waiting count stays at
    // one above rest for all three since each replaces the last. The clock may move only after
    // this.
    await_one_pending_wait(started);
  }
  EXPECT_EQ(shown_shared(), before) << "nothing reloaded yet";
  advance(state::LiveChanges::label_reload_delay);
  ASSERT_TRUE(settle_until([&] { return !state_->live_changes().is_reload_pending(state::ListReload::workspaces); }));
  EXPECT_EQ(shown_shared(), before + 1) << "one reload, with the team's new workspace";
  EXPECT_FALSE(state_->live_changes().is_reload_pending(state::ListReload::tree));
}

TEST_F(KeptHandlerLabelTest, ANoteSharedOrUnsharedInATeamWorkspaceReloadsTheTree) {
  start();
  ASSERT_TRUE(kept_.shared_workspace_notes.on_insert);
  const int started = sleeper_.started();
  kept_.shared_workspace_notes.on_insert({.workspace_id = "shared-1", .note_id = "note-1"});
  EXPECT_TRUE(state_->live_changes().is_reload_pending(state::ListReload::tree));
  EXPECT_FALSE(state_->live_changes().is_reload_pending(state::ListReload::workspaces));
  await_one_pending_wait(started);
  advance(state::LiveChanges::tree_reload_delay);
  // The first reload must have ended before the removal is delivered, or the pending mark checked
  // below could still be the insert's.
  ASSERT_TRUE(settle_until([&] { return !state_->live_changes().is_reload_pending(state::ListReload::tree); }));

  kept_.shared_workspace_notes.on_delete({.workspace_id = "shared-1", .note_id = "note-1"});
  EXPECT_TRUE(state_->live_changes().is_reload_pending(state::ListReload::tree));
  EXPECT_FALSE(state_->live_changes().is_reload_pending(state::ListReload::workspaces));
}

TEST_F(KeptHandlerLabelTest, TeamChangesTellTheTeamViewsAndRefreshTheSettingsCounts) {
  start();
  ASSERT_TRUE(kept_.teams.on_insert && kept_.invitations.on_insert);
  const models::Team team{.id = "team-1", .name = "Crew", .owner_id = "someone"};
  // Addressed to the fixture's own email, the one the settings preload is expected to bring back.
  const models::TeamInvitation invitation{.id = "invite-1", .team_id = "team-1", .email = email};

  struct Case {
    const char* event;
    std::function<void()> deliver;
    // Whether the event starts a preload of the settings. The team update is the one case here
    // that tells the views without starting one.
    bool preloads;
  };
  const std::vector<Case> cases = {
      {"team insert", [&] { kept_.teams.on_insert(team); }, true},
      {"team update", [&] { kept_.teams.on_update(team); }, false},
      {"team delete", [&] { kept_.teams.on_delete("team-1"); }, true},
      {"invitation insert", [&] { kept_.invitations.on_insert(invitation); }, true},
      {"invitation update", [&] { kept_.invitations.on_update(invitation); }, true},
      {"invitation delete", [&] { kept_.invitations.on_delete("invite-1"); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event);
    // Puts every case back to the same start: no preload pending and no email cached. The email's
    // return further down then proves that this case's preload ran, not an earlier one's.
    state_->settings_cache().stop_preload();
    state_->set_cached_user_email(std::nullopt);
    // A new spy for each case, so the expected count is 1 and not a running total.
    QSignalSpy told(state_.get(), &state::AppState::teamsChanged);
    const int started = sleeper_.started();
    c.deliver();
    EXPECT_EQ(told.count(), 1);
    EXPECT_EQ(state_->settings_cache().is_preload_pending(), c.preloads);
    EXPECT_FALSE(state_->live_changes().is_reload_pending(state::ListReload::tree));
    EXPECT_FALSE(state_->live_changes().is_reload_pending(state::ListReload::workspaces));
    // An event without a preload starts no wait, so awaiting one would run into the time limit.
    if (!c.preloads) continue;
    // The settings' values come 0.5 s later, from the notebook and the
    // cloud.
    await_one_pending_wait(started);
    // Still empty while the preload waits, which shows that the event itself does not fetch the
    // values.
    EXPECT_EQ(state_->cached_user_email(), std::nullopt);
    advance(state::AppState::settings_preload_delay);
    ASSERT_TRUE(settle_until([&] { return state_->cached_user_email() == std::optional<std::string>(email); }));
    // The email is just one of the preloaded values; this gives the rest time to arrive before the
    // next case clears the cache and counts starts again.
    settle(50ms);
  }
}

// A feed that fails to join must not stop those after it, nor keep the initial sync from
// completing.
TEST_F(KeptHandlerLabelTest, AFailingTagSubscriptionIsLoggedAndTheNextOnesAreStillMade) {
  // Replaces the feeds chosen in the constructor with the fixture's recording ones, which can be
  // told to fail a table and keep a list of calls in order. Both lines must come before
  // start_signed_in, where the subscriptions are made.
  realtime_ = &feeds_;
  feeds_.failing.insert("tags");
  start_signed_in();
  const auto lines = log_.lines_starting("info Tag realtime sync not available: ");
  ASSERT_EQ(lines.size(), 1U) << log_.text();
  EXPECT_GT(lines.front().size(), std::string("info Tag realtime sync not available: ").size())
      << "with the failure's reason";
  // The + 1 steps past the failed call itself, so the list starts with the first subscription
  // tried after it.
  const std::vector<std::string> after_tags(std::ranges::find(feeds_.calls, "subscribe tags") + 1, feeds_.calls.end());
  const std::vector<std::string> rest = {"subscribe workspaces",      "subscribe shared_workspaces",
                                         "subscribe note_workspaces", "subscribe shared_workspace_notes",
                                         "subscribe note_tags",       "subscribe teams",
                                         "subscribe team_invitations"};
  ASSERT_GE(after_tags.size(), rest.size()) << ::testing::PrintToString(feeds_.calls);
  // Compares just the first seven calls after the failure, order included; further calls may
  // follow them. The size check above keeps the range within the vector.
  EXPECT_EQ(std::vector<std::string>(after_tags.begin(), after_tags.begin() + static_cast<long>(rest.size())), rest);
  EXPECT_TRUE(state_->sync_session().is_initial_sync_complete()) << "the other feeds joined";
}

}  // namespace
}  // namespace mw::test
