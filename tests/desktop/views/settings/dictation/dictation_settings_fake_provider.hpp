#pragma once

// A dictation provider for the Dictation pane's tests: stored settings in
// memory that a save replaces, permissions a test sets, and failures a
// test arms per operation. Every saved record is kept in order. While
// `hold_saves` is on, each save waits until `release_saves` lets every
// waiting one go (on a later turn of the event loop, as a real answer
// would come). The model list is empty and no download runs.
//
// The calls' bodies are in dictation_settings_fake_provider.cpp: their
// coroutines compile once there, not in each test that makes the object.

#include <QMetaObject>
#include <QObject>

#include <coroutine>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/state/providers/service_providers.hpp"

namespace mw::test::dictation_settings {

class ScriptedDictationProvider final : public QObject, public state::DictationDataProvider {
 public:
  using QObject::QObject;

  models::DictationSettings stored;
  bool microphone = false;
  bool accessibility = false;
  bool hold_saves = false;
  // By operation: "load", "save", "microphone", "accessibility".
  std::map<std::string, models::MarblewickError> failures;

  std::vector<models::DictationSettings> saves;
  int loads = 0;
  int microphone_checks = 0;
  int accessibility_checks = 0;

  [[nodiscard]] int held() const { return static_cast<int>(held_.size()); }

  void release_saves() {
    for (auto& gate : std::exchange(held_, {})) {
      QMetaObject::invokeMethod(
          this,
          [gate] {
            gate->open = true;
            if (gate->waiter) std::exchange(gate->waiter, {}).resume();
          },
          Qt::QueuedConnection);
    }
  }

  state::ProviderTask<models::DictationSettings> load_settings() override;
  state::ProviderTask<void> save_settings(models::DictationSettings settings) override;
  state::ProviderTask<models::DictationState> current_state() override;
  state::ProviderTask<std::vector<models::ModelInfo>> available_models() override;
  state::ProviderTask<void> download_model(models::ModelSize, std::string) override;
  state::ProviderTask<void> delete_model(models::ModelSize, std::string) override;
  state::ProviderTask<std::optional<models::ModelDownloadProgress>> download_progress() override;
  state::ProviderTask<bool> has_microphone_permission() override;
  state::ProviderTask<bool> has_accessibility_permission() override;
  state::ProviderTask<bool> request_microphone_permission() override;
  state::ProviderTask<void> open_accessibility_settings() override;

 private:
  std::optional<models::MarblewickError> failure_of(const std::string& operation) const {
    const auto found = failures.find(operation);
    if (found == failures.end()) return std::nullopt;
    return found->second;
  }

  struct Gate {
    std::coroutine_handle<> waiter;
    bool open = false;
  };
  // A plain pointer: GCC 12 destroys a braced temporary in a co_await
  // twice, which a shared_ptr does not survive.
  struct GateAwaiter {
    Gate* gate;
    [[nodiscard]] bool await_ready() const noexcept { return gate->open; }
    void await_suspend(std::coroutine_handle<> waiter) const noexcept { gate->waiter = waiter; }
    void await_resume() const noexcept {}
  };

  std::vector<std::shared_ptr<Gate>> held_;
};

}  // namespace mw::test::dictation_settings
