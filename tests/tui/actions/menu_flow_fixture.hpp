#pragma once

// An App on a notebook in memory in a temporary home, driven by keys as the
// main loop hands them on: the tree's rows, the actions menus and the
// prompts they open.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tests/tui/app/app_fixture.hpp"

namespace mw::tui::testing {

class MenuFlowFixture : public AppFixture {
 protected:
  App& open_notebook(AppSettings settings = {}) {
    make(std::move(settings));
    open_memory_notebook();
    return *app;
  }
  App& open_notebook(AppSettings settings, AppServices s) {
    make(std::move(settings), std::move(s));
    open_memory_notebook();
    return *app;
  }

  void press(const KeyInput& key) { (void)app->handle_key(key); }
  void press(char32_t c) { press(KeyInput::ch(c)); }

  // The index of the first tree row named `name`.
  std::size_t row_of(std::string_view name) {
    const auto& items = app->context.notebook.items;
    const auto found = std::ranges::find_if(items, [&](const TreeItem& row) { return row.name() == name; });
    EXPECT_NE(found, items.end()) << "no row " << name;
    return static_cast<std::size_t>(found - items.begin());
  }
  std::vector<std::string> row_names() const {
    std::vector<std::string> names;
    for (const TreeItem& row : app->context.notebook.items) names.emplace_back(row.name());
    return names;
  }

  bool shows(std::string_view name) const {
    const auto names = row_names();
    return std::ranges::find(names, name) != names.end();
  }

  // `m` on the row at `index` (an alert closed first), then Enter on the
  // menu's row `label`.
  void choose(std::size_t index, std::string_view label) {
    // As the key that closed it would.
    app->context.alert_message.reset();
    auto& notebook = app->context.notebook;
    notebook.tree_state.select(index);
    // The store follows the screen's selection (which rebuilds the rows:
    // the row is copied first).
    const TreeItem row = notebook.items.at(index);
    const bool on_note = row.note() != nullptr;
    if (const auto* note = row.note()) {
      app->handle_dispatch_action(mw::Event(NotebookEvent::SelectNote{*note}));
    } else if (const auto* directory = row.directory()) {
      app->handle_dispatch_action(mw::Event(NotebookEvent::SelectDirectory{*directory}));
    }
    notebook.tree_state.select(index);
    press(U'm');
    ASSERT_EQ(notebook.mode.kind, on_note ? NotebookModeKind::NoteActions : NotebookModeKind::DirectoryActions);
    const auto labels = on_note ? notebook.note_action_rows() : std::span<const std::string_view>(kDirectoryActions);
    const auto at = std::ranges::find(labels, label);
    ASSERT_NE(at, labels.end()) << label;
    for (auto i = labels.begin(); i != at; ++i) press(U'j');
    press(KeyInput::key(KeyKind::Enter));
  }

  // Replaces the open prompt's text with `text` and presses Enter.
  void submit(std::string_view text) {
    ASSERT_TRUE(app->context.prompt) << "no prompt open";
    TextArea& area = app->context.prompt->text_area();
    area.clear();
    area.insert_str(text);
    app->context.alert_message.reset();
    press(KeyInput::key(KeyKind::Enter));
  }

  // The open prompt's title, a text per line.
  std::vector<std::string> prompt_title() const {
    std::vector<std::string> lines;
    if (!app->context.prompt) return lines;
    for (const Line& line : app->context.prompt->title()) {
      std::string text;
      for (const Span& span : line.spans) text += span.content;
      lines.push_back(std::move(text));
    }
    return lines;
  }
  std::string prompt_text() const { return app->context.prompt ? app->context.prompt->text() : std::string("<none>"); }
  std::string alert() const { return app->context.alert_message.value_or(""); }
  std::string root_id() const { return app->store.backend()->root_id(); }
  std::string h() const { return home().string(); }
};

}  // namespace mw::tui::testing
