// What a Quick Test of the Discover Files window as the application opens
// it stands on: the shell's window registry and its discovery views over
// an application state in a temporary home (its notebook not opened), set
// on the test's engine as the shell sets them.

#include <QCoreApplication>
#include <QDir>
#include <QObject>
#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <optional>

#include "desktop/app/discovery_views.hpp"
#include "desktop/app/window_registry.hpp"
#include "desktop/state/app_state.hpp"

namespace mw::test::discovery_qml {

class DiscoveryWindowHost : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* window READ window NOTIFY windowChanged)

 public:
  explicit DiscoveryWindowHost(QObject* parent = nullptr) : QObject(parent) {
    const std::filesystem::path home = home_.path().toStdString();
    QDir().mkpath(home_.filePath(QStringLiteral("config")));
    state_ = std::make_unique<state::AppState>(state::AppStateOptions{
        .paths = {.home = home, .config_dir = home / "config", .xdg_config_home = std::nullopt}, .testing = true});
  }
  ~DiscoveryWindowHost() override {
    // The windows read the views and the state: they go first.
    windows_.reset();
    views_.reset();
    state_.reset();
  }
  DiscoveryWindowHost(const DiscoveryWindowHost&) = delete;
  DiscoveryWindowHost& operator=(const DiscoveryWindowHost&) = delete;

  // The window open, by the registry's "discovery".
  [[nodiscard]] QObject* window() const { return windows_ ? windows_->window(QStringLiteral("discovery")) : nullptr; }

  // Opens the window as the menu does; false when it could not be built.
  Q_INVOKABLE bool open() {
    if (!windows_) {
      QQmlEngine* engine = qmlEngine(this);
      if (engine == nullptr) return false;
      windows_ = std::make_unique<shell::WindowRegistry>(*engine, nullptr);
      views_ = std::make_unique<shell::DiscoveryViews>(*state_, *windows_);
      engine->rootContext()->setContextProperty(QStringLiteral("discoveryViews"), views_.get());
      connect(windows_.get(), &shell::WindowRegistry::windowOpened, this, &DiscoveryWindowHost::windowChanged);
      connect(windows_.get(), &shell::WindowRegistry::windowClosed, this, &DiscoveryWindowHost::windowChanged);
    }
    return windows_->open(QStringLiteral("discovery"));
  }

 signals:
  void windowChanged();

 private:
  QTemporaryDir home_;
  std::unique_ptr<state::AppState> state_;
  std::unique_ptr<shell::WindowRegistry> windows_;
  std::unique_ptr<shell::DiscoveryViews> views_;
};

void register_discovery_window_host() {
  qmlRegisterType<DiscoveryWindowHost>("Marblewick.DiscoveryTest", 1, 0, "DiscoveryWindowHost");
}

Q_COREAPP_STARTUP_FUNCTION(register_discovery_window_host)

}  // namespace mw::test::discovery_qml

#include "window_host.moc"
