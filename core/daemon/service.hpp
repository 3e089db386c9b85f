#pragma once

// The sync daemon as this user's systemd service: which executable it runs
// and the unit file that runs it with `--serve` at login and again after a
// failure.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"
#include "core/platform/service_manager.hpp"
#include "core/platform/user_paths.hpp"

namespace mw::daemon {

// The service's name: the unit file's stem and the name systemctl is given.
inline constexpr std::string_view service_label = "com.marblewick.daemon";
inline constexpr std::string_view daemon_binary_variable = "MARBLEWICK_DAEMON_BINARY";
inline constexpr std::string_view daemon_helper_name = "marblewick-daemon";
inline constexpr std::string_view cli_program_name = "marblewick";
inline constexpr std::string_view desktop_program_name = "marblewick-desktop";

// What the daemon executable is chosen from, read once at the edge.
struct DaemonBinarySources {
  // MARBLEWICK_DAEMON_BINARY when set and valid UTF-8.
  std::optional<std::string> override_value;
  // The running executable, or why it could not be found (Io, the system's
  // text).
  Result<std::filesystem::path> current_executable;
  // What relative paths are taken against: the directory the caller runs in.
  std::filesystem::path working_directory;

  [[nodiscard]] static DaemonBinarySources from_process();
};

// The override (trimmed), else "marblewick-daemon" beside an executable in
// an <app>/Contents/MacOS folder, else "marblewick" beside a running
// "marblewick-desktop" (where the build and an install put both), else the
// running executable when it is named "marblewick"; each validated. The result is absolute, so the
// service, which runs in the home directory, starts the file validated here.
[[nodiscard]] Result<std::filesystem::path> resolve_daemon_binary_path(const DaemonBinarySources& sources);

// `path`, following links, is a regular file with an execute bit; returned
// unchanged. `source` names where the path came from in the messages.
[[nodiscard]] Result<std::filesystem::path> validate_daemon_binary_path(const std::filesystem::path& path,
                                                                        std::string_view source);

// "systemd/user/com.marblewick.daemon.service" in the user's configuration
// home (XDG_CONFIG_HOME, else ~/.config); Daemon "could not find home
// directory" without one.
[[nodiscard]] Result<std::filesystem::path> unit_file_path(const platform::UserPaths& paths);

// The unit's text. The daemon path is quoted with `%`, `$`, `\` and `"`
// escaped, the log path has `%` escaped, and a line break in either is
// refused, so no path can add a directive.
[[nodiscard]] Result<std::string> unit_file_text(const std::filesystem::path& daemon,
                                                 const std::filesystem::path& log);

// What an installed unit says, read back from its text.
struct UnitValues {
  // The first ExecStart's words, unquoted and unescaped, its prefix
  // characters ("-", "@", ":", "+", "!") taken off the first; empty when
  // there is none.
  std::vector<std::string> exec_start;
  std::string exec_prefix;
  // The commands ExecStart lines add up to (an empty one clears the list).
  std::size_t exec_start_commands = 0;
  std::optional<std::string> standard_output;
  std::optional<std::string> standard_error;
};
[[nodiscard]] UnitValues parse_unit_file(std::string_view text);

// What is known of the installed service.
struct DaemonServiceStatus {
  bool service_installed = false;
  bool daemon_running = false;
  // The executable the installed unit runs.
  std::optional<std::filesystem::path> configured_binary_path;
  // What is wrong with the installed unit; empty when it is valid or absent.
  std::vector<std::string> validation_errors;
};

// The daemon's service, over `manager`: the unit at unit_file_path.
struct DaemonService {
  platform::ServiceManager& manager;
  const platform::UserPaths& paths;
  const DaemonBinarySources& sources;

  // Resolves the executable, writes the unit and enables it at once.
  [[nodiscard]] Result<void> install() const;
  [[nodiscard]] Result<void> uninstall() const;
  [[nodiscard]] bool is_installed() const;
  // Daemon "daemon service not installed - call install() first" without a unit.
  [[nodiscard]] Result<void> start() const;

  // Never fails: each problem of the unit becomes a validation error. Past
  // the checks of its values, a unit that is gone, or does not run exactly
  // the expected executable with `--serve` (more words, a prefix, several
  // commands), is "systemd unit {path} is missing or does not run {daemon}
  // --serve".
  [[nodiscard]] DaemonServiceStatus get_status() const;
  // Reinstalls and starts an installed service whose unit is invalid: true
  // when it did and the unit is valid now, false when nothing needed it.
  [[nodiscard]] Result<bool> repair_if_needed() const;
};

}  // namespace mw::daemon
