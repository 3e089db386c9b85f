#pragma once

// A git store whose `git merge` waits for the test: a wrapper first on PATH
// that tells when the merge of a sync began and holds it until released,
// then fails it, so that a served notebook's store (which runs a sync's
// merge) stays busy for as long as a test needs. The repository's origin
// is a bare one beside it, so that the sync's fetch before goes through.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.hpp"

namespace mw::test {

using namespace std::chrono_literals;

class SlowSync : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(repo);
    const std::string script = "#!/bin/sh\n"
                               "case \" $* \" in *\" merge \"*)\n"
                               "  : > '" + (dir / "merge-began").string() + "'\n"
                               "  while [ ! -e '" + (dir / "release").string() + "' ]; do sleep 0.05; done\n"
                               "  exit 1;;\n"
                               "esac\n"
                               "exec /usr/bin/git \"$@\"\n";
    std::ofstream(bin / "git") << script;
    std::filesystem::permissions(bin / "git", std::filesystem::perms::owner_all);
    run_git({"init", "-q", "-b", "main", repo.string()});
    run_git({"-C", repo.string(), "-c", "user.name=T", "-c", "user.email=t@example.com", "commit", "-q",
             "--allow-empty", "-m", "start"});
    run_git({"init", "-q", "--bare", "-b", "main", (dir / "remote.git").string()});
    run_git({"-C", repo.string(), "remote", "add", "origin", (dir / "remote.git").string()});
    run_git({"-C", repo.string(), "push", "-q", "origin", "main"});
  }

  void run_git(const std::vector<std::string>& arguments) {
    // The test's own git reads no configuration of the real home.
    std::string command = "HOME='" + dir.path().string() + "' GIT_CONFIG_NOSYSTEM=1 git";
    for (const auto& word : arguments) command += " '" + word + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  bool wait_for(const std::filesystem::path& file) {
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
      if (std::filesystem::exists(file)) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  TempDir dir;
  std::filesystem::path bin = dir / "bin";
  std::filesystem::path repo = dir / "repo";
};

}  // namespace mw::test
