#pragma once

// A one-shot wait for QML, on the view timers: `ViewDelay { interval: 50;
// onTriggered: ... }`, started by `start()`. The application's QML waits on
// Qt's timers; a test hands `set_qml_view_timers` timers it moves by hand,
// so a delayed close is seen without sleeping.

#include <QObject>

#include "desktop/views/kit/view_timers.hpp"

namespace mw::kit {

// The timers every `ViewDelay` waits on: the application's shared Qt timers
// unless a test set others.
[[nodiscard]] ViewTimers& qml_view_timers();
// `timers` must outlive every delay started after this; none: back to the
// application's.
void set_qml_view_timers(ViewTimers* timers);

class ViewDelay : public QObject {
  Q_OBJECT
  // Milliseconds; zero or less waits for the next turn.
  Q_PROPERTY(int interval READ interval WRITE set_interval NOTIFY intervalChanged)
  Q_PROPERTY(bool running READ running NOTIFY runningChanged)

 public:
  explicit ViewDelay(QObject* parent = nullptr);
  ~ViewDelay() override;
  ViewDelay(const ViewDelay&) = delete;
  ViewDelay& operator=(const ViewDelay&) = delete;

  [[nodiscard]] int interval() const noexcept { return interval_; }
  void set_interval(int milliseconds);
  [[nodiscard]] bool running() const noexcept { return static_cast<bool>(pending_); }

  // Starts the wait again from now; a wait already running is dropped.
  Q_INVOKABLE void start();
  // Nothing fires; a delay that is not running is left as it is.
  Q_INVOKABLE void stop();

 signals:
  void intervalChanged();
  void runningChanged();
  void triggered();

 private:
  void cancel_pending();

  int interval_ = 0;
  TimerHandle pending_;
  // The timers the pending wait was started on, which cancel it.
  ViewTimers* pending_on_ = nullptr;
};

}  // namespace mw::kit
