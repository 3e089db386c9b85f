#include <memory>

#include "core/daemon/service.hpp"
#include "core/encryption/key_file.hpp"
#include "core/platform/service_manager.hpp"
#include "core/platform/subprocess.hpp"
#include "tui/actions/account/account.hpp"
#include "tui/actions/cloud/cloud_notebook.hpp"
#include "tui/actions/encryption/encryption.hpp"
#include "tui/actions/settings/app_settings.hpp"
#include "tui/actions/settings/exclusions.hpp"
#include "tui/app/app.hpp"

// The App's settings and encryption handlers over the logic beside them.

namespace mw::tui {
namespace {

namespace s = actions::settings;

// What the settings actions reach: the Context, the settings store, the
// tree and the daemon's service.
s::SettingsEnvironment environment(App& app) {
  return {.context = app.context,
          .store = app.services.settings_store,
          .backend_open = app.store.backend() != nullptr,
          .push_settings = [&app] { CloudNotebookActions::of(app).push_settings_to_cloud(); },
          .refresh_tree =
              [&app] {
                if (const auto notebook = app.store.get_inner(); notebook && *notebook) {
                  app.context.notebook.update_items((*notebook)->root);
                }
              },
          .daemon_service = [&app](bool install) -> Result<void> {
            // systemctl --user, as the daemon's own service commands run it.
            platform::SystemProcessRunner runner;
            platform::SystemdUserServiceManager manager(runner);
            const auto sources = daemon::DaemonBinarySources::from_process();
            const daemon::DaemonService service{manager, app.services.paths, sources};
            return install ? service.install() : service.uninstall();
          }};
}

}  // namespace

SettingsActions& SettingsActions::of(App& app) { return app.settings_screen(); }

Screen SettingsActions::settings_origin_for_state() const {
  switch (app_.context.screen) {
    case Screen::Entry:
    case Screen::Notebook:
      return app_.context.screen;
    case Screen::Settings:
      return app_.context.settings.origin;
    case Screen::Discovery:
      switch (app_.context.discovery.source) {
        case DiscoverySource::Entry:
          return Screen::Entry;
        case DiscoverySource::Notebook:
          return Screen::Notebook;
        case DiscoverySource::Settings:
          return app_.context.settings.origin;
      }
  }
  return Screen::Entry;
}

void SettingsActions::open_settings_at_section(std::uint8_t section, Screen origin, std::optional<std::size_t> row) {
  SettingsContext& s = app_.context.settings;
  s.section = section;
  s.section_list.select(section);
  s.item_list.select(0);
  s.items_focused = false;
  s.pending_g = false;
  s.origin = origin;
  s.signed_in = app_.context.auth_state.user.has_value();
  const auto key_file = encryption::KeyFileManager::default_path(app_.services.paths);
  s.key_file_exists = key_file && encryption::KeyFileManager::exists(*key_file);
  s.vault_unlocked = app_.context.encryption_key.has_value();
  if (row) {
    s.items_focused = true;
    const std::size_t count = s.item_count(section);
    s.item_list.select(count == 0 ? 0 : std::min(*row, count - 1));
  }
  load_exclusion_counts();
  app_.context.screen = Screen::Settings;
}

void SettingsActions::load_exclusion_counts() {
  s::CountReads reads;
  if (CoreBackend* backend = app_.store.backend()) {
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
  if (CoreBackend* cloud = AccountActions::of(app_).account_cloud_if_signed_in()) {
    reads.pending_invitations = [cloud]() -> Result<std::uint64_t> {
      auto invitations = cloud->fetch_user_invitations({});
      if (!invitations) return std::unexpected(std::move(invitations.error()));
      return invitations->size();
    };
  }
  s::load_exclusion_counts(environment(app_), reads, app_.clock(), [this](std::string line) { app_.log(line); });
}

void SettingsActions::encryption_action(EncryptionAction step) {
  actions::encryption::handle_encryption_action(
      app_.context, step, {.paths = app_.services.paths, .costs = {}, .save_open_editors = [this] { app_.save(); }});
}

Result<std::filesystem::path> SettingsActions::user_config_path() const {
  return s::user_config_path(app_.services.paths);
}

void SettingsActions::open_settings() { open_settings_at_section(0, settings_origin_for_state()); }
void SettingsActions::open_mirrors_settings() { open_settings_at_section(4, settings_origin_for_state()); }
void SettingsActions::open_ping_settings() {
  open_settings_at_section(1, settings_origin_for_state(), app_.context.auth_state.user ? 14 : 15);
}
void SettingsActions::close_settings() { app_.context.screen = app_.context.settings.origin; }
void SettingsActions::toggle_line_numbers() { s::toggle_line_numbers(environment(app_)); }
void SettingsActions::toggle_editor_toolbar() { s::toggle_editor_toolbar(environment(app_)); }
void SettingsActions::toggle_display_filename() { s::toggle_display_filename(environment(app_)); }
void SettingsActions::toggle_autosave() { s::toggle_autosave(environment(app_)); }
void SettingsActions::toggle_auto_start_daemon() { s::toggle_auto_start_daemon(environment(app_)); }
void SettingsActions::increase_autosave_duration() { s::increase_autosave_duration(environment(app_)); }
void SettingsActions::decrease_autosave_duration() { s::decrease_autosave_duration(environment(app_)); }
void SettingsActions::toggle_preview() { s::toggle_preview(app_.context, app_.clock().wall_now()); }
void SettingsActions::configure_git_remote() { s::configure_git_remote(environment(app_)); }
void SettingsActions::configure_git_branch() { s::configure_git_branch(environment(app_)); }
void SettingsActions::save_git_remote() { s::save_git_remote(environment(app_)); }
void SettingsActions::save_git_branch() { s::save_git_branch(environment(app_)); }
void SettingsActions::open_exclusion_dialog(ExclusionKind kind) { s::open_exclusion_dialog(environment(app_), kind); }
void SettingsActions::close_exclusion_dialog() {
  s::close_exclusion_dialog(environment(app_), [this] { load_exclusion_counts(); });
}
void SettingsActions::add_exclusion(std::string_view text) { s::add_exclusion(app_.context, text); }
void SettingsActions::remove_exclusion() { s::remove_exclusion(app_.context); }
void SettingsActions::remove_orphaned_path(const std::filesystem::path& path,
                                           const std::filesystem::path& config_file) {
  s::remove_orphaned_path(app_.context, path, config_file, app_.clock().wall_now());
}
void SettingsActions::repair_frontmatter(const std::filesystem::path& path) {
  s::repair_frontmatter(app_.context, path, app_.clock().wall_now());
}

}  // namespace mw::tui
