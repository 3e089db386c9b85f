#pragma once

// What the Version History window and the main window's conflict sheet draw
// from: one state per showing, over the application state. A restored note
// is opened again so the editor shows it; Done closes the window.

#include <QObject>
#include <QString>

#include <functional>
#include <string>

namespace mw::state {
class AppState;
}

namespace mw::shell {

class WindowRegistry;

class HistoryViews final : public QObject {
  Q_OBJECT

 public:
  // Both outlive this.
  HistoryViews(state::AppState& state, WindowRegistry& windows, QObject* parent = nullptr);

  // The version history of the note, owned by `owner` (the view it is
  // drawn in); none without a note.
  Q_INVOKABLE QObject* newVersionHistory(const QString& noteId, QObject* owner);
  // The unresolved conflicts, owned by `owner`; Done and each resolution
  // run the actions the main window set.
  Q_INVOKABLE QObject* newConflicts(QObject* owner);
  void set_conflict_actions(std::function<void()> on_dismiss, std::function<void()> on_resolved);
  // Run with the note of each conflict resolved there.
  void set_on_note_resolved(std::function<void(const std::string& note_id)> on_note_resolved);

 private:
  state::AppState& state_;
  WindowRegistry& windows_;
  std::function<void()> conflicts_dismissed_;
  std::function<void()> conflict_resolved_;
  std::function<void(const std::string&)> note_resolved_;
};

}  // namespace mw::shell
