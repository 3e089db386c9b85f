// The Teams window's views under Qt Quick Test, with the kit and the
// window's module registered in each test's engine as the application
// registers them.

#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

#include "desktop/views/kit/kit.hpp"
#include "desktop/views/tree/qml_types.hpp"
#include "desktop/views/windows/teams/qml_types.hpp"

namespace mw::test::team_qml {

class TeamsSetup : public QObject {
  Q_OBJECT

 public:
  // The controls as the application draws them.
  TeamsSetup() { qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion"); }

 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) {
    kit::register_kit(*engine);
    views::tree::register_tree_views(*engine);
    views::teams::register_team_views(*engine);
  }
};

}  // namespace mw::test::team_qml

QUICK_TEST_MAIN_WITH_SETUP(team_views, mw::test::team_qml::TeamsSetup)

#include "qml_test_main.moc"
