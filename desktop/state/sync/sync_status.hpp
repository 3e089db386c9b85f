#pragma once

// What the desktop shows of the cloud sync, kept in one place: whether the
// device is signed in, the syncs running, the phase and steps of the one
// in front, when the last ended, the failures counted in a row (a burst
// once) and the last error, the notes given up with their alert, and the
// conflict a sync made until it is settled. The sync's parts write it
// themselves, each given it when built; the state forwards it to the views
// unchanged.

#include <QObject>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "core/platform/clock.hpp"
#include "desktop/models/date.hpp"
#include "desktop/state/errors.hpp"
#include "desktop/state/providers/sync_provider.hpp"

namespace mw::state {

class SyncStatus final : public QObject {
  Q_OBJECT

 public:
  // Failures within this time of the last one counted are one burst.
  static constexpr std::chrono::seconds failure_counting_window{5};
  // `clock` stamps the failures counted; it outlives this object.
  explicit SyncStatus(const platform::Clock& clock = platform::machine_clock(), QObject* parent = nullptr)
      : QObject(parent), clock_(clock) {}

  // Now on the wall clock, as the published dates hold it.
  [[nodiscard]] models::Date now() const {
    return std::chrono::time_point_cast<std::chrono::microseconds>(clock_.wall_now());
  }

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
  // One more consecutive failure, unless it is of the burst (within 5 s of
  // the last one counted) that was counted already.
  void count_failure() {
    const models::Date at = now();
    if (at - last_counted_failure_ < failure_counting_window) return;
    last_counted_failure_ = at;
    set_consecutive_sync_failures(consecutive_sync_failures_ + 1);
  }
  // A failure shown as the last error and counted.
  void failed(std::string text) {
    count_failure();
    set_last_sync_error(std::move(text));
  }
  // A note's push went through: the failures in a row and the error end
  // (a conflict's notice stays while the conflict does), and a note given
  // up earlier is off the list.
  void push_succeeded(const std::string& note_id) {
    set_last_sync_completed_at(now());
    set_consecutive_sync_failures(0);
    set_last_sync_error(conflict_unsettled_ ? std::optional<std::string>(sync_conflict_text) : std::nullopt);
    if (!is_given_up(note_id)) return;
    auto failed = permanently_failed_sync_notes_;
    failed.erase(note_id);
    set_permanently_failed_sync_notes(std::move(failed));
  }
  // The last failure counted; the distant past before any.
  [[nodiscard]] models::Date last_counted_failure() const noexcept { return last_counted_failure_; }

  // ---- what was given up ----
  [[nodiscard]] const PermanentSyncFailures& permanently_failed_sync_notes() const noexcept {
    return permanently_failed_sync_notes_;
  }
  void set_permanently_failed_sync_notes(PermanentSyncFailures value) {
    publish(permanently_failed_sync_notes_, std::move(value), &SyncStatus::permanentlyFailedSyncNotesChanged);
  }
  [[nodiscard]] bool is_given_up(const std::string& note_id) const {
    return permanently_failed_sync_notes_.contains(note_id);
  }
  // A note given up at its limit, with its last error: listed, and the
  // alert shown.
  void note_given_up(const std::string& note_id, const std::string& error) {
    auto failed = permanently_failed_sync_notes_;
    failed[note_id] = error;
    set_permanently_failed_sync_notes(std::move(failed));
    set_show_sync_exhaustion_alert(true);
  }
  // A deletion given up (the push queues keep those): the list and its
  // count change, and the alert shows.
  void deletion_given_up() {
    emit permanentlyFailedSyncNotesChanged();
    set_show_sync_exhaustion_alert(true);
  }
  [[nodiscard]] bool show_sync_exhaustion_alert() const noexcept { return show_sync_exhaustion_alert_; }
  void set_show_sync_exhaustion_alert(bool value) {
    publish(show_sync_exhaustion_alert_, value, &SyncStatus::showSyncExhaustionAlertChanged);
  }

  // ---- the conflict a sync made ----
  // The conflict window shown; its notice (sync_conflict_text) stays until
  // the conflicts are settled.
  void conflict_made() {
    conflict_unsettled_ = true;
    set_show_conflict_resolution_ui(true);
  }
  [[nodiscard]] bool conflict_unsettled() const noexcept { return conflict_unsettled_; }
  // The notebook holds no conflict any more: the notice goes.
  void conflict_settled() {
    conflict_unsettled_ = false;
    if (last_sync_error_ == sync_conflict_text) set_last_sync_error(std::nullopt);
  }
  // After a sign-out: no conflict's notice is owed.
  void forget_conflict() noexcept { conflict_unsettled_ = false; }
  [[nodiscard]] bool show_conflict_resolution_ui() const noexcept { return show_conflict_resolution_ui_; }
  void set_show_conflict_resolution_ui(bool value) {
    publish(show_conflict_resolution_ui_, value, &SyncStatus::showConflictResolutionUIChanged);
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
  void permanentlyFailedSyncNotesChanged();
  void showSyncExhaustionAlertChanged();
  void showConflictResolutionUIChanged();

 private:
  template <class T>
  void publish(T& field, T value, void (SyncStatus::*changed)()) {
    if (field == value) return;
    field = std::move(value);
    emit(this->*changed)();
  }

  const platform::Clock& clock_;
  bool connected_ = false;
  int active_sync_count_ = 0;
  std::optional<std::string> sync_phase_;
  std::optional<int> current_sync_step_;
  std::optional<int> total_sync_steps_;
  std::optional<models::Date> last_sync_completed_at_;
  int consecutive_sync_failures_ = 0;
  std::optional<std::string> last_sync_error_;
  models::Date last_counted_failure_ = models::distant_past();
  PermanentSyncFailures permanently_failed_sync_notes_;
  bool show_sync_exhaustion_alert_ = false;
  // A conflict was made and not yet seen settled.
  bool conflict_unsettled_ = false;
  bool show_conflict_resolution_ui_ = false;
};

}  // namespace mw::state
