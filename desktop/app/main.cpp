// The desktop application: one per user. A second launch hands its link
// (or a plain "come forward") to the running one and exits.

#include <QApplication>
#include <QDeadlineTimer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QSettings>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "core/daemon/bug_report.hpp"
#include "core/platform/subprocess.hpp"
#include "core/platform/url_opener.hpp"
#include "core/platform/user_paths.hpp"
#include "desktop/app/account_services.hpp"
#include "desktop/app/account_sessions_cloud.hpp"
#include "desktop/app/app_signals.hpp"
#include "desktop/app/bug_report_gallery.hpp"
#include "desktop/app/cloud_services.hpp"
#include "desktop/app/daemon_handover.hpp"
#include "desktop/app/editor_gallery.hpp"
#include "desktop/app/history_views.hpp"
#include "desktop/app/launch_arguments.hpp"
#include "desktop/app/log.hpp"
#include "desktop/app/ping_views.hpp"
#include "desktop/app/settings_screen_gallery.hpp"
#include "desktop/app/shell.hpp"
#include "desktop/app/single_instance.hpp"
#include "desktop/app/team_views.hpp"
#include "desktop/app/termination_signals.hpp"
#include "desktop/app/window_registry.hpp"
#include "desktop/services/client_manager.hpp"
#include "desktop/services/feedback_service.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/local_preferences.hpp"
#include "desktop/state/qt_reachability.hpp"
#include "desktop/views/editor/note_editor_controller.hpp"
#include "desktop/views/kit/avatar_loader.hpp"
#include "desktop/views/kit/theme.hpp"
#include "desktop/views/sheets/files/directory_info_gallery_host.hpp"
#include "desktop/views/sheets/files/duplicate_id_gallery_host.hpp"
#include "desktop/views/sheets/files/file_problems_gallery_host.hpp"
#include "desktop/views/sheets/notes/alias_sheet_gallery_host.hpp"
#include "desktop/views/tree/rows/note_list_gallery_host.hpp"
#include "desktop/views/tree/rows/note_names.hpp"
#include "desktop/views/tree/tree_gallery_host.hpp"

// This build's Marblewick Cloud, the terminal UI's too; empty in a build
// made without one.
#ifndef MW_SUPABASE_DEFAULT_URL
#define MW_SUPABASE_DEFAULT_URL ""
#endif
#ifndef MW_SUPABASE_DEFAULT_ANON_KEY
#define MW_SUPABASE_DEFAULT_ANON_KEY ""
#endif

namespace {

// The cloud the environment names, else this build's.
std::optional<mw::services::CloudEndpoint> cloud_endpoint() {
  return mw::shell::application_endpoint(MW_SUPABASE_DEFAULT_URL, MW_SUPABASE_DEFAULT_ANON_KEY);
}

// The first argument that is one of the application's links.
std::optional<QString> link_argument(const QStringList& arguments) {
  const QString scheme_prefix =
      QLatin1String(mw::shell::note_url_scheme.data(), mw::shell::note_url_scheme.size()) + u':';
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i].startsWith(scheme_prefix)) return arguments[i];
  }
  return std::nullopt;
}

// The session taken up as the application's start-up does: the
// notebook's core joins it and this machine is registered in the cloud.
QCoro::Task<void> take_up_session(mw::shell::CloudServices& cloud, mw::state::AppState& state,
                                  mw::services::DeviceService& devices) {
  mw::shell::AccountSessionsCloud sessions(cloud.manager());
  sessions.cloud_configured();
  auto session = co_await sessions.current_session();
  auto url = sessions.project_url();
  auto key = sessions.anon_key();
  if (!session || !url || !key) co_return;
  if (!co_await mw::views::main_window::connect_core_to_session(state.core(), std::move(*url), std::move(*key),
                                                                std::move(*session))) {
    co_return;
  }
  state.set_is_supabase_connected(true);
  auto device = co_await state.core().sync_device_to_cloud();
  if (!device) {
    mw::shell::shell_log().info("Could not register this device: {}", device.error().description());
    co_return;
  }
  devices.adopt_current_device(device->id);
}

// The kit's components to look at, and an editor page that opens a note of
// the notebook by its id. No other instance is asked or told; a notebook
// that does not open leaves the components as they are and the editor page
// saying why.
int run_kit_gallery(const mw::platform::UserPaths& paths, bool uitesting) {
  mw::state::QtReachability reachability;
  // The cloud, over the session this user's programs share: the settings
  // page shows and signs out that account, and a bug report needs no
  // session.
  const auto endpoint = cloud_endpoint();
  std::unique_ptr<mw::shell::CloudServices> cloud;
  if (endpoint) cloud = mw::shell::open_cloud_services(paths, nullptr);
  if (cloud && !QCoro::waitFor(cloud->configure(*endpoint))) {
    mw::shell::shell_log().warn("The cloud could not be set up; no cloud pages");
    cloud.reset();
  }
  auto state = std::make_unique<mw::state::AppState>(mw::shell::with_cloud(
      mw::state::AppStateOptions{.paths = paths, .reachability = &reachability, .uitesting = uitesting}, cloud.get()));
  auto accounts = cloud ? std::make_unique<mw::shell::AccountServices>(cloud->manager(), *state) : nullptr;
  std::unique_ptr<QSettings> preferences;
  if (const auto file = mw::state::LocalPreferences::file_in(paths)) {
    preferences = std::make_unique<QSettings>(QString::fromStdString(file->string()), QSettings::IniFormat);
  }
  auto gallery = std::make_unique<mw::shell::EditorGallery>(*state, preferences.get(),
                                                            paths.config_dir.value_or(std::filesystem::path()));
  // The notebook first: the bug report page shows its recent errors.
  QCoro::waitFor(state->initialize());
  if (accounts && state->is_initialized()) QCoro::waitFor(take_up_session(*cloud, *state, accounts->devices()));
  std::vector<mw::models::ErrorLogEntry> recent_errors;
  if (state->is_initialized()) {
    if (auto errors = QCoro::waitFor(state->error_log().recent_errors(mw::daemon::bug_report::kRecentErrors))) {
      recent_errors = std::move(*errors);
    }
  }
  std::unique_ptr<mw::services::FeedbackService> feedback;
  std::unique_ptr<mw::shell::BugReportGallery> bug_reports;
  if (cloud) {
    feedback = std::make_unique<mw::services::FeedbackService>(cloud->manager());
    bug_reports = std::make_unique<mw::shell::BugReportGallery>(*feedback, std::move(recent_errors));
  }
  // The avatar sample asks the avatar service MARBLEWICK_AVATAR_URL names,
  // and only while "showAvatar" is on; else it shows initials.
  std::unique_ptr<mw::kit::AvatarLoader> avatars;
  if (const QString avatar_service = qEnvironmentVariable("MARBLEWICK_AVATAR_URL"); !avatar_service.isEmpty()) {
    avatars = std::make_unique<mw::kit::AvatarLoader>(avatar_service, preferences.get());
  }
  // The alias sheet's page: its saves announce the display preference as
  // the application's signal, which the log follows.
  mw::shell::AppSignals app_signals;
  QObject::connect(&app_signals, &mw::shell::AppSignals::noteDisplayPreferenceDidChange, [](const QString& id) {
    mw::shell::shell_log().info("noteDisplayPreferenceDidChange: {}", id.toStdString());
  });
  auto alias_sheets = std::make_unique<mw::views::sheets::AliasSheetGalleryHost>(
      *state, preferences.get(),
      [&app_signals](const QString& id) { emit app_signals.noteDisplayPreferenceDidChange(id); });
  // The rows and the editor's alias sheet go by the same display
  // preferences the sheet writes.
  mw::views::tree::NoteNames::shared().set_preferences(&alias_sheets->preferences());
  gallery->set_display_preferences(&alias_sheets->preferences());
  QObject::connect(&app_signals, &mw::shell::AppSignals::noteDisplayPreferenceDidChange,
                   &mw::views::tree::NoteNames::shared(), &mw::views::tree::NoteNames::preferenceChanged);
  auto note_list = std::make_unique<mw::views::tree::NoteListGalleryHost>(*state);
  auto tree_page = std::make_unique<mw::views::tree::TreeGalleryHost>(*state, &alias_sheets->preferences());
  auto folder_info = std::make_unique<mw::views::sheets::DirectoryInfoGalleryHost>(*state);
  auto duplicate_ids = std::make_unique<mw::views::sheets::DuplicateIdGalleryHost>();
  auto file_problems = std::make_unique<mw::views::sheets::FileProblemsGalleryHost>();
  auto engine = std::make_unique<QQmlApplicationEngine>();
  // The settings page: the screen and the views its rows push.
  mw::platform::SystemProcessRunner runner;
  mw::platform::XdgUrlOpener url_opener(runner);
  auto windows = std::make_unique<mw::shell::WindowRegistry>(*engine, nullptr);
  auto team_views = std::make_unique<mw::shell::TeamViews>(*state, *windows);
  auto history_views = std::make_unique<mw::shell::HistoryViews>(*state, *windows);
  auto ping_views = std::make_unique<mw::shell::PingViews>(*state, cloud.get(), preferences.get(), *windows);
  auto settings_screen = std::make_unique<mw::shell::SettingsScreenGallery>(
      mw::shell::SettingsScreenGalleryParts{.state = *state,
                                            .preferences = preferences.get(),
                                            .announcements = app_signals,
                                            .accounts = accounts.get(),
                                            .feedback = feedback.get(),
                                            .url_opener = url_opener});
  engine->rootContext()->setContextProperty(QStringLiteral("settingsScreenGallery"), settings_screen.get());
  engine->rootContext()->setContextProperty(QStringLiteral("teamViews"), team_views.get());
  engine->rootContext()->setContextProperty(QStringLiteral("historyViews"), history_views.get());
  engine->rootContext()->setContextProperty(QStringLiteral("pings"), ping_views.get());
  engine->rootContext()->setContextProperty(QStringLiteral("aliasSheetGallery"), alias_sheets.get());
  engine->rootContext()->setContextProperty(QStringLiteral("noteListGallery"), note_list.get());
  engine->rootContext()->setContextProperty(QStringLiteral("treeGallery"), tree_page.get());
  engine->rootContext()->setContextProperty(QStringLiteral("directoryInfoGallery"), folder_info.get());
  engine->rootContext()->setContextProperty(QStringLiteral("duplicateIdGallery"), duplicate_ids.get());
  engine->rootContext()->setContextProperty(QStringLiteral("fileProblemsGallery"), file_problems.get());
  // The encryption page asks the state's own vault.
  engine->rootContext()->setContextProperty(QStringLiteral("encryptionGallery"), &state->vault());
  engine->rootContext()->setContextProperty(QStringLiteral("avatarLoader"), avatars.get());
  if (bug_reports) engine->rootContext()->setContextProperty(QStringLiteral("bugReportGallery"), bug_reports.get());
  if (mw::shell::load_kit_gallery(*engine, *gallery) == nullptr) return 1;

  const int code = QApplication::exec();
  const bool held_notebook = state->is_initialized();
  // The open note's unsaved edits are written while the notebook is there.
  gallery->close_editor();
  QDeadlineTimer patience(std::chrono::seconds(30));
  while (mw::views::editor::NoteEditorController::closing_saves_in_flight() > 0 && !patience.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  if (mw::views::editor::NoteEditorController::closing_saves_in_flight() > 0) {
    mw::shell::shell_log().warn("The open note's last edits were still being saved when the gallery quit");
  }
  state->stop_all_timers_and_tasks();
  state->stop_mirror_source_watcher();
  // The window reads the gallery, the gallery's editor the state.
  engine.reset();
  settings_screen.reset();
  ping_views.reset();
  history_views.reset();
  team_views.reset();
  windows.reset();
  note_list.reset();
  tree_page.reset();
  mw::views::tree::NoteNames::shared().set_preferences(nullptr);
  gallery.reset();
  alias_sheets.reset();
  bug_reports.reset();
  feedback.reset();
  avatars.reset();
  accounts.reset();
  state.reset();
  cloud.reset();
  // The waits the parts stopped as they went resume through the event loop
  // and end there; without this turn of it their frames would outlive them.
  QCoreApplication::sendPostedEvents();
  // The start-up stopped the daemon: it takes the notebook back, as after
  // the application itself. A notebook another program held stays theirs
  // to hand over.
  if (!uitesting && held_notebook) (void)mw::shell::hand_over_at_quit({.paths = paths});
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Marblewick"));
  QApplication::setDesktopFileName(QStringLiteral("marblewick"));
  QQuickStyle::setStyle(QStringLiteral("Fusion"));
  const QStringList arguments = QApplication::arguments();
  const auto link = link_argument(arguments);

  // A logout, a shutdown or Ctrl+C quits as Quit does, its closing steps
  // below included; the watchdog ends a closing that hangs.
  mw::shell::TerminationSignals termination(std::chrono::seconds(45));

  const auto paths = mw::platform::UserPaths::from_environment();
  const bool uitesting = mw::state::ui_testing_launch(arguments);
  if (const auto store = mw::state::LocalPreferences::file_in(paths)) {
    mw::kit::ThemeManager::use_store_for_shared(QString::fromStdString(store->string()));
  }

  if (arguments.contains(QLatin1String(mw::shell::kit_gallery_flag.data(), mw::shell::kit_gallery_flag.size()))) {
    return run_kit_gallery(paths, uitesting);
  }

  // A running instance takes the launch over: its link, or just a raise.
  mw::shell::SingleInstance instance({.paths = paths});
  if (!uitesting) {
    const QString message =
        link ? mw::shell::SingleInstance::open_message(*link) : mw::shell::SingleInstance::raise_message();
    if (instance.try_hand_off(message)) return 0;
    if (!instance.listen()) mw::shell::shell_log().warn("Later launches cannot hand over to this one");
  }

  mw::state::QtReachability reachability;
  mw::shell::ShellOptions options{
      .state = {.paths = paths, .reachability = &reachability, .uitesting = uitesting},
      .hand_off_to_holder = [&instance] { return instance.try_hand_off(mw::shell::SingleInstance::raise_message()); },
      .cloud_endpoint = cloud_endpoint()};
  QQmlApplicationEngine engine;
  auto shell = std::make_unique<mw::shell::Shell>(std::move(options), engine);
  QObject::connect(&instance, &mw::shell::SingleInstance::raiseRequested, shell.get(),
                   &mw::shell::Shell::bringMainWindowToFront);
  QObject::connect(&instance, &mw::shell::SingleInstance::urlReceived, shell.get(),
                   [&shell](const QString& url) { shell->open_url(url); });
  // Whether closing the last window quits is the shell's: it follows the
  // tray icon.
  QObject::connect(&application, &QCoreApplication::aboutToQuit, shell.get(), [&shell] { shell->will_terminate(); });
  if (!shell->start()) return 1;
  if (link) shell->open_url(*link);

  const int code = QApplication::exec();
  shell->save_unsaved_note();
  // The notebook is let go first; then the daemon takes it over.
  shell.reset();
  // The waits the shell's parts stopped as they went resume through the
  // event loop and end there; without this turn of it their frames would
  // outlive them.
  QCoreApplication::sendPostedEvents();
  if (!uitesting) (void)mw::shell::hand_over_at_quit({.paths = paths});
  return code;
}
