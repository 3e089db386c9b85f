/*
 * Reads a secret line from the controlling terminal, byte by byte, with the line editing done here
 * because the terminal's own is switched off. read_secret saves the settings, shows the prompt,
 * switches modes and collects bytes until a line end, while a TerminalMode guard puts the settings
 * back. The order matters: the guard must exist before the first read, and the read buffer is
 * wiped before each way out of the loop.
 */
#include "cli/terminal_prompt.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/error/os_error.hpp"
#include "core/security/unique_fd.hpp"
#include "core/text/utf8.hpp"

namespace mw::cli {
namespace {

// Longer than any session record; reserved up front so the buffer never
// moves and leaves an unwiped copy behind.
constexpr std::size_t max_line_bytes = std::size_t{1} << 20;

// Restores the saved settings when its scope ends, early returns included. It cannot be copied,
// since a copy would restore them a second time. TCSAFLUSH also drops input not yet read, so the
// received rest of a paste of several lines does not reach the shell as commands.
class TerminalMode {
 public:
  TerminalMode(int fd, const termios& saved) : fd_(fd), saved_(saved) {}
  TerminalMode(const TerminalMode&) = delete;
  TerminalMode& operator=(const TerminalMode&) = delete;
  ~TerminalMode() { ::tcsetattr(fd_, TCSAFLUSH, &saved_); }

 private:
  int fd_;
  termios saved_;
};

// A write may take only part of the text, so it repeats with the rest; a signal in between is no
// failure.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::expected<SecretString, Report> TerminalPrompt::read_secret(std::string_view prompt) {
  // Opened by name so that the prompt works even when standard input or output is redirected.
  const security::UniqueFd tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!tty.is_open()) return std::unexpected(Report("no controlling terminal: " + os_error_message(errno)));
  const int fd = tty.get();

  termios saved{};
  if (::tcgetattr(fd, &saved) != 0) {
    return std::unexpected(Report("cannot read terminal settings: " + os_error_message(errno)));
  }
  termios raw = saved;
  // With ISIG off Ctrl-C arrives as the byte 0x03, and with ICRNL off Enter arrives as '\r'; the
  // loop below handles both itself.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
  // A read blocks until at least one byte is there, with no timeout, so 0 from read means the end
  // of input.
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (!write_all(fd, prompt)) {
    return std::unexpected(Report("cannot write to the terminal: " + os_error_message(errno)));
  }
  if (::tcsetattr(fd, TCSAFLUSH, &raw) != 0) {
    return std::unexpected(Report("cannot set terminal settings: " + os_error_message(errno)));
  }

  std::string line;
  line.reserve(max_line_bytes);
  const auto fail = [&line](std::string why) -> std::expected<SecretString, Report> {
    OPENSSL_cleanse(line.data(), line.size());
    return std::unexpected(Report(std::move(why)));
  };
  {
    const TerminalMode restore(fd, saved);
    char chunk[4096];
    bool done = false;
    while (!done) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        OPENSSL_cleanse(chunk, sizeof chunk);
        return fail("cannot read from the terminal: " + os_error_message(errno));
      }
      if (n == 0) break;
      // Stops at the line end, so bytes after it in the same chunk are not part of the secret.
      for (ssize_t i = 0; i < n && !done; ++i) {
        const char c = chunk[i];
        if (c == '\n' || c == '\r') {
          done = true;
        } else if (c == 0x03) {
          OPENSSL_cleanse(chunk, sizeof chunk);
          // Only on an empty line does Ctrl-D end the input, and the result is then an empty
          // secret.
          return fail("interrupted");
        } else if (c == 0x04 && line.empty()) {
          done = true;
        } else if (c == 0x7F || c == 0x08) {
          // Erase one character: its continuation bytes and its lead.
          if (!line.empty()) line.resize(utf8::boundary_at_or_before(line, line.size() - 1));
        } else {
          // A line of exactly 1 MiB is accepted. One more byte would make the string reallocate,
          // which the reservation is there to prevent.
          if (line.size() == max_line_bytes) {
            OPENSSL_cleanse(chunk, sizeof chunk);
            return fail("the pasted line is longer than 1 MiB");
          }
          line.push_back(c);
        }
      }
    }
    OPENSSL_cleanse(chunk, sizeof chunk);
  }
  (void)write_all(fd, "\n");
  return SecretString(std::move(line));
}

}  // namespace mw::cli
