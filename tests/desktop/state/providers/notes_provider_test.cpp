// The note views' notebook through the application state: new notes in the
// notes folder with their id block and text, the folder list of one tree
// read, a renamed folder as stored, the open note closed with its note or
// folder, and which change tells the cloud what.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "desktop/state/log.hpp"
#include "tests/desktop/state/providers/notes_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/desktop/state/open_note_text.hpp"

namespace mw::test {
namespace notes_provider_tests {

namespace fs = std::filesystem;
using state::AppState;

// Keeps the list's order and any duplicates, so comparing the result with an expected vector
// checks order and count as well as membership.
std::vector<std::string> ids_of(const std::vector<models::Directory>& folders) {
  std::vector<std::string> ids;
  for (const auto& folder : folders) ids.push_back(folder.id);
  return ids;
}

// The caller below compares the result with a list in byte order, capitals before the underscore
// before small letters, so the names have to come back sorted that way.
std::vector<std::string> file_names_in(const fs::path& folder) { return test::entry_names(folder); }

// Runs the provider signed out, where every answer has to come from the notebook in the temporary
// home. The push tests further down have their own class, because there the same calls also have
// to reach the emulator.
class NotesProviderTest : public NotesProviderHome {
 protected:
  void SetUp() override { start_signed_out(); }

  // Only builds the path and touches no disk, so a test may ask about a file in it before any note
  // has been made.
  fs::path notes_folder() const { return config_dir() / "notes"; }

  // Root / Projects / Active / Deep, and Root / Archive, with a note in
  // Active; siblings in a fixed order.
  struct ThreeLevels {
    // These are the answers from the moment each folder was made. Later changes do not reach them:
    // projects and archive keep the sort_order they had before three_levels() reordered them. Ids
    // and created_at stay good for comparisons; read anything else again through tree_folder().
    models::Directory projects, active, deep, archive;
    models::Note note;
  };
  // Builds from the top down, since each create call needs the id its parent was given. Each step
  // goes through provided(), so a failure is reported at the step that caused it.
  ThreeLevels three_levels() {
    ThreeLevels made;
    made.projects = folder(root_id(), "Projects");
    made.active = folder(made.projects.id, "Active");
    made.deep = folder(made.active.id, "Deep");
    made.archive = folder(root_id(), "Archive");
    // Orders 1 and 2 put Projects before Archive, the reverse of their alphabetical order. The
    // expected lists in the tree tests rely on this.
    provided(state_->reorder_directory(made.projects.id, 1));
    provided(state_->reorder_directory(made.archive.id, 2));
    made.note = note_in(made.active.id, "Inside", "A note in Active.\n");
    return made;
  }
};

TEST_F(NotesProviderTest, CreateNoteWritesItsTextUnderTheIdBlockInTheNotesFolder) {
  const models::Note note = note_in(root_id(), "Plan", "First line of the plan.\n");
  ASSERT_FALSE(note.id.empty());
  EXPECT_EQ(note.name, "Plan");

  const fs::path file = file_of(note.id);
  EXPECT_EQ(file, notes_folder() / "Plan.md");
  // The mask keeps the nine access bits along with the set-id and sticky bits, and what remains
  // must be exactly 0700: the owner has full access, group and others have none.
  EXPECT_EQ(fs::status(notes_folder()).permissions() & fs::perms::all, fs::perms::owner_all);
  const std::string text = read_file(file);
  EXPECT_NE(text.find(note.id), std::string::npos) << "the id block stays: " << text;
  EXPECT_NE(text.find("First line of the plan."), std::string::npos) << text;

  // The text is the note's current version, and the answer is the note as
  // stored with it.
  const ffi::FfiNote stored = stored_note(note.id);
  // Making the note and writing its text are separate versions, so an answer built before the text
  // was written would carry an older number than the stored note.
  EXPECT_EQ(note.version_number, stored.version_number);
  EXPECT_GT(note.version_number, 1) << "the text was written over the version the core made";
  // The ASSERT inside open() ends only that helper, not this test. After a failed open the lines
  // below still run and report failures of their own.
  open(note.id);
  EXPECT_TRUE(state_->metadata_was_hidden());
  // The editor's text must lack the block that the file above was just shown to contain: hidden on
  // opening, not removed from the note.
  EXPECT_EQ(open_text(*state_), "First line of the plan.\n");
  EXPECT_TRUE(state_->notebook_index().note(note.id).has_value()) << "the tree shows the new note";

  // A text that names another note in its own block names this one.
  const std::string other = "0190a0a0-0000-7000-8000-00000000ffff";
  // The foreign id has to be replaced, not joined by the right one. The checks below therefore ask
  // both that the new note's id is in the file and that the other id is nowhere in it.
  const models::Note copy = note_in(root_id(), "Copy", "---\nmarblewick:\n  id: " + other + "\n---\nCopied body.\n");
  const std::string copied = read_file(file_of(copy.id));
  EXPECT_NE(copied.find(copy.id), std::string::npos) << copied;
  EXPECT_EQ(copied.find(other), std::string::npos) << copied;
  EXPECT_NE(copied.find("Copied body."), std::string::npos) << copied;
}

// The number goes only into the file name, after a space and starting at 2. In the notebook the
// notes share the name Plan and are told apart by id.
TEST_F(NotesProviderTest, EqualNamesGiveTwoFilesWithTheirOwnTexts) {
  const models::Note first = note_in(root_id(), "Plan", "The first plan.\n");
  const models::Note second = note_in(root_id(), "Plan", "The second plan.\n");
  const models::Note third = note_in(root_id(), "Plan", "The third plan.\n");
  ASSERT_NE(first.id, second.id);
  EXPECT_EQ(second.name, "Plan");
  EXPECT_EQ(file_of(first.id), notes_folder() / "Plan.md");
  EXPECT_EQ(file_of(second.id), notes_folder() / "Plan 2.md");
  EXPECT_EQ(file_of(third.id), notes_folder() / "Plan 3.md");
  EXPECT_NE(read_file(notes_folder() / "Plan.md").find("The first plan."), std::string::npos);
  // Read by its path and not through the core, so this shows what is on disk: the second file has
  // its own text and its own id, and the first file was not written over.
  const std::string second_text = read_file(notes_folder() / "Plan 2.md");
  EXPECT_NE(second_text.find("The second plan."), std::string::npos) << second_text;
  EXPECT_NE(second_text.find(second.id), std::string::npos) << second_text;
}

TEST_F(NotesProviderTest, TheFileNameIsSanitisedWhileTheNoteKeepsItsName) {
  struct Case {
    std::string name;
    std::string file_name;
  };
  // Each slash, backslash and pair of dots becomes one underscore, read from the left. "a/b..c"
  // gives a_b_c; "../../escape" has two pairs and two slashes, hence four underscores. In "..."
  // the first two dots become one underscore and the third stays, so adding .md gives "_..md". The
  // check for an existing extension minds case: Ideas.md is left alone, Ideas.MD gets .md added.
  const std::vector<Case> cases = {
      {"a/b..c", "a_b_c.md"},
      {"../../escape", "____escape.md"},
      {"back\\slash", "back_slash.md"},
      {"...", "_..md"},
      // The tree names its notes with the extension: no second one.
      {"Ideas.md", "Ideas.md"},
      {"Ideas.MD", "Ideas.MD.md"},
  };
  // All cases share one notes folder, so a new case needs a file name no other case produces.
  // Otherwise it would be numbered like an equal name and miss its expected value.
  for (const auto& [name, file_name] : cases) {
    SCOPED_TRACE(name);
    const models::Note note = note_in(root_id(), name, "Text.\n");
    EXPECT_EQ(note.name, name) << "the core has the name as given";
    EXPECT_EQ(file_of(note.id), notes_folder() / file_name);
  }
  // Nothing escaped the folder.
  EXPECT_EQ(file_names_in(notes_folder()), (std::vector<std::string>{"Ideas.MD.md", "Ideas.md", "_..md",
                                                                     "____escape.md", "a_b_c.md", "back_slash.md"}));
  // The listing above cannot see a file written outside the folder. One step up from the notes
  // folder is config_dir(), so a name whose dots and slashes survived could land in the places
  // checked here.
  EXPECT_FALSE(fs::exists(config_dir() / "escape.md"));
  EXPECT_FALSE(fs::exists(home() / "escape.md"));
}

TEST_F(NotesProviderTest, ANulInANameLeavesTheFileNameButTheCoreRefusesTheName) {
  // The length 8 is needed: without it the string would end at the NUL and the name would be a
  // plain "nul". The eight characters are three letters, the NUL and four more letters.
  const auto error = refused(state_->create_note(root_id(), std::string("nul\0here", 8), "Text.\n"));
  EXPECT_EQ(error.kind, models::MarblewickErrorKind::validation) << error.description();
  // With the NUL dropped the file would be called nulhere.md. The refusal must not leave it
  // behind.
  EXPECT_FALSE(fs::exists(notes_folder() / "nulhere.md"));
}

// Here the NUL is the whole name, so dropping it leaves nothing, just as with the empty name. Both
// fall back to Untitled, which also becomes the note's name. That is why the core accepts these
// while it refuses a NUL between other letters.
TEST_F(NotesProviderTest, ANameWithNothingForAFileTakesTheNextUntitledName) {
  const models::Note first = note_in(root_id(), std::string(1, '\0'), "Unnamed text.\n");
  const models::Note second = note_in(root_id(), "", "More unnamed text.\n");
  EXPECT_EQ(file_of(first.id), notes_folder() / "Untitled.md");
  EXPECT_EQ(first.name, "Untitled");
  // The fallback name is numbered like any other name already taken, so the second unnamed note
  // cannot write over the first.
  EXPECT_EQ(file_of(second.id), notes_folder() / "Untitled 2.md");
  EXPECT_NE(read_file(notes_folder() / "Untitled 2.md").find("More unnamed text."), std::string::npos);
}

TEST_F(NotesProviderTest, ANoteInAFolderTheTreeDoesNotHaveIsRefusedAndLeavesNoFile) {
  // The id has the form of a real one but belongs to no folder, so the refusal is notFound and not
  // validation.
  const auto error = refused(state_->create_note("0190a0a0-0000-7000-8000-00000000dead", "Lost", "Text.\n"));
  EXPECT_EQ(error.kind, models::MarblewickErrorKind::notFound) << error.description();
  EXPECT_FALSE(fs::exists(notes_folder() / "Lost.md"));
  // The refusal has to leave neither half of a note: no file in the folder and no entry a search
  // would find.
  EXPECT_TRUE(provided(state_->search_notes("Lost")).empty());
}

TEST_F(NotesProviderTest, DirectoryTreeListsEveryFolderOnceInTreeOrder) {
  const ThreeLevels made = three_levels();
  // Depth first: a folder is followed by all that lies below it before its next sibling, so Active
  // and Deep come between Projects and Archive. The root counts as a folder and comes first.
  const std::vector<std::string> all = {root_id(), made.projects.id, made.active.id, made.deep.id, made.archive.id};
  const auto listed = provided(state_->directory_tree(std::nullopt));
  EXPECT_EQ(ids_of(listed), all);
  // Has to be fatal, because the next lines index the fourth entry.
  ASSERT_EQ(listed.size(), all.size());
  EXPECT_EQ(listed[3].name, "Deep");
  EXPECT_EQ(listed[3].parent_id, made.active.id);

  // Leaving a folder out keeps the folders below it.
  const auto without_active = provided(state_->directory_tree(made.active.id));
  EXPECT_EQ(ids_of(without_active),
            (std::vector<std::string>{root_id(), made.projects.id, made.deep.id, made.archive.id}));
  // An id of no folder leaves the list whole.
  EXPECT_EQ(ids_of(provided(state_->directory_tree("0190a0a0-0000-7000-8000-00000000dead"))), all);
}

TEST_F(NotesProviderTest, TreeReadsAnswerTheCoresTree) {
  const ThreeLevels made = three_levels();
  EXPECT_EQ(provided(state_->fetch_root_directory()).id, root_id());
  const auto full = provided(state_->load_full_tree());
  EXPECT_EQ(full, state_->tree_items()->rows()) << "the same tree the sidebar shows";
  // The answer holds what is below the folder and not the folder itself, with the subfolder ahead
  // of the note.
  const auto below_active = provided(state_->tree(made.active.id));
  ASSERT_EQ(below_active.size(), 2U);
  EXPECT_EQ(below_active[0].id(), made.deep.id);
  EXPECT_EQ(below_active[1].id(), made.note.id);
  // The first id is the one looked for below the second. Deep is two levels under Projects, so
  // checking the direct parent alone would fail here; the next line swaps the two to pin the
  // direction.
  EXPECT_TRUE(provided(state_->is_descendant(made.deep.id, made.projects.id)));
  EXPECT_FALSE(provided(state_->is_descendant(made.projects.id, made.deep.id)));
  EXPECT_FALSE(provided(state_->is_descendant(made.archive.id, made.projects.id)));
}

TEST_F(NotesProviderTest, RenameDirectoryAnswersTheFolderAsStored) {
  const ThreeLevels made = three_levels();
  // Changes the stored order after made.active was taken. The answer to the rename must then carry
  // 7, which shows that it was read from the store and not assembled from an older copy.
  provided(state_->reorder_directory(made.active.id, 7));
  const models::Directory renamed = provided(state_->rename_directory(made.active.id, "Current"));
  EXPECT_EQ(renamed.id, made.active.id);
  EXPECT_EQ(renamed.name, "Current");
  EXPECT_EQ(renamed.parent_id, made.projects.id);
  EXPECT_EQ(renamed.sort_order, 7);
  EXPECT_EQ(renamed.created_at, made.active.created_at);
  // The tree shows the rename, and holds what the answer holds.
  EXPECT_EQ(tree_folder(made.active.id), renamed);

  const auto error = refused(state_->rename_directory(made.active.id, ""));
  EXPECT_EQ(error.kind, models::MarblewickErrorKind::validation) << error.description();
  // A refused rename has to leave the tree at the last good name, neither empty nor back at
  // Active.
  EXPECT_EQ(tree_folder(made.active.id)->name, "Current");
}

TEST_F(NotesProviderTest, MoveDirectoryWithoutAParentGoesUnderTheRoot) {
  const ThreeLevels made = three_levels();
  // A missing parent is stored as the root's own id, so a moved folder never ends up without a
  // parent.
  provided(state_->move_directory(made.deep.id, std::nullopt));
  EXPECT_EQ(tree_folder(made.deep.id)->parent_id, root_id());
  provided(state_->move_directory(made.deep.id, made.archive.id));
  EXPECT_EQ(tree_folder(made.deep.id)->parent_id, made.archive.id);
  provided(state_->move_note(made.note.id, made.deep.id));
  EXPECT_EQ(state_->notebook_index().note(made.note.id).value().directory_id, made.deep.id);
}

TEST_F(NotesProviderTest, DeletingTheOpenNoteClosesItAndDeletingAnotherDoesNot) {
  const models::Note open_one = note_in(root_id(), "Open", "Being read.\n");
  const models::Note other = note_in(root_id(), "Other", "Not open.\n");
  open(open_one.id);

  // The other note goes first, while this one is still open, to show that a deletion compares ids
  // before it closes anything.
  provided(state_->delete_note(other.id));
  EXPECT_EQ(state_->selected_note_id(), open_one.id);
  EXPECT_EQ(open_text(*state_), "Being read.\n");
  EXPECT_TRUE(state_->can_save());
  EXPECT_FALSE(state_->notebook_index().note(other.id).has_value());

  provided(state_->delete_note(open_one.id));
  EXPECT_FALSE(state_->selected_note_id());
  EXPECT_FALSE(state_->selected_note());
  EXPECT_FALSE(state_->edited_note().known_version()) << "no note is read";
  EXPECT_FALSE(state_->metadata_was_hidden());
  EXPECT_FALSE(state_->can_save()) << "Save has no note to write";
  EXPECT_FALSE(state_->remotely_deleted_item()) << "a deletion made here is no deletion from elsewhere";
  EXPECT_FALSE(fs::exists(notes_folder() / "Open.md"));
}

TEST_F(NotesProviderTest, DeletingTheFolderOfTheOpenNoteOrOneAboveItClosesIt) {
  struct Case {
    std::string deleted;  // "own", "parent" or "unrelated"
    bool closes;
  };
  // Own and parent cover the direct folder and one two levels above the note's file entry;
  // unrelated is a sibling of the parent, whose deletion must change nothing that is open or
  // selected.
  const std::vector<Case> cases = {{"own", true}, {"parent", true}, {"unrelated", false}};
  for (const auto& [deleted, closes] : cases) {
    SCOPED_TRACE(deleted);
    // The rounds share one home and the unrelated round's neighbours outlive their round, so the
    // case's name goes into every folder and note to keep them apart.
    const models::Directory parent = folder(root_id(), "Parent " + deleted);
    const models::Directory own = folder(parent.id, "Own " + deleted);
    const models::Directory unrelated = folder(root_id(), "Unrelated " + deleted);
    const models::Note note = note_in(own.id, "Note " + deleted, "Inside.\n");
    open(note.id);
    // Selects the note's own folder in every round. When the parent is deleted, the selection must
    // go as well, although the selected folder was not the one named in the call.
    state_->set_selected_directory(tree_folder(own.id));

    const std::string id = deleted == "own" ? own.id : deleted == "parent" ? parent.id : unrelated.id;
    provided(state_->delete_directory(id));
    EXPECT_EQ(state_->selected_note_id().has_value(), !closes);
    EXPECT_EQ(state_->selected_note().has_value(), !closes);
    EXPECT_EQ(state_->can_save(), !closes);
    EXPECT_EQ(state_->selected_directory().has_value(), !closes);
    EXPECT_FALSE(state_->remotely_deleted_item()) << "a deletion made here is no deletion from elsewhere";
    EXPECT_FALSE(state_->directory_exists(id));
    EXPECT_EQ(state_->notebook_index().note(note.id).has_value(), !closes);
  }
}

TEST_F(NotesProviderTest, NoteChangesReachTheTree) {
  const models::Note note = note_in(root_id(), "Draft", "Text.\n");
  provided(state_->rename_note(note.id, "Final"));
  EXPECT_EQ(state_->notebook_index().note(note.id).value().name, "Final");
  provided(state_->set_note_alias(note.id, "Shown"));
  EXPECT_EQ(state_->notebook_index().note(note.id).value().alias, "Shown");
  provided(state_->set_note_alias(note.id, std::nullopt));
  EXPECT_FALSE(state_->notebook_index().note(note.id).value().alias);
  provided(state_->reorder_note(note.id, 42));
  EXPECT_EQ(state_->notebook_index().note(note.id).value().sort_order, 42);

  // The answer is the state after the toggle, so a first answer of true also shows that a new note
  // starts unpinned.
  EXPECT_TRUE(provided(state_->toggle_note_pin(note.id)));
  EXPECT_TRUE(state_->notebook_index().note(note.id).value().is_pinned);
  EXPECT_FALSE(provided(state_->toggle_note_pin(note.id)));
  EXPECT_FALSE(state_->notebook_index().note(note.id).value().is_pinned);

  // Works from whatever the flag is at the start, so the steps below hold for either default.
  const bool was_synced = provided(state_->is_note_sync_enabled(note.id));
  EXPECT_EQ(provided(state_->set_note_sync(note.id, !was_synced)), !was_synced);
  EXPECT_EQ(provided(state_->is_note_sync_enabled(note.id)), !was_synced);
  // A flag set to what it already holds stays so: a stale menu never flips it.
  EXPECT_EQ(provided(state_->set_note_sync(note.id, !was_synced)), !was_synced);
  EXPECT_EQ(provided(state_->is_note_sync_enabled(note.id)), !was_synced);
  EXPECT_EQ(provided(state_->set_note_sync(note.id, was_synced)), was_synced);
  EXPECT_EQ(provided(state_->is_note_sync_enabled(note.id)), was_synced);

  const auto error = refused(state_->rename_note(note.id, ""));
  EXPECT_EQ(error.kind, models::MarblewickErrorKind::validation) << error.description();
  EXPECT_EQ(state_->notebook_index().note(note.id).value().name, "Final");
}

TEST_F(NotesProviderTest, SignedOutNothingReachesTheCloudAndOnlyTheDeletionsWait) {
  const ThreeLevels made = three_levels();
  const models::Note note = note_in(root_id(), "Local", "Text.\n");
  provided(state_->rename_note(note.id, "Renamed"));
  provided(state_->move_note(note.id, made.archive.id));
  provided(state_->set_note_alias(note.id, "Alias"));
  provided(state_->reorder_note(note.id, 3));
  (void)provided(state_->toggle_note_pin(note.id));
  (void)provided(state_->set_note_sync(note.id, false));
  (void)provided(state_->set_note_sync(note.id, true));
  (void)provided(state_->rename_directory(made.deep.id, "Deeper"));
  provided(state_->move_directory(made.deep.id, std::nullopt));
  provided(state_->delete_note(note.id));
  provided(state_->delete_directory(made.projects.id));
  // Gives work already under way the chance to run before the checks, so that a request sent late
  // would still be noticed.
  settle();
  // The message is evaluated only when the check fails, that is when there is a first request to
  // show; front() is never called on an empty list.
  EXPECT_TRUE(rest_requests().empty()) << rest_requests().front();
  EXPECT_TRUE(state_->push_queues().notes().empty());
  // A deletion the cloud never hears of would come back with its next pull.
  EXPECT_EQ(state_->push_queues().deletions().counts(), (state::RetryQueue::Counts{{note.id, 0}}));
  // One entry covers the whole folder: Active and the note in it went with Projects and have none
  // of their own, here or among the note deletions above. Deep had been moved to the root
  // beforehand. The key's "delete:" prefix sets a deletion apart from a waiting folder change,
  // which is queued under the bare id.
  EXPECT_EQ(state_->push_queues().folders_and_labels().counts(),
            (state::RetryQueue::Counts{{"delete:" + made.projects.id, 0}}));
}

TEST_F(NotesProviderTest, SearchAndRecentNotesAnswerFromTheNotebook) {
  const models::Note alpha = note_in(root_id(), "Alpha plan", "A.\n");
  const models::Note beta = note_in(root_id(), "Beta", "B.\n");
  // The word occurs only in one note's name, not in either text, so this match is by name.
  const auto found = provided(state_->search_notes("plan"));
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].id, alpha.id);
  EXPECT_EQ(found[0], state_->notebook_index().note(alpha.id).value());
  EXPECT_TRUE(provided(state_->search_notes("nothing like it")).empty());

  // Alpha is the older note, so writing to it now separates last changed from last made: a list
  // ordered by creation would answer Beta below.
  write_text(alpha.id, "A, changed last.\n");
  const auto recent = provided(state_->recent_notes(1));
  ASSERT_EQ(recent.size(), 1U);
  EXPECT_EQ(recent[0].id, alpha.id);
  // A set, because only membership matters here. The limit of 10 is above the two notes there are,
  // and the answer simply holds both.
  std::set<std::string> both;
  for (const auto& note : provided(state_->recent_notes(10))) both.insert(note.id);
  EXPECT_EQ(both, (std::set<std::string>{alpha.id, beta.id}));
}

TEST_F(NotesProviderTest, NoteLabelsAreListedPerNote) {
  const models::Note note = note_in(root_id(), "Tagged", "T.\n");
  // Labels are made directly through the core, since the provider's part under test is only
  // reading them back per note.
  auto tag = wait(state_->core().create_tag("urgent", std::nullopt, std::nullopt, std::nullopt));
  ASSERT_TRUE(tag) << tag.error().description();
  ASSERT_TRUE(wait(state_->core().add_note_tag(note.id, tag->id)));
  auto workspace = wait(state_->core().create_workspace("Home", std::nullopt, std::nullopt, std::nullopt));
  ASSERT_TRUE(workspace) << workspace.error().description();
  ASSERT_TRUE(wait(state_->core().add_note_workspace(note.id, workspace->id)));

  // Gathered by note id, so the order of the associations does not matter. A note without any
  // gives an empty list at the comparison, which fails the check without a crash.
  std::map<std::string, std::vector<std::string>> tags;
  for (const auto& association : provided(state_->all_note_tags())) {
    for (const auto& each : association.tags) tags[association.note_id].push_back(each.name);
  }
  EXPECT_EQ(tags[note.id], std::vector<std::string>{"urgent"});
  std::map<std::string, std::vector<std::string>> workspaces;
  for (const auto& association : provided(state_->all_note_workspaces())) {
    for (const auto& each : association.workspaces) workspaces[association.note_id].push_back(each.name);
  }
  EXPECT_EQ(workspaces[note.id], std::vector<std::string>{"Home"});
}

class NotesProviderPushTest : public NotesProviderHome {
 protected:
  void SetUp() override { start_signed_in(); }

  // Waits for the row and for the pushes to finish, so a test that counts push attempts afterwards
  // does not start in the middle of the note's first push.
  models::Note pushed_note(const std::string& name, const std::string& text) {
    const models::Note note = note_in(root_id(), name, text);
    EXPECT_TRUE(settle_until([&] { return cloud_note(note.id) != nullptr && pushes_idle(); }))
        << "a new note is pushed at once";
    return note;
  }
  // Waits for the row alone. A test that needs quiet before it counts or adds faults calls
  // settle() after this.
  models::Directory pushed_folder(const std::string& parent_id, const std::string& name) {
    const models::Directory made = folder(parent_id, name);
    EXPECT_TRUE(settle_until([&] { return cloud_directory(made.id) != nullptr; })) << "a new folder is pushed";
    return made;
  }
};

TEST_F(NotesProviderPushTest, ANewNoteReachesTheCloudWithItsText) {
  const models::Note note = pushed_note("Shared plan", "Text the cloud gets.\n");
  EXPECT_EQ(text_of(cloud_note(note.id), "name"), "Shared plan");
  // The name can be read at once because pushed_note() waited for the row, but the text gets a
  // wait of its own. text_of() gives an empty string for a missing value, so polling early is
  // merely a miss.
  ASSERT_TRUE(settle_until([&] {
    return text_of(cloud_note(note.id), "content").find("Text the cloud gets.") != std::string::npos;
  })) << cloud_note(note.id).dump();
}

TEST_F(NotesProviderPushTest, RenamesAndMovesArePushed) {
  const models::Note note = pushed_note("Before", "Text.\n");
  const models::Directory target = pushed_folder(root_id(), "Target");
  const models::Directory moving = pushed_folder(root_id(), "Moving");
  settle();

  // Taken after settle(), so that the single push expected for the rename is not mixed with those
  // for creating the note.
  const std::size_t pushes = push_attempts(note.id);
  provided(state_->rename_note(note.id, "After"));
  // Also waits for the pushes to end; otherwise the exact count below could be read while a second
  // push was still to come.
  EXPECT_TRUE(settle_until([&] { return text_of(cloud_note(note.id), "name") == "After" && pushes_idle(); }))
      << cloud_note(note.id).dump();
  EXPECT_EQ(push_attempts(note.id), pushes + 1);

  provided(state_->move_note(note.id, target.id));
  EXPECT_TRUE(settle_until([&] { return text_of(cloud_note(note.id), "directory_id") == target.id; }))
      << cloud_note(note.id).dump();

  (void)provided(state_->rename_directory(moving.id, "Moved"));
  EXPECT_TRUE(settle_until([&] { return text_of(cloud_directory(moving.id), "name") == "Moved"; }))
      << cloud_directory(moving.id).dump();
  provided(state_->move_directory(moving.id, target.id));
  EXPECT_TRUE(settle_until([&] { return text_of(cloud_directory(moving.id), "parent_id") == target.id; }))
      << cloud_directory(moving.id).dump();
  // Back under the root, where the cloud keeps the other top folders.
  provided(state_->move_directory(moving.id, std::nullopt));
  // Target was never moved, so its row shows what the cloud stores as the parent of a top folder.
  // Comparing with it avoids assuming that this value is the local root's id.
  const std::string top_parent = text_of(cloud_directory(target.id), "parent_id");
  EXPECT_TRUE(settle_until([&] { return text_of(cloud_directory(moving.id), "parent_id") == top_parent; }))
      << cloud_directory(moving.id).dump();
}

TEST_F(NotesProviderPushTest, DeletionsAreToldToTheCloud) {
  const models::Note note = pushed_note("Doomed", "Text.\n");
  const models::Directory doomed = pushed_folder(root_id(), "Doomed folder");
  provided(state_->delete_note(note.id));
  // The cloud keeps the row and marks it with deleted_at, so the test waits for the mark and not
  // for the row to vanish.
  EXPECT_TRUE(settle_until([&] { return !cloud_note(note.id)["deleted_at"].is_null(); })) << cloud_note(note.id).dump();
  provided(state_->delete_directory(doomed.id));
  EXPECT_TRUE(settle_until([&] { return !cloud_directory(doomed.id)["deleted_at"].is_null(); }))
      << cloud_directory(doomed.id).dump();
}

TEST_F(NotesProviderPushTest, SwitchingSyncOnPushesTheNoteAndSwitchingItOffDoesNot) {
  const models::Note note = pushed_note("Toggled", "Text.\n");
  settle();
  ASSERT_TRUE(provided(state_->is_note_sync_enabled(note.id)));
  // Created only after settle(), so it counts no signal from the note's first push.
  QSignalSpy pushes_started(state_.get(), &AppState::activeSyncCountChanged);
  const std::size_t attempts = push_attempts(note.id);

  EXPECT_FALSE(provided(state_->set_note_sync(note.id, false)));
  settle();
  // Both counts are needed: the signal would show a push that began here, the attempts one that
  // got as far as the emulator.
  EXPECT_EQ(pushes_started.count(), 0) << "no push starts for a note taken out of sync";
  EXPECT_EQ(push_attempts(note.id), attempts);

  EXPECT_TRUE(provided(state_->set_note_sync(note.id, true)));
  // The equality must hold together with idle pushes. If switching on pushed twice, the count
  // would pass attempts + 1 and the wait would run out.
  EXPECT_TRUE(settle_until([&] { return push_attempts(note.id) == attempts + 1 && pushes_idle(); }))
      << "push attempts: " << push_attempts(note.id);
  // Only more than zero, because the signal reports changes of the running count, and one push may
  // change it more than once.
  EXPECT_GT(pushes_started.count(), 0);
}

TEST_F(NotesProviderPushTest, PinningPushesEitherWay) {
  const models::Note note = pushed_note("Pinned", "Text.\n");
  settle();
  const std::size_t attempts = push_attempts(note.id);
  EXPECT_TRUE(provided(state_->toggle_note_pin(note.id)));
  // Waiting here keeps the two toggles apart. Starting from 2 attempts, pinning has to bring 3 and
  // be finished before unpinning may bring 4.
  EXPECT_TRUE(settle_until([&] { return push_attempts(note.id) == attempts + 1 && pushes_idle(); }));
  EXPECT_FALSE(provided(state_->toggle_note_pin(note.id)));
  EXPECT_TRUE(settle_until([&] { return push_attempts(note.id) == attempts + 2 && pushes_idle(); }));
}

TEST_F(NotesProviderPushTest, AFailedPushNeverFailsTheChange) {
  // Both have to be in the cloud before the faults go in, so that the changes below are writes to
  // rows it already has.
  const models::Note note = pushed_note("Flaky", "Text.\n");
  const models::Directory flaky = pushed_folder(root_id(), "Flaky folder");
  settle();
  // The cloud refuses every note and folder write.
  emulator_.add_fault(cloud::Fault{.method = "PATCH", .path = "/rest/v1/notes", .nth = 0, .status = 503});
  emulator_.add_fault(cloud::Fault{.method = "PATCH", .path = "/rest/v1/directories", .nth = 0, .status = 503});

  // provided() fails the test on an error, so this line already asserts that the refused push does
  // not turn into a refused rename. The next one shows that the new name was kept.
  provided(state_->rename_note(note.id, "Renamed offline"));
  EXPECT_EQ(state_->notebook_index().note(note.id).value().name, "Renamed offline");
  EXPECT_TRUE(settle_until([&] { return pushes_idle(); }));

  (void)provided(state_->rename_directory(flaky.id, "Renamed folder"));
  EXPECT_EQ(tree_folder(flaky.id)->name, "Renamed folder");
  // A waiting folder change is queued under the folder's bare id, without the prefix a deletion
  // gets.
  EXPECT_TRUE(settle_until([&] { return state_->push_queues().folders_and_labels().contains(flaky.id); }))
      << "the failed folder push waits for the retry pass";

  // The deletion meets the same fault as the rename. The note still leaves the tree at once, and
  // its id stays queued so that the cloud can be told later.
  provided(state_->delete_note(note.id));
  EXPECT_FALSE(state_->notebook_index().note(note.id).has_value());
  EXPECT_TRUE(settle_until([&] { return state_->push_queues().deletions().contains(note.id); }))
      << "the failed deletion push waits for the retry pass";
}

}  // namespace notes_provider_tests
}  // namespace mw::test
