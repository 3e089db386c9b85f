#pragma once

// A notebook screen over a memory notebook: the store is built by the
// state machine over the notes a test adds, the screen's rows are rebuilt
// from its tree, and notes open in tabs with their text as the editor
// would get it.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/core/state/state_support.hpp"
#include "tests/tui/support/golden.hpp"
#include "tui/context/context.hpp"
#include "tui/toolkit/frame.hpp"

namespace mw::tui::testing {

// The notes (name and text) a scene starts with, in the root directory.
struct SeedNote {
  std::string name;
  std::string content;
  std::optional<std::string> alias;
};

class NotebookScene {
 public:
  explicit NotebookScene(std::vector<SeedNote> notes = {})
      : store_(
            [&](store::test::Recording& backend) {
              for (const SeedNote& seed : notes) {
                auto note = backend.add_note({.directory_id = backend.root_id(), .name = seed.name});
                ASSERT_TRUE(note) << note.error();
                if (!seed.content.empty()) {
                  ASSERT_TRUE(backend.update_note_content({.note_id = note->id, .content = seed.content}));
                }
                if (seed.alias) {
                  ASSERT_TRUE(backend.update_note_alias({.note_id = note->id, .alias = seed.alias}));
                }
              }
            },
            [](store::NotebookState&) {}) {
    context.screen = Screen::Notebook;
    refresh();
  }

  // The rows again, from the store's tree.
  void refresh() { context.notebook.update_items(store_.state().root); }

  // The root's notes as the store holds them, in its order.
  [[nodiscard]] const std::vector<Note>& notes() const { return store_.state().root.children->notes; }
  [[nodiscard]] const Note& note(std::string_view name) const {
    for (const Note& n : notes()) {
      if (n.name == name) return n;
    }
    ADD_FAILURE() << "no note " << name;
    return notes().front();
  }

  // Opens `name` in a new tab (the open one) with its stored text.
  void open(std::string_view name, std::vector<std::string> breadcrumbs = {},
            std::optional<std::string> path = std::nullopt) {
    const Note& n = note(name);
    auto content = store_.backend->fetch_note_content({.note_id = n.id});
    ASSERT_TRUE(content) << content.error();
    if (breadcrumbs.empty()) breadcrumbs = {"Notebook", n.name};
    context.notebook.tabs.push_back({.note = n, .breadcrumbs = std::move(breadcrumbs), .path = std::move(path)});
    context.notebook.active_tab = context.notebook.tabs.size() - 1;
    context.notebook.open_note(n.id, *content);
  }

  [[nodiscard]] EditorItem& editor() { return *context.notebook.try_get_editor_mut(); }

  // Draws the whole body of a `width` by `height` screen with `draw` and
  // compares it with the golden `name`.
  template <class Draw>
  void expect_screen(std::string_view name, Draw draw, std::uint16_t width = 100, std::uint16_t height = 30) {
    Buffer buffer = Buffer::empty({0, 0, width, height});
    Frame frame(buffer);
    draw(frame, Rect{0, 1, width, static_cast<std::uint16_t>(height - 1)}, context);
    expect_golden(frame, name);
  }

  store::test::MemoryStore& store() { return store_; }

  Context context;

 private:
  GoldenScene scene_;
  store::test::MemoryStore store_;
};

// The body below the status bar row.
inline Rect body_of(const Frame& f) {
  return {0, 1, f.area().width, static_cast<std::uint16_t>(f.area().height - 1)};
}

// `count` lines "line 1", "line 2", ... joined by "\n".
inline std::string numbered_lines(std::size_t count) {
  std::string text;
  for (std::size_t i = 1; i <= count; ++i) {
    if (i > 1) text += '\n';
    text += "line " + std::to_string(i);
  }
  return text;
}

}  // namespace mw::tui::testing
