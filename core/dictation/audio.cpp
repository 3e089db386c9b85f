#include "core/dictation/audio.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <system_error>

#include "core/platform/guarded.hpp"

namespace mw::dictation {

std::string unsupported_rate_message() {
  return "Audio device does not support " + std::to_string(capture_sample_rate) +
         "Hz sample rate. Please check your audio settings.";
}

namespace capture_detail {

void CaptureFlag::set() { recording.store(true); }

void CaptureFlag::clear() {
  recording.store(false);
  // Taken so that a waiter between its test and its wait cannot miss this.
  { std::lock_guard lock(mutex); }
  cleared.notify_all();
}

bool CaptureFlag::is_set() const noexcept { return recording.load(); }

void CaptureFlag::wait_cleared() {
  std::unique_lock lock(mutex);
  cleared.wait(lock, [&] { return !recording.load(); });
}

}  // namespace capture_detail

namespace {

using capture_detail::CaptureFlag;

// What the data and error callbacks of one capture share.
struct CaptureCallbackState {
  CaptureCallbackState(std::shared_ptr<CaptureFlag> flag, Sender<AudioChunk> chunks, Sender<AudioEvent> events)
      : flag(std::move(flag)), chunks(std::move(chunks)), events(std::move(events)) {
    staging.lock()->reserve(chunk_samples);
  }

  std::shared_ptr<CaptureFlag> flag;
  platform::Guarded<std::vector<float>> staging;
  // Emptied once the backend has stopped, so that the channels close with
  // the capture even when a backend keeps its sink.
  std::optional<Sender<AudioChunk>> chunks;
  std::optional<Sender<AudioEvent>> events;
  // A receiver that is gone stays gone: once said is enough (a loop that
  // stopped on silence would otherwise hear about it four times a second).
  bool closed_reported = false;  // data callback only
};

void on_capture_samples(CaptureCallbackState& state, std::span<const float> incoming) {
  if (!state.flag->is_set()) return;
  auto staging = state.staging.lock();
  if (staging.poisoned()) {
    spdlog::warn("Audio buffer lock poisoned, dropping samples");
    return;
  }
  std::vector<float>& buffer = *staging;
  if (buffer.size() + incoming.size() > staging_sample_limit) {
    spdlog::warn("Audio buffer full ({} samples), dropping oldest data", buffer.size());
    std::size_t excess = buffer.size() + incoming.size() - staging_sample_limit;
    const std::size_t from_buffer = std::min(excess, buffer.size());
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(from_buffer));
    excess -= from_buffer;
    // A delivery larger than the limit on its own keeps its newest part, so
    // the limit holds whatever arrives.
    incoming = incoming.subspan(excess);
  }
  buffer.insert(buffer.end(), incoming.begin(), incoming.end());

  std::size_t taken = 0;
  while (buffer.size() - taken >= chunk_samples) {
    const auto first = buffer.begin() + static_cast<std::ptrdiff_t>(taken);
    AudioChunk chunk{std::vector<float>(first, first + static_cast<std::ptrdiff_t>(chunk_samples)),
                     capture_sample_rate};
    taken += chunk_samples;
    if (!state.chunks) continue;
    const auto refused = state.chunks->try_send(std::move(chunk));
    if (!refused) continue;
    if (*refused == SendError::Closed) {
      if (state.closed_reported) continue;
      state.closed_reported = true;
    }
    spdlog::warn("Audio buffer dropped due to channel backpressure: {}. Transcription may be falling behind.",
                 send_error_text(*refused));
  }
  buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(taken));
}

void on_capture_stream_error(CaptureCallbackState& state, const std::string& message) {
  spdlog::error("Audio stream error (device disconnected?): {}", message);
  state.flag->clear();
  if (!state.events) return;
  if (const auto refused = state.events->try_send(AudioEvent{AudioEvent::DeviceDisconnected{message}})) {
    spdlog::warn("Failed to send device disconnect event: {}", send_error_text(*refused));
  }
}

void report_capture_failure(CaptureFlag& flag, const Sender<AudioEvent>& events, const Error& error) {
  flag.clear();
  const std::string text = error.display();
  spdlog::error("Audio capture failed: {}", text);
  (void)events.send(AudioEvent{AudioEvent::CaptureError{text}});
}

void run_capture_thread(std::shared_ptr<CaptureFlag> flag, std::shared_ptr<AudioBackend> backend,
                        Sender<AudioChunk> chunks, Sender<AudioEvent> events) {
  if (auto opened = backend->open(); !opened) {
    report_capture_failure(*flag, events, opened.error());
    return;
  }
  auto state = std::make_shared<CaptureCallbackState>(flag, std::move(chunks), events);
  AudioSink sink{
      [state](std::span<const float> samples) { on_capture_samples(*state, samples); },
      [state](std::string message) { on_capture_stream_error(*state, message); },
  };
  if (auto started = backend->start(std::move(sink)); !started) {
    backend->stop();
    state->chunks.reset();
    state->events.reset();
    report_capture_failure(*flag, events, started.error());
    return;
  }
  flag->wait_cleared();
  backend->stop();
  state->chunks.reset();
  state->events.reset();
}

}  // namespace

AudioCapture::AudioCapture(std::shared_ptr<AudioBackend> backend)
    : flag_(std::make_shared<CaptureFlag>()), backend_(std::move(backend)) {}

AudioCapture::~AudioCapture() {
  stop();
  if (capture_thread_.joinable()) capture_thread_.join();
}

Result<CaptureReceivers> AudioCapture::start() {
  if (flag_->is_set()) return std::unexpected(Error::invalid_state("Already recording"));
  // The previous capture has seen its flag cleared; wait until it has let
  // go of the device before opening it again.
  if (capture_thread_.joinable()) capture_thread_.join();

  auto chunks = Channel<AudioChunk>::bounded(chunk_channel_capacity);
  auto events = Channel<AudioEvent>::bounded(event_channel_capacity);
  chunk_sender_ = chunks.sender;
  event_sender_ = events.sender;
  flag_->set();
  try {
    capture_thread_ = std::thread(run_capture_thread, flag_, backend_, std::move(chunks.sender),
                                  std::move(events.sender));
  } catch (const std::system_error& failure) {
    flag_->clear();
    chunk_sender_.reset();
    event_sender_.reset();
    return std::unexpected(Error::daemon(std::string("Failed to start the audio capture thread: ") + failure.what()));
  }
  return CaptureReceivers{std::move(chunks.receiver), std::move(events.receiver)};
}

void AudioCapture::stop() {
  flag_->clear();
  chunk_sender_.reset();
  event_sender_.reset();
}

bool AudioCapture::is_recording() const noexcept { return flag_->is_set(); }

}  // namespace mw::dictation
