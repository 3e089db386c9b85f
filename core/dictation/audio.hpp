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
#include "core/platform/channel.hpp"

namespace mw::dictation {

inline constexpr std::uint32_t capture_sample_rate = 16000;
inline constexpr std::size_t chunk_samples = 4000;          // a quarter of a second
inline constexpr std::size_t chunk_channel_capacity = 32;   // eight seconds of audio
inline constexpr std::size_t event_channel_capacity = 8;
inline constexpr std::size_t staging_sample_limit = 480000;  // thirty seconds

// Dictation's threads hand values on over the platform's channel.
using platform::Channel;
using platform::ChannelWakeup;
using platform::Receiver;
using platform::send_error_text;
using platform::Sender;
using platform::SendError;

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
