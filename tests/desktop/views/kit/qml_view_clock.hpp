#pragma once

// The view timers QML waits on (`ViewDelay`), on a clock a Qt Quick test
// moves: `ViewClock.advance(ms)` runs what falls due, `pending()` counts the
// waits still running. Made once per test binary, before any view.

#include <QObject>

#include <chrono>

#include "desktop/views/kit/view_delay.hpp"
#include "tests/desktop/views/kit/manual_view_timers.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test {

class QmlViewClock final : public QObject {
  Q_OBJECT

 public:
  QmlViewClock() { kit::set_qml_view_timers(&timers_); }
  ~QmlViewClock() override { kit::set_qml_view_timers(nullptr); }
  QmlViewClock(const QmlViewClock&) = delete;
  QmlViewClock& operator=(const QmlViewClock&) = delete;

  Q_INVOKABLE void advance(int milliseconds) { timers_.advance(std::chrono::milliseconds(milliseconds)); }
  Q_INVOKABLE int pending() const { return static_cast<int>(timers_.active_count()); }

 private:
  ManualClock clock_;
  ManualViewTimers timers_{clock_};
};

}  // namespace mw::test
