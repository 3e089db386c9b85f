// The dictation pill's views under Qt Quick Test, with every module the
// application's views import registered in each test's engine, as the
// application registers them.

#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

#include "desktop/app/view_modules.hpp"

namespace mw::test::dictation_pill_qml {

class PillSetup : public QObject {
  Q_OBJECT

 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) { shell::register_view_modules(*engine); }
};

}  // namespace mw::test::dictation_pill_qml

QUICK_TEST_MAIN_WITH_SETUP(dictation_pill, mw::test::dictation_pill_qml::PillSetup)

#include "qml_test_main.moc"
