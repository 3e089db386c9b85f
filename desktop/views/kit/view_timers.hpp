#pragma once

// The one timer seam of the views: whatever a view does later (a refresh,
// a delayed close, a debounce) it asks of a `ViewTimers` it is given, so the
// application runs it on Qt's timers and a test on a clock it moves by hand,
// without sleeping.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace mw::kit {

struct TimerHandle {
  // Zero is never handed out.
  std::uint64_t id = 0;

  explicit operator bool() const noexcept { return id != 0; }
  friend bool operator==(TimerHandle, TimerHandle) = default;
};

class ViewTimers {
 public:
  using Callback = std::function<void()>;

  virtual ~ViewTimers() = default;

  // `callback` once, `after` from now; zero or less: on the next turn, never
  // inside this call.
  virtual TimerHandle start_once(std::chrono::milliseconds after, Callback callback) = 0;
  // `callback` every `every` until cancelled. Less than a millisecond is
  // taken as one, so a repeating timer always lets time pass.
  virtual TimerHandle start_repeating(std::chrono::milliseconds every, Callback callback) = 0;
  // Safe from inside any callback, its own included; a timer that already
  // ran, was cancelled or never existed is passed over.
  virtual void cancel(TimerHandle handle) = 0;
};

// Over QTimer, in the thread that makes it, whose event loop runs the
// callbacks. Durations beyond what QTimer holds (about 24 days) are cut to
// that. Its timers end with it.
class QtViewTimers final : public ViewTimers {
 public:
  QtViewTimers();
  ~QtViewTimers() override;
  QtViewTimers(const QtViewTimers&) = delete;
  QtViewTimers& operator=(const QtViewTimers&) = delete;

  // The application's timers, made on first use in the GUI thread.
  [[nodiscard]] static QtViewTimers& shared();

  TimerHandle start_once(std::chrono::milliseconds after, Callback callback) override;
  TimerHandle start_repeating(std::chrono::milliseconds every, Callback callback) override;
  void cancel(TimerHandle handle) override;

 private:
  struct State;

  TimerHandle start(std::chrono::milliseconds interval, bool repeating, Callback callback);

  std::unique_ptr<State> state_;
};

}  // namespace mw::kit
