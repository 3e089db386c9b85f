#include "desktop/app/menu_commands.hpp"

#include <QPointer>

#include <string>

#include "desktop/bridge/convert/error.hpp"

namespace mw::shell {
namespace {

constexpr const char* new_folder_name = "New Folder";

std::string description_of(const bridge::CallError& error) { return bridge::to_model(error).description(); }

}  // namespace

MenuCommands::MenuCommands(state::AppState& state, AppSignals& announcements, WindowRegistry* windows, QObject* parent)
    : QObject(parent), state_(state), signals_(announcements), windows_(windows) {
  connect(&state_, &state::AppState::isInitializedChanged, this, &MenuCommands::canRefreshChanged);
  connect(&state_, &state::AppState::canSaveChanged, this, &MenuCommands::canSaveChanged);
}

// Two quick presses start two creations, each under its own free name.
void MenuCommands::newNote() { create_note(); }
void MenuCommands::newFolder() { create_folder(); }
void MenuCommands::refresh() { refresh_all(); }
void MenuCommands::save() { save_note(); }

void MenuCommands::discoverFiles() {
  if (windows_ != nullptr) windows_->open(QStringLiteral("discovery"));
}

void MenuCommands::importFromObsidian() {
  if (windows_ != nullptr) windows_->open(QStringLiteral("obsidian-import"));
}

void MenuCommands::focusEditor() { emit signals_.focusEditor(); }
void MenuCommands::focusSidebar() { emit signals_.focusSidebar(); }
void MenuCommands::showSettings() { emit signals_.showSettings(); }

QCoro::Task<void> MenuCommands::create_note() {
  const auto& root = state_.root_directory();
  if (!root) co_return;
  QPointer<state::AppState> state(&state_);
  // Always in the root folder, whatever is selected.
  auto made = co_await state_.create_untitled_note(root->id);
  if (!state) co_return;
  if (!made) {
    state_.set_error_message("Failed to create note: " + description_of(made.error()));
    co_return;
  }
  co_await state_.open_note(made->id);
}

QCoro::Task<void> MenuCommands::create_folder() {
  const auto& root = state_.root_directory();
  if (!root) co_return;
  QPointer<state::AppState> state(&state_);
  auto made = co_await state_.create_directory(root->id, new_folder_name);
  if (!state) co_return;
  if (!made) state_.set_error_message("Failed to create folder: " + made.error().description());
}

QCoro::Task<void> MenuCommands::refresh_all() {
  if (!state_.is_initialized()) co_return;
  co_await refresh_notebook(state_);
}

QCoro::Task<void> MenuCommands::save_note() {
  if (!state_.can_save()) co_return;
  co_await state_.save_selected_note(state_.selected_note_content());
}

QCoro::Task<void> refresh_notebook(state::AppState& state) {
  QPointer<state::AppState> alive(&state);
  // Read together; awaited in this order. A failure stops the waiting, and
  // the reloads already running finish on their own.
  auto tree = state.load_tree();
  auto workspaces = state.load_workspaces();
  auto mirrors = state.load_mirrors();
  const bool tree_loaded = (co_await tree).has_value();
  const bool workspaces_loaded = tree_loaded && (co_await workspaces).has_value();
  if (workspaces_loaded) (void)co_await mirrors;
  if (!alive) co_return;
  (void)co_await state.refresh_mirrors();
}

}  // namespace mw::shell
