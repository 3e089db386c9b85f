#include <memory>

#include "core/daemon/service.hpp"
#include "core/encryption/key_file.hpp"
#include "core/platform/service_manager.hpp"
#include "core/platform/subprocess.hpp"
#include "tui/actions/encryption/encryption.hpp"
#include "tui/actions/labels.hpp"
#include "tui/actions/settings/app_settings.hpp"
#include "tui/actions/settings/exclusions.hpp"
#include "tui/app/app.hpp"

// The App's settings and encryption handlers over the logic beside them.

namespace mw::tui {
namespace {

namespace s = actions::settings;

// What the settings actions reach: the Context, the settings store, the
// tree and the daemon's service.
}  // namespace

s::SettingsEnvironment SettingsActions::environment() const {
  return {.context = context_,
          .store = settings_store_,
          .backend_open = store_.backend() != nullptr,
          .push_settings = push_settings_,
          .refresh_tree = [this] { actions::refresh_tree_rows(store_, context_.notebook); },
          .daemon_service = [this](bool install) -> Result<void> {
            // systemctl --user, as the daemon's own service commands run it.
            platform::SystemProcessRunner runner;
            platform::SystemdUserServiceManager manager(runner);
            const auto sources = daemon::DaemonBinarySources::from_process();
            const daemon::DaemonService service{manager, paths_, sources};
            return install ? service.install() : service.uninstall();
          }};
}

SettingsActions& SettingsActions::of(App& app) { return app.settings_screen(); }

Screen SettingsActions::settings_origin_for_state() const {
  switch (context_.screen) {
    case Screen::Entry:
    case Screen::Notebook:
      return context_.screen;
    case Screen::Settings:
      return context_.settings.origin;
    case Screen::Discovery:
      switch (context_.discovery.source) {
        case DiscoverySource::Entry:
          return Screen::Entry;
        case DiscoverySource::Notebook:
          return Screen::Notebook;
        case DiscoverySource::Settings:
          return context_.settings.origin;
      }
  }
  return Screen::Entry;
}

void SettingsActions::open_settings_at_section(std::uint8_t section, Screen origin, std::optional<std::size_t> row) {
  SettingsContext& s = context_.settings;
  s.section = section;
  s.section_list.select(section);
  s.item_list.select(0);
  s.items_focused = false;
  s.pending_g = false;
  s.origin = origin;
  s.signed_in = context_.auth_state.user.has_value();
  const auto key_file = encryption::KeyFileManager::default_path(paths_);
  s.key_file_exists = key_file && encryption::KeyFileManager::exists(*key_file);
  s.vault_unlocked = context_.encryption_key.has_value();
  if (row) {
    s.items_focused = true;
    const std::size_t count = s.item_count(section);
    s.item_list.select(count == 0 ? 0 : std::min(*row, count - 1));
  }
  load_exclusion_counts();
  context_.screen = Screen::Settings;
}

void SettingsActions::load_exclusion_counts() {
  s::CountReads reads;
  if (CoreBackend* backend = store_.backend()) {
    reads.mirrors = [backend]() -> Result<std::uint64_t> {
      auto mirrors = backend->fetch_mirrors({});
      if (!mirrors) return std::unexpected(std::move(mirrors.error()));
      return mirrors->size();
    };
    reads.unresolved_conflicts = [backend]() -> Result<std::uint64_t> {
      auto conflicts = backend->fetch_unresolved_conflicts({});
      if (!conflicts) return std::unexpected(std::move(conflicts.error()));
      return conflicts->size();
    };
  }
  // Invitations are the account's, in the cloud, whatever notebook is open.
  if (CoreBackend* cloud = signed_in_cloud_()) {
    reads.pending_invitations = [cloud]() -> Result<std::uint64_t> {
      auto invitations = cloud->fetch_user_invitations({});
      if (!invitations) return std::unexpected(std::move(invitations.error()));
      return invitations->size();
    };
  }
  s::load_exclusion_counts(environment(), reads, clock_, [this](std::string line) { feedback_.log(line); });
}

void SettingsActions::encryption_action(EncryptionAction step) {
  actions::encryption::handle_encryption_action(
      context_, step,
      {.paths = paths_, .costs = {}, .save_open_editors = [this] { saves_.save(EditorSaves::SaveKind::Ordinary); }});
}

Result<std::filesystem::path> SettingsActions::user_config_path() const {
  return s::user_config_path(paths_);
}

void SettingsActions::open_settings() { open_settings_at_section(0, settings_origin_for_state()); }
void SettingsActions::open_mirrors_settings() { open_settings_at_section(4, settings_origin_for_state()); }
void SettingsActions::open_ping_settings() {
  open_settings_at_section(1, settings_origin_for_state(), context_.auth_state.user ? 14 : 15);
}
void SettingsActions::close_settings() { context_.screen = context_.settings.origin; }
void SettingsActions::toggle_line_numbers() { s::toggle_line_numbers(environment()); }
void SettingsActions::toggle_editor_toolbar() { s::toggle_editor_toolbar(environment()); }
void SettingsActions::toggle_display_filename() { s::toggle_display_filename(environment()); }
void SettingsActions::toggle_autosave() { s::toggle_autosave(environment()); }
void SettingsActions::toggle_auto_start_daemon() { s::toggle_auto_start_daemon(environment()); }
void SettingsActions::increase_autosave_duration() { s::increase_autosave_duration(environment()); }
void SettingsActions::decrease_autosave_duration() { s::decrease_autosave_duration(environment()); }
void SettingsActions::toggle_preview() { s::toggle_preview(context_, clock_.wall_now()); }
void SettingsActions::configure_git_remote() { s::configure_git_remote(environment()); }
void SettingsActions::configure_git_branch() { s::configure_git_branch(environment()); }
void SettingsActions::save_git_remote() { s::save_git_remote(environment()); }
void SettingsActions::save_git_branch() { s::save_git_branch(environment()); }
void SettingsActions::open_exclusion_dialog(ExclusionKind kind) { s::open_exclusion_dialog(environment(), kind); }
void SettingsActions::close_exclusion_dialog() {
  s::close_exclusion_dialog(environment(), [this] { load_exclusion_counts(); });
}
void SettingsActions::add_exclusion(std::string_view text) { s::add_exclusion(context_, text); }
void SettingsActions::remove_exclusion() { s::remove_exclusion(context_); }
void SettingsActions::remove_orphaned_path(const std::filesystem::path& path,
                                           const std::filesystem::path& config_file) {
  s::remove_orphaned_path(context_, path, config_file, clock_.wall_now());
}
void SettingsActions::repair_frontmatter(const std::filesystem::path& path) {
  s::repair_frontmatter(context_, path, clock_.wall_now());
}

}  // namespace mw::tui
