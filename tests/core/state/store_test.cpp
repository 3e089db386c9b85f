// The store through dispatch alone: the key-help toggle in both states, the
// entry state's answers and back-end openings (memory, single file, git),
// and the notebook lock a store holds and lets go.

#include "core/state/marblewick.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/local/local_notebook.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/platform/subprocess.hpp"
#include "tests/core/state/state_support.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/support/files.hpp"
#include "tests/support/git_sandbox.hpp"
#include "tests/support/holder_process.hpp"

namespace mw::store {
namespace {

namespace fs = std::filesystem;
using test::error_of;
using test::notebook_answer;
using test::Recording;

// The entry transition a dispatch answered.
EntryTransition entry_answer(Result<Transition> answer) {
  // The function returns a value, so it cannot use the ASSERT macros. It records the failure and
  // answers Cancelled as a filler, which lets the calling test run on although it has already
  // failed.
  EXPECT_TRUE(answer) << answer.error();
  if (!answer) return EntryTransition::Cancelled{};
  // Null when the store answered with another kind of transition, such as one of the notebook
  // state.
  auto* entry = std::get_if<EntryTransition>(&answer->value);
  EXPECT_NE(entry, nullptr) << *answer;
  if (entry == nullptr) return EntryTransition::Cancelled{};
  return std::move(*entry);
}

// Asks which alternative of the state is active, without going through get_inner, which fails in
// the entry state.
bool in_entry_state(const Marblewick& store) { return std::holds_alternative<EntryState>(store.state().value); }

// Runs the lock holder on `directory` with its standard input closed: it
// takes the lock and lets go at once, or prints its refusal.
platform::Completed try_locking(const fs::path& directory) {
  platform::SystemProcessRunner runner;
  // A refusal is not a failure of run: the program was started and its exit code and output tell
  // the outcome, 0 for a lock taken and 1 for a refusal. The expectation below is only about
  // starting it.
  auto ran = runner.run({.program = MW_LOCK_HOLDER, .arguments = {directory.string()}});
  EXPECT_TRUE(ran) << ran.error();
  return ran ? *ran : platform::Completed{};
}

// Gives each test a temporary home of its own, so notebooks and locks do not carry over between
// tests. The tests open the notebook through dispatch and look at the result through the store.
class StateStoreTest : public ::testing::Test {
 protected:
  // Creates the default single-file notebook with a directory "Projects"
  // and a note "Plan" (its file holds the metadata block and "Body"), and
  // closes it again.
  void seed_notebook() {
    // The ASSERT macros leave only this function when they fail, not the test that called it.
    auto db = local::Db::single_file(home_.database().string(), home_.context());
    ASSERT_TRUE(db) << db.error();
    // The back end takes over the database and is destroyed when this function returns. That lets
    // go of the notebook lock, which a store opened later in the test needs.
    local::LocalBackend backend(std::move(*db));
    ASSERT_TRUE(backend.add_directory({.parent_id = backend.root_id(), .name = "Projects"}));
    auto created = local::create_note_with_file(backend, backend.root_id(), "Plan", "Body\n");
    ASSERT_TRUE(created) << created.error();
    // Kept so that tests can compare ids and select the note without searching for it.
    plan_ = created->note;
  }

  // The same path that seed_notebook writes, so both open the same notebook and meet the same
  // lock.
  Event open_single_file() const { return EntryEvent::OpenSingleFile{home_.database().string()}; }

  // Openers whose single-file opener records the back end it opens and,
  // while `fail_next_state` is set, makes the notebook state's first read
  // of notes fail once.
  BackendOpeners recording_openers() {
    // Starts from the real openers and replaces one, so memory and the others work as usual. The
    // opener captures the fixture, which outlives the stores that the tests create as locals.
    BackendOpeners openers = BackendOpeners::local(home_.context());
    openers.single_file = [this](EntryEvent::OpenSingleFile open) -> OpenedBackend {
      auto db = local::Db::single_file(open.path, home_.context());
      // An opening that fails here returns before the flag is read, so fail_next_state_ stays set
      // for the next one.
      if (!db) return std::unexpected(std::move(db.error()));
      auto backend = test::recording(std::move(*db));
      // Reads the flag and clears it in one step: with it set, the first opening fails and a
      // second one on the same store succeeds.
      if (std::exchange(fail_next_state_, false)) backend->failing.insert("fetch_notes");
      // Taken before ownership passes to the caller. Each opening overwrites the pointer, so it
      // refers to the latest back end.
      opened_ = backend.get();
      return backend;
    };
    return openers;
  }

  test::TemporaryHome home_;
  Note plan_;
  bool fail_next_state_ = false;
  // Borrowed from the store that opened it, and valid only while that store still holds the back
  // end.
  Recording* opened_ = nullptr;
};

// ---- the key-help toggle -----------------------------------------------------

TEST_F(StateStoreTest, QuestionMarkTogglesTheKeyHelpInBothStatesWithoutReachingAConsumer) {
  // Has no openers set, which is enough as the toggle opens nothing.
  Marblewick entry(BackendOpeners{});
  auto memory = test::memory_recording();
  auto state = NotebookState::create(memory.get());
  ASSERT_TRUE(state) << state.error();
  // Has to be read before the next statement moves the owner into the store; the store then keeps
  // the recorder alive.
  Recording* recorded = memory.get();
  Marblewick notebook(State(std::move(*state)), std::move(memory));
  // Creating the state has already made calls, and the check at the end is that the toggle adds
  // none.
  recorded->calls.clear();

  for (Marblewick* store : {&entry, &notebook}) {
    const State before = store->state();
    // Three presses go hidden to shown, shown to hidden and hidden to shown. The answer carries
    // the value before the press and show_keymap the one after it, so the two are opposites each
    // time.
    for (bool was_shown : {false, true, false}) {
      auto answer = store->dispatch(Key::QuestionMark);
      ASSERT_TRUE(answer) << answer.error();
      EXPECT_EQ(*answer, Transition(Transition::KeymapToggled{was_shown}));
      EXPECT_EQ(store->show_keymap(), !was_shown);
    }
    // The key-help flag is the store's own and not part of the state, which therefore compares
    // equal after an odd number of presses.
    EXPECT_EQ(store->state(), before);
  }
  EXPECT_TRUE(recorded->calls.empty()) << ::testing::PrintToString(recorded->calls);
}

TEST_F(StateStoreTest, AFailedOpenKeepsTheKeyHelpAndASuccessfulOneClearsIt) {
  BackendOpeners openers = BackendOpeners::local(home_.context());
  // Only the single-file opener is made to fail; the memory opener stays real for the success
  // further down.
  openers.single_file = [](EntryEvent::OpenSingleFile) -> OpenedBackend {
    return std::unexpected(Error::backend_error("cannot open"));
  };
  Marblewick store(std::move(openers));
  // Shows the key help, so that both outcomes below have something to keep or to clear.
  ASSERT_TRUE(store.dispatch(Key::QuestionMark));

  EXPECT_EQ(error_of(store.dispatch(open_single_file())), "backend: cannot open");
  EXPECT_TRUE(store.show_keymap());
  EXPECT_TRUE(in_entry_state(store));

  EXPECT_EQ(entry_answer(store.dispatch(EntryEvent::OpenMemory{})), EntryTransition(EntryTransition::NotebookOpened{}));
  EXPECT_FALSE(store.show_keymap());
}

TEST_F(StateStoreTest, TheNotebookStateWithoutABackEndRefusesEverythingButTheKeyHelp) {
  auto memory = test::memory_recording();
  auto state = NotebookState::create(memory.get());
  ASSERT_TRUE(state) << state.error();
  // Copied before the move below, for the comparison at the end.
  const NotebookState kept = *state;
  // A notebook state paired with no back end. The one it was read from stays with the test and is
  // not given to the store.
  Marblewick store(State(std::move(*state)), nullptr);

  // A key, a cancel and two notebook events: the refusal does not depend on the kind of event.
  const std::vector<Event> events = {Key::J, Event::Cancel{}, NotebookEvent::OpenNote{},
                                     NotebookEvent::UpdateNoteContent{"id", "text"}};
  for (const Event& event : events) {
    SCOPED_TRACE(event.text());
    EXPECT_EQ(error_of(store.dispatch(event)), "invalid state: [consume] empty db");
  }
  // get_inner answers a result around a pointer, hence the two dereferences. The refused events
  // have changed nothing.
  EXPECT_EQ(**store.get_inner(), kept);
  // The question mark is handled ahead of the check for a back end, so it still works.
  EXPECT_TRUE(store.dispatch(Key::QuestionMark));
}

// ---- the entry state ---------------------------------------------------------

TEST_F(StateStoreTest, EntryHandsKeysBackCancelsAndRefusesNotebookEvents) {
  Marblewick store(BackendOpeners::local(home_.context()));
  // The entry state has no use for keys and returns each one unchanged for the front end to deal
  // with. Esc is no exception: only the Cancel event is answered with Cancelled.
  for (const Event& key : {Event(Key::J), Event(Key::num(3)), Event(Key::Esc)}) {
    EXPECT_EQ(entry_answer(store.dispatch(key)), EntryTransition(EntryTransition::Inedible{key}));
  }
  EXPECT_EQ(entry_answer(store.dispatch(Event::Cancel{})), EntryTransition(EntryTransition::Cancelled{}));
  EXPECT_EQ(error_of(store.dispatch(NotebookEvent::OpenDirectory{"d"})), "todo: EntryState::consume");
  EXPECT_EQ(error_of(store.dispatch(FileSystemEvent::Created{"/a.md"})), "todo: EntryState::consume");
  // There is no notebook state to hand out before an opening has succeeded, so callers get an
  // error here and not an empty state.
  EXPECT_EQ(error_of(store.get_inner()), "invalid state: State::get_inner failed");
  EXPECT_TRUE(in_entry_state(store));
  EXPECT_EQ(store.backend(), nullptr);
  EXPECT_FALSE(store.show_keymap());
}

TEST_F(StateStoreTest, OpenMemoryWritesNothingToDisk) {
  Marblewick store(BackendOpeners::local(home_.context()));
  EXPECT_EQ(entry_answer(store.dispatch(EntryEvent::OpenMemory{})), EntryTransition(EntryTransition::NotebookOpened{}));

  auto inner = store.get_inner();
  ASSERT_TRUE(inner) << inner.error();
  const DirectoryItem& root = (*inner)->root;
  EXPECT_TRUE(is_root(root.directory));
  ASSERT_TRUE(root.is_open());
  EXPECT_TRUE(root.children->notes.empty());
  EXPECT_TRUE(root.children->directories.empty());
  // The temporary home is still empty after the opening, with no database and no lock file.
  EXPECT_TRUE(home_.contents().empty()) << ::testing::PrintToString(home_.contents());
}

TEST_F(StateStoreTest, OpenSingleFileShowsTheRootSelectedAndOpen) {
  // The seeding has closed the notebook again, so the store can take the lock in the same process.
  seed_notebook();
  Marblewick store(BackendOpeners::local(home_.context()));
  EXPECT_EQ(entry_answer(store.dispatch(open_single_file())), EntryTransition(EntryTransition::NotebookOpened{}));

  auto inner = store.get_inner();
  ASSERT_TRUE(inner) << inner.error();
  const NotebookState& state = **inner;
  // Null if a note were selected, so it is checked before the dereference.
  ASSERT_NE(state.selected.directory(), nullptr);
  EXPECT_EQ(*state.selected.directory(), state.root.directory);
  EXPECT_EQ(state.inner, InnerState::note_tree(NoteTreeState::DirectorySelected));
  EXPECT_FALSE(state.editing);
  EXPECT_TRUE(state.tabs.empty());
  ASSERT_TRUE(state.root.is_open());
  ASSERT_EQ(state.root.children->directories.size(), 1u);
  EXPECT_EQ(state.root.children->directories[0].directory.name, "Projects");
  // Only the root's own listing is read on opening. A child comes as a closed entry and is listed
  // when it is opened.
  EXPECT_FALSE(state.root.children->directories[0].is_open());
  ASSERT_EQ(state.root.children->notes.size(), 1u);
  EXPECT_EQ(state.root.children->notes[0].id, plan_.id);
}

TEST_F(StateStoreTest, ANotebookLockedElsewhereFailsWithTheHoldersRefusal) {
  seed_notebook();
  // A second process holds the lock from before the dispatch and for the rest of the test.
  mw::test::HolderProcess holder({MW_LOCK_HOLDER, home_.config_dir().string()});
  Marblewick store(BackendOpeners::local(home_.context()));

  auto answer = store.dispatch(open_single_file());
  ASSERT_FALSE(answer);
  // The kind is settled first because the fields read next exist only for this kind of error.
  ASSERT_EQ(answer.error().kind(), ErrorKind::DatabaseLocked) << answer.error();
  EXPECT_EQ(answer.error().fields<error_fields::DatabaseLocked>()->pid, holder.pid());
  EXPECT_EQ(answer.error().display(),
            fmt::format("database locked by process {}: Marblewick is already open in the terminal. Close it first "
                        "or use that instance instead.",
                        holder.pid()));
  // A refused opening changes nothing in the store, so the user can try again from the same place.
  EXPECT_TRUE(in_entry_state(store));
  EXPECT_EQ(store.backend(), nullptr);
}

// Without dropping the back end of a failed notebook state, the second
// opening would meet this process's own lock.
TEST_F(StateStoreTest, AFailedNotebookStateDropsItsBackEndSoTheSameFileOpensAgain) {
  seed_notebook();
  Marblewick store(recording_openers());
  // The file itself opens and takes its lock; the failure comes afterwards, while the notebook
  // state reads the root's notes.
  fail_next_state_ = true;

  EXPECT_EQ(error_of(store.dispatch(open_single_file())), "backend: fetch_notes failed");
  EXPECT_TRUE(in_entry_state(store));
  EXPECT_EQ(store.backend(), nullptr);

  // The flag was cleared by the first opening, so this one goes through, in the same process and
  // on the same store.
  EXPECT_EQ(entry_answer(store.dispatch(open_single_file())), EntryTransition(EntryTransition::NotebookOpened{}));
  EXPECT_NE(store.backend(), nullptr);
  ASSERT_NE(opened_, nullptr);
  // The recorder of the second opening. The list holds just the reads that build the state: the
  // root's record, its notes and its directories.
  EXPECT_EQ(opened_->calls, (std::vector<std::string_view>{"fetch_directory", "fetch_notes", "fetch_directories"}));
}

TEST_F(StateStoreTest, OpenGitOpensTheRepositorysNotebook) {
  mw::test::GitSandbox sandbox;
  // Names the first branch explicitly, because the default depends on the configuration and the
  // event below asks for main.
  sandbox.git(sandbox.path(), {"init", "-q", "-b", "main", "repo"});
  Marblewick store(BackendOpeners::local({.paths = sandbox.user_paths()}));

  auto answer = store.dispatch(EntryEvent::OpenGit{(sandbox / "repo").string(), "origin", "main"});
  EXPECT_EQ(entry_answer(std::move(answer)), EntryTransition(EntryTransition::NotebookOpened{}));
  auto inner = store.get_inner();
  ASSERT_TRUE(inner) << inner.error();
  EXPECT_TRUE(is_root((*inner)->root.directory));
  // The notebook is kept in a directory of its own inside the repository.
  EXPECT_TRUE(fs::exists(sandbox / "repo" / ".marblewick-db"));
}

// The hosted backend opens from the entry state as the others do: signed
// in, the user's root directory made on first use and the store in the
// notebook state over it. A refused sign-in leaves the store where it was.
TEST_F(StateStoreTest, TheHostedBackendOpensSignedInFromTheEntryState) {
  mw::test::cloud::CloudEmulator emulator;
  const std::string user = emulator.auth().add_user("ada@example.com", "correct horse");
  Marblewick store(BackendOpeners::local(home_.context()));

  // The only difference from the accepted attempt below is the password.
  auto refused = store.dispatch(EntryEvent::OpenSupabase{emulator.base_url(), emulator.anon_key(), "ada@example.com",
                                                         SecretString("wrong")});
  EXPECT_FALSE(refused);
  EXPECT_TRUE(in_entry_state(store));
  EXPECT_EQ(store.backend(), nullptr);

  // The same store is used again, so this also shows that a refused sign-in does not stand in the
  // way of a later one.
  auto answer = store.dispatch(EntryEvent::OpenSupabase{emulator.base_url(), emulator.anon_key(), "ada@example.com",
                                                        SecretString("correct horse")});
  EXPECT_EQ(entry_answer(std::move(answer)), EntryTransition(EntryTransition::NotebookOpened{}));
  auto inner = store.get_inner();
  ASSERT_TRUE(inner) << inner.error();
  const auto roots = emulator.rows("directories");
  // Counted after both attempts: the accepted one made the root and the refused one left no row
  // behind.
  ASSERT_EQ(roots.size(), 1u);
  EXPECT_EQ(roots[0]["user_id"], user);
  // The state is built over the row the service stored, not over a root made up locally.
  EXPECT_EQ((*inner)->root.directory.id, roots[0]["id"]);
}

TEST_F(StateStoreTest, AProxyServerThatIsNotThereLeavesTheEntryState) {
  Marblewick store(BackendOpeners::local(home_.context()));
  // Relies on nothing listening on that port of the local machine. The opening must report the
  // failed connection itself, since a store that moved on to the notebook state would fail only at
  // its first read.
  EXPECT_FALSE(store.dispatch(EntryEvent::OpenProxy{"http://127.0.0.1:9", std::nullopt}));
  EXPECT_TRUE(in_entry_state(store));
}

// ---- the whole road ----------------------------------------------------------

TEST_F(StateStoreTest, OpensReadsSavesAndLetsGoOfASingleFileNotebookThroughDispatchAlone) {
  seed_notebook();
  {
    // The block is the lifetime of the store and with it of the lock. Whatever needs the notebook
    // held stands inside, and the check that it is free again stands after it.
    Marblewick store(BackendOpeners::local(home_.context()));
    ASSERT_TRUE(store.dispatch(open_single_file()));

    auto inner = store.get_inner();
    ASSERT_TRUE(inner) << inner.error();
    ASSERT_TRUE((*inner)->root.is_open());
    ASSERT_EQ((*inner)->root.children->notes.size(), 1u);
    const Note& plan = (*inner)->root.children->notes[0];
    EXPECT_EQ(plan.name, "Plan");

    // A separate process is used so that the refusal is what another running instance would meet.
    // The process id it reports is that of this test.
    const platform::Completed refused = try_locking(home_.config_dir());
    EXPECT_EQ(refused.exit_code, 1);
    // With 0 as its start position rfind can match only at the beginning, so this tests for a
    // prefix; the rest of the message is left open.
    EXPECT_EQ(refused.standard_output.rfind(fmt::format("error: database locked by process {}", ::getpid()), 0), 0u)
        << refused.standard_output;

    // The editor shows the text without its metadata block and saves it so.
    EXPECT_EQ(notebook_answer(store.dispatch(NotebookEvent::UpdateNoteContent{plan.id, "New body\n\n"})),
              NotebookTransition(NotebookTransition::MarkClean{plan.id}));
    // Read from the back end and not from the state, to see what was really stored.
    auto stored = store.backend()->fetch_note_content({.note_id = plan.id});
    ASSERT_TRUE(stored) << stored.error();
    auto parsed = ParsedDocument::parse(*stored);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->marblewick_id(), plan.id) << *stored;
    // The two line breaks at the end of the saved text do not show in the parsed content.
    EXPECT_EQ(parsed->display_content(), "New body") << *stored;
  }
  // The store was destroyed at the end of the block. Exit code 0 means the other process got the
  // lock.
  EXPECT_EQ(try_locking(home_.config_dir()).exit_code, 0) << "the store let go of its lock";

  // This store stays alive while the holder below takes the lock, so it is the failed opening that
  // let go and not the store's destructor.
  Marblewick store(recording_openers());
  fail_next_state_ = true;
  ASSERT_FALSE(store.dispatch(open_single_file()));
  mw::test::HolderProcess holder({MW_LOCK_HOLDER, home_.config_dir().string()});
  EXPECT_EQ(holder.release(), std::optional<int>(0));
}

TEST_F(StateStoreTest, AddsOpensEditsMovesAndReordersANoteThroughDispatchAlone) {
  // "Archive", holding "Old" and "Older" at sort orders 1000 and 2000, and
  // "Plan" with its file in the root.
  std::string archive;
  Note plan;
  {
    // The setup has its own block so that its back end is gone, and the lock free, before the
    // store opens the same file.
    auto db = local::Db::single_file(home_.database().string(), home_.context());
    ASSERT_TRUE(db) << db.error();
    local::LocalBackend backend(std::move(*db));
    auto added = backend.add_directory({.parent_id = backend.root_id(), .name = "Archive"});
    ASSERT_TRUE(added) << added.error();
    archive = added->id;
    for (auto [name, sort_order] : {std::pair{"Old", 1000}, std::pair{"Older", 2000}}) {
      auto note = backend.add_note({.directory_id = archive, .name = name});
      ASSERT_TRUE(note) << note.error();
      // add_note is given no sort order, so the known values 1000 and 2000 are set in a second
      // step. The reordering at the end is worked out from them.
      ASSERT_TRUE(backend.reorder_note({.note_id = note->id, .sort_order = sort_order}));
    }
    auto created = local::create_note_with_file(backend, backend.root_id(), "Plan", "Body\n");
    ASSERT_TRUE(created) << created.error();
    plan = created->note;
  }

  Marblewick store(BackendOpeners::local(home_.context()));
  ASSERT_TRUE(store.dispatch(open_single_file()));
  auto say = [&](Event event) { return notebook_answer(store.dispatch(std::move(event))); };
  // Asks the store anew on each use, so every check sees the state after the latest dispatch. The
  // result is a temporary, but the reference leads to the state inside the store.
  auto state = [&]() -> const NotebookState& { return **store.get_inner(); };
  const std::string root_name = state().root.directory.name;

  // With the root selected: "Projects" below it, then "Idea" in Projects.
  EXPECT_EQ(say(Key::M).name(), "NoteTree::DirectoryActionsShown");
  EXPECT_EQ(say(NotebookEvent::AddDirectory{"Projects"}).name(), "NoteTree::DirectoryAdded");
  // The new directory has become the selection, which is why the next M and AddNote act on
  // Projects and not on the root.
  ASSERT_NE(state().selected.directory(), nullptr);
  const std::string projects = state().selected.directory()->id;
  EXPECT_EQ(say(Key::M).name(), "NoteTree::DirectoryActionsShown");
  EXPECT_EQ(say(NotebookEvent::AddNote{"Idea"}).name(), "NoteTree::NoteAdded");
  // The back end is asked for the notes of Projects, to show that the note was stored there and
  // that the selected record equals the stored one.
  auto ideas = store.backend()->fetch_notes({.directory_id = projects});
  ASSERT_TRUE(ideas) << ideas.error();
  ASSERT_EQ(ideas->size(), 1u);
  EXPECT_EQ(state().selected, SelectedItem(ideas->at(0)));

  // The front end's cursor goes to Plan, which opens without its metadata
  // block.
  EXPECT_EQ(say(NotebookEvent::SelectNote{plan}), NotebookTransition(NotebookTransition::Nothing{}));
  const NotebookTransition opened = say(Key::L);
  // The answer is nested: the notebook's transition holds a note-tree transition, which holds the
  // opened note. Each layer is checked for null before the next is read.
  const auto* tree = std::get_if<NoteTreeTransition>(&opened.value);
  ASSERT_NE(tree, nullptr) << opened;
  const auto* shown = std::get_if<NoteTreeTransition::NoteOpened>(&tree->value);
  ASSERT_NE(shown, nullptr) << opened;
  EXPECT_EQ(shown->note.id, plan.id);
  EXPECT_EQ(shown->content, "Body\n");
  // Opening a note leaves the tree's modes, so the keys that follow go to the editor.
  EXPECT_EQ(state().inner, InnerState::idle());
  ASSERT_EQ(state().tabs.size(), 1u);
  // Plan lies directly in the root at this point. The list is compared again after the move.
  EXPECT_EQ(state().tabs[0].breadcrumbs, (std::vector<std::string>{root_name, "Plan"}));

  using C = EditorCommand;
  EXPECT_EQ(say(Key::num(2)), NotebookTransition(NotebookTransition::Editor{C::EnterNumbering, std::nullopt}));
  EXPECT_EQ(say(Key::J), NotebookTransition(NotebookTransition::Editor{C::MoveDown, 3}));
  // The first D only waits for a second one; the pair deletes one line.
  EXPECT_EQ(say(Key::D), NotebookTransition(NotebookTransition::Editor{C::EnterDelete, std::nullopt}));
  EXPECT_EQ(say(Key::D), NotebookTransition(NotebookTransition::Editor{C::DeleteLines, 1}));
  EXPECT_EQ(say(Key::I), NotebookTransition(NotebookTransition::Editor{C::Insert, 1}));
  // While text is being inserted, a letter is handed back for the front end to type.
  EXPECT_EQ(say(Key::X), NotebookTransition(NotebookTransition::Unhandled{Key::X}));
  // No text has reached the store so far. Leaving the insertion only marks the note as changed;
  // the front end then sends the text, and the answer to that marks it clean.
  EXPECT_EQ(say(Key::Esc), NotebookTransition(NotebookTransition::MarkDirty{state().tabs[0].note}));
  EXPECT_EQ(say(NotebookEvent::UpdateNoteContent{plan.id, "Written here\n"}),
            NotebookTransition(NotebookTransition::MarkClean{plan.id}));
  // Gives the keys back to the note tree, where Space starts a move.
  EXPECT_EQ(say(Key::Tab), NotebookTransition(NotebookTransition::FocusNoteTree{}));

  EXPECT_EQ(say(Key::Space), NotebookTransition(NoteTreeTransition::MoveMode{MoveStep::Entered}));
  // J and Enter are only reported, for the front end to move its own cursor and choose a target.
  // Nothing is moved until the MoveNote event names the directory.
  EXPECT_EQ(say(Key::J), NotebookTransition(NoteTreeTransition::MoveMode{MoveStep::Next}));
  EXPECT_EQ(say(Key::Enter), NotebookTransition(NoteTreeTransition::MoveMode{MoveStep::Confirm}));
  EXPECT_EQ(say(NotebookEvent::MoveNote{archive}), NotebookTransition(NoteTreeTransition::MoveMode{MoveStep::Moved}));
  // The note is held in the tab and in the selection as well as in the tree, and each copy has to
  // take on the new directory, as do the breadcrumbs.
  EXPECT_EQ(state().tabs[0].note.directory_id, archive);
  EXPECT_EQ(state().tabs[0].breadcrumbs, (std::vector<std::string>{root_name, "Archive", "Plan"}));
  EXPECT_EQ(state().selected.note()->directory_id, archive);

  // Plan (0) comes first: down goes between Old and Older, then up before
  // Old at half its value less 1000.
  EXPECT_EQ(say(Key::R), NotebookTransition(NoteTreeTransition::ReorderMode{ReorderCode::Entered}));
  EXPECT_EQ(say(Key::CapJ), NotebookTransition(NoteTreeTransition::ReorderMode{ReorderCode::MovedDown}));
  EXPECT_EQ(say(Key::CapK), NotebookTransition(NoteTreeTransition::ReorderMode{ReorderCode::MovedUp}));
  EXPECT_EQ(say(Key::Esc), NotebookTransition(NoteTreeTransition::ReorderMode{ReorderCode::Left}));
  // Leaving the reorder mode returns to the selected note, not to the root.
  EXPECT_EQ(state().inner, InnerState::note_tree(NoteTreeState::NoteSelected));

  // Read from the back end, as the new order has to be stored and not just shown.
  auto stored = store.backend()->fetch_notes({.directory_id = archive});
  ASSERT_TRUE(stored) << stored.error();
  auto moved = std::ranges::find(*stored, plan.id, &Note::id);
  ASSERT_NE(moved, stored->end());
  // Old stands at 1000: half of that is 500, and 500 less 1000 is -500, which sorts ahead of both
  // neighbours.
  EXPECT_EQ(moved->sort_order, -500);
  auto text = store.backend()->fetch_note_content({.note_id = plan.id});
  ASSERT_TRUE(text) << text.error();
  auto parsed = ParsedDocument::parse(*text);
  ASSERT_TRUE(parsed) << parsed.error();
  // The text saved before the move and the reordering is still there, without its last line break.
  EXPECT_EQ(parsed->display_content(), "Written here");
}

TEST_F(StateStoreTest, RenamesAddsAFileBackedNoteAndRemovesItThroughDispatchWithTheKeyHelpOfEachState) {
  seed_notebook();
  Marblewick store(recording_openers());
  ASSERT_TRUE(store.dispatch(open_single_file()));
  const Directory root = (*store.get_inner())->root.directory;
  // Builds the key help from the current state at each call, so one helper serves every check of
  // the test.
  auto first_row = [&] { return store.state().keymap().front().items.front(); };
  EXPECT_EQ(first_row(), KeymapItem("l", "Toggle directory"));

  ASSERT_TRUE(store.dispatch(NotebookEvent::SelectNote{plan_}));
  EXPECT_EQ(store.state().keymap().front().title, "Navigation");
  ASSERT_TRUE(store.dispatch(Key::M));
  // Showing the note's actions changes the mode and with it the key help, though the selection is
  // the same.
  EXPECT_EQ(store.state().keymap().front().items[1], KeymapItem("k", "Select Previous"));
  ASSERT_TRUE(store.dispatch(NotebookEvent::RenameNote{"Roadmap"}));
  // The back end's log names the note by its id as well as by both names, so the entry still
  // identifies it after the rename.
  EXPECT_EQ(opened_->logs.back(), (ops::Log{"note::rename", "  id: " + plan_.id + "\nfrom: Plan\n  to: Roadmap"}));
  // The selection holds a record of its own, which has to be replaced along with the one in the
  // tree.
  EXPECT_EQ((*store.get_inner())->selected.note()->name, "Roadmap");

  // AddFileNote adds to the selected directory, so the selection has to leave the note first.
  ASSERT_TRUE(store.dispatch(NotebookEvent::SelectDirectory{root}));
  ASSERT_TRUE(store.dispatch(Key::M));
  const fs::path file = home_.home() / "draft.md";
  ASSERT_TRUE(store.dispatch(NotebookEvent::AddFileNote{"Draft", file.string()}));
  const Note draft = *(*store.get_inner())->selected.note();
  // The file did not exist before. It is created with the metadata block alone, whose id ties it
  // to the new note.
  EXPECT_EQ(mw::test::read_file(file), "---\nmarblewick:\n  enabled: true\n  id: \"" + draft.id + "\"\n---\n");
  // The new note is now selected, so the key help is that of a note.
  EXPECT_EQ(first_row(), KeymapItem("j", "Select next"));

  ASSERT_TRUE(store.dispatch(Key::M));
  ASSERT_TRUE(store.dispatch(NotebookEvent::RemoveNote{}));
  // Removing the note deletes its file as well, even though the file lies outside the notebook's
  // own storage.
  EXPECT_FALSE(fs::exists(file));
  // The removed note cannot stay selected, so the selection falls back to the directory that held
  // it.
  EXPECT_EQ((*store.get_inner())->selected, SelectedItem(root));
  EXPECT_EQ(first_row(), KeymapItem("l", "Toggle directory"));
}

}  // namespace
}  // namespace mw::store
