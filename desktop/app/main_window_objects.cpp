/*
 * Builds the main window's objects in dependency order, joins them with callbacks and Qt
 * connections, and hands them to QML as context properties. Later objects are given bare pointers
 * or references to earlier ones, so both the order of construction and the order of the members
 * matter. Application-wide announcements arrive as signals and are passed on to the view model,
 * the note actions and the rows' names. Without a cloud manager the session and feedback objects
 * stay null, and what is built on them gets null or an empty function.
 */
#include "desktop/app/main_window_objects.hpp"

#include <QObject>
#include <QQmlContext>
#include <QString>

#include <string>
#include <utility>

#include "core/platform/clock.hpp"
#include "core/platform/subprocess.hpp"
#include "core/platform/url_opener.hpp"
#include "desktop/app/log.hpp"
#include "desktop/services/client_manager.hpp"
#include "desktop/views/tree/rows/note_names.hpp"
#include "desktop/views/tree/rows/sync_marks.hpp"

namespace mw::shell {
namespace {

// The About pane's update server: the session's project, as the window's
// own check asks.
std::function<std::optional<std::string>()> project_url_of(const AccountSessionsCloud* sessions) {
  // No session object gives an empty function, not one that returns nothing, so a caller has to
  // test the function itself before calling it.
  if (sessions == nullptr) return {};
  return [sessions] { return sessions->project_url(); };
}

// The account menu's sign-out, as the Account pane's: the cloud session
// first, then the state.
QCoro::Task<bool> signed_out_of(SettingsCloudAccount& account) {
  // The coroutine keeps only a reference to the account across this wait, so the account must live
  // until the sign-out has finished. A failure is logged here and reaches the caller just as
  // false.
  auto ended = co_await account.sign_out();
  if (!ended) shell_log().warn("Sign-out failed: {}", ended.error().description());
  co_return ended.has_value();
}

// The account's device service takes the cloud's row as this machine's,
// so that a sign-out deregisters it.
std::function<void(const std::string&)> device_registered_in(AccountServices* accounts) {
  if (accounts == nullptr) return {};
  return [accounts](const std::string& id) { accounts->devices().adopt_current_device(id); };
}

}  // namespace

std::string product_site() {
  constexpr const char* default_product_site = "https://marblewick.app";
  const QString named = qEnvironmentVariable("MARBLEWICK_WEBSITE_URL");
  // An unset variable and one set to an empty string both read as empty, so either gives the
  // default. Another value is passed on unchanged, a trailing slash included.
  return named.isEmpty() ? std::string(default_product_site) : named.toStdString();
}

// Members are initialised in the order the class declares them, so runner_ must stay declared
// above url_opener_, whose construction dereferences it.
MainWindowObjects::MainWindowObjects(MainWindowParts parts)
    : runner_(std::make_unique<platform::SystemProcessRunner>()),
      url_opener_(std::make_unique<platform::XdgUrlOpener>(*runner_)) {
  using namespace views::main_window;
  state::AppState& state = parts.state;
  AppSignals& announcements = parts.announcements;
  WindowRegistry& windows = parts.windows;

  // A changed choice goes out as an application-wide announcement, which the connections further
  // down bring back to content_ and to the rows' names.
  display_preferences_ = std::make_unique<views::sheets::NoteDisplayPreferences>(
      parts.preferences,
      [&announcements](const QString& id) { emit announcements.noteDisplayPreferenceDidChange(id); });
  if (parts.cloud != nullptr) sessions_ = std::make_unique<AccountSessionsCloud>(*parts.cloud);

  settings_account_ = std::make_unique<SettingsCloudAccount>(
      state, sessions_.get(), parts.accounts != nullptr ? &parts.accounts->auth() : nullptr);
  content_ = std::make_unique<ContentViewModel>(
      state, state.core(), sessions_.get(),
      ContentViewOptions{.url_opener = url_opener_.get(),
                         .product_site = product_site(),
                         .pings = parts.pings,
                         .sign_out = [account = settings_account_.get()] { return signed_out_of(*account); },
                         .device_registered = device_registered_in(parts.accounts)});
  // Captures the registry itself, not this constructor's local name for it, so the copies given to
  // the toolbar, the note actions and the settings panes stay good as long as the registry lives.
  auto open_window = [&windows](const QString& id) { windows.open(id); };
  creation_ = std::make_unique<CreationFlows>(state, state.core());
  toolbar_ = std::make_unique<ToolbarFilters>(
      state, platform::machine_clock(), open_window,
      [content = content_.get()](int tab) { content->openSettings(tab); }, *creation_);
  alerts_ = std::make_unique<MainWindowAlerts>(
      state, [content = content_.get()] { content->set_show_conflict_resolution(true); });
  note_actions_ = std::make_unique<NoteActions>(
      state, open_window, [content = content_.get()] { content->bump_tree_refresh(); }, display_preferences_.get());
  sidebar_tree_ = std::make_unique<SidebarTreeHost>(state, *note_actions_, display_preferences_.get());
  detail_ = std::make_unique<DetailEditorHost>(state, *note_actions_, parts.preferences,
                                               state.paths().config_dir.value_or(std::filesystem::path()));
  // A save's conflict is told; the conflict screen opens when the user asks.
  note_actions_->set_conflict_met(
      [alerts = alerts_.get()](const std::string& note_name) { alerts->save_conflict_met(note_name); });
  alerts_->set_on_sign_in([content = content_.get()] { content->show_settings_requested(); });
  // A session the cloud ended leaves the account signed out everywhere in
  // the window, its stored tokens too, so that Sign In starts afresh.
  QObject::connect(&state, &state::AppState::cloudSessionEndedChanged, content_.get(),
                   [&state, content = content_.get(), manager = parts.cloud] {
                     // The signal tells of a change in either direction. When the flag goes back
                     // to false the handler stops here, leaving the account and its stored tokens
                     // alone.
                     if (!state.cloud_session_ended()) return;
                     content->account_signed_out();
                     if (manager != nullptr) (void)manager->clear_session();
                   });
  // "Reload" shows the note as read again, over the editor's unsaved edits.
  alerts_->set_on_note_reloaded([detail = detail_.get()](const std::string& note_id) {
    views::editor::NoteEditorController* editor = detail->controller();
    // The ids are compared because the editor may have moved on: if note A was reloaded while the
    // editor shows B, loading here would drop B's unsaved edits.
    if (editor != nullptr && editor->current_note().id == note_id) editor->load_content();
  });
  if (parts.cloud != nullptr) feedback_ = std::make_unique<services::FeedbackService>(*parts.cloud);
  // Shares settings_account_ with the account menu, so both sign out through one object. feedback_
  // has to be made before this, since its pointer is read now.
  settings_panes_ = std::make_unique<SettingsPanes>(
      SettingsPanesParts{.state = state,
                         .preferences = parts.preferences,
                         .url_opener = *url_opener_,
                         .product_site = product_site(),
                         .feedback = feedback_.get(),
                         .open_window = open_window,
                         .cloud_account = *settings_account_,
                         .signed_out = [content = content_.get()] { content->account_signed_out(); },
                         .open_conflicts = [content = content_.get()] { content->set_show_conflict_resolution(true); },
                         .clock = platform::machine_clock(),
                         .project_url = project_url_of(sessions_.get())});

  // The application's announcements, as the window answers them.
  ContentViewModel* content = content_.get();
  QObject::connect(&announcements, &AppSignals::showSettings, content, &ContentViewModel::show_settings_requested);
  QObject::connect(&announcements, &AppSignals::versionHistoryRequested, note_actions_.get(),
                   &NoteActions::open_version_history);
  QObject::connect(&announcements, &AppSignals::noteDisplayPreferenceDidChange, content,
                   &ContentViewModel::note_display_preference_changed);
  QObject::connect(&announcements, &AppSignals::noteTagsDidChange, content, &ContentViewModel::note_tags_changed);
  QObject::connect(&announcements, &AppSignals::noteWorkspacesDidChange, content,
                   &ContentViewModel::note_workspaces_changed);
  // The rows' names follow the same choices the alias sheet writes.
  views::tree::NoteNames::shared().set_preferences(display_preferences_.get());
  QObject::connect(&announcements, &AppSignals::noteDisplayPreferenceDidChange, &views::tree::NoteNames::shared(),
                   &views::tree::NoteNames::preferenceChanged);

  // The rows mark the notes whose sync was given up and dismissed.
  views::tree::SyncMarks::shared().set_source(
      [&state](const std::string& note_id) { return state.is_note_left_unsynced(note_id); });
  QObject::connect(&state, &state::AppState::leftUnsyncedNotesChanged, &views::tree::SyncMarks::shared(),
                   &views::tree::SyncMarks::refresh);

  // The tree is built anew for every new identity, with the window's
  // search text, filter and file-name choice.
  SidebarTreeHost* tree = sidebar_tree_.get();
  QObject::connect(content, &ContentViewModel::treeRefreshIdChanged, tree, &SidebarTreeHost::rebuild);
  // Naming the tree as the context ends the connection when the tree is destroyed. The bare
  // pointers in the handler are then never used, although content_ outlives the tree.
  QObject::connect(content, &ContentViewModel::searchTextChanged, tree,
                   [tree, content] { tree->set_search_text(content->search_text()); });
  QObject::connect(content, &ContentViewModel::showFileNameChanged, tree,
                   [tree, content] { tree->set_show_file_name(content->show_file_name()); });
  QObject::connect(toolbar_.get(), &ToolbarFilters::filterChanged, tree,
                   [tree, toolbar = toolbar_.get()] { tree->set_filter(toolbar->filter()); });
  // With the connection above, this keeps the filter the same on both sides. One side must stay
  // quiet when handed a filter it already has, or the two would signal each other without end.
  QObject::connect(tree, &SidebarTreeHost::treeFilterChanged, toolbar_.get(),
                   [tree, toolbar = toolbar_.get()] { toolbar->follow_tree_filter(tree->filter()); });
  // The connection carries only later changes, so the starting choice is handed over once by hand.
  tree->set_show_file_name(content->show_file_name());
}

// The two shared objects are not owned here, yet one was given a pointer to display_preferences_
// and the other a function that captures the state. Both are cleared before any member goes, so
// that neither is left with something already destroyed.
MainWindowObjects::~MainWindowObjects() {
  views::tree::NoteNames::shared().set_preferences(nullptr);
  views::tree::SyncMarks::shared().set_source(nullptr);
  // The editor and the tree call the actions; they go first.
  detail_.reset();
  // The remaining members go in reverse order of declaration, settings_panes_ first and runner_
  // last.
  sidebar_tree_.reset();
}

// The context does not take ownership, so these objects must outlive the QML that uses them. Each
// string has to match the name the QML reads; nothing checks this at compile time.
void MainWindowObjects::set_on(QQmlContext& context) {
  context.setContextProperty(QStringLiteral("contentView"), content_.get());
  context.setContextProperty(QStringLiteral("mainToolbar"), toolbar_.get());
  context.setContextProperty(QStringLiteral("creationFlows"), creation_.get());
  context.setContextProperty(QStringLiteral("mainAlerts"), alerts_.get());
  context.setContextProperty(QStringLiteral("noteActions"), note_actions_.get());
  context.setContextProperty(QStringLiteral("sidebarTree"), sidebar_tree_.get());
  context.setContextProperty(QStringLiteral("noteDetail"), detail_.get());
  context.setContextProperty(QStringLiteral("settingsPanes"), settings_panes_.get());
}

void MainWindowObjects::cloud_configured() {
  if (sessions_) sessions_->cloud_configured();
}

}  // namespace mw::shell
