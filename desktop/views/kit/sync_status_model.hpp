#pragma once

// The sync status indicator's values for QML: the eight inputs a screen
// sets, and the sentence and glyph worked out from them. The "Synced 5 min.
// ago" phrase is worked out again every minute, so it does not go stale
// while the indicator stays on screen.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include <chrono>

#include "core/platform/clock.hpp"
#include "desktop/views/kit/sync_status.hpp"
#include "desktop/views/kit/view_timers.hpp"

namespace mw::kit {

class SyncStatusModel : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isOnline READ is_online WRITE set_online NOTIFY isOnlineChanged)
  Q_PROPERTY(bool isSyncing READ is_syncing WRITE set_syncing NOTIFY isSyncingChanged)
  Q_PROPERTY(qint64 pendingCount READ pending_count WRITE set_pending_count NOTIFY pendingCountChanged)
  // An invalid date: never synced.
  Q_PROPERTY(QDateTime lastSyncTime READ last_sync_time WRITE set_last_sync_time NOTIFY lastSyncTimeChanged)
  // The three optional values: undefined or null is absent.
  Q_PROPERTY(
      QVariant currentSyncIndex READ current_sync_index WRITE set_current_sync_index NOTIFY currentSyncIndexChanged)
  Q_PROPERTY(QVariant totalSyncCount READ total_sync_count WRITE set_total_sync_count NOTIFY totalSyncCountChanged)
  Q_PROPERTY(qint64 consecutiveSyncFailures READ consecutive_sync_failures WRITE set_consecutive_sync_failures NOTIFY
                 consecutiveSyncFailuresChanged)
  Q_PROPERTY(QVariant lastSyncError READ last_sync_error WRITE set_last_sync_error NOTIFY lastSyncErrorChanged)

  // Tooltip and accessibility label.
  Q_PROPERTY(QString statusText READ status_text NOTIFY statusChanged)
  // "offline", "syncing", "pending" or "synced".
  Q_PROPERTY(QString glyphKind READ glyph_kind NOTIFY statusChanged)
  // The symbol for `Icons.url`; empty while syncing (a spinner).
  Q_PROPERTY(QString glyphSymbol READ glyph_symbol NOTIFY statusChanged)
  // The theme colour of the symbol, count or spinner: Theme.colors[glyphColor].
  Q_PROPERTY(QString glyphColor READ glyph_color NOTIFY statusChanged)
  // "3/10" beside the spinner, else empty.
  Q_PROPERTY(QString progressText READ progress_text NOTIFY statusChanged)
  // The count beside the arrows, else empty.
  Q_PROPERTY(QString pendingText READ pending_text NOTIFY statusChanged)
  Q_PROPERTY(bool showsErrorBadge READ shows_error_badge NOTIFY statusChanged)
  Q_PROPERTY(QString errorBadgeSymbol READ error_badge_symbol CONSTANT)

 public:
  static constexpr std::chrono::milliseconds refresh_interval{std::chrono::seconds(60)};

  // On the application's timers and the machine's clock.
  explicit SyncStatusModel(QObject* parent = nullptr);
  // `timers` and `clock` outlive the model.
  SyncStatusModel(ViewTimers& timers, const platform::Clock& clock, QObject* parent = nullptr);
  ~SyncStatusModel() override;
  SyncStatusModel(const SyncStatusModel&) = delete;
  SyncStatusModel& operator=(const SyncStatusModel&) = delete;

  [[nodiscard]] const SyncStatusInput& input() const noexcept { return input_; }
  void set_input(SyncStatusInput input);

  [[nodiscard]] bool is_online() const noexcept { return input_.is_online; }
  void set_online(bool online);
  [[nodiscard]] bool is_syncing() const noexcept { return input_.is_syncing; }
  void set_syncing(bool syncing);
  [[nodiscard]] qint64 pending_count() const noexcept { return input_.pending_count; }
  void set_pending_count(qint64 count);
  [[nodiscard]] QDateTime last_sync_time() const;
  void set_last_sync_time(const QDateTime& time);
  [[nodiscard]] QVariant current_sync_index() const;
  void set_current_sync_index(const QVariant& index);
  [[nodiscard]] QVariant total_sync_count() const;
  void set_total_sync_count(const QVariant& total);
  [[nodiscard]] qint64 consecutive_sync_failures() const noexcept { return input_.consecutive_sync_failures; }
  void set_consecutive_sync_failures(qint64 failures);
  [[nodiscard]] QVariant last_sync_error() const;
  void set_last_sync_error(const QVariant& error);

  [[nodiscard]] QString status_text() const { return status_text_; }
  [[nodiscard]] QString glyph_kind() const;
  [[nodiscard]] QString glyph_symbol() const;
  [[nodiscard]] QString glyph_color() const;
  [[nodiscard]] QString progress_text() const;
  [[nodiscard]] QString pending_text() const;
  [[nodiscard]] bool shows_error_badge() const noexcept { return glyph_.error_badge; }
  [[nodiscard]] static QString error_badge_symbol();

 signals:
  void isOnlineChanged();
  void isSyncingChanged();
  void pendingCountChanged();
  void lastSyncTimeChanged();
  void currentSyncIndexChanged();
  void totalSyncCountChanged();
  void consecutiveSyncFailuresChanged();
  void lastSyncErrorChanged();
  // Any of the worked-out values changed.
  void statusChanged();

 private:
  // One input set: its own signal and a refresh, when it changed.
  template <class T, class V>
  void update(T& field, V&& value, void (SyncStatusModel::*changed)());
  // Works the sentence and glyph out again; notifies only a change.
  void refresh();

  ViewTimers& timers_;
  const platform::Clock& clock_;
  TimerHandle refresh_timer_;
  SyncStatusInput input_;
  QString status_text_;
  SyncGlyph glyph_;
};

}  // namespace mw::kit
