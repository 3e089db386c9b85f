#include "tui/toolkit/tty_backend.hpp"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/error/os_error.hpp"

#include "tui/toolkit/terminal_restore.hpp"

namespace mw::tui {
namespace {

// The alternate screen, then the key reports that tell Ctrl+Enter, Ctrl+I
// and Ctrl+Esc from Enter, Tab and Esc: the kitty keyboard protocol's
// disambiguate flag (pushed) and xterm's modifyOtherKeys level 2. A
// terminal that knows neither ignores them, and those keys come as the
// plain ones. Last, bracketed paste: a paste comes marked, as one event,
// not as the keys its characters would be.
constexpr std::string_view kEnter = "\x1b[?1049h\x1b[>1u\x1b[>4;2m\x1b[?2004h";
// Bracketed paste off, the key reports undone (the kitty flags popped,
// modifyOtherKeys back to the terminal's own setting), default look, cursor
// shown, main screen back.
constexpr std::string_view kLeave = "\x1b[?2004l\x1b[<u\x1b[>4m\x1b[0m\x1b[?25h\x1b[?1049l";

Error os_error(std::string_view what, int error) {
  return Error::io(std::string(what) + ": " + os_error_message(error));
}

// An unlinked file of our own for standard error to go to.
int open_capture_file() {
  std::error_code ignored;
  const auto directory = std::filesystem::temp_directory_path(ignored);
  const std::string dir = ignored ? std::string("/tmp") : directory.string();
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  // File systems without O_TMPFILE: a fresh name, removed at once.
  std::string name = dir + "/marblewick-stderr-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

}  // namespace

Result<std::unique_ptr<TtyBackend>> TtyBackend::open(TtyOptions options) {
  termios original{};
  if (::tcgetattr(options.input_fd, &original) != 0) return std::unexpected(os_error("terminal settings", errno));

  restore::Plan plan{.tty_fd = options.input_fd, .settings = original, .output_fd = options.output_fd, .bytes = kLeave};
  if (options.capture_stderr) {
    plan.capture_fd = open_capture_file();
    if (plan.capture_fd >= 0) plan.saved_stderr_fd = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    // Without a file to hold it, standard error stays where it is.
    if (plan.saved_stderr_fd < 0 && plan.capture_fd >= 0) {
      ::close(plan.capture_fd);
      plan.capture_fd = -1;
    }
  }
  if (!restore::arm(plan)) {
    if (plan.capture_fd >= 0) ::close(plan.capture_fd);
    if (plan.saved_stderr_fd >= 0) ::close(plan.saved_stderr_fd);
    return std::unexpected(Error::invalid_state("the terminal is already open"));
  }
  std::unique_ptr<TtyBackend> backend(new TtyBackend(options));

  termios raw = original;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // Without ICANON a read waits for one byte, however long it takes.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  int failure = 0;
  std::string_view step;
  if (::tcsetattr(options.input_fd, TCSANOW, &raw) != 0) {
    failure = errno;
    step = "raw mode";
  } else if (!restore::write_all(options.output_fd, kEnter)) {
    failure = errno;
    step = "alternate screen";
  } else if (plan.capture_fd >= 0 && ::dup2(plan.capture_fd, STDERR_FILENO) < 0) {
    failure = errno;
    step = "standard error";
  }
  if (failure != 0) {
    // The destructor puts back what did change.
    return std::unexpected(os_error(step, failure));
  }
  return backend;
}

TtyBackend::~TtyBackend() {
  if (auto restored = restore(); !restored) {
    std::fprintf(stderr, "Failed to restore terminal: %s\n", restored.error().display().c_str());
  }
}

Result<Size> TtyBackend::size() {
  winsize ws{};
  if (::ioctl(options_.output_fd, TIOCGWINSZ, &ws) != 0 && ::ioctl(options_.input_fd, TIOCGWINSZ, &ws) != 0) {
    return std::unexpected(os_error("terminal size", errno));
  }
  return Size{ws.ws_col, ws.ws_row};
}

Result<void> TtyBackend::write(std::string_view bytes) {
  if (!restore::write_all(options_.output_fd, bytes)) return std::unexpected(os_error("terminal write", errno));
  return {};
}

Result<void> TtyBackend::restore() {
  if (restored_) return {};
  restored_ = true;
  const auto outcome = restore::carry_out();
  restore::disarm();
  if (outcome.error != 0) return std::unexpected(os_error(outcome.step, outcome.error));
  return {};
}

}  // namespace mw::tui
