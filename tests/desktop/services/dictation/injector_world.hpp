#pragma once

// The X session the injector's tests share: made by their main before the
// QGuiApplication (which stays on one display), for the whole process.

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/atspi_world.hpp"

namespace mw::test {

inline constexpr char injector_without_accessibility_variable[] = "MW_INJECTOR_WITHOUT_ACCESSIBILITY";

using InjectorWorld = AtspiWorld;

const InjectorWorld& injector_world();

// A test in the shared session; skipped only where Xvfb or the bus
// programs are missing.
class InjectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbSession::installed() || !program_on_path("xdotool") || !AtspiSession::installed()) {
      GTEST_SKIP() << "Xvfb, xdotool, dbus-daemon, dbus-send or at-spi-bus-launcher is not installed";
    }
    ASSERT_FALSE(injector_world().display.empty()) << "the X session did not start";
  }

  [[nodiscard]] static const std::string& display() { return injector_world().display; }
  [[nodiscard]] static AtspiSession& session() { return *injector_world().session; }

  // A Qt window, focused and (unless the process has none) on the
  // accessibility bus; `options` as tests/support/atspi_target lists them.
  static std::unique_ptr<AtspiTarget> start_target(std::vector<std::string> options = {}) {
    auto target = std::make_unique<AtspiTarget>(MW_ATSPI_TARGET, session().qt_environment(display()), options);
    EXPECT_NE(target->window(), 0U) << "the target window never had the focus";
    if (!injector_world().without_accessibility) {
      EXPECT_TRUE(session().wait_for_window_on_bus(display(), target->window()))
          << "the target never joined the accessibility bus";
    }
    return target;
  }

  // Gives `window` the input focus, as a window manager would on a click.
  static void focus(dictation::X11WindowId window) {
    const ChildOutcome ran =
        run_child(program_on_path("xdotool").value_or("xdotool").string(),
                  {"windowfocus", "--sync", std::to_string(window)}, {.env = {{"DISPLAY", display()}}});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
  }

  // Presses `keys` (xdotool's names) in the focused window.
  static void press(const std::string& keys) {
    const ChildOutcome ran = run_child(program_on_path("xdotool").value_or("xdotool").string(), {"key", keys},
                                       {.env = {{"DISPLAY", display()}}});
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
  }
};

}  // namespace mw::test
