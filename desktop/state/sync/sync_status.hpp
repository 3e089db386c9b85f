#pragma once

// What the desktop shows of the cloud sync, kept in one place: whether the
// device is signed in, the syncs running, the phase and steps of the one
// in front, when the last ended, the failures counted in a row and the
// last error. The sync's parts write it; the state forwards it to the
// views unchanged.

#include <QObject>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "desktop/models/date.hpp"

namespace mw::state {

class SyncStatus final : public QObject {
  Q_OBJECT

 public:
  explicit SyncStatus(QObject* parent = nullptr) : QObject(parent) {}

  [[nodiscard]] bool connected() const noexcept { return connected_; }
  void set_connected(bool value) { publish(connected_, value, &SyncStatus::connectedChanged); }

  // Syncs and pushes running at once.
  [[nodiscard]] int active_sync_count() const noexcept { return active_sync_count_; }
  void set_active_sync_count(int value) { publish(active_sync_count_, value, &SyncStatus::activeSyncCountChanged); }
  void began() { set_active_sync_count(active_sync_count_ + 1); }
  void ended() { set_active_sync_count(std::max(0, active_sync_count_ - 1)); }

  [[nodiscard]] const std::optional<std::string>& sync_phase() const noexcept { return sync_phase_; }
  void set_sync_phase(std::optional<std::string> value) {
    publish(sync_phase_, std::move(value), &SyncStatus::syncPhaseChanged);
  }
  [[nodiscard]] const std::optional<int>& current_sync_step() const noexcept { return current_sync_step_; }
  void set_current_sync_step(std::optional<int> value) {
    publish(current_sync_step_, value, &SyncStatus::currentSyncStepChanged);
  }
  [[nodiscard]] const std::optional<int>& total_sync_steps() const noexcept { return total_sync_steps_; }
  void set_total_sync_steps(std::optional<int> value) {
    publish(total_sync_steps_, value, &SyncStatus::totalSyncStepsChanged);
  }
  // The phase and its step together: the total is known before the first
  // step and goes after the last, so no view sees a step past its total.
  void progress(std::optional<std::string> phase, std::optional<int> step, std::optional<int> total) {
    if (total) set_total_sync_steps(total);
    set_sync_phase(std::move(phase));
    set_current_sync_step(step);
    if (!total) set_total_sync_steps(total);
  }

  [[nodiscard]] const std::optional<models::Date>& last_sync_completed_at() const noexcept {
    return last_sync_completed_at_;
  }
  void set_last_sync_completed_at(std::optional<models::Date> value) {
    publish(last_sync_completed_at_, value, &SyncStatus::lastSyncCompletedAtChanged);
  }

  [[nodiscard]] int consecutive_sync_failures() const noexcept { return consecutive_sync_failures_; }
  void set_consecutive_sync_failures(int value) {
    publish(consecutive_sync_failures_, value, &SyncStatus::consecutiveSyncFailuresChanged);
  }
  [[nodiscard]] const std::optional<std::string>& last_sync_error() const noexcept { return last_sync_error_; }
  void set_last_sync_error(std::optional<std::string> value) {
    publish(last_sync_error_, std::move(value), &SyncStatus::lastSyncErrorChanged);
  }

 signals:
  void connectedChanged();
  void activeSyncCountChanged();
  void syncPhaseChanged();
  void currentSyncStepChanged();
  void totalSyncStepsChanged();
  void lastSyncCompletedAtChanged();
  void consecutiveSyncFailuresChanged();
  void lastSyncErrorChanged();

 private:
  template <class T>
  void publish(T& field, T value, void (SyncStatus::*changed)()) {
    if (field == value) return;
    field = std::move(value);
    emit(this->*changed)();
  }

  bool connected_ = false;
  int active_sync_count_ = 0;
  std::optional<std::string> sync_phase_;
  std::optional<int> current_sync_step_;
  std::optional<int> total_sync_steps_;
  std::optional<models::Date> last_sync_completed_at_;
  int consecutive_sync_failures_ = 0;
  std::optional<std::string> last_sync_error_;
};

}  // namespace mw::state
