// A whole notebook taken up to the cloud through the C entries, as the
// application does when the user turns sync on: device A pushes three
// folders, twenty notes, two tags, a workspace and their links; a second
// client of the same user (device B's view of the cloud) finds the same
// tree, labels and links; A's "Work" meets B's hosted "work" as one tag; a
// folder deleted in the cloud takes its subtree along and leaves A's files.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "core/supabase/client.hpp"
#include "tests/core/ffi/cloud_boundary.hpp"
#include "tests/support/files.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiSyncResult;
using Text = std::optional<std::string>;

// SetUp gives the core an open notebook, a connection and the id of its root folder. The helpers
// then build local content through the C entries and return ids, which the test later uses to push
// and to compare with the cloud.
class FfiCloudNotebookPush : public CloudBoundaryTest {
 protected:
  // The notes folder is made first because the notes' files go there. The notebook is opened
  // before the connection is made, and the root can be asked for once it is open.
  void SetUp() override {
    fs::create_directories(notes_);
    done(finish_void(mw_core_open_local_backend(core(), text(data_.string()))));
    done(connect_through_entry(core(), session(3600)));
    const Finished found = finish_buffer(mw_core_get_root_directory(core()));
    ASSERT_EQ(found.code, 0) << found.error().display();
    root_ = found.value<ffi::FfiDirectory>().id;
  }

  static void done(const Finished& finished) { EXPECT_EQ(finished.code, 0) << finished.error().display(); }
  // Code 0 alone is not enough: a push can return normally and still carry a result other than
  // Success. The ASSERT comes first because a failed call has no result to decode.
  static void synced(const Finished& pushed) {
    ASSERT_EQ(pushed.code, 0) << pushed.error().display();
    EXPECT_TRUE(std::holds_alternative<FfiSyncResult::Success>(pushed.value<FfiSyncResult>().value));
  }

  std::string folder(const std::string& parent, std::string_view name) {
    const Finished made = finish_buffer(mw_core_create_directory(core(), text(parent), text(name)));
    EXPECT_EQ(made.code, 0) << made.error().display();
    return made.value<ffi::FfiDirectory>().id;
  }
  // The file path is built from the name, so names must be unique across the whole test, even
  // between folders. The content is written in a second call and repeats the name, which ties each
  // body to its note.
  std::string note(const std::string& directory, const std::string& name) {
    const fs::path path = notes_ / (name + ".md");
    const Finished made = finish_buffer(mw_core_create_note(core(), text(directory), text(name), text(path.string())));
    EXPECT_EQ(made.code, 0) << made.error().display();
    const std::string id = made.value<ffi::FfiNote>().id;
    done(finish_void(mw_core_update_note_content(core(), text(id), text("# " + name + "\n\nbody of " + name + "\n"))));
    return id;
  }
  std::string tag(std::string_view name) {
    const Finished made = finish_buffer(mw_core_create_tag(core(), text(name), value(Text()), value(Text()), value(Text())));
    EXPECT_EQ(made.code, 0) << made.error().display();
    return made.value<ffi::FfiTag>().id;
  }

  // Every file under the notes folder with its text.
  std::map<fs::path, std::string> files() const {
    std::map<fs::path, std::string> found;
    for (const auto& entry : fs::directory_iterator(notes_)) {
      if (!test::kept_for_a_moment(entry.path().filename().native())) found[entry.path()] = read_file(entry.path());
    }
    return found;
  }

  // The notebook's data lies beside the notes folder and not in it, so its files do not turn up in
  // files(). Both paths build on dir_, a base class member that is ready before these initializers
  // run.
  fs::path data_ = dir_ / "home" / ".marblewick";
  fs::path notes_ = dir_ / "home" / "notes";
  std::string root_;
};

TEST_F(FfiCloudNotebookPush, ANotebookGoesUpWholeAndAFolderDeletionTakesItsSubtree) {
  const std::string projects = folder(root_, "Projects");
  const std::string alpha = folder(projects, "Alpha");
  const std::string archive = folder(root_, "Archive");
  // A std::map is walked in key order, not in the order written here. The notes therefore come out
  // as alpha at indexes 0 to 4, archive at 5 to 9, projects at 10 to 14 and root at 15 to 19.
  const std::map<std::string, std::string> folder_of_group = {
      {"root", root_}, {"projects", projects}, {"alpha", alpha}, {"archive", archive}};
  std::vector<std::string> notes;
  // Kept as the expected answer for later: it tells where each note should sit in the cloud and
  // which notes a folder's deletion should mark.
  std::map<std::string, std::string> local_folder;  // note id → local directory
  for (const auto& [group, directory] : folder_of_group) {
    for (int i = 0; i < 5; ++i) {
      notes.push_back(note(directory, group + "-" + std::to_string(i)));
      local_folder[notes.back()] = directory;
    }
  }
  // Not const, unlike the other ids, because syncing this tag replaces its id further down.
  std::string work = tag("Work");
  const std::string ideas = tag("Ideas");
  const Finished launch_made = finish_buffer(
      mw_core_create_workspace(core(), text("Launch"), value(Text("spring")), value(Text()), value(Text())));
  ASSERT_EQ(launch_made.code, 0) << launch_made.error().display();
  const std::string launch = launch_made.value<ffi::FfiWorkspace>().id;
  // The ranges cross folders and each other on purpose of coverage: "Ideas" takes the last alpha
  // note and two from archive, and the notes at 5 and 6 carry both a tag and the workspace.
  for (std::size_t i = 0; i < 4; ++i) done(finish_void(mw_core_add_note_tag(core(), text(notes[i]), text(work))));
  for (std::size_t i = 4; i < 7; ++i) done(finish_void(mw_core_add_note_tag(core(), text(notes[i]), text(ideas))));
  for (std::size_t i = 5; i < 15; ++i) {
    done(finish_void(mw_core_add_note_workspace(core(), text(notes[i]), text(launch))));
  }

  // The application's order: the bulk push, then each label and link.
  const Finished bulk = finish_buffer(mw_core_sync_all_notes_to_cloud(core()));
  ASSERT_EQ(bulk.code, 0) << bulk.error().display();
  const auto result = bulk.value<ffi::FfiSyncAllResult>();
  // Four groups of five notes make 20. Three folders are counted, not four, since the root is not
  // among them.
  EXPECT_EQ(result.synced, 20U);
  EXPECT_EQ(result.directories_synced, 3U);
  EXPECT_EQ(result.failed, 0U);
  EXPECT_EQ(result.conflicts_created, 0U);
  EXPECT_TRUE(result.errors.empty()) << result.errors.front();
  // Device B put a tag "work" in the cloud before A turned sync on. A's
  // "Work" pairs with it and takes its id, links and all, instead of
  // becoming a second tag of the same name.
  auto b = signed_in_client();
  ASSERT_TRUE(b);
  // The hosted tag must be in place before the loop below pushes A's tags, or there would be
  // nothing for "Work" to pair with.
  auto hosted_work = b->add_tag({.name = "work"});
  ASSERT_TRUE(hosted_work) << hosted_work.error().display();
  for (const std::string& id : {work, ideas}) synced(finish_buffer(mw_core_sync_tag_to_cloud(core(), text(id))));
  const std::string old_work = work;
  // From here on the variable holds the hosted id. The link pushes need it, because the old id no
  // longer names a tag in the local notebook.
  work = hosted_work->id;
  const Finished now_tagged = finish_buffer(mw_core_get_note_tags(core(), text(notes[0])));
  ASSERT_EQ(now_tagged.code, 0) << now_tagged.error().display();
  // One tag, not two: the existing link moved over to the new id and the old one did not stay
  // beside it.
  ASSERT_EQ(now_tagged.value<std::vector<ffi::FfiTag>>().size(), 1U);
  EXPECT_EQ(now_tagged.value<std::vector<ffi::FfiTag>>().front().id, work) << "the local tag took the hosted id";
  EXPECT_NE(finish_buffer(mw_core_get_tag(core(), text(old_work))).code, 0) << "and its old id is gone";
  // The workspace and both tags are in the cloud before any link is pushed, so each link finds
  // both of its ends there.
  synced(finish_buffer(mw_core_sync_workspace_to_cloud(core(), text(launch))));
  for (std::size_t i = 0; i < 4; ++i) {
    synced(finish_buffer(mw_core_sync_note_tag_to_cloud(core(), text(notes[i]), text(work))));
  }
  for (std::size_t i = 4; i < 7; ++i) {
    synced(finish_buffer(mw_core_sync_note_tag_to_cloud(core(), text(notes[i]), text(ideas))));
  }
  for (std::size_t i = 5; i < 15; ++i) {
    synced(finish_buffer(mw_core_sync_note_workspace_to_cloud(core(), text(notes[i]), text(launch))));
  }

  // Device B's view of the cloud, reading what a pull reads.
  auto found_root = b->ensure_root_directory();
  ASSERT_TRUE(found_root) << found_root.error().display();
  // The cloud's root may have another id than the local one, while the folders below keep their
  // ids. The comparisons further down translate the root and nothing else.
  const std::string cloud_root = *found_root;
  auto top = b->fetch_directories({.parent_id = cloud_root});
  ASSERT_TRUE(top) << top.error().display();
  std::map<std::string, std::string> top_names;
  for (const Directory& d : *top) top_names[d.id] = d.name;
  // Comparing the whole map shows that nothing else sits at the top; Alpha appearing here would
  // mean that its parent was lost on the way.
  EXPECT_EQ(top_names, (std::map<std::string, std::string>{{projects, "Projects"}, {archive, "Archive"}}));
  auto below = b->fetch_directories({.parent_id = projects});
  ASSERT_TRUE(below) << below.error().display();
  ASSERT_EQ(below->size(), 1U);
  EXPECT_EQ(below->front().id, alpha);
  EXPECT_EQ(below->front().name, "Alpha");

  auto cloud_notes = b->fetch_all_notes();
  ASSERT_TRUE(cloud_notes) << cloud_notes.error().display();
  ASSERT_EQ(cloud_notes->size(), 20U);
  for (const Note& n : *cloud_notes) {
    ASSERT_TRUE(local_folder.contains(n.id)) << n.name;
    // A note of the local root is expected under the cloud's root; for the others the local
    // directory id holds in the cloud too.
    const std::string& expected = local_folder[n.id] == root_ ? cloud_root : local_folder[n.id];
    EXPECT_EQ(n.directory_id, expected) << n.name << ": a top-level note sits under the cloud's root";
  }
  // Index 17 is the note "root-2", so its body contains "body of root-2".
  auto body = b->fetch_note_content({.note_id = notes[17]});
  ASSERT_TRUE(body) << body.error().display();
  EXPECT_NE(body->find("body of "), std::string::npos);

  auto cloud_tags = b->fetch_tags({});
  ASSERT_TRUE(cloud_tags) << cloud_tags.error().display();
  std::map<std::string, std::string> tag_names;  // one "work" tag, under B's id, named as A names it
  for (const TagData& t : *cloud_tags) tag_names[t.id] = t.name;
  // The pairing mixes both sides: the id is B's and the spelling is A's, "Work" and not "work".
  EXPECT_EQ(tag_names, (std::map<std::string, std::string>{{work, "Work"}, {ideas, "Ideas"}}));
  auto cloud_workspaces = b->fetch_workspaces({});
  ASSERT_TRUE(cloud_workspaces) << cloud_workspaces.error().display();
  ASSERT_EQ(cloud_workspaces->size(), 1U);
  EXPECT_EQ(cloud_workspaces->front().id, launch);
  EXPECT_EQ(cloud_workspaces->front().description, Text("spring"));

  auto tag_links = b->fetch_all_note_tags({});
  ASSERT_TRUE(tag_links) << tag_links.error().display();
  // The fetch gives the labels of each note; turning that around gives the notes of each tag,
  // which can be compared with the index ranges used above. A tag without links reads as an empty
  // set and fails the comparison.
  std::map<std::string, std::set<std::string>> tagged;
  for (const auto& [note_id, labels] : *tag_links) {
    for (const TagData& t : labels) tagged[t.id].insert(note_id);
  }
  EXPECT_EQ(tagged[work], (std::set<std::string>(notes.begin(), notes.begin() + 4)));
  EXPECT_EQ(tagged[ideas], (std::set<std::string>(notes.begin() + 4, notes.begin() + 7)));
  auto workspace_links = b->fetch_all_note_workspaces({});
  ASSERT_TRUE(workspace_links) << workspace_links.error().display();
  // A set is compared, so the order in which the cloud returns the links does not matter.
  std::set<std::string> in_launch;
  for (const auto& [note_id, labels] : *workspace_links) {
    for (const WorkspaceData& w : labels) {
      if (w.id == launch) in_launch.insert(note_id);
    }
  }
  EXPECT_EQ(in_launch, (std::set<std::string>(notes.begin() + 5, notes.begin() + 15)));

  // Projects deleted in the cloud: it, Alpha and their ten notes are marked;
  // Archive and the rest stay live; nothing changes on A's disk.
  const auto files_before = files();
  // The count guards the later comparison, which two empty snapshots would pass as well.
  ASSERT_EQ(files_before.size(), 20U);
  // Just the id of Projects is sent. That Alpha and the notes of both folders are marked too has
  // to come from the deletion itself.
  const Finished deleted = finish_i8(mw_core_sync_directory_deletion_to_cloud(core(), text(projects)));
  ASSERT_EQ(deleted.code, 0) << deleted.error().display();
  EXPECT_EQ(deleted.number, 1);
  for (auto& row : emulator_.rows("directories")) {
    const std::string id = row["id"];
    const bool gone = id == projects || id == alpha;
    // Comparing the two booleans checks both directions: a row of the subtree left live fails, and
    // so does a row outside it that was marked.
    EXPECT_EQ(!row["deleted_at"].is_null(), gone) << row["name"];
  }
  for (auto& row : emulator_.rows("notes")) {
    const std::string id = row["id"];
    // Each note's folder comes from the local record made at the start, so the check does not rely
    // on the directory ids in the rows it examines.
    const bool gone = local_folder[id] == projects || local_folder[id] == alpha;
    EXPECT_EQ(!row["deleted_at"].is_null(), gone) << row["name"];
  }
  auto live = b->fetch_all_notes();
  ASSERT_TRUE(live) << live.error().display();
  // Of the 20 notes, five in Projects and five in Alpha are gone, which leaves ten.
  EXPECT_EQ(live->size(), 10U);
  EXPECT_EQ(files(), files_before);
  const Finished listed = finish_buffer(mw_core_list_notes(core(), text(projects)));
  ASSERT_EQ(listed.code, 0) << listed.error().display();
  // Listing a folder gives the notes directly in it, so the count is five without those of Alpha.
  EXPECT_EQ(listed.value<std::vector<ffi::FfiNote>>().size(), 5U) << "the notebook keeps the folder's notes";
}

}  // namespace
}  // namespace mw::test
