// What a Quick Test of the File Mirrors window as the application opens it
// stands on: the shell's window registry and its mirror views over an
// application state in a temporary home (its notebook not opened), set on
// the test's engine as the shell sets them.

#include <QCoreApplication>
#include <QDir>
#include <QObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>
#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <optional>

#include "desktop/app/mirror_views.hpp"
#include "desktop/app/window_registry.hpp"
#include "desktop/state/app_state.hpp"

namespace mw::test::mirrors_qml {

class MirrorsWindowHost : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* window READ window NOTIFY windowChanged)

 public:
  explicit MirrorsWindowHost(QObject* parent = nullptr) : QObject(parent) {
    const std::filesystem::path home = home_.path().toStdString();
    QDir().mkpath(home_.filePath(QStringLiteral("config")));
    state_ = std::make_unique<state::AppState>(state::AppStateOptions{
        .paths = {.home = home, .config_dir = home / "config", .xdg_config_home = std::nullopt}, .testing = true});
  }
  ~MirrorsWindowHost() override {
    // The windows read the views and the state: they go first.
    windows_.reset();
    views_.reset();
    state_.reset();
  }
  MirrorsWindowHost(const MirrorsWindowHost&) = delete;
  MirrorsWindowHost& operator=(const MirrorsWindowHost&) = delete;

  // The window open, by the registry's "mirrors".
  [[nodiscard]] QObject* window() const { return windows_ ? windows_->window(QStringLiteral("mirrors")) : nullptr; }

  // Opens the window as the menu does; false when it could not be built.
  Q_INVOKABLE bool open() {
    if (!windows_) {
      QQmlEngine* engine = qmlEngine(this);
      if (engine == nullptr) return false;
      windows_ = std::make_unique<shell::WindowRegistry>(*engine, nullptr);
      views_ = std::make_unique<shell::MirrorViews>(*state_, *windows_);
      engine->rootContext()->setContextProperty(QStringLiteral("mirrorViews"), views_.get());
      connect(windows_.get(), &shell::WindowRegistry::windowOpened, this, &MirrorsWindowHost::windowChanged);
      connect(windows_.get(), &shell::WindowRegistry::windowClosed, this, &MirrorsWindowHost::windowChanged);
    }
    return windows_->open(QStringLiteral("mirrors"));
  }

 signals:
  void windowChanged();

 private:
  QTemporaryDir home_;
  std::unique_ptr<state::AppState> state_;
  std::unique_ptr<shell::WindowRegistry> windows_;
  std::unique_ptr<shell::MirrorViews> views_;
};

void register_mirrors_window_host() {
  qmlRegisterType<MirrorsWindowHost>("Marblewick.MirrorsTest", 1, 0, "MirrorsWindowHost");
}

Q_COREAPP_STARTUP_FUNCTION(register_mirrors_window_host)

}  // namespace mw::test::mirrors_qml

#include "window_host.moc"
