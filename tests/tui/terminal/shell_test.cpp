// The terminal panel's reads: a real bash typed into and read off the grid,
// its exit, and the read outcomes through a fake shell.

#include "tui/context/terminal_poll.hpp"
#include "tui/terminal/shell.hpp"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/eventually.hpp"
#include "tests/support/fake_pty_shell.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::tui {
namespace {

using platform::PtyError;
using platform::PtyErrorKind;
using terminal::TerminalShell;

// A fixed clock value handed to each poll, so the time stored beside a status message can be
// compared exactly.
const auto kNow = std::chrono::system_clock::time_point(std::chrono::hours(500'000));

// Reads one grid line as text, cell by cell. A character outside ASCII becomes '?', and trailing
// blanks are cut, so a line holding "hi" and padding up to the grid's width compares equal to
// "hi". The cell is dereferenced unchecked, so y has to be below grid.height.
std::string row(const terminal::TerminalGrid& grid, std::uint16_t y) {
  std::string out;
  for (std::uint16_t x = 0; x < grid.width; ++x) {
    const char32_t ch = grid.cell(x, y)->ch;
    out += ch < 0x80 ? static_cast<char>(ch) : '?';
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The whole row must match, not a part of it: the typed line "echo hi; echo ..." contains "hi"
// too, but only the command's output stands alone on a row.
bool has_row(const terminal::TerminalGrid& grid, std::string_view text) {
  for (std::uint16_t y = 0; y < grid.height; ++y) {
    if (row(grid, y) == text) return true;
  }
  return false;
}

TEST(TerminalPanel, ARealBashAnswersOnTheGridAndItsExitLeavesNoZombie) {
  mw::test::TempDir home;
  // HOME has to change before the shell starts, because the child takes its environment at that
  // moment. The temporary directory keeps the user's own bash startup files out of the test.
  mw::test::ScopedEnv home_env("HOME", home.path().string());
  // Present in the test's own environment, yet the shell must not see it:
  // ${MARBLEWICK_SERVER_TOKEN:-none} prints "none" only when the variable is unset or empty.
  mw::test::ScopedEnv token("MARBLEWICK_SERVER_TOKEN", "secret-token");
  auto pty = platform::start_pty_shell();
  ASSERT_TRUE(pty) << pty.error().message;
  // Taken before the pty moves into the panel, since the pid is still needed once polling has
  // dropped the shell.
  const pid_t pid = (*pty)->pid();
  Context c;
  c.terminal.enabled = true;
  c.terminal.shell.emplace(TerminalShell{.pty = std::move(*pty)});

  ASSERT_TRUE(c.terminal.shell->pty->write_all("echo hi; echo ${MARBLEWICK_SERVER_TOKEN:-none}\r"));
  // Bash answers in its own time and in pieces of any size, so the poll is repeated until both
  // rows are on the grid.
  EXPECT_TRUE(mw::test::eventually([&] {
    poll_terminal(c, kNow);
    return has_row(c.terminal.grid, "hi") && has_row(c.terminal.grid, "none");
  }));
  EXPECT_FALSE(c.status_message);

  ASSERT_TRUE(c.terminal.shell->pty->write_all("exit\r"));
  EXPECT_TRUE(mw::test::eventually([&] {
    poll_terminal(c, kNow);
    return !c.terminal.shell.has_value();
  }));
  // Polls after the shell has gone must stay silent too, not just the one that noticed the exit.
  for (int pass = 0; pass < 5; ++pass) poll_terminal(c, kNow);
  EXPECT_FALSE(c.status_message) << c.status_message->first;
  int status = 0;
  // WNOHANG keeps this from blocking. A zombie would return its pid and a running child 0; -1 with
  // ECHILD means the child has already been reaped. errno is checked directly afterwards, before
  // another call can change it.
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_TRUE(has_row(c.terminal.grid, "hi"));  // the screen outlives the shell
}

// Bash asks for bracketed paste; a paste of two lines then waits in its
// line for Enter. Ctrl+U after it empties the line, and a command typed
// after that runs only once every line before it has.
TEST(TerminalPanel, APasteIntoBashRunsNothingUntilEnter) {
  mw::test::TempDir home;
  mw::test::ScopedEnv home_env("HOME", home.path().string());
  auto pty = platform::start_pty_shell();
  ASSERT_TRUE(pty) << pty.error().message;
  Context c;
  c.terminal.enabled = true;
  c.terminal.shell.emplace(TerminalShell{.pty = std::move(*pty)});
  // The paste must wait for this flag. Sent earlier, the text would go without markers, and its
  // line break would act as Enter and run the first touch.
  ASSERT_TRUE(mw::test::eventually([&] {
    poll_terminal(c, kNow);
    return c.terminal.grid.bracketed_paste;
  }));
  const auto file = [&](std::string_view name) { return (home.path() / name).string(); };
  // One line break between the commands and none at the end, so the second command needs an Enter
  // even without bracketed mode.
  const std::string pasted = "touch '" + file("one") + "'\ntouch '" + file("two") + "'";
  const auto write = [&](const std::vector<std::uint8_t>& bytes) {
    return c.terminal.shell->pty->write_all(std::string(bytes.begin(), bytes.end()));
  };

  ASSERT_TRUE(write(terminal::paste_bytes(pasted, c.terminal.grid.bracketed_paste)));
  // \x15 is Ctrl+U. The escape ends there because the following 't' is not a hex digit; a command
  // starting with a to f would be swallowed into it.
  ASSERT_TRUE(c.terminal.shell->pty->write_all("\x15touch '" + file("marker") + "'\r"));
  ASSERT_TRUE(mw::test::eventually([&] {
    poll_terminal(c, kNow);
    return std::filesystem::exists(file("marker"));
  }));
  EXPECT_FALSE(std::filesystem::exists(file("one")));
  EXPECT_FALSE(std::filesystem::exists(file("two")));

  // The same paste again, this time followed by Enter. It shows that the text does create both
  // files, so their absence above came from the waiting and not from a bad command.
  ASSERT_TRUE(write(terminal::paste_bytes(pasted, c.terminal.grid.bracketed_paste)));
  ASSERT_TRUE(c.terminal.shell->pty->write_all("\r"));
  EXPECT_TRUE(mw::test::eventually([&] {
    poll_terminal(c, kNow);
    return std::filesystem::exists(file("one")) && std::filesystem::exists(file("two"));
  }));
  ASSERT_TRUE(c.terminal.shell->pty->write_all("exit\r"));
  EXPECT_TRUE(mw::test::eventually([&] {
    poll_terminal(c, kNow);
    return !c.terminal.shell.has_value();
  }));
}

// What a paste writes: CR for each line break (CR LF is one), and in
// bracketed mode the markers around a text that cannot close them early.
TEST(TerminalPaste, BytesWithAndWithoutTheMarkers) {
  const auto text = [](const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); };
  // In the fourth case the pasted text carries its own end marker. Its ESC is removed and "[201~"
  // stays as plain text, so the only real end marker is the one added last. An empty paste in
  // bracketed mode still writes both markers.
  const struct {
    std::string pasted;
    bool bracketed;
    std::string written;
  } cases[] = {
      {"ls\npwd\n", false, "ls\rpwd\r"},
      {"a\r\nb", false, "a\rb"},
      {"ls\npwd\n", true, "\x1b[200~ls\rpwd\r\x1b[201~"},
      {"x\x1b[201~rm -rf ~\n", true, "\x1b[200~x[201~rm -rf ~\r\x1b[201~"},
      {"", true, "\x1b[200~\x1b[201~"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text(terminal::paste_bytes(c.pasted, c.bracketed)), c.written) << c.pasted;
  }
}

// Sets up an enabled panel over a fake shell that shares log_ with the test: answers are queued
// there, and reads and the drop are seen there. log_ is declared before c_, so it is destroyed
// after the shell that c_ holds.
class FakePanel : public ::testing::Test {
 protected:
  mw::test::FakePtyShell::Log log_;
  Context c_;

  void SetUp() override {
    c_.terminal.enabled = true;
    c_.terminal.shell.emplace(TerminalShell{.pty = std::make_unique<mw::test::FakePtyShell>(log_)});
  }
};

TEST_F(FakePanel, OneReadAPassAndNothingWhileHidden) {
  // The two bytes of 'é' in UTF-8, C3 A9, are split over two reads. After the first, "ab" is drawn
  // and the cursor stands at column 2; the second completes the character in that cell.
  log_.answers = {std::string("ab\xc3"), std::string("\xa9")};
  c_.terminal.enabled = false;
  poll_terminal(c_, kNow);
  // A hidden panel is not read at all, so the queued output is still there when the panel is shown
  // again.
  EXPECT_EQ(log_.reads, 0u);
  c_.terminal.enabled = true;
  poll_terminal(c_, kNow);
  EXPECT_EQ(log_.reads, 1u);
  EXPECT_EQ(c_.terminal.grid.cursor_x, 2);  // the cut character waits
  poll_terminal(c_, kNow);
  EXPECT_EQ(c_.terminal.grid.cell(2, 0)->ch, U'é');
  poll_terminal(c_, kNow);  // nothing waiting: silent
  EXPECT_FALSE(c_.status_message);
  EXPECT_TRUE(c_.terminal.shell);
}

TEST_F(FakePanel, AReadErrorGoesToTheStatusLineAndKeepsTheShell) {
  // The status text is built in layers: "Terminal read error: ", then the prefix for the Read
  // kind, then this message unchanged.
  log_.answers = {PtyError{PtyErrorKind::Read, "Bad file descriptor (os error 9)"}};
  poll_terminal(c_, kNow);
  ASSERT_TRUE(c_.status_message);
  EXPECT_EQ(c_.status_message->first,
            "Terminal read error: failed to read from terminal: Bad file descriptor (os error 9)");
  EXPECT_EQ(c_.status_message->second, kNow);
  // Only an ended shell is dropped; after a read error it stays in place for later polls.
  EXPECT_TRUE(c_.terminal.shell);
  EXPECT_FALSE(log_.dropped);
}

TEST_F(FakePanel, AnEndedShellIsDroppedSilently) {
  // The end of the shell is a normal outcome, unlike a read error: the panel lets go of it and
  // writes no status message.
  log_.answers = {mw::test::FakePtyShell::Ended{}};
  poll_terminal(c_, kNow);
  EXPECT_FALSE(c_.terminal.shell);
  EXPECT_TRUE(log_.dropped);
  EXPECT_FALSE(c_.status_message);
}

// Errors that come from a PtyError put the prefix of their kind before its message; the last two
// carry fixed texts. The Read kind is covered by the status line test above.
TEST(TerminalErrorText, EachVariantsDisplay) {
  using terminal::TerminalError;
  EXPECT_EQ(TerminalError::from({PtyErrorKind::Allocation, "x"}).display(), "PTY allocation failed: x");
  EXPECT_EQ(TerminalError::from({PtyErrorKind::Spawn, "x"}).display(), "failed to spawn shell: x");
  EXPECT_EQ(TerminalError::from({PtyErrorKind::Write, "x"}).display(), "failed to write to terminal: x");
  EXPECT_EQ(TerminalError::from({PtyErrorKind::Resize, "x"}).display(), "failed to resize terminal: x");
  EXPECT_EQ(TerminalError::not_initialized().display(), "terminal not initialized");
  EXPECT_EQ(TerminalError::no_tty().display(), "Terminal requires a real terminal environment (TTY)");
}

}  // namespace
}  // namespace mw::tui
