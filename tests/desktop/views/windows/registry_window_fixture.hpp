#pragma once

// What a Quick Test of an auxiliary window, as the application opens it,
// stands on: the shell's window registry and the window's views over an
// application state in a temporary home (its notebook not opened), set on
// the test's engine under the name the shell gives them. A host QObject
// holds one and forwards `window()` and `open()`.

#include <QDir>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "desktop/app/window_registry.hpp"
#include "desktop/state/app_state.hpp"

namespace mw::test {

class RegistryWindowFixture {
 public:
  using MakeViews = std::function<std::unique_ptr<QObject>(state::AppState&, shell::WindowRegistry&)>;

  // `window_id`: the registry's; `views_name`: the context property the
  // window's QML reads its views from.
  RegistryWindowFixture(QString window_id, QString views_name, MakeViews make_views)
      : window_id_(std::move(window_id)), views_name_(std::move(views_name)), make_views_(std::move(make_views)) {
    const std::filesystem::path home = home_.path().toStdString();
    QDir().mkpath(home_.filePath(QStringLiteral("config")));
    state_ = std::make_unique<state::AppState>(state::AppStateOptions{
        .paths = {.home = home, .config_dir = home / "config", .xdg_config_home = std::nullopt}, .testing = true});
  }
  ~RegistryWindowFixture() {
    // The windows read the views and the state: they go first.
    windows_.reset();
    views_.reset();
    state_.reset();
  }
  RegistryWindowFixture(const RegistryWindowFixture&) = delete;
  RegistryWindowFixture& operator=(const RegistryWindowFixture&) = delete;

  [[nodiscard]] QObject* window() const { return windows_ ? windows_->window(window_id_) : nullptr; }

  // Opens the window as the menu does, on `host`'s engine; `changed` is
  // called whenever it opens or closes. False when it could not be built.
  bool open(QObject& host, const std::function<void()>& changed) {
    if (!windows_) {
      QQmlEngine* engine = qmlEngine(&host);
      if (engine == nullptr) return false;
      windows_ = std::make_unique<shell::WindowRegistry>(*engine, nullptr);
      views_ = make_views_(*state_, *windows_);
      engine->rootContext()->setContextProperty(views_name_, views_.get());
      QObject::connect(windows_.get(), &shell::WindowRegistry::windowOpened, &host, changed);
      QObject::connect(windows_.get(), &shell::WindowRegistry::windowClosed, &host, changed);
    }
    return windows_->open(window_id_);
  }

 private:
  QString window_id_;
  QString views_name_;
  MakeViews make_views_;
  QTemporaryDir home_;
  std::unique_ptr<state::AppState> state_;
  std::unique_ptr<shell::WindowRegistry> windows_;
  std::unique_ptr<QObject> views_;
};

}  // namespace mw::test
