#pragma once

// Work handed to another thread through a library that ThreadSanitizer did
// not build, as Debian's Qt: its event queue and its thread pool hand work
// over under locks the sanitizer cannot see, so everything the work reads
// of what its sender wrote looks unsynchronised to it. Code that hands work
// over through such a library says so by wrapping the work: the wrapper
// takes over, on the thread that runs it, what the sending thread did
// before it wrapped. In other builds the wrapper is just the work.

#include <type_traits>
#include <utility>

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace mw::platform {

namespace detail {

#if defined(__SANITIZE_THREAD__)
// One tag for every hand-over: as coarse as the one queue lock of a thread
// pool, and no more.
inline char handoff_tag;
inline void hand_over() noexcept { __tsan_release(&handoff_tag); }
inline void take_over() noexcept { __tsan_acquire(&handoff_tag); }
#else
inline void hand_over() noexcept {}
inline void take_over() noexcept {}
#endif

}  // namespace detail

// `work`, to be run once on another thread, with what this thread did so
// far visibly before it. The library moves the work into its own storage
// before it queues it, and out again on the thread that runs it; it may
// destroy it there unrun, or back on this thread once it has run. So each
// copy or move and the end take over before they read, and the copies and
// the run hand over once they have written.
template <class Work>
class HandedOver {
 public:
  explicit HandedOver(Work work) : work_(std::move(work)) { detail::hand_over(); }
  HandedOver(const HandedOver& other) : work_((detail::take_over(), other.work_)) { detail::hand_over(); }
  HandedOver(HandedOver&& other) noexcept(std::is_nothrow_move_constructible_v<Work>)
      : work_((detail::take_over(), std::move(other.work_))) {
    detail::hand_over();
  }
  HandedOver& operator=(const HandedOver&) = delete;
  HandedOver& operator=(HandedOver&&) = delete;
  ~HandedOver() { detail::take_over(); }

  decltype(auto) operator()() {
    detail::take_over();
    const HandBack hand_back;
    return work_();
  }

 private:
  struct HandBack {
    HandBack() = default;
    HandBack(const HandBack&) = delete;
    HandBack& operator=(const HandBack&) = delete;
    ~HandBack() { detail::hand_over(); }
  };

  Work work_;
};

template <class Work>
[[nodiscard]] HandedOver<Work> handed_over(Work work) {
  return HandedOver<Work>(std::move(work));
}

}  // namespace mw::platform
