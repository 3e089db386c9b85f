#pragma once

// An App on a single-file notebook in a temporary home, with notes added
// through its back end (each mapped to a file of this device) and the note
// menu opened through the store, as the keys would open it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/security/uuid.hpp"
#include "tests/support/files.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/uuid_text.hpp"
#include "tests/tui/app/app_fixture.hpp"

namespace mw::tui::testing {

class NotesFixture : public AppFixture {
 protected:
  // The notebook opened through the store's entry state; no indexer.
  App& open_notebook() {
    App& a = make();
    a.handle_dispatch_action(mw::Event(EntryEvent::OpenSingleFile{.path = (temp_.path() / "data.redb").string()}));
    EXPECT_NE(a.store.backend(), nullptr);
    return a;
  }
  CoreBackend& backend() { return *app->store.backend(); }
  std::string device() { return backend().current_device_id().value_or(""); }

  // A note `name` of `origin` in the root (or `directory_id`), mapped to
  // `path` holding `text` with "{id}" standing for the note's id (no file
  // when `text` is none); the tree reloaded.
  Note add_note(const std::string& name, NoteOrigin origin, const std::filesystem::path& path,
                const std::optional<std::string>& text, const std::optional<std::string>& directory_id = {}) {
    const std::string id = security::generate_uuid_v7();
    if (text) {
      std::filesystem::create_directories(path.parent_path());
      test::write_file(path, test::with_id(*text, id));
    }
    auto note = backend().add_note_with_id({.note_id = id,
                                            .directory_id = directory_id.value_or(backend().root_id()),
                                            .name = name,
                                            .origin = origin,
                                            .sort_order = 0});
    EXPECT_TRUE(note) << note.error();
    EXPECT_TRUE(backend().set_note_path({.device_id = device(), .note_id = note->id, .local_path = path.string()}));
    reload_tree();
    return *note;
  }
  void reload_tree() {
    app->handle_dispatch_action(mw::Event(NotebookEvent(NotebookEvent::OpenDirectory{.directory_id = backend().root_id()})));
  }
  // The note's row selected, in the screen's tree and the store's, and its
  // menu opened.
  void open_menu_on(const Note& note) {
    app->context.notebook.select_item(note.id);
    app->handle_dispatch_action(mw::Event(NotebookEvent(NotebookEvent::SelectNote{.note = note})));
    app->handle_dispatch_action(mw::Event(Key::M));
    EXPECT_TRUE(menu_open());
  }
  // The store's mode is the note tree's selection again (the menu closed).
  bool menu_open() const {
    auto inner = app->store.get_inner();
    return inner && (*inner)->inner.note_tree() && (*inner)->inner.note_tree()->mode == store::NoteTreeState::Mode::NoteMoreActions;
  }
  Note stored(const std::string& id) {
    auto notes = backend().fetch_notes({.directory_id = backend().root_id()});
    EXPECT_TRUE(notes) << notes.error();
    for (const Note& n : *notes) {
      if (n.id == id) return n;
    }
    ADD_FAILURE() << "no note " << id;
    return {};
  }
  // One Enter on a prompt holding `typed`, sending `kind`.
  void submit(TuiActionKind kind, std::string_view typed) {
    app->context.prompt = ContextPrompt::with_mask({}, Action(kind), typed, std::nullopt, false);
    app->handle_action(Action(kind), KeyInput::key(KeyKind::Enter));
  }
  std::string log_table() const {
    std::ifstream in(config_dir() / "logs.csv");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  test::ScopedEnv home_env_{"HOME", (temp_.path() / "home").string()};
  test::ScopedEnv config_env_{"MARBLEWICK_CONFIG_DIR", (temp_.path() / "config").string()};
  std::filesystem::path notes_dir_ = temp_.path() / "home" / "notes";
};

}  // namespace mw::tui::testing
