#pragma once

// An App on a real single-file notebook in a temporary home: the test
// seeds the database file (notes, files on disk) before the App opens it
// through the entry event, then presses keys as the main loop hands them on.

#include "tests/tui/support/actions.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/notefiles/note_service.hpp"
#include "tests/support/files.hpp"
#include "tests/support/forwarding_backend.hpp"
#include "tests/tui/app/app_fixture.hpp"

namespace mw::tui::testing {

// A back end in front of another that owns it.
class OwningForwarder : private std::unique_ptr<CoreBackend>, public test::ForwardingBackend {
 public:
  explicit OwningForwarder(std::unique_ptr<CoreBackend> inner)
      : std::unique_ptr<CoreBackend>(std::move(inner)), ForwardingBackend(**this) {}
};

class NotebookActionsFixture : public AppFixture {
 protected:
  // Apart from the home, which the notebook's own folder may not hold.
  std::filesystem::path database() const { return temp_.path() / "db" / "notes.db"; }
  store::BackendOpeners local_openers() const {
    return store::BackendOpeners::local(local::DbContext{.paths = paths(), .clock = &clock});
  }

  // Runs `seed` on the notebook file with a back end of its own, closed
  // before the App opens the file.
  void seed(const std::function<void(CoreBackend&)>& with) {
    std::filesystem::create_directories(database().parent_path());
    auto opened = local_openers().single_file({.path = database().string()});
    ASSERT_TRUE(opened) << opened.error().display();
    with(**opened);
  }
  // A note in the root directory without a file; its id.
  static std::string add_note(CoreBackend& b, std::string name) {
    auto note = b.add_note({.directory_id = b.root_id(), .name = std::move(name)});
    EXPECT_TRUE(note) << (note ? "" : note.error().display());
    return note ? note->id : std::string();
  }
  // A note in the root directory backed by the file `path` with `content`.
  static std::string add_file_note(CoreBackend& b, std::string name, const std::filesystem::path& path,
                                   std::string content) {
    const auto created = NoteService(b).create({.name = std::move(name),
                                                .directory_id = b.root_id(),
                                                .content = std::move(content),
                                                .workspaces = {},
                                                .file_path = path.string()});
    const auto* note = std::get_if<NoteResult::Created>(&created.value);
    EXPECT_NE(note, nullptr);
    return note ? note->id : std::string();
  }

  // Puts a back end of the test's own in front of the opened notebook.
  std::function<std::unique_ptr<CoreBackend>(std::unique_ptr<CoreBackend>)> wrap;

  // The App opened on the seeded file, the root directory expanded.
  App& open(AppSettings settings = {}) {
    AppServices s = services();
    if (wrap) {
      s.openers.single_file = [opener = s.openers.single_file, wrap = wrap](EntryEvent::OpenSingleFile event)
          -> store::OpenedBackend {
        auto inner = opener(std::move(event));
        if (!inner) return std::unexpected(std::move(inner.error()));
        return wrap(std::move(*inner));
      };
    }
    make(std::move(settings), std::move(s));
    app->handle_dispatch_action(mw::Event(EntryEvent::OpenSingleFile{.path = database().string()}));
    EXPECT_EQ(app->context.screen, Screen::Notebook);
    EXPECT_NE(app->store.backend(), nullptr);
    return *app;
  }
  CoreBackend& backend() { return *app->store.backend(); }
  NotebookContext& notebook() { return app->context.notebook; }

  // Selects the tree row named `name`.
  void select_row(std::string_view name) {
    auto& rows = notebook().items;
    const auto row = std::ranges::find_if(rows, [&](const TreeItem& r) { return r.name() == name; });
    ASSERT_NE(row, rows.end()) << name;
    notebook().tree_state.select(static_cast<std::size_t>(row - rows.begin()));
  }
  // Moves the store's selection down with 'j' onto the row named `name`.
  void walk_to(std::string_view name) {
    for (std::size_t i = 0; i <= notebook().items.size(); ++i) {
      const auto* row = notebook().selected_item();
      if (row && row->name() == name) return;
      press("j");
    }
    ADD_FAILURE() << "no row " << name;
  }
  const TreeItem* row_named(std::string_view name) {
    for (const auto& row : notebook().items) {
      if (row.name() == name) return &row;
    }
    return nullptr;
  }
  std::vector<std::string> row_names() {
    std::vector<std::string> names;
    for (const auto& row : notebook().items) names.emplace_back(row.name());
    return names;
  }

  // Keys as the main loop hands them on: routed, then run. An alert still
  // shown was read and dismissed first.
  void press(const KeyInput& key) {
    app->context.alert_message.reset();
    (void)app->handle_action(app->context.consume(key), key);
  }
  void press(std::string_view keys) {
    for (const char c : keys) press(KeyInput::ch(static_cast<char32_t>(c)));
  }
  void press(KeyKind kind) { press(KeyInput::key(kind)); }
  // Runs an action as a key would (interactive).
  void run(TuiAction action) { (void)app->handle_action(Action(std::move(action)), KeyInput::key(KeyKind::Enter)); }
  void run_with(TuiActionKind kind, std::vector<std::string> texts, std::vector<std::int64_t> numbers = {}) {
    run(action_of(kind, std::move(texts), std::move(numbers)));
  }

  std::string alert() const { return app->context.alert_message.value_or(""); }
  std::string log_text() const { return test::read_file(config_dir() / "logs.csv"); }
};

}  // namespace mw::tui::testing
