// The File Mirrors window's views under Qt Quick Test, with the kit, the
// window's module and the modules of the auxiliary window around it
// registered in each test's engine as the application registers them.

#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

#include "desktop/views/kit/kit.hpp"
#include "desktop/views/sheets/notes/qml_types.hpp"
#include "desktop/views/tree/qml_types.hpp"
#include "desktop/views/windows/discovery/qml_types.hpp"
#include "desktop/views/windows/history/qml_types.hpp"
#include "desktop/views/windows/import/qml_types.hpp"
#include "desktop/views/windows/mirrors/qml_types.hpp"
#include "desktop/views/windows/ping/qml_types.hpp"
#include "desktop/views/windows/teams/qml_types.hpp"

namespace mw::test::mirrors_qml {

class MirrorsSetup : public QObject {
  Q_OBJECT

 public:
  // The controls as the application draws them.
  MirrorsSetup() { qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion"); }

 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) {
    kit::register_kit(*engine);
    views::mirrors::register_mirror_views(*engine);
    views::discovery::register_discovery_views(*engine);
    views::import::register_import_views(*engine);
    views::ping::register_ping_views(*engine);
    views::sheets::register_note_sheets(*engine);
    views::tree::register_tree_views(*engine);
    views::history::register_history_views(*engine);
    views::teams::register_team_views(*engine);
  }
};

}  // namespace mw::test::mirrors_qml

QUICK_TEST_MAIN_WITH_SETUP(mirror_views, mw::test::mirrors_qml::MirrorsSetup)

#include "qml_test_main.moc"
