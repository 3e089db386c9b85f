// The dictation functions through their C entries, each test with its own
// home and a process-wide daemon made anew from it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/dictation/daemon.hpp"
#include "core/dictation/settings.hpp"
#include "core/ffi/abi.hpp"
#include "core/ffi/marblewick_core.h"
#include "core/ffi/records.hpp"
#include "tests/core/dictation/daemon_rig.hpp"
#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::test {
namespace {

using ffi::FfiErrorKind;

class DictationBoundaryTest : public BoundaryTest {
 protected:
  DictationBoundaryTest() { dictation::discard_daemon(); }
  ~DictationBoundaryTest() override { dictation::discard_daemon(); }

  static ffi::DictationState state() {
    return free_call(mw_get_dictation_state).value<ffi::DictationState>();
  }

  TempDir home_;
  ScopedEnv home_env_{"HOME", home_.path().string()};
  ScopedEnv config_env_{"MARBLEWICK_CONFIG_DIR", std::nullopt};
};

TEST_F(DictationBoundaryTest, FirstCallMakesADisabledDaemonWithTheDefaults) {
  EXPECT_EQ(state(), ffi::DictationState{ffi::DictationState::Disabled{}});
  EXPECT_TRUE(std::filesystem::is_directory(home_ / ".marblewick" / "models" / "whisper.cpp"));

  const Finished read = free_call(mw_get_dictation_settings);
  ASSERT_EQ(read.code, 0) << read.bytes;
  const auto settings = read.value<ffi::DictationSettings>();
  EXPECT_FALSE(settings.enabled);
  EXPECT_EQ(settings.activationMode, ffi::ActivationMode::pushToTalk);
  EXPECT_TRUE(settings.autoStopOnSilence);
  EXPECT_EQ(settings.hotkeyKey, "Space");
  EXPECT_EQ(settings.hotkeyModifiers, (std::vector<std::string>{"Control", "Option"}));
  EXPECT_EQ(settings.language, "en");
  EXPECT_EQ(settings.modelSize, ffi::ModelSize::base);
  EXPECT_EQ(settings.appRules.size(), dictation::AppFormattingRule::presets().size());
  EXPECT_TRUE(settings.voiceCommandsEnabled);
  EXPECT_FALSE(settings.deleteCommandsEnabled);

  const auto models = free_call(mw_get_available_whisper_models).value<std::vector<ffi::ModelInfo>>();
  ASSERT_EQ(models.size(), 4U);
  EXPECT_EQ(models[0].size, ffi::ModelSize::tiny);
  EXPECT_EQ(models[3].size, ffi::ModelSize::medium);
  EXPECT_FALSE(models[1].downloaded);
  EXPECT_FALSE(free_call(mw_get_model_download_progress).value<std::optional<ffi::ModelDownloadProgress>>());
}

TEST_F(DictationBoundaryTest, SavedSettingsComeBackAndSwitchTheState) {
  auto settings = free_call(mw_get_dictation_settings).value<ffi::DictationSettings>();
  settings.enabled = true;
  settings.activationMode = ffi::ActivationMode::toggle;
  settings.modelSize = ffi::ModelSize::small;
  settings.appRules = {ffi::AppFormattingRule{.bundleId = "org.example.Writer", .capitalize = true}};
  // The hotkey needs an X display, which the test has none of: the save
  // says so, and what it saved stays, dictation on and idle.
  test::ScopedEnv no_display("DISPLAY", std::nullopt);
  const Finished saved = free_call(mw_save_dictation_settings, value(settings));
  ASSERT_EQ(saved.code, 1);
  EXPECT_TRUE(saved.error().display().find("Cannot open X display") != std::string::npos) << saved.error().display();
  EXPECT_EQ(free_call(mw_get_dictation_settings).value<ffi::DictationSettings>(), settings);
  EXPECT_EQ(state(), ffi::DictationState{ffi::DictationState::Idle{}});

  // The presets are the built-in list, whatever the saved rules say.
  const auto presets = free_call(mw_get_preset_app_rules).value<std::vector<ffi::AppFormattingRule>>();
  ASSERT_EQ(presets.size(), dictation::AppFormattingRule::presets().size());
  EXPECT_EQ(presets[0].bundleId, dictation::AppFormattingRule::presets()[0].bundle_id);
  EXPECT_FALSE(presets[0].destructiveCommandsEnabled);
}

TEST_F(DictationBoundaryTest, DaemonFailuresArriveAsTheirFfiErrors) {
  const Finished started = free_call(mw_start_dictation);
  expect_failure(started, FfiErrorKind::DatabaseError, "model not found: Model base (en) not downloaded");
  EXPECT_EQ(state(), ffi::DictationState{ffi::DictationState::Error{.message = "Model base (en) not downloaded"}});

  // Cancelling outside a recording is no failure.
  EXPECT_EQ(free_call(mw_cancel_dictation).code, 0);
  expect_failure(free_call(mw_stop_dictation), FfiErrorKind::InvalidInput,
                 "invalid state: Cannot transition from Error { message: \"Model base (en) not downloaded\" } to "
                 "Processing");
  // Removing a model that is not there succeeds.
  EXPECT_EQ(free_call(mw_delete_whisper_model, value(ffi::ModelSize::tiny), text("en")).code, 0);
}

TEST_F(DictationBoundaryTest, ArgumentsOutOfRangeAreRefusedBeforeAnyWork) {
  struct Case {
    const char* what;
    Finished finished;
    std::string message;
  };
  const std::string settings = ffi::whole_bytes(ffi::DictationSettings{});
  // The activation mode's index follows the one-byte enabled flag.
  std::string bad_mode = settings;
  bad_mode.replace(1, 4, std::string("\0\0\0\x03", 4));
  std::string bad_flag = settings;
  bad_flag[0] = '\x02';
  const std::vector<Case> cases = {
      {"size 5", free_call(mw_download_whisper_model, text(std::string("\0\0\0\x05", 4)), text("en")),
       "Failed to convert arg 'size': Invalid ModelSize enum value: 5"},
      {"size 0", free_call(mw_delete_whisper_model, text(std::string("\0\0\0\x00", 4)), text("en")),
       "Failed to convert arg 'size': Invalid ModelSize enum value: 0"},
      {"mode 3", free_call(mw_save_dictation_settings, text(bad_mode)),
       "Failed to convert arg 'settings': Invalid ActivationMode enum value: 3"},
      {"flag 2", free_call(mw_save_dictation_settings, text(bad_flag)),
       "Failed to convert arg 'settings': unexpected byte for Boolean"},
      {"junk", free_call(mw_save_dictation_settings, text(settings + "x")),
       "Failed to convert arg 'settings': junk data left in buffer after lifting (count: 1)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.finished.code, 2) << c.what;
    EXPECT_EQ(c.finished.bytes, c.message) << c.what;
  }
  // Nothing was saved or fetched.
  EXPECT_EQ(free_call(mw_get_dictation_settings).value<ffi::DictationSettings>().activationMode,
            ffi::ActivationMode::pushToTalk);
  EXPECT_FALSE(free_call(mw_get_model_download_progress).value<std::optional<ffi::ModelDownloadProgress>>());
}

TEST_F(DictationBoundaryTest, HotkeyConflictNamesTheSystemShortcut) {
  struct Case {
    const char* key;
    std::vector<std::string> modifiers;
    std::optional<std::string> conflict;
  };
  const std::vector<Case> cases = {
      {"space", {"command"}, "Spotlight"},
      {"space", {"cmd"}, std::nullopt},
      {"Space", {"Control", "Option"}, std::nullopt},
  };
  for (const Case& c : cases) {
    const Finished answer = free_call(mw_check_hotkey_conflict, text(c.key), value(c.modifiers));
    ASSERT_EQ(answer.code, 0) << c.key;
    EXPECT_EQ(answer.value<std::optional<std::string>>(), c.conflict) << c.key;
  }
}

TEST_F(DictationBoundaryTest, DictationRunsThroughTheEntriesOnTheProcesssDaemon) {
  DaemonRig rig;
  rig.place_model();
  ASSERT_TRUE(dictation::init_daemon(rig.parts()));
  auto settings = free_call(mw_get_dictation_settings).value<ffi::DictationSettings>();
  settings.enabled = true;
  ASSERT_EQ(free_call(mw_save_dictation_settings, value(settings)).code, 0);
  EXPECT_EQ(rig.hotkey_->starts.load(), 1);

  // Too short to transcribe: the empty text, no error.
  ASSERT_EQ(free_call(mw_start_dictation).code, 0);
  EXPECT_EQ(state(), ffi::DictationState{ffi::DictationState::Recording{}});
  ASSERT_TRUE(rig.audio_->wait_until_streaming());
  const Finished short_stop = free_call(mw_stop_dictation);
  ASSERT_EQ(short_stop.code, 0) << short_stop.bytes;
  EXPECT_EQ(short_stop.value<std::string>(), "");
  EXPECT_EQ(rig.transcriptions(), 0);

  {
    std::lock_guard lock(rig.script_->mutex);
    rig.script_->text = "hello there";
  }
  ASSERT_EQ(free_call(mw_start_dictation).code, 0);
  ASSERT_TRUE(rig.audio_->wait_until_streaming());
  {
    auto access = dictation::get_daemon();
    ASSERT_TRUE(access);
    (*access)->recording_shared().recording_buffer->lock()->assign(dictation::minimum_recording_samples, 0.25F);
  }
  const Finished stopped = free_call(mw_stop_dictation);
  ASSERT_EQ(stopped.code, 0) << stopped.bytes;
  EXPECT_EQ(stopped.value<std::string>(), "Hello there.");
  EXPECT_EQ(rig.typing_->snapshot(), std::vector<std::string>{"type:Hello there."});
  EXPECT_EQ(state(), ffi::DictationState{ffi::DictationState::Idle{}});
  EXPECT_EQ(free_call(mw_check_microphone_permission).number, 1);
  // The daemon's stand-ins live in `rig`.
  dictation::discard_daemon();
}

TEST_F(DictationBoundaryTest, ModelsFolderThatCannotBeMadeFailsEveryCall) {
  // A home that is a file: nothing can be made beneath it.
  const auto file_home = home_ / "not-a-folder";
  std::ofstream(file_home) << "x";
  ScopedEnv home{"HOME", file_home.string()};

  for (int round = 0; round < 2; ++round) {
    for (const Finished& failed : {free_call(mw_get_dictation_settings), free_call(mw_start_dictation),
                                   free_call(mw_stop_dictation), free_call(mw_cancel_dictation)}) {
      ASSERT_EQ(failed.code, 1) << round;
      const ffi::FfiError error = failed.error();
      EXPECT_EQ(error.kind, FfiErrorKind::IoError) << error.display();
      EXPECT_EQ(error.message.rfind("io error: Failed to create models directory: ", 0), 0U) << error.message;
    }
    EXPECT_EQ(state(), ffi::DictationState{ffi::DictationState::Disabled{}});
    EXPECT_TRUE(free_call(mw_get_available_whisper_models).value<std::vector<ffi::ModelInfo>>().empty());
    EXPECT_EQ(free_call(mw_check_microphone_permission).number, 0);
    EXPECT_EQ(free_call(mw_check_accessibility_permission).number, 0);
    EXPECT_EQ(free_call(mw_request_microphone_permission).code, 0);
    EXPECT_EQ(free_call(mw_open_accessibility_settings).code, 0);
  }
  // The presets and the conflict check need no daemon.
  EXPECT_FALSE(free_call(mw_get_preset_app_rules).value<std::vector<ffi::AppFormattingRule>>().empty());
  EXPECT_FALSE(dictation::get_daemon());
}

}  // namespace
}  // namespace mw::test
