// What a Quick Test of the File Mirrors window stands on: the window model
// over an application state started on the real core in a temporary home,
// with the daemon's service calls kept in memory, a scripted picker, a
// hand-moved clock and a folder of its own for sources and targets.

#include <QCoreApplication>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/ffi/daemon_service.hpp"
#include "core/platform/sleeper.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/views/windows/discovery/file_picker.hpp"
#include "desktop/views/windows/mirrors/mirrors_window_model.hpp"
#include "tests/support/files.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/memory_service_manager.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::test::mirrors_qml {

namespace fs = std::filesystem;

class MirrorsHost : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* model READ model CONSTANT)
  Q_PROPERTY(int closed READ closed NOTIFY closedChanged)

 public:
  explicit MirrorsHost(QObject* parent = nullptr) : QObject(parent) {
    ffi::use_daemon_service_parts(&daemon_parts_);
    state_ = std::make_unique<state::AppState>(state::AppStateOptions{
        .paths = paths(), .clock = &clock_, .sleeper = &platform::machine_sleeper(), .testing = true});
    model_ = std::make_unique<views::mirrors::MirrorsWindowModel>(views::mirrors::MirrorsWindowOptions{
        .state = state_.get(), .picker = picker_, .on_close = [this] {
          ++closed_;
          emit closedChanged();
        }});
  }
  ~MirrorsHost() override {
    model_.reset();
    state_.reset();
    // The waits the state stopped as it went resume through the event loop
    // and end there; without this turn of the loop their frames would stay.
    QCoreApplication::sendPostedEvents();
    ffi::use_daemon_service_parts(nullptr);
  }
  MirrorsHost(const MirrorsHost&) = delete;
  MirrorsHost& operator=(const MirrorsHost&) = delete;

  [[nodiscard]] QObject* model() const { return model_.get(); }
  [[nodiscard]] int closed() const noexcept { return closed_; }

  // Opens the notebook; true once the state is initialised.
  Q_INVOKABLE bool start() {
    QCoro::waitFor(state_->initialize());
    return state_->is_initialized();
  }
  // A file under the host's own folder, written; its absolute path.
  Q_INVOKABLE QString plant(const QString& relative, const QString& text) {
    const fs::path path = work_path() / relative.toStdString();
    fs::create_directories(path.parent_path());
    write_file(path, text.toStdString());
    return QString::fromStdString(path.string());
  }
  Q_INVOKABLE QString pathOf(const QString& relative) const {
    return QString::fromStdString((work_path() / relative.toStdString()).string());
  }
  // A mirror made in the core, the target's folder made first.
  Q_INVOKABLE bool makeMirror(const QString& source, const QString& target) {
    fs::create_directories(fs::path(target.toStdString()).parent_path());
    auto made = QCoro::waitFor(state_->core().create_mirror(source.toStdString(), target.toStdString()));
    return made.has_value();
  }
  Q_INVOKABLE bool exists(const QString& path) const { return fs::exists(path.toStdString()); }
  Q_INVOKABLE QString read(const QString& path) const {
    return fs::exists(path.toStdString()) ? QString::fromStdString(read_file(path.toStdString())) : QString();
  }

 signals:
  void closedChanged();

 private:
  [[nodiscard]] fs::path home() const { return fs::path(home_.path().toStdString()); }
  [[nodiscard]] fs::path work_path() const { return fs::path(work_.path().toStdString()); }
  [[nodiscard]] platform::UserPaths paths() const { return user_paths(home(), home() / "config"); }

  QTemporaryDir home_;
  // Nothing reaches this user's own home, configuration or session bus.
  ScopedEnv home_env_{"HOME", home_.path().toStdString()};
  ScopedEnv config_env_{"MARBLEWICK_CONFIG_DIR", (home() / "config").string()};
  ScopedEnv xdg_config_env_{"XDG_CONFIG_HOME", (home() / "xdg").string()};
  ScopedEnv no_session_bus_{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
  QTemporaryDir work_;
  ManualClock clock_;
  MemoryServiceManager daemon_manager_{true};
  ffi::DaemonServiceParts daemon_parts_{.manager = daemon_manager_,
                                        .paths = paths(),
                                        .sources = {.override_value = (home() / "bin/marblewick-daemon").string(),
                                                    .current_executable = std::unexpected(Error::io("not consulted")),
                                                    .working_directory = home()}};
  std::shared_ptr<views::discovery::ScriptedFilePicker> picker_ =
      std::make_shared<views::discovery::ScriptedFilePicker>();
  std::unique_ptr<state::AppState> state_;
  std::unique_ptr<views::mirrors::MirrorsWindowModel> model_;
  int closed_ = 0;
};

void register_mirrors_host() { qmlRegisterType<MirrorsHost>("Marblewick.MirrorsTest", 1, 0, "MirrorsHost"); }

Q_COREAPP_STARTUP_FUNCTION(register_mirrors_host)

}  // namespace mw::test::mirrors_qml

#include "mirrors_host.moc"
