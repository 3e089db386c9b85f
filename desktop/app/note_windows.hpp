#pragma once

// The auxiliary windows that show one note (Version History, Tags,
// Workspaces, Note Info) told to the state while they show it, so that a
// deletion of that note from another device waits until the last of them
// lets it go. A window showing its placeholder tells nothing.

#include <QObject>
#include <QString>

#include <map>
#include <set>
#include <string>

namespace mw::state {
class AppState;
}

namespace mw::shell {

class WindowRegistry;

class NoteWindows final : public QObject {
  Q_OBJECT

 public:
  // Both outlive this.
  NoteWindows(state::AppState& state, WindowRegistry& windows, QObject* parent = nullptr);

  // The note window `window_id` shows now; empty when it shows none or is
  // not open.
  [[nodiscard]] std::string note_shown_in(const QString& window_id) const;

 private:
  // The window shows what its note source names now.
  void follow(const QString& window_id);
  void follow_all();
  void let_go(const QString& window_id);

  state::AppState& state_;
  WindowRegistry& windows_;
  // The note windows open, and the note each of them shows.
  std::set<QString> open_;
  std::map<QString, std::string> shown_;
};

}  // namespace mw::shell
