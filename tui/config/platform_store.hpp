#pragma once

// The terminal UI's own settings: a table `config` of text pairs, kept with
// its log (tui/logger) in the CSV-file storage of one directory, apart from
// any notebook. Credential settings (daemon::is_secret_key) never reach
// the table: they are keychain items.
//
// Nothing is cached: every operation opens the store again, runs its
// statement and closes it, so the files are the only state. No lock is
// taken; two writers at once each keep the table they wrote last.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/daemon/keychain_token_storage.hpp"
#include "core/error/error.hpp"
#include "core/local/db.hpp"
#include "core/platform/clock.hpp"

namespace mw::tui::config::platform {

struct Setting {
  std::string_view key;
  std::string_view value;
};

// The rows `init` adds, in order, each only when its key has no row yet.
// An empty value is a stored value, not an absent one.
inline constexpr std::array<Setting, 29> defaults = {{
    {"last_csv_path", ""},
    {"last_json_path", ""},
    {"last_redb_path", ""},
    {"last_git_path", ""},
    {"last_git_remote", "origin"},
    {"last_git_branch", "main"},
    {"last_proxy_url", ""},
    {"last_idb_namespace", "marblewick"},
    {"last_theme", "dark"},
    {"show_line_numbers", "true"},
    {"auto_sync", "true"},
    {"settings_sync_enabled", "false"},
    {"mirror_auto_sync", "true"},
    {"terminal_enabled", "false"},
    {"terminal_position", "right"},
    {"terminal_size", "50"},
    {"excluded_directories", "node_modules,.git,target,.next,dist"},
    {"excluded_extensions", ""},
    {"excluded_patterns", ""},
    {"discovery_default_path", ""},
    {"discovery_show_all_files", "false"},
    {"note_display_mode", "alias"},
    {"show_editor_toolbar", "false"},
    {"notes_directory", ""},
    {"show_workspaces_section", "false"},
    {"auto_start_daemon", "false"},
    {"autosave_enabled", "false"},
    {"autosave_duration", "60"},
    {"tos_accepted", "false"},
}};

// The store directory: `configured` (the value of MARBLEWICK_CONFIG_DIR)
// unchanged when it is set and valid UTF-8; else ".marblewick/" in `home`;
// else in `current` (the working directory); else "./.marblewick/".
[[nodiscard]] std::filesystem::path choose_store_directory(const char* configured,
                                                           const std::optional<std::filesystem::path>& home,
                                                           const std::optional<std::filesystem::path>& current);
// The same from this process's environment, home and working directory.
[[nodiscard]] std::filesystem::path store_directory_from_environment();

class Store {
 public:
  // The store in `directory`, its credentials in `secrets`, its log's time
  // stamps from `clock`; both must outlive it.
  Store(std::filesystem::path directory, daemon::KeychainTokenStorage& secrets,
        const mw::platform::Clock& clock = mw::platform::machine_clock())
      : directory_(std::move(directory)), secrets_(&secrets), clock_(&clock) {}

  const std::filesystem::path& directory() const noexcept { return directory_; }

  // The CSV-file storage in the directory, which is created owner-only with
  // its missing parents when it is missing; a Database error carrying the
  // file system's text when that fails.
  [[nodiscard]] Result<local::Storage> open_store() const;

  // Creates the table `config` when it is missing (a failure is answered
  // and nothing seeded), then adds the default rows whose keys it lacks;
  // a failure to add them is dropped. A store that cannot be opened because
  // its config.csv is damaged has that file renamed to the first free
  // "config.csv.damaged[.N]" and starts again; the new name is answered.
  [[nodiscard]] Result<std::optional<std::filesystem::path>> init() const;

  // A credential's keychain item (none when absent; a keychain failure is
  // answered). Otherwise the row's value: none without a row or for NULL,
  // a number in decimal. A failure to open or read the store is answered.
  [[nodiscard]] Result<std::optional<std::string>> get(std::string_view key) const;

  // A credential goes to its keychain item (the empty text included).
  // Otherwise the row of `key` takes `value`, a row being added when there
  // is none. The first failure is answered, unprinted.
  [[nodiscard]] Result<void> update(std::string_view key, std::string_view value) const;

 private:
  std::filesystem::path directory_;
  daemon::KeychainTokenStorage* secrets_;
  const mw::platform::Clock* clock_;
};

}  // namespace mw::tui::config::platform
