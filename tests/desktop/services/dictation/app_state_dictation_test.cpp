// The dictation settings view's calls through the application state, over
// the dictation store in the state's temporary home: settings, the state,
// the listing, deletion and a refused download, and the permission checks.

#include <gtest/gtest.h>

#include <QSettings>
#include <QString>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

#include "core/dictation/models.hpp"
#include "desktop/services/dictation/settings_store.hpp"
#include "desktop/state/app_state.hpp"
#include "tests/desktop/state/state_home.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using models::DictationSettings;
using models::ModelSize;

// The order of the members matters: store_ is built from settings_ and models_, and state_ gets a
// pointer to store_. They are destroyed in reverse, so the state goes before the store it points
// to.
class AppStateDictation : public StateOptionsHome {
 protected:
  QSettings settings_{QString::fromStdString((config_dir() / "desktop.ini").string()), QSettings::IniFormat};
  // Counts the calls of the callback handed to store_, so a test can tell how often a change was
  // announced.
  int announced_ = 0;
  // Built by a lambda called on the spot, because create() returns a result that has to be checked
  // before it is unwrapped. ASSERT macros cannot be used in a function that returns a value, hence
  // EXPECT.
  std::shared_ptr<dictation::WhisperEngine> models_ = [this] {
    auto made = dictation::WhisperEngine::create(paths(), {.model_base_url = "http://127.0.0.1:9", .digests = {}});
    EXPECT_TRUE(made) << made.error();
    return std::shared_ptr<dictation::WhisperEngine>(std::move(*made));
  }();
  services::DictationSettingsStore store_{settings_, models_, [this] { ++announced_; }};
  std::unique_ptr<state::AppState> state_ = [this] {
    auto options = test_options();
    options.dictation = &store_;
    return std::make_unique<state::AppState>(std::move(options));
  }();

  // For calls that should succeed: waits for the task, reports the error's description if there is
  // one, and moves the value out. Calls that are meant to fail use wait() directly.
  template <class T>
  T provided(state::ProviderTask<T>&& task) {
    auto result = wait(std::move(task));
    EXPECT_TRUE(result) << (result ? "" : result.error().description());
    return std::move(*result);
  }
};

TEST_F(AppStateDictation, SettingsAndStateComeFromTheStore) {
  // Nothing has been saved yet, so the defaults come back.
  EXPECT_EQ(provided(state_->dictation().load_settings()), DictationSettings{});

  DictationSettings changed;
  changed.enabled = true;
  changed.model_size = ModelSize::small;
  ASSERT_TRUE(wait(state_->dictation().save_settings(changed)));
  // One save makes one announcement, and the load before it made none.
  EXPECT_EQ(announced_, 1);
  EXPECT_EQ(provided(state_->dictation().load_settings()), changed);
  EXPECT_EQ(store_.load(), changed);

  // Saving enabled = true does not move the current state, which stays Disabled until the store is
  // told otherwise.
  EXPECT_EQ(provided(state_->dictation().current_state()), models::DictationState{models::DictationState::Disabled{}});
  store_.set_current_state({models::DictationState::Recording{}});
  EXPECT_EQ(provided(state_->dictation().current_state()), models::DictationState{models::DictationState::Recording{}});
}

TEST_F(AppStateDictation, ModelsAreListedDeletedAndRefusedAsTheStoreDoes) {
  const auto listed = provided(state_->dictation().available_models());
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_FALSE(listed[0].downloaded);
  EXPECT_EQ(listed[0].language, "en");

  // No medium model was ever put here, and deleting an absent one still counts as success.
  ASSERT_TRUE(wait(state_->dictation().delete_model(ModelSize::medium, "en")));
  EXPECT_FALSE(provided(state_->dictation().download_progress()));

  // No digest is pinned here: the download is refused before any byte, and
  // nothing is left behind.
  const auto downloaded = wait(state_->dictation().download_model(ModelSize::tiny, "en"));
  ASSERT_FALSE(downloaded);
  EXPECT_FALSE(provided(state_->dictation().available_models())[0].downloaded);
  // Looks at the disk as well, since the listing alone would not show a leftover file.
  EXPECT_FALSE(fs::exists(models_->model_path(dictation::ModelSize::tiny, "en")));
}

TEST_F(AppStateDictation, ThePermissionsAreCheckedAfreshOnEveryCall) {
  // Atomic, so the checks may run on another thread than the test's.
  std::atomic<bool> microphone = false;
  std::atomic<int> accessibility_checks = 0;
  // The microphone check reports a flag that the test flips. The accessibility check counts its
  // calls and says no first and yes afterwards: 1 > 1 is false, 2 > 1 is true. An answer kept from
  // an earlier call would fail the expectations below.
  services::DictationSettingsStore store(
      settings_, models_, {},
      {.microphone = [&] { return microphone.load(); }, .accessibility = [&] { return ++accessibility_checks > 1; }});
  auto options = test_options();
  options.dictation = &store;
  // Declared after the store it points to, so it is destroyed first.
  state::AppState state(std::move(options));

  EXPECT_FALSE(provided(state.dictation().has_microphone_permission()));
  // Nobody is asked here: asking is checking again.
  microphone = true;
  EXPECT_TRUE(provided(state.dictation().request_microphone_permission()));
  EXPECT_TRUE(provided(state.dictation().has_microphone_permission()));
  EXPECT_FALSE(provided(state.dictation().has_accessibility_permission()));
  EXPECT_TRUE(provided(state.dictation().has_accessibility_permission()));

  // There is no settings page to open, and that is said, not pretended.
  const auto opened = wait(state.dictation().open_accessibility_settings());
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().payload.starts_with("This desktop has no accessibility settings to open"));
}

}  // namespace
}  // namespace mw::test
