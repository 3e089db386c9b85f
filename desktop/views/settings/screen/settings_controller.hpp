#pragma once

// The settings screen's state: the account's e-mail, devices and teams,
// the screen-wide alerts ("Sign Out?", "Error", "Sync Complete") and the
// bug report sheet, the cloud section's switch and sync actions, the
// appearance and editor preferences, and the rows that push other views.
//
// Loading asks for the user and the devices together and applies the user
// first. Loads overlap (the first display, the application becoming active
// again): each has a generation, and only the newest applies anything. A
// device failure of the first completed load raises the "Error" alert with
// the kit's sentence; later ones are silent, and so is every one when the
// screen opened on known data.
//
// The Cloud Sync switch queues its changes: each is saved after the one
// before, in the order they were made. While changes wait the switch shows
// the newest one asked; once they are saved, the value stored, read back
// from the provider. A refused save raises the "Error" alert.
//
// A sign-out that worked forgets the account the screen held (e-mail,
// devices, teams, invitations, and any load still running), then tells the
// owner; one that failed raises the "Error" alert and keeps everything.
//
// Preferences are read from the store each time and written at once; the
// theme is the theme manager's. Everything runs on the GUI thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/models/teams.hpp"
#include "desktop/models/versions.hpp"
#include "desktop/views/kit/bug_report_sheet.hpp"
#include "desktop/views/settings/screen/about_texts.hpp"
#include "desktop/views/settings/screen/relative_dates.hpp"
#include "desktop/views/settings/screen/settings_links.hpp"
#include "desktop/views/settings/screen/sync_status_rules.hpp"

class QSettings;

namespace mw::kit {
class ThemeManager;
}
namespace mw::platform {
class UrlOpener;
}
namespace mw::state {
class ConflictDataProvider;
class EncryptionDataProvider;
class SharedWorkspaceDataProvider;
class SyncDataProvider;
class TeamDataProvider;
}  // namespace mw::state

namespace mw::views::settings {

class SettingsAuth;
class SettingsDevices;
class SettingsFeedback;

struct SettingsScreenParts {
  // Handed on to the views the rows open; the screen calls none of them.
  state::SharedWorkspaceDataProvider* data_provider = nullptr;
  state::TeamDataProvider* team_data_provider = nullptr;
  state::ConflictDataProvider* conflict_data_provider = nullptr;
  state::EncryptionDataProvider* encryption_data_provider = nullptr;
  // The cloud section's status, switch and actions.
  state::SyncDataProvider& sync;
  SettingsAuth& auth;
  SettingsDevices& devices;
  SettingsFeedback& feedback;
  // The shell's settings store; none keeps the choices for this run only.
  QSettings* store = nullptr;
  kit::ThemeManager& themes;
  // Told after each change of "showFileName", once it is stored (the
  // shell's noteDisplayPreferenceDidChange, with no note).
  std::function<void()> announce_display_change;
  // The links' pages: the product site ("https://...") and GitHub's.
  platform::UrlOpener& url_opener;
  std::string product_site;
  std::string github_site = std::string(default_github_site);
  // "Last seen" and the time of the last sync, against its clock.
  RelativeDates dates;
  // After a sign-out that worked.
  std::function<void()> on_sign_out;
  // This build's version; none shows "1.0.0".
  std::optional<std::string> version = AboutTexts::built_version();
};

// What the caller knows already, shown before the first load.
struct SettingsScreenInputs {
  std::vector<models::Device> initial_devices;
  std::optional<std::string> initial_user_email;
  std::vector<models::Team> initial_teams;
  std::vector<models::TeamInvitation> initial_invitations;
};

class SettingsController final : public QObject {
  Q_OBJECT
  // clang-format off
  // ---- the account
  // Empty while there is none (the Email row is hidden then).
  Q_PROPERTY(QString userEmail READ user_email_text NOTIFY userEmailChanged)
  Q_PROPERTY(bool hasUserEmail READ has_user_email NOTIFY userEmailChanged)
  Q_PROPERTY(int deviceCount READ device_count NOTIFY devicesChanged)
  Q_PROPERTY(bool hasLoaded READ has_loaded NOTIFY hasLoadedChanged)
  Q_PROPERTY(bool showSignOutAlert READ show_sign_out_alert WRITE set_show_sign_out_alert NOTIFY showSignOutAlertChanged)
  Q_PROPERTY(bool showTeams READ show_teams WRITE set_show_teams NOTIFY showTeamsChanged)
  // The Teams view starts loaded when either list holds an entry.
  Q_PROPERTY(bool teamsStartLoaded READ teams_start_loaded NOTIFY teamsChanged)

  // ---- the screen's alerts
  Q_PROPERTY(bool showLoadErrorAlert READ show_load_error_alert WRITE set_show_load_error_alert NOTIFY loadErrorChanged)
  // The "Error" alert's message: the error, or "An unknown error occurred.".
  Q_PROPERTY(QString loadErrorMessage READ load_error_message NOTIFY loadErrorChanged)
  Q_PROPERTY(bool showSyncAllResult READ show_sync_all_result WRITE set_show_sync_all_result NOTIFY syncAllResultChanged)
  // The "Sync Complete" alert's message; empty without a result.
  Q_PROPERTY(QString syncAllResultMessage READ sync_all_result_message NOTIFY syncAllResultChanged)

  // ---- Marblewick Cloud
  Q_PROPERTY(bool isSyncEnabled READ is_sync_enabled NOTIFY syncEnabledChanged)
  Q_PROPERTY(QString syncSwitchHint READ sync_switch_hint NOTIFY syncEnabledChanged)
  Q_PROPERTY(bool isSyncingAll READ is_syncing_all NOTIFY isSyncingAllChanged)
  // The provider's, read again at each syncStatusChanged.
  Q_PROPERTY(bool isSyncing READ is_syncing NOTIFY syncStatusChanged)
  Q_PROPERTY(bool isOnline READ is_online NOTIFY syncStatusChanged)
  Q_PROPERTY(bool canSyncNow READ can_sync_now NOTIFY syncStatusChanged)
  Q_PROPERTY(bool canSyncAll READ can_sync_all NOTIFY syncStatusChanged)
  // The status row: {icon, iconColor, hasDetail, detail, detailColor,
  // trailing ("none" | "progress" | "badge" | "checkmark"), badge,
  // trailingSymbol, trailingColor, accessibilityLabel}; colours by their
  // names in Theme.colors.
  Q_PROPERTY(QVariantMap syncStatus READ sync_status NOTIFY syncStatusChanged)

  // ---- Appearance and Editor
  // "Dark", "Midnight" or "Forest".
  Q_PROPERTY(QString themeName READ theme_name NOTIFY themeChanged)
  Q_PROPERTY(bool showFileName READ show_file_name WRITE set_show_file_name NOTIFY showFileNameChanged)
  // True: notes open raw; false: rendered.
  Q_PROPERTY(bool defaultEditorView READ default_editor_view WRITE set_default_editor_view NOTIFY defaultEditorViewChanged)
  Q_PROPERTY(bool autosaveEnabled READ autosave_enabled WRITE set_autosave_enabled NOTIFY autosaveChanged)
  // Seconds, as stored; only the durations offered are taken.
  Q_PROPERTY(int autosaveDuration READ autosave_duration WRITE set_autosave_duration NOTIFY autosaveChanged)
  // The picker's option for the stored seconds; -1 when none matches.
  Q_PROPERTY(int autosaveDurationIndex READ autosave_duration_index NOTIFY autosaveChanged)
  // [{seconds, label}] in the picker's order.
  Q_PROPERTY(QVariantList autosaveDurationOptions READ autosave_duration_options CONSTANT)

  // ---- Ping, Security, App
  Q_PROPERTY(bool showPingSettings READ show_ping_settings WRITE set_show_ping_settings NOTIFY showPingSettingsChanged)
  Q_PROPERTY(bool showEncryptionSettings READ show_encryption_settings WRITE set_show_encryption_settings NOTIFY showEncryptionSettingsChanged)
  Q_PROPERTY(QString appVersion READ app_version CONSTANT)
  // The about screen's "Version " line.
  Q_PROPERTY(QString versionLine READ version_line CONSTANT)
  // In the rows' order: {key ("docs" | "terms" | "privacy" | "website" |
  // "github"), title, symbol, enabled}.
  Q_PROPERTY(QVariantList links READ links CONSTANT)
  // Writing true opens a new bug report sheet; false closes it.
  Q_PROPERTY(bool showBugReport READ show_bug_report WRITE set_show_bug_report NOTIFY showBugReportChanged)
  // The open sheet's state; null while none is open.
  Q_PROPERTY(QObject* bugReportSheet READ bug_report_sheet NOTIFY showBugReportChanged)
  // clang-format on

 public:
  static constexpr const char* show_file_name_key = "showFileName";
  static constexpr const char* autosave_enabled_key = "autosaveEnabled";
  static constexpr const char* autosave_duration_key = "autosaveDuration";
  static constexpr const char* default_raw_source_mode_key = "defaultRawSourceMode";
  static constexpr const char* unknown_error = "An unknown error occurred.";
  static constexpr const char* default_version = "1.0.0";
  static constexpr const char* sync_enabled_hint = "Enabled. Your notes sync across all devices.";
  static constexpr const char* sync_disabled_hint = "Disabled. Notes are stored locally only.";
  static constexpr const char* bug_report_title = "Report a Bug";
  static constexpr const char* bug_report_subtitle = "Help us improve by describing the issue you encountered.";
  static constexpr const char* bug_report_send_label = "Send Report";
  static constexpr const char* bug_report_success_title = "Bug Report Sent";

  SettingsController(SettingsScreenParts parts, SettingsScreenInputs inputs, QObject* parent = nullptr);
  ~SettingsController() override;
  SettingsController(const SettingsController&) = delete;
  SettingsController& operator=(const SettingsController&) = delete;

  [[nodiscard]] const SettingsScreenParts& parts() const noexcept { return parts_; }

  // ---- the account
  [[nodiscard]] const std::optional<std::string>& user_email() const noexcept { return user_email_; }
  [[nodiscard]] QString user_email_text() const;
  [[nodiscard]] bool has_user_email() const noexcept { return user_email_.has_value(); }
  [[nodiscard]] const std::vector<models::Device>& devices() const noexcept { return devices_; }
  [[nodiscard]] int device_count() const noexcept { return static_cast<int>(devices_.size()); }
  // Every entry with `id` dropped, the others kept in their order: the
  // device list's removal, written back here.
  void forget_device(const std::string& id);
  [[nodiscard]] bool has_loaded() const noexcept { return has_loaded_; }
  [[nodiscard]] const std::vector<models::Team>& teams() const noexcept { return teams_; }
  [[nodiscard]] const std::vector<models::TeamInvitation>& invitations() const noexcept { return invitations_; }
  [[nodiscard]] bool teams_start_loaded() const noexcept { return !teams_.empty() || !invitations_.empty(); }
  [[nodiscard]] bool show_sign_out_alert() const noexcept { return show_sign_out_alert_; }
  void set_show_sign_out_alert(bool show);
  [[nodiscard]] bool show_teams() const noexcept { return show_teams_; }
  void set_show_teams(bool show);

  // ---- the alerts
  [[nodiscard]] const std::optional<QString>& load_error() const noexcept { return load_error_; }
  [[nodiscard]] bool show_load_error_alert() const noexcept { return show_load_error_alert_; }
  void set_show_load_error_alert(bool show);
  [[nodiscard]] QString load_error_message() const;
  [[nodiscard]] const std::optional<QString>& sync_all_result() const noexcept { return sync_all_result_; }
  [[nodiscard]] bool show_sync_all_result() const noexcept { return show_sync_all_result_; }
  void set_show_sync_all_result(bool show);
  [[nodiscard]] QString sync_all_result_message() const { return sync_all_result_.value_or(QString()); }

  // ---- Marblewick Cloud
  [[nodiscard]] bool is_sync_enabled() const;
  [[nodiscard]] QString sync_switch_hint() const;
  [[nodiscard]] bool is_syncing_all() const noexcept { return is_syncing_all_; }
  [[nodiscard]] bool is_syncing() const;
  [[nodiscard]] bool is_online() const;
  [[nodiscard]] bool can_sync_now() const;
  [[nodiscard]] bool can_sync_all() const;
  // The provider's values as the status rules read them.
  [[nodiscard]] SyncStatusValues sync_status_values() const;
  [[nodiscard]] QVariantMap sync_status() const;

  // ---- Appearance and Editor
  [[nodiscard]] QString theme_name() const;
  [[nodiscard]] bool show_file_name() const;
  // Stores the value, then announces it; the same value does nothing.
  void set_show_file_name(bool show);
  [[nodiscard]] bool default_editor_view() const;
  void set_default_editor_view(bool raw);
  [[nodiscard]] bool autosave_enabled() const;
  // The duration stays stored, so that turning auto-save on shows it again.
  void set_autosave_enabled(bool enabled);
  [[nodiscard]] int autosave_duration() const;
  void set_autosave_duration(int seconds);
  [[nodiscard]] int autosave_duration_index() const;
  [[nodiscard]] static QVariantList autosave_duration_options();

  // ---- Ping, Security, App
  [[nodiscard]] bool show_ping_settings() const noexcept { return show_ping_settings_; }
  void set_show_ping_settings(bool show);
  [[nodiscard]] bool show_encryption_settings() const noexcept { return show_encryption_settings_; }
  void set_show_encryption_settings(bool show);
  [[nodiscard]] QString app_version() const;
  [[nodiscard]] QString version_line() const;
  [[nodiscard]] QVariantList links() const;
  [[nodiscard]] const SettingsLinks& link_addresses() const noexcept { return links_; }
  [[nodiscard]] bool show_bug_report() const noexcept { return show_bug_report_; }
  void set_show_bug_report(bool show);
  [[nodiscard]] QObject* bug_report_sheet() const;
  [[nodiscard]] kit::BugReportSheetModel* bug_report_model() const { return bug_report_.data(); }

  // The first display: a load.
  Q_INVOKABLE void appear() { (void)load_data(); }
  // "Sign Out" in the Account section: the confirmation.
  Q_INVOKABLE void requestSignOut() { set_show_sign_out_alert(true); }
  // "Sign Out" in the confirmation.
  Q_INVOKABLE void signOut() { (void)sign_out(); }
  // The switch moved to `enabled`: queued behind the saves before it.
  Q_INVOKABLE void setSyncEnabled(bool enabled);
  // "Sync Now"; nothing while a sync runs or offline.
  Q_INVOKABLE void syncNow();
  // "Sync All Notes to Cloud"; nothing while one runs, a sync runs or
  // offline.
  Q_INVOKABLE void syncAllNotes() { (void)sync_all_notes(); }
  // The provider's status read again (the section redrawn).
  Q_INVOKABLE void refreshSyncStatus() { emit syncStatusChanged(); }
  // A link by its key; a disabled one, or an unknown key, does nothing.
  Q_INVOKABLE void openLink(const QString& key);
  // A new device list over this screen's devices, owned by `owner` (this
  // screen when null).
  Q_INVOKABLE QObject* newDeviceList(QObject* owner);

  // The running tasks, for tests that wait on them.
  [[nodiscard]] QCoro::Task<void> load_data();
  [[nodiscard]] QCoro::Task<void> sign_out();
  [[nodiscard]] QCoro::Task<void> sync_now();
  [[nodiscard]] QCoro::Task<void> sync_all_notes();

 public slots:
  // The host connects QGuiApplication::applicationStateChanged: becoming
  // active starts a load, any other state nothing.
  void applicationStateChanged(Qt::ApplicationState state);

 signals:
  void userEmailChanged();
  void devicesChanged();
  void hasLoadedChanged();
  void teamsChanged();
  void showSignOutAlertChanged();
  void showTeamsChanged();
  void loadErrorChanged();
  void syncAllResultChanged();
  void syncEnabledChanged();
  void isSyncingAllChanged();
  void syncStatusChanged();
  void themeChanged();
  void showFileNameChanged();
  void defaultEditorViewChanged();
  void autosaveChanged();
  void showPingSettingsChanged();
  void showEncryptionSettingsChanged();
  void showBugReportChanged();

 private:
  [[nodiscard]] QCoro::Task<void> save_sync_requests();
  void raise_load_error(QString message);
  void take_user_email(std::optional<std::string> email);
  void take_devices(std::vector<models::Device> devices);
  void set_has_loaded(bool loaded);
  void set_syncing_all(bool syncing);
  void forget_account();
  void open_bug_report();
  void close_bug_report();
  [[nodiscard]] QVariant stored(const char* key, const QVariant& fallback) const;
  void store(const char* key, const QVariant& value);

  SettingsScreenParts parts_;
  AboutTexts about_;
  SettingsLinks links_;
  std::optional<std::string> user_email_;
  std::vector<models::Device> devices_;
  std::vector<models::Team> teams_;
  std::vector<models::TeamInvitation> invitations_;
  bool has_loaded_ = false;
  // The newest load; an older one applies nothing.
  std::uint64_t load_generation_ = 0;
  bool show_sign_out_alert_ = false;
  bool show_teams_ = false;
  bool show_ping_settings_ = false;
  bool show_encryption_settings_ = false;
  bool show_bug_report_ = false;
  QPointer<kit::BugReportSheetModel> bug_report_;
  std::optional<QString> load_error_;
  bool show_load_error_alert_ = false;
  bool is_syncing_all_ = false;
  std::optional<QString> sync_all_result_;
  bool show_sync_all_result_ = false;
  // The switch's changes not yet saved, oldest first, and the one saving.
  std::deque<bool> sync_requests_;
  std::optional<bool> saving_sync_value_;
  bool saving_sync_requests_ = false;
  // The choices of a run without a store.
  QVariantMap unstored_;
};

}  // namespace mw::views::settings
