// Folders changed on another device of the user reach this window: device
// B writes through its own core to the emulator, the real realtime service
// brings the rows to A, A's core applies them and the tree reloads on the
// state's clock.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "desktop/state/log.hpp"
#include "tests/desktop/state/live/live_home.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::test {
namespace {

class DirectoryChangesTest : public LiveHome {
 protected:
  // Device B's root folder id.
  std::string b_root() {
    auto root = wait(device_b().core.get_root_directory());
    EXPECT_TRUE(root) << root.error().description();
    return root ? root->id : std::string();
  }

  // A folder device B makes and pushes.
  std::string folder_made_by_b(const std::string& name) {
    auto made = wait(device_b().core.create_directory(b_root(), name));
    EXPECT_TRUE(made) << made.error().description();
    if (!made) return {};
    auto pushed = wait(device_b().core.sync_directory_to_cloud(made->id));
    EXPECT_TRUE(pushed) << pushed.error().description();
    return made->id;
  }

  // The folder's deletion, told to the cloud by device B.
  bool deleted_by_b(const std::string& id) {
    auto told = wait(device_b().core.sync_directory_deletion_to_cloud(id));
    EXPECT_TRUE(told) << told.error().description();
    return told && *told;
  }

  // The folder's name in A's notebook (the core's), none when it has none.
  std::optional<std::string> notebook_folder_name(const std::string& id) {
    auto listed = wait(state_->core().list_directories(root_id()));
    EXPECT_TRUE(listed) << listed.error().description();
    if (!listed) return std::nullopt;
    for (const auto& folder : *listed) {
      if (folder.id == id) return folder.name;
    }
    return std::nullopt;
  }

  // The folder's name in A's published tree, none when it shows none.
  std::optional<std::string> tree_folder_name(const std::string& id) {
    const std::optional<models::Directory> found = state_->notebook_index().folder(id);
    if (!found) return std::nullopt;
    return found->name;
  }

  // The pending tree reload, once its wait runs, ended by the clock 0.2 s
  // later; not a moment before.
  void run_tree_reload() {
    ASSERT_TRUE(state_->live_changes().is_reload_pending(state::ListReload::tree)) << "a reload is scheduled";
    // A reload scheduled anew replaces the wait of the one before: the old
    // wait's going and the new one's coming reach the sleeper a moment
    // later, and the clock must not move in between.
    settle();
    ASSERT_TRUE(settle_until([&] { return sleeper_.waiting() > waits_at_rest_; }))
        << "waits running: " << sleeper_.waiting();
    advance(state::LiveChanges::tree_reload_delay - std::chrono::milliseconds(1));
    settle(std::chrono::milliseconds(50));
    ASSERT_TRUE(state_->live_changes().is_reload_pending(state::ListReload::tree))
        << "still waiting 1 ms before its time";
    advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(settle_until([&] { return !state_->live_changes().is_reload_pending(state::ListReload::tree); }));
  }

  // Started, with what start-up scheduled run, so that the waits counted
  // afterwards are the live changes'.
  void start() {
    start_signed_in();
    // A reload scheduled while the clock moved waits for the next move.
    ASSERT_TRUE(settle_until([&] {
      if (state_->live_changes().no_reload_pending()) return true;
      advance(state::LiveChanges::label_reload_delay);
      return false;
    }));
    settle();
    waits_at_rest_ = sleeper_.waiting();
  }

  // Until the state's log has said nothing more of the folder for a while:
  // one push of B's is several row changes (made, named, filed), and the
  // reload to check is the one after the last.
  void settle_burst(const std::string& id) {
    std::size_t seen = 0;
    auto quiet_since = std::chrono::steady_clock::now();
    ASSERT_TRUE(settle_until([&] {
      const std::size_t now_seen = log_.lines_containing(id).size();
      const auto now = std::chrono::steady_clock::now();
      if (now_seen != seen) {
        seen = now_seen;
        quiet_since = now;
        return false;
      }
      return seen > 0 && now - quiet_since >= std::chrono::milliseconds(300);
    }));
  }

  // A folder of B's, in A's tree.
  std::string folder_shown_on_a(const std::string& name) {
    const std::string id = folder_made_by_b(name);
    EXPECT_TRUE(settle_until([&] { return notebook_folder_name(id) == name; })) << log_.text();
    settle_burst(id);
    run_tree_reload();
    EXPECT_EQ(tree_folder_name(id), name);
    return id;
  }

  LoggerCapture log_{state::app_state_log(), spdlog::level::debug};
  int waits_at_rest_ = 0;
};

TEST_F(DirectoryChangesTest, AFolderMadeByBAppearsAfterTheReload) {
  start();
  const std::string id = folder_made_by_b("Made on B");

  ASSERT_TRUE(settle_until([&] { return log_.has("info Processed remote INSERT for directory " + id); }))
      << log_.text();
  settle_burst(id);
  EXPECT_EQ(notebook_folder_name(id), "Made on B") << "the core made it under B's id";
  EXPECT_EQ(tree_folder_name(id), std::nullopt) << "the tree waits for its reload";

  run_tree_reload();
  EXPECT_EQ(tree_folder_name(id), "Made on B");
  EXPECT_EQ(state_->notebook_index().folder(id).value().parent_id, root_id()) << "filed under A's root";
}

TEST_F(DirectoryChangesTest, AFolderRenamedByBIsRenamedInTheTree) {
  start();
  const std::string id = folder_shown_on_a("Before");

  ASSERT_TRUE(wait(device_b().core.rename_directory(id, "After")));
  auto pushed = wait(device_b().core.sync_directory_to_cloud(id));
  ASSERT_TRUE(pushed) << pushed.error().description();

  ASSERT_TRUE(settle_until([&] { return notebook_folder_name(id) == "After"; })) << log_.text();
  settle_burst(id);
  EXPECT_EQ(tree_folder_name(id), "Before") << "shown as it was until the reload";
  run_tree_reload();
  EXPECT_EQ(tree_folder_name(id), "After");
  EXPECT_EQ(state_->last_sync_error(), std::nullopt);
}

TEST_F(DirectoryChangesTest, TheSelectedFolderDeletedByBGoesAndIsNamed) {
  start();
  const std::string selected = folder_shown_on_a("Selected");
  const std::string other = folder_shown_on_a("Other");
  state_->set_selected_directory(state_->notebook_index().folder(selected).value());

  // Another folder's deletion leaves the selection alone.
  ASSERT_TRUE(deleted_by_b(other));
  ASSERT_TRUE(settle_until([&] { return !notebook_folder_name(other); })) << log_.text();
  settle_burst(other);
  run_tree_reload();
  EXPECT_EQ(tree_folder_name(other), std::nullopt);
  ASSERT_TRUE(state_->selected_directory().has_value());
  EXPECT_EQ(state_->selected_directory()->id, selected);
  EXPECT_EQ(state_->remotely_deleted_item(), std::nullopt);

  ASSERT_TRUE(deleted_by_b(selected));
  ASSERT_TRUE(settle_until([&] { return !notebook_folder_name(selected); })) << log_.text();
  settle_burst(selected);
  run_tree_reload();
  EXPECT_EQ(tree_folder_name(selected), std::nullopt);
  EXPECT_EQ(state_->selected_directory(), std::nullopt);
  EXPECT_EQ(state_->remotely_deleted_item(), (state::RemotelyDeletedItem{"Selected", "folder"}));
}

TEST_F(DirectoryChangesTest, AFolderRemovedForGoodClearsTheSelectionAtOnce) {
  // The feed's delete event names the id only: the selection goes with it,
  // before any reload.
  start();
  const std::string id = folder_shown_on_a("Gone");
  state_->set_selected_directory(state_->notebook_index().folder(id).value());

  wait(state_->live_changes().handle_directory_delete(id));
  EXPECT_TRUE(log_.has("info Processed remote deletion for directory " + id)) << log_.text();
  EXPECT_EQ(notebook_folder_name(id), std::nullopt);
  EXPECT_EQ(state_->selected_directory(), std::nullopt);
  EXPECT_EQ(state_->remotely_deleted_item(), (state::RemotelyDeletedItem{"Gone", "folder"}));
  run_tree_reload();
  EXPECT_EQ(tree_folder_name(id), std::nullopt);
}

TEST_F(DirectoryChangesTest, AChangeDuringAPullIsLeftToThePullButTheTreeStillReloads) {
  start();
  const std::string selected = folder_shown_on_a("Kept");
  state_->set_selected_directory(state_->notebook_index().folder(selected).value());
  state_->sync_session().begin_pull();

  const std::string id = folder_made_by_b("During the pull");
  ASSERT_TRUE(settle_until([&] {
    return log_.has("info Skipping INSERT for directory " + id + ": pull operation in progress");
  })) << log_.text();
  settle_burst(id);
  EXPECT_EQ(notebook_folder_name(id), std::nullopt) << "not handed to the core";
  EXPECT_TRUE(state_->live_changes().is_reload_pending(state::ListReload::tree));

  // A deletion held back by the pull still lets go of the selection.
  wait(state_->live_changes().handle_directory_delete(selected));
  EXPECT_TRUE(log_.has("info Skipping DELETE for directory " + selected + ": pull operation in progress"));
  EXPECT_EQ(notebook_folder_name(selected), "Kept");
  EXPECT_EQ(state_->selected_directory(), std::nullopt);
  EXPECT_EQ(state_->remotely_deleted_item(), (state::RemotelyDeletedItem{"Kept", "folder"}));

  state_->sync_session().end_pull();
  run_tree_reload();
  EXPECT_EQ(state_->last_sync_error(), std::nullopt);
}

TEST_F(DirectoryChangesTest, AFolderDeletionWhileItsDialogIsOpenIsHeldBack) {
  start();
  const std::string id = folder_shown_on_a("In a dialog");
  state_->set_selected_directory(state_->notebook_index().folder(id).value());
  state_->note_windows().folder_window_opened(id);

  wait(state_->live_changes().handle_directory_delete(id));
  EXPECT_TRUE(state_->note_windows().is_folder_deletion_held(id));
  ASSERT_TRUE(state_->selected_directory().has_value()) << "the dialog's folder stays selected meanwhile";
  EXPECT_EQ(state_->remotely_deleted_item(), std::nullopt);
}

// The core without an open notebook refuses every change.
class DirectoryChangeFailureTest : public LiveHome {
 protected:
  LoggerCapture log_{state::app_state_log(), spdlog::level::debug};
};

TEST_F(DirectoryChangeFailureTest, AFailingCoreCallIsReportedAndCounted) {
  make_state();
  models::Directory folder;
  folder.id = "6f1c2a34-0b7e-4c55-9d1e-2a3b4c5d6e7f";
  folder.name = "Nowhere";

  wait(state_->live_changes().handle_directory_change(folder, "UPDATE"));
  const std::string shown = state_->last_sync_error().value_or("<none>");
  EXPECT_TRUE(shown.starts_with("Failed to sync remote folder: ")) << shown;
  EXPECT_GT(shown.size(), std::string("Failed to sync remote folder: ").size()) << "with the core's reason";
  EXPECT_TRUE(log_.has("error " + shown)) << log_.text();
  EXPECT_EQ(state_->consecutive_sync_failures(), 1);
  EXPECT_FALSE(log_.has("info Processed remote UPDATE for directory " + folder.id));
  EXPECT_TRUE(state_->live_changes().is_reload_pending(state::ListReload::tree))
      << "the tree reloads whatever the core did";

  wait(state_->live_changes().handle_directory_delete(folder.id));
  const std::string deletion = state_->last_sync_error().value_or("<none>");
  EXPECT_TRUE(deletion.starts_with("Failed to sync folder deletion: ")) << deletion;
  EXPECT_TRUE(log_.has("error " + deletion)) << log_.text();
}

}  // namespace
}  // namespace mw::test
