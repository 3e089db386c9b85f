#pragma once

// A temporary tree for discovery tests, with HOME and git's user
// configuration pointed into it, so no test reads the machine's own git
// excludes or configuration.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/subprocess.hpp"
#include "tests/support/files.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {

class TreeTest : public ::testing::Test {
 protected:
  // Creates each entry below `base`: a name ending in "/" is a directory,
  // any other a file holding `content`; parents are created as needed.
  static void make(const std::filesystem::path& base, std::initializer_list<std::string_view> entries,
                   std::string_view content = "# Note\n\nText\n") {
    for (std::string_view entry : entries) {
      const std::filesystem::path path = base / entry;
      if (entry.ends_with('/')) {
        std::filesystem::create_directories(path);
      } else {
        std::filesystem::create_directories(path.parent_path());
        write_file(path, content);
      }
    }
  }

  // Runs the real git in `directory` and expects it to succeed.
  static void git(const std::filesystem::path& directory, std::vector<std::string> arguments) {
    platform::SystemProcessRunner runner;
    auto completed = runner.run({.program = "git", .arguments = arguments, .working_directory = directory});
    ASSERT_TRUE(completed) << completed.error();
    ASSERT_TRUE(completed->success()) << arguments.front() << ": " << completed->standard_error;
  }

  static bool running_as_root() { return ::geteuid() == 0; }

  TempDir dir_;
  ScopedEnv home_{"HOME", (dir_ / "home").string()};
  ScopedEnv xdg_{"XDG_CONFIG_HOME", (dir_ / "home/.config").string()};
  ScopedEnv no_system_{"GIT_CONFIG_NOSYSTEM", "1"};
  ScopedEnv no_global_override_{"GIT_CONFIG_GLOBAL", std::nullopt};
};

}  // namespace mw::test
