// The kit's QML components under Qt Quick Test, with the kit registered in
// each test's engine as the application registers it.

#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

#include "desktop/views/kit/kit.hpp"

class KitSetup : public QObject {
  Q_OBJECT

 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) { mw::kit::register_kit(*engine); }
};

QUICK_TEST_MAIN_WITH_SETUP(kit, KitSetup)

#include "qml_test_main.moc"
