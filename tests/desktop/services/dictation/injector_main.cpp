// The injector's tests run with a QGuiApplication on an X server of their
// own, as the application runs in an X11 session: the clipboard is Qt's, and
// a QGuiApplication stays on the display it opened with. So the server, the
// session bus and the accessibility bus are made here, before it, for the
// whole process. With MW_INJECTOR_WITHOUT_ACCESSIBILITY set the session bus
// has no accessibility bus.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdlib>
#include <memory>

#include "tests/desktop/services/dictation/injector_world.hpp"

namespace mw::test {
namespace {
InjectorWorld world;
}  // namespace

const InjectorWorld& injector_world() { return world; }

}  // namespace mw::test

int main(int argc, char** argv) {
  using namespace mw::test;
  ::testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<XvfbSession> xvfb;
  std::unique_ptr<AtspiSession> session;
  world.without_accessibility = std::getenv(injector_without_accessibility_variable) != nullptr;
  if (!GTEST_FLAG_GET(list_tests) && XvfbSession::installed() && AtspiSession::installed()) {
    xvfb = std::make_unique<XvfbSession>();
    session = std::make_unique<AtspiSession>(!world.without_accessibility);
    if (!xvfb->display().empty() && session->ok()) {
      world.display = xvfb->display();
      world.session = session.get();
      ::setenv("DISPLAY", world.display.c_str(), 1);
      ::setenv("QT_QPA_PLATFORM", "xcb", 1);
      // Every bus this process asks is the session's (the accessibility
      // bus is found through it), never the user's.
      ::setenv("DBUS_SESSION_BUS_ADDRESS", session->session_bus_address().c_str(), 1);
      ::unsetenv("AT_SPI_BUS_ADDRESS");
      ::setenv("HOME", session->home().c_str(), 1);
      ::setenv("XDG_RUNTIME_DIR", session->runtime_dir().c_str(), 1);
    }
  }
  if (world.display.empty()) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int result = 0;
  {
    QGuiApplication application(argc, argv);
    result = RUN_ALL_TESTS();
  }
  return result;
}
