// The save path of edited note content, through dispatch: the hidden
// metadata block put back, unchanged texts left alone, malformed front
// matter, read failures, every mode kept, and versioned writes that never
// overwrite another writer's text.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/local/local_notebook.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/state/marblewick.hpp"
#include "core/state/notebook/directory.hpp"
#include "tests/core/state/state_support.hpp"
#include "tests/support/files.hpp"

namespace mw::store {
namespace {

using test::error_of;
using test::notebook_answer;
using test::Recording;

bool wrote(const Recording& backend) {
  EXPECT_EQ(std::ranges::count(backend.calls, "update_note_content"), 0) << "an unversioned write";
  return std::ranges::count(backend.calls, "update_note_content_versioned") > 0;
}

Event save(const std::string& note_id, std::string text) {
  return NotebookEvent::UpdateNoteContent{note_id, std::move(text)};
}

// A memory notebook holding one note in the root, its store, and the
// recording back end under it.
class StateSaveMemoryTest : public ::testing::Test {
 protected:
  StateSaveMemoryTest() {
    auto backend = test::memory_recording();
    backend_ = backend.get();
    auto note = backend_->add_note({.directory_id = backend_->root_id(), .name = "Plan"});
    EXPECT_TRUE(note) << note.error();
    note_ = *note;
    auto state = NotebookState::create(backend_);
    EXPECT_TRUE(state) << state.error();
    store_.emplace(State(std::move(*state)), std::move(backend));
  }

  void store_text(const std::string& text) {
    ASSERT_TRUE(backend_->local().update_note_content({.note_id = note_.id, .content = text}));
    backend_->calls.clear();
  }
  std::string stored() {
    auto text = backend_->local().fetch_note_content({.note_id = note_.id});
    EXPECT_TRUE(text) << text.error();
    return text ? *text : std::string();
  }
  std::int64_t version() {
    auto number = backend_->local().fetch_note_version_number({.note_id = note_.id});
    EXPECT_TRUE(number) << number.error();
    return number.value_or(-1);
  }

  Recording* backend_ = nullptr;
  Note note_;
  std::optional<Marblewick> store_;
};

// The notebook here, and the same notebook as a back end whose files are
// elsewhere (a server's), reached through its operations alone.
constexpr bool kWhereTheNotebookIs[] = {false, true};

TEST_F(StateSaveMemoryTest, WhatASaveWrites) {
  const std::string block = "---\nmarblewick:\n  enabled: true\n  id: \"" + note_.id + "\"\n---\n";
  struct Case {
    std::string name;
    std::string stored;
    std::string edited;
    std::optional<std::string> written;  // none: nothing written
  } const cases[] = {
      {"the hidden metadata block is put back", block + "Old body\n", "New body  \n", block + "New body"},
      {"a text without metadata is saved trimmed", "Old", "New\n\n", "New"},
      {"a difference of trailing white space writes nothing", "Body\n", "Body \n\n\t", std::nullopt},
      {"also behind a metadata block", block + "Body\n", "Body\n\n", std::nullopt},
      {"malformed front matter saves the trimmed text as edited", "---\ntitle: [unclosed\n---\nBody\n",
       "---\ntitle: [unclosed\n---\nEdited \n", "---\ntitle: [unclosed\n---\nEdited"},
  };
  for (const bool remote : kWhereTheNotebookIs) {
    backend_->remote = remote;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name + (remote ? " (remote)" : ""));
      store_text(c.stored);
      const std::int64_t before = version();
      EXPECT_EQ(notebook_answer(store_->dispatch(save(note_.id, c.edited))),
                NotebookTransition(NotebookTransition::MarkClean{note_.id}));
      EXPECT_EQ(version() != before, c.written.has_value());
      if (remote) {
        EXPECT_EQ(wrote(*backend_), c.written.has_value());
      }
      EXPECT_EQ(stored(), c.written.value_or(c.stored));
    }
  }
}

// Only a back end reached through its operations can fail a read alone.
TEST_F(StateSaveMemoryTest, AFailedReadWritesNothing) {
  backend_->remote = true;
  store_text("Old");
  backend_->failing.insert("fetch_note_content");
  EXPECT_EQ(error_of(store_->dispatch(save(note_.id, "New"))), "backend: fetch_note_content failed");
  EXPECT_EQ(backend_->calls, (std::vector<std::string_view>{"fetch_note_content"}));
  backend_->failing.clear();
  EXPECT_EQ(stored(), "Old");
}

// A store that keeps no conflicts refuses the stale write instead.
TEST_F(StateSaveMemoryTest, AStaleSaveOnAStoreWithoutConflictsIsRefused) {
  for (const bool remote : kWhereTheNotebookIs) {
    SCOPED_TRACE(remote ? "remote" : "here");
    backend_->remote = remote;
    store_text("Old");
    local::LocalBackend& other = backend_->local();
    auto version = other.fetch_note_version_number({.note_id = note_.id});
    ASSERT_TRUE(version) << version.error();
    ASSERT_TRUE(other.update_note_content_versioned(
        {.note_id = note_.id, .content = "Agent text", .expected_version = *version}));

    EXPECT_EQ(error_of(store_->dispatch(save(note_.id, "Editor text"))),
              "auto-merge failed: version mismatch detected but conflict tracking not supported");
    EXPECT_EQ(stored(), "Agent text");
  }
}

TEST(StateSaveModeTest, EveryModeIsKept) {
  const NormalModeState pending{.mode = NormalModeState::Delete2, .count = 2, .second_count = 7};
  for (InnerState inner :
       {InnerState::note_tree(NoteTreeState::NoteMoreActions),
        InnerState(InnerState::NoteTree{{.mode = NoteTreeState::Numbering, .count = 12}}), InnerState::idle(),
        InnerState(InnerState::EditingNormalMode{pending}), InnerState(InnerState::EditingInsertMode{})}) {
    auto backend = test::memory_recording();
    auto note = backend->add_note({.directory_id = backend->root_id(), .name = "Plan"});
    ASSERT_TRUE(note) << note.error();
    auto state = NotebookState::create(backend.get());
    ASSERT_TRUE(state) << state.error();
    state->inner = inner;
    state->selected = *note;
    Recording* recorded = backend.get();
    Marblewick store(State(std::move(*state)), std::move(backend));

    EXPECT_EQ(notebook_answer(store.dispatch(save(note->id, "Text"))),
              NotebookTransition(NotebookTransition::MarkClean{note->id}));
    EXPECT_EQ(recorded->local().fetch_note_content({.note_id = note->id}).value_or(""), "Text");
    const NotebookState& after = **store.get_inner();
    EXPECT_EQ(after.inner, inner);
    EXPECT_EQ(after.selected.note()->id, note->id);
  }
}

// A single-file notebook with one note, whose store's saves race another
// writer of the same notebook (an agent through the MCP server, say).
class StateSaveFileTest : public ::testing::Test {
 protected:
  StateSaveFileTest() {
    auto db = local::Db::single_file(home_.database().string(), home_.context());
    EXPECT_TRUE(db) << db.error();
    auto backend = test::recording(std::move(*db));
    backend_ = backend.get();
    auto created = local::create_note_with_file(backend_->local(), backend_->root_id(), "Plan", "Body\n");
    EXPECT_TRUE(created) << created.error();
    note_ = created->note;
    owned_ = std::move(backend);
  }

  // The store over the notebook as it stands, with the note open in a tab
  // when `tab` is given.
  Marblewick store(std::optional<Note> tab) {
    auto state = NotebookState::create(backend_);
    EXPECT_TRUE(state) << state.error();
    if (tab) {
      state->tabs.push_back({.note = *tab, .breadcrumbs = {}, .path = std::nullopt});
      state->editing = 0;
    }
    return Marblewick(State(std::move(*state)), std::move(owned_));
  }

  // What another writer does: a versioned write at the version it read.
  void other_writer_saves(const std::string& text) {
    local::LocalBackend& local = backend_->local();
    auto version = local.fetch_note_version_number({.note_id = note_.id});
    ASSERT_TRUE(version) << version.error();
    auto current = local.fetch_note_content({.note_id = note_.id});
    ASSERT_TRUE(current) << current.error();
    auto written = local.update_note_content_versioned({.note_id = note_.id,
                                                        .content = file_note::text_under_note_id(*current, text, note_.id),
                                                        .expected_version = *version});
    ASSERT_TRUE(written) << written.error();
    ASSERT_TRUE(std::holds_alternative<UpdateResult::Success>(written->outcome));
  }

  std::string stored() {
    auto text = backend_->local().fetch_note_content({.note_id = note_.id});
    EXPECT_TRUE(text) << text.error();
    return text ? *text : std::string();
  }
  std::vector<ConflictInfo> conflicts() {
    auto found = backend_->local().fetch_note_conflicts({.note_id = note_.id});
    EXPECT_TRUE(found) << found.error();
    return found ? *found : std::vector<ConflictInfo>{};
  }

  void expect_conflict_kept(Marblewick& saving);

  test::TemporaryHome home_;
  Recording* backend_ = nullptr;
  std::unique_ptr<Recording> owned_;
  Note note_;
};

TEST_F(StateSaveFileTest, TheEditorsOwnSavesFollowEachOther) {
  Marblewick saving = store(note_);
  for (const std::string text : {"One", "Two", "Three"}) {
    EXPECT_EQ(notebook_answer(saving.dispatch(save(note_.id, text))),
              NotebookTransition(NotebookTransition::MarkClean{note_.id}));
    EXPECT_NE(stored().find(text), std::string::npos);
  }
  EXPECT_TRUE(conflicts().empty());
  auto version = backend_->local().fetch_note_version_number({.note_id = note_.id});
  ASSERT_TRUE(version);
  const NotebookState& state = **saving.get_inner();
  EXPECT_EQ(state.tabs[0].note.version_number, *version);
  EXPECT_EQ(state.root.children->notes[0].version_number, *version);
}

// The editor's save after the agent's: a conflict naming the note by its
// name, with the conflict's record (the agent's text as the note's text
// now, at its version), the agent's text still the note's, both texts in
// the open conflict, and the tab still at the version it saw; saved again,
// the later text is kept too, and the earlier one stays.
void StateSaveFileTest::expect_conflict_kept(Marblewick& saving) {
  const std::int64_t seen = note_.version_number;
  auto first = notebook_answer(saving.dispatch(save(note_.id, "Editor text")));
  auto found = conflicts();
  ASSERT_EQ(found.size(), 1u);
  const auto* conflict = std::get_if<NotebookTransition::Conflict>(&first.value);
  ASSERT_NE(conflict, nullptr) << first;
  EXPECT_EQ(conflict->note_id, note_.id);
  EXPECT_EQ(conflict->text, "\"Plan\" was changed elsewhere since it was opened: not saved over it; your text is "
                            "kept in the conflict of \"Plan\" (" +
                                found[0].id + ")");
  EXPECT_EQ(conflict->conflict.id, found[0].id);
  EXPECT_NE(conflict->conflict.remote_content.find("Agent text"), std::string::npos);
  auto version = backend_->local().fetch_note_version_number({.note_id = note_.id});
  ASSERT_TRUE(version);
  EXPECT_EQ(conflict->conflict.remote_version, *version);
  const NotebookState& state = **saving.get_inner();
  if (!state.tabs.empty()) {
    EXPECT_EQ(state.tabs[0].note.version_number, seen);
  }
  EXPECT_NE(stored().find("Agent text"), std::string::npos) << stored();
  EXPECT_EQ(stored().find("Editor text"), std::string::npos) << stored();
  EXPECT_NE(found[0].local_content.find("Editor text"), std::string::npos);
  EXPECT_NE(found[0].remote_content.find("Agent text"), std::string::npos);

  auto again = notebook_answer(saving.dispatch(save(note_.id, "Editor text, later")));
  EXPECT_TRUE(std::holds_alternative<NotebookTransition::Conflict>(again.value)) << again;
  found = conflicts();
  ASSERT_EQ(found.size(), 2u) << "each text the editor was refused keeps a conflict";
  std::vector<std::string> kept;
  for (const ConflictInfo& conflict : found) kept.push_back(conflict.local_content);
  std::sort(kept.begin(), kept.end());
  EXPECT_NE(kept[0].find("Editor text"), std::string::npos) << kept[0];
  EXPECT_EQ(kept[0].find("later"), std::string::npos) << kept[0];
  EXPECT_NE(kept[1].find("Editor text, later"), std::string::npos) << kept[1];
  EXPECT_NE(stored().find("Agent text"), std::string::npos) << stored();
}

// Another note's file moved to the note's path is that note's: the save
// says this note's file is gone and writes nothing over it.
TEST_F(StateSaveFileTest, AFileThatNowNamesAnotherNoteIsNotWrittenOver) {
  auto read = local::fetch_note_and_content(backend_->local(), note_.id);
  ASSERT_TRUE(read && read->path) << (read ? "no path" : read.error().display());
  const std::string another = "---\nmarblewick:\n  id: 0190a0a0-0000-7000-8000-0000000000ee\n---\nNot the plan\n";
  mw::test::write_file(*read->path, another);
  Marblewick saving = store(note_);

  const std::string error = error_of(saving.dispatch(save(note_.id, "Editor text")));
  EXPECT_NE(error.find("now belongs to another note"), std::string::npos) << error;
  EXPECT_EQ(mw::test::read_file(*read->path), another);
  auto version = backend_->local().fetch_note_version_number({.note_id = note_.id});
  ASSERT_TRUE(version);
  EXPECT_EQ(*version, note_.version_number);
}

// An unversioned save would put the editor's text over the agent's.
TEST_F(StateSaveFileTest, ASaveAfterAnotherWritersEditAgainstTheLoadedTreeRecordsAConflict) {
  Marblewick saving = store(std::nullopt);
  other_writer_saves("Agent text");
  expect_conflict_kept(saving);
}

// The tree may have been reloaded since; the editor's tab says what it saw.
TEST_F(StateSaveFileTest, ASaveAfterAnotherWritersEditAgainstTheOpenTabRecordsAConflict) {
  const Note opened = note_;
  other_writer_saves("Agent text");
  Marblewick saving = store(opened);
  expect_conflict_kept(saving);
}

}  // namespace
}  // namespace mw::store
