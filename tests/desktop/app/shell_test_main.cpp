// The shell's tests run with a widget application object, as the desktop
// does: the tray falls back to widgets, and awaited core calls resume
// through the event loop of the thread that made them.

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Offscreen unless a test run asks for a display: the listing of the
  // tests has no desktop either.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
