#pragma once

// Runs the built marblewick as a child: a cleared environment (only what
// the test gives, plus PATH), a session of its own (so it has no
// controlling terminal and never waits on one), standard input from
// /dev/null, both output streams captured.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/child_spawn.hpp"

namespace mw::test {

struct ChildOutcome {
  int status = -1;  // exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};

struct ChildOptions {
  std::map<std::string, std::string> env;
  bool close_stderr = false;  // start the child with descriptor 2 closed
};

// Runs `program` with `args`.
inline ChildOutcome run_child(const std::string& program, const std::vector<std::string>& args,
                              const ChildOptions& options = {}) {
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::map<std::string, std::string> env = options.env;
  env.try_emplace("PATH", "/usr/bin:/bin");
  const SpawnedChild child = spawn_child(std::move(words), env, options.close_stderr);
  if (child.pid < 0) return {};
  ChildOutcome outcome;
  read_pipes(child, [&outcome](bool is_err, std::string_view piece) { (is_err ? outcome.err : outcome.out) += piece; });
  const pid_t pid = child.pid;
  int status = 0;
  ::waitpid(pid, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

inline ChildOutcome run_marblewick(const std::vector<std::string>& args, const ChildOptions& options = {}) {
  return run_child(MW_BINARY, args, options);
}

}  // namespace mw::test
