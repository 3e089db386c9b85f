// Files already on disk made notes of the open notebook: with their id
// written into them, or listed in a configuration file and left as they
// are. Nothing is written before the notebook is known to be open.
#include "core/ffi/bodies.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/error/os_error.hpp"
#include "core/ffi/conversions.hpp"
#include "core/ffi/outcome.hpp"
#include "core/registration/file_registrar.hpp"
#include "core/security/private_directory.hpp"

namespace mw::ffi::bodies {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> registration_paths(std::vector<std::string> texts) {
  std::vector<fs::path> paths;
  paths.reserve(texts.size());
  for (std::string& text : texts) paths.emplace_back(std::move(text));
  return paths;
}

std::shared_ptr<CoreFuture> nothing_to_register() {
  return ready_future(outcome_of(std::expected<FfiRegistrationResult, FfiError>(FfiRegistrationResult{})));
}

// The user's configuration file, its directory made (owner-only) when
// missing.
std::expected<fs::path, FfiError> user_config_file(const MarblewickCore& core) {
  auto data = core.data_dir();
  if (!data) return std::unexpected(std::move(data.error()));
  std::error_code ec;
  if (!fs::exists(*data, ec)) {
    if (const std::error_code made = security::create_private_directories(*data)) {
      return std::unexpected(
          FfiError{FfiErrorKind::IoError, "failed to create .marblewick directory: " + os_error_message(made.value())});
    }
  }
  return *data / "marblewick.toml";
}

}  // namespace

std::shared_ptr<CoreFuture> inject_and_register(const std::shared_ptr<MarblewickCore>& core,
                                                std::vector<std::string> file_paths, FfiInjectionMethod method,
                                                std::string root_directory_id, std::string device_id) {
  if (file_paths.empty()) return nothing_to_register();
  return core->notebook_call([paths = registration_paths(std::move(file_paths)), method,
                              root_directory_id = std::move(root_directory_id),
                              device_id = std::move(device_id)](local::LocalBackend& notebook) {
    const FileRegistrar registrar{.backend = notebook, .root_directory_id = root_directory_id, .device_id = device_id};
    return outcome_of(std::expected<FfiRegistrationResult, FfiError>(
        to_ffi(registrar.inject_and_register(paths, from_ffi(method)))));
  });
}

std::shared_ptr<CoreFuture> track_via_toml(const std::shared_ptr<MarblewickCore>& core,
                                           std::vector<std::string> file_paths, FfiTomlConfigType config_type,
                                           std::string root_directory_id, std::string device_id,
                                           std::optional<std::string> project_root) {
  if (file_paths.empty()) return nothing_to_register();
  if (config_type == FfiTomlConfigType::Project && !project_root) {
    return ready_future(
        CallOutcome::failed({FfiErrorKind::InvalidInput, "project_root is required for project TOML tracking"}));
  }
  return core->notebook_call([core, paths = registration_paths(std::move(file_paths)), config_type,
                              root_directory_id = std::move(root_directory_id), device_id = std::move(device_id),
                              project_root = std::move(project_root)](local::LocalBackend& notebook) -> CallOutcome {
    // Only now, with the notebook open, is anything written.
    auto config_file = config_type == FfiTomlConfigType::Project
                           ? std::expected<fs::path, FfiError>(fs::path(*project_root) / "marblewick.toml")
                           : user_config_file(*core);
    if (!config_file) return CallOutcome::failed(config_file.error());
    const FileRegistrar registrar{.backend = notebook, .root_directory_id = root_directory_id, .device_id = device_id};
    auto tracked = registrar.track_via_config(*config_file, paths, ConfigTracking::PathOnly);
    if (!tracked) {
      const std::string step = tracked.error().creating ? "failed to create TOML config: " : "failed to update TOML config: ";
      return CallOutcome::failed({FfiErrorKind::DatabaseError, step + tracked.error().error.display()});
    }
    return outcome_of(std::expected<FfiRegistrationResult, FfiError>(to_ffi(std::move(*tracked))));
  });
}

}  // namespace mw::ffi::bodies
