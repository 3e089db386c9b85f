#include "desktop/views/windows/history/qml_types.hpp"

#include <QQmlEngine>
#include <QString>
#include <QUrl>

#include <array>
#include <mutex>

#include "desktop/views/windows/history/version_history_controller.hpp"

namespace mw::views::history {
namespace history_types {

constexpr const char* module_uri = "Marblewick.History";

// The views written in QML, by their file names.
constexpr std::array view_files{"VersionHistoryView", "VersionRow", "VersionDiffView"};

}  // namespace history_types

void register_history_views(QQmlEngine& /*engine*/) {
  static std::once_flag types;
  std::call_once(types, [] {
    // The window's host makes it; QML only reads it and calls its actions.
    qmlRegisterUncreatableType<VersionHistoryController>(history_types::module_uri, 1, 0, "VersionHistoryState",
                                                         QStringLiteral("made by the window's host"));
    for (const char* name : history_types::view_files) {
      qmlRegisterType(QUrl(QStringLiteral("qrc:/views/windows/history/%1.qml").arg(QLatin1String(name))),
                      history_types::module_uri, 1, 0, name);
    }
  });
}

}  // namespace mw::views::history
