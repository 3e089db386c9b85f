// The version history and sync conflicts views under Qt Quick Test, with
// the kit and both modules registered in each test's engine as the
// application registers them.

#include <QObject>
#include <QQmlEngine>
#include <QtQuickTest>

#include "desktop/views/kit/kit.hpp"
#include "desktop/views/windows/conflicts/qml_types.hpp"
#include "desktop/views/windows/history/qml_types.hpp"

namespace {

class HistorySetup : public QObject {
  Q_OBJECT

 public:
  // The controls as the application draws them.
  HistorySetup() { qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion"); }

 public slots:
  void qmlEngineAvailable(QQmlEngine* engine) {
    mw::kit::register_kit(*engine);
    mw::views::history::register_history_views(*engine);
    mw::views::conflicts::register_conflict_views(*engine);
  }
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(history_views, HistorySetup)

#include "qml_test_main.moc"
