/*
 * Publishes the pill's model class and its QML files as one importable module, version 1.0, on the
 * first call in the process.
 */
#include "desktop/views/windows/dictation/qml_types.hpp"

#include <QQmlEngine>
#include <QString>
#include <QUrl>

#include <array>
#include <mutex>

#include "desktop/views/windows/dictation/pill_model.hpp"

namespace mw::views::dictation {
namespace pill_types {

constexpr const char* module_uri = "Marblewick.DictationPill";

// The views written in QML, by their file names.
constexpr std::array view_files{"DictationPillCompact", "DictationPillView", "DictationPillStyle"};

}  // namespace pill_types

void register_dictation_pill_views(QQmlEngine& /*engine*/) {
  static std::once_flag types;
  std::call_once(types, [] {
    // QML can use the type's name and its properties, but trying to create one fails with this
    // message.
    qmlRegisterUncreatableType<DictationPillModel>(pill_types::module_uri, 1, 0, "DictationPillModel",
                                                   QStringLiteral("DictationPillModel is the pill controller's"));
    for (const char* name : pill_types::view_files) {
      // Each name serves as both file and type: "DictationPillView" loads DictationPillView.qml.
      qmlRegisterType(QUrl(QStringLiteral("qrc:/views/windows/dictation/%1.qml").arg(QLatin1String(name))),
                      pill_types::module_uri, 1, 0, name);
    }
  });
}

}  // namespace mw::views::dictation
