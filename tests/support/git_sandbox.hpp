#pragma once

// A temporary directory in which tests use real git: HOME, git's global
// configuration (with an identity) and libgit2's global search path all
// point into it, and the system configuration is ignored, so nothing of the
// real user's settings is read and nothing outside is written.

#include <git2.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/git/libgit2.hpp"
#include "core/platform/subprocess.hpp"
#include "core/platform/user_paths.hpp"
#include "tests/support/files.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {

class GitSandbox {
 public:
  GitSandbox()
      : home_(dir_.path() / "home"),
        env_home_("HOME", home_.string()),
        env_xdg_("XDG_CONFIG_HOME", (home_ / ".config").string()),
        env_global_("GIT_CONFIG_GLOBAL", (home_ / ".gitconfig").string()),
        env_nosystem_("GIT_CONFIG_NOSYSTEM", "1") {
    std::filesystem::create_directories(home_);
    write_file(home_ / ".gitconfig",
               "[user]\n\tname = Test Writer\n\temail = writer@example.com\n"
               "[init]\n\tdefaultBranch = main\n[pull]\n\trebase = false\n");
    git::ensure_libgit2();
    git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_GLOBAL, home_.c_str());
    git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_XDG, (home_ / ".config").c_str());
    git_libgit2_opts(GIT_OPT_SET_SEARCH_PATH, GIT_CONFIG_LEVEL_SYSTEM, (home_ / "none").c_str());
  }

  const std::filesystem::path& path() const { return dir_.path(); }
  const std::filesystem::path& home() const { return home_; }
  // The same home as a paths value, for the code that takes one.
  platform::UserPaths user_paths() const {
    platform::UserPaths paths = platform::UserPaths::at_home(home_);
    paths.xdg_config_home = home_ / ".config";
    return paths;
  }
  std::filesystem::path operator/(const std::string& name) const { return dir_.path() / name; }

  // Runs the real git in `directory`; the test fails when git does.
  std::string git(const std::filesystem::path& directory, const std::vector<std::string>& arguments) const {
    auto completed = run_git(directory, arguments);
    EXPECT_TRUE(completed.success()) << arguments.front() << ": " << completed.standard_error;
    return completed.standard_output;
  }

  // Runs the real git and reports how it ended, whatever that was.
  platform::Completed run_git(const std::filesystem::path& directory, const std::vector<std::string>& arguments) const {
    platform::SystemProcessRunner runner;
    auto completed = runner.run({.program = "git", .arguments = arguments, .working_directory = directory});
    if (!completed) {
      ADD_FAILURE() << completed.error();
      return {};
    }
    return *completed;
  }

 private:
  TempDir dir_;
  std::filesystem::path home_;
  ScopedEnv env_home_;
  ScopedEnv env_xdg_;
  ScopedEnv env_global_;
  ScopedEnv env_nosystem_;
};

}  // namespace mw::test
