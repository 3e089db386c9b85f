#pragma once

// What the Tags and Workspaces windows draw their picker from: one picker
// per showing of a window for a note, over the application state. A change
// that worked is announced to the other views; Done closes the window.

#include <QObject>
#include <QString>

namespace mw::state {
class AppState;
}

namespace mw::shell {

class AppSignals;
class WindowRegistry;

class LabelViews final : public QObject {
  Q_OBJECT

 public:
  // All three outlive this.
  LabelViews(state::AppState& state, AppSignals& announcements, WindowRegistry& windows, QObject* parent = nullptr);

  // A picker of `kind` ("tag" or "workspace") for the note, owned by
  // `owner` (the view it is drawn in); none for another kind or no note.
  Q_INVOKABLE QObject* newPicker(const QString& kind, const QString& noteId, QObject* owner);

 private:
  state::AppState& state_;
  AppSignals& announcements_;
  WindowRegistry& windows_;
};

}  // namespace mw::shell
