// Dictation as a user dictates, with nothing stood in for: a headless X
// server with a window to type into, a PulseAudio server of the test's own
// whose null sink plays speech into the default source, a model file in the
// store, and the process's daemon with its real parts. The hotkey is held
// with xdotool while the speech plays and let go after it. The model is a
// generated one, so its words are noise; what the chain must show is that
// they arrive in the window dictation began in, and nowhere else. With the
// published weights at hand (real_whisper_model.hpp) the words themselves
// are checked too.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/dictation/daemon.hpp"
#include "core/platform/subprocess.hpp"
#include "core/platform/user_paths.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/ggml_model.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/private_pulse_server.hpp"
#include "tests/support/real_whisper_model.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/x11_probe/xvfb_session.hpp"

namespace mw::dictation {
namespace {

// "W12 w345 w6.": the generated model's words with a capital first and a
// closing period.
bool generated_words_formatted(const std::string& typed) {
  if (typed.size() < 3 || typed.front() != 'W' || typed.back() != '.') return false;
  std::istringstream words(typed.substr(1, typed.size() - 2));
  std::string word;
  bool first = true;
  while (words >> word) {
    if (!first && (word.size() < 2 || word.front() != 'w')) return false;
    const std::string digits = first ? word : word.substr(1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    first = false;
  }
  return !first;
}

class DictationFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"Xvfb", "xdotool", "pulseaudio", "paplay", "espeak-ng"}) {
      if (!test::program_on_path(program)) GTEST_SKIP() << program << " is not installed";
    }
    xvfb_ = std::make_unique<test::XvfbSession>();
    ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start";
    display_.emplace("DISPLAY", xvfb_->display());
    pulse_ = std::make_unique<test::PrivatePulseServer>(*test::program_on_path("pulseaudio"));
    ASSERT_TRUE(pulse_->ready()) << pulse_->output();
    speech_ = pulse_->dir() / "speech.wav";
    ASSERT_TRUE(pulse_->tool({"espeak-ng", "-w", speech_.string(), "hello world new line testing"}));

    const auto paths = platform::UserPaths::at_home(home_.path());
    ASSERT_TRUE(init_daemon(DaemonParts{.paths = paths}));
    {
      auto daemon = get_daemon();
      ASSERT_TRUE(daemon);
      test::write_ggml_model((*daemon)->model_store().model_path(ModelSize::base, "en"));
      DictationSettings settings;
      settings.enabled = true;
      const auto saved = (*daemon)->save_settings(settings);
      ASSERT_TRUE(saved) << saved.error().display();
    }
  }
  void TearDown() override { discard_daemon(); }

  void xdotool(std::vector<std::string> arguments) {
    platform::Command command{.program = "xdotool", .arguments = std::move(arguments)};
    command.environment["DISPLAY"] = xvfb_->display();
    command.timeout = std::chrono::seconds(30);
    auto done = platform::SystemProcessRunner().run(command);
    ASSERT_TRUE(done && done->success());
  }
  static bool state_is_idle() {
    auto daemon = get_daemon();
    return daemon && (*daemon)->get_state().is<DictationState::Idle>();
  }
  static bool state_is_recording() {
    auto daemon = get_daemon();
    return daemon && (*daemon)->get_state().is<DictationState::Recording>();
  }
  // Holds the hotkey while the speech plays; `meanwhile` runs once the
  // recording has started.
  void dictate(const std::function<void()>& meanwhile = [] {}) {
    xdotool({"keydown", "ctrl+alt+space"});
    ASSERT_TRUE(test::eventually(state_is_recording));
    // The microphone's stream opens after the state says recording.
    ASSERT_TRUE(pulse_->wait_for_recording()) << pulse_->output();
    meanwhile();
    ASSERT_TRUE(pulse_->tool({"paplay", "--device=mw_test", speech_.string()}));
    xdotool({"keyup", "space", "keyup", "alt", "keyup", "ctrl"});
    ASSERT_TRUE(test::eventually(state_is_idle, std::chrono::seconds(90)));
  }

  // Installed before the daemon's threads start: spdlog's free functions
  // read the default logger without a lock.
  test::LogCapture log_;
  test::TempDir home_;
  std::unique_ptr<test::XvfbSession> xvfb_;
  std::optional<test::ScopedEnv> display_;
  std::unique_ptr<test::PrivatePulseServer> pulse_;
  std::filesystem::path speech_;
};

TEST_F(DictationFlow, SpeechWhileTheHotkeyIsHeldIsTypedIntoTheWindow) {
  test::X11Probe window(xvfb_->display(), {"--activate", "--class", "Gedit"});
  ASSERT_NE(window.window(), 0U);
  dictate();
  // The generated model's words (" w<id>"), formatted for an application
  // without a rule: a capital first, a closing period.
  ASSERT_TRUE(test::eventually([&] { return window.typed().ends_with("."); }, std::chrono::seconds(30)))
      << "typed: " << window.typed() << "\nlog:\n" << [&] {
           std::string lines;
           for (const auto& line : log_.lines()) lines += line + "\n";
           return lines;
         }();
  const std::string typed = window.typed();
  EXPECT_TRUE(generated_words_formatted(typed)) << typed;
  // Neither the transcript ("w12 ...") nor the typed text reaches the log.
  const std::string heard = "w" + typed.substr(1, typed.find_first_of(" .") - 1);
  for (const auto& line : log_.lines()) {
    EXPECT_EQ(line.find(heard), std::string::npos) << line;
    EXPECT_EQ(line.find("W" + heard.substr(1)), std::string::npos) << line;
  }
}

TEST_F(DictationFlow, AFocusChangeBeforeTypingLeavesBothWindowsUntouched) {
  test::X11Probe first(xvfb_->display(), {"--activate"});
  ASSERT_NE(first.window(), 0U);
  std::unique_ptr<test::X11Probe> second;
  dictate([&] {
    second = std::make_unique<test::X11Probe>(xvfb_->display(), std::vector<std::string>{"--activate"});
    ASSERT_NE(second->window(), 0U);
  });
  // Whatever was transcribed went nowhere: a key typed now is the first
  // either window sees.
  xdotool({"key", "x"});
  ASSERT_TRUE(second->wait_for_typed_end("x"));
  EXPECT_EQ(second->typed(), "x");
  EXPECT_EQ(first.typed(), "");
}

// With the published weights the words are the spoken ones: "new line" is
// a command, the rest text formatted for an application without a rule.
TEST_F(DictationFlow, RealWeightsTypeTheSpokenWordsAndCommands) {
  const test::RealWhisperModel real = test::real_whisper_model(ModelSize::tiny, "en");
  if (!real.path) GTEST_SKIP() << real.missing;
  {
    auto daemon = get_daemon();
    ASSERT_TRUE(daemon);
    const std::filesystem::path installed = (*daemon)->model_store().model_path(ModelSize::tiny, "en");
    std::filesystem::create_directories(installed.parent_path());
    std::filesystem::copy_file(*real.path, installed);
    DictationSettings settings;
    settings.enabled = true;
    settings.model_size = ModelSize::tiny;
    const auto saved = (*daemon)->save_settings(settings);
    ASSERT_TRUE(saved) << saved.error().display();
  }
  test::X11Probe window(xvfb_->display(), {"--activate", "--class", "Gedit"});
  ASSERT_NE(window.window(), 0U);
  dictate();
  ASSERT_TRUE(test::eventually([&] { return window.typed().size() > 14; }, std::chrono::seconds(30)))
      << "typed: " << window.typed();
  const std::string typed = window.typed();
  EXPECT_TRUE(typed.starts_with("Hello world.\n")) << typed;
  EXPECT_NE(typed.find("esting"), std::string::npos) << typed;
}

}  // namespace
}  // namespace mw::dictation
