/*
 * Carries a self-update through three steps that a caller runs in turn: check_for_updates() yields
 * a release, download_update() turns it into a StoredBuild on disk, and install_update() puts that
 * over the running executable. Both lookups go through post_rpc(), and all requests share one HTTP
 * client and one configuration. The bytes of a build are proved twice by the same function, in
 * memory before they are stored and again after they are read back. Errors from the lower layers
 * are mostly wrapped again under the kind and wording of the step that failed.
 */
#include "core/update/updater.hpp"

#include <fmt/core.h>
#include <spdlog/spdlog.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/data/json/json.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/private_directory.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/url.hpp"
#include "core/security/validation.hpp"
#include "core/text/utf8.hpp"
#include "core/update/semver.hpp"
#include "core/update/verify.hpp"

namespace mw::update {
namespace {

constexpr std::string_view https_message = "server_url must use HTTPS to protect update metadata integrity";

// The error text of the HTTP client: its own message, without the kind's
// prefix.
std::string client_text(const Error& error) {
  // Goes from the most specific text to the most general: the wrapped HTTP error, the error's own
  // text, then its full display. The source may be absent or of another kind, hence both tests.
  if (const auto* wrapped = error.source(); wrapped != nullptr) {
    if (const auto* http = std::get_if<HttpError>(wrapped)) return http->display();
  }
  if (const std::string* text = error.text()) return *text;
  return error.display();
}

// Both proofs of a build, the digest first.
Result<void> prove(std::string_view bytes, std::string_view checksum, std::string_view signature,
                   std::string_view public_key) {
  // A damaged build is reported as a digest failure, and its signature is not looked at. Download
  // and install both come through here, so they apply the same proofs in the same order.
  if (auto checked = verify_checksum(bytes, checksum); !checked) return checked;
  return verify_signature(bytes, signature, public_key);
}

// The download folder holds builds that are installed next, so it must be
// this user's own folder, closed to others, inside a folder of this user's
// own: a folder someone else made (a shared /tmp, for one) is refused, and
// one of ours left open is closed.
Result<void> check_private_folder(const std::filesystem::path& folder) {
  const auto refused = [](const std::filesystem::path& path, std::string_view why) {
    return std::unexpected(Error::update_install(fmt::format("Failed to create download dir: {} {}", path.string(), why)));
  };
  struct stat info {};
  // With lstat a symbolic link in the folder's place is seen as a link and refused by the next
  // test; stat would follow it and judge its target.
  if (::lstat(folder.c_str(), &info) != 0) return refused(folder, std::strerror(errno));
  if (!S_ISDIR(info.st_mode)) return refused(folder, "is not a folder");
  if (info.st_uid != ::geteuid()) return refused(folder, "belongs to another user");
  // Ownership is settled first, since only the owner may change the mode. A folder with mode 0755
  // has 0755 & 077 = 055, so it is closed to 0700; one at 0700 is left alone.
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return refused(folder, std::strerror(errno));
  const std::filesystem::path parent = folder.parent_path();
  if (::stat(parent.c_str(), &info) != 0) return refused(parent, std::strerror(errno));
  // The owner of the parent can rename or replace the folder in it, so owning the folder itself is
  // not enough.
  if (info.st_uid != ::geteuid()) return refused(parent, "belongs to another user");
  return {};
}

// An unknown architecture keeps its key in the request, with the value null, rather than being
// left out.
nlohmann::json arch_value(const std::optional<std::string>& arch) {
  return arch ? nlohmann::json(*arch) : nlohmann::json(nullptr);
}

}  // namespace

// Settled by the preprocessor: it describes the build, not the machine, so an x86_64 build run
// under emulation still answers "x86_64".
std::optional<std::string> build_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  return std::nullopt;
#endif
}

std::string_view current_version() noexcept { return MW_VERSION; }

// Leaves server_url and public_key empty for the caller to fill in; platform, channel and
// package_lists keep the initial values of the struct.
UpdaterConfig UpdaterConfig::defaults(const platform::UserPaths& paths) {
  UpdaterConfig config;
  const auto cache_home = paths.user_cache_home();
  config.cache_dir =
      cache_home ? *cache_home / "marblewick" / "updates" : std::filesystem::path("/tmp/marblewick/updates");
  // A key that is not valid UTF-8 is treated as if it were unset. The text is copied because the
  // pointer from getenv may not survive later changes to the environment.
  if (const char* key = std::getenv("SUPABASE_ANON_KEY"); key != nullptr && security::is_well_formed_utf8(key)) {
    config.anon_key = std::string(key);
  }
  config.arch = build_arch();
  return config;
}

Result<Updater> Updater::create(UpdaterConfig config, net::HttpTransport transport) {
  return Updater(std::move(config), std::make_unique<net::CurlHttpClient>(std::move(transport)));
}

Updater::Updater(UpdaterConfig config, std::unique_ptr<net::HttpClient> http)
    : config_(std::move(config)), http_(std::move(http)) {}

// Hands back a reply without looking at its status; both callers test that themselves, because
// they word the failure differently. The failure text is used only when no reply could be had.
Result<net::HttpResponse> Updater::post_rpc(std::string_view function, std::string body,
                                            std::string_view failure) const {
  // The address is marked UserConfigured because its base comes from the configuration, whereas a
  // download address comes from a release and is checked as Received. The credentials flag is set
  // exactly when the key headers below are added.
  net::HttpRequest request{.method = "POST",
                           .url = config_.server_url + "/rest/v1/rpc/" + std::string(function),
                           .url_source = security::UrlSource::UserConfigured,
                           .credentials = config_.anon_key.has_value()};
  request.headers.push_back(net::header_line("Content-Type", "application/json"));
  if (config_.anon_key) {
    request.headers.push_back(net::header_line("apikey", *config_.anon_key));
    request.headers.push_back(net::header_line("Authorization", "Bearer ", *config_.anon_key));
  }
  request.body = SecretString(std::move(body));
  // A release record is a few kilobytes; a larger reply is no answer.
  request.limits.max_body_bytes = max_lookup_bytes;
  auto response = http_->send(request);
  if (!response) return std::unexpected(Error::supabase(fmt::format("{}: {}", failure, client_text(response.error()))));
  return response;
}

Result<bool> Updater::is_current_version_yanked() {
  // nlohmann's objects keep their members sorted by name.
  const nlohmann::json body = {{"p_version", std::string(current_version())},
                               {"p_platform", std::string(to_text(config_.platform))},
                               {"p_arch", arch_value(config_.arch)}};
  auto response = post_rpc("check_version_yanked", body.dump(), "Failed to check yanked status");
  if (!response) return std::unexpected(std::move(response.error()));
  if (!net::is_success(response->status)) {
    return std::unexpected(
        Error::supabase("Yanked status check failed with status " + net::status_text(response->status)));
  }
  // A reply that cannot be read as a bool is an error and does not count as "not withdrawn".
  auto yanked = json::read<bool>(response->body.expose());
  if (!yanked)
    return std::unexpected(Error::invalid_response("Invalid yanked status response: " + yanked.error().to_string()));
  return *yanked;
}

Result<UpdateCheckResult> Updater::check_for_updates() {
  if (!config_.server_url.starts_with("https://")) return std::unexpected(Error::config(std::string(https_message)));
  const nlohmann::json body = {{"p_platform", std::string(to_text(config_.platform))},
                               {"p_arch", arch_value(config_.arch)},
                               {"p_channel", std::string(to_text(config_.channel))}};
  auto response = post_rpc("get_latest_release", body.dump(), "Failed to check for updates");
  if (!response) return std::unexpected(std::move(response.error()));
  // A view into the response body, so the response must stay alive while the text is read.
  const std::string_view text = response->body.expose();
  if (!net::is_success(response->status)) {
    return std::unexpected(
        Error::supabase(fmt::format("Update check failed with status {}: {}", net::status_text(response->status),
                                    utf8::first_characters(text, 200))));
  }
  auto read = json::read<std::optional<AppRelease>>(text);
  if (!read) return std::unexpected(Error::invalid_response("Invalid release response: " + read.error().to_string()));
  if (!*read) return UpdateCheckResult{UpdateCheckResult::UpToDate{}};
  std::optional<AppRelease> release = std::move(*read);
  // The server answers for the platform asked for; a build for another
  // would never run here.
  if (release->platform != config_.platform) {
    return std::unexpected(Error::invalid_response(fmt::format("Invalid release response: release is for {}, not {}",
                                                               to_text(release->platform), to_text(config_.platform))));
  }
  // The failure branch dereferences text() without a test; it relies on parse() building its error
  // from a text.
  const auto current = SemVer::parse(current_version());
  if (!current) return std::unexpected(Error::invalid_version("Invalid current version: " + *current.error().text()));
  // Only a newer release that is not withdrawn itself is ever offered,
  // whatever else the server says: an install never goes back.
  const auto latest = SemVer::parse(release->version);
  if (!latest) return std::unexpected(Error::invalid_version("Invalid release version: " + *latest.error().text()));
  // Drops the release instead of returning, because the running version must still be looked up
  // below. With 0.1.3 running, 0.1.3 and 0.1.3-rc.1 are dropped, while 0.1.4-rc.1 stays, being
  // above 0.1.3.
  if (*latest <= *current || release->is_yanked) release.reset();

  auto yanked = is_current_version_yanked();
  // After the warning the flow goes on as if the answer were no, so a failed second lookup does
  // not hide a newer release.
  if (!yanked) {
    spdlog::warn("Failed to check if current version is yanked: {}", yanked.error().display());
  } else if (*yanked) {
    // Comes before the critical test: for a withdrawn running version this outcome wins, even when
    // the release is critical. The release may be empty here.
    return UpdateCheckResult{UpdateCheckResult::VersionYanked{std::move(release)}};
  }
  if (!release) return UpdateCheckResult{UpdateCheckResult::UpToDate{}};
  if (release->is_critical) return UpdateCheckResult{UpdateCheckResult::CriticalUpdate{std::move(*release)}};
  return UpdateCheckResult{UpdateCheckResult::UpdateAvailable{std::move(*release)}};
}

// Runs the checks on the release record first, then prepares the folder, and only then uses the
// network, so a release refused early costs neither a folder nor a request. The version check also
// guards the path built below: a SemVer text has only letters, digits, '.', '-' and '+', so
// "1.0.0/../x" fails at the first '/'.
Result<StoredBuild> Updater::download_update(const AppRelease& release) {
  // The version names the stored file, so it must be a version and nothing
  // else.
  if (const auto version = SemVer::parse(release.version); !version) {
    return std::unexpected(Error::invalid_version("Invalid release version: " + *version.error().text()));
  }
  // A build for another platform would not run here, whoever handed the
  // release over.
  if (release.platform != config_.platform) {
    return std::unexpected(Error::download_failed(
        fmt::format("release is for {}, not {}", to_text(release.platform), to_text(config_.platform))));
  }
  if (!release.download_url.starts_with("https://")) {
    return std::unexpected(Error::download_failed("download_url must use HTTPS"));
  }
  if (auto checked = security::validate_url(release.download_url, security::UrlSource::Received); !checked) {
    return std::unexpected(Error::download_failed("download_url refused: " + client_text(checked.error())));
  }
  if (const std::error_code made = security::create_private_directories(config_.cache_dir)) {
    return std::unexpected(Error::update_install("Failed to create download dir: " + made.message()));
  }
  // Comes after the creation because it judges whatever now stands at that path, whether just made
  // or found there.
  if (auto own = check_private_folder(config_.cache_dir); !own) return std::unexpected(std::move(own.error()));
  // The same version and platform give the same path, so a repeated download replaces the earlier
  // file instead of adding one.
  const std::filesystem::path target =
      config_.cache_dir / fmt::format("marblewick-{}-{}.bin", release.version, to_text(release.platform));

  // Has none of the key headers that post_rpc() adds: the host of the build is not given the
  // backend's key.
  net::HttpRequest request{.method = "GET", .url = release.download_url};
  request.limits.max_body_bytes = max_build_bytes;
  // For a refused reply only the status goes into the message below, so its body is of no use.
  request.limits.read_failed_body = false;
  auto response = http_->send(request);
  if (!response) {
    // A reply whose head came but whose body did not.
    const auto* wrapped = response.error().source();
    const auto* http = wrapped != nullptr ? std::get_if<HttpError>(wrapped) : nullptr;
    // A status of 200 with a transfer cut off gives "Failed to read response"; an error without a
    // status, or with one outside the success range, gives "Download request failed".
    const bool head_came = http != nullptr && http->status && net::is_success(*http->status);
    return std::unexpected(Error::download_failed(fmt::format(
        "{}: {}", head_came ? "Failed to read response" : "Download request failed", client_text(response.error()))));
  }
  if (!net::is_success(response->status)) {
    return std::unexpected(
        Error::download_failed("Download failed with status: " + net::status_text(response->status)));
  }
  // The proofs and the write both use this one view, so what is stored is exactly what was proved,
  // and a large build is not copied again. The response must live until the write is done.
  const std::string_view bytes = response->body.expose();
  if (auto proved = prove(bytes, release.checksum_sha256, release.signature_ed25519, config_.public_key); !proved) {
    return std::unexpected(std::move(proved.error()));
  }
  if (auto written = security::atomic_write(target, bytes); !written) {
    return std::unexpected(Error::update_install("Failed to write update: " + written.error().display()));
  }
  return StoredBuild{
      .path = target, .checksum_sha256 = release.checksum_sha256, .signature_ed25519 = release.signature_ed25519};
}

Result<void> Updater::install_update(const StoredBuild& build) const {
  std::error_code error;
  // On Linux this link leads to the file of the running process, however the program was started.
  // The overload with an error code reports failure as a value instead of throwing.
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(Error::update_install("Failed to resolve current executable: " + error.message()));
  return install_update_over(build, executable);
}

std::optional<std::string> owning_package(const std::filesystem::path& executable,
                                          const std::filesystem::path& package_lists) {
  std::error_code error;
  std::filesystem::directory_iterator lists(package_lists, error);
  // A folder that cannot be opened, as on a system without dpkg, means no owner, and the install
  // goes on.
  if (error) return std::nullopt;
  const std::string name = executable.filename().string();
  for (const auto& entry : lists) {
    const std::filesystem::path& list = entry.path();
    if (list.extension() != ".list") continue;
    // File names on Linux are plain bytes, so the list is not required to be UTF-8. A list over 64
    // MiB is skipped like an unreadable one.
    auto text = security::read_to_string_no_follow(list, {.max_bytes = std::size_t{64} << 20, .utf8 = false});
    if (!text) continue;
    std::string_view rest = *text;
    while (!rest.empty()) {
      const auto end = rest.find('\n');
      const std::string_view line = rest.substr(0, end);
      // The last line may lack a newline. Then the search gives npos, and npos + 1 wraps to 0,
      // which would leave the rest unchanged and the loop endless; hence the separate case.
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
      // Only lines that end in the same name are compared as files, so a
      // list of thousands costs a few string checks.
      if (!line.ends_with("/" + name)) continue;
      // Compares the files themselves, not their spelling, so a path listed under /bin matches one
      // under /usr/bin when one directory links to the other. A listed file that does not exist
      // sets the error or compares unequal, and the search goes on.
      if (std::filesystem::equivalent(std::filesystem::path(line), executable, error) && !error) {
        // The package name is the list's file name without its last extension: "foo.list" gives
        // "foo".
        return list.stem().string();
      }
    }
  }
  return std::nullopt;
}

Result<void> Updater::install_update_over(const StoredBuild& build, const std::filesystem::path& executable) const {
  // A packaged program is the package manager's to replace: an update here
  // would be undone by the next upgrade, or undo it.
  if (const auto package = owning_package(executable, config_.package_lists)) {
    return std::unexpected(Error::update_install(
        fmt::format("Failed to install update: {} belongs to the package {}; update it with the system's package "
                    "manager",
                    executable.string(), *package)));
  }
  // The limit is the one the download used, so a stored build is not refused for its size here. A
  // symbolic link at the path is not followed.
  auto bytes = security::read_to_string_no_follow(build.path, {.max_bytes = max_build_bytes, .utf8 = false});
  if (!bytes) return std::unexpected(Error::update_install("Failed to read update file: " + bytes.error().display()));
  // The download folder is not trusted between the download and now: what
  // is installed is what was read here, proved again.
  if (auto proved = prove(*bytes, build.checksum_sha256, build.signature_ed25519, config_.public_key); !proved) {
    // Passed on unwrapped, so the caller can tell a failed proof from a failed install by the
    // error's kind.
    return proved;
  }
  // Beside the executable, flushed, renamed over it, its directory flushed;
  // the executable's permission bits carry over.
  if (auto written = security::atomic_write(executable, *bytes); !written) {
    return std::unexpected(Error::update_install("Failed to install update: " + written.error().display()));
  }
  std::error_code ignored;
  // The update is already in place, so a failure to remove the stored file is ignored; reporting
  // it would make a finished install look failed.
  std::filesystem::remove(build.path, ignored);
  return {};
}

}  // namespace mw::update
