// The sync daemon's free functions: its systemd user service over
// core/daemon/service and its pid file over core/daemon/daemon_files.
#include "core/ffi/daemon_service.hpp"

#include <atomic>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/daemon/daemon_files.hpp"
#include "core/error/os_error.hpp"
#include "core/ffi/bodies.hpp"
#include "core/ffi/ffi_error.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/sleeper.hpp"
#include "core/platform/subprocess.hpp"

namespace mw::ffi {

namespace {

// Null selects the system's own parts. The pointer does not own what it points to, so the parts
// must outlive each call that may have loaded it.
std::atomic<const DaemonServiceParts*> daemon_service_parts_in_use{nullptr};

// Both added to messages and looked for in them by daemon_repair_failure, so it must match the
// wording of the repair's own last check, or that message would get the prefix twice.
constexpr std::string_view daemon_repair_failed = "daemon service repair failed: ";

// Runs `body` on the service as the parts in use give it.
template <class Body>
auto on_daemon_service(Body&& body) {
  // Loaded once per call, so a call that has begun keeps its parts even if others are put in use
  // meanwhile.
  if (const DaemonServiceParts* parts = daemon_service_parts_in_use.load()) {
    return body(daemon::DaemonService{parts->manager, parts->paths, parts->sources});
  }
  // These locals live only until `body` returns, so its result must not refer to the service or
  // its parts.
  platform::SystemProcessRunner runner;
  platform::SystemdUserServiceManager manager(runner);
  const auto paths = platform::UserPaths::from_environment();
  const auto sources = daemon::DaemonBinarySources::from_process();
  return body(daemon::DaemonService{manager, paths, sources});
}

template <class T>
std::expected<T, FfiError> daemon_answer(Result<T> done) {
  if (!done) return std::unexpected(FfiError::from(done.error()));
  // A void result has no value to move out, so success is answered as an empty expected.
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*done);
  }
}

// A step of the repair that failed says so; the repair's own last check
// already does.
Error daemon_repair_failure(Error error) {
  const std::string* text = error.text();
  const std::string detail = text != nullptr ? *text : error.display();
  // Both the kind and the prefix must match. A Daemon error "x" becomes "daemon service repair
  // failed: x", and passing that through again leaves it unchanged; an error of another kind is
  // wrapped as a Daemon error whatever its text.
  if (error.kind() == ErrorKind::Daemon && detail.starts_with(daemon_repair_failed)) return error;
  return Error::daemon(std::string(daemon_repair_failed) + detail);
}

}  // namespace

void use_daemon_service_parts(const DaemonServiceParts* parts) noexcept { daemon_service_parts_in_use.store(parts); }

namespace bodies {

std::expected<void, FfiError> daemon_service_install() {
  return on_daemon_service([](const daemon::DaemonService& service) { return daemon_answer(service.install()); });
}

std::expected<void, FfiError> daemon_service_uninstall() {
  return on_daemon_service([](const daemon::DaemonService& service) { return daemon_answer(service.uninstall()); });
}

bool daemon_service_is_installed() {
  return on_daemon_service([](const daemon::DaemonService& service) { return service.is_installed(); });
}

FfiDaemonServiceStatus daemon_get_status() {
  return on_daemon_service([](const daemon::DaemonService& service) {
    daemon::DaemonServiceStatus status = service.get_status();
    std::optional<std::string> configured;
    // Stays absent when the service has no configured path, so the application can tell that from
    // an empty text.
    if (status.configured_binary_path) configured = display_path(*status.configured_binary_path);
    return FfiDaemonServiceStatus{.service_installed = status.service_installed,
                                  .daemon_running = status.daemon_running,
                                  .configured_binary_path = std::move(configured),
                                  .validation_errors = std::move(status.validation_errors)};
  });
}

// The answer is true when a repair was made and false when none was needed. Unlike in
// daemon_start, an error passes through without the repair prefix being added.
std::expected<bool, FfiError> daemon_service_repair_if_needed() {
  return on_daemon_service(
      [](const daemon::DaemonService& service) { return daemon_answer(service.repair_if_needed()); });
}

bool daemon_is_running() {
  return on_daemon_service([](const daemon::DaemonService& service) {
    const auto pid_file = daemon::pid_file_path(service.paths);
    // Without a place for the pid file the answer is false, in line with daemon_stop, which then
    // succeeds without doing anything.
    return pid_file && daemon::is_running(*pid_file);
  });
}

std::expected<void, FfiError> daemon_stop() {
  return on_daemon_service([](const daemon::DaemonService& service) -> std::expected<void, FfiError> {
    // Without a place for the pid file no daemon can run.
    const auto pid_file = daemon::pid_file_path(service.paths);
    if (!pid_file) return {};
    return daemon_answer(daemon::stop(*pid_file, platform::machine_clock(), platform::machine_sleeper()));
  });
}

std::expected<void, FfiError> daemon_start() {
  return on_daemon_service([](const daemon::DaemonService& service) -> std::expected<void, FfiError> {
    // A repair ends by starting the service it wrote.
    auto repaired = service.repair_if_needed();
    // Only the repair's failures go through daemon_repair_failure; one from start below keeps its
    // own text, so the message tells which step failed.
    if (!repaired) return std::unexpected(FfiError::from(daemon_repair_failure(std::move(repaired).error())));
    // True means the repair has already started the service, so a second start is skipped; false
    // means nothing needed repair and the start is still to be done.
    if (*repaired) return {};
    return daemon_answer(service.start());
  });
}

}  // namespace bodies

}  // namespace mw::ffi
