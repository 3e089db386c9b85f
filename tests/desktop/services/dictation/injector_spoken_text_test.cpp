// Dictation from end to end below the views: espeak-ng speech played into a
// private PulseAudio server is recorded by the engine, transcribed by a
// generated model in the store's own layout, and the transcript written
// into the focused field of a Qt window on the accessibility bus, which is
// still the field that had the focus when the recording began.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/dictation/models.hpp"
#include "core/dictation/pulse_audio.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/user_paths.hpp"
#include "desktop/services/dictation/engine.hpp"
#include "desktop/services/dictation/focused_window.hpp"
#include "desktop/services/dictation/permissions.hpp"
#include "desktop/services/dictation/text_injector.hpp"
#include "tests/desktop/services/dictation/injector_world.hpp"
#include "tests/support/ggml_model.hpp"
#include "tests/support/private_pulse_server.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::services {
namespace {

using namespace std::chrono_literals;

class SpokenTextTest : public test::InjectorTest {
 protected:
  void SetUp() override {
    test::InjectorTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (test::injector_world().without_accessibility) GTEST_SKIP() << "this process has no accessibility bus";
    const auto pulseaudio = test::program_on_path("pulseaudio");
    if (!pulseaudio || !test::program_on_path("espeak-ng")) GTEST_SKIP() << "pulseaudio or espeak-ng is missing";
    pulse_ = std::make_unique<test::PrivatePulseServer>(*pulseaudio);
    ASSERT_TRUE(pulse_->ready()) << pulse_->output();
    auto made = dictation::WhisperEngine::create(platform::UserPaths::at_home(home_.path()));
    ASSERT_TRUE(made) << made.error();
    models_ = std::shared_ptr<dictation::WhisperEngine>(std::move(*made));
    test::write_ggml_model(models_->model_path(dictation::ModelSize::tiny, "en"));
  }

  test::TempDir home_;
  std::unique_ptr<test::PrivatePulseServer> pulse_;
  std::shared_ptr<dictation::WhisperEngine> models_;
};

TEST_F(SpokenTextTest, SpeechPlayedIntoTheMicrophoneEndsUpInTheFocusedField) {
  const auto wav = pulse_->dir() / "spoken.wav";
  ASSERT_TRUE(pulse_->tool({"espeak-ng", "-w", wav.string(), "hello world, this is a dictation test"}));
  const auto target = start_target({"--text", test::AtspiTarget::hex("Note: ")});

  WhisperDictationEngine engine(std::make_shared<dictation::PulseAudioBackend>(),
                                std::make_shared<StoreSpeechRecognizer>(models_), platform::machine_clock());
  std::optional<std::string> transcript;
  std::optional<std::string> failure;
  engine.on_transcription_complete = [&](const std::string& text) { transcript = text; };
  engine.on_error = [&](const std::string& message) { failure = message; };
  engine.on_cancelled = [&] { failure = "cancelled"; };
  engine.load_model("openai_whisper-tiny", "en");
  ASSERT_TRUE(test::pump_until([&] { return engine.loaded_model_variant().has_value() || failure; }));
  ASSERT_FALSE(failure) << *failure;
  // Both permissions as the settings view reads them.
  dictation::PulseAudioBackend microphone;
  EXPECT_TRUE(record_stream_opens(microphone));

  X11FocusedWindow focus(display());
  const auto noted = focus.frontmost_window();
  ASSERT_TRUE(noted);
  EXPECT_NE(noted->find(" field "), std::string::npos) << *noted << ": the focused field is named too";

  engine.start_recording(false);
  ASSERT_TRUE(engine.is_recording()) << failure.value_or("");
  ASSERT_TRUE(pulse_->wait_for_recording()) << pulse_->output();
  std::atomic<bool> played = false;
  std::thread player([&] {
    EXPECT_TRUE(pulse_->tool({"paplay", "--device=mw_test", wav.string()}));
    played = true;
  });
  ASSERT_TRUE(test::pump_until([&] { return played.load(); }, 60s));
  player.join();
  test::pump_for(500ms);
  engine.stop_recording();
  ASSERT_TRUE(test::pump_until([&] { return transcript || failure; }, 120s));
  ASSERT_FALSE(failure) << *failure;
  ASSERT_FALSE(transcript->empty());

  // The field that had the focus at the start still has it: the text goes in.
  ASSERT_EQ(focus.frontmost_window(), noted);
  X11TextInjector injector(display());
  ASSERT_TRUE(injector.inject_text(*transcript));
  EXPECT_TRUE(target->wait_for_text("Note: " + *transcript))
      << "the field holds \"" << target->field().value_or(test::AtspiTarget::Field{}).text << "\"";
}

}  // namespace
}  // namespace mw::services
