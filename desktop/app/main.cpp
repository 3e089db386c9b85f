// The desktop application: one per user. A second launch hands its link
// (or a plain "come forward") to the running one and exits.

#include <QApplication>
#include <QDeadlineTimer>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QSettings>
#include <QStringList>
#include <QSystemTrayIcon>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "core/platform/user_paths.hpp"
#include "desktop/app/daemon_handover.hpp"
#include "desktop/app/editor_gallery.hpp"
#include "desktop/app/log.hpp"
#include "desktop/app/shell.hpp"
#include "desktop/app/single_instance.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/local_preferences.hpp"
#include "desktop/state/qt_reachability.hpp"
#include "desktop/views/editor/note_editor_controller.hpp"
#include "desktop/views/kit/theme.hpp"

namespace {

// The first argument that is one of the application's links.
std::optional<QString> link_argument(const QStringList& arguments) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i].startsWith(QLatin1String("marblewick:"))) return arguments[i];
  }
  return std::nullopt;
}

// The kit's components to look at, and an editor page that opens a note of
// the notebook by its id. No other instance is asked or told; a notebook
// that does not open leaves the components as they are and the editor page
// saying why.
int run_kit_gallery(const mw::platform::UserPaths& paths, bool uitesting) {
  mw::state::QtReachability reachability;
  auto state = std::make_unique<mw::state::AppState>(
      mw::state::AppStateOptions{.paths = paths, .reachability = &reachability, .uitesting = uitesting});
  std::unique_ptr<QSettings> preferences;
  if (const auto file = mw::state::LocalPreferences::file_in(paths)) {
    preferences = std::make_unique<QSettings>(QString::fromStdString(file->string()), QSettings::IniFormat);
  }
  auto gallery = std::make_unique<mw::shell::EditorGallery>(*state, preferences.get(),
                                                            paths.config_dir.value_or(std::filesystem::path()));
  auto engine = std::make_unique<QQmlApplicationEngine>();
  if (mw::shell::load_kit_gallery(*engine, *gallery) == nullptr) return 1;
  state->initialize();

  const int code = QApplication::exec();
  const bool held_notebook = state->is_initialized();
  // The open note's unsaved edits are written while the notebook is there.
  gallery->close_editor();
  QDeadlineTimer patience(std::chrono::seconds(30));
  while (mw::views::editor::NoteEditorController::closing_saves_in_flight() > 0 && !patience.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  if (mw::views::editor::NoteEditorController::closing_saves_in_flight() > 0) {
    mw::shell::shell_log().warn("The open note's last edits were still being saved when the gallery quit");
  }
  state->stop_all_timers_and_tasks();
  state->stop_mirror_source_watcher();
  // The window reads the gallery, the gallery's editor the state.
  engine.reset();
  gallery.reset();
  state.reset();
  // The start-up stopped the daemon: it takes the notebook back, as after
  // the application itself. A notebook another program held stays theirs
  // to hand over.
  if (!uitesting && held_notebook) (void)mw::shell::hand_over_at_quit({.paths = paths});
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Marblewick"));
  QApplication::setDesktopFileName(QStringLiteral("marblewick"));
  QQuickStyle::setStyle(QStringLiteral("Fusion"));
  const QStringList arguments = QApplication::arguments();
  const auto link = link_argument(arguments);

  const auto paths = mw::platform::UserPaths::from_environment();
  const bool uitesting = mw::state::ui_testing_launch(arguments);
  if (const auto store = mw::state::LocalPreferences::file_in(paths)) {
    mw::kit::ThemeManager::use_store_for_shared(QString::fromStdString(store->string()));
  }

  if (arguments.contains(QStringLiteral("--kit-gallery"))) return run_kit_gallery(paths, uitesting);

  // A running instance takes the launch over: its link, or just a raise.
  mw::shell::SingleInstance instance({.paths = paths});
  if (!uitesting) {
    const QString message =
        link ? mw::shell::SingleInstance::open_message(*link) : mw::shell::SingleInstance::raise_message();
    if (instance.try_hand_off(message)) return 0;
    if (!instance.listen()) mw::shell::shell_log().warn("Later launches cannot hand over to this one");
  }

  mw::state::QtReachability reachability;
  mw::shell::ShellOptions options{
      .state = {.paths = paths, .reachability = &reachability, .uitesting = uitesting},
      .hand_off_to_holder = [&instance] { return instance.try_hand_off(mw::shell::SingleInstance::raise_message()); },
      .cloud_endpoint = mw::services::endpoint_from_environment(std::nullopt)};
  QQmlApplicationEngine engine;
  auto shell = std::make_unique<mw::shell::Shell>(std::move(options), engine);
  QObject::connect(&instance, &mw::shell::SingleInstance::raiseRequested, shell.get(),
                   &mw::shell::Shell::bringMainWindowToFront);
  QObject::connect(&instance, &mw::shell::SingleInstance::urlReceived, shell.get(),
                   [&shell](const QString& url) { shell->open_url(url); });
  // With a tray the application lives on when its windows close.
  QApplication::setQuitOnLastWindowClosed(!QSystemTrayIcon::isSystemTrayAvailable());
  QObject::connect(&application, &QCoreApplication::aboutToQuit, shell.get(), [&shell] { shell->will_terminate(); });
  if (!shell->start()) return 1;
  if (link) shell->open_url(*link);

  const int code = QApplication::exec();
  shell->save_unsaved_note();
  // The notebook is let go first; then the daemon takes it over.
  shell.reset();
  if (!uitesting) (void)mw::shell::hand_over_at_quit({.paths = paths});
  return code;
}
