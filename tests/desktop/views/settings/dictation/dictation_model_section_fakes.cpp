/*
 * Answers the Model section's provider calls from the values a test has set and records what was
 * asked. Most calls finish without suspending; a download, and a progress read while polls are
 * held, wait at a gate until the test opens it, and the caller then runs on the test's stack.
 * Failures are looked up when the answer is given, so a test may set them while a call waits. The
 * destructor opens the gates itself, with ending_ making those calls fail.
 */
#include "tests/desktop/views/settings/dictation/dictation_model_section_fakes.hpp"

#include <coroutine>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/desktop/views/test_ended.hpp"

namespace mw::test::model_section {

// The flag has to be set before a gate opens, as the resumed call reads it at once. The loop is
// needed because a resumed caller may make another call that waits in turn.
ScriptedDictationProvider::~ScriptedDictationProvider() {
  ending_ = true;
  while (download_waiting() || poll_waiting()) {
    if (download_waiting()) finish_download();
    if (poll_waiting()) answer_poll(std::nullopt);
  }
}

state::ProviderTask<models::DictationSettings> ScriptedDictationProvider::load_settings() {
  co_return models::DictationSettings{};
}

state::ProviderTask<void> ScriptedDictationProvider::save_settings(models::DictationSettings /*settings*/) {
  co_return state::ProviderResult<void>{};
}

state::ProviderTask<models::DictationState> ScriptedDictationProvider::current_state() {
  calls.push_back({"state"});
  models::DictationState answer = state;
  co_return answer;
}

state::ProviderTask<std::vector<models::ModelInfo>> ScriptedDictationProvider::available_models() {
  ++listings;
  if (listing_failure) co_return std::unexpected(*listing_failure);
  // A copy said out loud: GCC 12 moves from a member named in co_return.
  std::vector<models::ModelInfo> listed = models;
  co_return listed;
}

state::ProviderTask<void> ScriptedDictationProvider::download_model(models::ModelSize size, std::string language) {
  calls.push_back({"download", size, language});
  // The call is recorded before this wait, so a test can count a download that has not ended.
  co_await GateAwaiter{&download_gate_};
  if (ending_) co_return std::unexpected(test_ended());
  if (download_failure) co_return std::unexpected(*download_failure);
  set_downloaded(size, true);
  co_return state::ProviderResult<void>{};
}

state::ProviderTask<void> ScriptedDictationProvider::delete_model(models::ModelSize size, std::string language) {
  calls.push_back({"delete", size, language});
  if (delete_failure) co_return std::unexpected(*delete_failure);
  set_downloaded(size, false);
  co_return state::ProviderResult<void>{};
}

state::ProviderTask<std::optional<models::ModelDownloadProgress>> ScriptedDictationProvider::download_progress() {
  ++progress_reads;
  if (hold_polls) {
    co_await GateAwaiter{&poll_gate_};
    if (ending_) co_return std::unexpected(test_ended());
    // Taking the answer out leaves none behind for a later held read.
    co_return std::exchange(held_answer_, std::nullopt);
  }
  if (progress_answers.empty()) co_return std::optional<models::ModelDownloadProgress>{};
  auto answer = std::move(progress_answers.front());
  progress_answers.pop_front();
  co_return answer;
}

state::ProviderTask<bool> ScriptedDictationProvider::has_microphone_permission() { co_return true; }

state::ProviderTask<bool> ScriptedDictationProvider::has_accessibility_permission() { co_return true; }

state::ProviderTask<bool> ScriptedDictationProvider::request_microphone_permission() { co_return true; }

state::ProviderTask<void> ScriptedDictationProvider::open_accessibility_settings() {
  co_return state::ProviderResult<void>{};
}

}  // namespace mw::test::model_section
