// A directory pushed to the cloud and a directory's deletion told to it,
// through the C entries, against the hosted-backend emulator: the root
// markers of the two sides, a cloud that refuses everything, and the
// cascade of a deletion over the tree below.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/ffi/cloud/root_markers.hpp"
#include "core/ffi/core.hpp"
#include "core/local/local_notebook.hpp"
#include "tests/core/ffi/cloud_tree_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::test {
namespace {

using ffi::FfiErrorKind;
using ffi::FfiSyncResult;

// Folders and notes are made in the local notebook, pushed to the emulated cloud and deleted
// there, and the tests compare cloud rows, the order of requests and log lines. pushed_as() serves
// both as the step under test and as set-up for the deletions, which need the rows in the cloud
// first. Parents are pushed before their children. A deletion sets deleted_at and leaves the row
// in place, which is what marked() reads. Where requests are compared, the journal is cleared
// after the set-up so that it holds the tested call alone. The root marker test stands apart and
// needs neither core nor emulator.
class FfiCloudDirectoryPush : public CloudTreeTest {
 protected:
  Finished push_call(std::string_view directory_id) {
    return finish_buffer(mw_core_sync_directory_to_cloud(core(), text(directory_id)));
  }
  // Tells a successful push from a skipped one. A call that fails is recorded as a test failure
  // and gives false for either expectation, so an error cannot pass for a skip.
  bool pushed_as(std::string_view directory_id, bool success) {
    const Finished pushed = push_call(directory_id);
    EXPECT_EQ(pushed.code, 0) << pushed.error().display();
    if (pushed.code != 0) return false;
    const FfiSyncResult result = pushed.value<FfiSyncResult>();
    return success ? std::holds_alternative<FfiSyncResult::Success>(result.value)
                   : std::holds_alternative<FfiSyncResult::Skipped>(result.value);
  }
  // Checks the code of the call and not the kind of result it carries; the tests that need the
  // note in the cloud look at its row afterwards.
  void push_note(const std::string& note_id) {
    const Finished pushed = finish_buffer(mw_core_sync_note_to_cloud(core(), text(note_id)));
    ASSERT_EQ(pushed.code, 0) << pushed.error().display();
  }
  // The number is a yes or no, not a count: 1 when the deletion was carried out, even over a whole
  // tree, and 0 when there is no cloud.
  Finished delete_call(std::string_view directory_id) {
    return finish_i8(mw_core_sync_directory_deletion_to_cloud(core(), text(directory_id)));
  }

  // A missing row counts as not marked. A false answer therefore says something about the deletion
  // only if the row was pushed before, which is why the set-up pushes are asserted.
  bool marked(std::string_view table, const std::string& id) {
    const cloud::Row row = cloud_row(table, id);
    return !row.is_null() && !row["deleted_at"].is_null();
  }
  // The user's cloud root: the row whose parent is "root".
  std::string cloud_root() {
    for (auto& row : emulator_.rows("directories")) {
      if (row["parent_id"] == "root") return row["id"].get<std::string>();
    }
    // The failure is recorded without ending the test; the empty id returned then fails the
    // caller's comparison as well.
    ADD_FAILURE() << "no cloud root";
    return {};
  }
  // The REST requests since the journal was last cleared, as "METHOD table".
  std::vector<std::string> requests() {
    std::vector<std::string> out;
    for (const auto& entry : emulator_.journal().requests()) {
      // The prefix is nine characters long, so "/rest/v1/directories" with GET becomes "GET
      // directories". Requests on other paths, such as signing in, are left out.
      if (entry.path.starts_with("/rest/v1/")) out.push_back(entry.method + " " + entry.path.substr(9));
    }
    return out;
  }
};

// ---- the root markers ------------------------------------------------------

TEST(FfiCloudRootMarkers, EachSideSeesTheTopUnderItsOwnRoot) {
  constexpr std::string_view local_root = "01890f3c-0000-7000-8000-00000000000a";
  constexpr std::string_view cloud_root = "01890f3c-0000-7000-8000-00000000000b";
  constexpr std::string_view folder = "01890f3c-0000-7000-8000-00000000000c";
  // Going up, the local root becomes the cloud root, while the cloud root and the word "root" pass
  // unchanged. Going down, all three become the local root. An ordinary folder id is the same on
  // both sides.
  const struct {
    std::string_view parent;
    std::string_view up;
    std::string_view down;
  } cases[] = {
      {local_root, cloud_root, local_root},
      {cloud_root, cloud_root, local_root},
      {"root", "root", local_root},
      {folder, folder, folder},
      // Compared byte for byte: another spelling of a root is a folder id.
      {"01890F3C-0000-7000-8000-00000000000A", "01890F3C-0000-7000-8000-00000000000A",
       "01890F3C-0000-7000-8000-00000000000A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ffi::cloud::cloud_parent_of(c.parent, local_root, cloud_root), c.up) << c.parent;
    // The two roots are passed in the opposite order here: first the root of the side the parent
    // comes from, then that of the side it goes to. All arguments have the same type, so the
    // compiler would not notice a swap.
    EXPECT_EQ(ffi::cloud::local_parent_of(c.parent, cloud_root, local_root), c.down) << c.parent;
  }
}

// ---- the push --------------------------------------------------------------

TEST_F(FfiCloudDirectoryPush, NeverConnectedIsSkippedWithoutReadingTheNotebook) {
  // No notebook either: a local read would answer NotInitialized.
  MwCallStatus status{};
  mw_core_free(core_, &status);
  core_ = ffi::abi::new_handle(ffi::MarblewickCore::make(paths_));
  LogCapture log;
  EXPECT_TRUE(pushed_as(unknown_id, false));
  EXPECT_TRUE(log.has("debug sync_directory_to_cloud: Supabase not connected, skipping"));
}

TEST_F(FfiCloudDirectoryPush, AnUnknownDirectoryFailsWithTheLocalErrorBeforeAnyRequest) {
  connect();
  // The expected error is taken from the notebook itself, so the test asks that the push hands it
  // on unchanged without fixing its wording here.
  ffi::FfiError local_error;
  on_notebook([&](local::LocalBackend& notebook) {
    auto read = notebook.fetch_directory({.directory_id = std::string(unknown_id)});
    ASSERT_FALSE(read);
    local_error = ffi::FfiError::from(read.error());
  });
  // Requests made while connecting are dropped, so the empty list below speaks for the push alone.
  emulator_.journal().clear();
  expect_failure(push_call(unknown_id), local_error.kind, local_error.message);
  EXPECT_TRUE(requests().empty());
}

TEST_F(FfiCloudDirectoryPush, TheLocalRootIsNeverPushed) {
  connect();
  emulator_.journal().clear();
  LogCapture log;
  // The core is connected here, so the skip is due to the folder being the root and not to a
  // missing cloud.
  EXPECT_TRUE(pushed_as(root_, false));
  EXPECT_TRUE(log.has("debug sync_directory_to_cloud: Skipping local root directory"));
  EXPECT_TRUE(requests().empty());
  EXPECT_TRUE(cloud_row("directories", root_).is_null());
}

TEST_F(FfiCloudDirectoryPush, ATopLevelFolderGoesUnderTheCloudRootAndItsChildUnderIt) {
  const std::string top = folder(root_, "Work");
  const std::string below = folder(top, "Plans");
  connect();
  LogCapture log;
  EXPECT_TRUE(pushed_as(top, true));
  EXPECT_TRUE(pushed_as(below, true));
  EXPECT_TRUE(log.has("info Created directory in Supabase directory_id=" + top + " directory_name=Work"));
  EXPECT_TRUE(log.has("info Synced directory to Supabase directory_id=" + below));

  const cloud::Row top_row = cloud_row("directories", top);
  ASSERT_FALSE(top_row.is_null());
  EXPECT_EQ(top_row["parent_id"], cloud_root());
  // The equality above would also hold if both roots had the same id; this line shows that the
  // parent was really translated.
  EXPECT_NE(top_row["parent_id"], root_);
  EXPECT_EQ(top_row["name"], "Work");
  EXPECT_EQ(cloud_row("directories", below)["parent_id"], top);
}

TEST_F(FfiCloudDirectoryPush, AKnownFolderIsRenamedAndMovedNotCreatedAgain) {
  const std::string moved = folder(root_, "Old");
  const std::string target = folder(root_, "Target");
  connect();
  ASSERT_TRUE(pushed_as(moved, true));
  // The target is pushed as well, so that the parent the moved row will name exists in the cloud.
  ASSERT_TRUE(pushed_as(target, true));
  // Rename and move change the notebook; the cloud row is still called Old and lies under the
  // cloud root until the push below.
  ASSERT_EQ(finish_void(mw_core_rename_directory(core(), text(moved), text("New"))).code, 0);
  ASSERT_EQ(finish_void(mw_core_move_directory(core(), text(moved), text(target))).code, 0);
  emulator_.journal().clear();

  EXPECT_TRUE(pushed_as(moved, true));
  // One read finds the row, then name and parent go up in an update each. A POST in this list
  // would mean the folder was created again.
  EXPECT_EQ(requests(), (std::vector<std::string>{"GET directories", "PATCH directories", "PATCH directories"}));
  const cloud::Row row = cloud_row("directories", moved);
  EXPECT_EQ(row["name"], "New");
  EXPECT_EQ(row["parent_id"], target);
}

TEST_F(FfiCloudDirectoryPush, ACloudThatRefusesEverythingTriesEachWriteAndFailsThePush) {
  const std::string id = folder(root_, "Work");
  connect();
  // Without a method or a count the fault meets all requests to the table. It is added after
  // connecting, so the connection itself is not affected.
  emulator_.add_fault({.path = "/rest/v1/directories", .status = 500});
  LogCapture log;
  // A failure, so that the caller queues the folder for another push.
  const Finished pushed = push_call(id);
  ASSERT_NE(pushed.code, 0);
  EXPECT_EQ(pushed.error().kind, ffi::FfiErrorKind::NetworkError) << pushed.error().display();
  // Creation, name and parent leave one line each, which shows that a refused step does not keep
  // the next from being tried.
  EXPECT_EQ(log.lines_starting("debug Directory creation skipped (may already exist from another device) "
                               "directory_id=" +
                               id)
                .size(),
            1U);
  EXPECT_EQ(log.lines_starting("warning Failed to sync directory name to Supabase (sync continues) directory_id=" + id)
                .size(),
            1U);
  EXPECT_EQ(
      log.lines_starting("warning Failed to sync directory parent to Supabase (sync continues) directory_id=" + id)
          .size(),
      1U);
  EXPECT_FALSE(log.has("info Synced directory to Supabase directory_id=" + id));
  EXPECT_TRUE(cloud_row("directories", id).is_null());
}

TEST_F(FfiCloudDirectoryPush, AFailedCheckOfAKnownFolderStillRenamesAndMovesIt) {
  const std::string id = folder(root_, "Old");
  connect();
  ASSERT_TRUE(pushed_as(id, true));
  ASSERT_EQ(finish_void(mw_core_rename_directory(core(), text(id), text("New"))).code, 0);
  // Only the first read is refused. The push then cannot tell that the folder exists and tries to
  // insert it, gets a 409 for the stored id, and goes on to the two updates, which succeed.
  emulator_.add_fault({.method = "GET", .path = "/rest/v1/directories", .nth = 1, .status = 503});
  LogCapture log;
  EXPECT_TRUE(pushed_as(id, true));
  // The insert of an id already stored is refused, and says so.
  const auto skipped = log.lines_starting("debug Directory creation skipped");
  ASSERT_EQ(skipped.size(), 1U);
  EXPECT_NE(skipped.front().find("Failed to add directory with ID: HTTP 409"), std::string::npos) << skipped.front();
  EXPECT_EQ(cloud_row("directories", id)["name"], "New");
  // Exactly one row with this id: the extra insert left no duplicate behind.
  EXPECT_EQ(std::ranges::count_if(emulator_.rows("directories"), [&](auto& row) { return row["id"] == id; }), 1);
}

// ---- the deletion ----------------------------------------------------------

TEST_F(FfiCloudDirectoryPush, ADeletionWithoutACloudAnswersFalseAndSendsNothing) {
  LogCapture log;
  const Finished deleted = delete_call(unknown_id);
  ASSERT_EQ(deleted.code, 0) << deleted.error().display();
  EXPECT_EQ(deleted.number, 0);
  EXPECT_TRUE(log.has("debug sync_directory_deletion_to_cloud: Supabase not connected, skipping"));
  // The whole journal is checked here, not just the table requests, so this covers sign-in traffic
  // too.
  EXPECT_TRUE(emulator_.journal().requests().empty());
}

TEST_F(FfiCloudDirectoryPush, ADeletionOfAnIdThatIsNoUuidSendsNothing) {
  connect();
  emulator_.journal().clear();
  const Finished deleted = delete_call("not-a-uuid");
  ASSERT_EQ(deleted.code, 1);
  // The kind is NetworkError although no table request was sent: the id is refused before that,
  // and the error is wrapped like any other failed deletion.
  EXPECT_EQ(deleted.error().kind, FfiErrorKind::NetworkError);
  EXPECT_TRUE(deleted.error().message.starts_with("Failed to soft-delete directory from Supabase: "))
      << deleted.error().message;
  EXPECT_TRUE(requests().empty());
}

TEST_F(FfiCloudDirectoryPush, AnEmptyFolderIsMarkedWithItsFourRequests) {
  const std::string id = folder(root_, "Empty");
  connect();
  ASSERT_TRUE(pushed_as(id, true));
  emulator_.journal().clear();
  LogCapture log;
  const Finished deleted = delete_call(id);
  ASSERT_EQ(deleted.code, 0) << deleted.error().display();
  EXPECT_EQ(deleted.number, 1);
  // The order is notes first, then subfolders, then the folder itself. The notes are updated even
  // though the folder has none, and the folder comes last, so it is marked only once everything
  // below it is done.
  EXPECT_EQ(requests(), (std::vector<std::string>{"GET notes", "PATCH notes", "GET directories", "PATCH directories"}));
  EXPECT_TRUE(marked("directories", id));
  EXPECT_TRUE(log.has("info Soft-deleted directory from Supabase directory_id=" + id));
}

TEST_F(FfiCloudDirectoryPush, ATreeIsMarkedInTheCloudAndLeftAsItWasLocally) {
  const std::string top = folder(root_, "Top");
  const std::string below = folder(top, "Below");
  const std::string in_top = note_in(top, "in top", "top body\n");
  const std::string in_below = note_in(below, "in below", "below body\n");
  connect();
  ASSERT_TRUE(pushed_as(top, true));
  ASSERT_TRUE(pushed_as(below, true));
  push_note(in_top);
  push_note(in_below);
  // The files are read after the pushes and before the deletion, so a difference later could only
  // come from the deletion. Both lie directly in the notes directory, whatever folder their note
  // is in.
  const std::string top_file = read_file(notes_ / "in top.md");
  const std::string below_file = read_file(notes_ / "in below.md");

  const Finished deleted = delete_call(top);
  ASSERT_EQ(deleted.code, 0) << deleted.error().display();
  EXPECT_EQ(deleted.number, 1);
  for (const auto& [table, id] : {std::pair{"directories", top}, std::pair{"directories", below},
                                  std::pair{"notes", in_top}, std::pair{"notes", in_below}}) {
    EXPECT_TRUE(marked(table, id)) << table << " " << id;
  }
  // Nothing local changed: the folders, the notes and their files.
  on_notebook([&](local::LocalBackend& notebook) {
    EXPECT_TRUE(notebook.fetch_directory({.directory_id = top}));
    EXPECT_TRUE(notebook.fetch_directory({.directory_id = below}));
    EXPECT_TRUE(local::fetch_note(notebook, in_top));
    EXPECT_TRUE(local::fetch_note(notebook, in_below));
  });
  EXPECT_EQ(read_file(notes_ / "in top.md"), top_file);
  EXPECT_EQ(read_file(notes_ / "in below.md"), below_file);
}

TEST_F(FfiCloudDirectoryPush, ACycleInTheCloudEndsTheDeletion) {
  const std::string top = folder(root_, "Top");
  const std::string below = folder(top, "Below");
  connect();
  ASSERT_TRUE(pushed_as(top, true));
  ASSERT_TRUE(pushed_as(below, true));
  auto other = signed_in_client();
  ASSERT_TRUE(other);
  // Another client turns the tree round in the cloud only: Top now lies under Below there, while
  // Below still lies under Top. The walk goes from Top to Below and meets Top again, which is the
  // id the error names.
  ASSERT_TRUE(other->move_directory({.directory_id = top, .parent_id = below}));

  expect_failure(delete_call(top), FfiErrorKind::NetworkError,
                 "Failed to soft-delete directory from Supabase: supabase: directory cycle detected at " + top);
  // A folder is marked after its subfolders, so a walk that ends in an error on the way down has
  // marked neither of the two.
  EXPECT_FALSE(marked("directories", top));
  EXPECT_FALSE(marked("directories", below));
}

TEST_F(FfiCloudDirectoryPush, AFailingSubfolderFailsTheCallAfterTheEarlierSubtreeWasMarked) {
  const std::string top = folder(root_, "Top");
  const std::string first = folder(top, "First");
  const std::string second = folder(top, "Second");
  const std::string third = folder(top, "Third");
  const std::string in_top = note_in(top, "in top", "body\n");
  const std::string in_third = note_in(third, "in third", "body\n");
  connect();
  // The list runs from parent to children, so Top is in the cloud before a subfolder names it as
  // parent.
  for (const std::string& id : {top, first, second, third}) ASSERT_TRUE(pushed_as(id, true));
  push_note(in_top);
  push_note(in_third);
  // The notes of Top, then of First, are marked; those of Second refused.
  emulator_.add_fault({.method = "PATCH", .path = "/rest/v1/notes", .nth = 3, .status = 500});

  const Finished deleted = delete_call(top);
  ASSERT_EQ(deleted.code, 1);
  EXPECT_EQ(deleted.error().kind, FfiErrorKind::NetworkError);
  EXPECT_TRUE(deleted.error().message.starts_with(
      "Failed to soft-delete directory from Supabase: supabase: Failed to soft-delete child notes in directory " +
      second + ": "))
      << deleted.error().message;
  // The note is marked although its folder is not: notes go before the subfolders, and what was
  // done before the failure is not taken back.
  EXPECT_TRUE(marked("notes", in_top));
  EXPECT_TRUE(marked("directories", first));
  EXPECT_FALSE(marked("directories", second));
  // Third comes after Second and is not reached, so its note stays as it was too. Top would have
  // been marked last.
  EXPECT_FALSE(marked("directories", third));
  EXPECT_FALSE(marked("notes", in_third));
  EXPECT_FALSE(marked("directories", top));
}

TEST_F(FfiCloudDirectoryPush, ARefusedLinkCleanUpLeavesTheNotesOtherLinksCleanedAndTheFolderMarked) {
  const std::string top = folder(root_, "Top");
  const std::string tagged = note_in(top, "tagged", "body\n");
  connect();
  ASSERT_TRUE(pushed_as(top, true));
  push_note(tagged);
  // The tag, the workspace and their links are made by a second client straight in the cloud; the
  // notebook under test knows nothing of them.
  auto other = signed_in_client();
  ASSERT_TRUE(other);
  auto tag = other->add_tag({.name = "Work"});
  ASSERT_TRUE(tag) << tag.error().display();
  auto workspace = other->add_workspace({.name = "Launch"});
  ASSERT_TRUE(workspace) << workspace.error().display();
  ASSERT_TRUE(other->add_note_tag({.note_id = tagged, .tag_id = tag->id}));
  ASSERT_TRUE(other->add_note_workspace({.note_id = tagged, .workspace_id = workspace->id}));
  // Without a mapping row at this point, finding the table empty after the deletion would prove
  // nothing.
  ASSERT_FALSE(emulator_.rows("device_note_mappings").empty());
  emulator_.add_fault({.method = "DELETE", .path = "/rest/v1/note_tags", .nth = 1, .status = 500});

  const Finished deleted = delete_call(top);
  // A refused link clean-up does not fail the call, unlike a refused update of the notes
  // themselves, which ends the deletion with an error.
  ASSERT_EQ(deleted.code, 0) << deleted.error().display();
  EXPECT_EQ(deleted.number, 1);
  EXPECT_EQ(emulator_.rows("note_tags").size(), 1U) << "the refused clean-up left its link";
  // The workspace link and the device mapping are gone although the tag link was refused: each
  // kind of link is cleaned up on its own.
  EXPECT_TRUE(emulator_.rows("note_workspaces").empty());
  EXPECT_TRUE(emulator_.rows("device_note_mappings").empty());
  EXPECT_TRUE(marked("notes", tagged));
  EXPECT_TRUE(marked("directories", top));
}

}  // namespace
}  // namespace mw::test
