#pragma once

// A dictation provider for the Model section's tests: a model list, a
// state and a download the test scripts. The download waits until the test
// finishes it (or fails it); progress answers come from a queue the test
// fills (empty: no download runs), and while `hold_polls` is on each
// progress read waits until the test answers it. Every call is counted. A
// call still waiting when the provider goes fails.
//
// The calls' bodies are in dictation_model_section_fakes.cpp: their
// coroutines compile once there, not in each test that makes the object.

#include <QCoro/QCoroTask>

#include <coroutine>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/state/providers/service_providers.hpp"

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
  ~ScriptedDictationProvider() override;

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

  state::ProviderTask<models::DictationSettings> load_settings() override;
  state::ProviderTask<void> save_settings(models::DictationSettings /*settings*/) override;
  state::ProviderTask<models::DictationState> current_state() override;
  state::ProviderTask<std::vector<models::ModelInfo>> available_models() override;
  state::ProviderTask<void> download_model(models::ModelSize size, std::string language) override;
  state::ProviderTask<void> delete_model(models::ModelSize size, std::string language) override;
  state::ProviderTask<std::optional<models::ModelDownloadProgress>> download_progress() override;
  state::ProviderTask<bool> has_microphone_permission() override;
  state::ProviderTask<bool> has_accessibility_permission() override;
  state::ProviderTask<bool> request_microphone_permission() override;
  state::ProviderTask<void> open_accessibility_settings() override;

 private:

  bool ending_ = false;
  Gate download_gate_;
  Gate poll_gate_;
  std::optional<models::ModelDownloadProgress> held_answer_;
};

}  // namespace mw::test::model_section
