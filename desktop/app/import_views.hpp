#pragma once

// What the Import from Obsidian window draws from: one wizard per opening,
// over the application state's core and Qt's folder dialog; Cancel on the
// first step and Done on the last close the window.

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

class ImportViews final : public QObject {
  Q_OBJECT

 public:
  // Both outlive this.
  ImportViews(state::AppState& state, WindowRegistry& windows, QObject* parent = nullptr);
  ~ImportViews() override;

  // The wizard, owned by `owner` (the window).
  Q_INVOKABLE QObject* newObsidianImport(QObject* owner);

 private:
  state::AppState& state_;
  WindowRegistry& windows_;
  std::shared_ptr<views::discovery::FilePicker> picker_;
};

}  // namespace mw::shell
