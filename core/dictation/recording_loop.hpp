#pragma once

// The recording loop: while dictation records, one thread drains the
// capture's chunks into the recording buffer, reacts to device events,
// optionally ends the recording's collection after a pause in speech, and
// ends when the daemon signals stop or the capture ends. It produces nothing
// else: the stop pipeline reads the buffer afterwards.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <variant>
#include <vector>

#include "core/dictation/audio.hpp"
#include "core/dictation/settings.hpp"
#include "core/error/error.hpp"
#include "core/platform/guarded.hpp"

namespace mw::dictation {

// Six quarter-second chunks: a second and a half of silence.
inline constexpr std::uint32_t silence_chunk_threshold = 6;
// Chunks whose root mean square is below this count as silent.
inline constexpr float silence_rms_threshold = 0.01F;

// A stop request; the stop channel holds one.
using StopSignal = std::monostate;

// What the daemon owns and the loop shares with it.
struct RecordingShared {
  std::shared_ptr<platform::Guarded<std::vector<float>>> recording_buffer =
      std::make_shared<platform::Guarded<std::vector<float>>>();
  std::shared_ptr<platform::Guarded<std::uint32_t>> silent_chunks =
      std::make_shared<platform::Guarded<std::uint32_t>>(0U);
  std::shared_ptr<platform::Guarded<DictationState>> state = std::make_shared<platform::Guarded<DictationState>>();
};

// What one recording hands its loop. The loop keeps a sender of its own
// stop channel, so the channel never closes under it; the daemon keeps a
// further sender to end it with.
struct RecordingLoopInput {
  Receiver<AudioChunk> chunks;
  Receiver<AudioEvent> events;
  Sender<StopSignal> stop_sender;
  Receiver<StopSignal> stop_receiver;
  RecordingShared shared;
  std::uint32_t silence_threshold = silence_chunk_threshold;
  bool auto_stop = true;
};

// The root mean square of the samples, summed in order in float; an empty
// chunk gives 0.
[[nodiscard]] float chunk_rms(std::span<const float> samples) noexcept;

// Counts a silent chunk or resets the count on speech; true (after offering
// a stop request) once `threshold` silent chunks came in a row. A poisoned
// counter decides nothing.
[[nodiscard]] bool check_silence_auto_stop(std::span<const float> samples,
                                           platform::Guarded<std::uint32_t>& silent_chunks,
                                           std::uint32_t threshold, const Sender<StopSignal>& stop);

// Logs the event and sets the state `Idle`; the loop always ends on one.
[[nodiscard]] bool handle_audio_event(const AudioEvent& event, platform::Guarded<DictationState>& state);

// The loop's body, until stop, a device event, auto-stop or the close of
// both capture channels.
void run_recording_loop(RecordingLoopInput input);

// `run_recording_loop` on a new thread for the caller to join; after a stop
// request the join is prompt. Failure: `Error::Daemon` when no thread can
// be started.
[[nodiscard]] Result<std::thread> start_recording_loop(RecordingLoopInput input);

// The recording's loop thread, owned: it is ended and joined by `stop`,
// by the next `start` and by the destructor, so none outlives its owner.
class RecordingLoopThread {
 public:
  RecordingLoopThread() = default;
  RecordingLoopThread(const RecordingLoopThread&) = delete;
  RecordingLoopThread& operator=(const RecordingLoopThread&) = delete;
  ~RecordingLoopThread() { stop(); }

  // Ends the loop before, then starts one on `input`. Failure: as
  // `start_recording_loop`.
  [[nodiscard]] Result<void> start(RecordingLoopInput input);
  // Offers a stop request and joins; the loop ends at its next wait.
  void stop();

 private:
  void stop_locked();

  std::mutex mutex_;
  std::optional<Sender<StopSignal>> stop_;  // guarded by mutex_
  std::thread thread_;                      // guarded by mutex_
};

}  // namespace mw::dictation
