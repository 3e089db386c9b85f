/*
 * Turns a daemon executable and a log path into systemd unit text, and reads an installed unit
 * back to judge whether it still says the same. The writing side escapes the two paths and the
 * reading side undoes that, so the helpers for the two must change together. Installing goes from
 * choosing and validating the executable, through building the text, to handing both to the
 * service manager. The status check chooses the executable again and compares it with the parsed
 * unit, collecting problems as text instead of stopping at the first. Repair rests on that list:
 * one entry is enough to remove, install and start the service again, followed by a second status
 * check.
 */
#include "core/daemon/service.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <cstdlib>
#include <system_error>

#include <spdlog/spdlog.h>

#include "core/daemon/daemon_files.hpp"
#include "core/error/os_error.hpp"
#include "core/security/validation.hpp"

namespace mw::daemon {

namespace fs = std::filesystem;

namespace {

// The result is a view into `text` and lives no longer than its buffer.
std::string_view trim(std::string_view text) {
  constexpr std::string_view blanks = " \t\n\v\f\r";
  const auto first = text.find_first_not_of(blanks);
  // Blank-only text must leave here: substr with npos as its start would throw.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Looks at folder names only, from the inside out: "/Applications/X.app/Contents/MacOS/x" passes.
// "MacOS" and "Contents" must match exactly, while the ".app" extension may be in either case.
bool is_app_helper_folder(const fs::path& executable) {
  const fs::path macos = executable.parent_path();
  if (macos.empty() || macos.filename() != "MacOS") return false;
  const fs::path contents = macos.parent_path();
  if (contents.empty() || contents.filename() != "Contents") return false;
  const fs::path app = contents.parent_path();
  return !app.empty() && security::equals_ignoring_ascii_case(app.extension().string(), ".app");
}

bool has_line_break(std::string_view text) { return text.find_first_of("\n\r") != std::string_view::npos; }

// systemd expands "%" specifiers in the log setting, so a literal one is doubled: "/d/50%.log"
// becomes "/d/50%%.log". Quotes and "$" stay as they are here, unlike in quoted_exec_word.
std::string escape_specifiers(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '%') out += '%';
    out += c;
  }
  return out;
}

// Makes one ExecStart word of a path that may hold blanks. Backslash and double quote get a
// backslash before them, "%" and "$" are doubled: /opt/a$b c becomes "/opt/a$$b c", quotes
// included. split_exec_words turns it back into the same path.
std::string quoted_exec_word(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '%' || c == '$') out += c;
    out += c;
  }
  return out + '"';
}

// ExecStart's words as systemd splits them: quotes group, a backslash takes
// the next character, "%%" and "$$" stand for one character.
std::vector<std::string> split_exec_words(std::string_view value) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    // Trailing blanks end the scan here, before they could add an empty word.
    if (i == value.size()) break;
    std::string word;
    // The open quote character, 0 outside quotes. With it set, blanks belong to the word: "/opt/my
    // app" --serve gives the two words /opt/my app and --serve. A quote may also open or close
    // within a word, so "a b"c is the one word a bc.
    char quote = 0;
    for (; i < value.size(); ++i) {
      const char c = value[i];
      if (quote == 0 && (c == ' ' || c == '\t')) break;
      if (c == quote) {
        quote = 0;
      } else if (quote == 0 && (c == '"' || c == '\'')) {
        quote = c;
      } else if (c == '\\' && i + 1 < value.size()) {
        // Takes the next character unseen, so an escaped quote neither opens nor closes anything.
        // A backslash at the very end has nothing to take and is kept as itself.
        word += value[++i];
      } else if ((c == '%' || c == '$') && i + 1 < value.size() && value[i + 1] == c) {
        word += c;
        ++i;
      } else {
        word += c;
      }
    }
    // A pair of quotes with nothing between them still counts as a word, an empty one.
    words.push_back(std::move(word));
  }
  return words;
}

// Reads pairs from the left: "50%%.log" gives "50%.log", and "%%%" gives "%%". A "%" without a
// partner stays.
std::string unescape_specifiers(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
  }
  return out;
}

}  // namespace

DaemonBinarySources DaemonBinarySources::from_process() {
  DaemonBinarySources sources{.override_value = std::nullopt, .current_executable = fs::path{}, .working_directory = {}};
  // getenv needs a terminated string, which a string_view does not promise, hence the temporary
  // std::string.
  if (const char* value = std::getenv(std::string(daemon_binary_variable).c_str()); value != nullptr) {
    // A value that display_lossy would alter is treated as unset. One that is set but empty is
    // kept, and so still counts as an override.
    if (const std::string text = value; display_lossy(text) == text) sources.override_value = text;
  }
  std::error_code error;
  fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    // The failure is stored, not returned: with an override in place the running executable is
    // never asked for.
    sources.current_executable = std::unexpected(Error::io(os_error_message(error.value())));
  } else {
    sources.current_executable = std::move(executable);
  }
  sources.working_directory = fs::current_path(error);
  return sources;
}

// The messages start with `source`, as in "daemon binary from bundled app helper not found at
// ...".
Result<fs::path> validate_daemon_binary_path(const fs::path& path, std::string_view source) {
  const std::string where = "daemon binary from " + std::string(source);
  struct stat status{};
  // Any failure of stat, a folder that may not be searched included, is reported as "not found".
  if (::stat(path.c_str(), &status) != 0) {
    return std::unexpected(Error::daemon(where + " not found at " + display_path(path)));
  }
  if (!S_ISREG(status.st_mode)) return std::unexpected(Error::daemon(where + " is not a file: " + display_path(path)));
  // One execute bit of the three is enough, whoever it is for: mode 0744 passes, 0644 does not.
  if ((status.st_mode & 0111) == 0) {
    return std::unexpected(Error::daemon(where + " is not executable: " + display_path(path)));
  }
  return path;
}

Result<fs::path> resolve_daemon_binary_path(const DaemonBinarySources& sources) {
  // Taken against the caller's directory before the check, so the service,
  // which runs in the home directory, starts the very file checked here.
  auto in_working_directory = [&](const fs::path& path) {
    // An empty path stays empty and is refused as not found. Joined, it would name the working
    // directory itself and be refused as "not a file".
    return path.is_absolute() || path.empty() ? path : sources.working_directory / path;
  };
  // An override is final: when it is blank or fails validation the error is returned, and no other
  // candidate is tried.
  if (sources.override_value) {
    const fs::path path{std::string(trim(*sources.override_value))};
    return validate_daemon_binary_path(in_working_directory(path),
                                       "override via " + std::string(daemon_binary_variable));
  }
  if (!sources.current_executable) {
    return std::unexpected(
        Error::daemon("could not get current executable: " + *sources.current_executable.error().text()));
  }
  const fs::path& executable = *sources.current_executable;
  // The folder is tested before the file name, so an executable named "marblewick" inside an app
  // bundle leads to the helper beside it and not to itself.
  if (is_app_helper_folder(executable)) {
    return validate_daemon_binary_path(in_working_directory(executable.parent_path() / daemon_helper_name),
                                       "bundled app helper");
  }
  if (executable.filename() == desktop_program_name) {
    return validate_daemon_binary_path(in_working_directory(executable.parent_path() / cli_program_name),
                                       "CLI beside the desktop application");
  }
  if (executable.filename() == cli_program_name) {
    return validate_daemon_binary_path(in_working_directory(executable), "current CLI executable");
  }
  return std::unexpected(Error::daemon(
      "unable to resolve daemon binary from current executable " + display_path(executable) +
      "; expected bundled helper at <app>/Contents/MacOS/" + std::string(daemon_helper_name) + ", CLI binary named '" +
      std::string(cli_program_name) + "' beside '" + std::string(desktop_program_name) + "', or CLI binary named '" +
      std::string(cli_program_name) + "'"));
}

Result<fs::path> unit_file_path(const platform::UserPaths& paths) {
  const auto config_home = paths.user_config_home();
  if (!config_home) return std::unexpected(Error::daemon("could not find home directory"));
  return *config_home / "systemd" / "user" / (std::string(service_label) + ".service");
}

// Both paths are checked before any text is built. A line break would end the directive early, and
// the rest of the path would be read as a line of its own.
Result<std::string> unit_file_text(const fs::path& daemon, const fs::path& log) {
  if (has_line_break(daemon.native())) return std::unexpected(Error::daemon("daemon binary path contains a line break"));
  if (has_line_break(log.native())) return std::unexpected(Error::daemon("daemon log path contains a line break"));
  const std::string output = "append:" + escape_specifiers(log.native());
  // get_status compares the ExecStart, StandardOutput and StandardError lines only. A change to
  // another line, such as RestartSec, does not make an installed unit invalid, so repair_if_needed
  // does not bring it to existing installs. StartLimitIntervalSec=0 turns off systemd's limit on
  // starts, so a daemon that keeps failing is started again every 10 seconds, while a clean exit
  // is left alone.
  return "[Unit]\n"
         "Description=Marblewick sync daemon\n"
         "StartLimitIntervalSec=0\n"
         "\n"
         "[Service]\n"
         "ExecStart=" +
         quoted_exec_word(daemon.native()) +
         " --serve\n"
         "WorkingDirectory=%h\n"
         "Restart=on-failure\n"
         "RestartSec=10\n"
         "StandardOutput=" +
         output +
         "\n"
         "StandardError=" +
         output +
         "\n"
         "\n"
         "[Install]\n"
         "WantedBy=default.target\n";
}

// Reads just the [Service] keys that get_status compares; unknown keys and lines without "=" are
// passed over. Of a repeated StandardOutput or StandardError the last one counts.
UnitValues parse_unit_file(std::string_view text) {
  UnitValues values;
  std::string section;
  while (!text.empty()) {
    // A line that ends in a backslash goes on in the next, the backslash
    // read as a space.
    std::string joined;
    for (;;) {
      const auto end = text.find('\n');
      const std::string_view piece = trim(text.substr(0, end));
      text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
      // On the last line there is nothing to go on with, so its backslash is kept as text.
      if (!piece.empty() && piece.back() == '\\' && !text.empty()) {
        joined.append(piece.substr(0, piece.size() - 1)).push_back(' ');
        continue;
      }
      joined.append(piece);
      break;
    }
    const std::string_view line = trim(joined);
    if (line.empty() || line.front() == '#' || line.front() == ';') continue;
    if (line.front() == '[') {
      section = line;
      continue;
    }
    if (section != "[Service]") continue;
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = trim(line.substr(0, equals));
    const std::string_view value = trim(line.substr(equals + 1));
    if (key == "ExecStart") {
      if (value.empty()) {
        // An empty ExecStart drops the commands gathered so far, as systemd does, but the two
        // output settings must survive it, whichever order the lines come in.
        values = UnitValues{.standard_output = values.standard_output, .standard_error = values.standard_error};
        continue;
      }
      // Prefix characters stand right before the path or its quote.
      std::size_t command = value.find_first_not_of("-@:+!");
      // With no path or quote after them, the characters are not taken as a prefix and the value
      // is split whole. "-@/usr/bin/x" has the prefix "-@" and the command from index 2; "-x" has
      // no prefix and the word "-x".
      if (command == std::string_view::npos || (value[command] != '/' && value[command] != '"' && value[command] != '\'')) {
        command = 0;
      }
      // Later commands are counted but not kept: two ExecStart lines leave the first one's words
      // and a count of 2, which get_status reports.
      if (values.exec_start_commands++ == 0) {
        values.exec_prefix = std::string(value.substr(0, command));
        values.exec_start = split_exec_words(value.substr(command));
      }
    }
    if (key == "StandardOutput") values.standard_output = unescape_specifiers(value);
    if (key == "StandardError") values.standard_error = unescape_specifiers(value);
  }
  return values;
}

namespace {

// Each operation gets its unit here, so that the name given to the manager and the file checked on
// disk belong together.
Result<platform::ServiceUnit> daemon_unit(const platform::UserPaths& paths) {
  auto file = unit_file_path(paths);
  if (!file) return std::unexpected(std::move(file).error());
  return platform::ServiceUnit{.name = std::string(service_label), .file = std::move(*file)};
}

}  // namespace

// Everything that can be refused beforehand, the executable, the paths and the text, is settled
// before the manager is called, so such a refusal leaves an existing unit untouched.
Result<void> DaemonService::install() const {
  auto daemon = resolve_daemon_binary_path(sources);
  if (!daemon) return std::unexpected(std::move(daemon).error());
  const auto log = log_file_path(paths);
  // The unit's folder can come from XDG_CONFIG_HOME alone, so the home directory has to be asked
  // for separately.
  if (!paths.home || !log) return std::unexpected(Error::daemon("could not find home directory"));
  auto text = unit_file_text(*daemon, *log);
  if (!text) return std::unexpected(std::move(text).error());
  auto unit = daemon_unit(paths);
  if (!unit) return std::unexpected(std::move(unit).error());
  if (auto installed = manager.install(*unit, *text); !installed) return installed;
  spdlog::info("Installed systemd user service: {} (binary: {})", display_path(unit->file), display_path(*daemon));
  return {};
}

// With nothing installed this succeeds without doing anything, so it can be called twice.
Result<void> DaemonService::uninstall() const {
  auto unit = daemon_unit(paths);
  if (!unit) return std::unexpected(std::move(unit).error());
  if (!manager.is_installed(*unit)) return {};
  if (auto removed = manager.uninstall(*unit); !removed) return removed;
  spdlog::info("Removed systemd user service: {}", display_path(unit->file));
  return {};
}

bool DaemonService::is_installed() const {
  const auto unit = daemon_unit(paths);
  return unit && manager.is_installed(*unit);
}

Result<void> DaemonService::start() const {
  const auto unit = daemon_unit(paths);
  // A unit path that cannot be worked out gives the same "not installed" answer as a missing unit.
  if (!unit || !manager.is_installed(*unit)) {
    return std::unexpected(Error::daemon("daemon service not installed - call install() first"));
  }
  if (auto started = manager.start(*unit); !started) return started;
  spdlog::info("Started daemon via systemctl");
  return {};
}

DaemonServiceStatus DaemonService::get_status() const {
  DaemonServiceStatus status;
  status.service_installed = is_installed();
  // Filled in before the early return below, since a daemon can run without the service. Without a
  // PID file path it stays false.
  if (const auto pid = pid_file_path(paths)) status.daemon_running = is_running(*pid);
  if (!status.service_installed) return status;
  auto& errors = status.validation_errors;
  const auto unit = daemon_unit(paths);
  if (!unit) {
    errors.push_back(unit.error().display());
    return status;
  }
  auto expected = resolve_daemon_binary_path(sources);
  // Reads `*expected`, so it may be called only where `expected` holds a path; both uses see to
  // that first.
  const auto unit_check = [&] {
    return "systemd unit " + display_path(unit->file) + " is missing or does not run " + display_path(*expected) +
           " --serve";
  };
  std::error_code missing;
  // The error_code overload does not throw; a failed lookup counts as missing too.
  if (!fs::exists(unit->file, missing)) {
    // Installed as the manager knows it, yet the file is gone.
    errors.push_back(expected ? unit_check() : expected.error().display());
    return status;
  }
  std::ifstream in(unit->file, std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  // A file that could not be opened has failbit set without eofbit and ends here. An empty one
  // goes on and fails the checks of its values.
  if (!in && !in.eof()) {
    errors.push_back(Error::daemon("failed to read systemd unit: " + os_error_message(errno)).display());
    return status;
  }
  const UnitValues values = parse_unit_file(text);

  // Not a reason to stop: the unit's own path, arguments and log settings can be judged without
  // knowing the expected executable.
  if (!expected) errors.push_back(expected.error().display());
  if (values.exec_start.empty()) {
    errors.emplace_back("ExecStart[0] (daemon binary path) is missing");
  } else {
    status.configured_binary_path = fs::path(std::string(trim(values.exec_start.front())));
  }
  const bool has_serve = std::ranges::find(values.exec_start, "--serve") != values.exec_start.end();
  if (!has_serve) errors.emplace_back("ExecStart is missing required '--serve' argument");
  // Compared by components: a doubled or trailing separator is the same path.
  const bool runs_daemon = status.configured_binary_path && expected &&
                           expected->lexically_normal() == status.configured_binary_path->lexically_normal();
  if (status.configured_binary_path) {
    const fs::path& configured = *status.configured_binary_path;
    if (expected && !runs_daemon) {
      errors.push_back("daemon binary path mismatch: expected '" + display_path(*expected) + "', found '" +
                       display_path(configured) + "'");
    }
    // Checked apart from the mismatch, so a unit that points to a deleted old executable gives two
    // errors: the wrong path and the missing file.
    if (auto valid = validate_daemon_binary_path(configured, "systemd ExecStart"); !valid) {
      errors.push_back(valid.error().display());
    }
  }
  // What the checks above cannot see: words beyond `--serve`, a prefix
  // (with "@" the daemon never gets `--serve`), several commands.
  if (runs_daemon && has_serve &&
      (values.exec_start.size() != 2 || values.exec_start[1] != "--serve" || !values.exec_prefix.empty() ||
       values.exec_start_commands != 1)) {
    // Reached only when the path and `--serve` have passed, so it does not repeat their errors. An
    // ExecStart of the right path, "--serve" and "--verbose" has 3 words instead of 2 and is
    // caught here.
    errors.push_back(unit_check());
  }
  if (const auto log = log_file_path(paths)) {
    // The raw log path, without doubled "%", because parse_unit_file has already undone the
    // escaping.
    const std::string wanted = "append:" + log->native();
    for (const auto& [key, value] : {std::pair{"StandardOutput", values.standard_output},
                                     std::pair{"StandardError", values.standard_error}}) {
      // An absent setting differs from any text, so it is a mismatch as well, shown as found ''.
      if (value != wanted) {
        errors.push_back(std::string(key) + " mismatch: expected '" + display_lossy(wanted) + "', found '" +
                         display_lossy(value.value_or("")) + "'");
      }
    }
  }
  return status;
}

Result<bool> DaemonService::repair_if_needed() const {
  const DaemonServiceStatus before = get_status();
  // A service that is not installed is left that way: repair does not install one for a user who
  // has none.
  if (!before.service_installed || before.validation_errors.empty()) return false;
  spdlog::warn("Daemon service validation failed, attempting self-heal repair errors={}",
               fmt::join(before.validation_errors, "; "));
  // The steps run in this order and the first failure ends the repair with that step's own error.
  if (auto removed = uninstall(); !removed) return std::unexpected(std::move(removed).error());
  if (auto installed = install(); !installed) return std::unexpected(std::move(installed).error());
  if (auto started = start(); !started) return std::unexpected(std::move(started).error());
  // The new unit is judged by the same checks that condemned the old one. Problems a reinstall
  // cannot cure thus come back as an error, not as true.
  const DaemonServiceStatus after = get_status();
  if (after.service_installed && !after.validation_errors.empty()) {
    return std::unexpected(
        Error::daemon("daemon service repair failed: " + fmt::format("{}", fmt::join(after.validation_errors, "; "))));
  }
  spdlog::info("Daemon service repair completed successfully");
  return true;
}

}  // namespace mw::daemon
