#pragma once

// What the Teams window draws from: one teams screen's state per opening,
// over the application state's team provider, reloaded when teams change
// elsewhere; Done closes the window.

#include <QObject>

namespace mw::state {
class AppState;
}

namespace mw::shell {

class WindowRegistry;

class TeamViews final : public QObject {
  Q_OBJECT

 public:
  // Both outlive this.
  TeamViews(state::AppState& state, WindowRegistry& windows, QObject* parent = nullptr);

  // The window's teams screen, owned by `owner` (the window).
  Q_INVOKABLE QObject* newTeams(QObject* owner);

 private:
  state::AppState& state_;
  WindowRegistry& windows_;
};

}  // namespace mw::shell
