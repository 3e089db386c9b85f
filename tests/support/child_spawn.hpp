#pragma once

// Starts a program as a child in a session of its own (so it has no
// controlling terminal and never waits on one), with exactly the given
// environment and the sanitizers' options, standard input from /dev/null
// and both output streams on pipes; and reads those pipes to their end.
// Finds programs on PATH.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mw::test {

// The executable `name` in the first PATH directory that has one.
inline std::optional<std::filesystem::path> program_on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const auto candidate = std::filesystem::path(dir) / name;
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

struct SpawnedChild {
  pid_t pid = -1;
  int out = -1;  // read ends
  int err = -1;
};

inline SpawnedChild spawn_child(std::vector<std::string> words, const std::map<std::string, std::string>& env,
                                bool close_stderr = false) {
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed";
    return {};
  }
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The sanitizers' options follow a test into the programs it starts.
  std::map<std::string, std::string> full = env;
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) full.try_emplace(name, value);
  }
  std::vector<std::string> env_words;
  for (const auto& [name, value] : full) env_words.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& word : env_words) envp.push_back(word.data());
  envp.push_back(nullptr);

  const pid_t pid = ::fork();
  if (pid == 0) {
    // A test run that is stopped halfway takes its children with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::setsid();
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(err_pipe[1], 2);
    if (close_stderr) ::close(2);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  return {pid, out_pipe[0], err_pipe[0]};
}

// Ends a child started by spawn_child with SIGTERM, reaps it and closes
// its pipes; a child never started is left alone.
inline void end_child(SpawnedChild& child) {
  if (child.pid <= 0) return;
  ::kill(child.pid, SIGTERM);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  for (int fd : {child.out, child.err}) {
    if (fd >= 0) ::close(fd);
  }
  child = {};
}

// Reads both pipes until each has ended, handing every piece to `sink`
// (false: standard output, true: standard error), then closes them.
inline void read_pipes(const SpawnedChild& child, const std::function<void(bool, std::string_view)>& sink) {
  pollfd fds[2] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
  int open_count = 2;
  while (open_count > 0) {
    if (::poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      } else {
        sink(i == 1, std::string_view(buffer, static_cast<std::size_t>(n)));
      }
    }
  }
}

// A program run to its end: a cleared environment (only what the test
// gives, plus PATH), a session of its own, standard input from /dev/null,
// both output streams captured.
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

}  // namespace mw::test
