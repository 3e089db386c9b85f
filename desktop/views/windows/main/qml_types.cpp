/*
 * Registers the main window's QML views under one module, by file name, once for the whole
 * process.
 */
#include "desktop/views/windows/main/qml_types.hpp"

#include <QQmlEngine>
#include <QString>
#include <QUrl>

#include <array>
#include <mutex>

namespace mw::views::main_window {
namespace {

constexpr const char* main_window_module_uri = "Marblewick.MainWindow";

// The views written in QML in desktop/views/windows/main, by their file names.
constexpr std::array main_window_view_files{
    "MainContent",         "MainToolbar",         "MainWindowAlerts",  "LabelCreationSheet",
    "SettingsStandIn",     "SettingsPaneStack",   "ConflictSheet", "MainSettingsTabList",
    "SidebarNotesContent", "NoteDetailContent",
};

}  // namespace

void register_main_window_views(QQmlEngine& /*engine*/) {
  static std::once_flag types;
  // qmlRegisterType is process-wide, so the engine goes unused and later calls do nothing.
  std::call_once(types, [] {
    for (const char* name : main_window_view_files) {
      // Each name serves twice: "MainToolbar" loads MainToolbar.qml and is also the QML type name.
      qmlRegisterType(QUrl(QStringLiteral("qrc:/views/windows/main/%1.qml").arg(QLatin1String(name))),
                      main_window_module_uri, 1, 0, name);
    }
  });
}

}  // namespace mw::views::main_window
