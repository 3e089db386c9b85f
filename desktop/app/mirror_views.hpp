#pragma once

// What the File Mirrors window draws from: one window state per opening,
// over the application state's mirrors, picking through Qt's file
// dialogs; Close and Escape close the window.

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

class MirrorViews final : public QObject {
  Q_OBJECT

 public:
  // Both outlive this.
  MirrorViews(state::AppState& state, WindowRegistry& windows, QObject* parent = nullptr);
  ~MirrorViews() override;

  // The window's state, owned by `owner` (the window).
  Q_INVOKABLE QObject* newMirrors(QObject* owner);

 private:
  state::AppState& state_;
  WindowRegistry& windows_;
  std::shared_ptr<views::discovery::FilePicker> picker_;
};

}  // namespace mw::shell
