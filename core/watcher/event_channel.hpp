#pragma once

// The bounded channel that carries file-system events from the watcher's
// notification thread (and the indexer's own flushes) to the indexer.
//
// One receiver, any number of senders; both ends may live on different
// threads. Neither end ever waits: a send into a full channel fails at once,
// and a receive from an empty one answers nothing.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "core/event/file_system_event.hpp"

namespace mw::watcher {

// The watcher's channel capacity.
inline constexpr std::size_t event_channel_capacity = 1024;

enum class SendStatus : std::uint8_t {
  Sent,
  Full,          // the channel held `capacity` events; the event was dropped
  Disconnected,  // the receiver is gone; the event was dropped
};

namespace channel_detail {
struct State {
  explicit State(std::size_t capacity) : capacity(capacity) {}
  std::mutex mutex;
  std::deque<FileSystemEvent> queue;
  std::size_t capacity;
  bool receiver_alive = true;
};
}  // namespace channel_detail

class EventSender {
 public:
  // Copies are further senders into the same channel. Queues `event` without waiting.
  SendStatus try_send(FileSystemEvent event) const {
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive) return SendStatus::Disconnected;
    if (state_->queue.size() >= state_->capacity) return SendStatus::Full;
    state_->queue.push_back(std::move(event));
    return SendStatus::Sent;
  }

 private:
  friend class EventChannel;
  explicit EventSender(std::shared_ptr<channel_detail::State> state) : state_(std::move(state)) {}

  std::shared_ptr<channel_detail::State> state_;
};

class EventReceiver {
 public:
  EventReceiver(EventReceiver&&) noexcept = default;
  EventReceiver& operator=(EventReceiver&&) noexcept = default;
  EventReceiver(const EventReceiver&) = delete;
  EventReceiver& operator=(const EventReceiver&) = delete;
  ~EventReceiver() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    state_->queue.clear();
  }

  // The oldest queued event, or nothing when the channel is empty.
  std::optional<FileSystemEvent> try_receive() {
    std::lock_guard lock(state_->mutex);
    if (state_->queue.empty()) return std::nullopt;
    FileSystemEvent event = std::move(state_->queue.front());
    state_->queue.pop_front();
    return event;
  }

  [[nodiscard]] std::size_t size() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue.size();
  }

 private:
  friend class EventChannel;
  explicit EventReceiver(std::shared_ptr<channel_detail::State> state) : state_(std::move(state)) {}

  std::shared_ptr<channel_detail::State> state_;
};

struct EventChannel {
  EventSender sender;
  EventReceiver receiver;

  [[nodiscard]] static EventChannel bounded(std::size_t capacity) {
    auto state = std::make_shared<channel_detail::State>(capacity);
    return EventChannel{EventSender(state), EventReceiver(state)};
  }
};

}  // namespace mw::watcher
