// The terminal handle on a real terminal: marblewick-tui-probe in a tmux
// pane of 100×30 on a server of its own. The pane runs a small script that
// records `stty -g` before and after the probe and prints around it, so the
// main screen shows what came after the probe and the settings can be
// compared. Each check polls `capture-pane` up to a deadline.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/subprocess.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/tui_probe/probe_screen.hpp"
#include "tests/tui/support/snapshot.hpp"
#include "tests/tui/support/tmux_pane.hpp"
#include "tui/toolkit/buffer.hpp"

namespace mw::tui {
namespace {

using testing::lines_of;
using testing::read_file;
using testing::rtrim;

// The probe's screen as the toolkit draws it into a buffer of the pane's size.
Buffer expected_screen(const probe::ProbeState& state, Size size = {100, 30}) {
  // The buffer starts at the origin and covers the whole pane, so rows the probe leaves blank are
  // part of the comparison too.
  Buffer buffer = Buffer::empty({0, 0, size.width, size.height});
  Frame frame(buffer);
  probe::draw_probe_screen(frame, state);
  return buffer;
}

// Trailing blanks are cut from each row, since rows of the buffer are padded to its full width. A
// wholly blank row stays in the list as an empty string, so row numbers still match.
std::vector<std::string> expected_lines(const Buffer& buffer) {
  std::vector<std::string> lines;
  for (auto& row : testing::characters(buffer)) lines.push_back(rtrim(row));
  return lines;
}

class ProbeUnderTmux : public testing::TmuxPaneTest {
 protected:
  // Starts the script with the probe and waits for the probe's screen.
  void start(const std::string& probe_arguments, bool truecolor = false) {
    // COLORTERM is exported or unset explicitly, so the colour depth does not depend on the
    // environment of the test run. The `:+` expansion puts existing ASAN_OPTIONS and a colon in
    // front only when there are some; otherwise the value begins with handle_segv.
    start_pane(std::string(truecolor ? "export COLORTERM=truecolor\n" : "unset COLORTERM\n") +
                   // A sanitizer build would report crashes itself and exit with
                   // its own status; the probe's crashes are meant to die of them.
                   "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0:"
                   "handle_sigbus=0:handle_sigfpe=0:handle_sigill=0\"",
               "'" + std::string(MW_TUI_PROBE) + "' " + probe_arguments);
    // Waiting for the title means that the keys, signals and resizes of a test come after the
    // probe has begun to draw.
    ASSERT_TRUE(wait_for_text("Marblewick probe")) << capture();
  }

  pid_t probe_pid() { return program_pid(); }

  // This one-argument form hides the base's function of the same name, hence the qualified call,
  // which adds the probe's title.
  void expect_terminal_given_back(const std::string& exit_line) {
    TmuxPaneTest::expect_terminal_given_back(exit_line, "Marblewick probe");
  }
};

// The expected screens are drawn in this process by the probe's own drawing code, so the pane
// comparison checks the way through the terminal, while the snapshot pins the layout itself.
TEST_F(ProbeUnderTmux, ShowsItsScreenANewOneForEachKeyAndQuitsOnQ) {
  start("");
  EXPECT_TRUE(alternate_screen_on());
  const Buffer first = expected_screen({});
  testing::expect_snapshot(first, "probe_screen");
  EXPECT_TRUE(wait_for_screen([&](const std::string& s) { return lines_of(s) == expected_lines(first); })) << capture();

  send_keys("x");
  const Buffer second = expected_screen({.screen = 1, .last_key = "x"});
  EXPECT_TRUE(wait_for_screen([&](const std::string& s) { return lines_of(s) == expected_lines(second); }))
      << capture();

  send_keys("q");
  expect_terminal_given_back("program exit 0");
}

TEST_F(ProbeUnderTmux, ColoursAre24BitWhenColortermSaysTruecolor) {
  start("", true);
  EXPECT_TRUE(
      wait_for_screen([](const std::string& s) { return s.find("38;2;235;210;85") != std::string::npos; }, true))
      << capture(true);
  send_keys("q");
  expect_terminal_given_back("program exit 0");
}

// The colour that is 235;210;85 in the truecolor test becomes 221 here: 16 + 36·5 + 6·4 + 1, the
// cube entry 255;215;95. The last check rules out 24-bit foregrounds anywhere on the screen.
TEST_F(ProbeUnderTmux, ColoursAreTheNearestOf256WithoutColorterm) {
  start("", false);
  EXPECT_TRUE(wait_for_screen([](const std::string& s) { return s.find("38;5;221") != std::string::npos; }, true))
      << capture(true);
  EXPECT_EQ(capture(true).find("38;2;"), std::string::npos);
}

TEST_F(ProbeUnderTmux, ANewWindowSizeRedrawsTheScreenAtThatSize) {
  start("");
  ASSERT_TRUE(tmux({"resize-window", "-t", "pane", "-x", "72", "-y", "20"}));
  // The state is still the default one: a resize redraws the same screen and counts as no key.
  const Buffer smaller = expected_screen({}, {72, 20});
  EXPECT_TRUE(wait_for_screen([&](const std::string& s) { return lines_of(s) == expected_lines(smaller); }))
      << capture();
  send_keys("q");
  expect_terminal_given_back("program exit 0");
}

TEST_F(ProbeUnderTmux, SigtermEndsItAndGivesTheTerminalBack) {
  start("");
  const pid_t pid = probe_pid();
  // kill() treats 0 and negative ids as process groups or as every process it may signal, so a
  // failed lookup must stop the test here.
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  // Exit 0 shows that the probe handled the signal and left normally; a shell would report 143
  // (128 + 15) had it died of SIGTERM.
  expect_terminal_given_back("program exit 0");
}

TEST_F(ProbeUnderTmux, StandardErrorComesAfterTheScreenIsGone) {
  start("--stderr");
  // Held while the screen is up.
  EXPECT_EQ(capture().find("probe: first line"), std::string::npos);
  send_keys("q");
  expect_terminal_given_back("program exit 0");
  const auto lines = lines_of(capture());
  const std::vector<std::string> expected = {std::string(kBefore), "probe: first line on standard error",
                                             "probe: second line on standard error", "program exit 0", "script done"};
  // The `min` keeps the copy within a capture of fewer than five lines, which then fails the
  // comparison; lines after the fifth are not compared.
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + std::min(lines.size(), expected.size())), expected);
}

struct CrashCase {
  std::string name;
  std::string argument;
  int signal;

  // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
  // bytes of the struct.
  friend void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }
};

// WithParamInterface adds only the parameter; TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class ProbeCrash : public ProbeUnderTmux, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(ProbeCrash, GivesTheTerminalBackThenDiesOfItsSignalWithStandardErrorAfter) {
  start("--crash=" + GetParam().argument + " --stderr");
  send_keys("x");
  // A shell reports death by a signal as 128 plus its number: 139 for SIGSEGV (11), 134 for
  // SIGABRT (6).
  expect_terminal_given_back("program exit " + std::to_string(128 + GetParam().signal));
  const auto lines = lines_of(capture());
  // Guards the indexing below. Only three lines are compared, as a shell may print its own message
  // about the crash before the exit line.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], kBefore);
  EXPECT_EQ(lines[1], "probe: first line on standard error");
  EXPECT_EQ(lines[2], "probe: second line on standard error");
}

// The uncaught exception of "Throw" ends in std::terminate, which aborts by default, so it shares
// SIGABRT with "Abort".
INSTANTIATE_TEST_SUITE_P(EachCrash, ProbeCrash,
                         ::testing::Values(CrashCase{"Segv", "segv", SIGSEGV}, CrashCase{"Abort", "abort", SIGABRT},
                                           CrashCase{"Throw", "throw", SIGABRT}),
                         [](const auto& info) { return info.param.name; });

// The input modes: keys as tmux sends them, read by the toolkit's decoder.
TEST_F(ProbeUnderTmux, KeysModeNamesEachKeySent) {
  start("--keys");
  const std::vector<std::pair<std::string, std::string>> keys = {
      {"C-a", "Ctrl+a"},   {"M-f", "Alt+f"},  {"Escape", "Esc"}, {"S-Up", "Shift+Up"}, {"F5", "F5"},
      {"BTab", "BackTab"}, {"C-w", "Ctrl+w"}, {"C-y", "Ctrl+y"}, {"C-u", "Ctrl+u"},
  };
  // The list grows by one name per key and is compared whole, so a key read twice or as two keys
  // fails. Waiting for each name also keeps the lone ESC byte of Escape apart from the sequence
  // that S-Up sends next.
  std::vector<std::string> expected = {"Marblewick probe: keys (Ctrl+C quits)"};
  for (const auto& [key, name] : keys) {
    send_key(key);
    expected.push_back(name);
    EXPECT_TRUE(wait_for_screen([&](const std::string& s) { return lines_of(s) == expected; }))
        << key << " should read as " << name << ":\n"
        << capture();
  }
  send_key("C-c");
  expect_terminal_given_back("program exit 0");
}

TEST_F(ProbeUnderTmux, TextAreaModeEditsByTheKeyTable) {
  start("--textarea");
  send_keys("one two");
  send_key("Enter");
  send_keys("three four");
  ASSERT_TRUE(wait_for_text("cursor 1:10 yank \"\"")) << capture();
  // The steps build on each other: each starts from the text, cursor and yank the one before left.
  // C-w at 0:7 takes "two" and stops at 0:4, C-y puts it back, and C-u undoes that paste but
  // leaves the yank alone.
  const struct {
    std::string key;
    std::string first_line;  // of the text
    std::string status;
  } steps[] = {
      {"C-a", "one two", "cursor 1:0 yank \"\""},
      {"M-f", "one two", "cursor 1:6 yank \"\""},
      {"S-Up", "one two", "cursor 0:6 selecting yank \"\""},
      {"Escape", "one two", "cursor 0:6 yank \"\""},
      {"F5", "one two", "cursor 0:6 yank \"\""},    // ignored
      {"BTab", "one two", "cursor 0:6 yank \"\""},  // ignored
      {"C-e", "one two", "cursor 0:7 yank \"\""},
      {"C-w", "one", "cursor 0:4 yank \"two\""},
      {"C-y", "one two", "cursor 0:7 yank \"two\""},
      {"C-u", "one", "cursor 0:4 yank \"two\""},
  };
  for (const auto& step : steps) {
    send_key(step.key);
    EXPECT_TRUE(wait_for_screen([&](const std::string& s) {
      const auto lines = lines_of(s);
      // Row 0 is the border and the pane is 100 wide, so 98 columns lie between the side borders.
      // The padding hides trailing blanks: after C-w the line is "one " with its space, which only
      // the cursor at 0:4 shows.
      return lines.size() >= 3 &&
             lines[1] == "\u2502" + step.first_line + std::string(98 - step.first_line.size(), ' ') + "\u2502" &&
             lines[2].starts_with("\u2502three four") && lines.back() == step.status;
    })) << step.key
        << ":\n"
        << capture();
  }
  send_key("C-c");
  expect_terminal_given_back("program exit 0");
}

TEST_F(ProbeUnderTmux, AMaskedTextAreaShowsOnlyTheMaskAndKeepsNoYank) {
  start("--textarea --mask");
  send_keys("hunter2");
  ASSERT_TRUE(wait_for_text("cursor 0:7 yank \"\" masked")) << capture();
  const auto screen = capture();
  EXPECT_NE(screen.find("\u2502*******"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("hunter"), std::string::npos) << screen;
  // "hunter2" is one word, so C-w deletes all of it; without the mask the status would then show
  // it as the yank.
  send_key("C-w");
  EXPECT_TRUE(wait_for_text("cursor 0:0 yank \"\" masked")) << capture();
  send_key("C-c");
  expect_terminal_given_back("program exit 0");
}

}  // namespace
}  // namespace mw::tui
