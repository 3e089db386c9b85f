#include "core/dictation/audio.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/support/eventually.hpp"
#include "tests/support/fake_audio_backend.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::dictation {
namespace {

using test::eventually;
using test::FakeAudioBackend;
using test::LogCapture;

constexpr std::string_view full_warning =
    "warning Audio buffer dropped due to channel backpressure: no available capacity. Transcription may be falling "
    "behind.";
constexpr std::string_view closed_warning =
    "warning Audio buffer dropped due to channel backpressure: channel closed. Transcription may be falling behind.";

// `count` samples whose values count up from `first`, so that every chunk
// shows where it came from.
std::vector<float> counting_samples(std::size_t count, std::size_t first = 0) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(first + i);
  return samples;
}

std::vector<AudioChunk> drain(Receiver<AudioChunk>& chunks) {
  std::vector<AudioChunk> out;
  while (auto chunk = chunks.try_receive()) out.push_back(std::move(*chunk));
  return out;
}

class DictationAudioCapture : public ::testing::Test {
 protected:
  CaptureReceivers start_streaming() {
    auto receivers = capture.start();
    EXPECT_TRUE(receivers.has_value()) << (receivers ? "" : receivers.error().display());
    EXPECT_TRUE(backend->wait_until_streaming());
    return std::move(*receivers);
  }

  std::shared_ptr<FakeAudioBackend> backend = std::make_shared<FakeAudioBackend>();
  AudioCapture capture{backend};
};

struct CaptureFailureCase {
  const char* name;
  bool at_open;  // else at start
  std::string backend_text;
  std::string event_text;
};

TEST(DictationAudioCaptureFailure, ADeviceThatCannotRunReachesTheLoopAsCaptureErrorAndAllowsAnotherStart) {
  const std::vector<CaptureFailureCase> cases = {
      {"no input device", true, "No input device available", "daemon error: No input device available"},
      {"no 16 kHz", true, unsupported_rate_message(),
       "daemon error: Audio device does not support 16000Hz sample rate. Please check your audio settings."},
      {"the stream does not start", false, "Failed to start audio stream: busy",
       "daemon error: Failed to start audio stream: busy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto backend = std::make_shared<FakeAudioBackend>();
    if (c.at_open) {
      backend->fail_open_with(c.backend_text);
    } else {
      backend->fail_start_with(c.backend_text);
    }
    LogCapture log;
    AudioCapture capture(backend);
    auto receivers = capture.start();
    ASSERT_TRUE(receivers.has_value());

    std::optional<AudioEvent> event;
    ASSERT_TRUE(eventually([&] { return (event = receivers->events.try_receive()).has_value(); }));
    EXPECT_EQ(*event, (AudioEvent{AudioEvent::CaptureError{c.event_text}}));
    EXPECT_TRUE(log.has("error Audio capture failed: " + c.event_text));
    EXPECT_FALSE(capture.is_recording());
    // The channels end with the capture thread and the senders `stop` lets go of.
    capture.stop();
    EXPECT_TRUE(eventually([&] { return receivers->chunks.is_closed() && receivers->events.is_closed(); }));

    EXPECT_TRUE(capture.start().has_value());
  }
}

struct ChunkingCase {
  const char* name;
  std::vector<std::size_t> deliveries;  // sizes, the values counting on across them
  std::vector<float> chunk_starts;      // the first value of each chunk sent
};

TEST_F(DictationAudioCapture, CutsDeliveriesIntoChunksOfFourThousandAndKeepsTheRest) {
  const std::vector<ChunkingCase> cases = {
      {"10,000 at once: two chunks", {10000}, {0, 4000}},
      {"the 2,000 kept complete a third", {10000, 2000}, {0, 4000, 8000}},
      {"exactly 4,000: one chunk", {4000}, {0}},
      {"nothing kept after exactly 4,000", {4000, 3999, 1}, {0, 4000}},
      {"small deliveries add up", {1000, 1000, 1000, 999}, {}},
      {"small deliveries add up to one", {1000, 1000, 1000, 1000}, {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto receivers = start_streaming();
    std::size_t next = 0;
    for (const std::size_t size : c.deliveries) {
      ASSERT_TRUE(backend->deliver(counting_samples(size, next)));
      next += size;
    }
    const auto chunks = drain(receivers.chunks);
    ASSERT_EQ(chunks.size(), c.chunk_starts.size());
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      EXPECT_EQ(chunks[i].sample_rate, 16000U);
      EXPECT_EQ(chunks[i].samples, counting_samples(chunk_samples, static_cast<std::size_t>(c.chunk_starts[i])));
    }
    capture.stop();
  }
}

TEST_F(DictationAudioCapture, SamplesDeliveredWhileNotRecordingAreDroppedSilently) {
  auto receivers = start_streaming();
  LogCapture log;
  capture.stop();
  // Either the flag is already clear for this delivery, or the device has
  // already been let go of: no chunk either way.
  (void)backend->deliver(counting_samples(8000));
  EXPECT_TRUE(eventually([&] { return receivers.chunks.is_closed(); }));
  EXPECT_EQ(receivers.chunks.try_receive(), std::nullopt);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(DictationAudioCapture, ChunksBeyondThirtyTwoPendingAreDroppedWithAWarningEach) {
  auto receivers = start_streaming();
  LogCapture log;
  ASSERT_TRUE(backend->deliver(counting_samples(33 * chunk_samples)));
  EXPECT_EQ(log.count(full_warning), 1U);
  ASSERT_TRUE(backend->deliver(counting_samples(2 * chunk_samples, 33 * chunk_samples)));
  EXPECT_EQ(log.count(full_warning), 3U);

  const auto kept = drain(receivers.chunks);
  ASSERT_EQ(kept.size(), 32U);
  EXPECT_EQ(kept.front().samples.front(), 0.0F);
  EXPECT_EQ(kept.back().samples.front(), static_cast<float>(31 * chunk_samples));
  // Room again: the next chunk goes through.
  ASSERT_TRUE(backend->deliver(counting_samples(chunk_samples)));
  EXPECT_EQ(receivers.chunks.size(), 1U);
  EXPECT_EQ(log.count(full_warning), 3U);
}

TEST_F(DictationAudioCapture, AGoneReceiverIsReportedOnceNotForEveryChunk) {
  auto receivers = start_streaming();
  { auto gone = std::move(receivers.chunks); }
  LogCapture log;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(backend->deliver(counting_samples(chunk_samples)));
  EXPECT_EQ(log.count(closed_warning), 1U);
  EXPECT_EQ(log.lines().size(), 1U);
}

TEST_F(DictationAudioCapture, AStreamErrorIsADisconnectedDeviceAndReleasesIt) {
  auto receivers = start_streaming();
  LogCapture log;
  ASSERT_TRUE(backend->fail_stream("Connection terminated"));

  EXPECT_FALSE(capture.is_recording());
  EXPECT_EQ(receivers.events.try_receive(), (AudioEvent{AudioEvent::DeviceDisconnected{"Connection terminated"}}));
  EXPECT_TRUE(log.has("error Audio stream error (device disconnected?): Connection terminated"));
  EXPECT_TRUE(eventually([&] { return !backend->streaming(); }));
  capture.stop();
  EXPECT_TRUE(eventually([&] { return receivers.chunks.is_closed() && receivers.events.is_closed(); }));
}

TEST_F(DictationAudioCapture, AStreamErrorWithTheLoopGoneIsAWarning) {
  auto receivers = start_streaming();
  { auto gone = std::move(receivers.events); }
  LogCapture log;
  ASSERT_TRUE(backend->fail_stream("Connection terminated"));
  EXPECT_TRUE(log.has("warning Failed to send device disconnect event: channel closed"));
}

TEST_F(DictationAudioCapture, StartingTwiceIsRefusedUntilStopped) {
  auto first = start_streaming();
  const auto second = capture.start();
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().display(), "invalid state: Already recording");
  EXPECT_EQ(backend->starts(), 1);

  capture.stop();
  auto third = start_streaming();
  EXPECT_EQ(backend->starts(), 2);
  // The first recording's channels are over; the new ones carry chunks.
  EXPECT_TRUE(eventually([&] { return first.chunks.is_closed(); }));
  ASSERT_TRUE(backend->deliver(counting_samples(chunk_samples)));
  EXPECT_EQ(third.chunks.size(), 1U);
}

struct StagingCase {
  const char* name;
  std::size_t buffered;  // delivered first, fewer than a chunk
  std::size_t incoming;
  std::string warning;
  float first_chunk_start;  // the newest 480,000 samples are kept
};

TEST_F(DictationAudioCapture, TheStagingBufferKeepsTheNewestThirtySeconds) {
  const std::vector<StagingCase> cases = {
      {"older buffered samples go first", 2000, 479000, "warning Audio buffer full (2000 samples), dropping oldest data",
       1000},
      {"a delivery over the limit keeps its newest part", 0, 490000,
       "warning Audio buffer full (0 samples), dropping oldest data", 10000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto receivers = start_streaming();
    ASSERT_TRUE(backend->deliver(counting_samples(c.buffered)));
    LogCapture log;
    ASSERT_TRUE(backend->deliver(counting_samples(c.incoming, c.buffered)));
    EXPECT_TRUE(log.has(c.warning));
    const auto chunks = drain(receivers.chunks);
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.front().samples.front(), c.first_chunk_start);
    capture.stop();
  }
}

}  // namespace
}  // namespace mw::dictation
