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
#include "desktop/app/shell.hpp"
#include "desktop/state/qt_reachability.hpp"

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

  mw::state::QtReachability reachability;
  mw::shell::ShellOptions options{.state = {.paths = mw::platform::UserPaths::from_environment(),
                                            .reachability = &reachability,
                                            .uitesting = mw::state::ui_testing_launch(arguments)}};
  QQmlApplicationEngine engine;
  auto shell = std::make_unique<mw::shell::Shell>(std::move(options), engine);
  // With a tray the application lives on when its windows close.
  QApplication::setQuitOnLastWindowClosed(!QSystemTrayIcon::isSystemTrayAvailable());
  QObject::connect(&application, &QCoreApplication::aboutToQuit, shell.get(), [&shell] { shell->will_terminate(); });
  if (!shell->start()) return 1;
  if (link) shell->open_url(*link);

  const int code = QApplication::exec();
  // The notebook is let go before the process ends.
  shell.reset();
  return code;
}
