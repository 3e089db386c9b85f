#pragma once

// The one way the core runs a child program (Linux, POSIX).
//
// A command is a program and its words, passed to the program exactly as
// given: no shell ever sees them. The child starts in its own process group
// with every signal at its default disposition and an empty signal mask;
// it inherits descriptors 0, 1 and 2 only. Its standard input is /dev/null
// unless the command carries bytes for it; its standard output and standard
// error are captured in full. When the time limit passes, when the child
// stays silent longer than its silence limit, or when its stop is asked,
// the whole process group is sent SIGTERM, so that a program that cleans
// up on it (git takes its lock files away) can, and then SIGKILL once the
// child has ended or its grace has passed. The child is always reaped
// before `run` returns, whatever happened; a caller killed meanwhile (by
// SIGKILL too) leaves no child running: the child is sent SIGTERM then.
//
// Words taken from the user (a remote name, a branch name) that a program
// could read as an option go through `refuse_option_like`, or the caller
// puts "--end-of-options" before them.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"

namespace mw::platform {

inline constexpr std::chrono::milliseconds default_end_grace = std::chrono::seconds(5);

struct Command {
  // A path ("/usr/bin/git", "./tool": relative to the calling process's
  // current directory, never to `working_directory`) or a name without "/"
  // looked up in the directories of PATH as the child's environment has it
  // (the calling process's PATH unless `environment` overrides it; when
  // there is none, the system's default search path). Only absolute PATH
  // entries are searched: an empty or relative entry is skipped, so a
  // program is never picked up from whatever directory the child runs in.
  // The child sees the program as given as its argv[0].
  std::string program{};
  // argv[1..], each word exactly as given (spaces, quotes, "$HOME", ";",
  // "*" and the empty word included).
  std::vector<std::string> arguments{};
  // Bytes written to the child's standard input, which is then closed;
  // without them standard input is /dev/null. A child that stops reading
  // early is no error: the rest is dropped.
  std::optional<std::string> standard_input{};
  // Standard output and standard error on /dev/null instead of captured,
  // for a child whose descendants may outlive it (a launcher starting a
  // browser): they would hold the pipes open long after it exited.
  bool discard_output = false;
  // The child's current directory; the caller's when absent.
  std::optional<std::filesystem::path> working_directory{};
  // Variables added to, or replacing, the calling process's environment.
  std::map<std::string, std::string, std::less<>> environment{};
  // Time from the start until the process group is killed. Zero or less
  // kills it at once; a limit beyond the clock's range (milliseconds::max())
  // never expires.
  std::chrono::milliseconds timeout = std::chrono::seconds(30);
  // The longest the child may go without writing a byte to its standard
  // output or standard error, from its start and then from its last byte:
  // what bounds a child that waits on a peer that never answers, however
  // long its time limit. Never expires by default; not watched with
  // `discard_output`.
  std::chrono::milliseconds silence_limit = std::chrono::milliseconds::max();
  // Once a stop is asked (before the start too), the process group is
  // ended at once.
  std::stop_token stop{};
  // How long a child sent SIGTERM (for its time limit, its silence or its
  // stop) has to end before its group is sent SIGKILL.
  std::chrono::milliseconds end_grace = default_end_grace;

  bool operator==(const Command&) const = default;
};

// How a child ended. Exactly one of `exit_code` and `signal` is set.
struct Completed {
  std::optional<int> exit_code{};
  // The signal that ended the child (SIGTERM after a time-out, or SIGKILL
  // when it would not end by that).
  std::optional<int> signal{};
  std::string standard_output{};
  std::string standard_error{};
  // The time limit passed and the process group was ended. The output is
  // what had arrived by then.
  bool timed_out = false;
  // The silence limit passed, and the process group was ended.
  bool went_silent = false;
  // The stop was asked, and the process group was ended.
  bool stopped = false;

  // Exit code 0, no signal, neither killed nor timed out.
  [[nodiscard]] bool success() const noexcept {
    return exit_code == 0 && !signal.has_value() && !timed_out && !went_silent && !stopped;
  }
  // Whether it was ended by the runner rather than by its own end.
  [[nodiscard]] bool cut_short() const noexcept { return timed_out || went_silent || stopped; }

  bool operator==(const Completed&) const = default;
};

// The seam through which callers run programs, so their tests can answer
// with canned results (tests/support/fake_process_runner.hpp).
class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;

  // Runs the command to its end and reports how it ended. A child that ran
  // and failed, was killed or timed out is a `Completed`, never an Error.
  // Errors, with nothing left running:
  //   Validation  an empty program name, a NUL byte in the program, a word
  //               or an environment value, an environment name that is
  //               empty or holds "=" or a NUL byte;
  //   Io          "program not found: <program>" (no such file, or no such
  //               name in any PATH directory), "program not executable:
  //               <program>" (found but not a runnable regular file), a
  //               working directory that is not a usable directory, or a
  //               failure to create pipes, start, feed, read or wait for
  //               the child, with the system's reason (os_error_message).
  // Error texts name the program, never its words or its input.
  [[nodiscard]] virtual Result<Completed> run(const Command& command) = 0;
};

// The real runner. Stateless; `run` may be called from several threads at
// once. Blocks the calling thread until the child is reaped. Reads the
// process environment at each call, so it must not race with setenv.
class SystemProcessRunner final : public ProcessRunner {
 public:
  [[nodiscard]] Result<Completed> run(const Command& command) override;
};

// True when a program could read `word` as an option: it begins with "-"
// (the lone "-" included, which many programs take for standard input or
// "the previous one").
[[nodiscard]] bool looks_like_option(std::string_view word) noexcept;

// Refuses a user-given word that looks like an option, with Validation
// "<what> must not begin with '-': <word>" (`what` names the word, such as
// "git remote name"; the word shown with undecodable bytes replaced).
[[nodiscard]] Result<void> refuse_option_like(std::string_view what, std::string_view word);

// The words as exec's null-terminated array of pointers into them (`words`
// must outlive it and not change), built before a fork.
[[nodiscard]] std::vector<char*> exec_pointers(std::vector<std::string>& words);

}  // namespace mw::platform
