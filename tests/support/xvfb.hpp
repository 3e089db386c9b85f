#pragma once

// A headless X server for tests that need a desktop: `Xvfb :N -nolisten tcp`
// on the first display number that is free, ended with the fixture; and
// `xdotool` run against it.
//
// Include it after every other header: Xlib's macros (None, Bool) break
// some, gtest's among them.

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_spawn.hpp"
#include "tests/support/eventually.hpp"

extern char** environ;

namespace mw::test {

// The path of the executable `program` on PATH, if there is one.
inline std::optional<std::string> program_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest = path;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string candidate = std::string(rest.substr(0, colon)) + "/" + program;
    if (colon != 0 && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

class Xvfb {
 public:
  // Both programs the desktop tests drive.
  static bool installed() { return program_path("Xvfb") && program_path("xdotool"); }

  // Starts the server on a display it picks itself (-displayfd writes the
  // number to its output), so that tests running at once never share one,
  // and that does not reset when its last client goes (the readiness check
  // is one);
  // `ok()` tells whether it came up.
  Xvfb() {
    const auto server = program_path("Xvfb");
    if (!server) return;
    const SpawnedChild child = spawn_child({*server, "-displayfd", "1", "-nolisten", "tcp", "-noreset"}, environment(""));
    if (child.pid < 0) return;
    ::fcntl(child.out, F_SETFL, ::fcntl(child.out, F_GETFL) | O_NONBLOCK);
    std::string number;
    bool exited = false;
    const bool up = eventually(
        [&] {
          if (::waitpid(child.pid, nullptr, WNOHANG) == child.pid) {
            exited = true;
            return true;
          }
          if (!number.ends_with('\n')) {
            char buffer[16];
            const ssize_t got = ::read(child.out, buffer, sizeof buffer);
            if (got > 0) number.append(buffer, static_cast<std::size_t>(got));
            return false;
          }
          Display* probe = XOpenDisplay((":" + number.substr(0, number.size() - 1)).c_str());
          if (probe == nullptr) return false;
          XCloseDisplay(probe);
          return true;
        },
        std::chrono::seconds(30));
    if (up && !exited) {
      server_ = child;
      pid_ = child.pid;
      name_ = ":" + number.substr(0, number.size() - 1);
      return;
    }
    if (!exited) {
      ::kill(child.pid, SIGKILL);
      ::waitpid(child.pid, nullptr, 0);
    }
    ::close(child.out);
    ::close(child.err);
  }
  // Its output stays unread but open: a server writing to a closed pipe
  // would die of SIGPIPE and leave its lock behind.
  ~Xvfb() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
      ::close(server_.out);
      ::close(server_.err);
    }
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  [[nodiscard]] bool ok() const { return pid_ > 0; }
  // ":N".
  [[nodiscard]] const std::string& display() const { return name_; }

  // Runs xdotool with `arguments` on this display; its exit status, or -1.
  // What it writes is added to the test's failure message.
  [[nodiscard]] int xdotool(std::vector<std::string> arguments) const {
    const auto program = program_path("xdotool");
    if (!program) return -1;
    arguments.insert(arguments.begin(), *program);
    const SpawnedChild child = spawn_child(std::move(arguments), environment(name_));
    if (child.pid < 0) return -1;
    std::string output;
    read_pipes(child, [&](bool, std::string_view piece) { output.append(piece); });
    int status = 0;
    if (::waitpid(child.pid, &status, 0) != child.pid) return -1;
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code != 0) ADD_FAILURE() << "xdotool: " << output;
    return code;
  }

 private:
  // The test's environment with DISPLAY set to `display` (or unset).
  static std::map<std::string, std::string> environment(const std::string& display) {
    std::map<std::string, std::string> env;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string_view word = *entry;
      const auto equals = word.find('=');
      if (equals == std::string_view::npos) continue;
      env.emplace(word.substr(0, equals), word.substr(equals + 1));
    }
    env.erase("DISPLAY");
    if (!display.empty()) env["DISPLAY"] = display;
    return env;
  }

  SpawnedChild server_;
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace mw::test
