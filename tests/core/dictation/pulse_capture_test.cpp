#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/dictation/audio.hpp"
#include "core/dictation/models.hpp"
#include "core/dictation/pulse_audio.hpp"
#include "core/dictation/recording_loop.hpp"
#include "core/dictation/whisper.hpp"
#include "core/platform/subprocess.hpp"
#include "tests/support/child_spawn.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/ggml_model.hpp"
#include "tests/support/private_pulse_server.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::dictation {
namespace {

using test::eventually;
using test::PrivatePulseServer;
using test::program_on_path;

// Above the null sink's silence and below any spoken syllable.
constexpr float pulse_test_audible = 0.02F;

// The rate and the 16-bit samples of a WAV file as espeak-ng writes it.
struct SpokenWav {
  std::uint32_t rate = 0;
  std::vector<float> samples;
};

SpokenWav read_wav(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  SpokenWav wav;
  if (bytes.size() < 44) return wav;
  std::memcpy(&wav.rate, bytes.data() + 24, sizeof wav.rate);
  const auto data = bytes.find("data", 12);
  if (data == std::string::npos) return wav;
  for (std::size_t at = data + 8; at + 1 < bytes.size(); at += 2) {
    std::int16_t sample = 0;
    std::memcpy(&sample, bytes.data() + at, sizeof sample);
    wav.samples.push_back(static_cast<float>(sample) / 32768.0F);
  }
  return wav;
}

// From the first to the last audible sample, in seconds.
double audible_seconds(const std::vector<float>& samples, std::uint32_t rate) {
  std::optional<std::size_t> first;
  std::size_t last = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::fabs(samples[i]) < pulse_test_audible) continue;
    if (!first) first = i;
    last = i;
  }
  if (!first) return 0.0;
  return static_cast<double>(last - *first + 1) / rate;
}

class DictationPulseCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    pulseaudio = program_on_path("pulseaudio");
    if (!pulseaudio) GTEST_SKIP() << "the pulseaudio program is not installed (scripts/install-deps installs it)";
    server = std::make_unique<PrivatePulseServer>(*pulseaudio);
    ASSERT_TRUE(server->ready()) << server->output();
  }

  std::optional<std::filesystem::path> pulseaudio;
  std::unique_ptr<PrivatePulseServer> server;
};

TEST_F(DictationPulseCapture, SpeechPlayedIntoTheDefaultSourceArrivesAsSixteenKilohertzChunks) {
  const auto wav_path = server->dir() / "hello.wav";
  ASSERT_TRUE(server->tool({"espeak-ng", "-w", wav_path.string(), "hello world, this is a dictation test"}));
  const SpokenWav wav = read_wav(wav_path);
  ASSERT_GT(wav.rate, 0U);
  const double spoken = audible_seconds(wav.samples, wav.rate);
  ASSERT_GT(spoken, 1.0);

  AudioCapture capture(std::make_shared<PulseAudioBackend>());
  auto receivers = capture.start();
  ASSERT_TRUE(receivers.has_value());
  std::vector<float> captured;
  std::size_t chunks = 0;
  auto take = [&] {
    while (auto chunk = receivers->chunks.try_receive()) {
      EXPECT_EQ(chunk->samples.size(), chunk_samples);
      EXPECT_EQ(chunk->sample_rate, 16000U);
      captured.insert(captured.end(), chunk->samples.begin(), chunk->samples.end());
      ++chunks;
    }
  };
  // The stream runs before anything is played: the silence of the sink.
  ASSERT_TRUE(eventually([&] {
    take();
    return chunks >= 2;
  })) << server->output();

  // paplay returns once the server has played everything; the chunks are
  // taken meanwhile, the channel holding eight seconds only.
  std::atomic<bool> played{false};
  std::thread player([&] {
    EXPECT_TRUE(server->tool({"paplay", "--device=mw_test", wav_path.string()}));
    played = true;
  });
  EXPECT_TRUE(eventually([&] {
    take();
    return played.load();
  }, std::chrono::seconds(60)));
  player.join();
  // Half a second more, so the last word has come through.
  const std::size_t after_play = chunks;
  ASSERT_TRUE(eventually([&] {
    take();
    return chunks >= after_play + 2;
  }));
  capture.stop();
  EXPECT_FALSE(receivers->events.try_receive().has_value());

  // In chunks: what was heard spans what was spoken, give or take a chunk
  // or two at either end.
  const double heard = audible_seconds(captured, capture_sample_rate);
  const double chunk_seconds = static_cast<double>(chunk_samples) / capture_sample_rate;
  EXPECT_NEAR(heard / chunk_seconds, spoken / chunk_seconds, 2.0) << "heard " << heard << " s, spoken " << spoken;
  for (const float sample : captured) ASSERT_LE(std::fabs(sample), 1.0F);
}

// A whole recording as dictation makes one: speech played into the sink is
// recorded, the recording ends by itself in the silence after it, and a
// model in the store transcribes what was recorded.
TEST_F(DictationPulseCapture, PlayedSpeechIsRecordedUntilSilenceAndTranscribed) {
  const auto wav_path = server->dir() / "dictated.wav";
  // Long enough that the recording opens while it plays, however long
  // starting the player and the recorder takes on a busy machine: a
  // recording that opened after it would hear silence alone.
  ASSERT_TRUE(server->tool({"espeak-ng", "-w", wav_path.string(),
                            "hello world new line testing, hello world new line testing, "
                            "hello world new line testing, hello world new line testing"}));

  // The speech starts with the recording, as a user's does: six silent
  // chunks before it would end the recording at once.
  std::thread player([&] { EXPECT_TRUE(server->tool({"paplay", "--device=mw_test", wav_path.string()})); });
  AudioCapture capture(std::make_shared<PulseAudioBackend>());
  RecordingShared shared;
  *shared.state->lock() = DictationState{DictationState::Recording{}};
  auto receivers = capture.start();
  ASSERT_TRUE(receivers.has_value());
  auto stop_channel = Channel<StopSignal>::bounded(1);
  Sender<StopSignal> stop = stop_channel.sender;
  auto loop = start_recording_loop(RecordingLoopInput{std::move(receivers->chunks), std::move(receivers->events),
                                                      stop_channel.sender, std::move(stop_channel.receiver), shared,
                                                      silence_chunk_threshold, true});
  ASSERT_TRUE(loop.has_value());
  const bool ended_by_itself = eventually([&] { return stop.is_closed(); }, std::chrono::seconds(60));
  if (!ended_by_itself) (void)stop.try_send(StopSignal{});
  loop->join();
  player.join();
  capture.stop();
  ASSERT_TRUE(ended_by_itself) << "the recording did not stop after the speech";
  const std::vector<float> recorded = *shared.recording_buffer->lock();
  float loudest = 0.0F;
  for (const float sample : recorded) loudest = std::max(loudest, std::fabs(sample));
  EXPECT_GT(audible_seconds(recorded, capture_sample_rate), 0.5) << recorded.size() << " samples, loudest " << loudest;
  EXPECT_EQ(*shared.state->lock(), (DictationState{DictationState::Recording{}})) << "auto-stop leaves the state";

  auto engine = WhisperEngine::create(platform::UserPaths::at_home(server->dir() / "home"));
  ASSERT_TRUE(engine.has_value()) << engine.error().display();
  test::write_ggml_model((*engine)->model_path(ModelSize::tiny, "en"));
  ASSERT_TRUE((*engine)->load_model(ModelSize::tiny, "en"));
  const std::shared_ptr<const WhisperEngine> shared_engine = std::move(*engine);
  const auto text = transcribe_with_timeout(shared_engine, recorded);
  EXPECT_TRUE(text.has_value()) << text.error().display();
}

TEST_F(DictationPulseCapture, AServerThatGoesAwayIsADisconnectedDevice) {
  AudioCapture capture(std::make_shared<PulseAudioBackend>());
  auto receivers = capture.start();
  ASSERT_TRUE(receivers.has_value());
  ASSERT_TRUE(eventually([&] { return receivers->chunks.size() >= 1; })) << server->output();

  server->kill();
  std::optional<AudioEvent> event;
  ASSERT_TRUE(eventually([&] { return (event = receivers->events.try_receive()).has_value(); }));
  EXPECT_TRUE(std::holds_alternative<AudioEvent::DeviceDisconnected>(event->value));
  EXPECT_FALSE(capture.is_recording());
}

TEST(DictationPulseCaptureWithoutServer, NoServerMeansNoInputDevice) {
  test::TempDir dir;
  test::ScopedEnv server("PULSE_SERVER", "unix:" + (dir / "missing").string());
  test::ScopedEnv home("HOME", dir.path().string());
  test::ScopedEnv runtime("PULSE_RUNTIME_PATH", (dir / "runtime").string());
  AudioCapture capture(std::make_shared<PulseAudioBackend>());
  auto receivers = capture.start();
  ASSERT_TRUE(receivers.has_value());
  std::optional<AudioEvent> event;
  ASSERT_TRUE(eventually([&] { return (event = receivers->events.try_receive()).has_value(); }));
  EXPECT_EQ(*event, (AudioEvent{AudioEvent::CaptureError{"daemon error: No input device available"}}));
}

}  // namespace
}  // namespace mw::dictation
