#pragma once

// The bounded queue that carries events from the connection's thread to
// whoever polls them. Offering and taking never wait. A value that must not
// be lost (`offer_or_hold`) is held when the queue is full and moved in, in
// order, as taking makes room; while anything is held, plain offers are
// refused, so the queue never reorders what it was given.
//
// Thread safety: every member may be called from any thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace mw::supabase::realtime {

enum class Refusal { Full, Closed };

// "Full(..)" or "Closed(..)" in double quotes, as the warnings print it.
[[nodiscard]] const char* refusal_text(Refusal refusal);

template <class T>
class EventQueue {
 public:
  explicit EventQueue(std::size_t capacity, std::size_t hold_capacity = 16)
      : capacity_(capacity), hold_capacity_(hold_capacity) {}

  // The value is queued, or handed back with the reason it was refused.
  [[nodiscard]] std::optional<std::pair<T, Refusal>> offer(T value) {
    std::lock_guard lock(mutex_);
    if (closed_) return std::pair{std::move(value), Refusal::Closed};
    if (queue_.size() >= capacity_ || !held_.empty()) return std::pair{std::move(value), Refusal::Full};
    queue_.push_back(std::move(value));
    arrived_.notify_one();
    return std::nullopt;
  }

  // Queued, or held until there is room; refused only when closed or when
  // the hold itself is full.
  [[nodiscard]] std::optional<std::pair<T, Refusal>> offer_or_hold(T value) {
    std::lock_guard lock(mutex_);
    if (closed_) return std::pair{std::move(value), Refusal::Closed};
    if (queue_.size() < capacity_ && held_.empty()) {
      queue_.push_back(std::move(value));
      arrived_.notify_one();
    } else if (held_.size() < hold_capacity_) {
      held_.push_back(std::move(value));
    } else {
      return std::pair{std::move(value), Refusal::Full};
    }
    return std::nullopt;
  }

  [[nodiscard]] std::optional<T> take() {
    std::lock_guard lock(mutex_);
    return take_locked();
  }

  // As `take`, waiting up to `limit` for a value to arrive, or for `wake`.
  [[nodiscard]] std::optional<T> take_within(std::chrono::nanoseconds limit) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, limit, [&] { return !queue_.empty() || woken_; });
    woken_ = false;
    return take_locked();
  }

  // Ends the `take_within` under way, or else the next one, at once.
  void wake() {
    {
      std::lock_guard lock(mutex_);
      woken_ = true;
    }
    arrived_.notify_all();
  }

  // Refuses every later offer; what is queued can still be taken.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    held_.clear();
  }

  [[nodiscard]] std::size_t size() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
  }

 private:
  std::optional<T> take_locked() {
    if (queue_.empty()) return std::nullopt;
    T value = std::move(queue_.front());
    queue_.pop_front();
    while (!held_.empty() && queue_.size() < capacity_) {
      queue_.push_back(std::move(held_.front()));
      held_.pop_front();
    }
    return value;
  }

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::size_t capacity_;
  std::size_t hold_capacity_;
  std::deque<T> queue_;
  std::deque<T> held_;
  bool closed_ = false;
  bool woken_ = false;
};

}  // namespace mw::supabase::realtime
