// Releases: the update check and the install run the self-updater of
// core/update, which owns every safeguard (https only, both proofs before
// anything is stored, the private cache folder, the size cap, the atomic
// replacement). The release and device queries are the notebook's, which a
// local notebook refuses.
#include <fmt/core.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "core/ffi/bodies.hpp"
#include "core/ffi/conversions.hpp"
#include "core/ffi/outcome.hpp"
#include "core/security/validation.hpp"
#include "core/update/updater.hpp"

namespace mw::ffi::bodies {
namespace {

// Neither the caller, nor MARBLEWICK_UPDATE_SERVER, nor the build names a
// server; the desktop tells this refusal by its exact text.
constexpr const char* no_update_server_message = "no update server: this build names none";

// What this build trusts, unless the object was given other settings.
MarblewickCore::UpdateSource built_update_source() {
  return {.server_url = MW_UPDATE_SERVER_URL, .public_key = MW_UPDATE_PUBLIC_KEY};
}

// The server asked: the caller's, else MARBLEWICK_UPDATE_SERVER, else the
// source's. Nothing is trimmed: a URL that is no https one is the updater's
// to refuse.
std::string update_server_for(const std::string& given, const MarblewickCore::UpdateSource& source) {
  if (!given.empty()) return given;
  const char* variable = std::getenv("MARBLEWICK_UPDATE_SERVER");
  if (variable != nullptr && security::is_well_formed_utf8(variable)) return variable;
  return source.server_url;
}

struct UpdaterSetUp {
  update::Updater updater;
  std::optional<std::filesystem::path> executable;
};

std::expected<UpdaterSetUp, FfiError> updater_for(const MarblewickCore& core, const std::string& server_url,
                                                  UpdateChannel channel) {
  const MarblewickCore::UpdateSource source = core.update_source().value_or(built_update_source());
  update::UpdaterConfig config = update::UpdaterConfig::defaults(core.paths());
  config.server_url = update_server_for(server_url, source);
  // Without one there is nothing to ask; said as such, not as a network or
  // https failure.
  if (config.server_url.empty()) return std::unexpected(FfiError{FfiErrorKind::InvalidInput, no_update_server_message});
  config.channel = channel;
  config.public_key = source.public_key;
  if (!source.package_lists.empty()) config.package_lists = source.package_lists;
  auto updater = update::Updater::create(std::move(config), source.transport);
  if (!updater) return std::unexpected(FfiError{FfiErrorKind::NetworkError, updater.error().display()});
  return UpdaterSetUp{std::move(*updater), source.executable};
}

FfiError update_step_error(std::string_view step, const Error& error) {
  return {FfiErrorKind::NetworkError, fmt::format("{}{}", step, error.display())};
}

std::expected<void, FfiError> download_and_install(const MarblewickCore& core, const std::string& server_url,
                                                   const AppRelease& release) {
  auto set_up = updater_for(core, server_url, UpdateChannel::Stable);
  if (!set_up) return std::unexpected(std::move(set_up.error()));
  update::Updater& updater = set_up->updater;
  auto stored = updater.download_update(release);
  if (!stored) return std::unexpected(update_step_error("Download failed: ", stored.error()));
  auto installed = set_up->executable ? updater.install_update_over(*stored, *set_up->executable)
                                      : updater.install_update(*stored);
  if (!installed) return std::unexpected(update_step_error("Installation failed: ", installed.error()));
  return {};
}

}  // namespace

std::shared_ptr<CoreFuture> download_and_install_update(const std::shared_ptr<MarblewickCore>& core,
                                                        std::string server_url, FfiAppRelease release) {
  return CoreFuture::make(worker_pool(),
                          [core, server_url = std::move(server_url), release = from_ffi(std::move(release))] {
                            return outcome_of(download_and_install(*core, server_url, release));
                          });
}

std::shared_ptr<CoreFuture> check_for_updates(const std::shared_ptr<MarblewickCore>& core, std::string server_url,
                                              std::string channel) {
  return CoreFuture::make(worker_pool(), [core, server_url = std::move(server_url), channel = std::move(channel)] {
    // A channel of no known name asks the stable one.
    auto set_up = updater_for(*core, server_url, from_str<UpdateChannel>(channel).value_or(UpdateChannel::Stable));
    if (!set_up) return CallOutcome::failed(set_up.error());
    auto result = set_up->updater.check_for_updates();
    if (!result) return CallOutcome::failed({FfiErrorKind::NetworkError, result.error().display()});
    return outcome_of(std::expected<FfiUpdateCheckResult, FfiError>(to_ffi(std::move(*result))));
  });
}

std::shared_ptr<CoreFuture> get_latest_release(const std::shared_ptr<MarblewickCore>& core, std::string platform,
                                               std::optional<std::string> arch, std::string channel) {
  return core->notebook_call(
      [request = ops::FetchLatestRelease{std::move(platform), std::move(arch), std::move(channel)}](
          local::LocalBackend& notebook) { return converted_outcome(notebook.fetch_latest_release(request)); });
}

std::shared_ptr<CoreFuture> get_app_release(const std::shared_ptr<MarblewickCore>& core, std::string version,
                                            std::string platform) {
  return core->notebook_call(
      [request = ops::FetchRelease{std::move(version), std::move(platform)}](local::LocalBackend& notebook) {
        return converted_outcome(notebook.fetch_release(request));
      });
}

std::shared_ptr<CoreFuture> get_device_version(const std::shared_ptr<MarblewickCore>& core, std::string device_id) {
  return core->notebook_call([request = ops::FetchDeviceVersion{std::move(device_id)}](local::LocalBackend& notebook) {
    return converted_outcome(notebook.fetch_device_version(request));
  });
}

std::shared_ptr<CoreFuture> record_update_check(const std::shared_ptr<MarblewickCore>& core, std::string device_id) {
  return core->notebook_call([request = ops::RecordUpdateCheck{std::move(device_id)}](local::LocalBackend& notebook) {
    return outcome_of_result(notebook.record_update_check(request));
  });
}

std::shared_ptr<CoreFuture> update_device_version(const std::shared_ptr<MarblewickCore>& core, std::string device_id,
                                                  std::string version, std::string channel) {
  return core->notebook_call(
      [request = ops::UpdateDeviceVersion{std::move(device_id), std::move(version), std::move(channel)}](
          local::LocalBackend& notebook) { return outcome_of_result(notebook.update_device_version(request)); });
}

}  // namespace mw::ffi::bodies
