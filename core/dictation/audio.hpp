#pragma once

// The microphone side of dictation: `AudioCapture` opens the default input
// as 16 kHz mono float samples through an `AudioBackend`, cuts them into
// chunks of a quarter of a second and hands them to the recording loop over
// a bounded channel; device trouble reaches the same loop as events over a
// second channel.
//
// Audio stays in memory: nothing here writes samples anywhere but the
// channels, and no log line carries them.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "core/error/error.hpp"

namespace mw::dictation {

inline constexpr std::uint32_t capture_sample_rate = 16000;
inline constexpr std::size_t chunk_samples = 4000;          // a quarter of a second
inline constexpr std::size_t chunk_channel_capacity = 32;   // eight seconds of audio
inline constexpr std::size_t event_channel_capacity = 8;
inline constexpr std::size_t staging_sample_limit = 480000;  // thirty seconds

// ---- bounded channels ------------------------------------------------------
// Any number of senders, one receiver. Offering never waits; `send` waits
// for room. The channel closes for the receiver once every sender is gone
// and nothing is left in it, and for the senders once the receiver is gone.

enum class SendError : std::uint8_t { Full, Closed };

// "no available capacity" or "channel closed", as the warnings print it.
[[nodiscard]] std::string_view send_error_text(SendError error) noexcept;

// Lets one thread wait on several receivers at once: each channel that
// watches it bumps its generation on a send and on its closing.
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
  explicit ChannelState(std::size_t capacity) : capacity(capacity) {}

  std::mutex mutex;
  std::condition_variable room;
  std::deque<T> queue;
  std::size_t capacity;
  std::size_t senders = 0;
  bool receiver_alive = true;
  std::shared_ptr<ChannelWakeup> wakeup;

  // Called without the channel's lock held.
  static void wake(const std::shared_ptr<ChannelWakeup>& wakeup) {
    if (wakeup) wakeup->notify();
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
      if (!state_->receiver_alive) return SendError::Closed;
      if (state_->queue.size() >= state_->capacity) return SendError::Full;
      state_->queue.push_back(std::move(value));
      wakeup = state_->wakeup;
    }
    channel_detail::ChannelState<T>::wake(wakeup);
    return std::nullopt;
  }

  // Waits for room; fails only when the receiver is gone.
  [[nodiscard]] std::optional<SendError> send(T value) const {
    std::shared_ptr<ChannelWakeup> wakeup;
    {
      std::unique_lock lock(state_->mutex);
      state_->room.wait(lock, [&] { return !state_->receiver_alive || state_->queue.size() < state_->capacity; });
      if (!state_->receiver_alive) return SendError::Closed;
      state_->queue.push_back(std::move(value));
      wakeup = state_->wakeup;
    }
    channel_detail::ChannelState<T>::wake(wakeup);
    return std::nullopt;
  }

  // The receiver is gone: nothing sent can arrive any more.
  [[nodiscard]] bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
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
    std::shared_ptr<ChannelWakeup> wakeup;
    {
      std::lock_guard lock(state_->mutex);
      if (--state_->senders == 0) wakeup = state_->wakeup;
    }
    channel_detail::ChannelState<T>::wake(wakeup);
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
      if (state_->queue.empty()) return std::nullopt;
      value.emplace(std::move(state_->queue.front()));
      state_->queue.pop_front();
    }
    state_->room.notify_all();
    return value;
  }

  // Nothing queued and no sender left: nothing can come any more.
  [[nodiscard]] bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return state_->senders == 0 && state_->queue.empty();
  }

  [[nodiscard]] std::size_t size() const {
    std::lock_guard lock(state_->mutex);
    return state_->queue.size();
  }

  // Sends and the channel's closing notify `wakeup` from now on.
  void wake_through(std::shared_ptr<ChannelWakeup> wakeup) {
    std::lock_guard lock(state_->mutex);
    state_->wakeup = std::move(wakeup);
  }

 private:
  template <class U>
  friend struct Channel;
  explicit Receiver(std::shared_ptr<channel_detail::ChannelState<T>> state) : state_(std::move(state)) {}

  // What is still queued goes with the receiver; waiting senders give up.
  void close() {
    if (!state_) return;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      state_->queue.clear();
    }
    state_->room.notify_all();
  }

  std::shared_ptr<channel_detail::ChannelState<T>> state_;
};

template <class T>
struct Channel {
  Sender<T> sender;
  Receiver<T> receiver;

  [[nodiscard]] static Channel bounded(std::size_t capacity) {
    auto state = std::make_shared<channel_detail::ChannelState<T>>(capacity);
    return Channel{Sender<T>(state), Receiver<T>(state)};
  }
};

// ---- what the capture sends ------------------------------------------------

struct AudioChunk {
  std::vector<float> samples;  // always `chunk_samples` long
  std::uint32_t sample_rate = capture_sample_rate;
};

struct AudioEvent {
  // The input stream failed (the device went away); the backend's text.
  struct DeviceDisconnected {
    std::string message;
    bool operator==(const DeviceDisconnected&) const = default;
  };
  // The capture could not run; the display text of its error.
  struct CaptureError {
    std::string message;
    bool operator==(const CaptureError&) const = default;
  };

  std::variant<DeviceDisconnected, CaptureError> value;

  bool operator==(const AudioEvent&) const = default;
};

// ---- the audio input -------------------------------------------------------

// Where a backend delivers. Both are called on the backend's own thread,
// never at once; `on_error` at most once, and no samples follow it.
struct AudioSink {
  std::function<void(std::span<const float>)> on_samples;
  std::function<void(std::string)> on_error;
};

// The platform's audio input: the default input device as mono 32-bit float
// samples at 16 kHz. One `open`, `start`, `stop` round per capture; `stop`
// is also called after a failed `start`.
class AudioBackend {
 public:
  AudioBackend() = default;
  AudioBackend(const AudioBackend&) = delete;
  AudioBackend& operator=(const AudioBackend&) = delete;
  virtual ~AudioBackend() = default;

  // Opens the default input. Failures are `Error::Daemon`: "No input device
  // available" when there is none to open, the unsupported-rate text when it
  // cannot give 16 kHz, else "Failed to build input stream: " + cause.
  [[nodiscard]] virtual Result<void> open() = 0;
  // Starts delivering to `sink`. Failure: `Error::Daemon` "Failed to start
  // audio stream: " + cause.
  [[nodiscard]] virtual Result<void> start(AudioSink sink) = 0;
  // Stops delivering and closes the device; once it returns no callback
  // runs any more and the sink is dropped.
  virtual void stop() = 0;
};

// The message of a device that cannot give the capture rate.
[[nodiscard]] std::string unsupported_rate_message();

// ---- the capture -----------------------------------------------------------

namespace capture_detail {
// The recording flag, shared with the capture thread and the callbacks.
struct CaptureFlag {
  void set();
  void clear();
  [[nodiscard]] bool is_set() const noexcept;
  void wait_cleared();

  std::atomic<bool> recording{false};
  std::mutex mutex;
  std::condition_variable cleared;
};
}  // namespace capture_detail

struct CaptureReceivers {
  Receiver<AudioChunk> chunks;
  Receiver<AudioEvent> events;
};

// Not thread-safe: its owner (the daemon) calls `start` and `stop` under
// one lock. The capture runs on a thread of its own; `stop` only signals
// it, and the next `start` (or the destructor) waits for it to have let go
// of the device.
class AudioCapture {
 public:
  explicit AudioCapture(std::shared_ptr<AudioBackend> backend);
  AudioCapture(const AudioCapture&) = delete;
  AudioCapture& operator=(const AudioCapture&) = delete;
  ~AudioCapture();

  // The receiving ends of a fresh chunk channel (32) and event channel (8).
  // Fails with `Error::InvalidState` "Already recording" while recording.
  // Later failures of the device arrive as events only.
  [[nodiscard]] Result<CaptureReceivers> start();
  // Clears the recording flag and lets go of the stored senders.
  void stop();

  [[nodiscard]] bool is_recording() const noexcept;

 private:
  std::shared_ptr<capture_detail::CaptureFlag> flag_;
  std::optional<Sender<AudioChunk>> chunk_sender_;
  std::optional<Sender<AudioEvent>> event_sender_;
  std::shared_ptr<AudioBackend> backend_;
  std::thread capture_thread_;
};

}  // namespace mw::dictation
