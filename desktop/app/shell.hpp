#pragma once

// The desktop application's shell: the one application state, the objects
// the views reach it through, the windows, the menu's commands, the tray
// and the application's lifecycle around them.

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "desktop/app/app_signals.hpp"
#include "desktop/app/auth_views.hpp"
#include "desktop/app/cloud_services.hpp"
#include "desktop/app/dictation/live_parts.hpp"
#include "desktop/app/discovery_views.hpp"
#include "desktop/app/flag_preference.hpp"
#include "desktop/app/history_views.hpp"
#include "desktop/app/import_views.hpp"
#include "desktop/app/label_views.hpp"
#include "desktop/app/main_window_objects.hpp"
#include "desktop/app/menu_commands.hpp"
#include "desktop/app/mirror_views.hpp"
#include "desktop/app/note_info_views.hpp"
#include "desktop/app/note_windows.hpp"
#include "desktop/app/ping_views.hpp"
#include "desktop/app/state_view.hpp"
#include "desktop/app/team_views.hpp"
#include "desktop/app/tray_panel.hpp"
#include "desktop/app/window_registry.hpp"
#include "desktop/services/dictation/settings_store.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/views/kit/avatar_loader.hpp"
#include "desktop/work/work_pool.hpp"

class QQmlApplicationEngine;
class QQuickWindow;
class QSystemTrayIcon;

namespace mw::shell {

struct ShellOptions {
  state::AppStateOptions state;
  // The tray's dictation switch; none: the application's dictation
  // settings.
  std::optional<DictationSwitch> dictation;
  // Brings the running instance forward; true when one answered. Called
  // when the notebook turns out held by another copy of this application.
  std::function<bool()> hand_off_to_holder;
  // Where Marblewick Cloud is; none runs the application without it.
  std::optional<services::CloudEndpoint> cloud_endpoint;
  // Where the session is kept; none takes the one this user's programs
  // share.
  std::unique_ptr<TokenStorage> session_store;
  // The avatar service's scheme and host; none: MARBLEWICK_AVATAR_URL, else
  // the public service. Its pictures come through `avatar_http`; none: a
  // client of the machine's own.
  std::optional<std::string> avatar_service;
  std::shared_ptr<net::HttpClient> avatar_http;
  // Whether this desktop shows tray icons; none asks Qt.
  std::function<bool()> system_tray_available;
};

class Shell final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool showMenuBarIcon READ show_menu_bar_icon WRITE set_show_menu_bar_icon NOTIFY showMenuBarIconChanged)
  // Why the open note's text could not be kept when a quit was asked;
  // empty while no quit waits on the user's answer.
  Q_PROPERTY(QString quitProblem READ quit_problem NOTIFY quitProblemChanged)

 public:
  Shell(ShellOptions options, QQmlApplicationEngine& engine, QObject* parent = nullptr);
  ~Shell() override;

  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Loads the main window and starts the notebook; false when the main
  // window could not be built.
  bool start();

  [[nodiscard]] state::AppState& state() noexcept { return *state_; }
  [[nodiscard]] AppSignals& app_signals() noexcept { return signals_; }
  [[nodiscard]] WindowRegistry& windows() noexcept { return windows_; }
  [[nodiscard]] MenuCommands& commands() noexcept { return commands_; }
  [[nodiscard]] TrayPanel& tray() noexcept { return tray_; }
  [[nodiscard]] PingViews& pings() noexcept { return pings_; }
  [[nodiscard]] MainWindowObjects& main_window_objects() noexcept { return *main_window_; }
  // None without the cloud.
  [[nodiscard]] CloudServices* cloud() noexcept { return cloud_.get(); }
  [[nodiscard]] NoteWindows& note_windows() noexcept { return note_windows_; }
  [[nodiscard]] kit::AvatarLoader& avatars() noexcept { return *avatars_; }
  [[nodiscard]] QQuickWindow* main_window() const;
  [[nodiscard]] QSettings* preferences() noexcept { return preferences_.get(); }

  // A link the application was handed: "marblewick://note/<id>" opens the
  // note; anything else is passed over.
  void open_url(const QString& url);
  Q_INVOKABLE void bringMainWindowToFront();
  // The start-up again, after the notebook was held elsewhere.
  Q_INVOKABLE void retryStartUp();
  // Quit as the user asks it (the menu, the tray, the main window's close
  // when that quits): the open note's text is saved, else kept in
  // recovery/, while the window still stands. When neither can be done the
  // quit waits: `quitProblem` says why, and quitAnyway() or cancelQuit()
  // answers. A signal's quit does not come this way.
  Q_INVOKABLE void requestQuit();
  Q_INVOKABLE void quitAnyway();
  Q_INVOKABLE void cancelQuit();
  // Closing the main window now ends the application: no other window shows
  // and no tray icon stays.
  Q_INVOKABLE bool closingMainWindowQuits() const;
  [[nodiscard]] QString quit_problem() const { return quit_problem_; }

  // "showMenuBarIcon" (on unless switched off): the tray icon follows it at once.
  [[nodiscard]] bool show_menu_bar_icon() const;
  void set_show_menu_bar_icon(bool show);
  [[nodiscard]] bool tray_icon_shown() const;
  // Closing the last window quits unless the tray icon stays on screen.
  [[nodiscard]] bool quits_on_last_window_closed() const;
  // What a click on the tray icon does: the panel opens, or closes when
  // open; the panel, or none when it could not be built.
  QQuickWindow* toggle_tray_panel();

  // The lifecycle: the application came to the front, left it, or quits.
  // At the front with the cloud connected, what failed to sync is tried
  // again, the tree read again and the pings started.
  void became_active();
  void resigned_active();
  // Timers, tasks and watchers stop; the notebook stays open until the
  // shell is destroyed.
  void will_terminate();
  // The editor's unsaved text is written, or kept for recovery, before the
  // notebook is let go; waits for the write.
  void save_unsaved_note();

 signals:
  void showMenuBarIconChanged();
  void quitProblemChanged();

 private:
  // The icon follows "showMenuBarIcon", and quitting on the last window
  // closed follows the icon.
  void update_tray_icon();
  void update_icon();
  // The hotkey taken and the model loaded when dictation is on.
  void start_dictation();
  void notebook_held();
  static QCoro::Task<void> connect_cloud(QPointer<Shell> self, services::CloudEndpoint endpoint);
  static QCoro::Task<void> catch_up_at_front(QPointer<Shell> self);
  static QCoro::Task<void> quit_when_kept(QPointer<Shell> self);
  void set_quit_problem(QString problem);
  // A session taken up once the notebook is open (a sign-in) brings it
  // level with the cloud and opens the change feeds, as the start-up does.
  void cloud_connection_changed();

  // The blocking work of every part, first made and last gone; drained
  // before the parts go.
  work::WorkPool work_pool_;
  std::unique_ptr<QSettings> preferences_;
  // Dictation's settings and speech models, before the state that answers
  // for them; none without a settings file or a home for the models.
  std::unique_ptr<services::DictationSettingsStore> dictation_;
  QQmlApplicationEngine& engine_;
  // Before the state, which is given its ping service, and after it.
  std::unique_ptr<CloudServices> cloud_;
  std::optional<services::CloudEndpoint> cloud_endpoint_;
  std::unique_ptr<state::AppState> state_;
  std::unique_ptr<AccountServices> accounts_;
  AppSignals signals_;
  StateView view_;
  WindowRegistry windows_;
  NoteWindows note_windows_;
  MenuCommands commands_;
  TrayPanel tray_;
  PingViews pings_;
  LabelViews labels_;
  HistoryViews history_;
  TeamViews teams_;
  DiscoveryViews discovery_;
  ImportViews import_views_;
  MirrorViews mirror_views_;
  NoteInfoViews note_info_;
  AuthViews auth_views_;
  std::unique_ptr<kit::AvatarLoader> avatars_;
  std::unique_ptr<MainWindowObjects> main_window_;
  std::unique_ptr<QSystemTrayIcon> tray_icon_;
  QPointer<QQuickWindow> tray_window_;
  FlagPreference show_menu_bar_icon_;
  std::optional<std::string> pending_note_id_;
  QString quit_problem_;
  bool quit_check_running_ = false;
  std::function<bool()> hand_off_to_holder_;
  std::function<bool()> system_tray_available_;
  // The daemon stopped when the application comes to the front, on a worker.
  QFuture<void> daemon_probe_;
  // Dictation itself, once started; none outside an X11 session. Last, so
  // it goes before the state and the signals it uses.
  std::unique_ptr<LiveDictation> live_dictation_;
};

}  // namespace mw::shell
