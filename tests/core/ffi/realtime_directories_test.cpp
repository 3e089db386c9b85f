// Realtime rows of folders applied through the C entry, on a single-file
// notebook in a temporary home, with the hosted-backend emulator's client
// in the slot where the cloud's root matters.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "core/security/uuid.hpp"
#include "core/supabase/client.hpp"
#include "tests/core/ffi/cloud_tree_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::test {
namespace {

using ffi::FfiErrorKind;

class FfiRealtimeDirectories : public CloudTreeTest {
 protected:
  Finished apply(std::string_view event_type, std::string_view payload) {
    return finish_void(mw_core_process_directory_realtime_event(core(), text(event_type), text(payload)));
  }
  void expect_applied(std::string_view event_type, std::string_view payload) {
    const Finished finished = apply(event_type, payload);
    EXPECT_EQ(finished.code, 0) << event_type << " " << payload << ": " << finished.error().display();
  }

  // Empty when the folder isn't there; a read that doesn't succeed leaves it empty as well.
  std::optional<Directory> directory(const std::string& id) {
    std::optional<Directory> found;
    on_notebook([&](local::LocalBackend& notebook) {
      if (auto read = notebook.fetch_directory({.directory_id = id})) found = *read;
    });
    return found;
  }
  // The placeholder can't equal any id, so comparing a missing folder's parent fails with a
  // readable message and no empty optional is dereferenced.
  std::string parent_of(const std::string& id) {
    const auto found = directory(id);
    return found ? found->parent_id : std::string("(none)");
  }

  // The root's id is set while the test still owns the client, because the core takes it over in
  // the last step. From then on a row that names this id as parent means the local root.
  void connect_with_cloud_root() {
    auto client = signed_in_client();
    ASSERT_TRUE(client);
    client->set_root_directory_id(cloud_root_);
    core_->core->connect_cloud(std::move(client), std::string(cloud_email));
  }

  // Neither id exists in the notebook when a test starts, so a folder found under id_ can only
  // have come from a row.
  const std::string id_ = security::generate_uuid_v7();
  const std::string cloud_root_ = security::generate_uuid_v7();
};

// The row has neither name nor parent, so both are filled in: the name becomes "New Folder" and
// the parent the local root. The user_id it also carries doesn't get in the way.
TEST_F(FfiRealtimeDirectories, AnInsertWithOnlyAnIdMakesNewFolderUnderTheRoot) {
  LogCapture log;
  expect_applied("INSERT", R"({"id":")" + id_ + R"(","user_id":"u"})");

  const auto made = directory(id_);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->name, "New Folder");
  EXPECT_EQ(made->parent_id, root_);
  EXPECT_TRUE(log.has("info Created directory from realtime event directory_id=" + id_)) << log.text();
}

TEST_F(FfiRealtimeDirectories, TheCloudsRootBecomesTheLocalRootOnlyWhileAClientKnowsIt) {
  const std::string row = R"({"id":")" + id_ + R"(","name":"Inbox","parent_id":")" + cloud_root_ + R"("})";
  expect_applied("INSERT", row);
  // Without a client nothing tells that this id is the cloud's root, so it is stored as the parent
  // just as it came.
  EXPECT_EQ(parent_of(id_), cloud_root_);

  // A second id, so that the row makes a new folder and doesn't meet the one stored above.
  const std::string other = security::generate_uuid_v7();
  connect_with_cloud_root();
  expect_applied("INSERT", R"({"id":")" + other + R"(","name":"Outbox","parent_id":")" + cloud_root_ + R"("})");
  EXPECT_EQ(parent_of(other), root_);
}

// Name and parent are handled apart, and a field the row leaves out keeps its value: the first row
// only renames, the second only moves, and the third, with just an id, does neither.
TEST_F(FfiRealtimeDirectories, AnUpdateRenamesAndMovesWhatTheRowGives) {
  const std::string home = folder(root_, "Home");
  const std::string work = folder(root_, "Work");

  expect_applied("UPDATE", R"({"id":")" + work + R"(","name":"Jobs"})");
  EXPECT_EQ(directory(work)->name, "Jobs");
  EXPECT_EQ(parent_of(work), root_);

  expect_applied("UPDATE", R"({"id":")" + work + R"(","parent_id":")" + home + R"("})");
  EXPECT_EQ(directory(work)->name, "Jobs");
  EXPECT_EQ(parent_of(work), home);

  LogCapture log;
  expect_applied("UPDATE", R"({"id":")" + work + R"("})");
  EXPECT_EQ(directory(work)->name, "Jobs");
  EXPECT_EQ(parent_of(work), home);
  // The whole log is compared, so a row that gives nothing to change must not report a rename or a
  // move, nor warn.
  EXPECT_EQ(log.lines(), std::vector<std::string>{"debug Processed directory UPDATE event directory_id=" + work});
}

TEST_F(FfiRealtimeDirectories, AFailedRenameStillMovesAndAParentOfTheCloudsRootIsTheLocalRoot) {
  const std::string home = folder(root_, "Home");
  // Starts below Home and not below the root, so that the move to the root can be seen.
  const std::string work = folder(home, "Work");
  connect_with_cloud_root();

  LogCapture log;
  // The empty name is refused, which must not stop the move given in the same row. The call itself
  // still ends with 0.
  expect_applied("UPDATE", R"({"id":")" + work + R"(","name":"","parent_id":")" + cloud_root_ + R"("})");
  EXPECT_EQ(directory(work)->name, "Work");
  EXPECT_EQ(parent_of(work), root_);
  // Only the start of the line is compared, since the error's own text follows it; the count makes
  // sure the failure is reported once.
  EXPECT_EQ(log.lines_starting("warning Failed to rename directory from realtime event directory_id=" + work +
                               " error=")
                .size(),
            1U)
      << log.text();
}

// A soft deletion is a deletion: the folder's notes and direct subfolders
// go to the root, and what the subfolder holds stays in it.
TEST_F(FfiRealtimeDirectories, ADeletionMovesNotesAndSubfoldersToTheRootFirst) {
  // The tree is Doomed with Child, First and Second in it, and Child with Grandchild and Inner.
  // Only the first three may change their parent.
  const std::string doomed = folder(root_, "Doomed");
  const std::string child = folder(doomed, "Child");
  const std::string grandchild = folder(child, "Grandchild");
  const std::string first = note_without_file(doomed, "First");
  const std::string second = note_without_file(doomed, "Second");
  const std::string inner = note_without_file(child, "Inner");

  LogCapture log;
  // Sent as an UPDATE on purpose: a deleted_at that is set turns it into a deletion, as the first
  // of the two log lines below confirms.
  expect_applied("UPDATE", R"({"id":")" + doomed + R"(","deleted_at":"2024-01-02T00:00:00Z"})");

  EXPECT_EQ(directory(doomed), std::nullopt);
  EXPECT_EQ(local_note(first).directory_id, root_);
  EXPECT_EQ(local_note(second).directory_id, root_);
  EXPECT_EQ(parent_of(child), root_);
  // Grandchild and Inner move along with Child, so their own parent must not change; sending them
  // to the root as well would flatten the tree.
  EXPECT_EQ(parent_of(grandchild), child);
  EXPECT_EQ(local_note(inner).directory_id, child);
  EXPECT_TRUE(log.has("info Detected soft-delete via deleted_at on UPDATE, treating as DELETE directory_id=" + doomed));
  EXPECT_TRUE(log.has("info Processed directory DELETE event (children reparented to root) directory_id=" + doomed));
}

// The root folder can't be removed, which makes it a handy way to have the removal fail. The
// failure goes to the log and the caller still gets 0.
TEST_F(FfiRealtimeDirectories, AFailedRemovalOnlyWarns) {
  LogCapture log;
  expect_applied("DELETE", R"({"id":")" + root_ + R"("})");
  EXPECT_TRUE(directory(root_));
  EXPECT_EQ(log.lines_starting("warning Failed to remove directory from local DB directory_id=" + root_ + " error=")
                .size(),
            1U)
      << log.text();
}

// "insert" in small letters is as unknown as "MOVE", since the type is compared with its case.
TEST_F(FfiRealtimeDirectories, AnUnknownEventTypeIsWarnedAboutAndChangesNothing) {
  for (const std::string_view event_type : {"MOVE", "insert"}) {
    LogCapture log;
    expect_applied(event_type, R"({"id":")" + id_ + R"("})");
    EXPECT_TRUE(log.has("warning Unknown directory realtime event type event_type=" + std::string(event_type)));
  }
  // Checked after both types, as id_ would exist now if either had been taken for an INSERT.
  EXPECT_EQ(directory(id_), std::nullopt);
}

class FfiRealtimeDirectoriesWithoutNotebook : public BoundaryTest {};

// Two faults are present at once in the loop, a bad row and no notebook, and the answer must name
// the row. Only a row that can be read gets as far as NotInitialized.
TEST_F(FfiRealtimeDirectoriesWithoutNotebook, AnUnreadableRowComesBeforeTheMissingNotebook) {
  // A text cut short, a row without the id it needs, and a row with a stray word after it.
  for (const std::string_view payload : {"{", R"({"name":"x"})", R"({"id":"a"} word)"}) {
    const Finished unreadable =
        finish_void(mw_core_process_directory_realtime_event(core(), text("INSERT"), text(payload)));
    ASSERT_EQ(unreadable.code, 1) << payload;
    EXPECT_EQ(unreadable.error().kind, FfiErrorKind::InvalidInput) << payload;
    EXPECT_TRUE(unreadable.error().message.starts_with("Invalid directories JSON payload: "));
  }
  // This row is the smallest one that can be read, so the notebook is the only thing left to be
  // missing.
  const Finished missing = finish_void(mw_core_process_directory_realtime_event(
      core(), text("INSERT"), text(R"({"id":")" + security::generate_uuid_v7() + R"("})")));
  ASSERT_EQ(missing.code, 1);
  EXPECT_EQ(missing.error().kind, FfiErrorKind::NotInitialized);
}

}  // namespace
}  // namespace mw::test
