// Opening a notebook from the entry screen and leaving it again. Opening
// always goes through the store's entry state, which opens the back end;
// these handlers choose what to open, report failures and start the file
// indexer over what the notebook covers.

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "core/backend/mapped_files.hpp"
#include "core/config/marblewick_config.hpp"
#include "core/index/indexer.hpp"
#include "core/local/db.hpp"
#include "core/local/lock_holder.hpp"
#include "core/local/note_text.hpp"
#include "core/security/path.hpp"
#include "core/security/url.hpp"
#include "tui/actions/cloud/cloud_notebook.hpp"
#include "tui/actions/open/open.hpp"
#include "tui/actions/prompt_kit.hpp"
#include "tui/actions/settings/exclusions.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"
#include "tui/theme/theme.hpp"
#include "tui/util/log_result.hpp"
#include "tui/util/path_utils.hpp"

namespace mw::tui {
namespace {

// Creates `dir` (with any missing parents) owner-only: it will hold the
// notebook's database and its snapshots.
std::error_code create_data_dir(const std::filesystem::path& dir) {
  std::error_code error;
  if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), error);
  if (error) return error;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
  return {};
}

using actions::prompt_kit::muted_line;

// The git prompt for the step after `done` (the answers so far), whose
// Enter sends the same answers back.
void open_git_prompt(Context& context, const std::vector<std::string>& done, std::string_view initial) {
  std::vector<Line> title;
  if (done.empty()) {
    title = {Line(std::string("Enter the git repository path:")), muted_line("e.g. ~/projects/my-repo")};
  } else {
    title.push_back(muted_line("path: " + done[0]));
    if (done.size() > 1) title.push_back(muted_line("remote: " + done[1]));
    title.emplace_back(std::string());
    title.emplace_back(std::string(done.size() > 1 ? "Enter the git branch:" : "Enter the git remote:"));
  }
  context.prompt = ContextPrompt::with_mask(std::move(title), Action(make<TuiActionKind::OpenGit>(OpenGitStep::after(done))),
                                            initial, std::nullopt, false);
}

// The repository directory for a typed path: canonical, a directory, with
// a ".git" inside.
Result<std::filesystem::path> git_repository(std::string_view typed) {
  auto path = security::validate_path(typed);
  if (!path) return path;
  std::error_code error;
  if (!std::filesystem::is_directory(*path, error)) {
    return std::unexpected(Error::security("git path is not a directory: " + path->string()));
  }
  if (!std::filesystem::exists(*path / ".git", error)) {
    return std::unexpected(Error::security("not a git repository (missing .git): " + path->string()));
  }
  return path;
}

}  // namespace

OpenActions& OpenActions::of(App& app) { return app.opening(); }

Result<void> OpenActions::open_through_entry(EntryEvent event) {
  // Only the entry state opens a notebook: one still open is left first,
  // its texts saved (what cannot be is kept in its recovery file), rather
  // than the event refused by a notebook that does not know it.
  if (p_.store.get_inner()) {
    p_.saves.save(EditorSaves::SaveKind::Ordinary);
    auto said = std::exchange(p_.context.alert_message, std::nullopt);
    return_to_entry();
    Feedback::restore_alert(p_.context, std::move(said));
  }
  // Named in the notebook's lock, so that a program refused it can say by whom.
  local::set_lock_holder(local::LockHolder::TerminalUi);
  auto transition = p_.store.dispatch(mw::Event(std::move(event)));
  if (!transition) return std::unexpected(std::move(transition.error()));
  p_.steps.handle_transition(std::move(*transition));
  return {};
}

void OpenActions::open_files() {
  if (!p_.paths.config_dir) {
    Feedback::alert(p_.context, "Could not determine data directory");
    return;
  }
  const std::filesystem::path& dir = *p_.paths.config_dir;
  std::error_code probe;
  if (!std::filesystem::exists(dir, probe)) {
    if (const std::error_code error = create_data_dir(dir)) {
      Feedback::alert(p_.context, "Failed to create directory: " + error.message());
      return;
    }
  }
  const std::filesystem::path db_path = dir / local::default_database_file;
  if (auto opened = open_through_entry(EntryEvent::OpenSingleFile{.path = db_path.string()}); !opened) {
    const auto* locked = opened.error().fields<error_fields::DatabaseLocked>();
    Feedback::alert(p_.context, locked ? locked->message : "Failed to open files: " + opened.error().display());
    return;
  }
  if (p_.paths.home) initialize_indexer(*p_.paths.home);
}

void OpenActions::open_single_file_prompt(std::string_view initial) {
  p_.context.prompt = ContextPrompt::with_mask(
      {Line(std::string("Enter the path of the notebook database file:")), muted_line("e.g. ~/.marblewick/data.redb")},
      Action(TuiActionKind::OpenSingleFile), initial, std::nullopt, false);
}

void OpenActions::open_single_file() {
  const std::string typed =
      log_none(p_.context.take_prompt_input(), "database path prompt must not be none").value_or(std::string());
  const std::string expanded =
      path_utils::expand_user_home_path(security::trim_white_space(typed), p_.paths.home);
  auto path = security::validate_file_path(expanded);
  if (!path) {
    Feedback::alert(p_.context, "Invalid path: " + path.error().display());
    open_single_file_prompt(typed);
    return;
  }
  const std::string text = path->string();
  p_.context.store_setting("last_db_path", text);
  if (auto opened = open_through_entry(EntryEvent::OpenSingleFile{.path = text}); !opened) {
    Feedback::alert(p_.context, "Failed to open database: " + opened.error().display());
    open_single_file_prompt(typed);
    return;
  }
  if (path->has_parent_path()) initialize_indexer(path->parent_path());
}

void OpenActions::open_git(const OpenGitStep& step) {
  const std::vector<std::string> done = step.answers();
  const std::string typed =
      log_none(p_.context.take_prompt_input(), "prompt must not be none").value_or(std::string());
  const std::string_view trimmed = security::trim_white_space(typed);
  const auto store_answer = [this](std::string_view key, const std::string& value) {
    p_.context.store_setting(key, value);
  };
  const auto stored = [this](std::string_view key) { return p_.context.stored_setting(key).value_or(std::string()); };

  if (done.empty()) {
    auto path = git_repository(path_utils::expand_user_home_path(trimmed, p_.paths.home));
    if (!path) {
      Feedback::alert(p_.context, "Invalid git path: " + path.error().display());
      open_git_prompt(p_.context, done, typed);
      return;
    }
    store_answer("last_git_path", path->string());
    open_git_prompt(p_.context, {path->string()}, stored("last_git_remote"));
    return;
  }
  const bool branch_step = done.size() > 1;
  if (trimmed.empty()) {
    Feedback::alert(p_.context, branch_step ? "Git branch cannot be empty" : "Git remote cannot be empty");
    open_git_prompt(p_.context, done, typed);
    return;
  }
  auto name = branch_step ? security::validate_git_branch(trimmed) : security::validate_git_remote(trimmed);
  if (!name) {
    Feedback::alert(p_.context, (branch_step ? "Invalid branch: " : "Invalid remote: ") + name.error().display());
    open_git_prompt(p_.context, done, typed);
    return;
  }
  if (!branch_step) {
    store_answer("last_git_remote", *name);
    open_git_prompt(p_.context, {done[0], *name}, stored("last_git_branch"));
    return;
  }
  store_answer("last_git_branch", *name);
  // Standard error is hidden behind the screen: a failed open is the alert,
  // and a notebook that did not open gets no indexer.
  if (auto opened = open_through_entry(EntryEvent::OpenGit{.path = done[0], .remote = done[1], .branch = *name});
      !opened) {
    Feedback::alert(p_.context, opened.error().display());
    return;
  }
  initialize_indexer(done[0]);
}

void OpenActions::open_advanced_instant() {
  if (p_.store.get_inner() &&
      !p_.saves.save_before_leaving("Leave anyway? (y/n)", TuiAction(TuiActionKind::OpenInstantLeavingUnsaved))) {
    return;
  }
  open_instant();
}

void OpenActions::open_instant() {
  // The store opens a notebook from its entry state only; what the last
  // save said stays said.
  if (p_.store.get_inner()) {
    auto said = std::exchange(p_.context.alert_message, std::nullopt);
    return_to_entry();
    Feedback::restore_alert(p_.context, std::move(said));
  }
  p_.context.screen = Screen::Entry;
  // Standard error is hidden behind the screen: the failure is the alert.
  if (auto opened = open_through_entry(EntryEvent::OpenMemory{}); !opened) {
    Feedback::alert(p_.context, opened.error().display());
  }
}

void OpenActions::initialize_indexer(const std::filesystem::path& root) {
  // The notes folder, where the notebook makes its notes, is watched: an
  // edit another program makes to an open note reaches its editor.
  mw::config::MarblewickConfig config;
  const auto notes = path_utils::effective_notes_directory_path(p_.context.notes_directory, p_.paths.home,
                                                                p_.paths.config_dir);
  std::error_code error;
  if (notes && std::filesystem::is_directory(*notes, error)) config.settings.roots.push_back(notes->string());
  // So are the folders and files the user's marblewick.toml tracks, with
  // its exclusions; one that is gone would stop the watch of all the rest.
  if (auto user = actions::settings::user_config_path(p_.paths); user && std::filesystem::exists(*user, error)) {
    auto read = mw::config::MarblewickConfig::from_file(*user);
    if (!read) {
      p_.feedback.set_status("Not watching what " + display_path(*user) + " tracks: " + read.error().display());
    } else {
      for (const auto& root : read->root_directories(user->parent_path(), p_.paths)) {
        if (std::filesystem::exists(root, error)) config.settings.roots.push_back(display_path(root));
      }
      config.settings.exclude = read->settings.exclude;
    }
  }
  auto created = Indexer::create(std::move(config), root, p_.paths, local::note_file_writer(), p_.clock);
  if (!created) {
    p_.feedback.set_status("Could not initialize file indexer: " + created.error().display());
    return;
  }
  // The notebook's own files keep their notes' ids against copies found beside them.
  CoreBackend* backend = p_.store.backend();
  if (auto started = (*created)->start(backend ? mapped_note_files(*backend) : std::vector<std::filesystem::path>{});
      !started) {
    p_.feedback.set_status("Indexer started but watcher failed: " + started.error().display());
  }
  p_.indexer = std::move(*created);
  if (backend) backend->set_file_index(p_.indexer->index());
}

void OpenActions::return_to_entry() {
  p_.context.screen = Screen::Entry;
  p_.context.entry = EntryContext{};
  p_.context.entry.list.select(0);

  NotebookContext fresh;
  fresh.note_display_mode = p_.context.notebook.note_display_mode;
  fresh.show_workspaces_section = p_.context.notebook.show_workspaces_section;
  fresh.workspaces_collapsed = p_.context.notebook.workspaces_collapsed;
  fresh.notes_directory = p_.context.notebook.notes_directory;
  fresh.show_line_numbers = p_.context.show_line_numbers;
  p_.context.notebook = std::move(fresh);

  // Discovery starts in the home folder again, as at start.
  p_.context.discovery = DiscoveryContext::starting_in(p_.context.home);
  const Screen settings_origin = Screen::Entry;
  p_.context.settings = SettingsContext{};
  p_.context.settings.origin = settings_origin;
  p_.context.settings.signed_in = p_.context.auth_state.user.has_value();

  p_.context.quit_menu.reset();
  p_.context.confirm.reset();
  p_.context.info_dialog.reset();
  p_.context.prompt.reset();
  p_.context.version_history.reset();
  p_.context.devices_dialog.reset();
  p_.context.conflict_dialog.reset();
  p_.context.duplicate_id_dialog.reset();
  p_.context.add_method_dialog.reset();
  p_.context.exclusion_dialog.reset();
  p_.context.orphaned_paths_dialog.reset();
  p_.context.parse_error_dialog.reset();
  p_.context.obsidian_import.reset();
  p_.context.mirrors_dialog.reset();
  p_.context.ping_response_dialog.reset();
  p_.context.ping_notifications_dialog.reset();
  p_.context.account_menu.reset();
  p_.context.bug_report_dialog.reset();
  p_.context.auth_dialog.reset();
  p_.context.github_auth_dialog.reset();
  p_.context.teams_dialog.reset();
  p_.context.team_detail_dialog.reset();
  p_.context.invitations_dialog.reset();
  p_.context.share_to_team_dialog.reset();
  p_.context.shared_workspaces_dialog.reset();
  p_.context.note_picker_dialog.reset();
  p_.context.theme_selector.reset();
  p_.context.show_help = false;
  p_.context.show_editor_keymap = false;
  p_.context.vim_keymap.reset();
  p_.context.close_encryption_flow();

  p_.context.alert_message.reset();
  p_.context.status_message.reset();
  p_.context.last_saved_at.reset();
  p_.context.last_edit_at.reset();
  p_.realtime_enabled = false;
  p_.realtime_status = RealtimeStatus{};
  p_.last_realtime_health_check.reset();

  // ---- the cloud notebook ----
  p_.context.last_sync.reset();
  // A reconnect under way uses the back end about to go.
  p_.cloud->join_realtime_reconnect();
  // ---- end of the cloud notebook ----

  if (CoreBackend* backend = p_.store.backend()) backend->set_file_index(nullptr);
  p_.indexer.reset();
  p_.store.return_to_entry();
}

// ---- a proxy server's notebook ----

namespace {

// The token prompt for `url`, empty and masked; its Enter carries the URL.
void open_proxy_token_prompt(Context& context, const std::string& url) {
  const TuiAction next = make<TuiActionKind::OpenProxy>(url);
  context.prompt = ContextPrompt::with_mask({Line(std::string("Enter the authentication token (optional):")),
                                             muted_line("Leave empty to connect without a token."),
                                             muted_line("Servers without authentication accept empty tokens.")},
                                            Action(next), std::nullopt, U'*', false);
}

}  // namespace

void OpenActions::open_proxy_url_prompt(std::string_view initial) {
  p_.context.prompt = ContextPrompt::with_mask(
      {Line(std::string("Enter the proxy server URL:")), muted_line("e.g. http://127.0.0.1:4000")},
      Action(TuiActionKind::OpenProxy), initial, std::nullopt, false);
}

void OpenActions::open_proxy(const std::optional<std::string>& step) {
  if (!step) {
    const std::string typed =
        log_none(p_.context.take_prompt_input(), "proxy url must not be none").value_or(std::string());
    // A server of the user's own: this machine and their network are where
    // such servers live (the prompt's own example is 127.0.0.1). Whether a
    // token may go there is the client's check once the token is known.
    auto url = security::validate_endpoint_url(typed, false);
    if (!url) {
      Feedback::alert(p_.context, "Invalid URL: " + url.error().display());
      open_proxy_url_prompt(typed);
      return;
    }
    p_.context.store_setting("last_proxy_url", *url);
    open_proxy_token_prompt(p_.context, *url);
    return;
  }
  const std::string& url = *step;
  const std::optional<SecretString> typed = log_none(p_.context.take_prompt_secret(), "proxy token must not be none");
  std::optional<SecretString> token;
  if (typed) {
    const std::string_view trimmed = security::trim_white_space(typed->expose());
    if (!trimmed.empty()) token = SecretString::copy_of(trimmed);
  }
  chosen_server_.reset();
  if (p_.store.get_inner() &&
      !p_.saves.save_before_leaving("Leave anyway? (y/n)", TuiAction(TuiActionKind::OpenProxyLeavingUnsaved))) {
    // What could not be saved is kept in its recovery file; the question's
    // yes goes on to the server.
    chosen_server_ = ChosenServer{.url = url, .token = std::move(token)};
    return;
  }
  connect_proxy(url, std::move(token));
}

void OpenActions::open_proxy_leaving_unsaved() {
  auto chosen = std::exchange(chosen_server_, std::nullopt);
  if (!chosen) return;
  connect_proxy(chosen->url, std::move(chosen->token));
}

void OpenActions::connect_proxy(const std::string& url, std::optional<SecretString> token) {
  // The store opens the server's from the entry state, as at a fresh start;
  // what the notebook's last save said stays said.
  if (p_.store.get_inner()) {
    auto said = std::exchange(p_.context.alert_message, std::nullopt);
    return_to_entry();
    Feedback::restore_alert(p_.context, std::move(said));
  }
  if (auto opened = open_through_entry(EntryEvent::OpenProxy{.url = url, .token = std::move(token)}); !opened) {
    Feedback::alert(p_.context, opened.error().display());
    open_proxy_token_prompt(p_.context, url);
  }
}

void OpenActions::open_advanced_proxy() {
  // An open notebook stays open behind the prompts until the server is
  // chosen.
  if (!p_.store.get_inner()) p_.context.screen = Screen::Entry;
  open_proxy_url_prompt(p_.context.stored_setting("last_proxy_url").value_or(std::string()));
  // The last server is offered selected: Enter takes it, a URL typed or
  // pasted replaces it, and a move starts editing it.
  p_.context.prompt->text_area().select_all();
}

// ---- end of a proxy server's notebook ----

}  // namespace mw::tui
