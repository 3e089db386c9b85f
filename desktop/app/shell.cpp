/*
 * Assembles the running application and carries it from launch to quit. The constructor builds the
 * services, the state and the view objects, names them for QML and connects their signals; start()
 * loads the main window, places it, sets up tray and dictation and begins the cloud connection.
 * After that control comes in through signals and calls: links, activation, connection changes,
 * quit requests. Steps that must wait are coroutines holding the shell by QPointer.
 * save_unsaved_note and will_terminate keep what must survive the end, and the destructor deletes
 * the windows before the objects they read.
 */
#include "desktop/app/shell.hpp"

#include <QApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <utility>

#include "desktop/app/database_lock.hpp"
#include "desktop/app/log.hpp"
#include "desktop/app/note_url.hpp"
#include "desktop/app/view_modules.hpp"
#include "desktop/bridge/core.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/local_preferences.hpp"
#include "desktop/views/editor/note_editor_controller.hpp"
#include "desktop/views/windows/ping/sheet_presenter.hpp"
#include "desktop/work/work_pool.hpp"

namespace mw::shell {

using state::bound;

namespace {

constexpr const char* show_menu_bar_icon_key = "showMenuBarIcon";
constexpr const char* main_geometry_key = "com.marblewick.main/geometry";

std::unique_ptr<QSettings> preferences_for(const platform::UserPaths& paths) {
  // Null when these paths give no settings file; the shell then runs without stored preferences,
  // and the window's geometry is neither restored nor written.
  const auto file = state::LocalPreferences::file_in(paths);
  if (!file) return nullptr;
  return std::make_unique<QSettings>(QString::fromStdString(file->string()), QSettings::IniFormat);
}

// The cloud's services, when the cloud is named and this user's session
// store opens.
std::unique_ptr<CloudServices> cloud_services_for(ShellOptions& options) {
  if (!options.cloud_endpoint) return nullptr;
  // The options come by reference because the session store is moved out of them, which happens
  // only when an endpoint is named.
  return open_cloud_services(options.state.paths, std::move(options.session_store));
}

// The store announces each real change of the settings as
// dictationSettingsDidChange; `announce` is called only once the shell
// stands.
std::unique_ptr<services::DictationSettingsStore> dictation_store_for(const platform::UserPaths& paths,
                                                                      QSettings* preferences,
                                                                      std::function<void()> announce) {
  // Without a settings file there is no store, and start_dictation then does nothing.
  if (preferences == nullptr) return nullptr;
  auto store = services::DictationSettingsStore::open(paths, *preferences, std::move(announce));
  if (!store) {
    shell_log().error("Dictation's speech models are unavailable: {}", store.error());
    return nullptr;
  }
  return std::move(*store);
}

state::AppStateOptions with_dictation(state::AppStateOptions options, services::DictationSettingsStore* store) {
  options.dictation = store;
  return options;
}

// The avatar service `chosen` names, else MARBLEWICK_AVATAR_URL, else the
// public one; pictures are fetched unless "showAvatar" is off.
std::unique_ptr<kit::AvatarLoader> avatars_for(const std::optional<std::string>& chosen,
                                               std::shared_ptr<net::HttpClient> http, QSettings* preferences) {
  // The variable is read only when `chosen` is unset. A choice that is set but empty goes on to
  // the public service without a look at the variable.
  QString service = chosen ? QString::fromStdString(*chosen) : qEnvironmentVariable("MARBLEWICK_AVATAR_URL");
  if (service.isEmpty()) {
    service = QString::fromLatin1(kit::AvatarLoader::public_service.data(),
                                  static_cast<qsizetype>(kit::AvatarLoader::public_service.size()));
  }
  return std::make_unique<kit::AvatarLoader>(service, preferences, std::move(http));
}

}  // namespace

Shell::Shell(ShellOptions options, QQmlApplicationEngine& engine, QObject* parent)
    : QObject(parent),
      preferences_(preferences_for(options.state.paths)),
      dictation_(dictation_store_for(options.state.paths, preferences_.get(),
                                     [this] { emit signals_.dictationSettingsDidChange(); })),
      engine_(engine),
      cloud_(cloud_services_for(options)),
      cloud_endpoint_(cloud_ ? std::move(options.cloud_endpoint) : std::nullopt),
      state_(std::make_unique<state::AppState>(
          with_dictation(with_cloud(std::move(options.state), cloud_.get()), dictation_.get()))),
      accounts_(cloud_ ? std::make_unique<AccountServices>(cloud_->manager(), *state_) : nullptr),
      view_(*state_),
      windows_(engine, preferences_.get()),
      note_windows_(*state_, windows_),
      commands_(*state_, signals_, &windows_),
      tray_(*state_, signals_, preferences_.get(), &windows_,
            options.dictation ? std::move(*options.dictation) : store_dictation_switch(dictation_.get())),
      pings_(*state_, cloud_.get(), preferences_.get(), windows_),
      labels_(*state_, signals_, windows_),
      history_(*state_, windows_),
      teams_(*state_, windows_),
      discovery_(*state_, windows_),
      import_views_(*state_, windows_),
      mirror_views_(*state_, windows_),
      note_info_(*state_, windows_),
      auth_views_(accounts_.get(), preferences_.get()),
      avatars_(avatars_for(options.avatar_service, std::move(options.avatar_http), preferences_.get())),
      main_window_(std::make_unique<MainWindowObjects>(
          MainWindowParts{.state = *state_,
                          .announcements = signals_,
                          .windows = windows_,
                          .preferences = preferences_.get(),
                          .cloud = cloud_ ? &cloud_->manager() : nullptr,
                          .accounts = accounts_.get(),
                          .pings = qobject_cast<views::ping::PingSheetPresenter*>(pings_.presenter())})),
      show_menu_bar_icon_(preferences_.get(), show_menu_bar_icon_key, true),
      hand_off_to_holder_(std::move(options.hand_off_to_holder)),
      system_tray_available_(options.system_tray_available ? std::move(options.system_tray_available)
                                                           : [] { return QSystemTrayIcon::isSystemTrayAvailable(); }) {
  // Modules and context properties are in place before start() loads Main.qml, so that its
  // bindings find each name when they are first evaluated.
  register_view_modules(engine_);
  QQmlContext* context = engine_.rootContext();
  main_window_->set_on(*context);
  context->setContextProperty(QStringLiteral("shell"), this);
  context->setContextProperty(QStringLiteral("stateView"), &view_);
  context->setContextProperty(QStringLiteral("commands"), &commands_);
  context->setContextProperty(QStringLiteral("windows"), &windows_);
  context->setContextProperty(QStringLiteral("appSignals"), &signals_);
  context->setContextProperty(QStringLiteral("tray"), &tray_);
  context->setContextProperty(QStringLiteral("pings"), &pings_);
  context->setContextProperty(QStringLiteral("labelViews"), &labels_);
  context->setContextProperty(QStringLiteral("historyViews"), &history_);
  context->setContextProperty(QStringLiteral("authViews"), &auth_views_);
  context->setContextProperty(QStringLiteral("teamViews"), &teams_);
  context->setContextProperty(QStringLiteral("discoveryViews"), &discovery_);
  context->setContextProperty(QStringLiteral("importViews"), &import_views_);
  context->setContextProperty(QStringLiteral("mirrorViews"), &mirror_views_);
  context->setContextProperty(QStringLiteral("noteInfoViews"), &note_info_);
  context->setContextProperty(QStringLiteral("avatarLoader"), avatars_.get());

  // A resolution can end after the main window's objects are gone.
  QPointer<views::main_window::ContentViewModel> content(&main_window_->content());
  history_.set_conflict_actions(
      [content] {
        if (content) content->set_show_conflict_resolution(false);
      },
      [content] {
        if (content) content->bump_tree_refresh();
      });
  // The open note's own conflict resolved: its editor shows the outcome.
  QPointer<views::main_window::DetailEditorHost> detail(&main_window_->detail());
  history_.set_on_note_resolved([detail](const std::string& note_id) {
    if (!detail) return;
    views::editor::NoteEditorController* editor = detail->controller();
    // The editor may be gone or may show a different note by the time a resolution ends, so only a
    // matching id is passed on.
    if (editor != nullptr && editor->current_note().id == note_id) editor->conflict_resolved();
  });
  auth_views_.set_on_signed_in([content](const QString& email) {
    if (content) content->account_signed_in(email);
  });

  connect(state_.get(), &state::AppState::isInitializedChanged, this, [this] {
    if (!state_->is_initialized() || !pending_note_id_) return;
    // The slot is emptied as the id is taken, so a later change of the flag does not open the same
    // link again.
    state_->open_note(*std::exchange(pending_note_id_, std::nullopt));
  });
  windows_.set_main_window([this]() -> QWindow* { return main_window(); });
  connect(state_.get(), &state::AppState::databaseLockedMessageChanged, this, &Shell::notebook_held);
  connect(&tray_, &TrayPanel::mainWindowRequested, this, &Shell::bringMainWindowToFront);
  connect(&tray_, &TrayPanel::pingSwitched, &pings_, &PingViews::ping_enabled_changed_elsewhere);
  connect(state_.get(), &state::AppState::isSupabaseConnectedChanged, this, &Shell::cloud_connection_changed);
  connect(state_.get(), &state::AppState::machineWoke, this, [this] {
    if (cloud_) cloud_->machine_woke();
  });
  // Queued, so that the quit check begins from the event loop, after the panel's signal has
  // returned.
  connect(&tray_, &TrayPanel::quitRequested, this, &Shell::requestQuit, Qt::QueuedConnection);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState now) {
    // Other states, such as hidden or suspended, change nothing here.
    if (now == Qt::ApplicationActive) {
      became_active();
    } else if (now == Qt::ApplicationInactive) {
      resigned_active();
    }
  });
}

Shell::~Shell() {
  // The probe's service calls, and every part's blocking work, outlive
  // nothing of ours.
  daemon_probe_.waitForFinished();
  work_pool_.drain();
  // The views read this shell's objects: they go first.
  if (tray_window_) {
    close_open_popups(*tray_window_);
    delete tray_window_.data();
  }
  // rootObjects() returns its list by value, so deleting a root does not disturb the loop.
  for (QObject* root : engine_.rootObjects()) {
    if (auto* window = qobject_cast<QQuickWindow*>(root)) close_open_popups(*window);
    delete root;
  }
}

bool Shell::start() {
  engine_.load(QUrl(QStringLiteral("qrc:/views/Main.qml")));
  QQuickWindow* window = main_window();
  if (window == nullptr) {
    shell_log().error("The main window could not be built");
    return false;
  }
  if (preferences_) {
    // A missing key reads as an invalid rectangle and leaves the window where QML put it. The
    // intersection cuts only the size: 2000x1200 kept at (40, 30), with a maximum of 1600x1000,
    // becomes 1600x1000 at (40, 30).
    const QRect kept = preferences_->value(QLatin1String(main_geometry_key)).toRect();
    if (kept.isValid()) window->setGeometry(kept.intersected(QRect(kept.topLeft(), window->maximumSize())));
  }
  update_tray_icon();
  start_dictation();
  // The main content's start-up opens the notebook, after the session is
  // restored; without the cloud there is none to wait for.
  if (cloud_endpoint_) connect_cloud(QPointer<Shell>(this), *cloud_endpoint_);
  return true;
}

void Shell::start_dictation() {
  // Does nothing without a store, and nothing more once live dictation exists. Creation may give
  // null, so the pointer is tested before it is used, here and in will_terminate.
  if (!dictation_ || live_dictation_) return;
  live_dictation_ = LiveDictation::create(*dictation_, *state_, signals_, engine_);
  if (live_dictation_) live_dictation_->coordinator().set_up();
}

QCoro::Task<void> Shell::connect_cloud(QPointer<Shell> self, services::CloudEndpoint endpoint) {
  // `self` is used after this await without a test: the code counts on bound to go on only while
  // the shell stands.
  auto configured = co_await bound(self, self->cloud_->configure(std::move(endpoint)));
  // Told before the result is examined, so the main window learns that the attempt is over on
  // failure as well as on success.
  self->main_window_->cloud_configured();
  if (!configured) {
    shell_log().warn("Marblewick Cloud could not be reached: {}", configured.error().full_description);
    co_return;
  }
  if (self->cloud_->signed_in()) self->auth_views_.retry_pending_consents();
  self->pings_.start_if_enabled();
}

QQuickWindow* Shell::main_window() const {
  // The first root that is a window counts as the main one. Before start() has loaded the QML
  // there is none, so the result can be null.
  for (QObject* root : engine_.rootObjects()) {
    if (auto* window = qobject_cast<QQuickWindow*>(root)) return window;
  }
  return nullptr;
}

void Shell::open_url(const QString& url) {
  const auto id = note_id_from_url(url);
  if (!id) return;
  bringMainWindowToFront();
  // A link that starts the application waits for the notebook to open.
  if (!state_->is_initialized()) {
    // There is one slot: of two links that arrive before the notebook is open, the later replaces
    // the earlier. The isInitializedChanged handler set up in the constructor opens it.
    pending_note_id_ = *id;
    return;
  }
  // An id that names no note is the loading's to report.
  state_->open_note(*id);
}

void Shell::bringMainWindowToFront() {
  QQuickWindow* window = main_window();
  if (window == nullptr) return;
  window->show();
  window->raise();
  window->requestActivate();
}

void Shell::retryStartUp() { main_window_->content().retryAfterLock(); }

void Shell::requestQuit() {
  // A second request while the editor is still keeping its text is dropped, so that one check runs
  // at a time.
  if (quit_check_running_) return;
  quit_when_kept(QPointer<Shell>(this));
}

QCoro::Task<void> Shell::quit_when_kept(QPointer<Shell> self) {
  self->quit_check_running_ = true;
  // The last refusal is cleared first, so that the same problem met again is a change and
  // set_quit_problem announces it.
  self->set_quit_problem(QString());
  std::optional<QString> problem;
  // With no editor there is nothing to keep: `problem` stays empty and the quit follows at once.
  if (auto* editor = self->main_window_->detail().controller()) {
    problem = co_await bound(self, views::editor::NoteEditorController::keep_before_quit(
                                       QPointer<views::editor::NoteEditorController>(editor)));
  }
  // Reset before either outcome, so that after a refusal a new request to quit is accepted.
  self->quit_check_running_ = false;
  if (problem) {
    shell_log().warn("Quit waits: the open note's text could not be kept");
    self->bringMainWindowToFront();
    self->set_quit_problem(std::move(*problem));
    co_return;
  }
  QCoreApplication::quit();
}

void Shell::quitAnyway() {
  // Goes past quit_when_kept, so the editor is not asked again here.
  shell_log().warn("Quitting without the open note's unsaved text, as asked");
  set_quit_problem(QString());
  QCoreApplication::quit();
}

void Shell::cancelQuit() { set_quit_problem(QString()); }

bool Shell::closingMainWindowQuits() const {
  // False while the tray icon keeps the application going. Otherwise another visible window beside
  // the main one also makes the answer false; hidden windows do not count.
  if (!quits_on_last_window_closed()) return false;
  const QQuickWindow* main = main_window();
  const auto windows = QGuiApplication::topLevelWindows();
  return std::none_of(windows.begin(), windows.end(),
                      [main](const QWindow* window) { return window != main && window->isVisible(); });
}

void Shell::set_quit_problem(QString problem) {
  if (problem == quit_problem_) return;
  quit_problem_ = std::move(problem);
  emit quitProblemChanged();
}

// Chooses between three outcomes: stay and show the locked screen, hand over to the other instance
// and quit, or exit with status 1 when that instance holds the notebook but cannot be reached.
// Without a hand-off function only the first is possible.
void Shell::notebook_held() {
  // The change may also be the message going away, which needs no answer.
  if (!state_->database_locked_message()) return;
  if (!hand_off_to_holder_) {
    shell_log().info("The notebook is held by another program; showing why");
    return;
  }
  // Another copy of this application has the notebook: it comes forward
  // and this one goes. Any other holder is named on the locked screen.
  if (!DatabaseLock(state_->paths()).held_by_another_instance()) {
    shell_log().info("The notebook is held by another program; showing why");
    return;
  }
  if (hand_off_to_holder_()) {
    shell_log().info("The notebook is open in another instance; handed over to it");
    // Queued, because quit has no effect before the event loop runs; the posted call waits for it.
    // The exit below is queued for the same reason.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    return;
  }
  // A second window on a notebook it can never open helps nobody: say why
  // and end, so a launcher waiting on this one is not left waiting.
  shell_log().error("The notebook is open in another instance (PID {}) that this launch cannot reach; ending",
                    DatabaseLock(state_->paths()).holder_pid().value_or(0));
  QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}

bool Shell::show_menu_bar_icon() const { return show_menu_bar_icon_.value(); }

void Shell::set_show_menu_bar_icon(bool show) {
  // When set returns false, the icon is left as it is and QML is not notified.
  if (!show_menu_bar_icon_.set(show)) return;
  update_tray_icon();
  emit showMenuBarIconChanged();
}

bool Shell::tray_icon_shown() const { return tray_icon_ != nullptr && tray_icon_->isVisible(); }

// The application may live on without windows only when the icon is shown and the desktop has a
// tray for it. An icon shown without a tray, or no icon on a desktop that has one, gives true.
bool Shell::quits_on_last_window_closed() const { return !(tray_icon_shown() && system_tray_available_()); }

void Shell::update_tray_icon() {
  // The icon comes first: the quit rule below depends on whether it is visible.
  update_icon();
  // Without an icon on screen nothing would be left to come back through.
  QGuiApplication::setQuitOnLastWindowClosed(quits_on_last_window_closed());
}

void Shell::update_icon() {
  if (!show_menu_bar_icon()) {
    tray_icon_.reset();
    // The panel is only hidden and not deleted, so it can be used again when the icon returns.
    if (tray_window_) tray_window_->hide();
    return;
  }
  if (tray_icon_) return;
  // Only logged: the icon is made all the same, and quits_on_last_window_closed asks about the
  // tray for itself.
  if (!system_tray_available_()) {
    shell_log().info("No system tray on this desktop; the tray panel is not shown");
  }
  tray_icon_ = std::make_unique<QSystemTrayIcon>(QIcon(QStringLiteral(":/views/icons/marblewick.svg")));
  tray_icon_->setToolTip(QStringLiteral("Marblewick"));
  connect(tray_icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // A plain click and a context click both toggle the panel; double and middle clicks do
    // nothing.
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) toggle_tray_panel();
  });
  tray_icon_->show();
}

QQuickWindow* Shell::toggle_tray_panel() {
  // Built on first use and then kept. A failed build returns null and keeps nothing, so the next
  // click tries again.
  if (!tray_window_) {
    QQmlComponent component(&engine_, QUrl(QStringLiteral("qrc:/views/TrayPanel.qml")));
    auto* window = qobject_cast<QQuickWindow*>(component.create(engine_.rootContext()));
    if (window == nullptr) {
      shell_log().error("The tray panel could not be built: {}", component.errorString().toStdString());
      return nullptr;
    }
    tray_window_ = window;
  }
  if (tray_window_->isVisible()) {
    tray_window_->hide();
    return tray_window_;
  }
  // Beside the pointer, kept on its screen.
  QPoint at = QCursor::pos();
  if (const QScreen* screen = QGuiApplication::screenAt(at)) {
    const QRect room = screen->availableGeometry();
    // Moves the panel only left or up. On a screen 1920 wide starting at 0, room.right() is 1919:
    // a panel 360 wide goes to 1559 when the pointer is at 1800, and stays at 500 when the pointer
    // is there.
    at.setX(std::min(at.x(), room.right() - tray_window_->width()));
    at.setY(std::min(at.y(), room.bottom() - tray_window_->height()));
  }
  tray_window_->setPosition(at);
  tray_.shown();
  tray_window_->show();
  tray_window_->requestActivate();
  return tray_window_;
}

void Shell::became_active() {
  // Ends the checks that resigned_active started.
  state_->daemon().stop_health_checks();
  // Before the notebook is open its start-up does all of this.
  if (state_->is_supabase_connected() && state_->is_initialized()) catch_up_at_front(QPointer<Shell>(this));
  // The daemon may have been started by hand while the window was away.
  if (daemon_probe_.isRunning()) return;
  daemon_probe_ = work::run_blocking([] {
    if (bridge::daemon_is_running()) (void)bridge::daemon_stop();
  });
}

QCoro::Task<void> Shell::catch_up_at_front(QPointer<Shell> self) {
  co_await self->state_->retry_failed_syncs();
  // After this plain await `self` is tested by hand. The connection may have been lost during the
  // retries, so it is asked about again before the tree is read.
  if (!self || !self->state_->is_supabase_connected()) co_return;
  auto reloaded = co_await bound(self, self->state_->load_tree());
  // A failed reload is only logged; the pings are still brought up to date.
  if (!reloaded) shell_log().info("The tree could not be read again: {}", reloaded.error().description());
  self->pings_.came_to_front();
}

void Shell::cloud_connection_changed() {
  // Only a connection gained on an open notebook that still owes its first sync gets past these
  // tests; a lost connection, or one made during start-up, ends here.
  if (!state_->is_supabase_connected() || !state_->is_initialized()) return;
  if (!state_->sync_session().is_initial_sync_owed()) return;
  // A sign-out before dropped them with the feeds.
  state_->live_changes().register_recovery_handlers();
  // Started after the handlers are registered, so that they are in place while the sync runs.
  state_->start_initial_sync();
}

void Shell::resigned_active() {
  // The notebook stays with the application while it runs; the daemon
  // takes it over only at quit.
  state_->daemon().start_health_checks();
}

void Shell::save_unsaved_note() {
  // The editor is the one holder of the open note's typed text: it writes
  // that text, or keeps it where recovery looks, while the notebook is
  // still there.
  if (auto* editor = main_window_->detail().controller()) {
    // waitFor runs a nested event loop until the task ends, so the caller is held here while
    // events still flow.
    auto problem = QCoro::waitFor(views::editor::NoteEditorController::keep_before_quit(
        QPointer<views::editor::NoteEditorController>(editor)));
    if (problem) shell_log().error("The open note's text was lost at quit: {}", problem->toStdString());
  }
  // Closed only after the text was written or kept. The loop below then waits for closing saves
  // still in flight, for 30 seconds at most, and processes events meanwhile so that they can
  // finish.
  main_window_->detail().close_editor();
  QDeadlineTimer patience(std::chrono::seconds(30));
  while (views::editor::NoteEditorController::closing_saves_in_flight() > 0 && !patience.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  // Counted again, because the loop also ends when the deadline passes.
  if (views::editor::NoteEditorController::closing_saves_in_flight() > 0) {
    shell_log().warn("The open note's last edits were still being saved at quit");
  }
}

void Shell::will_terminate() {
  // Without a main window nothing is written, and the geometry kept from an earlier run stays as
  // it was.
  if (QQuickWindow* window = main_window(); window != nullptr && preferences_) {
    preferences_->setValue(QLatin1String(main_geometry_key), window->geometry());
    // Written to the file now and not left for when the settings object is destroyed.
    preferences_->sync();
  }
  // Dictation is shut down before the state's timers and tasks are stopped, while the state it was
  // created with is still running.
  if (live_dictation_) live_dictation_->coordinator().shut_down();
  state_->stop_all_timers_and_tasks();
  state_->stop_mirror_source_watcher();
  if (tray_window_) tray_window_->hide();
}

}  // namespace mw::shell
