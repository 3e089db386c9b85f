#pragma once

// The desktop's shell as the application builds it, views and all, over the
// real core in a temporary home, on the offscreen platform.

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <optional>
#include <string>

#include "desktop/app/shell.hpp"
#include "tests/desktop/state/state_home.hpp"

namespace mw::test {

class ShellHome : public StateOptionsHome {
 protected:
  ~ShellHome() override { end_shell(); }

  // The shell goes, views and state; what they still waited for from the
  // core answers after them, and each waiting coroutine runs to its end.
  void end_shell() {
    shell_.reset();
    engine_.reset();
    settle_waiting_calls();
  }

  // A dictation switch kept in the test.
  [[nodiscard]] shell::DictationSwitch dictation_switch() {
    return {.load = [this]() -> std::optional<bool> { return dictation_enabled_; },
            .save = [this](bool enabled) -> std::optional<bool> {
              return std::exchange(dictation_enabled_, enabled);
            }};
  }

  void make_shell() {
    engine_ = std::make_unique<QQmlApplicationEngine>();
    shell::ShellOptions options{.state = test_options(), .dictation = dictation_switch()};
    if (tray_available_) options.system_tray_available = [available = *tray_available_] { return available; };
    shell_ = std::make_unique<shell::Shell>(std::move(options), *engine_);
  }

  // The shell started, its main window shown and the notebook open.
  void start_shell() {
    make_shell();
    ASSERT_TRUE(shell_->start());
    QQuickWindow* window = shell_->main_window();
    ASSERT_NE(window, nullptr);
    window->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(QTest::qWaitFor([this] { return shell_->state().is_initialized(); }, 30000))
        << shell_->state().error_message().value_or("no error");
  }

  [[nodiscard]] state::AppState& state() { return shell_->state(); }

  // A key pressed in the main window, and the events it caused handled.
  void press(QQuickWindow* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    QTest::keyClick(window, key, modifiers);
  }

  std::optional<bool> dictation_enabled_ = false;
  // Whether the desktop shows tray icons; none asks Qt.
  std::optional<bool> tray_available_;
  std::unique_ptr<QQmlApplicationEngine> engine_;
  std::unique_ptr<shell::Shell> shell_;
};

}  // namespace mw::test
