#include "desktop/app/menu_commands.hpp"

#include <QPointer>

#include <QCoro/QCoroSignal>

#include "desktop/views/windows/main/creation_flows.hpp"

namespace mw::shell {

MenuCommands::MenuCommands(state::AppState& state, AppSignals& announcements, WindowRegistry* windows, QObject* parent)
    : QObject(parent), state_(state), signals_(announcements), windows_(windows) {
  connect(&state_, &state::AppState::isInitializedChanged, this, &MenuCommands::canRefreshChanged);
  connect(&state_, &state::AppState::canSaveChanged, this, &MenuCommands::canSaveChanged);
}

// Two quick presses start two creations, each under its own free name.
void MenuCommands::newNote() { create_note(); }
void MenuCommands::newFolder() { create_folder(); }
void MenuCommands::refresh() { refresh_all(); }

void MenuCommands::discoverFiles() {
  if (windows_ != nullptr) windows_->open(QStringLiteral("discovery"));
}

void MenuCommands::openWindow(const QString& id) {
  if (id == QLatin1String("version-history")) {
    emit signals_.versionHistoryRequested();
    return;
  }
  if (id == QLatin1String("tags")) {
    state_.set_editing_tags_for_note_id(state_.selected_note_id());
  } else if (id == QLatin1String("workspaces")) {
    state_.set_editing_workspaces_for_note_id(state_.selected_note_id());
  }
  if (windows_ != nullptr) windows_->open(id);
}

void MenuCommands::importFromObsidian() {
  if (windows_ != nullptr) windows_->open(QStringLiteral("obsidian-import"));
}

void MenuCommands::focusEditor() { emit signals_.focusEditor(); }
void MenuCommands::focusSidebar() { emit signals_.focusSidebar(); }
void MenuCommands::showSettings() { emit signals_.showSettings(); }

// The main window's own flows: always in the root folder, whatever is
// selected; a name taken meanwhile passed over for the next.
QCoro::Task<void> MenuCommands::create_note() {
  QPointer<MenuCommands> self(this);
  const int ticket = ++new_notes_asked_;
  emit signals_.newNoteStarted(ticket);
  std::optional<std::string> before = state_.selected_note_id();
  while (new_notes_made_ != ticket - 1) {
    co_await qCoro(&signals_, &AppSignals::focusNewNote);
    if (!self) co_return;
  }
  // The note an earlier press opened after this one was no choice of the
  // user's: this note replaces it.
  if (new_note_opened_ && asked_before_opened_ >= ticket) before = new_note_opened_;
  const auto made = co_await views::main_window::create_new_note(state_, before);
  if (!self) co_return;
  ++new_notes_made_;
  new_note_opened_ = made.opened ? std::optional<std::string>(made.id) : std::nullopt;
  asked_before_opened_ = new_notes_asked_;
  // The new note's text takes the keys held meanwhile and those typed next,
  // once it has its text.
  emit signals_.focusNewNote(made.opened, QString::fromStdString(made.id), ticket);
}

QCoro::Task<void> MenuCommands::create_folder() { co_await views::main_window::create_new_folder(state_); }

QCoro::Task<void> MenuCommands::refresh_all() {
  if (!state_.is_initialized()) co_return;
  co_await refresh_notebook(state_);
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
