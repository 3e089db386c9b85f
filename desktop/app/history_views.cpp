/*
 * Builds, on request from QML, the controllers for a note's version history and for conflicts,
 * both over the application state's note history. What they report comes back through closures: a
 * restore opens the note again, and conflict events go to the handlers stored by
 * set_conflict_actions() and set_on_note_resolved().
 */
#include "desktop/app/history_views.hpp"

#include <QPointer>

#include <utility>

#include "desktop/app/window_registry.hpp"
#include "desktop/models/note.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/views/windows/conflicts/conflicts_controller.hpp"
#include "desktop/views/windows/history/version_history_controller.hpp"

namespace mw::shell {

HistoryViews::HistoryViews(state::AppState& state, WindowRegistry& windows, QObject* parent)
    : QObject(parent), state_(state), windows_(windows) {}

QObject* HistoryViews::newVersionHistory(const QString& noteId, QObject* owner) {
  if (noteId.isEmpty()) return nullptr;
  // The controller belongs to the owner, so a restore may come after the state is gone; it then
  // does nothing.
  QPointer<state::AppState> state(&state_);
  models::Note note;
  // Only the id is filled in; the note's other fields keep their defaults.
  note.id = noteId.toStdString();
  return new views::history::VersionHistoryController(
      note, state_.note_history(),
      [state](const models::Note& restored) {
        // The editor shows the restored text once the note is read again.
        if (state) (void)state->open_note(restored.id);
      },
      windows_.closer(QStringLiteral("version-history")), views::sheets::NoteInfoDates(), owner);
}

QObject* HistoryViews::newConflicts(QObject* owner) {
  auto* controller = new views::conflicts::ConflictsController(
      state_.note_history(),
      [this] {
        // The handler is looked up when called, so one set later also serves a controller already
        // open. Calling an empty std::function would throw, hence the check.
        if (conflicts_dismissed_) conflicts_dismissed_();
      },
      [this] {
        if (conflict_resolved_) conflict_resolved_();
      },
      views::sheets::NoteInfoDates(), owner);
  connect(controller, &views::conflicts::ConflictsController::noteResolved, this, [this](const QString& note_id) {
    if (note_resolved_) note_resolved_(note_id.toStdString());
  });
  return controller;
}

void HistoryViews::set_on_note_resolved(std::function<void(const std::string& note_id)> on_note_resolved) {
  note_resolved_ = std::move(on_note_resolved);
}

void HistoryViews::set_conflict_actions(std::function<void()> on_dismiss, std::function<void()> on_resolved) {
  conflicts_dismissed_ = std::move(on_dismiss);
  conflict_resolved_ = std::move(on_resolved);
}

}  // namespace mw::shell
