// The binding tests run with a Qt application object, as the desktop does:
// awaited core calls resume through the event loop of the thread that made
// them.

#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  QCoreApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
