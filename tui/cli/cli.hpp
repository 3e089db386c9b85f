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

// Starts the daemon's service when `auto_start_daemon` (the setting as it
// was at start-up) is on and the service is installed; a failure is a
// warning on `err`.
void restart_daemon_on_exit(bool auto_start_daemon, const EntryServices& services, std::ostream& err);

// Creates "notes" in the data directory (the configuration directory) with
// its missing parents when nothing is there; failures, and a missing
// directory, are ignored.
void ensure_notes_directory(const std::optional<std::filesystem::path>& data_dir);

// Runs the terminal UI to its end: success after a quit, else the report
// of the terminal's failure ("failed to initialize terminal: ..." when it
// cannot be taken).
[[nodiscard]] std::expected<void, std::string> run(const EntryServices& services);

}  // namespace mw::tui::cli
