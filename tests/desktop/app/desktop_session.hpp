#pragma once

// The desktop application's world as a person meets it: an X server of the
// test's own with a window manager, a temporary home, and xdotool to drive
// what shows on it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_spawn.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/x11_probe/xvfb_session.hpp"

namespace mw::test {

// A generous ceiling for what a passing run sees within a second or two.
inline constexpr std::chrono::seconds desktop_session_ceiling{60};

class DesktopSession : public ::testing::Test {
 protected:
  // `also_needed`: programs the test runs beyond the X server, xdotool and
  // the window manager; without one the test is skipped.
  explicit DesktopSession(std::vector<const char*> also_needed = {}) : also_needed_(std::move(also_needed)) {}

  void SetUp() override {
    std::vector<const char*> needed{"Xvfb", "xdotool", "openbox"};
    needed.insert(needed.end(), also_needed_.begin(), also_needed_.end());
    for (const char* program : needed) {
      if (!program_on_path(program)) GTEST_SKIP() << program << " is not installed";
    }
    xvfb_ = std::make_unique<XvfbSession>("1280x800x24");
    ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start";
    std::filesystem::create_directories(home_.path() / "run");
    ::chmod((home_.path() / "run").c_str(), 0700);
    std::filesystem::create_directories(home_.path() / "tmp");
    window_manager_ = std::make_unique<ReportingChild>(std::vector<std::string>{program_on_path("openbox")->string()},
                                                       environment());
  }

  // The home's own environment, on the test's display.
  [[nodiscard]] std::map<std::string, std::string> environment() const {
    std::map<std::string, std::string> env;
    if (const char* path = std::getenv("PATH")) env["PATH"] = path;
    env["HOME"] = home_.path().string();
    env["MARBLEWICK_CONFIG_DIR"] = config_dir().string();
    env["XDG_CONFIG_HOME"] = (home_.path() / "xdg").string();
    env["XDG_DATA_HOME"] = (home_.path() / "share").string();
    env["XDG_RUNTIME_DIR"] = (home_.path() / "run").string();
    // What a child killed at the end leaves in its temporary folder goes
    // with the home.
    env["TMPDIR"] = (home_.path() / "tmp").string();
    env["DISPLAY"] = xvfb_->display();
    env["QT_QPA_PLATFORM"] = "xcb";
    // How the run has Qt draw (the sanitizer suite: in software).
    for (const char* name : {"QT_QUICK_BACKEND", "QT_XCB_GL_INTEGRATION"}) {
      if (const char* value = std::getenv(name)) env[name] = value;
    }
    return env;
  }
  [[nodiscard]] std::filesystem::path config_dir() const { return home_.path() / "config"; }

  [[nodiscard]] ChildOutcome xdotool(std::vector<std::string> arguments) const {
    return run_child(program_on_path("xdotool")->string(), arguments, {.env = environment()});
  }
  // The first window whose name matches `pattern`; empty when none shows.
  [[nodiscard]] std::string window_named(const std::string& pattern) const {
    std::string found;
    eventually(
        [&] {
          const ChildOutcome search = xdotool({"search", "--onlyvisible", "--name", pattern});
          if (search.status != 0 || search.out.empty()) return false;
          found = search.out.substr(0, search.out.find('\n'));
          return true;
        },
        desktop_session_ceiling);
    return found;
  }

  TempDir home_;
  std::unique_ptr<XvfbSession> xvfb_;
  std::unique_ptr<ReportingChild> window_manager_;

 private:
  std::vector<const char*> also_needed_;
};

}  // namespace mw::test
