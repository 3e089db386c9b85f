#include "desktop/app/termination_signals.hpp"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "desktop/app/log.hpp"
#include "desktop/bridge/fatal.hpp"

namespace mw::shell {
namespace {

constexpr int handled_signals[] = {SIGTERM, SIGHUP, SIGINT};

// Where the handler writes; -1 while no handlers are in place.
std::atomic<int> signal_pipe{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_termination_signal(int number) {
  const int saved_errno = errno;
  const int fd = signal_pipe.load(std::memory_order_relaxed);
  if (fd >= 0) {
    const auto byte = static_cast<unsigned char>(number);
    // A full pipe already holds a request to quit.
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = saved_errno;
}

std::string_view signal_name(int number) {
  switch (number) {
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    default:
      return "a signal";
  }
}

}  // namespace

TerminationSignals::TerminationSignals(std::chrono::seconds bound, QObject* parent) : QObject(parent), bound_(bound) {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
    shell_log().error("Signals cannot end the application cleanly: no pipe: {}", std::strerror(errno));
    return;
  }
  read_end_ = ends[0];
  write_end_ = ends[1];
  signal_pipe.store(write_end_);
  struct sigaction action {};
  action.sa_handler = on_termination_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int number : handled_signals) {
    if (::sigaction(number, &action, nullptr) != 0) {
      shell_log().error("{} would end the application without saving: {}", signal_name(number), std::strerror(errno));
    }
  }
  notifier_ = std::make_unique<QSocketNotifier>(read_end_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &TerminationSignals::read_signals);
  // A Quit of the user's own is under way: a signal then only bounds it.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
    quitting_ = true;
    main_loop_ended_ = true;
  });
}

TerminationSignals::~TerminationSignals() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (const int number : handled_signals) (void)::sigaction(number, &action, nullptr);
  signal_pipe.store(-1);
  notifier_.reset();
  {
    const std::lock_guard lock(mutex_);
    finished_ = true;
  }
  done_.notify_all();
  if (watchdog_.joinable()) watchdog_.join();
  if (read_end_ >= 0) ::close(read_end_);
  if (write_end_ >= 0) ::close(write_end_);
}

void TerminationSignals::read_signals() {
  unsigned char numbers[16];
  for (;;) {
    const ssize_t got = ::read(read_end_, numbers, sizeof numbers);
    if (got <= 0) return;
    for (ssize_t i = 0; i < got; ++i) {
      const int number = numbers[i];
      start_watchdog(number);
      if (quitting_) {
        shell_log().info("Received {} while quitting", signal_name(number));
        continue;
      }
      quitting_ = true;
      shell_log().info("Received {}; quitting", signal_name(number));
      emit quitRequested(number);
      quit_from_main_loop();
    }
  }
}

void TerminationSignals::quit_from_main_loop() {
  // The closing steps run their own waits: those must not be ended.
  if (main_loop_ended_) return;
  // A quit ends every loop running: one nested in the main loop (a wait
  // for a task) would be left before its task ended. Asked again once only
  // the main loop runs.
  if (QThread::currentThread()->loopLevel() != 1) {
    QTimer::singleShot(std::chrono::milliseconds(50), this, &TerminationSignals::quit_from_main_loop);
    return;
  }
  // Quit's own path: the main loop ends and the closing steps after it run.
  QCoreApplication::quit();
}

void TerminationSignals::start_watchdog(int signal_number) {
  if (watchdog_.joinable()) return;
  watchdog_ = std::thread([this, signal_number] {
    std::unique_lock lock(mutex_);
    if (done_.wait_for(lock, bound_, [this] { return finished_; })) return;
    lock.unlock();
    shell_log().error("The application did not end within {} s of {}; ending it now", bound_.count(),
                      signal_name(signal_number));
    shell_log().flush();
    bridge::run_emergency_saves();
    std::_Exit(128 + signal_number);
  });
}

}  // namespace mw::shell
