// The push of one note after the editor saved it: one push per burst of
// saves, an edit made during a running push that still reaches the cloud,
// no push once the cloud is gone or a sign-out happened, and two devices
// editing in turn without conflicting with themselves or each other.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "tests/desktop/state/sync/sync_home.hpp"
#include "tests/desktop/state/open_note_text.hpp"

namespace mw::test {
namespace {

using namespace std::chrono_literals;
using state::AppState;

// Drives the app state the way the editor does, against an emulated cloud and a clock that moves
// only when a test advances it, and judges the result by the emulator's request journal and stored
// rows. A save schedules a push that sleeps on sleeper_; advance() ends that sleep, and
// settle_until() lets the work run until a condition holds. The helpers wait for the sleep to
// begin before they return, because a clock moved earlier would not count towards it. Tests that
// count requests clear the journal after their setup.
class NotePushTest : public SyncHome {
 protected:
  // A failed ASSERT leaves only this helper, not the test that called it, so the failures that
  // follow it may be mere consequences.
  void open(const std::string& note_id) {
    wait(state_->open_note(note_id));
    ASSERT_TRUE(state_->can_save()) << state_->error_message().value_or("");
  }
  // What the editor does on Save; the push it schedules is waiting when
  // this returns.
  void save(const std::string& text) {
    // Read before the save: if the new wait began before the count was taken, the condition below
    // would never become true.
    const int waits = sleeper_.started();
    save_as_editor(*state_, text);
    EXPECT_TRUE(settle_until([&] { return sleeper_.started() > waits; })) << "a save while connected schedules a push";
  }
  // For a note that is not open in the editor; as in save(), the push is already waiting on the
  // clock when this returns.
  void schedule_push(const std::string& note_id) {
    const int waits = sleeper_.started();
    state_->note_pushes().push_soon(note_id);
    ASSERT_TRUE(settle_until([&] { return sleeper_.started() > waits; }));
  }

  // A push that changes the text writes it with the version it expects.
  std::size_t content_writes(const std::string& note_id) {
    std::size_t count = 0;
    for (const auto& request : rest_requests()) {
      // Both filters must be in the query, in whichever order, so a PATCH without an expected
      // version or for another note is not counted.
      if (request.method == "PATCH" && request.path == "/rest/v1/notes" &&
          request.query.find("version_number=eq.") != std::string::npos &&
          request.query.find("eq." + note_id) != std::string::npos) {
        ++count;
      }
    }
    return count;
  }

  // A missing row or a content that is not a string reads as empty, so a poll made too early sees
  // "not there yet" and does not throw.
  std::string cloud_text(const std::string& note_id) {
    const auto row = cloud_note(note_id);
    if (row.is_null() || !row.contains("content") || !row["content"].is_string()) return {};
    return row["content"].get<std::string>();
  }
  // Matches a part of the text, so it cannot show that something else is absent; tests look for
  // that in cloud_text() themselves.
  bool cloud_holds(const std::string& note_id, const std::string& text) {
    return cloud_text(note_id).find(text) != std::string::npos;
  }

  // The empty list returned on an error cannot pass for "no conflicts", since the EXPECT has
  // already failed the test.
  std::vector<ffi::FfiConflictInfo> unresolved_conflicts() {
    auto listed = wait(state_->core().get_unresolved_conflicts());
    EXPECT_TRUE(listed) << listed.error().description();
    return listed ? *listed : std::vector<ffi::FfiConflictInfo>{};
  }
};

TEST_F(NotePushTest, ABurstOfSavesGivesOnePushHalfASecondAfterTheLastSave) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  open(note.id);
  const std::string start = open_text(*state_);
  emulator_.journal().clear();

  // Saves come at 0, 200 and 400 ms and each starts the half second anew, so the push is due at
  // 900 ms. The check at 800 ms would catch a push still tied to the first save (500 ms) or the
  // second (700 ms).
  save(start + "draft 1\n");
  advance(200ms);
  save(start + "draft 2\n");
  advance(200ms);
  save(start + "draft 3\n");
  ASSERT_FALSE(state_->error_message()) << *state_->error_message();

  advance(400ms);
  // Gives a push that started too early the chance to reach the journal before the count is read.
  settle();
  EXPECT_EQ(push_attempts(note.id), 0U) << "0.4 s after the last save nothing was pushed yet";

  advance(100ms);
  // The text can be in the cloud while the push is still finishing, so both conditions are
  // awaited.
  ASSERT_TRUE(settle_until([&] { return cloud_holds(note.id, "draft 3") && pushes_idle(); }))
      << "the cloud holds: " << cloud_text(note.id);
  settle();
  EXPECT_EQ(push_attempts(note.id), 1U);
  EXPECT_EQ(content_writes(note.id), 1U);
  // Every draft was built from the same start text, so the last one replaces the earlier ones and
  // does not add to them.
  EXPECT_EQ(cloud_text(note.id).find("draft 1"), std::string::npos);
  EXPECT_FALSE(state_->push_queues().notes().contains(note.id));
}

TEST_F(NotePushTest, AnEditSavedDuringARunningPushReachesTheCloudAfterIt) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  open(note.id);
  const std::string start = open_text(*state_);
  emulator_.journal().clear();
  // The first push's text write is held at the cloud, so the second save's
  // push comes while it runs.
  emulator_.add_fault(
      cloud::Fault{.method = "PATCH", .path = "/rest/v1/notes", .nth = 1, .kind = cloud::Fault::Kind::hold});

  save(start + "first line\n");
  advance(500ms);
  // Once the write is held, the first push cannot end before release_held(), which makes the
  // overlap certain and not a matter of timing.
  ASSERT_TRUE(settle_until([&] { return emulator_.journal().held() == 1; })) << "the first push never wrote";
  ASSERT_TRUE(state_->note_pushes().is_running(note.id));

  save(start + "first line\nsecond line\n");
  ASSERT_FALSE(state_->error_message()) << *state_->error_message();
  // The second save's wait runs out while the first push is stuck, so it only leaves a mark that
  // the note is to be pushed again.
  advance(500ms);
  EXPECT_TRUE(settle_until([&] { return state_->note_pushes().is_asked_again(note.id); }))
      << "the second push was asked for while the first ran";
  emulator_.journal().release_held();
  // Only the second save contains this line, so the first push alone cannot satisfy the wait.
  ASSERT_TRUE(settle_until([&] { return cloud_holds(note.id, "second line") && pushes_idle(); }))
      << "the cloud holds: " << cloud_text(note.id);
  settle();

  EXPECT_EQ(content_writes(note.id), 2U) << "the held-up push, then the one asked for meanwhile";
  EXPECT_TRUE(cloud_holds(note.id, "first line\nsecond line\n")) << cloud_text(note.id);
  EXPECT_FALSE(state_->show_conflict_resolution_ui());
  EXPECT_FALSE(state_->last_sync_error()) << *state_->last_sync_error();
  EXPECT_TRUE(unresolved_conflicts().empty());
  // Back at zero only if both pushes, the held one included, ended the activity they began.
  EXPECT_EQ(state_->active_sync_count(), 0);
}

TEST_F(NotePushTest, AScheduledPushDoesNothingOnceTheCloudIsGoneOrASignOutHappened) {
  struct Case {
    std::string name;
    // What happens during the half second the push waits.
    std::function<void(AppState&)> meanwhile;
    bool pushes;
  };
  // The first case is the control: it shows that these same steps do push, which gives the silence
  // in the other two its meaning.
  const std::vector<Case> cases = {
      {"nothing", [](AppState&) {}, true},
      {"the cloud disconnected", [](AppState& s) { s.set_is_supabase_connected(false); }, false},
      // What sign-out does first; the session itself stays, so only the
      // generation can stop the push.
      {"a sign-out's new generation", [](AppState& s) { s.sync_session().next_generation(); }, false},
  };
  start_signed_in();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new note for each case, so text pushed in an earlier one cannot be mistaken for this
    // one's.
    const models::Note note = new_cloud_note();
    auto text = wait(state_->core().get_note_content(note.id));
    ASSERT_TRUE(text) << text.error().description();
    // Changed through the core and not saved in the editor, so the push under test is the one
    // schedule_push() asks for.
    ASSERT_TRUE(wait(state_->core().update_note_content(note.id, *text + "changed here\n")));
    emulator_.journal().clear();
    const int active = state_->active_sync_count();

    schedule_push(note.id);
    c.meanwhile(*state_);
    advance(500ms);
    if (c.pushes) {
      EXPECT_TRUE(settle_until([&] { return cloud_holds(note.id, "changed here") && pushes_idle(); }));
    } else {
      // A push that must not happen offers nothing to wait for, so a fixed time to settle takes
      // the place of a condition.
      settle(500ms);
      EXPECT_EQ(push_attempts(note.id), 0U);
      EXPECT_FALSE(cloud_holds(note.id, "changed here"));
      EXPECT_FALSE(state_->push_queues().notes().contains(note.id));
      EXPECT_FALSE(state_->note_pushes().is_running(note.id));
      EXPECT_EQ(state_->active_sync_count(), active);
    }
    // Undoes the disconnect of the second case, since the third has to start connected for its
    // generation to be what stops the push.
    state_->set_is_supabase_connected(true);
  }
}

TEST_F(NotePushTest, APushOfTheOpenNoteLetsTheNextSaveFollowWithoutAConflict) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  open(note.id);
  const std::string start = open_text(*state_);

  save(start + "one\n");
  advance(500ms);
  ASSERT_TRUE(settle_until([&] { return cloud_holds(note.id, "one") && pushes_idle(); }));
  auto stored = wait(state_->core().get_note(note.id));
  ASSERT_TRUE(stored) << stored.error().description();
  // An editor left with the older version would take its own push for a foreign change at the next
  // save.
  EXPECT_EQ(state_->edited_note().known_version(), std::optional<std::int64_t>(stored->version_number))
      << "the editor expects the version the push left";

  // Another note's push leaves the open note's version alone.
  const std::optional<std::int64_t> expected = state_->edited_note().known_version();
  const models::Note other = new_cloud_note();
  auto other_text = wait(state_->core().get_note_content(other.id));
  ASSERT_TRUE(other_text) << other_text.error().description();
  ASSERT_TRUE(wait(state_->core().update_note_content(other.id, *other_text + "elsewhere\n")));
  // Called directly, so there is no half second to wait; the current generation is passed so that
  // the push counts as belonging to this session.
  wait(state_->note_pushes().push(other.id, state_->sync_session().generation()));
  ASSERT_TRUE(cloud_holds(other.id, "elsewhere"));
  ASSERT_EQ(state_->selected_note_id(), std::optional<std::string>(note.id));
  EXPECT_EQ(state_->edited_note().known_version(), expected);

  save(start + "one\ntwo\n");
  EXPECT_FALSE(state_->error_message()) << *state_->error_message();
  EXPECT_FALSE(state_->show_conflict_resolution_ui());
  advance(500ms);
  ASSERT_TRUE(settle_until([&] { return cloud_holds(note.id, "one\ntwo\n") && pushes_idle(); }))
      << "the cloud holds: " << cloud_text(note.id);

  EXPECT_FALSE(state_->error_message()) << *state_->error_message();
  EXPECT_FALSE(state_->show_conflict_resolution_ui());
  EXPECT_FALSE(state_->last_sync_error()) << *state_->last_sync_error();
  EXPECT_TRUE(unresolved_conflicts().empty());
}

TEST_F(NotePushTest, AnEditOfTheOtherDeviceTakenByAPullIsNoConflictForTheNextPush) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  open(note.id);
  save(open_text(*state_) + "written on A\n");
  advance(500ms);
  ASSERT_TRUE(settle_until([&] { return cloud_holds(note.id, "written on A") && pushes_idle(); }));

  // B takes the note, edits it and pushes; A does not touch it meanwhile.
  CloudDevice& b = device_b();
  auto pulled = wait(b.core.pull_all_notes_from_cloud());
  ASSERT_TRUE(pulled) << pulled.error().description();
  auto on_b = wait(b.core.get_note_content(note.id));
  ASSERT_TRUE(on_b) << on_b.error().description();
  ASSERT_TRUE(wait(b.core.update_note_content(note.id, *on_b + "edited on B\n")));
  auto pushed_b = wait(b.core.sync_note_to_cloud(note.id));
  ASSERT_TRUE(pushed_b) << pushed_b.error().description();
  // The call can succeed and still carry another outcome than Success, so the variant is checked
  // as well.
  ASSERT_TRUE(std::holds_alternative<ffi::FfiSyncResult::Success>(pushed_b->value));

  wait(state_->sync_now());
  auto on_a = wait(state_->core().get_note_content(note.id));
  ASSERT_TRUE(on_a) << on_a.error().description();
  EXPECT_NE(on_a->find("edited on B"), std::string::npos) << "the pull brought B's edit: " << *on_a;

  // Opened again so that the editor starts from B's text and version; the new line is then added
  // after B's.
  open(note.id);
  save(open_text(*state_) + "then edited on A\n");
  ASSERT_FALSE(state_->error_message()) << *state_->error_message();
  advance(500ms);
  ASSERT_TRUE(settle_until([&] { return cloud_holds(note.id, "then edited on A") && pushes_idle(); }))
      << "the cloud holds: " << cloud_text(note.id);

  EXPECT_TRUE(unresolved_conflicts().empty());
  EXPECT_FALSE(state_->show_conflict_resolution_ui());
  EXPECT_FALSE(state_->error_message()) << *state_->error_message();
  // Both lines in this order show that A's push built on B's edit and did not overwrite it.
  EXPECT_TRUE(cloud_holds(note.id, "edited on B\nthen edited on A\n")) << cloud_text(note.id);
}

}  // namespace
}  // namespace mw::test
