#pragma once

// A shell running on a pseudo-terminal: the one program the terminal UI's
// embedded panel talks to.
//
// The real shell (`start_pty_shell`) is `/bin/bash` from `forkpty`: the
// child is a session leader with the slave as its controlling terminal and
// its standard streams; its signal mask is empty and every disposition is
// the default; descriptors above 2 are closed; its environment is this
// process's with `TERM=xterm-256color` and without the variables named in
// `PtyShellOptions::removed_variables` (the proxy server's token, by
// default). The master is close-on-exec, so no other child inherits it.
// The argument and environment vectors are built before the fork: the
// child calls only async-signal-safe functions.
//
// The child is reaped by its pid, never by a wait for any child: when the
// shell ends (`read` reports `Ended`) or the owner drops the shell (the
// master closed, SIGHUP sent, then SIGKILL if it lingers past a second).
//
// A PtyShell is used from one thread.

#include <sys/types.h>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <expected>

namespace mw::platform {

enum class PtyErrorKind : std::uint8_t { Allocation, Resize, Spawn, Read, Write };

// What failed, with the system's words ("Input/output error (os error 5)").
struct PtyError {
  PtyErrorKind kind;
  std::string message;

  bool operator==(const PtyError&) const = default;
};

template <class T>
using PtyResult = std::expected<T, PtyError>;

struct PtyRead {
  enum class Kind : std::uint8_t {
    Data,        // `size` bytes arrived
    WouldBlock,  // nothing yet
    Ended,       // the shell is gone: end of file, or EIO once no slave is open
  };
  Kind kind = Kind::WouldBlock;
  std::size_t size = 0;
};

class PtyShell {
 public:
  virtual ~PtyShell() = default;

  // At most `buffer.size()` bytes the shell wrote, without waiting.
  [[nodiscard]] virtual PtyResult<PtyRead> read(std::span<char> buffer) = 0;
  // All of `bytes`, repeating interrupted writes and going on after short
  // ones; a write of zero bytes fails with "failed to write whole buffer".
  [[nodiscard]] virtual PtyResult<void> write_all(std::string_view bytes) = 0;
  // As much of `bytes` as the master takes now, without waiting: 0 when it
  // takes nothing yet. The rest is the caller's to offer again.
  [[nodiscard]] virtual PtyResult<std::size_t> write_some(std::string_view bytes) = 0;
  // The window size the shell's programs see (pixel sizes 0).
  [[nodiscard]] virtual PtyResult<void> resize(std::uint16_t rows, std::uint16_t columns) = 0;
  // The shell's process id; 0 for a shell that is no process.
  [[nodiscard]] virtual pid_t pid() const noexcept = 0;
};

struct PtyShellOptions {
  std::string program = "/bin/bash";
  std::vector<std::string> arguments{};
  std::uint16_t rows = 24;
  std::uint16_t columns = 80;
  // Left out of the child's environment.
  std::vector<std::string> removed_variables{"MARBLEWICK_SERVER_TOKEN"};
};

// Fails with Allocation (no pseudo-terminal), Resize (the window size) or
// Spawn (the fork, or the program could not be executed: its exec error).
[[nodiscard]] PtyResult<std::unique_ptr<PtyShell>> start_pty_shell(const PtyShellOptions& options = {});

// The child's environment: `environment` ("NAME=value" entries) without
// TERM and the removed names, then "TERM=xterm-256color".
[[nodiscard]] std::vector<std::string> pty_shell_environment(std::span<const char* const> environment,
                                                             std::span<const std::string> removed_variables);

}  // namespace mw::platform
