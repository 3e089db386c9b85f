/*
 * Publishes one window's C++ classes and QML files to the QML engine as a single importable
 * module, version 1.0.
 */
#include "desktop/views/windows/conflicts/qml_types.hpp"

#include <QQmlEngine>
#include <QString>
#include <QUrl>

#include <array>
#include <mutex>

#include "desktop/views/windows/conflicts/conflict_texts.hpp"
#include "desktop/views/windows/conflicts/conflicts_controller.hpp"

namespace mw::views::conflicts {
namespace conflict_qml_types {

constexpr const char* module_uri = "Marblewick.Conflicts";

// The views written in QML, by their file names.
constexpr std::array view_files{"ConflictsView", "ConflictRow", "ConflictDetailSheet", "MergeEditor"};

}  // namespace conflict_qml_types

void register_conflict_views(QQmlEngine& /*engine*/) {
  static std::once_flag types;
  // QML type registration is global to the process, not bound to an engine, so a second call with
  // another engine has nothing left to do.
  std::call_once(types, [] {
    const char* uri = conflict_qml_types::module_uri;
    // The window's owner makes them; QML only reads them and calls their
    // actions.
    const QString made_in_cpp = QStringLiteral("made by the conflicts window's owner");
    qmlRegisterUncreatableType<ConflictsController>(uri, 1, 0, "ConflictsState", made_in_cpp);
    qmlRegisterUncreatableType<ConflictRows>(uri, 1, 0, "ConflictRows", made_in_cpp);
    // The factory runs once for each engine that uses the singleton, and that engine then owns and
    // deletes the object.
    qmlRegisterSingletonType<ConflictTexts>(uri, 1, 0, "ConflictTexts",
                                            [](QQmlEngine*, QJSEngine*) -> QObject* { return new ConflictTexts; });
    for (const char* name : conflict_qml_types::view_files) {
      // "ConflictRow" loads ConflictRow.qml and becomes the type ConflictRow, so a renamed file
      // needs its entry in view_files renamed too.
      qmlRegisterType(QUrl(QStringLiteral("qrc:/views/windows/conflicts/%1.qml").arg(QLatin1String(name))), uri, 1, 0,
                      name);
    }
  });
}

}  // namespace mw::views::conflicts
