// The desktop application: one per user. A second launch hands its link
// (or a plain "come forward") to the running one and exits.

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QStringList>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>

#include "core/platform/user_paths.hpp"
#include "desktop/app/daemon_handover.hpp"
#include "desktop/app/log.hpp"
#include "desktop/app/shell.hpp"
#include "desktop/app/single_instance.hpp"
#include "desktop/state/local_preferences.hpp"
#include "desktop/state/qt_reachability.hpp"
#include "desktop/views/kit/kit.hpp"
#include "desktop/views/kit/theme.hpp"

namespace {

// The first argument that is one of the application's links.
std::optional<QString> link_argument(const QStringList& arguments) {
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i].startsWith(QLatin1String("marblewick:"))) return arguments[i];
  }
  return std::nullopt;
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

  // The kit's components alone, to look at: no notebook, no other instance.
  if (arguments.contains(QStringLiteral("--kit-gallery"))) {
    QQmlApplicationEngine gallery;
    mw::kit::register_kit(gallery);
    gallery.load(QUrl(QStringLiteral("qrc:/views/kit/Gallery.qml")));
    if (gallery.rootObjects().isEmpty()) return 1;
    return QApplication::exec();
  }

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
