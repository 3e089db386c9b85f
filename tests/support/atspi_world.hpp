#pragma once

// A test executable that lives in an X session of its own: an Xvfb, a
// private session bus and, unless asked otherwise, its accessibility bus,
// all made before the QGuiApplication (which stays on the display it
// opened with), and this process pointed at them for its whole run.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QGuiApplication>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/atspi_session.hpp"

namespace mw::test {

struct AtspiWorld {
  // ":N"; empty when Xvfb is missing or did not start.
  std::string display;
  // Null when the programs are missing.
  AtspiSession* session = nullptr;
  // The session was made without an accessibility bus.
  bool without_accessibility = false;
};

// The body of such an executable's main: makes the session into `world`,
// runs every test under a QGuiApplication on it and ends the session.
inline int run_tests_in_atspi_world(int argc, char** argv, AtspiWorld& world) {
  ::testing::InitGoogleTest(&argc, argv);
  std::unique_ptr<XvfbSession> xvfb;
  std::unique_ptr<AtspiSession> session;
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

// Runs this thread's events (the clipboard answers other clients through
// them) until `done` holds; false once `limit` passed without it.
template <class Predicate>
bool pump_until(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Runs this thread's events for `span`.
inline void pump_for(std::chrono::milliseconds span) {
  const auto until = std::chrono::steady_clock::now() + span;
  pump_until([&] { return std::chrono::steady_clock::now() >= until; }, span + std::chrono::seconds(1));
}

}  // namespace mw::test
