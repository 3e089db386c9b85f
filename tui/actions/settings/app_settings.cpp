#include <memory>

#include "core/daemon/service.hpp"
#include "core/encryption/key_file.hpp"
#include "core/platform/service_manager.hpp"
#include "core/platform/subprocess.hpp"
#include "tui/actions/encryption/encryption.hpp"
#include "tui/actions/settings/exclusions.hpp"
#include "tui/app/app.hpp"

namespace mw::tui {

actions::settings::SettingsEnvironment App::settings_environment() {
  return {.context = context,
          .store = services.settings_store,
          .backend_open = store.backend() != nullptr,
          .push_settings = {},
          .refresh_tree =
              [this] {
                if (const auto notebook = store.get_inner(); notebook && *notebook) {
                  context.notebook.update_items((*notebook)->root);
                }
              },
          .daemon_service = daemon_service ? daemon_service : [this](bool install) -> Result<void> {
            // systemctl --user, as the daemon's own service commands run it.
            platform::SystemProcessRunner runner;
            platform::SystemdUserServiceManager manager(runner);
            const auto sources = daemon::DaemonBinarySources::from_process();
            const daemon::DaemonService service{manager, services.paths, sources};
            return install ? service.install() : service.uninstall();
          }};
}

Screen App::settings_origin_for_state() const {
  switch (context.screen) {
    case Screen::Entry:
    case Screen::Notebook:
      return context.screen;
    case Screen::Settings:
      return context.settings.origin;
    case Screen::Discovery:
      switch (context.discovery.source) {
        case DiscoverySource::Entry:
          return Screen::Entry;
        case DiscoverySource::Notebook:
          return Screen::Notebook;
        case DiscoverySource::Settings:
          return context.settings.origin;
      }
  }
  return Screen::Entry;
}

void App::open_settings_at_section(std::uint8_t section, Screen origin, std::optional<std::size_t> row) {
  SettingsContext& s = context.settings;
  s.section = section;
  s.section_list.select(section);
  s.item_list.select(0);
  s.items_focused = false;
  s.pending_g = false;
  s.origin = origin;
  s.signed_in = context.auth_state.user.has_value();
  const auto key_file = encryption::KeyFileManager::default_path(services.paths);
  s.key_file_exists = key_file && encryption::KeyFileManager::exists(*key_file);
  s.vault_unlocked = context.encryption_key.has_value();
  if (row) {
    s.items_focused = true;
    const std::size_t count = s.item_count(section);
    s.item_list.select(count == 0 ? 0 : std::min(*row, count - 1));
  }
  load_exclusion_counts();
  context.screen = Screen::Settings;
}

void App::load_exclusion_counts() {
  actions::settings::CountReads reads;
  if (CoreBackend* backend = store.backend()) {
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
    if (context.auth_state.user) {
      reads.pending_invitations = [backend]() -> Result<std::uint64_t> {
        auto invitations = backend->fetch_user_invitations({});
        if (!invitations) return std::unexpected(std::move(invitations.error()));
        return invitations->size();
      };
    }
  }
  actions::settings::load_exclusion_counts(settings_environment(), reads, clock(),
                                           [this](std::string line) { log(line); });
}

void App::handle_encryption_action(EncryptionAction step) {
  actions::encryption::handle_encryption_action(
      context, step, {.paths = services.paths, .costs = {}, .save_open_editors = [this] { save(); }});
}

Result<std::filesystem::path> App::user_config_path() const {
  return actions::settings::user_config_path(services.paths);
}

}  // namespace mw::tui
