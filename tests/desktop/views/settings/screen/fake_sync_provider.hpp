#pragma once

// A SyncDataProvider for the settings screen's tests: status values the
// test sets, a stored sync switch that a save changes only when it works,
// and the three actions recorded, any one made to fail and any held until
// the test lets it go (ScriptedCalls). The switch's saves are recorded
// with their value: "set_sync_enabled(true)", "set_sync_enabled(false)";
// their failure and hold go by "set_sync_enabled".

#include <optional>
#include <string>
#include <utility>

#include "desktop/state/providers/sync_provider.hpp"
#include "tests/desktop/teams/scripted_calls.hpp"

namespace mw::test {

class FakeSyncProvider final : public state::SyncDataProvider, public ScriptedCalls {
 public:
  // ---- the test's side
  bool online = true;
  int active_syncs = 0;
  // What the switch's saves store.
  bool sync_enabled = true;
  std::optional<std::string> sync_error;
  int pending_retries = 0;
  state::PermanentSyncFailures failed_notes;
  std::optional<std::string> phase;
  std::optional<int> step;
  std::optional<int> total_steps;
  std::optional<models::Date> completed_at;
  // What a full sync answers.
  models::SyncAllResult full_sync_result;

  // ---- the provider
  [[nodiscard]] bool is_online() const override { return online; }
  [[nodiscard]] const std::optional<models::Date>& last_sync_completed_at() const override { return completed_at; }
  [[nodiscard]] int active_sync_count() const override { return active_syncs; }
  [[nodiscard]] bool is_sync_enabled() const override { return sync_enabled; }
  [[nodiscard]] int consecutive_sync_failures() const override { return 0; }
  [[nodiscard]] const std::optional<std::string>& last_sync_error() const override { return sync_error; }
  [[nodiscard]] int pending_retry_count() const override { return pending_retries; }
  [[nodiscard]] const std::optional<std::string>& sync_phase() const override { return phase; }
  [[nodiscard]] const std::optional<int>& current_sync_step() const override { return step; }
  [[nodiscard]] const std::optional<int>& total_sync_steps() const override { return total_steps; }

  QCoro::Task<void> sync_now() override {
    calls.emplace_back("sync_now");
    co_await gate("sync_now");
  }

  state::ProviderTask<void> set_sync_enabled(bool enabled) override {
    calls.push_back(std::string("set_sync_enabled(") + (enabled ? "true" : "false") + ")");
    std::optional<models::MarblewickError> failure = take_failure("set_sync_enabled");
    co_await gate("set_sync_enabled");
    if (failure) co_return std::unexpected(std::move(*failure));
    sync_enabled = enabled;
    co_return state::ProviderResult<void>{};
  }

  state::ProviderTask<models::SyncAllResult> run_full_sync() override {
    return run<models::SyncAllResult>("run_full_sync", [this] { return full_sync_result; });
  }

  // Not the settings screen's.
  QCoro::Task<void> request_sync() override { co_return; }
  [[nodiscard]] const state::PermanentSyncFailures& permanently_failed_sync_notes() const override {
    return failed_notes;
  }
  [[nodiscard]] bool show_sync_exhaustion_alert() const override { return false; }
  void set_show_sync_exhaustion_alert(bool) override {}
  void dismiss_sync_exhaustion_alert() override {}
  QCoro::Task<void> retry_permanently_failed_notes() override { co_return; }
};

}  // namespace mw::test
