// What a sync shows, with a second device of the user on the emulator: a
// conflict's notice stays through another note's push until the conflict
// is resolved, and a tag linked elsewhere that the start-up pull takes
// reaches the tree without a refresh.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include "desktop/state/errors.hpp"
#include "tests/desktop/state/sync/sync_home.hpp"
#include "tests/desktop/state/open_note_text.hpp"

namespace mw::test {
namespace {

using namespace std::chrono_literals;
using state::sync_conflict_text;

class ConflictNoticeTest : public SyncHome {
 protected:
  void open(const std::string& note_id) {
    wait(state_->open_note(note_id));
    ASSERT_TRUE(state_->can_save()) << state_->error_message().value_or("");
  }
  // Saved in the editor and pushed half a second later.
  void save_and_push(const std::string& note_id, const std::string& line) {
    open(note_id);
    const int waits = sleeper_.started();
    const std::string text = open_text(*state_) + line;
    save_as_editor(*state_, text);
    ASSERT_TRUE(settle_until([&] { return sleeper_.started() > waits; }));
    advance(500ms);
    ASSERT_TRUE(settle_until([&] { return pushes_idle(); }));
  }
  // B takes the note and pushes an edit of it.
  void edit_on_b(const std::string& note_id, const std::string& line) {
    CloudDevice& b = device_b();
    ASSERT_TRUE(wait(b.core.pull_all_notes_from_cloud()));
    auto text = wait(b.core.get_note_content(note_id));
    ASSERT_TRUE(text) << text.error().description();
    ASSERT_TRUE(wait(b.core.update_note_content(note_id, *text + line)));
    auto pushed = wait(b.core.sync_note_to_cloud(note_id));
    ASSERT_TRUE(pushed && std::holds_alternative<ffi::FfiSyncResult::Success>(pushed->value));
  }
};

TEST_F(ConflictNoticeTest, AConflictsNoticeStaysThroughAnotherNotesPushUntilItIsResolved) {
  start_signed_in();
  const models::Note both = new_cloud_note();
  const models::Note other = new_cloud_note();
  edit_on_b(both.id, "B's line\n");

  save_and_push(both.id, "A's line\n");
  auto conflicts = wait(state_->core().get_unresolved_conflicts());
  ASSERT_TRUE(conflicts && conflicts->size() == 1U) << "the two edits made no conflict";
  ASSERT_EQ(state_->last_sync_error(), std::optional<std::string>(sync_conflict_text));

  // Another note goes up after it: the conflict is still there, and so is
  // its notice.
  save_and_push(other.id, "unrelated line\n");
  ASSERT_TRUE(settle_until(
      [&] { return cloud_note(other.id)["content"].get<std::string>().find("unrelated") != std::string::npos; }));
  EXPECT_EQ(state_->last_sync_error(), std::optional<std::string>(sync_conflict_text))
      << "another note's push hid the unresolved conflict";

  auto resolved =
      wait(state_->note_history().resolve_conflict(conflicts->front().id, models::ConflictResolution::keepRemote));
  ASSERT_TRUE(resolved) << resolved.error().description();
  EXPECT_TRUE(settle_until([&] { return !state_->last_sync_error(); }))
      << "the notice outlived its conflict: " << state_->last_sync_error().value_or("");
}

TEST_F(ConflictNoticeTest, ATagLinkedElsewhereThatTheStartUpPullTakesReachesTheTree) {
  start_signed_in();
  const models::Note note = new_cloud_note();
  end_state();

  CloudDevice& b = device_b();
  ASSERT_TRUE(wait(b.core.pull_all_notes_from_cloud()));
  auto tag = wait(b.core.create_tag("urgent", std::nullopt, std::nullopt, std::nullopt));
  ASSERT_TRUE(tag) << tag.error().description();
  ASSERT_TRUE(wait(b.core.add_note_tag(note.id, tag->id)));
  ASSERT_TRUE(wait(b.core.sync_tag_to_cloud(tag->id)));
  ASSERT_TRUE(wait(b.core.sync_note_tag_to_cloud(note.id, tag->id)));

  make_state();
  connect_state();
  std::optional<QSignalSpy> tags_changed;
  tags_changed.emplace(state_.get(), &state::AppState::noteTagsChanged);
  wait(state_->initialize());
  ASSERT_TRUE(settle_until([&] { return state_->sync_session().is_initial_sync_complete(); }));
  auto linked = wait(state_->core().get_note_tags(note.id));
  ASSERT_TRUE(linked && linked->size() == 1U) << "the start-up pull did not take the link";
  // The first tree load, before the pull, and the one after it took the link.
  EXPECT_GE(tags_changed->count(), 2) << "the tree's tags were not reloaded after the pull";
}

}  // namespace
}  // namespace mw::test
