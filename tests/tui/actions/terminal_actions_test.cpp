// The embedded terminal's actions on an App: a real bash on a real
// pseudo-terminal for starting, output, exit and a stalled shell; a shell
// that is no process for the bytes keys send.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "tests/support/fake_pty_shell.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/tui/app/app_fixture.hpp"
#include "tui/actions/terminal/terminal_actions.hpp"
#include "tui/context/terminal_poll.hpp"

namespace mw::tui::testing {
namespace {

using namespace std::chrono_literals;

class TerminalActions : public AppFixture {
 protected:
  // The App and its shell go before the log the fake shell writes into.
  ~TerminalActions() override { app.reset(); }

  // An App whose standard output counts as a terminal unless told not to.
  App& make_app(bool tty = true, AppSettings settings = {}) {
    AppServices s = services();
    s.stdout_is_terminal = [tty] { return tty; };
    return make(std::move(settings), std::move(s));
  }

  // A shell that is no process, recording what it is given.
  void attach_fake_shell() {
    app->context.terminal.shell.emplace();
    app->context.terminal.shell->pty = std::make_unique<test::FakePtyShell>(log);
  }

  std::optional<std::string> stored(std::string_view key) {
    auto value = store->get(key);
    EXPECT_TRUE(value) << value.error();
    return value ? *value : std::nullopt;
  }

  void input(std::string_view text) {
    TerminalPanelActions::of(*app).terminal_input(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }

  // The grid's rows as text.
  std::string grid_text() {
    const auto& grid = app->context.terminal.grid;
    std::string text;
    for (std::uint16_t y = 0; y < grid.height; ++y) {
      for (std::uint16_t x = 0; x < grid.width; ++x) {
        const char32_t c = grid.cell(x, y)->ch;
        text += c < 0x80 ? static_cast<char>(c) : '?';
      }
      text += '\n';
    }
    return text;
  }

  // Reads the shell's output pass by pass until `done` holds (false after
  // ten seconds).
  test::FakePtyShell::Log log;

  template <class Done>
  bool poll_until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      poll_terminal(app->context, std::chrono::system_clock::now());
      TerminalPanelActions::of(*app).flush_terminal_input();
      std::this_thread::yield();
    }
    return true;
  }
};

TEST_F(TerminalActions, ShowHideShowStartsOneShell) {
  make_app();
  TerminalPanelActions::of(*app).toggle_terminal();
  ASSERT_TRUE(app->context.terminal.enabled);
  ASSERT_TRUE(app->context.terminal.shell);
  const pid_t pid = app->context.terminal.shell->pty->pid();
  EXPECT_GT(pid, 0);
  EXPECT_EQ(stored("terminal_enabled"), "true");

  TerminalPanelActions::of(*app).toggle_terminal();
  EXPECT_FALSE(app->context.terminal.enabled);
  EXPECT_EQ(stored("terminal_enabled"), "false");
  ASSERT_TRUE(app->context.terminal.shell);  // still running, unread

  TerminalPanelActions::of(*app).toggle_terminal();
  EXPECT_TRUE(app->context.terminal.enabled);
  EXPECT_EQ(app->context.terminal.shell->pty->pid(), pid);
  EXPECT_FALSE(app->context.alert_message);
}

TEST_F(TerminalActions, EchoReachesTheGrid) {
  make_app();
  TerminalPanelActions::of(*app).toggle_terminal();
  ASSERT_TRUE(app->context.terminal.shell);
  input("echo \"h\"i\r");  // the echoed command line holds no "hi" of its own
  EXPECT_TRUE(poll_until([&] { return grid_text().find("\nhi ") != std::string::npos; })) << grid_text();
}

TEST_F(TerminalActions, ExitLeavesNoZombie) {
  make_app();
  TerminalPanelActions::of(*app).toggle_terminal();
  ASSERT_TRUE(app->context.terminal.shell);
  const pid_t pid = app->context.terminal.shell->pty->pid();
  input("exit\r");
  ASSERT_TRUE(poll_until([&] { return !app->context.terminal.shell; }));
  // Reaped: no child of that pid is left to wait for.
  errno = 0;
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_FALSE(app->context.status_message) << app->context.status_message->first;
}

// A megabyte typed into a shell that reads nothing: the handler and the
// passes after it come back at once, keeping the rest in order.
TEST_F(TerminalActions, AStalledShellStallsNoPass) {
  make_app();
  TerminalPanelActions::of(*app).toggle_terminal();
  ASSERT_TRUE(app->context.terminal.shell);
  input("sleep 30\r");
  const std::string paste(1 << 20, 'x');
  input(paste);
  const std::size_t left = app->context.terminal.shell->pending_input.size();
  EXPECT_GT(left, 0U);
  EXPECT_LT(left, paste.size() + 9);
  TerminalPanelActions::of(*app).flush_terminal_input();
  EXPECT_GT(app->context.terminal.shell->pending_input.size(), 0U);
  EXPECT_EQ(pass(), App::PassEnd::Continue);
  EXPECT_FALSE(app->context.alert_message);
}

TEST_F(TerminalActions, NoTerminalNoShell) {
  make_app(false);
  TerminalPanelActions::of(*app).toggle_terminal();
  EXPECT_EQ(app->context.alert_message,
            "Failed to spawn terminal: Terminal requires a real terminal environment (TTY)");
  EXPECT_FALSE(app->context.terminal.enabled);
  EXPECT_FALSE(app->context.terminal.shell);
  EXPECT_EQ(stored("terminal_enabled"), "false");

  // Focusing tries the same start and leaves the keyboard where it was.
  app->context.alert_message.reset();
  TerminalPanelActions::of(*app).focus_terminal();
  EXPECT_TRUE(app->context.alert_message);
  EXPECT_FALSE(app->context.terminal.focused);
  EXPECT_EQ(app->context.notebook.mode, NotebookMode(NotebookModeKind::NoteTree));
}

TEST_F(TerminalActions, FocusShowsThePanelAndUnfocusKeepsIt) {
  make_app();
  TerminalPanelActions::of(*app).focus_terminal();
  EXPECT_TRUE(app->context.terminal.enabled);
  EXPECT_TRUE(app->context.terminal.focused);
  EXPECT_EQ(app->context.notebook.mode, NotebookMode(NotebookModeKind::Terminal));
  TerminalPanelActions::of(*app).unfocus_terminal();
  EXPECT_TRUE(app->context.terminal.enabled);
  EXPECT_FALSE(app->context.terminal.focused);
  EXPECT_EQ(app->context.notebook.mode, NotebookMode(NotebookModeKind::NoteTree));
}

// The keys of a focused panel always have a shell to go to: one that ends
// gives the keyboard back to the notes, and Ctrl+T on a shown panel without
// a shell starts one, as on a panel shown at start from its setting.
TEST_F(TerminalActions, CtrlTOnAPanelWithoutAShellStartsOne) {
  mw::test::ScopedEnv home_env("HOME", home().string());
  const auto passes_until = [&](auto done) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pass();
    }
    return true;
  };
  const auto type = [&](std::string_view text) {
    for (const char c : text) pass(KeyInput::ch(static_cast<char32_t>(c)));
    pass(KeyInput::key(KeyKind::Enter));
  };
  const auto focused_on_a_shell_that_answers = [&](std::string_view word) {
    ASSERT_TRUE(app->context.terminal.shell);
    EXPECT_TRUE(app->context.terminal.focused);
    EXPECT_EQ(app->context.notebook.mode, NotebookMode(NotebookModeKind::Terminal));
    // Quotes keep the word off the echoed command line.
    type("echo \"" + std::string(word.substr(0, 1)) + "\"" + std::string(word.substr(1)));
    EXPECT_TRUE(passes_until([&] { return grid_text().find("\n" + std::string(word) + " ") != std::string::npos; }))
        << grid_text();
  };

  {
    SCOPED_TRACE("the shell typed exit");
    make_app();
    open_memory_notebook();
    pass(KeyInput::ctrl(U't'));
    focused_on_a_shell_that_answers("first");
    type("exit");
    ASSERT_TRUE(passes_until([&] { return !app->context.terminal.shell; }));
    EXPECT_FALSE(app->context.terminal.focused);
    EXPECT_EQ(app->context.notebook.mode, NotebookMode(NotebookModeKind::NoteTree));
    EXPECT_TRUE(app->context.terminal.enabled);
    pass(KeyInput::ctrl(U't'));
    focused_on_a_shell_that_answers("second");
    EXPECT_FALSE(app->context.alert_message);
  }
  {
    SCOPED_TRACE("the panel shown at start");
    make_app(true, AppSettings{.terminal_enabled = true});
    open_memory_notebook();
    pass();
    ASSERT_TRUE(app->context.terminal.enabled);
    ASSERT_FALSE(app->context.terminal.shell);
    pass(KeyInput::ctrl(U't'));
    focused_on_a_shell_that_answers("started");
    EXPECT_FALSE(app->context.alert_message);
  }
}

// Without a terminal of its own no shell starts: the keyboard stays with
// the notes and the alert says why.
TEST_F(TerminalActions, CtrlTOnAShownPanelWithoutATerminalKeepsTheKeyboard) {
  make_app(false, AppSettings{.terminal_enabled = true});
  open_memory_notebook();
  pass(KeyInput::ctrl(U't'));
  EXPECT_EQ(app->context.alert_message,
            "Failed to spawn terminal: Terminal requires a real terminal environment (TTY)");
  EXPECT_FALSE(app->context.terminal.shell);
  EXPECT_FALSE(app->context.terminal.focused);
  EXPECT_EQ(app->context.notebook.mode, NotebookMode(NotebookModeKind::NoteTree));
}

TEST_F(TerminalActions, SizeStepsOfFive) {
  struct Case {
    std::uint16_t from;
    bool grow;
    std::uint16_t to;
  };
  const Case cases[] = {{75, true, 75}, {72, true, 75}, {5, false, 5}, {8, false, 5}, {50, false, 45}};
  make_app();
  for (const Case& c : cases) {
    app->context.terminal.size = c.from;
    if (c.grow) {
      TerminalPanelActions::of(*app).increase_terminal_size();
    } else {
      TerminalPanelActions::of(*app).decrease_terminal_size();
    }
    EXPECT_EQ(app->context.terminal.size, c.to) << c.from << (c.grow ? " + 5" : " - 5");
    EXPECT_EQ(stored("terminal_size"), std::to_string(c.to));
  }
}

TEST_F(TerminalActions, PositionFlipsAndIsStored) {
  make_app();
  app->context.terminal.position = TerminalPosition::Right;
  TerminalPanelActions::of(*app).toggle_terminal_position();
  EXPECT_EQ(app->context.terminal.position, TerminalPosition::Bottom);
  EXPECT_EQ(stored("terminal_position"), "bottom");
  TerminalPanelActions::of(*app).toggle_terminal_position();
  EXPECT_EQ(stored("terminal_position"), "right");
}

// The bytes of a key reach the shell through the action's road: Ctrl+a is
// the one byte 0x01.
TEST_F(TerminalActions, KeysReachTheShellAsBytes) {
  make_app();
  attach_fake_shell();
  app->context.terminal.enabled = true;
  const KeyInput ctrl_a = KeyInput::ctrl(U'a');
  EXPECT_FALSE(app->handle_action(Context::handle_terminal_input(ctrl_a), ctrl_a));
  EXPECT_EQ(log.written, "\x01");
}

// What the shell does not take now waits, in order, for later passes.
TEST_F(TerminalActions, UntakenBytesWaitInOrder) {
  make_app();
  attach_fake_shell();
  log.takes = 0;
  input("abcdef");
  EXPECT_EQ(log.written, "");
  log.takes = 4;
  TerminalPanelActions::of(*app).flush_terminal_input();
  EXPECT_EQ(log.written, "abcdef");  // four, then the last two
  log.takes = 0;
  input("gh");
  input("ij");
  log.takes.reset();
  TerminalPanelActions::of(*app).flush_terminal_input();
  EXPECT_EQ(log.written, "abcdefghij");
}

TEST_F(TerminalActions, WriteFailureIsShown) {
  make_app();
  log.write_failure = platform::PtyError{platform::PtyErrorKind::Write, "Input/output error (os error 5)"};
  attach_fake_shell();
  input("ls\r");
  EXPECT_EQ(app->context.alert_message, "Terminal write error: failed to write to terminal: Input/output error (os error 5)");
  EXPECT_TRUE(app->context.terminal.shell);
}

TEST_F(TerminalActions, InputWithoutAShellIsDropped) {
  make_app();
  input("ls\r");
  EXPECT_FALSE(app->context.alert_message);
  EXPECT_FALSE(app->context.terminal.shell);
}

}  // namespace
}  // namespace mw::tui::testing
