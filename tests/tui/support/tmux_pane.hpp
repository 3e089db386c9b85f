#pragma once

// A program on a real terminal: a tmux server of its own (its socket and
// HOME in a temporary directory), one pane that runs a small script around
// the program. The script records `stty -g` and `stty -a` before and after
// and prints a line before it, so a test can see what the main screen
// shows once the program is gone and compare the terminal's settings.
// Every check polls `capture-pane` up to a deadline.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/platform/subprocess.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::tui::testing {

inline std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The rows of a capture, blanks at their ends and empty rows at the bottom
// dropped.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(rtrim(line));
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), {}};
}

class TmuxPaneTest : public ::testing::Test {
 protected:
  static constexpr std::string_view kBefore = "main screen before the program";

  void SetUp() override {
    static std::atomic<int> count{0};
    socket_ = "mw-tui-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
    auto version = tmux({"-V"});
    if (!version) GTEST_SKIP() << "tmux is not installed";
  }

  void TearDown() override {
    if (started_) (void)tmux({"kill-server"});
  }

  Result<platform::Completed> tmux(std::vector<std::string> words) {
    std::vector<std::string> arguments = {"-L", socket_, "-f", "/dev/null"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    return platform::SystemProcessRunner().run(
        {.program = "tmux",
         .arguments = std::move(arguments),
         .environment = {{"TMUX_TMPDIR", dir_.path().string()}, {"HOME", dir_.path().string()}},
         .timeout = std::chrono::seconds(10)});
  }

  std::string tmux_output(std::vector<std::string> words) {
    auto done = tmux(std::move(words));
    return done && done->success() ? done->standard_output : std::string();
  }

  // Starts a pane of `width` by `height` whose script runs `command` (one
  // shell line) after `setup` (shell lines: exports and the like).
  void start_pane(const std::string& setup, const std::string& command, int width = 100, int height = 30) {
    const auto script = dir_.path() / "run.sh";
    const auto at = [&](const char* name) { return "'" + (dir_.path() / name).string() + "'"; };
    std::ofstream(script) << "stty -g > " << at("before") << "\n"
                          << "stty -a > " << at("before-a") << "\n"
                          << "printf '%s\\n' '" << kBefore << "'\n"
                          << setup << "\n"
                          << command << "\n"
                          << "echo \"program exit $?\"\n"
                          << "stty -g > " << at("after") << "\n"
                          << "stty -a > " << at("after-a") << "\n"
                          << "echo 'script done'\n"
                          // Keeps the pane, and its main screen, until the server goes.
                          << "exec cat\n";
    auto started = tmux({"new-session", "-d", "-x", std::to_string(width), "-y", std::to_string(height), "-s", "pane",
                         "sh " + script.string()});
    ASSERT_TRUE(started && started->success()) << (started ? started->standard_error : started.error().display());
    started_ = true;
  }

  // The pane running `program` with HOME and MARBLEWICK_CONFIG_DIR in
  // `home` and `config`, without a session bus (no keychain of this
  // machine is touched) and without XDG_CONFIG_HOME (a daemon's unit would
  // be the home's), the cloud's variables or COLORTERM.
  void start_in_home(const std::string& program, const std::filesystem::path& home,
                     const std::filesystem::path& config, int width = 100, int height = 30) {
    std::filesystem::create_directories(home);
    start_pane("export HOME='" + home.string() + "' MARBLEWICK_CONFIG_DIR='" + config.string() +
                   "'\nunset DBUS_SESSION_BUS_ADDRESS XDG_CONFIG_HOME SUPABASE_URL SUPABASE_ANON_KEY COLORTERM",
               "'" + program + "'", width, height);
  }

  std::string capture(bool with_escapes = false) {
    std::vector<std::string> words = {"capture-pane", "-p", "-t", "pane"};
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

  bool alternate_screen_on() {
    return tmux_output({"display-message", "-p", "-t", "pane", "#{alternate_on}"}) == "1\n";
  }

  // The program: the pane's shell's one child.
  pid_t program_pid() {
    const std::string shell = rtrim(tmux_output({"display-message", "-p", "-t", "pane", "#{pane_pid}"}));
    const std::string pid = shell.substr(0, shell.find('\n'));
    const std::string children = read_file("/proc/" + pid + "/task/" + pid + "/children");
    return static_cast<pid_t>(std::atoi(children.c_str()));
  }

  void send_keys(const std::string& keys) { ASSERT_TRUE(tmux({"send-keys", "-t", "pane", "-l", keys})); }
  // One key by its tmux name: C-a, M-f, Escape, S-Up, F5, BTab.
  void send_key(const std::string& name) { ASSERT_TRUE(tmux({"send-keys", "-t", "pane", name})); }

  // After the program ended with `exit_line`: the settings as before, the
  // alternate screen left, the main screen back with the script's lines
  // and without `gone` (a text only the program's screen shows).
  void expect_terminal_given_back(const std::string& exit_line, std::string_view gone) {
    ASSERT_TRUE(wait_for_text("script done")) << capture();
    const auto screen = capture();
    EXPECT_NE(screen.find(exit_line), std::string::npos) << screen;
    EXPECT_NE(screen.find(kBefore), std::string::npos) << screen;
    EXPECT_EQ(screen.find(gone), std::string::npos) << screen;
    EXPECT_FALSE(alternate_screen_on());
    const auto before = read_file(dir_.path() / "before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(read_file(dir_.path() / "after"), before);
    // The modes, without the first line's speed and window size.
    const auto modes = [&](const char* name) {
      const std::string all = read_file(dir_.path() / name);
      return all.substr(std::min(all.size(), all.find('\n')));
    };
    EXPECT_EQ(modes("after-a"), modes("before-a"));
  }

  test::TempDir dir_;
  std::string socket_;
  bool started_ = false;
};

}  // namespace mw::tui::testing
