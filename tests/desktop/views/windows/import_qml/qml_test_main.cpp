// The Import from Obsidian window's views under Qt Quick Test, with every
// module the application's views import registered in each test's engine,
// as the application registers them.

#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

#include "desktop/app/view_modules.hpp"

namespace mw::test::import_qml {

class ImportSetup : public QObject {
  Q_OBJECT

 public:
  // The controls as the application draws them.
  ImportSetup() { qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion"); }

 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) { shell::register_view_modules(*engine); }
};

}  // namespace mw::test::import_qml

QUICK_TEST_MAIN_WITH_SETUP(import_views, mw::test::import_qml::ImportSetup)

#include "qml_test_main.moc"
