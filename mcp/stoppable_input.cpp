#include "mcp/stoppable_input.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spdlog/spdlog.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <streambuf>

namespace mw::mcp {

namespace {

sigset_t stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

}  // namespace

class StoppableInput::Buffer final : public std::streambuf {
 public:
  explicit Buffer(int fd) : fd_(fd) {
    const sigset_t signals = stop_signals();
    ::pthread_sigmask(SIG_BLOCK, &signals, &previous_);
    stop_ = ::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (stop_ < 0) spdlog::warn("Stop signals cannot be waited for; they end the server at once");
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() override {
    if (stop_ >= 0) ::close(stop_);
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (stopped_ || !wait_for_input()) return traits_type::eof();
    ssize_t count = 0;
    do {
      count = ::read(fd_, chunk_.data(), chunk_.size());
    } while (count < 0 && errno == EINTR);
    if (count <= 0) return traits_type::eof();
    setg(chunk_.data(), chunk_.data(), chunk_.data() + count);
    return traits_type::to_int_type(*gptr());
  }

  std::streamsize showmanyc() override { return egptr() - gptr(); }

 private:
  // Whether input is there to read; false once a stop signal came.
  bool wait_for_input() {
    if (stop_ < 0) {
      // Nothing to wait on beside the input: the signals end the process.
      const sigset_t signals = stop_signals();
      ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
      return true;
    }
    std::array<pollfd, 2> ready{pollfd{.fd = stop_, .events = POLLIN, .revents = 0},
                                pollfd{.fd = fd_, .events = POLLIN, .revents = 0}};
    for (;;) {
      const int count = ::poll(ready.data(), ready.size(), -1);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) return true;  // the read says what went wrong
      if ((ready[0].revents & POLLIN) != 0) {
        signalfd_siginfo signal{};
        if (::read(stop_, &signal, sizeof signal) == static_cast<ssize_t>(sizeof signal)) {
          spdlog::info("MCP server asked to stop signal={}", signal.ssi_signo);
          stopped_ = true;
          // A second one ends the process as it would have without us.
          const sigset_t signals = stop_signals();
          ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
          return false;
        }
      }
      if (ready[1].revents != 0) return true;
    }
  }

  int fd_;
  int stop_ = -1;
  bool stopped_ = false;
  sigset_t previous_{};
  std::array<char, 64 * 1024> chunk_{};
};

StoppableInput::StoppableInput(int fd)
    : buffer_(std::make_unique<Buffer>(fd)), stream_(std::make_unique<std::istream>(buffer_.get())) {}

StoppableInput::~StoppableInput() = default;

std::istream& StoppableInput::stream() noexcept { return *stream_; }

}  // namespace mw::mcp
