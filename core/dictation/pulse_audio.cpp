/*
 * Records from PulseAudio through its blocking simple API, with a reader thread handing each
 * filled buffer to the caller's sink. `open` connects the stream, `start` needs that stream and
 * launches the reader, and `stop` ends both. The stream pointer has no lock: it stays valid for
 * the reader because `stop` joins the thread before freeing it.
 */
#include "core/dictation/pulse_audio.hpp"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <string>
#include <system_error>
#include <vector>

namespace mw::dictation {
namespace {

// A tenth of a second per read: how long `stop` may wait for the reader.
constexpr std::size_t pulse_read_samples = capture_sample_rate / 10;

Error pulse_open_error(int code) {
  switch (code) {
    case PA_ERR_NOENTITY:
    case PA_ERR_CONNECTIONREFUSED:
    case PA_ERR_INVALIDSERVER:
      return Error::daemon("No input device available");
    case PA_ERR_NOTSUPPORTED:
      return Error::daemon(unsupported_rate_message());
    default:
      return Error::daemon(std::string("Failed to build input stream: ") + pa_strerror(code));
  }
}

}  // namespace

PulseAudioBackend::~PulseAudioBackend() { stop(); }

Result<void> PulseAudioBackend::open() {
  stop();
  const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, capture_sample_rate, 1};
  // Small fragments: the server hands over each tenth of a second as it
  // comes instead of collecting its default two seconds.
  pa_buffer_attr attributes{};
  // The all-ones value leaves the maximum buffer length to the server.
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  // In bytes, not samples: at 16 kHz, 1600 samples of 4 bytes give 6400.
  attributes.fragsize = static_cast<std::uint32_t>(pulse_read_samples * sizeof(float));
  int code = 0;
  stream_ = pa_simple_new(nullptr, "Marblewick", PA_STREAM_RECORD, nullptr, "Dictation", &format, nullptr, &attributes,
                          &code);
  if (stream_ == nullptr) return std::unexpected(pulse_open_error(code));
  return {};
}

Result<void> PulseAudioBackend::start(AudioSink sink) {
  if (stream_ == nullptr) return std::unexpected(Error::daemon("Failed to start audio stream: the input is not open"));
  // `open` begins with `stop`, which leaves the flag set; uncleared, the new reader would exit
  // before its first read.
  stopping_.store(false);
  try {
    reader_ = std::thread([this, sink = std::move(sink)]() mutable { read_until_stopped(std::move(sink)); });
  } catch (const std::system_error& failure) {
    return std::unexpected(Error::daemon(std::string("Failed to start audio stream: ") + failure.what()));
  }
  return {};
}

void PulseAudioBackend::read_until_stopped(AudioSink sink) {
  std::vector<float> samples(pulse_read_samples);
  while (!stopping_.load()) {
    int code = 0;
    // Blocks until the whole buffer is filled, so a stop request is noticed only between reads.
    if (pa_simple_read(stream_, samples.data(), samples.size() * sizeof(float), &code) < 0) {
      sink.on_error(pa_strerror(code));
      return;
    }
    sink.on_samples(samples);
  }
}

void PulseAudioBackend::stop() {
  stopping_.store(true);
  // Joining waits for the reader, so a sink must not call `stop` from its own callback.
  if (reader_.joinable()) reader_.join();
  if (stream_ != nullptr) {
    pa_simple_free(stream_);
    stream_ = nullptr;
  }
}

}  // namespace mw::dictation
