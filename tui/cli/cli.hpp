#pragma once

// The terminal UI's entry: what `marblewick` without a subcommand runs. It
// prepares the settings store, the theme and the notes folder, stops the
// sync daemon while the terminal UI owns the notes, takes the terminal
// (raw mode, the alternate screen, standard error held back until the
// terminal is given back), runs the App's main loop, gives the terminal
// back and starts the daemon again when the user asked for that.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "core/daemon/service.hpp"
#include "core/error/error.hpp"
#include "core/platform/service_manager.hpp"
#include "core/platform/user_paths.hpp"
#include "tui/app/app.hpp"
#include "tui/config/platform_store.hpp"
#include "tui/theme/theme.hpp"

namespace mw::tui::cli {

// What the entry reaches the system through.
struct EntryServices {
  platform::UserPaths paths;
  // The daemon's service: checked and started at exit.
  platform::ServiceManager* service_manager = nullptr;
  const daemon::DaemonBinarySources* daemon_sources = nullptr;
  // Where the warnings of the way out go (after the terminal is back).
  std::ostream* err = nullptr;
  // What the build trusts for self-update.
  App::UpdateSource updates;
};

// The settings of `store`, each key read once in order; a key without a row
// or that cannot be read takes its fallback. `home` expands "~" in the two
// path settings. Never fails.
[[nodiscard]] AppSettings load_settings(const config::platform::Store& store,
                                        const std::optional<std::filesystem::path>& home);

// Makes the stored "last_theme" the current theme (dark when it names
// none) and stores the name of the theme in use back.
theme::ThemeId apply_stored_theme(const config::platform::Store& store);

// Starts the daemon's service when the service is installed and either
// `auto_start_daemon` (the setting as it was at start-up) is on or the
// terminal UI ended a running daemon at start (`ended_daemon`): what it
// stopped, it starts again. A failure is a warning on `err`. A daemon ended
// at start with no service to start again (one run by hand) is a warning
// too, ended_daemon_text, so that the user knows sync stays stopped; not
// when a daemon runs again by then (`marblewick --serve` started meanwhile).
void restart_daemon_on_exit(bool auto_start_daemon, bool ended_daemon, const EntryServices& services,
                            std::ostream& err);

// Whether the daemon's service is installed (false without a service
// manager).
[[nodiscard]] bool daemon_service_installed(const EntryServices& services);

// What the terminal UI says, at start and again on exit, when it ended a
// daemon that it cannot start again.
inline constexpr std::string_view ended_daemon_text =
    "Sync is stopped: the terminal UI ended the sync daemon. Start it again with marblewick --serve after quitting.";

// Creates "notes" in the data directory (the configuration directory) with
// its missing parents when nothing is there; failures, and a missing
// directory, are ignored.
void ensure_notes_directory(const std::optional<std::filesystem::path>& data_dir);

// Runs the terminal UI to its end: success after a quit, else the report
// of the terminal's failure ("failed to initialize terminal: ..." when it
// cannot be taken).
[[nodiscard]] std::expected<void, std::string> run(const EntryServices& services);

}  // namespace mw::tui::cli
