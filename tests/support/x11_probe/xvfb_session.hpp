#pragma once

// An X server of the test's own (Xvfb on a free display, no TCP), and probe
// windows on it (marblewick-x11-probe) whose reports the test waits for.
// Waits are for a report, with a generous deadline, never for a time.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/dictation/x11_connection.hpp"
#include "tests/support/child_spawn.hpp"
#include "tests/support/x11_probe/report_hex.hpp"

namespace mw::test {

inline constexpr std::chrono::seconds x11_report_deadline{20};

// A child whose standard output lines are collected as they come, and its
// standard error beside them.
class ReportingChild {
 public:
  ReportingChild(std::vector<std::string> words, const std::map<std::string, std::string>& env)
      : child_(spawn_child(std::move(words), env)) {
    reader_ = std::thread([this] {
      std::string partial;
      read_pipes(child_, [this, &partial](bool is_err, std::string_view piece) {
        if (is_err) {
          std::lock_guard lock(mutex_);
          errors_.append(piece);
          return;
        }
        partial.append(piece);
        for (auto end = partial.find('\n'); end != std::string::npos; end = partial.find('\n')) {
          std::lock_guard lock(mutex_);
          lines_.push_back(partial.substr(0, end));
          partial.erase(0, end + 1);
          changed_.notify_all();
        }
      });
      std::lock_guard lock(mutex_);
      ended_ = true;
      changed_.notify_all();
    });
  }
  ~ReportingChild() {
    if (child_.pid > 0) {
      ::kill(child_.pid, SIGKILL);
      ::waitpid(child_.pid, nullptr, 0);
    }
    reader_.join();
  }
  ReportingChild(const ReportingChild&) = delete;
  ReportingChild& operator=(const ReportingChild&) = delete;

  // Whether the child has ended (it is then reaped).
  bool has_exited() {
    if (child_.pid <= 0) return true;
    int status = 0;
    if (::waitpid(child_.pid, &status, WNOHANG) != child_.pid) return false;
    child_.pid = -1;
    if (WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
    return true;
  }
  // Its exit status once it ended by exiting; none before, or after a signal.
  [[nodiscard]] std::optional<int> exit_code() const { return exit_code_; }
  // Its process id while it runs; -1 once it was reaped.
  [[nodiscard]] pid_t pid() const { return child_.pid; }
  [[nodiscard]] std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // What it wrote to its standard error so far, for a failure's message.
  [[nodiscard]] std::string errors() {
    std::lock_guard lock(mutex_);
    return errors_;
  }
  // Whether `done` held for the lines before the deadline (or the child's end).
  bool wait_until(const std::function<bool(const std::vector<std::string>&)>& done) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, x11_report_deadline, [&] { return done(lines_) || ended_; }) && done(lines_);
  }

 private:
  SpawnedChild child_;
  std::thread reader_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::string errors_;
  bool ended_ = false;
  std::optional<int> exit_code_;
};


// One probe window and what it reported.
class X11Probe {
 public:
  X11Probe(const std::string& display, const std::vector<std::string>& options)
      : child_(words(options), {{"DISPLAY", display}}) {
    child_.wait_until([](const auto& lines) { return !lines.empty() && lines[0].starts_with("window "); });
    const auto lines = child_.lines();
    if (!lines.empty() && lines[0].starts_with("window ")) window_ = std::stoull(lines[0].substr(7));
  }

  [[nodiscard]] dictation::X11WindowId window() const { return window_; }
  // The keys' text, in order.
  [[nodiscard]] std::string typed() { return typed_of(child_.lines()); }
  // Every CLIPBOARD text read after a Ctrl+V ("<none>" when there was none).
  [[nodiscard]] std::vector<std::string> pastes() {
    std::vector<std::string> out;
    for (const auto& line : child_.lines()) {
      if (line == "paste none") out.emplace_back("<none>");
      if (line.starts_with("paste ") && line != "paste none") out.push_back(unhex_probe_report(line.substr(6)));
    }
    return out;
  }
  [[nodiscard]] std::size_t key_count() {
    std::size_t n = 0;
    for (const auto& line : child_.lines()) n += line.starts_with("key ") ? 1 : 0;
    return n;
  }
  // Waits until the typed text ends with `suffix`.
  bool wait_for_typed_end(const std::string& suffix) {
    return child_.wait_until([&](const auto& lines) { return typed_of(lines).ends_with(suffix); });
  }
  bool wait_for_pastes(std::size_t count) {
    return child_.wait_until([&](const auto& lines) {
      return static_cast<std::size_t>(std::ranges::count_if(lines, [](const std::string& line) {
               return line.starts_with("paste ");
             })) >= count;
    });
  }

 private:
  static std::vector<std::string> words(const std::vector<std::string>& options) {
    std::vector<std::string> out{MW_X11_PROBE};
    out.insert(out.end(), options.begin(), options.end());
    return out;
  }
  static std::string typed_of(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
      if (line.starts_with("key ")) out += unhex_probe_report(line.substr(4));
    }
    return out;
  }

  ReportingChild child_;
  dictation::X11WindowId window_ = 0;
};

// Xvfb on a display it picks itself (-displayfd), so that tests running at
// once never share one, and that does not reset when its last client goes
// (the readiness check is one): a client connecting meanwhile is refused.
class XvfbSession {
 public:
  // `screen`: its size and depth, "WxHxD".
  explicit XvfbSession(const std::string& screen = "640x480x24") {
    const auto program = program_on_path("Xvfb");
    if (!program) return;
    auto server = std::make_unique<ReportingChild>(
        std::vector<std::string>{program->string(), "-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", screen},
        std::map<std::string, std::string>{});
    if (!server->wait_until([](const std::vector<std::string>& lines) { return !lines.empty(); })) return;
    const std::string name = ":" + server->lines().front();
    const auto until = std::chrono::steady_clock::now() + x11_report_deadline;
    while (std::chrono::steady_clock::now() < until && !server->has_exited()) {
      if (dictation::X11Connection::open(name)) {
        display_ = name;
        server_ = std::move(server);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  [[nodiscard]] static bool installed() { return program_on_path("Xvfb").has_value(); }
  // ":N", or empty when no server could start.
  [[nodiscard]] const std::string& display() const { return display_; }

 private:
  std::string display_;
  std::unique_ptr<ReportingChild> server_;
};

// A test with an X server of its own; skipped only where Xvfb is missing.
class XvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbSession::installed()) GTEST_SKIP() << "Xvfb is not installed";
    xvfb_ = std::make_unique<XvfbSession>();
    ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start";
  }
  [[nodiscard]] const std::string& display() const { return xvfb_->display(); }

 private:
  std::unique_ptr<XvfbSession> xvfb_;
};

}  // namespace mw::test
