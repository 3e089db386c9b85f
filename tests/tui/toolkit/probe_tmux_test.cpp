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
#include "tui/toolkit/buffer.hpp"

namespace mw::tui {
namespace {

constexpr std::string_view kBefore = "main screen before the probe";

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(rtrim(line));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The probe's screen as the toolkit draws it into a buffer of the pane's size.
Buffer expected_screen(const probe::ProbeState& state, Size size = {100, 30}) {
  Buffer buffer = Buffer::empty({0, 0, size.width, size.height});
  Frame frame(buffer);
  probe::draw_probe_screen(frame, state);
  return buffer;
}

std::vector<std::string> expected_lines(const Buffer& buffer) {
  std::vector<std::string> lines;
  for (auto& row : testing::characters(buffer)) lines.push_back(rtrim(row));
  return lines;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

class ProbeUnderTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> count{0};
    socket_ = "mw-probe-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
    auto version = tmux({"-V"});
    if (!version) GTEST_SKIP() << "tmux is not installed";
  }

  void TearDown() override {
    if (started_) (void)tmux({"kill-server"});
  }

  Result<platform::Completed> tmux(std::vector<std::string> words) {
    std::vector<std::string> arguments = {"-L", socket_, "-f", "/dev/null"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    return platform::SystemProcessRunner().run({.program = "tmux",
                                                .arguments = std::move(arguments),
                                                .environment = {{"TMUX_TMPDIR", dir_.path().string()},
                                                                {"HOME", dir_.path().string()}},
                                                .timeout = std::chrono::seconds(10)});
  }

  std::string tmux_output(std::vector<std::string> words) {
    auto done = tmux(std::move(words));
    return done && done->success() ? done->standard_output : std::string();
  }

  // Starts the script with the probe and waits for the probe's screen.
  void start(const std::string& probe_arguments, bool truecolor = false) {
    const auto script = dir_.path() / "run.sh";
    std::ofstream(script) << "stty -g > '" << (dir_.path() / "before").string() << "'\n"
                          << "printf '%s\\n' '" << kBefore << "'\n"
                          << (truecolor ? "export COLORTERM=truecolor\n" : "unset COLORTERM\n")
                          // A sanitizer build would report crashes itself and exit with
                          // its own status; the probe's crashes are meant to die of them.
                          << "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}handle_segv=0:"
                             "handle_sigbus=0:handle_sigfpe=0:handle_sigill=0\"\n"
                          << "'" << MW_TUI_PROBE << "' " << probe_arguments << "\n"
                          << "echo \"probe exit $?\"\n"
                          << "stty -g > '" << (dir_.path() / "after").string() << "'\n"
                          << "echo 'script done'\n"
                          // Keeps the pane, and its main screen, until the server goes.
                          << "exec cat\n";
    auto started = tmux({"new-session", "-d", "-x", "100", "-y", "30", "-s", "probe", "sh " + script.string()});
    ASSERT_TRUE(started && started->success()) << (started ? started->standard_error : started.error().display());
    started_ = true;
    ASSERT_TRUE(wait_for_screen([](const std::string& s) { return s.find("Marblewick probe") != std::string::npos; }))
        << capture();
  }

  std::string capture(bool with_escapes = false) {
    std::vector<std::string> words = {"capture-pane", "-p", "-t", "probe"};
    if (with_escapes) words.push_back("-e");
    return tmux_output(words);
  }

  template <class Done>
  bool wait_for_screen(Done done, bool with_escapes = false) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done(capture(with_escapes))) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  bool wait_for_text(std::string_view text) {
    return wait_for_screen([text](const std::string& s) { return s.find(text) != std::string::npos; });
  }

  bool alternate_screen_on() { return tmux_output({"display-message", "-p", "-t", "probe", "#{alternate_on}"}) == "1\n"; }

  // The probe: the pane's shell's one child.
  pid_t probe_pid() {
    const std::string shell = rtrim(tmux_output({"display-message", "-p", "-t", "probe", "#{pane_pid}"}));
    std::string children = read_file("/proc/" + shell.substr(0, shell.find('\n')) + "/task/" +
                                      shell.substr(0, shell.find('\n')) + "/children");
    return static_cast<pid_t>(std::atoi(children.c_str()));
  }

  void send_keys(const std::string& keys) { ASSERT_TRUE(tmux({"send-keys", "-t", "probe", "-l", keys})); }
  // One key by its tmux name: C-a, M-f, Escape, S-Up, F5, BTab.
  void send_key(const std::string& name) { ASSERT_TRUE(tmux({"send-keys", "-t", "probe", name})); }

  // After the probe ended: the settings as before, the main screen back
  // with the script's lines on it.
  void expect_terminal_given_back(const std::string& exit_line) {
    ASSERT_TRUE(wait_for_text("script done")) << capture();
    const auto screen = capture();
    EXPECT_NE(screen.find(exit_line), std::string::npos) << screen;
    EXPECT_NE(screen.find(kBefore), std::string::npos) << screen;
    EXPECT_EQ(screen.find("Marblewick probe"), std::string::npos) << screen;
    EXPECT_FALSE(alternate_screen_on());
    const auto before = read_file(dir_.path() / "before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(read_file(dir_.path() / "after"), before);
  }

  test::TempDir dir_;
  std::string socket_;
  bool started_ = false;
};

TEST_F(ProbeUnderTmux, ShowsItsScreenANewOneForEachKeyAndQuitsOnQ) {
  start("");
  EXPECT_TRUE(alternate_screen_on());
  const Buffer first = expected_screen({});
  testing::expect_snapshot(first, "probe_screen");
  EXPECT_TRUE(wait_for_screen([&](const std::string& s) { return lines_of(s) == expected_lines(first); }))
      << capture();

  send_keys("x");
  const Buffer second = expected_screen({.screen = 1, .last_key = "x"});
  EXPECT_TRUE(wait_for_screen([&](const std::string& s) { return lines_of(s) == expected_lines(second); }))
      << capture();

  send_keys("q");
  expect_terminal_given_back("probe exit 0");
}

TEST_F(ProbeUnderTmux, ColoursAre24BitWhenColortermSaysTruecolor) {
  start("", true);
  EXPECT_TRUE(wait_for_screen([](const std::string& s) { return s.find("38;2;235;210;85") != std::string::npos; },
                              true))
      << capture(true);
  send_keys("q");
  expect_terminal_given_back("probe exit 0");
}

TEST_F(ProbeUnderTmux, ColoursAreTheNearestOf256WithoutColorterm) {
  start("", false);
  EXPECT_TRUE(wait_for_screen([](const std::string& s) { return s.find("38;5;221") != std::string::npos; }, true))
      << capture(true);
  EXPECT_EQ(capture(true).find("38;2;"), std::string::npos);
}

TEST_F(ProbeUnderTmux, ANewWindowSizeRedrawsTheScreenAtThatSize) {
  start("");
  ASSERT_TRUE(tmux({"resize-window", "-t", "probe", "-x", "72", "-y", "20"}));
  const Buffer smaller = expected_screen({}, {72, 20});
  EXPECT_TRUE(wait_for_screen([&](const std::string& s) { return lines_of(s) == expected_lines(smaller); }))
      << capture();
  send_keys("q");
  expect_terminal_given_back("probe exit 0");
}

TEST_F(ProbeUnderTmux, SigtermEndsItAndGivesTheTerminalBack) {
  start("");
  const pid_t pid = probe_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  expect_terminal_given_back("probe exit 0");
}

TEST_F(ProbeUnderTmux, StandardErrorComesAfterTheScreenIsGone) {
  start("--stderr");
  // Held while the screen is up.
  EXPECT_EQ(capture().find("probe: first line"), std::string::npos);
  send_keys("q");
  expect_terminal_given_back("probe exit 0");
  const auto lines = lines_of(capture());
  const std::vector<std::string> expected = {std::string(kBefore), "probe: first line on standard error",
                                             "probe: second line on standard error", "probe exit 0", "script done"};
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + std::min(lines.size(), expected.size())),
            expected);
}

struct CrashCase {
  std::string name;
  std::string argument;
  int signal;

  friend void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }
};

class ProbeCrash : public ProbeUnderTmux, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(ProbeCrash, GivesTheTerminalBackThenDiesOfItsSignalWithStandardErrorAfter) {
  start("--crash=" + GetParam().argument + " --stderr");
  send_keys("x");
  expect_terminal_given_back("probe exit " + std::to_string(128 + GetParam().signal));
  const auto lines = lines_of(capture());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], kBefore);
  EXPECT_EQ(lines[1], "probe: first line on standard error");
  EXPECT_EQ(lines[2], "probe: second line on standard error");
}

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
  std::vector<std::string> expected = {"Marblewick probe: keys (Ctrl+C quits)"};
  for (const auto& [key, name] : keys) {
    send_key(key);
    expected.push_back(name);
    EXPECT_TRUE(wait_for_screen([&](const std::string& s) { return lines_of(s) == expected; }))
        << key << " should read as " << name << ":\n"
        << capture();
  }
  send_key("C-c");
  expect_terminal_given_back("probe exit 0");
}

TEST_F(ProbeUnderTmux, TextAreaModeEditsByTheKeyTable) {
  start("--textarea");
  send_keys("one two");
  send_key("Enter");
  send_keys("three four");
  ASSERT_TRUE(wait_for_text("cursor 1:10 yank \"\"")) << capture();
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
      return lines.size() >= 3 &&
             lines[1] == "\u2502" + step.first_line + std::string(98 - step.first_line.size(), ' ') + "\u2502" &&
             lines[2].starts_with("\u2502three four") && lines.back() == step.status;
    })) << step.key
        << ":\n"
        << capture();
  }
  send_key("C-c");
  expect_terminal_given_back("probe exit 0");
}

TEST_F(ProbeUnderTmux, AMaskedTextAreaShowsOnlyTheMaskAndKeepsNoYank) {
  start("--textarea --mask");
  send_keys("hunter2");
  ASSERT_TRUE(wait_for_text("cursor 0:7 yank \"\" masked")) << capture();
  const auto screen = capture();
  EXPECT_NE(screen.find("\u2502*******"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("hunter"), std::string::npos) << screen;
  send_key("C-w");
  EXPECT_TRUE(wait_for_text("cursor 0:0 yank \"\" masked")) << capture();
  send_key("C-c");
  expect_terminal_given_back("probe exit 0");
}

}  // namespace
}  // namespace mw::tui
