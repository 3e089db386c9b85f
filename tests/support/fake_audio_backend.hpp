#pragma once

// An `AudioBackend` without a device: it opens or fails as told, replays
// the samples it was given from a thread of its own once started, and then
// delivers whatever the test hands it (`deliver`) or fails the stream
// (`fail_stream`) on the test's thread, as a device's callback thread would.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/dictation/audio.hpp"
#include "tests/support/eventually.hpp"

namespace mw::test {

// Raw 32-bit float samples in the machine's byte order, as a file holds them.
inline std::vector<float> samples_from_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<float> samples;
  float sample = 0.0F;
  while (in.read(reinterpret_cast<char*>(&sample), sizeof sample)) samples.push_back(sample);
  return samples;
}

class FakeAudioBackend final : public dictation::AudioBackend {
 public:
  // Fails `open` with `Error::Daemon` carrying `text`.
  void fail_open_with(std::string text) { open_failure_ = std::move(text); }
  // Fails `start` with `Error::Daemon` carrying `text`.
  void fail_start_with(std::string text) { start_failure_ = std::move(text); }
  // Replayed in order, one delivery per block, as soon as the stream starts.
  void replay_on_start(std::vector<std::vector<float>> blocks) { replay_ = std::move(blocks); }

  Result<void> open() override {
    if (open_failure_) return std::unexpected(Error::daemon(*open_failure_));
    return {};
  }

  Result<void> start(dictation::AudioSink sink) override {
    if (start_failure_) return std::unexpected(Error::daemon(*start_failure_));
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
    ++starts_;
    replayer_ = std::thread([this, blocks = replay_] {
      for (const auto& block : blocks) deliver(block);
      std::lock_guard lock(mutex_);
      replayed_ = true;
    });
    return {};
  }

  void stop() override {
    if (replayer_.joinable()) replayer_.join();
    std::lock_guard wait_for_delivery(delivery_);
    std::lock_guard lock(mutex_);
    sink_.reset();
    replayed_ = false;
  }

  ~FakeAudioBackend() override { stop(); }

  // False when the stream is not running.
  bool deliver(std::span<const float> samples) {
    std::lock_guard lock(delivery_);
    std::optional<dictation::AudioSink> sink = current_sink();
    if (!sink) return false;
    sink->on_samples(samples);
    return true;
  }

  bool fail_stream(std::string message) {
    std::lock_guard lock(delivery_);
    std::optional<dictation::AudioSink> sink = current_sink();
    if (!sink) return false;
    sink->on_error(std::move(message));
    return true;
  }

  // Running, with everything given to `replay_on_start` delivered.
  bool wait_until_streaming() {
    return eventually([&] {
      std::lock_guard lock(mutex_);
      return sink_.has_value() && replayed_;
    });
  }

  bool streaming() {
    std::lock_guard lock(mutex_);
    return sink_.has_value();
  }

  int starts() {
    std::lock_guard lock(mutex_);
    return starts_;
  }

 private:
  std::optional<dictation::AudioSink> current_sink() {
    std::lock_guard lock(mutex_);
    return sink_;
  }

  std::mutex mutex_;
  // Keeps deliveries one at a time, as a device's callback thread does.
  std::mutex delivery_;
  std::optional<std::string> open_failure_;
  std::optional<std::string> start_failure_;
  std::vector<std::vector<float>> replay_;
  std::optional<dictation::AudioSink> sink_;
  bool replayed_ = false;
  int starts_ = 0;
  std::thread replayer_;
};

}  // namespace mw::test
