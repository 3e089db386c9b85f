// The pill as the user meets it under X11: shown by the caret of another
// application's field, found through the accessibility bus, and clicked
// without the focus leaving that field's window.

#include <gtest/gtest.h>

#include <QQmlEngine>
#include <QQuickWindow>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/app/view_modules.hpp"
#include "desktop/services/dictation/atspi_bus.hpp"
#include "desktop/views/windows/dictation/pill_controller.hpp"
#include "tests/desktop/views/windows/dictation/x11/pill_x11_world.hpp"

namespace mw::views::dictation {
namespace {

using test::pill_x11_world;

// Drives the pill controller on a live X display and checks where its window lands against the
// caret rectangle read over the accessibility bus. A test starts a separate target program and
// goes on once that window has had the focus and joined the bus, as the caret is looked up there.
// The same lookup is handed to the controller as its caret source, so the expected and the real
// position rest on one reading. The display and the session come from the process-wide world, and
// the QML engine belongs to the fixture, so it outlives the controllers made in the test bodies.
std::optional<QRect> caret_on_bus() {
  const auto rect = services::atspi_caret_screen_rect(std::nullopt);
  if (!rect) return std::nullopt;
  return QRect(rect->x, rect->y, rect->width, rect->height);
}

class PillX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::XvfbSession::installed() || !test::program_on_path("xdotool") || !test::AtspiSession::installed()) {
      GTEST_SKIP() << "Xvfb, xdotool, dbus-daemon, dbus-send or at-spi-bus-launcher is not installed";
    }
    // With the programs present, a session without a display is a failure and not a skip. Either
    // way the test body does not run.
    ASSERT_FALSE(pill_x11_world().display.empty()) << "the X session did not start";
    shell::register_view_modules(engine_);
  }

  static std::string xdotool(const std::vector<std::string>& args) {
    const test::ChildOutcome ran = test::run_child(test::program_on_path("xdotool").value_or("xdotool").string(), args,
                                                   {.env = {{"DISPLAY", pill_x11_world().display}}});
    // ASSERT_EQ needs a function returning void, so a failed command is only recorded here and its
    // output is still returned.
    EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
    return ran.out;
  }
  static std::string focused_window() { return xdotool({"getwindowfocus"}); }

  std::unique_ptr<test::AtspiTarget> start_target(std::vector<std::string> options = {}) {
    auto& session = *pill_x11_world().session;
    auto target =
        std::make_unique<test::AtspiTarget>(MW_ATSPI_TARGET, session.qt_environment(pill_x11_world().display), options);
    EXPECT_NE(target->window(), 0U) << "the target window never had the focus";
    EXPECT_TRUE(session.wait_for_window_on_bus(pill_x11_world().display, target->window()))
        << "the target never joined the accessibility bus";
    return target;
  }

  static bool wait_shown(QQuickWindow* window) {
    // The caller reads the pointer once, so update_state must already have made the window. A null
    // pointer counts as not shown and is never followed.
    return test::pump_until([&] { return window != nullptr && window->isExposed(); });
  }

  QQmlEngine engine_;
};

TEST_F(PillX11Test, TheCaretOfTheFocusedFieldIsOnScreen) {
  const auto target = start_target({"--text", test::AtspiTarget::hex("hello world"), "--caret", "5"});
  const auto middle = caret_on_bus();
  ASSERT_TRUE(middle.has_value());
  EXPECT_GT(middle->height(), 0);
  EXPECT_GT(middle->x(), 0);

  // Moved on to the end, after the last character: at that character's
  // right edge.
  xdotool({"key", "End"});
  // The key press reaches the target asynchronously. Reading the bus before the field reports
  // caret 11, the length of "hello world", could still give the rectangle at 5.
  ASSERT_TRUE(target->wait_for_field({.text = "hello world", .caret = 11}));
  const auto end = caret_on_bus();
  ASSERT_TRUE(end.has_value());
  EXPECT_GT(end->height(), 0);
  EXPECT_GT(end->x(), middle->x());
  EXPECT_EQ(end->y(), middle->y());
}

TEST_F(PillX11Test, NoTextFieldNoCaret) {
  const auto target = start_target({"--button"});
  EXPECT_EQ(caret_on_bus(), std::nullopt);
}

TEST_F(PillX11Test, ThePillGoesBelowTheCaretAndAClickKeepsTheFocus) {
  const auto target = start_target({"--text", test::AtspiTarget::hex("dictate here"), "--caret", "7"});
  const auto caret = caret_on_bus();
  ASSERT_TRUE(caret.has_value());
  const std::string before = focused_window();
  ASSERT_FALSE(before.empty());

  // Declared before the pill because on_tap holds a reference to it and must not outlive it.
  int taps = 0;
  DictationPillController pill(engine_, desktop_pill_seams(caret_on_bus));
  pill.on_tap = [&] { ++taps; };
  pill.update_state(models::DictationState{models::DictationState::Recording{}});
  ASSERT_TRUE(wait_shown(pill.window()));
  EXPECT_EQ(pill.window()->position().x(), caret->x());
  // Equality holds only while the pill fits below the caret; near an edge of the free area it
  // would be moved back inside.
  EXPECT_EQ(pill.window()->position().y(), caret->y() + caret->height() + caret_gap);
  EXPECT_EQ(focused_window(), before);

  const QRect frame = pill.window()->geometry();
  xdotool({"mousemove", "--sync", std::to_string(frame.x() + 6), std::to_string(frame.center().y()), "click", "1"});
  // The click arrives through this process's own event loop, so the loop has to run before the
  // count can change.
  ASSERT_TRUE(test::pump_until([&] { return taps == 1; }));
  EXPECT_EQ(focused_window(), before);
  // The field still takes what is typed.
  xdotool({"type", "--delay", "20", "X"});
  // The caret stood at 7, right after "dictate", so the X lands before the space.
  EXPECT_TRUE(target->wait_for_text("dictateX here"));
}

TEST_F(PillX11Test, WithoutACaretThePillGoesToThePointer) {
  const auto target = start_target({"--button"});
  xdotool({"mousemove", "--sync", "300", "200"});
  DictationPillController pill(engine_, desktop_pill_seams(caret_on_bus));
  pill.update_state(models::DictationState{models::DictationState::Recording{}});
  ASSERT_TRUE(wait_shown(pill.window()));
  EXPECT_EQ(pill.window()->position(), QPoint(300, 200));
}

}  // namespace
}  // namespace mw::views::dictation
