#pragma once

// What the settings screen shows of sync and starts from there: the
// status, a manual or full sync, the switch of automatic sync and the
// retry of notes given up.

#include <QCoro/QCoroTask>

#include <map>
#include <optional>
#include <string>

#include "desktop/models/date.hpp"
#include "desktop/models/labels.hpp"
#include "desktop/state/providers/provider_result.hpp"

namespace mw::state {

// Note id to the error text of its last push, for notes given up.
using PermanentSyncFailures = std::map<std::string, std::string>;

class SyncDataProvider {
 public:
  virtual ~SyncDataProvider() = default;

  [[nodiscard]] virtual bool is_online() const = 0;
  [[nodiscard]] virtual const std::optional<models::Date>& last_sync_completed_at() const = 0;
  [[nodiscard]] virtual int active_sync_count() const = 0;
  [[nodiscard]] virtual bool is_sync_enabled() const = 0;
  [[nodiscard]] virtual int consecutive_sync_failures() const = 0;
  [[nodiscard]] virtual const std::optional<std::string>& last_sync_error() const = 0;
  // What the retry queues hold, together.
  [[nodiscard]] virtual int pending_retry_count() const = 0;
  [[nodiscard]] virtual const std::optional<std::string>& sync_phase() const = 0;
  [[nodiscard]] virtual const std::optional<int>& current_sync_step() const = 0;
  [[nodiscard]] virtual const std::optional<int>& total_sync_steps() const = 0;
  // Never fails: what goes wrong ends in lastSyncError.
  [[nodiscard]] virtual QCoro::Task<void> sync_now() = 0;
  [[nodiscard]] virtual ProviderTask<void> set_sync_enabled(bool enabled) = 0;
  // The pull's and the push's counts added up.
  [[nodiscard]] virtual ProviderTask<models::SyncAllResult> run_full_sync() = 0;
  [[nodiscard]] virtual QCoro::Task<void> request_sync() = 0;
  [[nodiscard]] virtual const PermanentSyncFailures& permanently_failed_sync_notes() const = 0;
  [[nodiscard]] virtual bool show_sync_exhaustion_alert() const = 0;
  virtual void set_show_sync_exhaustion_alert(bool value) = 0;
  virtual void dismiss_sync_exhaustion_alert() = 0;
  [[nodiscard]] virtual QCoro::Task<void> retry_permanently_failed_notes() = 0;
};

}  // namespace mw::state
