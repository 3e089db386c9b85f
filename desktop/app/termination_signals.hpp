#pragma once

// The signals that end a session, a shutdown or a Ctrl+C (TERM, HUP and
// INT) quit the application as its Quit does, so that the closing save,
// the recovery save and the daemon's hand-over all run. The handler only
// writes the signal's number into a pipe; the event loop reads it and
// asks the application to quit, once, unless it is quitting already.
//
// The way out is bounded: once a signal came, a watchdog ends the process
// after `bound` should the closing path hang, the unsaved text first kept
// by the emergency saves.
//
// One per process, made on the GUI thread once the application object
// exists; its destructor puts the default handlers back.

#include <QObject>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class QSocketNotifier;

namespace mw::shell {

class TerminationSignals final : public QObject {
  Q_OBJECT

 public:
  explicit TerminationSignals(std::chrono::seconds bound, QObject* parent = nullptr);
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // The handlers are in place.
  [[nodiscard]] bool installed() const noexcept { return notifier_ != nullptr; }

 signals:
  // A signal arrived and the application was asked to quit.
  void quitRequested(int signal_number);

 private:
  void read_signals();
  void quit_from_main_loop();
  void start_watchdog(int signal_number);

  std::chrono::seconds bound_;
  int read_end_ = -1;
  int write_end_ = -1;
  std::unique_ptr<QSocketNotifier> notifier_;
  // A signal came, or the application is quitting.
  bool quitting_ = false;
  // The main loop has ended (aboutToQuit): no quit is asked any more.
  bool main_loop_ended_ = false;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread watchdog_;
};

}  // namespace mw::shell
