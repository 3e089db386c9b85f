#pragma once

// A headless X server for tests that need a desktop (XvfbSession's), ended
// with the fixture, and `xdotool` run against it.

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_spawn.hpp"
#include "tests/support/x11_probe/xvfb_session.hpp"

extern char** environ;

namespace mw::test {

class Xvfb {
 public:
  // Both programs the desktop tests drive.
  static bool installed() { return program_on_path("Xvfb") && program_on_path("xdotool"); }

  // XvfbSession's server; `ok()` tells whether it came up.
  Xvfb() = default;
  // `screen`: its size and depth, "WxHxD".
  explicit Xvfb(const std::string& screen) : session_(screen) {}
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  [[nodiscard]] bool ok() const { return !session_.display().empty(); }
  // ":N".
  [[nodiscard]] const std::string& display() const { return session_.display(); }

  // Runs xdotool with `arguments` on this display; its exit status, or -1.
  // What it writes is added to the test's failure message.
  [[nodiscard]] int xdotool(const std::vector<std::string>& arguments) const {
    const auto program = program_on_path("xdotool");
    if (!program) return -1;
    const ChildOutcome ran = run_child(program->string(), arguments, {.env = environment(display())});
    if (ran.status != 0) ADD_FAILURE() << "xdotool: " << ran.out << ran.err;
    return ran.status;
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

  XvfbSession session_;
};

}  // namespace mw::test
