/*
 * Makes the File Mirrors types known to QML under one module, version 1.0. Two C++ types are
 * registered so that QML can name them but not create them, and each listed view becomes a QML
 * type loaded from its resource file.
 */
#include "desktop/views/windows/mirrors/qml_types.hpp"

#include <QQmlEngine>
#include <QString>
#include <QUrl>

#include <array>
#include <mutex>

#include "desktop/views/windows/mirrors/mirrors_window_model.hpp"

namespace mw::views::mirrors {
namespace mirror_types {

constexpr const char* module_uri = "Marblewick.Mirrors";

// The views written in QML, by their file names.
constexpr std::array view_files{"MirrorsView", "MirrorRow", "MirrorDetailView", "CreateMirrorSheet"};

}  // namespace mirror_types

void register_mirror_views(QQmlEngine& /*engine*/) {
  static std::once_flag types;
  // Type registration belongs to the process and not to an engine, so a second call, even with
  // another engine, registers nothing more.
  std::call_once(types, [] {
    qmlRegisterUncreatableType<MirrorsWindowModel>(mirror_types::module_uri, 1, 0, "MirrorsWindowModel",
                                                   QStringLiteral("MirrorsWindowModel is made by the application"));
    qmlRegisterUncreatableType<MirrorList>(mirror_types::module_uri, 1, 0, "MirrorList",
                                           QStringLiteral("MirrorList is the window model's"));
    for (const char* name : mirror_types::view_files) {
      // The name serves as both file and type: "MirrorRow" loads
      // qrc:/views/windows/mirrors/MirrorRow.qml and is written MirrorRow in QML.
      qmlRegisterType(QUrl(QStringLiteral("qrc:/views/windows/mirrors/%1.qml").arg(QLatin1String(name))),
                      mirror_types::module_uri, 1, 0, name);
    }
  });
}

}  // namespace mw::views::mirrors
