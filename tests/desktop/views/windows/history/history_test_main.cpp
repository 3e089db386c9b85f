// The history and conflict views' tests run with a GUI application object,
// offscreen unless a run asks for a display: awaited calls resume through
// its event loop.

#include <gtest/gtest.h>

#include <QGuiApplication>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion");
  QGuiApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
