#pragma once

// A headless X server for tests that need a desktop: `Xvfb :N -nolisten tcp`
// on the first display number that is free, ended with the fixture; and
// `xdotool` run against it.
//
// Include it after every other header: Xlib's macros (None, Bool) break
// some, gtest's among them.

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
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

  // Starts the server on the first display from :90 on that no running
  // server holds (the server itself takes over a stale lock); `ok()` tells
  // whether one came up.
  Xvfb() {
    const auto server = program_path("Xvfb");
    if (!server) return;
    for (int number = 90; number < 190 && pid_ < 0; ++number) {
      if (display_in_use(number)) continue;
      const std::string name = ":" + std::to_string(number);
      const SpawnedChild child = spawn_child({*server, name, "-nolisten", "tcp"}, environment(""));
      if (child.pid < 0) return;
      bool exited = false;
      const bool up = eventually(
          [&] {
            if (::waitpid(child.pid, nullptr, WNOHANG) == child.pid) {
              exited = true;
              return true;
            }
            Display* probe = XOpenDisplay(name.c_str());
            if (probe == nullptr) return false;
            XCloseDisplay(probe);
            return true;
          },
          std::chrono::seconds(30));
      if (up && !exited) {
        server_ = child;
        pid_ = child.pid;
        name_ = name;
        continue;
      }
      if (!exited) {
        ::kill(child.pid, SIGKILL);
        ::waitpid(child.pid, nullptr, 0);
      }
      ::close(child.out);
      ::close(child.err);
      // An exit means another server took the number meanwhile: the next.
    }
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

  // Whether a live process holds display `number`'s lock.
  static bool display_in_use(int number) {
    std::ifstream lock("/tmp/.X" + std::to_string(number) + "-lock");
    pid_t holder = 0;
    if (!(lock >> holder) || holder <= 0) return false;
    return ::kill(holder, 0) == 0 || errno == EPERM;
  }

  SpawnedChild server_;
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace mw::test
