#include "mcp/stoppable_input.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <streambuf>
#include <system_error>
#include <thread>

namespace mw::mcp {

namespace {

sigset_t stop_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  return signals;
}

// Sent to the reading thread to take it out of a blocking read. Ignored by
// default, so giving it a handler changes nothing for anyone else who sends it.
constexpr int wake_signal = SIGURG;

void on_wake(int /*signal*/) {}

}  // namespace

// The read itself is what waits: a stop puts /dev/null over the input and
// wakes the reader, whose read, restarted by the kernel, then finds the end.
// A read that had not begun yet finds it too, so no stop is missed.
class StoppableInput::Buffer final : public std::streambuf {
 public:
  explicit Buffer(int fd) : fd_(fd), reader_(::pthread_self()) {
    const sigset_t signals = stop_signals();
    ::pthread_sigmask(SIG_BLOCK, &signals, &previous_mask_);
    nothing_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    struct sigaction wake {};
    wake.sa_handler = on_wake;
    sigemptyset(&wake.sa_mask);
    wake.sa_flags = SA_RESTART;
    if (nothing_ >= 0 && ::sigaction(wake_signal, &wake, &previous_wake_) == 0) {
      try {
        waiter_ = std::thread([this] { wait_for_stop(); });
        return;
      } catch (const std::system_error&) {
        ::sigaction(wake_signal, &previous_wake_, nullptr);
      }
    }
    spdlog::warn("Stop signals cannot be waited for; they end the server at once");
    ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  }
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() override {
    if (waiter_.joinable()) {
      bool waiting = false;
      {
        const std::scoped_lock lock(mutex_);
        closing_ = true;
        waiting = !signalled_;
      }
      // Still in its wait for a first signal: this one ends it.
      if (waiting) ::pthread_kill(waiter_.native_handle(), SIGTERM);
      closed_.notify_all();
      waiter_.join();
      ::sigaction(wake_signal, &previous_wake_, nullptr);
    }
    if (nothing_ >= 0) ::close(nothing_);
    ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
  }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    ssize_t count = 0;
    do {
      reading_.store(true);
      if (stopped_.load()) return traits_type::eof();
      count = ::read(fd_, chunk_.data(), chunk_.size());
      reading_.store(false);
    } while (count < 0 && errno == EINTR);
    if (count <= 0) return traits_type::eof();
    setg(chunk_.data(), chunk_.data(), chunk_.data() + count);
    return traits_type::to_int_type(*gptr());
  }

  std::streamsize showmanyc() override { return egptr() - gptr(); }

 private:
  // The waiter's thread: the only one the stop signals reach, as every
  // thread started after the input has them blocked.
  void wait_for_stop() {
    sigset_t signals = stop_signals();
    int signal = 0;
    if (::sigwait(&signals, &signal) != 0) return;
    {
      const std::scoped_lock lock(mutex_);
      if (closing_) return;
      signalled_ = true;
    }
    spdlog::info("MCP server asked to stop signal={}", signal);
    stopped_.store(true);
    ::dup2(nothing_, fd_);
    // Only a reader inside (or at) its read is woken: a request under way
    // is answered first, its calls left alone.
    if (reading_.load()) ::pthread_kill(reader_, wake_signal);
    // A second one ends the process as it would have without us.
    ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    std::unique_lock lock(mutex_);
    closed_.wait(lock, [this] { return closing_; });
  }

  int fd_;
  pthread_t reader_;
  int nothing_ = -1;
  std::atomic<bool> stopped_ = false;
  std::atomic<bool> reading_ = false;
  sigset_t previous_mask_{};
  struct sigaction previous_wake_ {};
  std::mutex mutex_;
  std::condition_variable closed_;
  bool closing_ = false;
  bool signalled_ = false;
  std::thread waiter_;
  std::array<char, 64 * 1024> chunk_{};
};

StoppableInput::StoppableInput(int fd)
    : buffer_(std::make_unique<Buffer>(fd)), stream_(std::make_unique<std::istream>(buffer_.get())) {}

StoppableInput::~StoppableInput() = default;

std::istream& StoppableInput::stream() noexcept { return *stream_; }

}  // namespace mw::mcp
