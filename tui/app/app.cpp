/*
 * Builds the App and holds its process-level defaults. `with_settings` fills in the services the
 * caller left out, constructs the App, then copies the settings into the context and the notebook
 * before the handler objects are started. Opening a link and copying text fall back to system
 * helpers that are made on first use. Failures are written to the log, and a log that cannot be
 * written is itself reported on screen.
 */
#include "tui/app/app.hpp"

#include <utility>

#include "core/daemon/daemon_files.hpp"
#include "core/index/indexer.hpp"
#include "core/platform/clipboard.hpp"
#include "core/platform/environment.hpp"
#include "core/platform/subprocess.hpp"
#include "core/platform/url_opener.hpp"
#include "tui/app/services.hpp"
#include "tui/logger/logger.hpp"
#include "tui/util/path_utils.hpp"

#ifndef MW_SUPABASE_DEFAULT_URL
// A build may define either macro; otherwise it is empty, and `with_settings` turns an empty URL
// into no backend at all.
#define MW_SUPABASE_DEFAULT_URL ""
#endif
#ifndef MW_SUPABASE_DEFAULT_ANON_KEY
#define MW_SUPABASE_DEFAULT_ANON_KEY ""
#endif

namespace mw::tui {

namespace config {
// Exact match only: "filename" stays, while "Filename", an empty string or anything unknown
// becomes "alias".
std::string normalize_note_display_mode(std::string_view mode) { return mode == "filename" ? "filename" : "alias"; }
}  // namespace config

std::string_view builtin_backend_url() noexcept { return MW_SUPABASE_DEFAULT_URL; }
std::string_view builtin_backend_key() noexcept { return MW_SUPABASE_DEFAULT_ANON_KEY; }

std::uint8_t RealtimeStatus::indicator() const noexcept {
  switch (state) {
    case State::Unknown:
      return 0;
    case State::Connected:
      return 1;
    case State::Disconnected:
      return 2;
    case State::Reconnecting:
      return 3;
  }
  // Covers a value outside the enumerators, shown like Unknown.
  return 0;
}

namespace {

bool daemon_pid_file_locked(const platform::UserPaths& paths) {
  // No path for the pid file counts as not running.
  const auto pid_file = daemon::pid_file_path(paths);
  return pid_file && daemon::is_running(*pid_file);
}

}  // namespace

// Members are initialised in the order the class declares them, not the order written here. The
// store reads `services`, so `services` has to be declared before it. Each factory receives an App
// still under construction and may use only the members initialised before its own.
App::App(AppSettings settings_in, AppServices services_in)
    : services(std::move(services_in)),
      store(services.openers),
      settings(std::move(settings_in)),
      tags_(make_tag_actions(*this)),
      workspaces_(make_workspace_actions(*this)),
      github_link_(make_github_link_actions(*this)),
      pings_(make_ping_actions(*this)),
      mirrors_(make_mirror_actions(*this)),
      version_history_(make_version_history_actions(*this)),
      bug_report_(make_bug_report_actions(*this)),
      terminal_panel_(make_terminal_panel_actions(*this)),
      opening_(make_open_actions(*this)),
      directories_(make_directory_actions(*this)),
      notes_(make_note_actions(*this)),
      vault_import_(make_vault_import_actions(*this)),
      discovery_(make_discovery_actions(*this)),
      cloud_(make_cloud_notebook_actions(*this)),
      teams_(make_team_actions(*this)),
      updates_(make_update_actions(*this)),
      account_(make_account_actions(*this)),
      settings_screen_(make_settings_actions(*this)) {}

App::~App() {
  // Destroying a std::thread that is still joinable ends the process, so closing the App waits for
  // a running sync to finish.
  if (sync_worker_.joinable()) sync_worker_.join();
}

std::optional<Note> App::current_note() const {
  const NotebookContext& notebook = context.notebook;
  // An open tab wins over the highlighted tree row. The index is checked against the tab count:
  // with two tabs, an active index of 2 is ignored and the row decides. A directory row yields no
  // note. The caller gets a copy, so later edits to it do not reach the tab or the tree.
  if (notebook.active_tab && *notebook.active_tab < notebook.tabs.size())
    return notebook.tabs[*notebook.active_tab].note;
  if (const TreeItem* row = notebook.selected_item()) {
    if (const Note* note = row->note()) return *note;
  }
  return std::nullopt;
}

std::unique_ptr<App> App::with_settings(AppSettings settings, AppServices services) {
  // Defaults go in before `services` is moved into the App, whose members are built from it in the
  // constructor.
  if (!services.environment) services.environment = platform::process_environment;
  if (!services.daemon_running) {
    // Captures its own copy of the paths, because the local `services` is moved from right after.
    services.daemon_running = [paths = services.paths] { return daemon_pid_file_locked(paths); };
  }
  std::unique_ptr<App> app(new App(std::move(settings), std::move(services)));
  App& a = *app;
  // A reference, not a copy: once the display mode is normalised in `a.settings` below, later
  // reads through `s` see the normalised value.
  const AppSettings& s = a.settings;
  const auto& home = a.services.paths.home;
  Context& c = a.context;

  c.settings_store = a.services.settings_store;
  c.clock = a.services.clock;
  c.home = home;
  c.discovery = DiscoveryContext::starting_in(home);

  // The environment overrides the built-in URL, even with an empty value, which the next step
  // turns into no backend.
  a.backend_url = a.services.environment("SUPABASE_URL").value_or(std::string(builtin_backend_url()));
  // A build configured without a backend has an empty one: no backend.
  if (a.backend_url->empty()) a.backend_url.reset();
  a.backend_key = a.services.environment("SUPABASE_ANON_KEY").value_or(std::string(builtin_backend_key()));

  // The fallbacks capture the App by reference. It lives on the heap, so its address holds when
  // the returned unique_ptr is moved.
  a.open_url = a.services.open_url ? a.services.open_url
                                   : OpenUrl([&a](std::string_view url) { return a.default_open_url(url); });
  a.copy_to_clipboard =
      a.services.copy_to_clipboard
          ? a.services.copy_to_clipboard
          : CopyToClipboard([&a](std::string_view text) { return a.default_copy_to_clipboard(text); });

  c.show_line_numbers = s.show_line_numbers;
  c.show_editor_toolbar = s.show_editor_toolbar;
  c.auto_sync = s.auto_sync;
  c.settings_sync_enabled = s.settings_sync_enabled;
  c.ping_enabled = s.ping_enabled;
  c.discovery_show_all_files = s.discovery_show_all_files;
  c.auto_start_daemon = s.auto_start_daemon;
  c.autosave_enabled = s.autosave_enabled;
  c.autosave_duration = s.autosave_duration;
  c.mirror_auto_sync = s.mirror_auto_sync;
  c.git_remote = s.last_git_remote;
  c.git_branch = s.last_git_branch;
  c.discovery_default_path = path_utils::expand_user_home_path(s.discovery_default_path, home);
  // An empty path leaves discovery starting in the home directory, as set above.
  if (!c.discovery_default_path.empty()) c.discovery.set_search_path(c.discovery_default_path);
  c.notes_directory = path_utils::expand_user_home_path(s.notes_directory, home);
  a.settings.note_display_mode = config::normalize_note_display_mode(s.note_display_mode);
  // The notebook keeps its own copy of several settings the context also holds, such as this
  // directory, line numbers and display mode. Both have to be written whenever one changes.
  c.notebook.notes_directory = c.notes_directory;
  c.notebook.data_dir = a.services.paths.config_dir;
  c.notebook.show_line_numbers = s.show_line_numbers;
  c.note_display_mode = config::normalize_note_display_mode(s.note_display_mode);
  c.notebook.note_display_mode = c.note_display_mode;
  c.show_workspaces_section = s.show_workspaces_section;
  c.notebook.show_workspaces_section = s.show_workspaces_section;
  c.terminal.enabled = s.terminal_enabled;
  c.terminal.position = s.terminal_position;
  c.terminal.size = s.terminal_size;

  // Asked once, at start: the flag is a snapshot and does not follow the daemon by itself.
  c.daemon_running = a.services.daemon_running();
  // Last, so the handler objects start with the context already filled.
  start_handler_objects(a, s.mirror_auto_sync);
  return app;
}

Result<void> App::default_open_url(std::string_view url) {
  // Shared with default_copy_to_clipboard(): whichever runs first makes the runner, and it must
  // exist before the opener built on it.
  if (!process_runner_) process_runner_ = std::make_unique<platform::SystemProcessRunner>();
  if (!url_opener_) url_opener_ = std::make_unique<platform::XdgUrlOpener>(*process_runner_);
  return url_opener_->open_url(url);
}

Result<void> App::default_copy_to_clipboard(std::string_view text) {
  if (!process_runner_) process_runner_ = std::make_unique<platform::SystemProcessRunner>();
  if (!clipboard_) {
    // OSC 52 goes out through the terminal the current pass draws on.
    clipboard_ = std::make_unique<platform::SystemClipboard>(
        *process_runner_, platform::clipboard_route_from_environment(), [this](std::string sequence) {
          // Looked up at the moment of writing, not when the clipboard is made, because the
          // clipboard is kept across passes. With no terminal the sequence is dropped.
          if (terminal_ == nullptr) return;
          if (auto written = terminal_->backend().write(sequence); !written) {
            // The callback returns nothing, so a failed write cannot come back through copy_text()
            // and is reported through the context.
            context.report_background_failure("Clipboard not reached: " + written.error().display());
          }
        });
  }
  return clipboard_->copy_text(text);
}

void App::set_status(std::string text) { context.status_message.emplace(std::move(text), clock().wall_now()); }

void App::log(std::string_view line) {
  if (services.settings_store == nullptr) return;
  if (auto logged = logger::log(*services.settings_store, line); !logged) {
    // Said once in an alert, then on the status line: a log that cannot be
    // written fails at every line.
    std::string said = "Log not written: " + logged.error().display();
    // The flag is set only when the alert is really shown. If another alert is up at the first
    // failure, that one goes to the status line and the alert waits for a later failure; after it,
    // all go to the status line.
    if (!log_failure_said_ && !context.alert_message) {
      log_failure_said_ = true;
      Feedback::alert(context, std::move(said));
    } else {
      set_status(std::move(said));
    }
  }
}

void App::report_error(std::string message) {
  // Logged before the alert takes the string by move; the other way round the log would get a
  // moved-from message.
  log(message);
  Feedback::alert(context, std::move(message));
}

}  // namespace mw::tui
