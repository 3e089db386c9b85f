#pragma once

// The Sync pane: the unresolved conflicts and the way to them, the
// Marblewick Cloud account (connection, e-mail, the Cloud Sync switch, the
// last sync and a manual one), the GitHub link (a controller of its own),
// and the remote and branch of the local Git back end.
//
// The pane opens on the state's cached values and then asks afresh: the
// conflicts and the account side by side, then the sync switch and the
// GitHub status, then the Git names. What it shows is its own copy; only a
// user's action changes anything stored:
// - Loading sets the switch without saving it. A user's flip asks first
//   ("Turn On Cloud Sync?" / "Turn Off Cloud Sync?") and a confirmation
//   stores the value the user asked for, never the other of the current
//   one; a refused store shows the stored value again with the reason and
//   stores nothing more.
// - "Sync Now" runs one sync at a time and shows the state's own record
//   afterwards: the time of the last sync that went through (unchanged by
//   one that failed) and the failure when there was one.
// - The Git names are checked before anything is stored, since git reads a
//   name that starts with "-" as an option; a refusal is shown as the rule
//   says it, and the names are stored trimmed.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <string>

#include "desktop/models/date.hpp"
#include "desktop/views/settings/sync/github_link_controller.hpp"

namespace mw::platform {
class Clock;
class UrlOpener;
}  // namespace mw::platform
namespace mw::state {
class AppState;
}

namespace mw::views::settings {

class CloudAccount;

struct SyncPaneParts {
  // The caches, the conflicts, the sync and the stored settings.
  state::AppState& state;
  // The live session, and connecting the core to it.
  CloudAccount& cloud;
  // "Last Sync" is read against its wall time.
  const platform::Clock& clock;
  // The GitHub link's waits.
  kit::ViewTimers& timers;
  // Opens GitHub's verification page.
  platform::UrlOpener& url_opener;
  // "Resolve Conflicts": the main window's conflict screen.
  std::function<void()> open_conflicts;
};

class SyncPaneController : public QObject {
  Q_OBJECT
  // clang-format off
  Q_PROPERTY(QObject* github READ github CONSTANT)

  Q_PROPERTY(int conflictCount READ conflict_count NOTIFY conflictCountChanged)

  Q_PROPERTY(bool isCloudConnected READ is_cloud_connected NOTIFY cloudChanged)
  // Empty while there is none.
  Q_PROPERTY(QString cloudEmail READ cloud_email NOTIFY cloudChanged)
  Q_PROPERTY(bool hasCloudEmail READ has_cloud_email NOTIFY cloudChanged)

  // What the Cloud Sync switch shows.
  Q_PROPERTY(bool isSyncEnabled READ is_sync_enabled NOTIFY syncEnabledChanged)
  Q_PROPERTY(bool isSavingSyncSetting READ is_saving_sync_setting NOTIFY syncEnabledChanged)
  // Why the switch went back; empty while there is none.
  Q_PROPERTY(QString syncSettingError READ sync_setting_error NOTIFY syncEnabledChanged)
  Q_PROPERTY(bool hasSyncSettingError READ has_sync_setting_error NOTIFY syncEnabledChanged)

  // The confirmation of a user's flip of the switch.
  Q_PROPERTY(bool showSyncConfirmation READ show_sync_confirmation NOTIFY syncConfirmationChanged)
  Q_PROPERTY(QString syncConfirmationTitle READ sync_confirmation_title NOTIFY syncConfirmationChanged)
  Q_PROPERTY(QString syncConfirmationMessage READ sync_confirmation_message NOTIFY syncConfirmationChanged)
  Q_PROPERTY(QString syncConfirmationAction READ sync_confirmation_action NOTIFY syncConfirmationChanged)

  // "5 minutes ago"; empty while there has been no sync.
  Q_PROPERTY(QString lastSyncText READ last_sync_text NOTIFY lastSyncChanged)
  Q_PROPERTY(bool hasLastSync READ has_last_sync NOTIFY lastSyncChanged)
  // The failure of the last sync the pane ran; empty while none.
  Q_PROPERTY(QString lastSyncError READ last_sync_error NOTIFY lastSyncChanged)
  Q_PROPERTY(bool hasLastSyncError READ has_last_sync_error NOTIFY lastSyncChanged)
  Q_PROPERTY(bool isSyncing READ is_syncing NOTIFY isSyncingChanged)
  Q_PROPERTY(bool canSyncNow READ can_sync_now NOTIFY isSyncingChanged)

  Q_PROPERTY(QString localGitRemote READ local_git_remote WRITE set_local_git_remote NOTIFY gitSettingsChanged)
  Q_PROPERTY(QString localGitBranch READ local_git_branch WRITE set_local_git_branch NOTIFY gitSettingsChanged)
  Q_PROPERTY(bool isSavingGitSettings READ is_saving_git_settings NOTIFY gitSettingsChanged)
  // Why the names were refused or not stored; empty while none.
  Q_PROPERTY(QString gitSettingsError READ git_settings_error NOTIFY gitSettingsChanged)
  Q_PROPERTY(bool hasGitSettingsError READ has_git_settings_error NOTIFY gitSettingsChanged)
  // clang-format on

 public:
  static constexpr const char* default_remote = "origin";
  static constexpr const char* default_branch = "main";

  static constexpr const char* turn_on_title = "Turn On Cloud Sync?";
  static constexpr const char* turn_on_message = "Your notes will sync with Marblewick Cloud across all your devices.";
  static constexpr const char* turn_on_action = "Turn On";
  static constexpr const char* turn_off_title = "Turn Off Cloud Sync?";
  static constexpr const char* turn_off_message =
      "Notes stop syncing with Marblewick Cloud until you turn Cloud Sync on again.";
  static constexpr const char* turn_off_action = "Turn Off";

  explicit SyncPaneController(SyncPaneParts parts, QObject* parent = nullptr);
  ~SyncPaneController() override;
  SyncPaneController(const SyncPaneController&) = delete;
  SyncPaneController& operator=(const SyncPaneController&) = delete;

  [[nodiscard]] QObject* github() const;
  [[nodiscard]] GitHubLinkController* github_link() const { return github_.data(); }

  [[nodiscard]] int conflict_count() const noexcept { return conflict_count_; }
  [[nodiscard]] bool is_cloud_connected() const noexcept { return is_cloud_connected_; }
  [[nodiscard]] const std::optional<std::string>& cloud_email_value() const noexcept { return cloud_email_; }
  [[nodiscard]] QString cloud_email() const;
  [[nodiscard]] bool has_cloud_email() const noexcept { return cloud_email_.has_value(); }

  [[nodiscard]] bool is_sync_enabled() const noexcept { return is_sync_enabled_; }
  [[nodiscard]] bool is_saving_sync_setting() const noexcept { return is_saving_sync_setting_; }
  [[nodiscard]] QString sync_setting_error() const { return sync_setting_error_.value_or(QString()); }
  [[nodiscard]] bool has_sync_setting_error() const noexcept { return sync_setting_error_.has_value(); }

  [[nodiscard]] bool show_sync_confirmation() const noexcept { return pending_sync_value_.has_value(); }
  // The value a confirmation would store; none while none is asked.
  [[nodiscard]] std::optional<bool> pending_sync_value() const noexcept { return pending_sync_value_; }
  [[nodiscard]] QString sync_confirmation_title() const;
  [[nodiscard]] QString sync_confirmation_message() const;
  [[nodiscard]] QString sync_confirmation_action() const;

  [[nodiscard]] const std::optional<models::Date>& last_sync_time() const noexcept { return last_sync_time_; }
  // Against the clock's time now.
  [[nodiscard]] QString last_sync_text() const;
  [[nodiscard]] bool has_last_sync() const noexcept { return last_sync_time_.has_value(); }
  [[nodiscard]] QString last_sync_error() const { return last_sync_error_.value_or(QString()); }
  [[nodiscard]] bool has_last_sync_error() const noexcept { return last_sync_error_.has_value(); }
  [[nodiscard]] bool is_syncing() const noexcept { return is_syncing_; }
  [[nodiscard]] bool can_sync_now() const noexcept { return is_cloud_connected_ && !is_syncing_; }

  [[nodiscard]] QString local_git_remote() const { return local_git_remote_; }
  void set_local_git_remote(const QString& remote);
  [[nodiscard]] QString local_git_branch() const { return local_git_branch_; }
  void set_local_git_branch(const QString& branch);
  [[nodiscard]] bool is_saving_git_settings() const noexcept { return is_saving_git_settings_; }
  [[nodiscard]] QString git_settings_error() const { return git_settings_error_.value_or(QString()); }
  [[nodiscard]] bool has_git_settings_error() const noexcept { return git_settings_error_.has_value(); }

  // Each time the pane comes into view: the load, and "Last Sync" read
  // against the time now.
  Q_INVOKABLE void appear();
  // "Resolve Conflicts".
  Q_INVOKABLE void openConflicts();
  // "Sync Now"; nothing while a sync runs or signed out.
  Q_INVOKABLE void syncNow();
  // The user flipped the switch to `value`: the confirmation, unless the
  // switch shows that already or a store runs.
  Q_INVOKABLE void requestSyncEnabled(bool value);
  // The confirmation's action and its "Cancel".
  Q_INVOKABLE void confirmSyncChange();
  Q_INVOKABLE void cancelSyncChange();
  // "Save" and Return in either field; nothing while a save runs.
  Q_INVOKABLE void saveLocalGitSettings();

  // The tasks the invokables start, for tests that wait on them.
  [[nodiscard]] QCoro::Task<void> load_status();
  [[nodiscard]] QCoro::Task<void> perform_sync();
  [[nodiscard]] QCoro::Task<void> confirm_sync_change();
  [[nodiscard]] QCoro::Task<void> save_local_git_settings();

 signals:
  void conflictCountChanged();
  void cloudChanged();
  void syncEnabledChanged();
  void syncConfirmationChanged();
  void lastSyncChanged();
  void isSyncingChanged();
  void gitSettingsChanged();

 private:
  QCoro::Task<void> refresh_conflict_count();
  QCoro::Task<void> refresh_cloud_status();
  void refresh_sync_status();
  void load_local_git_settings();
  [[nodiscard]] bool stored_sync_enabled() const;

  void set_conflict_count(int count);
  void set_cloud(bool connected, std::optional<std::string> email);
  void set_sync_enabled_shown(bool enabled);
  void set_saving_sync_setting(bool saving);
  void set_sync_setting_error(std::optional<QString> error);
  void set_pending_sync_value(std::optional<bool> value);
  void set_last_sync(std::optional<models::Date> time, std::optional<QString> error);
  void set_syncing(bool syncing);
  void set_git_fields(QString remote, QString branch);
  void set_saving_git_settings(bool saving);
  void set_git_settings_error(std::optional<QString> error);

  SyncPaneParts parts_;
  QPointer<GitHubLinkController> github_;

  int conflict_count_ = 0;
  bool is_cloud_connected_ = false;
  std::optional<std::string> cloud_email_;
  bool is_sync_enabled_ = false;
  bool is_saving_sync_setting_ = false;
  std::optional<QString> sync_setting_error_;
  std::optional<bool> pending_sync_value_;
  std::optional<models::Date> last_sync_time_;
  std::optional<QString> last_sync_error_;
  bool is_syncing_ = false;
  QString local_git_remote_ = QString::fromLatin1(default_remote);
  QString local_git_branch_ = QString::fromLatin1(default_branch);
  // Typed into since the pane took the stored names: a later load keeps it.
  bool git_fields_edited_ = false;
  bool is_saving_git_settings_ = false;
  std::optional<QString> git_settings_error_;
};

}  // namespace mw::views::settings
