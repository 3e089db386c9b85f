/*
 * Makes the import wizard's classes and views known to QML under one module name. Registration is
 * global to the process, so the engine passed in is not used.
 */
#include "desktop/views/windows/import/qml_types.hpp"

#include <QQmlEngine>
#include <QString>
#include <QUrl>

#include <array>
#include <mutex>

#include "desktop/views/windows/import/obsidian_import_model.hpp"

namespace mw::views::import {
namespace import_types {

constexpr const char* module_uri = "Marblewick.Import";
// The views written in QML, by their file names.
constexpr std::array view_files{"ObsidianImportSheet", "ObsidianFileRow", "ImportMethodRow", "ImportOptionRow"};

}  // namespace import_types

void register_import_views(QQmlEngine& /*engine*/) {
  static std::once_flag types;
  // Later calls, for instance with a second engine, skip the whole block.
  std::call_once(types, [] {
    // QML can name the type and read its properties but cannot create one; trying gives this
    // message.
    qmlRegisterUncreatableType<ObsidianImportModel>(import_types::module_uri, 1, 0, "ObsidianImportModel",
                                                    QStringLiteral("ObsidianImportModel is made by the application"));
    qmlRegisterUncreatableType<ObsidianFileList>(import_types::module_uri, 1, 0, "ObsidianFileList",
                                                 QStringLiteral("ObsidianFileList is the wizard's"));
    // Each name serves as both the file name and the QML type name, so the two must match.
    for (const char* name : import_types::view_files) {
      qmlRegisterType(QUrl(QStringLiteral("qrc:/views/windows/import/%1.qml").arg(QLatin1String(name))),
                      import_types::module_uri, 1, 0, name);
    }
  });
}

}  // namespace mw::views::import
