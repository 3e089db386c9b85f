#pragma once

// What the Discover Files window draws from: one window state per
// opening, tracking through the application state and picking through
// Qt's file dialogs; Cancel, and tracking that registered a file, close
// the window.

#include <QObject>

#include <memory>

namespace mw::state {
class AppState;
}

namespace mw::views::discovery {
class FilePicker;
}

namespace mw::shell {

class WindowRegistry;

class DiscoveryViews final : public QObject {
  Q_OBJECT

 public:
  // Both outlive this.
  DiscoveryViews(state::AppState& state, WindowRegistry& windows, QObject* parent = nullptr);
  ~DiscoveryViews() override;

  // The window's state, owned by `owner` (the window).
  Q_INVOKABLE QObject* newDiscovery(QObject* owner);

 private:
  state::AppState& state_;
  WindowRegistry& windows_;
  std::shared_ptr<views::discovery::FilePicker> picker_;
};

}  // namespace mw::shell
