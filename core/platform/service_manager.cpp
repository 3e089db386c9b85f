/*
 * Manages per-user systemd services by writing or removing unit files and running systemctl.
 * Commands go through one helper, which turns a failed launch or an unsuccessful run into a Daemon
 * error. Install stops at the first failing step, while uninstall reports only a file it cannot
 * remove.
 */
#include "core/platform/service_manager.hpp"

#include <sys/stat.h>

#include <system_error>

#include "core/error/os_error.hpp"
#include "core/security/atomic_write.hpp"

namespace mw::platform {

namespace fs = std::filesystem;

namespace {

// Exit code 3 gives "Some(3)". A timed-out child may still exit by itself on SIGTERM and so carry
// a code, but it is shown as "None".
std::string exit_code_text(const Completed& completed) {
  if (completed.exit_code && !completed.timed_out) return "Some(" + std::to_string(*completed.exit_code) + ")";
  return "None";
}

bool file_exists(const fs::path& path) {
  struct stat status{};
  return ::stat(path.c_str(), &status) == 0;
}

}  // namespace

Result<void> SystemdUserServiceManager::systemctl(std::string_view verb, std::vector<std::string> arguments) {
  // `verb` only labels errors; the command line comes from `arguments`, here becoming, say,
  // `systemctl --user start name.service`.
  arguments.insert(arguments.begin(), "--user");
  auto completed = runner_.run({.program = "systemctl", .arguments = std::move(arguments), .environment = environment_});
  if (!completed) {
    const std::string reason = completed.error().text() ? *completed.error().text() : completed.error().display();
    return std::unexpected(Error::daemon("failed to run systemctl " + std::string(verb) + ": " + reason));
  }
  if (!completed->success()) {
    return std::unexpected(
        Error::daemon("systemctl " + std::string(verb) + " failed with exit code: " + exit_code_text(*completed)));
  }
  return {};
}

Result<void> SystemdUserServiceManager::install(const ServiceUnit& unit, std::string_view text) {
  std::error_code error;
  fs::create_directories(unit.file.parent_path(), error);
  if (error) return std::unexpected(Error::daemon("failed to create systemd user dir: " + os_error_message(error.value())));
  if (auto written = security::atomic_write(unit.file, text); !written) {
    return std::unexpected(Error::daemon("failed to write systemd unit: " + written.error().display()));
  }
  // The reload comes between write and enable so that systemd starts the text just written, not a
  // definition it loaded earlier.
  if (auto reloaded = systemctl("daemon-reload", {"daemon-reload"}); !reloaded) return reloaded;
  return systemctl("enable", {"--quiet", "enable", "--now", unit.name + ".service"});
}

Result<void> SystemdUserServiceManager::uninstall(const ServiceUnit& unit) {
  if (!file_exists(unit.file)) return {};
  // A service that is not running or not known is as good as stopped.
  (void)systemctl("disable", {"--quiet", "disable", "--now", unit.name + ".service"});
  std::error_code error;
  // Removed after the disable, which looks the unit up by its file. A file already gone by now
  // sets no error.
  fs::remove(unit.file, error);
  if (error) return std::unexpected(Error::daemon("failed to remove systemd unit: " + os_error_message(error.value())));
  // Without the file the service is gone at the next reload at the latest.
  (void)systemctl("daemon-reload", {"daemon-reload"});
  return {};
}

bool SystemdUserServiceManager::is_installed(const ServiceUnit& unit) { return file_exists(unit.file); }

Result<void> SystemdUserServiceManager::start(const ServiceUnit& unit) {
  return systemctl("start", {"start", unit.name + ".service"});
}

}  // namespace mw::platform
