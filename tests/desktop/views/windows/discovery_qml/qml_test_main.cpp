// The Discover Files window's views under Qt Quick Test, with every module
// the application's views import registered in each test's engine, as the
// application registers them.

#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

#include "desktop/app/view_modules.hpp"

namespace mw::test::discovery_qml {

class DiscoverySetup : public QObject {
  Q_OBJECT

 public:
  // The controls as the application draws them.
  DiscoverySetup() { qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion"); }

 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) { shell::register_view_modules(*engine); }
};

}  // namespace mw::test::discovery_qml

QUICK_TEST_MAIN_WITH_SETUP(discovery_views, mw::test::discovery_qml::DiscoverySetup)

#include "qml_test_main.moc"
