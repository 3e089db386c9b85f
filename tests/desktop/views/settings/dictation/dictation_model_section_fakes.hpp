#pragma once

// A dictation provider for the Model section's tests: a model list, a
// state and a download the test scripts. The download waits until the test
// finishes it (or fails it); progress answers come from a queue the test
// fills (empty: no download runs), and while `hold_polls` is on each
// progress read waits until the test answers it. Every call is counted. A
// call still waiting when the provider goes fails.

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/state/providers/service_providers.hpp"
#include "tests/desktop/views/test_ended.hpp"

namespace mw::test::model_section {

// One waiting call, resumed by the test on its own stack.
struct Gate {
  std::coroutine_handle<> waiter;
  bool open = false;

  void release() {
    open = true;
    if (waiter) std::exchange(waiter, {}).resume();
  }
};

// A plain pointer: GCC 12 destroys a braced temporary in a co_await twice.
struct GateAwaiter {
  Gate* gate;
  [[nodiscard]] bool await_ready() const noexcept { return gate->open; }
  void await_suspend(std::coroutine_handle<> waiter) const noexcept { gate->waiter = waiter; }
  void await_resume() const noexcept {}
};

class ScriptedDictationProvider final : public state::DictationDataProvider {
 public:
  struct Call {
    std::string operation;
    models::ModelSize size = models::ModelSize::base;
    std::string language;
  };

  // Tiny to medium in English, none downloaded.
  std::vector<models::ModelInfo> models = [] {
    std::vector<models::ModelInfo> listed;
    for (const models::ModelSize size : models::all_model_sizes) {
      listed.push_back({.size = size,
                        .language = "en",
                        .downloaded = false,
                        .file_size_bytes = models::file_size_bytes(size),
                        .ram_usage_mb = models::ram_usage_mb(size)});
    }
    return listed;
  }();
  models::DictationState state{models::DictationState::Idle{}};
  // Answered by the progress reads in order; none once it is empty.
  std::deque<std::optional<models::ModelDownloadProgress>> progress_answers;
  bool hold_polls = false;
  std::optional<models::MarblewickError> listing_failure;
  std::optional<models::MarblewickError> download_failure;
  std::optional<models::MarblewickError> delete_failure;
  std::vector<Call> calls;
  int progress_reads = 0;
  int listings = 0;

  ScriptedDictationProvider() = default;
  ScriptedDictationProvider(const ScriptedDictationProvider&) = delete;
  ScriptedDictationProvider& operator=(const ScriptedDictationProvider&) = delete;
  // A call the test left waiting fails, so that its caller runs to its end
  // as it would with an answer that came after it was gone.
  ~ScriptedDictationProvider() override {
    ending_ = true;
    while (download_waiting() || poll_waiting()) {
      if (download_waiting()) finish_download();
      if (poll_waiting()) answer_poll(std::nullopt);
    }
  }

  [[nodiscard]] int count(const std::string& operation) const {
    int n = 0;
    for (const Call& call : calls) n += call.operation == operation ? 1 : 0;
    return n;
  }
  void set_downloaded(models::ModelSize size, bool downloaded) {
    for (models::ModelInfo& entry : models) {
      if (entry.size == size) entry.downloaded = downloaded;
    }
  }
  [[nodiscard]] bool download_waiting() const { return download_gate_.waiter != nullptr; }
  // The running download ends: the model is there, unless it fails.
  void finish_download() { std::exchange(download_gate_, {}).release(); }
  [[nodiscard]] bool poll_waiting() const { return poll_gate_.waiter != nullptr; }
  // The held progress read answers `answer`.
  void answer_poll(std::optional<models::ModelDownloadProgress> answer) {
    held_answer_ = std::move(answer);
    std::exchange(poll_gate_, {}).release();
  }

  state::ProviderTask<models::DictationSettings> load_settings() override { co_return models::DictationSettings{}; }
  state::ProviderTask<void> save_settings(models::DictationSettings /*settings*/) override {
    co_return state::ProviderResult<void>{};
  }
  state::ProviderTask<models::DictationState> current_state() override {
    calls.push_back({"state"});
    models::DictationState answer = state;
    co_return answer;
  }
  state::ProviderTask<std::vector<models::ModelInfo>> available_models() override {
    ++listings;
    if (listing_failure) co_return std::unexpected(*listing_failure);
    // A copy said out loud: GCC 12 moves from a member named in co_return.
    std::vector<models::ModelInfo> listed = models;
    co_return listed;
  }
  state::ProviderTask<void> download_model(models::ModelSize size, std::string language) override {
    calls.push_back({"download", size, language});
    co_await GateAwaiter{&download_gate_};
    if (ending_) co_return std::unexpected(test_ended());
    if (download_failure) co_return std::unexpected(*download_failure);
    set_downloaded(size, true);
    co_return state::ProviderResult<void>{};
  }
  state::ProviderTask<void> delete_model(models::ModelSize size, std::string language) override {
    calls.push_back({"delete", size, language});
    if (delete_failure) co_return std::unexpected(*delete_failure);
    set_downloaded(size, false);
    co_return state::ProviderResult<void>{};
  }
  state::ProviderTask<std::optional<models::ModelDownloadProgress>> download_progress() override {
    ++progress_reads;
    if (hold_polls) {
      co_await GateAwaiter{&poll_gate_};
      if (ending_) co_return std::unexpected(test_ended());
      co_return std::exchange(held_answer_, std::nullopt);
    }
    if (progress_answers.empty()) co_return std::optional<models::ModelDownloadProgress>{};
    auto answer = std::move(progress_answers.front());
    progress_answers.pop_front();
    co_return answer;
  }
  state::ProviderTask<bool> has_microphone_permission() override { co_return true; }
  state::ProviderTask<bool> has_accessibility_permission() override { co_return true; }
  state::ProviderTask<bool> request_microphone_permission() override { co_return true; }
  state::ProviderTask<void> open_accessibility_settings() override { co_return state::ProviderResult<void>{}; }

 private:

  bool ending_ = false;
  Gate download_gate_;
  Gate poll_gate_;
  std::optional<models::ModelDownloadProgress> held_answer_;
};

}  // namespace mw::test::model_section
