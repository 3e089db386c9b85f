#pragma once

// The main window's frame: the view state the sidebar, the detail area and
// the settings share, the start-up run each time the main content shows
// (cloud session, notebook, first loads, an update check), the one
// periodic update check, and the counts and notices the sidebar shows.
//
// The shell makes it over the application state (the constructor taking
// `state::AppState&`, which wraps it in an `AppStateContent`); tests hand
// their own `ContentViewState`.

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/platform/url_opener.hpp"
#include "core/security/secret_string.hpp"
#include "desktop/bridge/core.hpp"
#include "desktop/state/local_preferences.hpp"
#include "desktop/views/kit/view_timers.hpp"
#include "desktop/views/settings/settings_tab.hpp"
#include "desktop/views/windows/main/account_sessions.hpp"

namespace mw::state {
class AppState;
}

namespace mw::views::ping {
class PingSheetPresenter;
}

namespace mw::views::main_window {

// What the frame reads and asks of the application state.
class ContentViewState : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  ~ContentViewState() override = default;

  [[nodiscard]] virtual QCoro::Task<void> initialize() = 0;
  [[nodiscard]] virtual QCoro::Task<void> preload_settings_cache() = 0;
  // False when the load failed.
  [[nodiscard]] virtual QCoro::Task<bool> load_tags() = 0;
  [[nodiscard]] virtual bool is_initialized() const = 0;
  [[nodiscard]] virtual bool is_loading() const = 0;
  // Set while another program holds the notebook.
  [[nodiscard]] virtual std::optional<std::string> database_locked_message() const = 0;
  virtual void clear_database_locked_message() = 0;
  virtual void set_is_supabase_connected(bool connected) = 0;
  // The user default "showFileName"; none until a choice was made.
  [[nodiscard]] virtual std::optional<bool> show_file_name() const = 0;
  virtual void store_show_file_name(bool show) = 0;
  [[nodiscard]] virtual QCoro::Task<void> save_note_display_mode(bool show_file_name) = 0;
  // False when signing out failed.
  [[nodiscard]] virtual QCoro::Task<bool> reset_after_sign_out() = 0;

 signals:
  void initializedChanged();
  void loadingChanged();
  void databaseLockedMessageChanged();
  // The state changed "showFileName" itself (a synced display mode).
  void showFileNameChanged();
};

// The application state behind `ContentViewState`; the state outlives it.
class AppStateContent final : public ContentViewState {
  Q_OBJECT

 public:
  explicit AppStateContent(state::AppState& state, QObject* parent = nullptr);

  QCoro::Task<void> initialize() override;
  QCoro::Task<void> preload_settings_cache() override;
  QCoro::Task<bool> load_tags() override;
  [[nodiscard]] bool is_initialized() const override;
  [[nodiscard]] bool is_loading() const override;
  [[nodiscard]] std::optional<std::string> database_locked_message() const override;
  void clear_database_locked_message() override;
  void set_is_supabase_connected(bool connected) override;
  [[nodiscard]] std::optional<bool> show_file_name() const override;
  void store_show_file_name(bool show) override;
  QCoro::Task<void> save_note_display_mode(bool show_file_name) override;
  QCoro::Task<bool> reset_after_sign_out() override;

 private:
  static QCoro::Task<bool> loaded_tags(QPointer<state::AppState> state);
  static QCoro::Task<bool> signed_out(QPointer<state::AppState> state);

  QPointer<state::AppState> state_;
  // The state reads the same file; it never writes this key on a user's
  // change, so the frame does.
  state::LocalPreferences preferences_;
};

struct ContentViewOptions {
  // Null: the application's Qt timers.
  kit::ViewTimers* timers = nullptr;
  // Null: the download page cannot be opened.
  platform::UrlOpener* url_opener = nullptr;
  // The product site's address, e.g. "https://example.org"; the download
  // page is its "/download".
  std::string product_site;
  // The ping sheet's presenter, for the pending count; null without cloud.
  views::ping::PingSheetPresenter* pings = nullptr;
  // The account menu's sign-out, true when it worked; none: the state's
  // reset alone. The application's also ends the cloud session first.
  std::function<QCoro::Task<bool>()> sign_out;
  // Told the id of this machine's row in the cloud once the core
  // registered it there.
  std::function<void(const std::string& id)> device_registered;
};

class ContentViewModel final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString searchText READ search_text WRITE set_search_text NOTIFY searchTextChanged)
  Q_PROPERTY(QString userEmail READ user_email NOTIFY userEmailChanged)
  Q_PROPERTY(bool showSettings READ show_settings WRITE set_show_settings NOTIFY showSettingsChanged)
  Q_PROPERTY(int selectedSettingsTab READ selected_settings_tab WRITE set_selected_settings_tab NOTIFY
                 selectedSettingsTabChanged)
  Q_PROPERTY(QString settingsTitle READ settings_title NOTIFY selectedSettingsTabChanged)
  Q_PROPERTY(int treeRefreshId READ tree_refresh_id NOTIFY treeRefreshIdChanged)
  Q_PROPERTY(bool showFileName READ show_file_name WRITE set_show_file_name NOTIFY showFileNameChanged)
  Q_PROPERTY(bool showConflictResolution READ show_conflict_resolution WRITE set_show_conflict_resolution NOTIFY
                 showConflictResolutionChanged)
  Q_PROPERTY(bool initialized READ initialized NOTIFY initializedChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(QString databaseLockedMessage READ database_locked_message NOTIFY databaseLockedMessageChanged)
  Q_PROPERTY(int pendingPingCount READ pending_ping_count NOTIFY pendingPingCountChanged)
  Q_PROPERTY(bool hasUpdate READ has_update NOTIFY updateChanged)
  Q_PROPERTY(QString updateVersion READ update_version NOTIFY updateChanged)
  Q_PROPERTY(bool updateRecalled READ update_recalled NOTIFY updateChanged)
  Q_PROPERTY(QString updateText READ update_text NOTIFY updateChanged)

 public:
  // The first check after a start-up that found nothing, and the pace after.
  static constexpr std::chrono::seconds first_recheck{60};
  static constexpr std::chrono::hours recheck_every{4};

  // The shell's: over the application state. `state`, `core`, `sessions`
  // (null without cloud) and what `options` points to outlive the model.
  ContentViewModel(state::AppState& state, bridge::MarblewickCoreProtocol& core, AccountSessions* sessions,
                   ContentViewOptions options, QObject* parent = nullptr);
  ContentViewModel(ContentViewState& state, bridge::MarblewickCoreProtocol& core, AccountSessions* sessions,
                   ContentViewOptions options, QObject* parent = nullptr);
  ~ContentViewModel() override;
  ContentViewModel(const ContentViewModel&) = delete;
  ContentViewModel& operator=(const ContentViewModel&) = delete;

  [[nodiscard]] QString search_text() const { return search_text_; }
  void set_search_text(const QString& text);
  [[nodiscard]] QString user_email() const { return user_email_; }
  [[nodiscard]] bool show_settings() const noexcept { return show_settings_; }
  void set_show_settings(bool show);
  [[nodiscard]] int selected_settings_tab() const noexcept { return static_cast<int>(selected_settings_tab_); }
  // A number naming no tab is passed over.
  void set_selected_settings_tab(int tab);
  [[nodiscard]] QString settings_title() const;
  [[nodiscard]] int tree_refresh_id() const noexcept { return tree_refresh_id_; }
  [[nodiscard]] bool show_file_name() const noexcept { return show_file_name_; }
  // Kept in the user default and saved to the synced settings.
  void set_show_file_name(bool show);
  [[nodiscard]] bool show_conflict_resolution() const noexcept { return show_conflict_resolution_; }
  void set_show_conflict_resolution(bool show);
  [[nodiscard]] bool initialized() const;
  [[nodiscard]] bool loading() const;
  [[nodiscard]] QString database_locked_message() const;
  [[nodiscard]] int pending_ping_count() const;
  [[nodiscard]] bool has_update() const noexcept { return update_.has_value(); }
  [[nodiscard]] QString update_version() const;
  [[nodiscard]] bool update_recalled() const noexcept { return update_ && update_->recalled; }
  [[nodiscard]] QString update_text() const;

  // The main content appeared: runs the start-up again.
  Q_INVOKABLE void contentShown();
  // The main content went: a running start-up stops at its next step.
  Q_INVOKABLE void contentHidden();
  Q_INVOKABLE void retryAfterLock();
  Q_INVOKABLE void openSettings(int tab);
  Q_INVOKABLE void backToNotes();
  Q_INVOKABLE void openDownloadPage();
  Q_INVOKABLE void signOut();
  Q_INVOKABLE void conflictResolved();

  // The tree is built again.
  void bump_tree_refresh();
  // Signed out elsewhere (the Account pane, which reset the state itself):
  // nobody is signed in now.
  void account_signed_out() { set_user_email({}); }
  // Signed in on the sign-in screen: the notebook's connection takes the
  // new session, this device is registered, and the window shows who
  // (`typed_email` when the session names no address).
  void account_signed_in(const QString& typed_email) { (void)sign_in_ended(typed_email); }

  // Awaitable forms, for tests and callers that need the end.
  [[nodiscard]] QCoro::Task<void> start_up();
  [[nodiscard]] QCoro::Task<void> check_for_update();
  [[nodiscard]] QCoro::Task<void> sign_out();
  [[nodiscard]] QCoro::Task<void> sign_in_ended(QString typed_email);
  // True while the periodic update check is set up.
  [[nodiscard]] bool periodic_check_running() const noexcept { return static_cast<bool>(update_timer_); }

 public slots:
  void show_settings_requested();
  void note_display_preference_changed();
  void note_tags_changed();
  void note_workspaces_changed();

 signals:
  void searchTextChanged();
  void userEmailChanged();
  void showSettingsChanged();
  void selectedSettingsTabChanged();
  void treeRefreshIdChanged();
  void showFileNameChanged();
  void showConflictResolutionChanged();
  void initializedChanged();
  void loadingChanged();
  void databaseLockedMessageChanged();
  void pendingPingCountChanged();
  void updateChanged();
  // The initialisation a retry started has ended.
  void retryInitializeEnded();

 private:
  struct Update {
    std::string version;
    std::string text;
    bool recalled = false;
  };

  // `external` when nothing is `owned`.
  ContentViewModel(std::unique_ptr<ContentViewState> owned, ContentViewState* external,
                   bridge::MarblewickCoreProtocol& core, AccountSessions* sessions, ContentViewOptions options,
                   QObject* parent);

  static QCoro::Task<void> run_start_up(QPointer<ContentViewModel> self, std::uint64_t run);
  static QCoro::Task<void> run_update_check(QPointer<ContentViewModel> self);
  static QCoro::Task<void> reconnect(QPointer<ContentViewModel> self);
  static QCoro::Task<void> save_display_mode(QPointer<ContentViewModel> self, bool show);
  static QCoro::Task<void> signing_out(QPointer<ContentViewModel> self);
  static QCoro::Task<void> signing_in(QPointer<ContentViewModel> self, QString typed_email);
  // The notebook's connection over `session`, and this device registered.
  static QCoro::Task<void> take_up_session(QPointer<ContentViewModel> self, CloudSession session);
  // This machine registered in the cloud by the core; false, logged, when
  // it could not be.
  static QCoro::Task<bool> register_device_in_cloud(QPointer<ContentViewModel> self);
  static QCoro::Task<void> retry_initialize(QPointer<ContentViewModel> self);
  // True when the core took the session.
  static QCoro::Task<bool> connect_core(QPointer<ContentViewModel> self, CloudSession session);
  [[nodiscard]] bool still_running(std::uint64_t run) const noexcept { return run == run_; }
  void start_periodic_check();
  void set_user_email(const QString& email);
  void set_update(std::optional<Update> update);
  void read_show_file_name();

  std::unique_ptr<ContentViewState> owned_state_;
  ContentViewState& state_;
  bridge::MarblewickCoreProtocol& core_;
  QPointer<AccountSessions> sessions_;
  ContentViewOptions options_;
  // A session was taken up before the notebook could register this machine.
  bool device_registration_pending_ = false;
  kit::ViewTimers& timers_;
  QPointer<views::ping::PingSheetPresenter> pings_;

  // Each start-up's number; a change stops the one running.
  std::uint64_t run_ = 0;
  kit::TimerHandle update_timer_;
  // A retry's initialisation runs: a start-up waits for it rather than
  // going on while the notebook is still opening.
  bool retry_initializing_ = false;

  QString search_text_;
  QString user_email_;
  bool show_settings_ = false;
  settings::SettingsTab selected_settings_tab_ = settings::SettingsTab::account;
  int tree_refresh_id_ = 0;
  bool show_file_name_ = false;
  bool show_conflict_resolution_ = false;
  std::optional<Update> update_;
};

}  // namespace mw::views::main_window
