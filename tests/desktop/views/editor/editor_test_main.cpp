// The editors' adapters run with a GUI application object, offscreen
// unless a run asks for a display, and with the kit's faces registered as
// the application registers them.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include "desktop/views/kit/font_registry.hpp"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  mw::kit::FontRegistry::application().register_fonts();
  return RUN_ALL_TESTS();
}
