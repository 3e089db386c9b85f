#pragma once

// The microphone through PulseAudio (or PipeWire's PulseAudio server): the
// default source, recorded as mono 32-bit float samples at 16 kHz (the
// server converts whatever the device gives). Reads run on a thread of the
// backend's own, a tenth of a second at a time, so that `stop` is prompt.
//
// The server is found as every PulseAudio client finds it (PULSE_SERVER,
// then the user's runtime directory).

#include <atomic>
#include <memory>
#include <thread>

#include "core/dictation/audio.hpp"

struct pa_simple;

namespace mw::dictation {

class PulseAudioBackend final : public AudioBackend {
 public:
  PulseAudioBackend() = default;
  ~PulseAudioBackend() override;

  [[nodiscard]] Result<void> open() override;
  [[nodiscard]] Result<void> start(AudioSink sink) override;
  void stop() override;

 private:
  void read_until_stopped(AudioSink sink);

  pa_simple* stream_ = nullptr;
  std::atomic<bool> stopping_{false};
  std::thread reader_;
};

}  // namespace mw::dictation
