/*
 * Runs a recording on one thread that polls three channels: audio chunks, device events and stop
 * requests. Chunks are appended to a shared buffer and may trigger an automatic stop after enough
 * silence. The loop ends on a stop request, a device event, that silence, or once both the chunk
 * and event channels are closed. RecordingLoopThread owns the thread and ends the previous loop
 * before starting another.
 */
#include "core/dictation/recording_loop.hpp"

#include <spdlog/spdlog.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <system_error>
#include <utility>

namespace mw::dictation {

// Root mean square of the samples: 0.3 and -0.4 give sqrt((0.09 + 0.16) / 2), about 0.35. An empty
// chunk returns 0 instead of dividing by zero, and so counts as silence where the threshold is
// positive.
float chunk_rms(std::span<const float> samples) noexcept {
  if (samples.empty()) return 0.0F;
  float sum = 0.0F;
  for (const float sample : samples) sum += sample * sample;
  return std::sqrt(sum / static_cast<float>(samples.size()));
}

// Counts consecutive silent chunks, and one louder chunk starts the count again. With a threshold
// of 3, silent, silent, loud, silent, silent, silent counts 1, 2, 0, 1, 2, 3 and returns true on
// the last. A poisoned count never stops the recording.
bool check_silence_auto_stop(std::span<const float> samples, platform::Guarded<std::uint32_t>& silent_chunks,
                             std::uint32_t threshold, const Sender<StopSignal>& stop) {
  const bool silent = chunk_rms(samples) < silence_rms_threshold;
  auto count = silent_chunks.lock();
  if (count.poisoned()) return false;
  if (!silent) {
    *count = 0;
    return false;
  }
  // Saturates, since wrapping to 0 would restart the count in the middle of a silence.
  if (*count < std::numeric_limits<std::uint32_t>::max()) ++*count;
  if (*count < threshold) return false;
  // The next start resets the count; a stop already pending is enough.
  (void)stop.try_send(StopSignal{});
  return true;
}

// Either kind of event ends the recording, so the result is true even when the poisoned state
// could not be set to idle.
bool handle_audio_event(const AudioEvent& event, platform::Guarded<DictationState>& state) {
  if (const auto* disconnected = std::get_if<AudioEvent::DeviceDisconnected>(&event.value)) {
    spdlog::error("Microphone disconnected: {}. Stopping recording.", disconnected->message);
  } else if (const auto* failed = std::get_if<AudioEvent::CaptureError>(&event.value)) {
    spdlog::error("Audio capture error: {}. Stopping recording.", failed->message);
  }
  auto current = state.lock();
  if (!current.poisoned()) *current = DictationState{DictationState::Idle{}};
  return true;
}

namespace {

enum class RecordingArm : std::uint8_t { Chunk, Event, Stop };

// What one arm found: nothing ready, a message handled, or the loop's end.
enum class ArmOutcome : std::uint8_t { Idle, Handled, End };

// The two open flags only go from true to false; a closed channel's arm then reports idle without
// being polled.
struct RecordingLoop {
  RecordingLoopInput input;
  bool chunks_open = true;
  bool events_open = true;

  ArmOutcome poll_chunk() {
    if (!chunks_open) return ArmOutcome::Idle;
    auto chunk = input.chunks.try_receive();
    if (!chunk) {
      chunks_open = !input.chunks.is_closed();
      return ArmOutcome::Idle;
    }
    {
      // The inner scope releases the buffer before the silence count is locked, so the two locks
      // are never held together here.
      auto buffer = input.shared.recording_buffer->lock();
      if (!buffer.poisoned()) buffer->insert(buffer->end(), chunk->samples.begin(), chunk->samples.end());
    }
    // Checked after the append, so the chunk that completes the silence is in the buffer too.
    if (input.auto_stop && check_silence_auto_stop(chunk->samples, *input.shared.silent_chunks,
                                                    input.silence_threshold, input.stop_sender)) {
      return ArmOutcome::End;
    }
    return ArmOutcome::Handled;
  }

  ArmOutcome poll_event() {
    if (!events_open) return ArmOutcome::Idle;
    auto event = input.events.try_receive();
    if (!event) {
      events_open = !input.events.is_closed();
      return ArmOutcome::Idle;
    }
    return handle_audio_event(*event, *input.shared.state) ? ArmOutcome::End : ArmOutcome::Handled;
  }

  // Never disabled: a request or the channel's end both stop the loop.
  ArmOutcome poll_stop() {
    if (input.stop_receiver.try_receive() || input.stop_receiver.is_closed()) return ArmOutcome::End;
    return ArmOutcome::Idle;
  }

  ArmOutcome poll(RecordingArm arm) {
    switch (arm) {
      case RecordingArm::Chunk:
        return poll_chunk();
      case RecordingArm::Event:
        return poll_event();
      case RecordingArm::Stop:
        return poll_stop();
    }
    return ArmOutcome::Idle;
  }

  void run() {
    // One wakeup serves all three channels, so a single wait covers whichever becomes ready first.
    auto wakeup = std::make_shared<ChannelWakeup>();
    input.chunks.wake_through(wakeup);
    input.events.wake_through(wakeup);
    input.stop_receiver.wake_through(wakeup);
    // Each round starts at a random arm, so a busy channel starves neither
    // of the others.
    std::minstd_rand random(std::random_device{}());
    constexpr RecordingArm arms[] = {RecordingArm::Chunk, RecordingArm::Event, RecordingArm::Stop};
    for (;;) {
      // Read before polling: a message arriving after its arm was polled moves the generation past
      // this value, and the wait below returns instead of sleeping through it.
      const std::uint64_t seen = wakeup->generation();
      const auto first = static_cast<std::size_t>(random() % 3);
      bool handled = false;
      for (std::size_t step = 0; step < 3; ++step) {
        // Wraps around the array: a first arm of 2 polls stop, chunk, then event.
        const ArmOutcome outcome = poll(arms[(first + step) % 3]);
        if (outcome == ArmOutcome::End) return;
        if (outcome == ArmOutcome::Handled) {
          handled = true;
          // One message per round, so the next round draws a new first arm.
          break;
        }
      }
      if (handled) continue;
      // The capture has ended: no chunk or event can come any more.
      if (!chunks_open && !events_open) return;
      wakeup->wait_past(seen);
    }
  }
};

}  // namespace

void run_recording_loop(RecordingLoopInput input) {
  RecordingLoop loop{std::move(input)};
  loop.run();
}

Result<std::thread> start_recording_loop(RecordingLoopInput input) {
  try {
    return std::thread(run_recording_loop, std::move(input));
  } catch (const std::system_error& failure) {
    spdlog::error("Failed to start the recording loop error={}", failure.what());
    return std::unexpected(Error::daemon(std::string("Failed to start the recording loop: ") + failure.what()));
  }
}

Result<void> RecordingLoopThread::start(RecordingLoopInput input) {
  const std::scoped_lock lock(mutex_);
  stop_locked();
  // Copied before `input` is moved into the thread, so that `stop_locked` can still reach this
  // loop.
  Sender<StopSignal> stop = input.stop_sender;
  auto thread = start_recording_loop(std::move(input));
  if (!thread) return std::unexpected(std::move(thread.error()));
  stop_ = std::move(stop);
  // `stop_locked` has already joined the old thread; assigning over a joinable std::thread would
  // terminate the process.
  thread_ = std::move(*thread);
  return {};
}

void RecordingLoopThread::stop() {
  const std::scoped_lock lock(mutex_);
  stop_locked();
}

// The caller holds `mutex_`. The request goes out before the join, which would otherwise wait for
// the loop to end by itself. With nothing running, both steps are skipped, so repeated calls are
// harmless.
void RecordingLoopThread::stop_locked() {
  // A full channel already holds a request; a closed one means the loop has ended.
  if (stop_) (void)stop_->try_send(StopSignal{});
  stop_.reset();
  if (thread_.joinable()) thread_.join();
}

}  // namespace mw::dictation
