#pragma once

// The self-updater: asks the update server for the newest release of this
// build, learns whether the running version was withdrawn, downloads the
// build, proves it by its SHA-256 digest and its Ed25519 signature under the
// key this executable was built with, and puts it in place of the running
// executable.
//
// The update server is the hosted backend's REST interface; both lookups
// are its remote procedure calls. Nothing of a lookup is kept between
// checks.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/data/outcomes.hpp"
#include "core/data/release.hpp"
#include "core/error/error.hpp"
#include "core/net/curl_http_client.hpp"
#include "core/net/http_client.hpp"
#include "core/platform/user_paths.hpp"

namespace mw::update {

// What a withdrawn running version with no newer release to move to is told.
inline constexpr std::string_view yanked_without_release =
    "This version has been yanked due to critical issues. No newer release is available yet.";

// The largest build a download takes in: 256 MiB.
inline constexpr std::size_t max_build_bytes = std::size_t{256} << 20;
// The largest reply to a release look-up taken in: 1 MiB.
inline constexpr std::size_t max_lookup_bytes = std::size_t{1} << 20;

// The architecture this executable was compiled for, as releases name it:
// "x86_64", "aarch64", or none for any other.
[[nodiscard]] std::optional<std::string> build_arch();

struct UpdaterConfig {
  // Base URL of the update server; the RPC paths are appended as they are.
  std::string server_url;
  // Where downloaded builds are stored until they are installed.
  std::filesystem::path cache_dir;
  // The backend's public client key, sent with every lookup.
  std::optional<std::string> anon_key;
  // Sent as p_arch; none is sent as null.
  std::optional<std::string> arch;
  // Sent as p_platform; a release for any other platform is refused.
  AppPlatform platform = AppPlatform::Linux;
  UpdateChannel channel = UpdateChannel::Stable;
  // The publisher's Ed25519 public key, 64 hexadecimal digits, fixed when
  // the executable is built: never taken from the server or the
  // environment.
  std::string public_key;
  // The package manager's lists of the files it installed (dpkg's "*.list"
  // files); an executable named in one is never replaced.
  std::filesystem::path package_lists = "/var/lib/dpkg/info";

  // No server and no key; the cache folder "marblewick/updates" in the
  // user's cache directory (/tmp/marblewick/updates without a home); the
  // key SUPABASE_ANON_KEY when it is set and valid UTF-8; this build's
  // architecture; Linux; the stable channel. Cannot fail.
  [[nodiscard]] static UpdaterConfig defaults(const platform::UserPaths& paths);
};

// A verified build in the download folder, with the proofs it passed, which
// the install checks again.
struct StoredBuild {
  std::filesystem::path path;
  std::string checksum_sha256;
  std::string signature_ed25519;
};

// One updater is used by one thread at a time.
class Updater {
 public:
  // An updater sending through libcurl over `transport` (tests alone give
  // one).
  [[nodiscard]] static Result<Updater> create(UpdaterConfig config, net::HttpTransport transport = {});
  // An updater sending through `http`.
  Updater(UpdaterConfig config, std::unique_ptr<net::HttpClient> http);

  [[nodiscard]] const UpdaterConfig& config() const noexcept { return config_; }

  // Asks for the newest release and compares it with the running version:
  // only a newer release that is not itself withdrawn is offered, also to a
  // withdrawn running version (VersionYanked, with no release while there
  // is no newer one). Failures:
  //   Config "server_url must use HTTPS to protect update metadata
  //     integrity" (nothing sent);
  //   Supabase "Failed to check for updates: {}" (transport),
  //     "Update check failed with status {status}: {first 200 characters}";
  //   InvalidResponse "Invalid release response: {}" (also a release for
  //     another platform: "release is for {platform}, not {ours}");
  //   InvalidVersion "Invalid current version: {}", "Invalid release
  //     version: {}".
  // A failed yanked-status lookup is only logged as a warning.
  [[nodiscard]] Result<UpdateCheckResult> check_for_updates();

  // Whether the server reports the running version as withdrawn.
  [[nodiscard]] Result<bool> is_current_version_yanked();

  // Fetches the release's build over https, checks its digest and
  // signature in memory, and only then stores it in the cache folder
  // (created 0700) as "marblewick-{version}-{platform}.bin". Nothing is
  // stored for a build that fails either proof, nor fetched for a release
  // of another platform (DownloadFailed "release is for {platform}, not
  // {ours}"): a release handed in need not come from a check.
  [[nodiscard]] Result<StoredBuild> download_update(const AppRelease& release);

  // Replaces the running executable (as the system reports its path) with
  // the stored build, keeping its permission bits, then removes the stored
  // file. The bytes installed are the ones read here, and they must pass
  // both proofs again: a stored file changed since the download is refused
  // (ChecksumMismatch) and the executable is left as it was. An executable
  // a package of the system installed is refused (UpdateInstall "Failed to
  // install update: {path} belongs to the package {name}; update it with
  // the system's package manager") and left as it was.
  [[nodiscard]] Result<void> install_update(const StoredBuild& build) const;
  // The same over `executable`.
  [[nodiscard]] Result<void> install_update_over(const StoredBuild& build,
                                                 const std::filesystem::path& executable) const;

 private:
  [[nodiscard]] Result<net::HttpResponse> post_rpc(std::string_view function, std::string body,
                                                   std::string_view failure) const;

  UpdaterConfig config_;
  std::unique_ptr<net::HttpClient> http_;
};

// The package among the lists in `package_lists` that installed
// `executable` (the same file under another of its names counts), or none.
// Unreadable lists are skipped.
[[nodiscard]] std::optional<std::string> owning_package(const std::filesystem::path& executable,
                                                        const std::filesystem::path& package_lists);

// The running version, fixed when the program is built ("0.1.3").
[[nodiscard]] std::string_view current_version() noexcept;

}  // namespace mw::update
