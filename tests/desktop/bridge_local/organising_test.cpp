// Folders, tags, workspaces, versions, conflicts and devices through the
// application's bindings: each family's arguments reach the core in their
// order and its answers come back whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "core/metadata/frontmatter.hpp"
#include "tests/desktop/bridge_local/local_home.hpp"

namespace mw::bridge {
namespace {

using ffi::FfiConflictResolution;
using ffi::FfiTreeItem;
using test::wait;

// A tree row as "d:<name>@<parent name>" or "n:<name>@<folder name>".
std::string tree_row_text(const FfiTreeItem& item, const std::vector<std::pair<std::string, std::string>>& names) {
  // Looks an id up in the list of known folders. An unknown id becomes "?", so an item with a
  // wrong parent shows up in the compared row and does not break the lookup.
  const auto name_of = [&](const std::string& id) {
    for (const auto& [known, name] : names) {
      if (known == id) return name;
    }
    return std::string("?");
  };
  // A row is either a note or a directory. When it is not a note, std::get below takes the
  // directory and throws if the item were some third kind.
  if (const auto* note = std::get_if<FfiTreeItem::Note>(&item.value)) {
    return "n:" + note->note.name + "@" + name_of(note->note.directory_id);
  }
  const auto& directory = std::get<FfiTreeItem::Directory>(item.value).directory;
  return "d:" + directory.name + "@" + name_of(directory.parent_id);
}

class BridgeLocalTree : public test::LocalNotebookHome {};

// One folder per level, so the order is the depth-first rule's alone:
// each folder followed by its subtree, a folder's notes after its folders.
TEST_F(BridgeLocalTree, TheTreeComesDepthFirstWithEachItemsPlace) {
  auto outer = wait(core_.create_directory(root_, "Outer"));
  ASSERT_TRUE(outer) << outer.error().description();
  auto inner = wait(core_.create_directory(outer->id, "Inner"));
  ASSERT_TRUE(inner) << inner.error().description();
  // The notes are made in a different order from the one the tree must show: "in outer" comes
  // before "in inner" here and after it in the rows. An answer in order of creation would fail.
  for (const auto& [folder, name] : {std::pair{outer->id, "in outer"}, std::pair{inner->id, "in inner"},
                                     std::pair{root_, "in root"}}) {
    auto created = wait(core_.create_note(folder, name, note_file(name)));
    ASSERT_TRUE(created) << created.error().description();
  }
  const std::vector<std::pair<std::string, std::string>> names = {
      {root_, "root"}, {outer->id, "Outer"}, {inner->id, "Inner"}};

  auto tree = wait(core_.get_tree(root_));
  ASSERT_TRUE(tree) << tree.error().description();
  std::vector<std::string> rows;
  for (const FfiTreeItem& item : *tree) rows.push_back(tree_row_text(item, names));
  // Read row by row: Outer, then all of its subtree, which is Inner with its note and after that
  // Outer's own note, and last the note in the root. The root itself has no row.
  EXPECT_EQ(rows, (std::vector<std::string>{"d:Outer@root", "d:Inner@Outer", "n:in inner@Inner", "n:in outer@Outer",
                                            "n:in root@root"}));

  auto below_outer = wait(core_.get_tree(outer->id));
  ASSERT_TRUE(below_outer);
  // The same rule applied from Outer gives three rows: Inner, its note, and Outer's note. The
  // starting folder is again left out.
  EXPECT_EQ(below_outer->size(), 3U);
  EXPECT_EQ(wait(core_.is_descendant(inner->id, root_)), true);
  // The same two ids are asked in both orders, since swapped arguments would still give a
  // plausible answer to either question alone.
  EXPECT_EQ(wait(core_.is_descendant(root_, inner->id)), false) << "the directory first, its ancestor second";
}

TEST_F(BridgeLocalTree, ATagIsAttachedAndDetached) {
  const ffi::FfiNote note = made_note("Tagged");
  auto tag = wait(core_.create_tag("urgent", "soon", "#ff0000", std::nullopt));
  ASSERT_TRUE(tag) << tag.error().description();
  EXPECT_EQ(tag->description, "soon");
  EXPECT_EQ(tag->color, "#ff0000");

  ASSERT_TRUE(wait(core_.add_note_tag(note.id, tag->id)));
  // The whole tag is compared, not just its id, so each field has to survive the trip through the
  // note's list.
  EXPECT_EQ(wait(core_.get_note_tags(note.id)), (std::vector<ffi::FfiTag>{*tag}));
  auto all = wait(core_.get_all_note_tags());
  ASSERT_TRUE(all) << all.error().description();
  EXPECT_EQ(*all, (std::vector<ffi::FfiNoteTagAssociation>{{note.id, {*tag}}}));

  ASSERT_TRUE(wait(core_.remove_note_tag(note.id, tag->id)));
  EXPECT_TRUE(wait(core_.get_note_tags(note.id))->empty());
  // Once its last tag is gone the note drops out of the list altogether; it does not stay there
  // with an empty set.
  EXPECT_TRUE(wait(core_.get_all_note_tags())->empty());
  EXPECT_EQ(wait(core_.list_tags())->size(), 1U) << "detaching keeps the tag";
}

TEST_F(BridgeLocalTree, AWorkspaceHoldsItsNotes) {
  const ffi::FfiNote first = made_note("First");
  const ffi::FfiNote second = made_note("Second");
  // A third note that is never added. Without it, a query that returned every note would pass.
  made_note("Outside");
  auto workspace = wait(core_.create_workspace("Project", std::nullopt, std::nullopt, "folder"));
  ASSERT_TRUE(workspace) << workspace.error().description();
  for (const auto* note : {&first, &second}) ASSERT_TRUE(wait(core_.add_note_workspace(note->id, workspace->id)));

  auto held = wait(core_.get_workspace_notes(workspace->id));
  ASSERT_TRUE(held) << held.error().description();
  std::vector<std::string> ids;
  for (const auto& note : *held) ids.push_back(note.id);
  // Both lists are sorted because the test makes no claim about the order in which a workspace
  // gives its notes.
  std::ranges::sort(ids);
  std::vector<std::string> expected = {first.id, second.id};
  std::ranges::sort(expected);
  EXPECT_EQ(ids, expected);
  EXPECT_EQ(wait(core_.get_note_workspaces(first.id)), (std::vector<ffi::FfiWorkspace>{*workspace}));

  // Three of the arguments show the three forms: a new name, an empty color that is stored as
  // empty, and an absent icon that leaves "folder" in place.
  auto renamed = wait(core_.update_workspace(workspace->id, "Renamed", std::nullopt, "", std::nullopt));
  ASSERT_TRUE(renamed) << renamed.error().description();
  EXPECT_EQ(renamed->name, "Renamed");
  EXPECT_EQ(renamed->color, std::optional<std::string>(""));
  EXPECT_EQ(renamed->icon, "folder") << "an absent field keeps its value";

  ASSERT_TRUE(wait(core_.remove_note_workspace(first.id, workspace->id)));
  // Removing one of the two notes leaves the other, so the count goes from 2 to 1 and the
  // workspace itself remains.
  EXPECT_EQ(wait(core_.get_workspace_notes(workspace->id))->size(), 1U);
}

class BridgeLocalHistory : public test::LocalNotebookHome {
 protected:
  // Saves `body` below the note's id block, as the editor does.
  void save_body(const std::string& id, const std::string& body) {
    auto full = wait(core_.restore_content(id, body));
    ASSERT_TRUE(full) << full.error().description();
    ASSERT_TRUE(wait(core_.update_note_content(id, *full)));
  }
};

TEST_F(BridgeLocalHistory, AnOlderVersionIsRestoredAndTwoVersionsDiffByLine) {
  const ffi::FfiNote note = made_note("Drafts");
  // Two saves are needed. The first replaces the text the note was made with, the second replaces
  // the first draft, and that leaves at least two snapshots to compare.
  save_body(note.id, "# Drafts\n\nfirst\n");
  save_body(note.id, "# Drafts\n\nsecond\n");
  // Each save kept the text it replaced: the newest snapshot holds the
  // first draft, and the present text is read as the note's own version.
  auto versions = wait(core_.get_note_versions(note.id));
  ASSERT_TRUE(versions) << versions.error().description();
  // Guards the two index reads below. More snapshots than two are accepted.
  ASSERT_GE(versions->size(), 2U);
  ASSERT_GT((*versions)[0].version_number, (*versions)[1].version_number) << "highest first";
  // The newest snapshot holds "first". The version of the present text, "second", is not in this
  // list's first place and is taken from the note itself.
  const std::int64_t older = (*versions)[0].version_number;
  auto present = wait(core_.get_note(note.id));
  ASSERT_TRUE(present) << present.error().description();
  const std::int64_t newer = present->version_number;
  ASSERT_GT(newer, older);

  auto diff = wait(core_.diff_note_versions(note.id, older, newer));
  ASSERT_TRUE(diff) << diff.error().description();
  EXPECT_EQ(diff->from_version, older);
  EXPECT_EQ(diff->to_version, newer);
  // Both drafts have the same heading and blank line, so only the third line differs: one line
  // removed and one added.
  EXPECT_EQ(diff->additions, 1U);
  EXPECT_EQ(diff->deletions, 1U);
  EXPECT_NE(diff->diff.find("-first\n+second\n"), std::string::npos) << diff->diff;
  // The leading space marks an unchanged line, so the heading appears in the diff as context and
  // is not counted in either number.
  EXPECT_NE(diff->diff.find(" # Drafts\n"), std::string::npos) << diff->diff;

  // "from" and "to" cross in their order: swapped, the sides swap.
  auto reversed = wait(core_.diff_note_versions(note.id, newer, older));
  ASSERT_TRUE(reversed);
  EXPECT_NE(reversed->diff.find("-second\n+first\n"), std::string::npos) << reversed->diff;

  // The old text is read before the restore, to be compared with what the restore gives back.
  auto old_text = wait(core_.get_note_version(note.id, older));
  ASSERT_TRUE(old_text) << old_text.error().description();
  auto restored = wait(core_.restore_note_version(note.id, older));
  ASSERT_TRUE(restored) << restored.error().description();
  // Restoring moves forward: the old text becomes a new version above the present one and the
  // counter is not set back. With the present text at version 5, the restored one is 6.
  EXPECT_EQ(restored->version_number, newer + 1);
  EXPECT_EQ(restored->content, old_text->content);
  EXPECT_EQ(wait(core_.get_note_versions(note.id))->front().version_number, newer + 1);
}

TEST_F(BridgeLocalHistory, AConflictIsResolvedKeepingEitherSide) {
  auto device = wait(core_.register_device("Laptop", "linux"));
  ASSERT_TRUE(device) << device.error().description();
  struct Case {
    FfiConflictResolution resolution;
    const char* name;
  };
  for (const Case& c : {Case{FfiConflictResolution::keepLocal, "keep local"},
                        Case{FfiConflictResolution::keepRemote, "keep remote"}}) {
    SCOPED_TRACE(c.name);
    // A new note for each case, so that the conflict settled in the first pass cannot affect the
    // second.
    const ffi::FfiNote note = made_note(c.name);
    auto current = wait(core_.get_note_content(note.id));
    ASSERT_TRUE(current);
    // A save against a version the note has moved past.
    auto saved = wait(core_.update_note_content_versioned(note.id, "stale edit\n", note.version_number + 5));
    ASSERT_TRUE(saved) << saved.error().description();
    // A conflict is a successful call whose answer holds the Conflict alternative, so testing the
    // result alone would miss it. The pointer leads into `saved`, which has to outlive every use
    // of it below.
    const auto* conflict = std::get_if<ffi::FfiUpdateResult::Conflict>(&saved->value);
    ASSERT_NE(conflict, nullptr);
    EXPECT_EQ(conflict->conflict.note_id, note.id);
    EXPECT_EQ(conflict->conflict.local_content, "stale edit\n");
    // The local side is the text just sent, and the remote side is what the note held before the
    // save.
    EXPECT_EQ(conflict->conflict.remote_content, *current);
    EXPECT_EQ(wait(core_.get_note_content(note.id)), *current) << "a conflict leaves the file";
    EXPECT_EQ(wait(core_.has_unresolved_conflicts(note.id)), true);

    ASSERT_TRUE(wait(core_.resolve_conflict(conflict->conflict.id, c.resolution)));
    // Both branches are strings inside the conflict, so this reference is bound to the stored text
    // and makes no copy.
    const std::string& chosen = c.resolution == FfiConflictResolution::keepLocal ? conflict->conflict.local_content
                                                                                 : conflict->conflict.remote_content;
    // The chosen side's text, under the note's own block: the file stays
    // the note's.
    auto resolved = wait(core_.get_note_content(note.id));
    ASSERT_TRUE(resolved) << resolved.error().description();
    auto document = ParsedDocument::parse(*resolved);
    ASSERT_TRUE(document) << *resolved;
    EXPECT_EQ(document->marblewick_id(), note.id) << *resolved;
    // The two sides differ in form: the remote text carries the note's block, the local one is
    // bare. Both are reduced to what the editor would show before comparing, and a text that does
    // not parse is compared as it is.
    auto chosen_document = ParsedDocument::parse(chosen);
    EXPECT_EQ(document->display_content(), chosen_document ? chosen_document->display_content() : chosen) << *resolved;
    EXPECT_EQ(wait(core_.has_unresolved_conflicts(note.id)), false);
    // Resolving keeps the conflict's record and stamps it, so it can still be fetched by its id.
    auto stored = wait(core_.get_conflict(conflict->conflict.id));
    ASSERT_TRUE(stored) << stored.error().description();
    EXPECT_TRUE(stored->resolved_at.has_value());
  }
}

TEST_F(BridgeLocalHistory, ARegisteredDeviceIsListed) {
  auto device = wait(core_.register_device("Workstation", "linux"));
  ASSERT_TRUE(device) << device.error().description();
  EXPECT_EQ(device->name, "Workstation");
  EXPECT_EQ(device->platform, "linux");
  auto devices = wait(core_.get_devices());
  ASSERT_TRUE(devices) << devices.error().description();
  EXPECT_NE(std::ranges::find(*devices, *device), devices->end());
  EXPECT_EQ(wait(core_.get_device(device->id)), *device);
  // Registering the same name and platform again gives back the existing id, so a program may
  // register at each start without piling up devices.
  EXPECT_EQ(wait(core_.register_device("Workstation", "linux"))->id, device->id) << "one name, one device";

  const ffi::FfiNote note = made_note("Mapped");
  // The path is stored for a pair of device and note, device first. It need not exist on this
  // machine, and it comes back as given and not as the place where the note's file was made.
  ASSERT_TRUE(wait(core_.set_note_path(device->id, note.id, "/elsewhere/Mapped.md")));
  auto path = wait(core_.get_note_path(device->id, note.id));
  ASSERT_TRUE(path) << path.error().description();
  EXPECT_EQ(*path, std::optional<std::string>("/elsewhere/Mapped.md"));
}

}  // namespace
}  // namespace mw::bridge
