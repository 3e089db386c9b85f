// Opening a notebook from the entry screen and leaving it again. Opening
// always goes through the store's entry state, which opens the back end;
// these handlers choose what to open, report failures and start the file
// indexer over what the notebook covers.

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "core/config/marblewick_config.hpp"
#include "core/index/indexer.hpp"
#include "core/local/db.hpp"
#include "tui/app/app.hpp"
#include "tui/util/log_result.hpp"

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

}  // namespace

Result<void> App::open_through_entry(EntryEvent event) {
  auto transition = store.dispatch(mw::Event(std::move(event)));
  if (!transition) return std::unexpected(std::move(transition.error()));
  handle_transition(std::move(*transition));
  return {};
}

void App::handle_open_files() {
  if (!services.paths.config_dir) {
    context.alert_message = "Could not determine data directory";
    return;
  }
  const std::filesystem::path& dir = *services.paths.config_dir;
  std::error_code probe;
  if (!std::filesystem::exists(dir, probe)) {
    if (const std::error_code error = create_data_dir(dir)) {
      context.alert_message = "Failed to create directory: " + error.message();
      return;
    }
  }
  const std::filesystem::path db_path = dir / local::default_database_file;
  if (auto opened = open_through_entry(EntryEvent::OpenSingleFile{.path = db_path.string()}); !opened) {
    const auto* locked = opened.error().fields<error_fields::DatabaseLocked>();
    context.alert_message = locked ? locked->message : "Failed to open files: " + opened.error().display();
    return;
  }
  if (services.paths.home) initialize_indexer(*services.paths.home);
}

void App::handle_open_advanced_instant() {
  context.screen = Screen::Entry;
  (void)log_err(open_through_entry(EntryEvent::OpenMemory{}));
}

void App::initialize_indexer(const std::filesystem::path& root) {
  auto created = Indexer::create(mw::config::MarblewickConfig{}, root, services.paths, clock());
  if (!created) {
    set_status("Could not initialize file indexer: " + created.error().display());
    return;
  }
  if (auto started = (*created)->start(); !started) {
    set_status("Indexer started but watcher failed: " + started.error().display());
  }
  indexer = std::move(*created);
  if (CoreBackend* backend = store.backend()) backend->set_file_index(indexer->index());
}

void App::handle_return_to_entry() {
  context.screen = Screen::Entry;
  context.entry = EntryContext{};
  context.entry.list.select(0);

  NotebookContext fresh;
  fresh.note_display_mode = context.notebook.note_display_mode;
  fresh.show_workspaces_section = context.notebook.show_workspaces_section;
  fresh.workspaces_collapsed = context.notebook.workspaces_collapsed;
  fresh.notes_directory = context.notebook.notes_directory;
  fresh.show_line_numbers = context.show_line_numbers;
  context.notebook = std::move(fresh);

  context.discovery = DiscoveryContext{};
  const Screen settings_origin = Screen::Entry;
  context.settings = SettingsContext{};
  context.settings.origin = settings_origin;
  context.settings.signed_in = context.auth_state.user.has_value();

  context.quit_menu.reset();
  context.confirm.reset();
  context.info_dialog.reset();
  context.prompt.reset();
  context.version_history.reset();
  context.devices_dialog.reset();
  context.conflict_dialog.reset();
  context.duplicate_id_dialog.reset();
  context.add_method_dialog.reset();
  context.exclusion_dialog.reset();
  context.orphaned_paths_dialog.reset();
  context.parse_error_dialog.reset();
  context.obsidian_import.reset();
  context.mirrors_dialog.reset();
  context.ping_response_dialog.reset();
  context.ping_notifications_dialog.reset();
  context.account_menu.reset();
  context.bug_report_dialog.reset();
  context.auth_dialog.reset();
  context.github_auth_dialog.reset();
  context.teams_dialog.reset();
  context.team_detail_dialog.reset();
  context.invitations_dialog.reset();
  context.share_to_team_dialog.reset();
  context.shared_workspaces_dialog.reset();
  context.note_picker_dialog.reset();
  context.theme_selector.reset();
  context.show_help = false;
  context.show_editor_keymap = false;
  context.vim_keymap.reset();
  context.close_encryption_flow();

  context.alert_message.reset();
  context.status_message.reset();
  context.last_saved_at.reset();
  context.last_edit_at.reset();
  realtime_enabled = false;
  realtime_status = RealtimeStatus{};
  last_realtime_health_check.reset();

  if (CoreBackend* backend = store.backend()) backend->set_file_index(nullptr);
  indexer.reset();
  store.return_to_entry();
}

}  // namespace mw::tui
