// A notebook held in memory through dispatch: every act on its notes keeps
// the text in memory and leaves nothing new on disk, neither in the notes
// folder nor in the data folder, above all no file the daemon would take
// for a note.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/core/state/state_support.hpp"

namespace mw::store {
namespace {

namespace fs = std::filesystem;
using test::notebook_answer;

class InstantNotebookTest : public ::testing::Test {
 public:
  InstantNotebookTest() {
    // The folders a notebook with files would write into, there before it
    // opens as they are for a user who has had one.
    fs::create_directories(notes_folder());
    before_ = home_.contents();
  }

  fs::path notes_folder() const { return home_.config_dir() / "notes"; }
  Result<Transition> dispatch(Event event) { return notebook_.dispatch(std::move(event)); }
  NotebookTransition answer(Event event) { return notebook_answer(dispatch(std::move(event))); }
  const Directory& root() const { return notebook_.state().root.directory; }
  test::Recording& backend() { return *notebook_.backend; }

  // "Plan" made from the root's menu, at the path the terminal proposes.
  Note create() {
    answer(NotebookEvent::SelectDirectory{root()});
    answer(Key::M);
    answer(NotebookEvent::AddFileNote{"Plan", (notes_folder() / "plan.md").string()});
    const auto selected = notebook_.state().selected.note();
    EXPECT_NE(selected, nullptr);
    return selected != nullptr ? *selected : Note{};
  }

  void on_note(const Note& note, Event action) {
    answer(NotebookEvent::SelectNote{note});
    answer(Key::M);
    answer(std::move(action));
  }

  std::string text_of(const Note& note) {
    auto text = backend().fetch_note_content({.note_id = note.id});
    EXPECT_TRUE(text) << text.error();
    return text ? *text : std::string();
  }

  test::TemporaryHome home_;
  test::MemoryStore notebook_{[](test::Recording&) {}};
  std::vector<fs::path> before_;
};

struct Act {
  const char* name;
  // What the act does to the note made first; the text it should then
  // hold, none for a note that is gone.
  std::function<void(InstantNotebookTest&, const Note&)> run;
  std::optional<std::string> text;
};

TEST_F(InstantNotebookTest, EveryActKeepsTheTextInMemoryAndLeavesNoFileBehind) {
  const std::vector<Act> acts = {
      {"create", [](InstantNotebookTest&, const Note&) {}, ""},
      {"save",
       [](InstantNotebookTest& t, const Note& note) {
         t.answer(NotebookEvent::UpdateNoteContent{.note_id = note.id, .content = "# Plan\n\nfirst"});
         t.answer(NotebookEvent::UpdateNoteContent{.note_id = note.id, .content = "# Plan\n\nsecond"});
       },
       "# Plan\n\nsecond"},
      {"rename",
       [](InstantNotebookTest& t, const Note& note) {
         t.answer(NotebookEvent::UpdateNoteContent{.note_id = note.id, .content = "kept"});
         t.on_note(note, NotebookEvent::RenameNote{"Roadmap"});
       },
       "kept"},
      {"move",
       [](InstantNotebookTest& t, const Note& note) {
         t.answer(NotebookEvent::UpdateNoteContent{.note_id = note.id, .content = "moved"});
         auto elsewhere = t.backend().add_directory({.parent_id = t.root().id, .name = "Elsewhere"});
         ASSERT_TRUE(elsewhere) << elsewhere.error();
         ASSERT_TRUE(t.backend().move_note({.note_id = note.id, .directory_id = elsewhere->id}));
       },
       "moved"},
      {"tag",
       [](InstantNotebookTest& t, const Note& note) {
         t.answer(NotebookEvent::UpdateNoteContent{.note_id = note.id, .content = "tagged"});
         auto tag = t.backend().add_tag({.name = "work"});
         ASSERT_TRUE(tag) << tag.error();
         ASSERT_TRUE(t.backend().add_note_tag({.note_id = note.id, .tag_id = tag->id}));
       },
       "tagged"},
      {"delete",
       [](InstantNotebookTest& t, const Note& note) {
         t.answer(NotebookEvent::UpdateNoteContent{.note_id = note.id, .content = "gone"});
         t.on_note(note, NotebookEvent::RemoveNote{});
         auto notes = t.backend().fetch_notes({.directory_id = note.directory_id});
         ASSERT_TRUE(notes) << notes.error();
         EXPECT_FALSE(std::ranges::any_of(*notes, [&](const Note& n) { return n.id == note.id; }));
       },
       std::nullopt},
  };
  for (const Act& act : acts) {
    SCOPED_TRACE(act.name);
    const Note note = create();
    ASSERT_FALSE(note.id.empty());
    ASSERT_NO_FATAL_FAILURE(act.run(*this, note));
    EXPECT_EQ(home_.contents(), before_);
    if (act.text) {
      EXPECT_EQ(text_of(note), *act.text);
    }
  }
  // No history to restore from: none is kept on disk either.
  EXPECT_FALSE(backend().supports_version_history());
}

}  // namespace
}  // namespace mw::store
