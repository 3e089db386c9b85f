// The speech engine with the machine's parts: logind's sleep signal on a
// private bus, a private PulseAudio server with espeak-ng speech played
// into it, and a generated model in the model store's layout.

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QTest>
#include <QVariant>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/dictation/models.hpp"
#include "core/dictation/pulse_audio.hpp"
#include "core/platform/user_paths.hpp"
#include "desktop/services/dictation/engine.hpp"
#include "desktop/services/dictation/sleep_watch.hpp"
#include "tests/support/child_spawn.hpp"
#include "tests/support/fake_audio_backend.hpp"
#include "tests/support/files.hpp"
#include "tests/support/ggml_model.hpp"
#include "tests/support/logind_sleep.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/private_dbus.hpp"
#include "tests/support/private_pulse_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::services {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A limit, not a delay: each wait ends as soon as its condition holds. It is generous because
// other programs have to start and answer.
constexpr int machine_wait_ms = 30000;
// Samples per second of the generated tones and of what the recognizer is given, so `rate` samples
// are one second of sound.
constexpr int rate = 16000;
// Above the null sink's silence and below any spoken syllable.
constexpr float audible_level = 0.02F;

// Keeps what each transcription was given and answers with one segment.
class RecordingRecognizer final : public SpeechRecognizer {
 public:
  // Accepts whatever it is asked for, so tests with this recognizer need no model file.
  Answer<void> load(dictation::ModelSize /*size*/, const std::string& /*language*/) override {
    return {};
  }
  Answer<std::vector<std::string>> transcribe(std::span<const float> samples,
                                              const std::atomic<bool>& /*abort*/) override {
    const std::lock_guard lock(mutex_);
    // The span is only lent for the call, so its samples are copied. The answer's leading space is
    // deliberate: the tests expect "complete: spoken words" with a single space, so the engine has
    // to trim it.
    heard_.emplace_back(samples.begin(), samples.end());
    return std::vector<std::string>{" spoken words"};
  }
  std::vector<std::vector<float>> heard() {
    // Returns a copy made under the lock, so a test can read it while another transcription is
    // being added.
    const std::lock_guard lock(mutex_);
    return heard_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::vector<float>> heard_;
};

// The engine with its callbacks written down as events.
struct EngineUnderTest {
  // The callbacks append in the order they are called. Tests compare the whole list, so an
  // unexpected extra event fails them as surely as a missing one.
  EngineUnderTest(std::shared_ptr<dictation::AudioBackend> backend, std::shared_ptr<SpeechRecognizer> recognizer)
      : engine(std::move(backend), std::move(recognizer), clock) {
    engine.on_transcription_complete = [this](const std::string& text) { events.push_back("complete: " + text); };
    engine.on_error = [this](const std::string& message) { events.push_back("error: " + message); };
    engine.on_cancelled = [this] { events.emplace_back("cancelled"); };
    engine.on_auto_stop = [this] { events.emplace_back("auto stop"); };
  }

  // Waits with the Qt event loop running, so work that is delivered through the loop can finish.
  // It gives false if the engine is still busy at the limit, so the result has to be checked.
  bool settle() {
    return QTest::qWaitFor([&] { return engine.is_idle(); }, machine_wait_ms);
  }
  // Being idle only says that the load has ended, so the variant is compared to learn whether it
  // worked. A successful load adds no event.
  bool load(const std::string& variant) {
    engine.load_model(variant, "en");
    return settle() && engine.loaded_model_variant() == variant;
  }

  // Declared before the engine, which takes it in its constructor: members are built in the order
  // of their declaration.
  test::ManualClock clock;
  WhisperDictationEngine engine;
  std::vector<std::string> events;
};

// A 440 Hz sine with amplitude 0.3, well above audible_level. tone(1.0) gives 16000 samples, about
// 36 to a wave.
std::vector<float> tone(double seconds_long) {
  std::vector<float> samples(static_cast<std::size_t>(seconds_long * rate));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = 0.3F * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / rate));
  }
  return samples;
}

// Words of the generated model's vocabulary ("w<id>"), one space apart.
bool is_generated_vocabulary_text(const std::string& text) {
  // Splitting swallows extra spaces, so the text is put together again with single ones and
  // compared. "w12 w7" passes; the same words with two spaces between them, or a space at either
  // end, do not, and neither does empty text.
  std::istringstream words(text);
  std::string rebuilt;
  for (std::string word; words >> word;) {
    if (word.size() < 2 || word[0] != 'w' || word.find_first_not_of("0123456789", 1) != std::string::npos) {
      return false;
    }
    rebuilt += (rebuilt.empty() ? "" : " ") + word;
  }
  return !rebuilt.empty() && rebuilt == text;
}

// ---- sleep ----

class DictationEngineSleep : public ::testing::Test {
 protected:
  void SetUp() override {
    auto programs = test::dbus_mock_programs();
    // A missing program skips the tests, while a bus that is there but does not come up fails
    // them.
    if (!programs) GTEST_SKIP() << "dbus-daemon or python3-dbusmock is not installed";
    bus_ = std::make_unique<test::PrivateDbus>(*programs);
    ASSERT_FALSE(bus_->address().empty()) << "the private bus did not come up";
    bus_->start_mock("logind");
    connection_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
        QString::fromStdString(bus_->address()), QStringLiteral("marblewick-engine-test-logind")));
    ASSERT_TRUE(connection_->isConnected());
    // The mock runs as a program of its own, so its name has to appear on the bus before a test
    // can ask it for signals.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return connection_->interface()->isServiceRegistered(QStringLiteral("org.freedesktop.login1")); },
        machine_wait_ms))
        << "the mock logind never came up";
  }

  void TearDown() override {
    // Also runs after a skipped SetUp, so it has to cope with both pointers being null. The
    // connection is closed before the bus it belongs to ends.
    connection_.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("marblewick-engine-test-logind"));
    bus_.reset();
  }

  void emit_prepare_for_sleep(bool going_to_sleep) {
    EXPECT_EQ(test::emit_prepare_for_sleep(*connection_, going_to_sleep), "");
  }

  std::unique_ptr<test::PrivateDbus> bus_;
  std::unique_ptr<QDBusConnection> connection_;
};

TEST_F(DictationEngineSleep, LogindsSignalBeforeASleepCancelsTheRecording) {
  auto backend = std::make_shared<test::FakeAudioBackend>();
  auto recognizer = std::make_shared<RecordingRecognizer>();
  EngineUnderTest under(backend, recognizer);
  ASSERT_TRUE(under.load("openai_whisper-base"));
  int sleeps = 0;
  // The watch knows nothing of the engine: this callback is the only link between them, and it
  // counts the calls so that the test can wait for one.
  LogindSleepWatch watch(
      [&] {
        ++sleeps;
        under.engine.system_will_sleep();
      },
      QString::fromStdString(bus_->address()));
  ASSERT_TRUE(watch.is_watching());

  under.engine.start_recording(false);
  backend->deliver(tone(1.0));
  // The word after a sleep comes first here and is no sleep.
  emit_prepare_for_sleep(false);
  EXPECT_TRUE(under.engine.is_recording());
  emit_prepare_for_sleep(true);
  // The signal arrives through the event loop, so it has to be waited for. Counting and cancelling
  // happen in the same callback, so the checks after this need no further wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return sleeps == 1; }, machine_wait_ms));
  EXPECT_EQ(under.events, std::vector<std::string>{"cancelled"});
  EXPECT_FALSE(under.engine.is_recording());
  EXPECT_FALSE(backend->streaming());
  ASSERT_TRUE(under.settle());
  // A cancelled recording is thrown away: the second of tone delivered above never reaches the
  // recognizer.
  EXPECT_TRUE(recognizer->heard().empty());
}

// ---- PulseAudio ----

// From the first to the last audible sample, in seconds.
double audible_seconds(const std::vector<float>& samples, int samples_rate) {
  // Only the outer edges count, so pauses between words are part of the length. With the first
  // audible sample at 100 and the last at 1699, that is 1600 samples, or 0.1 seconds at 16000 a
  // second. Silence throughout gives 0.
  std::optional<std::size_t> first;
  std::size_t last = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::fabs(samples[i]) < audible_level) continue;
    if (!first) first = i;
    last = i;
  }
  if (!first) return 0.0;
  return static_cast<double>(last - *first + 1) / samples_rate;
}

// The samples of a 16-bit mono WAV file as espeak-ng writes it.
std::vector<float> wav_samples(const fs::path& path, std::uint32_t& wav_rate) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> samples;
  wav_rate = 0;
  // A plain WAV header takes 44 bytes, with the sample rate at byte 24. For a shorter file the
  // rate stays 0, which the caller checks.
  if (bytes.size() < 44) return samples;
  std::memcpy(&wav_rate, bytes.data() + 24, sizeof wav_rate);
  const auto data = bytes.find("data", 12);
  if (data == std::string::npos) return samples;
  // The samples start after the four letters of the tag and its four-byte length. The length is
  // not used: reading goes on to the end of the file, and an odd last byte is left out.
  for (std::size_t at = data + 8; at + 1 < bytes.size(); at += 2) {
    std::int16_t sample = 0;
    std::memcpy(&sample, bytes.data() + at, sizeof sample);
    // Scales to the range from -1 to just below 1, so 16384 becomes 0.5.
    samples.push_back(static_cast<float>(sample) / 32768.0F);
  }
  return samples;
}

class DictationEnginePulse : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto pulseaudio = test::program_on_path("pulseaudio");
    if (!pulseaudio) GTEST_SKIP() << "the pulseaudio program is not installed (scripts/install-deps installs it)";
    if (!test::program_on_path("espeak-ng")) GTEST_SKIP() << "espeak-ng is not installed";
    server_ = std::make_unique<test::PrivatePulseServer>(*pulseaudio);
    ASSERT_TRUE(server_->ready()) << server_->output();
    // Capture is real here but recognition is not: the recognizer keeps the samples and answers
    // with fixed words, so the tests judge the sound and not the text.
    under_ = std::make_unique<EngineUnderTest>(std::make_shared<dictation::PulseAudioBackend>(), recognizer_);
    ASSERT_TRUE(under_->load("openai_whisper-base"));
  }

  // How much the running recording holds, as a preview hears it (a second
  // on, under thirty seconds of audio); 0 below one second.
  std::size_t gathered() {
    // Moving the clock on and checking the timers brings about a preview, whose samples are
    // everything held so far. The count from before tells a new preview from an old one, whose
    // size would otherwise be returned again.
    const std::size_t before = recognizer_->heard().size();
    under_->clock.advance(1s);
    under_->engine.check_timers();
    EXPECT_TRUE(under_->settle());
    const auto heard = recognizer_->heard();
    return heard.size() > before ? heard.back().size() : 0;
  }

  // Waits until the recording holds at least `count` samples.
  bool gathered_at_least(std::size_t count) {
    // Each poll asks for a new preview and moves the manual clock on by a second, so that clock
    // does not follow real time.
    return QTest::qWaitFor([&] { return gathered() >= count; }, machine_wait_ms);
  }

  // The engine is declared last, so it is destroyed before the server it records from.
  std::unique_ptr<test::PrivatePulseServer> server_;
  std::shared_ptr<RecordingRecognizer> recognizer_ = std::make_shared<RecordingRecognizer>();
  std::unique_ptr<EngineUnderTest> under_;
};

TEST_F(DictationEnginePulse, PlayedSpeechIsRecordedWholeAndTranscribed) {
  const fs::path wav = server_->dir() / "spoken.wav";
  ASSERT_TRUE(server_->tool({"espeak-ng", "-w", wav.string(), "hello world, this is a dictation test"}));
  std::uint32_t wav_rate = 0;
  const std::vector<float> wav_audio = wav_samples(wav, wav_rate);
  ASSERT_GT(wav_rate, 0U);
  const double spoken = audible_seconds(wav_audio, static_cast<int>(wav_rate));
  ASSERT_GT(spoken, 1.0);

  under_->engine.start_recording(false);
  ASSERT_TRUE(under_->engine.is_recording()) << testing::PrintToString(under_->events);
  // Playing starts only once a full second has been recorded, which shows that the stream is
  // delivering and keeps the first word from being lost.
  ASSERT_TRUE(gathered_at_least(rate)) << server_->output();
  std::atomic<bool> played{false};
  // The player runs on its own thread, so the test can keep the event loop turning while the
  // speech plays.
  std::thread player([&] {
    EXPECT_TRUE(server_->tool({"paplay", "--device=mw_test", wav.string()}));
    played = true;
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return played.load(); }, machine_wait_ms * 2));
  player.join();
  // Half a second more, so the last word has come through.
  const std::size_t at_the_end = gathered();
  ASSERT_TRUE(gathered_at_least(at_the_end + rate / 2));
  under_->engine.stop_recording();
  ASSERT_TRUE(under_->settle());

  // The previews gave the recognizer samples too but made no event; only the stop completes a
  // transcription.
  EXPECT_EQ(under_->events, std::vector<std::string>{"complete: spoken words"});
  const std::vector<float> recorded = recognizer_->heard().back();
  // At least one second before the speech, the speech itself and half a second after it, hence the
  // 1.5.
  EXPECT_GE(recorded.size(), static_cast<std::size_t>((spoken + 1.5) * rate));
  // Compared in seconds because the file may have another sample rate than the recording. The
  // silence before and after the speech does not count.
  EXPECT_NEAR(audible_seconds(recorded, rate), spoken, 0.3) << recorded.size() << " samples";
}

TEST_F(DictationEnginePulse, ASourceThatGoesAwayStopsTheRecordingAndTranscribesIt) {
  under_->engine.start_recording(false);
  ASSERT_TRUE(under_->engine.is_recording()) << testing::PrintToString(under_->events);
  ASSERT_TRUE(gathered_at_least(rate)) << server_->output();
  // The only source goes: with no other one to move the stream to (the
  // server's stand-in sink would be one), the stream ends.
  const auto modules = server_->tool({"pactl", "list", "short", "modules"});
  ASSERT_TRUE(modules);
  std::optional<std::string> null_sink;
  std::optional<std::string> stand_in;
  std::istringstream lines(*modules);
  for (std::string line; std::getline(lines, line);) {
    // A line starts with the module's index followed by a tab, and the index is what unload-module
    // takes.
    const std::string index = line.substr(0, line.find('\t'));
    if (line.find("module-null-sink") != std::string::npos) null_sink = index;
    if (line.find("module-always-sink") != std::string::npos) stand_in = index;
  }
  ASSERT_TRUE(null_sink && stand_in) << *modules;
  ASSERT_TRUE(server_->tool({"pactl", "unload-module", *stand_in}));
  EXPECT_TRUE(under_->engine.is_recording());
  const std::size_t before = recognizer_->heard().size();

  ASSERT_TRUE(server_->tool({"pactl", "unload-module", *null_sink}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !under_->engine.is_recording(); }, machine_wait_ms)) << server_->output();
  ASSERT_TRUE(under_->settle());
  // A lost source ends like an ordinary stop: one completion and no error.
  EXPECT_EQ(under_->events, std::vector<std::string>{"complete: spoken words"});
  const auto heard = recognizer_->heard();
  // No preview is asked for after `before` was read, so the one addition is the final
  // transcription.
  ASSERT_EQ(heard.size(), before + 1);
  EXPECT_GE(heard.back().size(), static_cast<std::size_t>(rate));
}

// ---- a model in the store ----

class DictationEngineStoreModel : public ::testing::Test {
 protected:
  void SetUp() override {
    auto made = dictation::WhisperEngine::create(platform::UserPaths::at_home(home_.path()));
    ASSERT_TRUE(made) << made.error();
    store_ = std::shared_ptr<dictation::WhisperEngine>(std::move(*made));
    // Written straight to the path where the store looks for this model, so no download is needed.
    test::write_ggml_model(store_->model_path(dictation::ModelSize::tiny, "en"));
  }

  // Declared first, so the directory outlives the store that works in it.
  test::TempDir home_;
  std::shared_ptr<dictation::WhisperEngine> store_;
  std::shared_ptr<test::FakeAudioBackend> backend_ = std::make_shared<test::FakeAudioBackend>();
};

TEST_F(DictationEngineStoreModel, AGeneratedModelLoadsAndTranscribesARecording) {
  EngineUnderTest under(backend_, std::make_shared<StoreSpeechRecognizer>(store_));
  ASSERT_TRUE(under.load("openai_whisper-tiny")) << testing::PrintToString(under.events);
  EXPECT_EQ(under.engine.loaded_model_language(), "en");
  under.engine.start_recording(false);
  backend_->deliver(tone(2.0));
  under.engine.stop_recording();
  ASSERT_TRUE(under.settle());
  ASSERT_EQ(under.events.size(), 1U);
  const std::string prefix = "complete: ";
  ASSERT_TRUE(under.events[0].starts_with(prefix)) << under.events[0];
  // Which words come out does not matter; the check is that the text is made of the generated
  // model's own vocabulary.
  EXPECT_TRUE(is_generated_vocabulary_text(under.events[0].substr(prefix.size()))) << under.events[0];
}

TEST_F(DictationEngineStoreModel, LoadsThatCannotBeDoneSayWhyAndKeepTheLoadedModel) {
  // A file under another language's name is nothing the store vouches for.
  test::write_ggml_model(store_->model_path(dictation::ModelSize::tiny, "de"));
  const fs::path broken = store_->model_path(dictation::ModelSize::small, "en");
  fs::create_directories(broken.parent_path());
  // The file is present but is no model, so the load gets past the lookup and fails on the
  // contents.
  test::write_file(broken, std::string(2'000'000, 'x'));

  EngineUnderTest under(backend_, std::make_shared<StoreSpeechRecognizer>(store_));
  ASSERT_TRUE(under.load("openai_whisper-tiny"));
  // The three cases fail at different points: no file for base, a language that is refused
  // although its file exists, and a file that cannot be read. For the last only the start of the
  // message is compared.
  struct Case {
    std::string variant;
    std::string language;
    std::string error;
  };
  for (const Case& c : {
           Case{"openai_whisper-base", "en", "error: Failed to load Whisper model: Model not found: base (en)"},
           Case{"openai_whisper-tiny", "de",
                "error: Failed to load Whisper model: No speech model is available for language de"},
           Case{"openai_whisper-small", "en", "error: Failed to load Whisper model: "},
       }) {
    // The list is emptied for each case, so the single event expected below belongs to this load.
    under.events.clear();
    under.engine.load_model(c.variant, c.language);
    ASSERT_TRUE(under.settle());
    ASSERT_EQ(under.events.size(), 1U) << c.variant;
    EXPECT_TRUE(under.events[0].starts_with(c.error)) << under.events[0];
    // A failed load has to leave the earlier model and its language in place.
    EXPECT_EQ(under.engine.loaded_model_variant(), "openai_whisper-tiny");
    EXPECT_EQ(under.engine.loaded_model_language(), "en");
  }
  // The one error the library gave, once.
  EXPECT_EQ(under.events[0].find("Failed to load Whisper model: Failed"), std::string::npos) << under.events[0];

  // And the tiny model still transcribes.
  under.events.clear();
  under.engine.start_recording(false);
  backend_->deliver(tone(1.0));
  under.engine.stop_recording();
  ASSERT_TRUE(under.settle());
  ASSERT_EQ(under.events.size(), 1U);
  EXPECT_TRUE(under.events[0].starts_with("complete: ")) << under.events[0];
}

TEST_F(DictationEngineStoreModel, AnAbortedTranscriptionGivesUpInsteadOfAnswering) {
  StoreSpeechRecognizer recognizer(store_);
  ASSERT_TRUE(recognizer.load(dictation::ModelSize::tiny, "en"));
  // Half a minute: many windows, each with its fallbacks, unless stopped.
  const std::vector<float> samples = tone(30.0);
  // Set before the call, so the outcome does not depend on timing.
  std::atomic<bool> abort{true};
  const auto aborted = recognizer.transcribe(samples, abort);
  // The message is only built when the expectation fails, so *aborted is read only if there is an
  // answer.
  EXPECT_FALSE(aborted) << testing::PrintToString(*aborted);

  std::atomic<bool> go_on{false};
  // The same recognizer is used again without a new load: an abort must not spoil the loaded
  // model.
  const auto whole = recognizer.transcribe(tone(1.0), go_on);
  ASSERT_TRUE(whole) << whole.error().payload;
}

}  // namespace
}  // namespace mw::services
