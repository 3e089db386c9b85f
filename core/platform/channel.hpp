#pragma once

// The one channel between threads: bounded, any number of senders, one
// receiver. Offering never waits; `send` waits for room, `receive` for a
// value. The channel ends for the receiver once nothing is left in it and
// every sender is gone, and for the senders once the receiver is gone or
// one of them closed it.
//
// A channel made with a hold takes values that must not be lost while it
// is full (`try_send_or_hold`) and moves them in, in order, as receiving
// makes room; while anything is held, plain sends are refused, so the
// channel never reorders what it was given.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace mw::platform {

enum class SendError : std::uint8_t { Full, Closed };

// "no available capacity" or "channel closed", as the warnings print it.
[[nodiscard]] std::string_view send_error_text(SendError error) noexcept;

// Lets one thread wait on several receivers at once: each channel that
// watches it bumps its generation on a send and on its ending.
class ChannelWakeup {
 public:
  [[nodiscard]] std::uint64_t generation() {
    std::lock_guard lock(mutex_);
    return generation_;
  }
  void notify() {
    {
      std::lock_guard lock(mutex_);
      ++generation_;
    }
    changed_.notify_all();
  }
  // Returns once the generation differs from `seen`.
  void wait_past(std::uint64_t seen) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return generation_ != seen; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t generation_ = 0;
};

namespace channel_detail {

template <class T>
struct ChannelState {
  ChannelState(std::size_t capacity, std::size_t hold_capacity) : capacity(capacity), hold_capacity(hold_capacity) {}

  std::mutex mutex;
  std::condition_variable room;
  std::condition_variable arrived;  // a value, the end, or an interruption
  std::deque<T> queue;
  std::deque<T> held;
  std::size_t capacity;
  std::size_t hold_capacity;
  std::size_t senders = 0;
  bool receiver_alive = true;
  bool sending_closed = false;
  bool interrupted = false;
  std::shared_ptr<ChannelWakeup> wakeup;

  [[nodiscard]] bool refuses_sends() const { return !receiver_alive || sending_closed; }
  [[nodiscard]] bool ended() const { return queue.empty() && senders == 0; }

  std::optional<T> pop_locked() {
    if (queue.empty()) return std::nullopt;
    std::optional<T> value(std::move(queue.front()));
    queue.pop_front();
    while (!held.empty() && queue.size() < capacity) {
      queue.push_back(std::move(held.front()));
      held.pop_front();
    }
    return value;
  }

  // Called without the channel's lock held, after a change the receiver
  // may wait for.
  void announce(const std::shared_ptr<ChannelWakeup>& to) {
    arrived.notify_all();
    if (to) to->notify();
  }
};

}  // namespace channel_detail

template <class T>
class Receiver;

template <class T>
class Sender {
 public:
  Sender(const Sender& other) : state_(other.state_) { attach(); }
  Sender(Sender&& other) noexcept : state_(std::move(other.state_)) {}
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { detach(); }

  // Queues `value` at once, or says why it could not.
  [[nodiscard]] std::optional<SendError> try_send(T value) const {
    std::shared_ptr<ChannelWakeup> wakeup;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->refuses_sends()) return SendError::Closed;
      if (state_->queue.size() >= state_->capacity || !state_->held.empty()) return SendError::Full;
      state_->queue.push_back(std::move(value));
      wakeup = state_->wakeup;
    }
    state_->announce(wakeup);
    return std::nullopt;
  }

  // Queued, or held until there is room; refused only when closed or when
  // the hold itself is full.
  [[nodiscard]] std::optional<SendError> try_send_or_hold(T value) const {
    std::shared_ptr<ChannelWakeup> wakeup;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->refuses_sends()) return SendError::Closed;
      if (state_->queue.size() < state_->capacity && state_->held.empty()) {
        state_->queue.push_back(std::move(value));
        wakeup = state_->wakeup;
      } else if (state_->held.size() < state_->hold_capacity) {
        state_->held.push_back(std::move(value));
        return std::nullopt;
      } else {
        return SendError::Full;
      }
    }
    state_->announce(wakeup);
    return std::nullopt;
  }

  // Waits for room; fails only when the receiver is gone or sending closed.
  [[nodiscard]] std::optional<SendError> send(T value) const {
    std::shared_ptr<ChannelWakeup> wakeup;
    {
      std::unique_lock lock(state_->mutex);
      state_->room.wait(lock, [&] {
        return state_->refuses_sends() || (state_->queue.size() < state_->capacity && state_->held.empty());
      });
      if (state_->refuses_sends()) return SendError::Closed;
      state_->queue.push_back(std::move(value));
      wakeup = state_->wakeup;
    }
    state_->announce(wakeup);
    return std::nullopt;
  }

  // Refuses every later send, from this sender and every other; what is
  // held is dropped, what is queued can still be received.
  void close() const {
    {
      std::lock_guard lock(state_->mutex);
      state_->sending_closed = true;
      state_->held.clear();
    }
    state_->room.notify_all();
  }

  // Nothing sent can arrive any more.
  [[nodiscard]] bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->refuses_sends();
  }

 private:
  template <class U>
  friend struct Channel;
  explicit Sender(std::shared_ptr<channel_detail::ChannelState<T>> state) : state_(std::move(state)) { attach(); }

  void attach() {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  void detach() {
    if (!state_) return;
    bool last = false;
    std::shared_ptr<ChannelWakeup> wakeup;
    {
      std::lock_guard lock(state_->mutex);
      last = --state_->senders == 0;
      if (last) wakeup = state_->wakeup;
    }
    if (last) state_->announce(wakeup);
  }

  std::shared_ptr<channel_detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { close(); }

  // The oldest queued value, or nothing when the channel is empty.
  [[nodiscard]] std::optional<T> try_receive() {
    std::optional<T> value;
    {
      std::lock_guard lock(state_->mutex);
      value = state_->pop_locked();
      if (!value) return std::nullopt;
    }
    state_->room.notify_all();
    return value;
  }

  // The oldest value, waiting for one; nothing once the channel has ended.
  [[nodiscard]] std::optional<T> receive() {
    std::optional<T> value;
    {
      std::unique_lock lock(state_->mutex);
      state_->arrived.wait(lock, [&] { return !state_->queue.empty() || state_->ended(); });
      value = state_->pop_locked();
      if (!value) return std::nullopt;
    }
    state_->room.notify_all();
    return value;
  }

  // As `receive`, waiting up to `limit`, and ended early by `interrupt`.
  [[nodiscard]] std::optional<T> receive_within(std::chrono::nanoseconds limit) {
    std::optional<T> value;
    {
      std::unique_lock lock(state_->mutex);
      state_->arrived.wait_for(lock, limit,
                               [&] { return !state_->queue.empty() || state_->ended() || state_->interrupted; });
      state_->interrupted = false;
      value = state_->pop_locked();
      if (!value) return std::nullopt;
    }
    state_->room.notify_all();
    return value;
  }

  // Ends the `receive_within` under way, or else the next one, at once.
  // Any thread.
  void interrupt() const {
    {
      std::lock_guard lock(state_->mutex);
      state_->interrupted = true;
    }
    state_->arrived.notify_all();
  }

  // Nothing queued and no sender left: nothing can come any more.
  [[nodiscard]] bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->ended();
  }

  [[nodiscard]] std::size_t size() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue.size();
  }

  // Sends and the channel's ending notify `wakeup` from now on.
  void wake_through(std::shared_ptr<ChannelWakeup> wakeup) {
    std::lock_guard lock(state_->mutex);
    state_->wakeup = std::move(wakeup);
  }

 private:
  template <class U>
  friend struct Channel;
  explicit Receiver(std::shared_ptr<channel_detail::ChannelState<T>> state) : state_(std::move(state)) {}

  // What is still queued or held goes with the receiver; waiting senders
  // give up.
  void close() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      state_->queue.clear();
      state_->held.clear();
    }
    state_->room.notify_all();
  }

  std::shared_ptr<channel_detail::ChannelState<T>> state_;
};

template <class T>
struct Channel {
  Sender<T> sender;
  Receiver<T> receiver;

  // `hold_capacity` values may wait beyond `capacity` through
  // `try_send_or_hold`.
  [[nodiscard]] static Channel bounded(std::size_t capacity, std::size_t hold_capacity = 0) {
    auto state = std::make_shared<channel_detail::ChannelState<T>>(capacity, hold_capacity);
    return Channel{Sender<T>(state), Receiver<T>(state)};
  }
};

}  // namespace mw::platform
