// The note actions menu and file-backed notes through dispatch: renaming,
// the alias, removal by the note's origin, the tabs a removal leaves, and
// notes created in a file of the user's choosing, on single-file notebooks
// in a temporary home.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/error/os_error.hpp"
#include "core/index/indexer.hpp"
#include "core/local/note_text.hpp"
#include "core/security/uuid.hpp"
#include "tests/core/state/state_support.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/files.hpp"
#include "tests/support/note_links.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::store {
namespace {

namespace fs = std::filesystem;
using test::error_of;
using test::notebook_answer;
using Mode = NoteTreeState::Mode;

// The note-tree result `Answer` inside `answer`; fails the test for another.
template <class Answer>
Answer tree_answer(const NotebookTransition& answer) {
  // The answer is a variant within a variant, so both layers must match. A wrong outer layer
  // leaves a null pointer, which the second step passes on instead of reading through it.
  const auto* tree = std::get_if<NoteTreeTransition>(&answer.value);
  const Answer* found = tree != nullptr ? std::get_if<Answer>(&tree->value) : nullptr;
  EXPECT_NE(found, nullptr) << answer;
  // A function that returns a value can't use a fatal assertion, so a mismatch is recorded above
  // and the caller goes on with a default-made answer.
  return found != nullptr ? *found : Answer{};
}

// A single-file notebook in a temporary home, its store driven through
// dispatch; `seed` fills the notebook before the state is built.
class NoteActionsTest : public ::testing::Test {
 protected:
  using Seed = std::function<void(test::Recording&)>;
  using Adjust = std::function<void(NotebookState&)>;

  // The database lies in the fixture's home, which outlives the notebook, so a second call in one
  // test opens the same notes again with a fresh state. A failed assertion here leaves only this
  // function, not the test that called it.
  void open(const Seed& seed, const Adjust& adjust = [](NotebookState&) {}) {
    auto db = local::Db::single_file(home_.database().string(), home_.context());
    ASSERT_TRUE(db) << db.error();
    notebook_.emplace(test::recording(std::move(*db)), seed, adjust);
  }

  // This and the accessors below read through the optional, so open() has to come first, and
  // nothing may use them between a reset and the next open().
  test::Recording& backend() { return *notebook_->backend; }
  const NotebookState& state() const { return notebook_->state(); }
  Result<Transition> dispatch(Event event) { return notebook_->dispatch(std::move(event)); }
  NotebookTransition answer(Event event) { return notebook_answer(dispatch(std::move(event))); }
  // Valid only while the notebook is in the note tree; in another inner state the pointer read
  // here would be null.
  Mode mode() const { return state().inner.note_tree()->mode; }
  const Directory& root() const { return state().root.directory; }

  // The note `name` of `origin` in the root whose file on this device is
  // `path`, holding `text`.
  static Note mapped_note(test::Recording& backend, const std::string& name, NoteOrigin origin, const fs::path& path,
                          const std::string& text, const std::string& note_id = security::generate_uuid_v7()) {
    // The file is written before its note exists, so a caller whose text carries the note's id has
    // to choose that id beforehand and pass it in.
    fs::create_directories(path.parent_path());
    mw::test::write_file(path, text);
    auto note = backend.add_note_with_id({.note_id = note_id,
                                          .directory_id = backend.root_id(),
                                          .name = name,
                                          .origin = origin,
                                          .sort_order = 0});
    EXPECT_TRUE(note) << note.error();
    // The path is kept per device and note. The device id is read without a check, so the backend
    // must still have a device when this runs.
    auto mapped = backend.set_note_path(
        {.device_id = *backend.current_device_id(), .note_id = note->id, .local_path = path.string()});
    EXPECT_TRUE(mapped) << mapped.error();
    return *note;
  }

  // Tells two kinds of nothing apart: a failed fetch is reported as a test failure, while a fetch
  // that finds no path is an ordinary empty answer. The device id is read unchecked, so a test
  // that took the device away has to give it back before asking.
  std::optional<std::string> mapping(const std::string& note_id) {
    auto path = backend().fetch_note_path({.device_id = *backend().current_device_id(), .note_id = note_id});
    EXPECT_TRUE(path) << path.error();
    return path ? *path : std::nullopt;
  }
  // Asks the store, where in_tree asks the state held in memory. A removal or an addition has to
  // show in both, so the tests check them as a pair.
  bool stored(const std::string& note_id) {
    auto notes = backend().fetch_notes({.directory_id = root().id});
    EXPECT_TRUE(notes) << notes.error();
    return notes && std::ranges::any_of(*notes, [&](const Note& n) { return n.id == note_id; });
  }
  // Reads the root's children without a check, so the root must be loaded.
  bool in_tree(const std::string& note_id) const {
    const auto& notes = state().root.children->notes;
    return std::ranges::any_of(notes, [&](const Note& n) { return n.id == note_id; });
  }
  // Opens the menu on `note` and sends `action`.
  Result<Transition> on_note(const Note& note, Event action) {
    // The order matters: "m" opens the menu for whatever is selected, and the action is meant for
    // an open menu. The two steps before it must succeed, but the last result goes back undecoded,
    // so a caller can expect either an answer or an error.
    answer(NotebookEvent::SelectNote{note});
    answer(Key::M);
    return dispatch(std::move(action));
  }
  // Opens the directory menu on the root and sends AddFileNote.
  Result<Transition> add_file(const std::string& name, const fs::path& path) {
    // Works as on_note does, with the root as the selected item, so the new note lands in the
    // root.
    answer(NotebookEvent::SelectDirectory{root()});
    answer(Key::M);
    return dispatch(NotebookEvent::AddFileNote{name, path.string()});
  }

  // Declared first because files_ is built from it, and destroyed last, so the folder is still
  // there while the notebook closes.
  test::TemporaryHome home_;
  fs::path files_ = home_.home() / "notes";
  std::optional<test::MemoryStore> notebook_;
};

// ---- rename and alias --------------------------------------------------------

TEST_F(NoteActionsTest, RenameAndAliasLogUpdateEveryTabAndOnlyARenameRecomputesBreadcrumbs) {
  // Filled in by the seed and read by the adjustment below, which works because the seed runs
  // first.
  Note note;
  open([&](test::Recording& b) { note = *b.add_note({.directory_id = b.root_id(), .name = "Old"}); },
       [&](NotebookState& s) {
         // Two tabs on one note show that every tab is updated, not just the active one. The
         // breadcrumb "stale" matches no real path, so it survives only where breadcrumbs are not
         // computed again.
         s.tabs = {{.note = note, .breadcrumbs = {"stale"}}, {.note = note, .breadcrumbs = {"stale"}}};
         s.editing = 0;
       });

  // The second pair clears the alias set by the first. An absent alias is logged as "(cleared)",
  // so the log line differs from one for an empty name.
  const std::vector<std::pair<std::optional<std::string>, std::string>> aliases = {{"x", "x"},
                                                                                   {std::nullopt, "(cleared)"}};
  for (const auto& [alias, shown] : aliases) {
    auto set = notebook_answer(on_note(note, NotebookEvent::SetNoteAlias{alias}));
    EXPECT_EQ(backend().logs.back(), (ops::Log{"note::set_alias", "  id: " + note.id + "\nalias: " + shown}));
    const Note changed = tree_answer<NoteTreeTransition::NoteAliasSet>(set).note;
    EXPECT_EQ(changed.alias, alias);
    EXPECT_EQ(mode(), Mode::NoteSelected);
    EXPECT_EQ(state().selected, SelectedItem(changed));
    // The tabs take the changed record but keep their marker: an alias is no part of the path, so
    // breadcrumbs stay as they were.
    for (const Tab& tab : state().tabs) {
      EXPECT_EQ(tab.note, changed);
      EXPECT_EQ(tab.breadcrumbs, std::vector<std::string>{"stale"});
    }
  }

  auto renamed = notebook_answer(on_note(note, NotebookEvent::RenameNote{"New"}));
  EXPECT_EQ(backend().logs.back(), (ops::Log{"note::rename", "  id: " + note.id + "\nfrom: Old\n  to: New"}));
  const Note record = tree_answer<NoteTreeTransition::NoteRenamed>(renamed).note;
  EXPECT_EQ(record.name, "New");
  EXPECT_EQ(mode(), Mode::NoteSelected);
  EXPECT_EQ(state().selected, SelectedItem(record));
  EXPECT_EQ(state().root.children->notes.front(), record);
  // A rename changes the last part of the path, so here the marker must be gone, replaced by the
  // root's name followed by "New".
  for (const Tab& tab : state().tabs) {
    EXPECT_EQ(tab.note, record);
    EXPECT_EQ(tab.breadcrumbs, (std::vector<std::string>{root().name, "New"}));
  }
}

// ---- removal -------------------------------------------------------------------

enum class Place { File, Link, Missing, NoDevice, NoPath };

// The text may hold an {id} placeholder, filled in with the note's id when the row runs, both for
// the file written and for the text expected to be left.
struct RemovalRow {
  const char* name;
  NoteOrigin origin;
  Place place;
  std::string text;
  std::optional<std::string> left;  // the file's text afterwards; none: gone
};

// Each row sets up one note and one state of its file, removes the note through the menu, then
// checks the record, the tree, the mapping and the file. The first four checks are the same
// whatever became of the file.
TEST_F(NoteActionsTest, RemovalDealsWithTheFileByOriginAndAlwaysDropsTheRecordAndTheTreeEntry) {
  // A created note's file is its own only while it carries the note's id.
  const std::string created = "---\nmarblewick:\n  id: {id}\n---\nmade\n";
  // The title stands for front matter of the user's own: removal takes out the notebook's block
  // and must leave the title, the fences and the body.
  const std::string discovered = "---\ntitle: Mine\nmarblewick:\n  id: {id}\n---\nmy text\n";
  const std::vector<RemovalRow> rows = {
      {"created", NoteOrigin::Created, Place::File, created, std::nullopt},
      {"discovered", NoteOrigin::Discovered, Place::File, discovered, "---\ntitle: Mine\n---\nmy text\n"},
      {"tomlconfig", NoteOrigin::TomlConfig, Place::File, "tracked\n", "tracked\n"},
      {"a link", NoteOrigin::Created, Place::Link, created, std::nullopt},
      {"a missing file", NoteOrigin::Created, Place::Missing, created, std::nullopt},
      {"no device", NoteOrigin::Created, Place::NoDevice, created, created},
      {"no path", NoteOrigin::Created, Place::NoPath, created, created},
  };
  for (const RemovalRow& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one home and one database, so each gets a folder and a note id of its own.
    const fs::path dir = files_ / row.name;
    const fs::path file = dir / "note.md";
    const fs::path target = home_.home() / (std::string(row.name) + "-target.md");
    const fs::path config = dir / "marblewick.toml";
    // Chosen ahead of the note because the file's text has to carry it before the record is made.
    const std::string id = security::generate_uuid_v7();
    Note note;
    open([&](test::Recording& b) {
      note = mapped_note(b, row.name, row.origin, file, mw::test::with_id(row.text, id), id);
      // The first snapshot the notebook keeps of every note it makes.
      if (row.origin == NoteOrigin::Created) {
        ASSERT_TRUE(b.create_note_version({.note_id = note.id, .content = mw::test::with_id(row.text, id)}));
      }
      // A tracked note's file stays, but its entry in the config must go. The second root is there
      // to show that the neighbour's entry is kept.
      if (row.origin == NoteOrigin::TomlConfig) {
        mw::test::write_file(config, "version = 1\n[settings]\nroots = [\"./note.md\", \"./keep.md\"]\n");
      }
      // The link takes the file's place after the mapping was stored, so the mapped path now leads
      // to a file that isn't the note's. Removal must leave both the link and its target.
      if (row.place == Place::Link) {
        mw::test::write_file(target, "not the note's");
        fs::remove(file);
        fs::create_symlink(target, file);
      }
      if (row.place == Place::Missing) fs::remove(file);
      if (row.place == Place::NoPath) {
        ASSERT_TRUE(b.remove_note_path({.device_id = *b.current_device_id(), .note_id = note.id}));
      }
    });
    // Set after the seed, which reads the current device's id to store the mapping. With no device
    // the removal can't look up the path, so the file is expected to stay whole.
    if (row.place == Place::NoDevice) backend().no_device = true;

    EXPECT_EQ(notebook_answer(on_note(note, NotebookEvent::RemoveNote{})),
              NotebookTransition(NoteTreeTransition::NoteRemoved{.note = note, .parent = root()}));
    // Given back before the checks, since mapping() reads the device id without testing for one.
    backend().no_device = false;
    EXPECT_FALSE(stored(note.id));
    EXPECT_FALSE(in_tree(note.id));
    EXPECT_EQ(mapping(note.id), std::nullopt);
    EXPECT_EQ(mode(), Mode::DirectorySelected);
    EXPECT_EQ(state().selected, SelectedItem(root()));
    // This case comes first because the link row has no text in its last column, and the final
    // branch would otherwise expect the path to be gone.
    if (row.place == Place::Link) {
      EXPECT_TRUE(fs::is_symlink(file));
      EXPECT_EQ(mw::test::read_file(target), "not the note's");
    } else if (row.left) {
      EXPECT_EQ(mw::test::read_file(file), mw::test::with_id(*row.left, id));
    } else {
      // The status is taken without following links, so a dangling link left at the path would
      // count as existing and fail the check.
      EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    }
    if (row.origin == NoteOrigin::TomlConfig) {
      EXPECT_EQ(mw::test::read_file(config), "version = 1\n[settings]\nroots = [\"./keep.md\"]\n");
    }
    // Closes this row's notebook before the next open(), which opens its database before it
    // replaces the old notebook.
    notebook_.reset();
  }
}

// The record is refused here, so everything that depends on it must still be there. The file check
// matters most: had the file been removed ahead of the record, its text would be lost while the
// note remained.
TEST_F(NoteActionsTest, ARefusedRemovalKeepsTheFileTheMappingAndTheMenu) {
  const fs::path file = files_ / "only.md";
  const std::string text = "---\nmarblewick:\n  id: x\n---\nthe only copy\n";
  Note note;
  open([&](test::Recording& b) { note = mapped_note(b, "Only", NoteOrigin::Created, file, text); });
  // Added once the notebook is built, so that only the removal under test meets the failure.
  backend().failing.insert("remove_note");

  EXPECT_EQ(error_of(on_note(note, NotebookEvent::RemoveNote{})),
            "backend: Failed to delete note: backend: remove_note failed");
  // The whole text is compared, front matter included, so a file stripped of its id would fail as
  // well as a deleted one.
  EXPECT_EQ(mw::test::read_file(file), text);
  EXPECT_EQ(mapping(note.id), file.string());
  EXPECT_TRUE(stored(note.id));
  EXPECT_TRUE(in_tree(note.id));
  // The menu is still open, so the user can try again or close it from where they were.
  EXPECT_EQ(mode(), Mode::NoteMoreActions);
}

// The numbers in removed and left are places in the list of notes made, while active and
// active_after are places in the row of tabs, counted before and after the removal.
struct TabRow {
  const char* name;
  std::size_t tabs;
  std::size_t active;
  std::size_t removed;
  std::vector<std::size_t> left;
  std::optional<std::size_t> active_after;
};

TEST_F(NoteActionsTest, RemovalTakesTheNotesTabAndKeepsTheActiveOne) {
  // With A, B and C open and B active, removing B leaves A and C with place 1 active, now C. With
  // C active at place 2, removing A moves C down to place 1, so the same note stays active.
  // Removing the only tab leaves none active.
  const std::vector<TabRow> rows = {
      {"the active middle one", 3, 1, 1, {0, 2}, 1},
      {"the only one", 1, 0, 0, {}, std::nullopt},
      {"one before the active", 3, 2, 0, {1, 2}, 1},
  };
  for (const TabRow& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<Note> notes;
    // The seed fills the list of notes and the adjustment reads it to build the tabs. Three notes
    // are made in every row, even where a single one is opened.
    open(
        [&](test::Recording& b) {
          for (const char* name : {"A", "B", "C"}) notes.push_back(*b.add_note({.directory_id = b.root_id(), .name = name}));
        },
        [&](NotebookState& s) {
          for (std::size_t i = 0; i < row.tabs; ++i) s.tabs.push_back({.note = notes[i]});
          s.editing = row.active;
        });
    answer(NotebookEvent::SelectNote{notes[row.removed]});
    answer(Key::M);
    answer(NotebookEvent::RemoveNote{});
    std::vector<std::string> left;
    // Compared by id, because each row makes notes called A, B and C again in the same database.
    for (const Tab& tab : state().tabs) left.push_back(tab.note.id);
    std::vector<std::string> expected;
    for (std::size_t i : row.left) expected.push_back(notes[i].id);
    EXPECT_EQ(left, expected);
    EXPECT_EQ(state().editing, row.active_after);
    notebook_.reset();
  }
}

// The tree's removal of a directory is the store's: each note below it,
// at any depth, goes with every row that refers to it and its snapshot
// folder, and a note elsewhere keeps all of its own.
TEST_F(NoteActionsTest, RemovingADirectoryLeavesNoRowOfTheNotesBelowIt) {
  Directory gone;
  std::vector<std::string> leaving;
  std::string staying;
  // One note lies directly in the directory and one a level deeper, so a removal that stopped at
  // the first level would leave the second note's rows behind. The third lies outside and gets the
  // same links, as a measure of what must stay.
  open([&](test::Recording& b) {
    gone = *b.add_directory({.parent_id = b.root_id(), .name = "Gone"});
    const Directory inner = *b.add_directory({.parent_id = gone.id, .name = "Inner"});
    leaving = {b.add_note({.directory_id = gone.id, .name = "outer"})->id,
               b.add_note({.directory_id = inner.id, .name = "deep"})->id};
    staying = b.add_note({.directory_id = b.root_id(), .name = "staying"})->id;
    auto tag = b.add_tag({.name = "urgent"});
    ASSERT_TRUE(tag) << tag.error();
    auto workspace = b.add_workspace({.name = "Work"});
    ASSERT_TRUE(workspace) << workspace.error();
    const mw::test::NoteLinks links{.tag_id = tag->id,
                                    .workspace_id = workspace->id,
                                    .device_id = *b.current_device_id(),
                                    .folder = files_};
    for (const std::string& note : leaving) mw::test::link_note_everywhere(b.local(), note, links);
    mw::test::link_note_everywhere(b.local(), staying, links);
  });
  // Counted before the removal and required to be above zero; otherwise the comparison at the end
  // could hold with nothing linked at all.
  const std::int64_t staying_rows = mw::test::rows_naming_note(backend().local().db(), staying);
  ASSERT_GT(staying_rows, 0);

  answer(NotebookEvent::SelectDirectory{gone});
  answer(Key::M);
  EXPECT_EQ(answer(NotebookEvent::RemoveDirectory{}),
            NotebookTransition(NoteTreeTransition::DirectoryRemoved{.directory = gone, .parent = root()}));

  EXPECT_FALSE(backend().fetch_directory({.directory_id = gone.id}));
  const fs::path versions = home_.config_dir() / "versions";
  for (const std::string& note : leaving) {
    // Both the rows and the snapshot folder, which is named by the note's id, have to go for each
    // note below the directory.
    EXPECT_EQ(mw::test::rows_naming_note(backend().local().db(), note), 0) << note;
    EXPECT_FALSE(fs::exists(versions / note)) << note;
  }
  // An equal count, not just one above zero, shows that no single row of the note outside was
  // taken along.
  EXPECT_EQ(mw::test::rows_naming_note(backend().local().db(), staying), staying_rows);
  EXPECT_TRUE(fs::is_directory(versions / staying));
}

// A removal, of the note alone or of the directory it is in, compares each
// file with the text the notebook last wrote to it or read from it, not one
// read as it removes: a save another program made since the tree loaded is
// kept as a copy the answer names, whether or not the indexer took it in
// (the indexer reads a file for its index, not for anyone to see), and a
// note nobody else changed goes without one. The notes are made as the
// tree makes them, in this process or in an earlier one.
TEST_F(NoteActionsTest, ARemovalKeepsASaveAnotherProgramMadeSinceTheTreeLoaded) {
  enum class Other { Nothing, Appends, RenameSaves };
  enum class Removal { Note, Directory };
  int n = 0;
  // The loops cross two processes, three kinds of outside change, two index states and two
  // removals, which makes 24 rows.
  for (const bool earlier_process : {false, true}) {
    for (const Other other : {Other::Nothing, Other::Appends, Other::RenameSaves}) {
      for (const bool indexed : {false, true}) {
        for (const Removal removal : {Removal::Note, Removal::Directory}) {
          // The number names the row's folder, so files and kept copies from one row can't be
          // found by another.
          const std::string row = std::to_string(n++);
          // Indexed by the value of Other, so the texts have to stay in the order of its
          // enumerators.
          const char* const others[] = {"nothing", "an append", "a rename save"};
          SCOPED_TRACE(fmt::format("row {}: made by {} process, then {}, {}, removal of the {}", row,
                                   earlier_process ? "an earlier" : "this", others[static_cast<int>(other)],
                                   indexed ? "taken in by the indexer" : "not indexed",
                                   removal == Removal::Note ? "note" : "directory"));
          const fs::path folder = files_ / ("row" + row);
          fs::create_directories(folder);
          const fs::path alpha_file = folder / "alpha.md";
          const fs::path beta_file = folder / "beta.md";
          Directory box;
          // Made in the seed so that the directory is already in the store when the state is built
          // and can be selected right after.
          open([&](test::Recording& b) { box = *b.add_directory({.parent_id = b.root_id(), .name = "Box"}); });
          answer(NotebookEvent::SelectDirectory{box});
          // Opens the directory, so its notes are loaded into the tree before anything outside
          // changes a file.
          answer(Key::L);
          std::vector<Note> made;
          // Only the first file is changed later. The second is the control: removed along with
          // the directory, it must go without a copy.
          for (const fs::path& file : {alpha_file, beta_file}) {
            answer(NotebookEvent::SelectDirectory{box});
            answer(Key::M);
            made.push_back(tree_answer<NoteTreeTransition::NoteAdded>(
                               notebook_answer(dispatch(NotebookEvent::AddFileNote{file.stem().string(), file.string()})))
                               .note);
          }
          // Refers into the list, which must therefore not grow from here on.
          const Note& alpha = made[0];
          if (earlier_process) {
            // A later start: a notebook of its own, which saw nothing.
            notebook_.reset();
            // Opens the same database with no memory of the texts written, so what the removal
            // compares with has to come from what was stored or loaded, not from the process that
            // made the notes.
            open([](test::Recording&) {});
            answer(NotebookEvent::SelectDirectory{box});
            answer(Key::L);
          }
          if (other == Other::Appends) {
            std::ofstream(alpha_file, std::ios::app) << "another program's line\n";
          } else if (other == Other::RenameSaves) {
            // Written beside the note and then renamed over it, the way many editors save: the
            // name now leads to a different file, whereas an append changes the one already there.
            // The text keeps the note's id, so it still reads as that note.
            const fs::path swap = folder / ".alpha.md.swp";
            mw::test::write_file(swap, mw::test::with_id("---\nmarblewick:\n  id: {id}\n---\ntheirs\n", alpha.id));
            fs::rename(swap, alpha_file);
          }
          // Declared outside the branch because the backend goes on using its index during the
          // removal further down.
          std::unique_ptr<Indexer> indexer;
          if (indexed) {
            // As the terminal UI's indexer takes the save in.
            auto created = Indexer::create({}, folder, {}, local::note_file_writer());
            ASSERT_TRUE(created) << created.error();
            indexer = std::move(*created);
            backend().set_file_index(indexer->index());
            ASSERT_TRUE(indexer->index_file(alpha_file));
          }

          std::vector<std::string> kept_copies;
          if (removal == Removal::Note) {
            const auto removed = tree_answer<NoteTreeTransition::NoteRemoved>(
                notebook_answer(on_note(alpha, NotebookEvent::RemoveNote{})));
            kept_copies = removed.kept_copies;
          } else {
            answer(NotebookEvent::SelectDirectory{box});
            answer(Key::M);
            const auto removed = tree_answer<NoteTreeTransition::DirectoryRemoved>(
                notebook_answer(dispatch(NotebookEvent::RemoveDirectory{})));
            kept_copies = removed.kept_copies;
            // Nobody else changed this file, so it goes with the directory and leaves no copy,
            // even in the rows where its neighbour leaves one.
            EXPECT_FALSE(fs::exists(beta_file));
            EXPECT_FALSE(fs::exists(folder / "beta.conflict.md"));
          }
          EXPECT_FALSE(fs::exists(alpha_file));
          EXPECT_FALSE(stored(alpha.id));
          // The copy lies beside the removed file with "conflict" put before the extension:
          // alpha.md becomes alpha.conflict.md.
          const fs::path copy = folder / "alpha.conflict.md";
          if (other == Other::Nothing) {
            EXPECT_TRUE(kept_copies.empty());
            EXPECT_FALSE(fs::exists(copy));
          } else {
            // The answer must name exactly this one copy, so a second one made for the unchanged
            // note would fail here too.
            EXPECT_EQ(kept_copies, std::vector<std::string>{display_path(copy)});
            const std::string kept = mw::test::read_file(copy);
            // The copy holds the other program's text without the note's id, so the removed note's
            // identity does not live on in a file left behind.
            EXPECT_EQ(kept.find(alpha.id), std::string::npos) << kept;
            EXPECT_NE(kept.find(other == Other::Appends ? "another program's line" : "theirs"), std::string::npos)
                << kept;
          }
          // The backend lets go of the index before the indexer that owns it is destroyed at the
          // end of the row.
          if (indexed) backend().set_file_index({});
          notebook_.reset();
        }
      }
    }
  }
}

// ---- file-backed notes ---------------------------------------------------------

TEST_F(NoteActionsTest, AFileBackedNoteIsFiveLinesWithOneIdEverywhere) {
  open([](test::Recording&) {});
  // The parent folder is made but not the file: creating the note has to write it, and a missing
  // parent would be refused.
  const fs::path file = files_ / "doc.md";
  fs::create_directories(files_);
  auto added = notebook_answer(add_file(" Doc ", file));
  const Note note = tree_answer<NoteTreeTransition::NoteAdded>(added).note;

  EXPECT_EQ(note.id.size(), 36U);
  // The spaces around the name are kept as typed, in the record and in the log line below.
  EXPECT_EQ(note.name, " Doc ");
  EXPECT_EQ(note.origin, NoteOrigin::Created);
  // The id in the file, in the store, in the mapping and in the tree is compared with the one in
  // the answer, so a second id made along the way would show up.
  EXPECT_EQ(mw::test::read_file(file), "---\nmarblewick:\n  enabled: true\n  id: \"" + note.id + "\"\n---\n");
  EXPECT_TRUE(stored(note.id));
  EXPECT_EQ(mapping(note.id), file.string());
  EXPECT_TRUE(in_tree(note.id));
  EXPECT_EQ(state().selected, SelectedItem(note));
  EXPECT_EQ(mode(), Mode::NoteSelected);
  EXPECT_EQ(backend().logs.back(),
            (ops::Log{"note::add_file", "Created file-backed note:  Doc  (id: " + note.id + ")"}));
}

// Only the start of the error is given, because several messages go on with a path that depends on
// the temporary home.
struct RefusalRow {
  const char* name;
  std::string note_name;
  std::function<fs::path(const fs::path& dir)> prepare;  // the path to create at
  std::string prefix;                                     // the error's start
};

TEST_F(NoteActionsTest, ARefusedFileBackedNoteLeavesNothingBehindAndTouchesNoFile) {
  const std::vector<RefusalRow> rows = {
      {"a blank name", "   ", [](const fs::path& dir) { return dir / "n.md"; },
       "backend: Note name cannot be empty"},
      {"an existing file", "N",
       [](const fs::path& dir) {
         mw::test::write_file(dir / "n.md", "mine\n");
         return dir / "n.md";
       },
       "backend: Failed to create note: file already exists: "},
      {"a missing parent", "N", [](const fs::path& dir) { return dir / "nowhere" / "n.md"; },
       "backend: Failed to create note: invalid path: parent directory does not exist: "},
      {"a symbolic link", "N",
       [](const fs::path& dir) {
         mw::test::write_file(dir / "target.md", "mine\n");
         fs::create_symlink(dir / "target.md", dir / "n.md");
         return dir / "n.md";
       },
       "backend: Invalid path: security: path is a symbolic link: "},
      {"a refused mapping", "N",
       [](const fs::path& dir) { return dir / "n.md"; },
       "backend: Failed to create note: backend: set_note_path failed"},
  };
  for (const RefusalRow& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path dir = files_ / row.name;
    fs::create_directories(dir);
    // Runs before the listing below, so that what the row itself puts in the folder counts as
    // there from the start.
    const fs::path path = row.prepare(dir);
    std::vector<std::pair<fs::path, std::string>> before;
    for (const auto& entry : fs::directory_iterator(dir)) {
      // A link is noted as such and not read through, so replacing it with a plain file would be
      // seen as a change.
      before.emplace_back(entry.path(), entry.is_symlink() ? "link" : mw::test::read_file(entry.path()));
    }
    open([](test::Recording&) {});
    // Set after opening, so the failure comes while the note is being made. This row has a free
    // path and a valid name, and so tests that work already done is undone.
    if (std::string(row.name) == "a refused mapping") backend().failing.insert("set_note_path");

    auto refused = add_file(row.note_name, path);
    EXPECT_TRUE(error_of(refused).starts_with(row.prefix)) << error_of(refused);
    // Directory listings come in no fixed order, so both sides are sorted before they are
    // compared.
    std::ranges::sort(before);
    std::vector<std::pair<fs::path, std::string>> after;
    // A file the call wrote goes by the writer's removal: its name at once,
    // the file once the keeper knows that no one writes into it.
    (void)mw::test::eventually([&] {
      // Cleared on each try, so the list holds only the latest look at the folder, which is what
      // the comparison after the wait reports.
      after.clear();
      for (const auto& entry : fs::directory_iterator(dir)) {
        after.emplace_back(entry.path(), entry.is_symlink() ? "link" : mw::test::read_file(entry.path()));
      }
      std::ranges::sort(after);
      return after == before;
    });
    EXPECT_EQ(after, before);
    // The rows share one database, so a note left by an earlier refusal would show up here as
    // well.
    auto notes = backend().fetch_notes({.directory_id = root().id});
    ASSERT_TRUE(notes);
    EXPECT_TRUE(notes->empty());
    EXPECT_EQ(mode(), Mode::DirectoryMoreActions);
    notebook_.reset();
  }
}

// A missing device is no reason to refuse: the file and the record are made, and the mapping is
// left out without being tried, as the count of calls at the end shows.
TEST_F(NoteActionsTest, WithoutADeviceTheFileBackedNoteHasNoMapping) {
  open([](test::Recording&) {});
  fs::create_directories(files_);
  backend().no_device = true;
  auto added = notebook_answer(add_file("N", files_ / "n.md"));
  // Given back before mapping() reads the device id; an empty answer then means that no path was
  // stored, not that no device was found.
  backend().no_device = false;
  const Note note = tree_answer<NoteTreeTransition::NoteAdded>(added).note;
  EXPECT_TRUE(fs::exists(files_ / "n.md"));
  EXPECT_TRUE(stored(note.id));
  EXPECT_EQ(mapping(note.id), std::nullopt);
  EXPECT_EQ(std::ranges::count(backend().calls, "set_note_path"), 0);
}

// The log is the last step, after the file, the record and the selection. Its failure reaches the
// caller as an error but undoes none of them, so an error from this action does not prove that no
// note was made.
TEST_F(NoteActionsTest, AFailedFinalLogStillLeavesTheNoteSelected) {
  open([](test::Recording&) {});
  fs::create_directories(files_);
  backend().failing.insert("log");
  EXPECT_EQ(error_of(add_file("N", files_ / "n.md")), "backend: log failed");
  // Fatal, since the next line reads through the pointer.
  ASSERT_NE(state().selected.note(), nullptr);
  EXPECT_EQ(state().selected.note()->name, "N");
  EXPECT_EQ(mode(), Mode::NoteSelected);
  EXPECT_TRUE(fs::exists(files_ / "n.md"));
}

}  // namespace
}  // namespace mw::store
