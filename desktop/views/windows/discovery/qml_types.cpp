/*
 * Makes the window's C++ classes and QML views available under one import, at version 1.0. QML can
 * name the model and the list but not create them; the tracking methods come as a singleton.
 */
#include "desktop/views/windows/discovery/qml_types.hpp"

#include <QQmlEngine>
#include <QString>
#include <QUrl>

#include <array>
#include <mutex>

#include "desktop/views/windows/discovery/discovery_window_model.hpp"
#include "desktop/views/windows/discovery/tracking_methods_object.hpp"

namespace mw::views::discovery {
namespace discovery_types {

constexpr const char* module_uri = "Marblewick.Discovery";

// The views written in QML, by their file names.
constexpr std::array view_files{"DiscoveryView", "DiscoveredFileRow", "TrackingMethodSheet", "TrackingMethodRow"};

}  // namespace discovery_types

void register_discovery_views(QQmlEngine& /*engine*/) {
  static std::once_flag types;
  // QML types are registered for the process, not for one engine, so a call for a second engine
  // adds nothing.
  std::call_once(types, [] {
    qmlRegisterUncreatableType<DiscoveryWindowModel>(discovery_types::module_uri, 1, 0, "DiscoveryWindowModel",
                                                     QStringLiteral("DiscoveryWindowModel is made by the application"));
    qmlRegisterUncreatableType<DiscoveredFileList>(discovery_types::module_uri, 1, 0, "DiscoveredFileList",
                                                   QStringLiteral("DiscoveredFileList is the window model's"));
    // The callback runs when an engine first needs the singleton, and that engine then owns the
    // object.
    qmlRegisterSingletonType<TrackingMethodsObject>(
        discovery_types::module_uri, 1, 0, "TrackingMethods",
        [](QQmlEngine*, QJSEngine*) -> QObject* { return new TrackingMethodsObject(); });
    // Each name is both the QML type and the file: "DiscoveryView" loads
    // qrc:/views/windows/discovery/DiscoveryView.qml.
    for (const char* name : discovery_types::view_files) {
      qmlRegisterType(QUrl(QStringLiteral("qrc:/views/windows/discovery/%1.qml").arg(QLatin1String(name))),
                      discovery_types::module_uri, 1, 0, name);
    }
  });
}

}  // namespace mw::views::discovery
