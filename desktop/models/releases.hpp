/*
 * Holds a published release and a device's update state as plain values, with enumerations whose
 * listed texts are their JSON form. Versions, checksum and signature are only carried as text;
 * nothing here compares or verifies them.
 */
#pragma once

// Published releases of the application and one device's installed version
// with its update channel.

#include <cstdint>
#include <optional>
#include <string>

#include "core/data/json/json.hpp"
#include "desktop/models/date.hpp"

// A platform is named `linux`, which GNU dialects and Qt's moc (when it reads
// this header for the application state) predefine as a macro.
#ifdef linux
#undef linux
#endif

namespace mw::models {

// Text forms keep their capitals: "macos" is no platform.
enum class AppPlatform : std::uint8_t { macOS, iOS, linux, windows, tui };

// With the predefined macro in place, linux would become a number here and in the enumeration, and
// neither would compile, so the #undef has to stay ahead of both. Code that includes this header
// loses the macro as well and can test __linux__ instead.
MW_ENUM(AppPlatform, "unknown app platform: ",
        MW_VALUE(macOS, "macOS"),
        MW_VALUE(iOS, "iOS"),
        MW_VALUE(linux, "linux"),
        MW_VALUE(windows, "windows"),
        MW_VALUE(tui, "tui"));

enum class AppArch : std::uint8_t { x86_64, aarch64, universal };

// Texts match the enumerators exactly, so "arm64" is no architecture here; that one is "aarch64".
MW_ENUM(AppArch, "unknown app architecture: ",
        MW_VALUE(x86_64, "x86_64"),
        MW_VALUE(aarch64, "aarch64"),
        MW_VALUE(universal, "universal"));

enum class UpdateChannel : std::uint8_t { stable, beta, alpha };

MW_ENUM(UpdateChannel, "unknown update channel: ",
        MW_VALUE(stable, "stable"),
        MW_VALUE(beta, "beta"),
        MW_VALUE(alpha, "alpha"));

struct AppRelease {
  std::string id;
  std::string version;
  // A default-made release already says linux, so code that fills one by hand has to set the
  // platform itself.
  AppPlatform platform = AppPlatform::linux;
  // Absent is not the same as universal: it leaves the key out of the JSON, while universal is
  // written.
  std::optional<AppArch> arch;
  std::string download_url;
  std::string checksum_sha256;
  std::string signature_ed25519;
  std::optional<std::string> release_notes;
  // Plain text without version order: as strings, "1.10.0" sorts before "1.9.0".
  std::optional<std::string> min_required_version;
  bool is_critical = false;
  // Independent of is_critical; a release can carry both flags.
  bool is_yanked = false;
  std::int64_t file_size = 0;
  Date released_at;

  friend bool operator==(const AppRelease&, const AppRelease&) = default;
};

MW_RECORD(AppRelease,
          MW_FIELD(id),
          MW_FIELD(version),
          MW_FIELD(platform),
          MW_FIELD(arch, ::mw::json::skip_if_none),
          ::mw::json::field("downloadUrl", &Self::download_url),
          ::mw::json::field("checksumSha256", &Self::checksum_sha256),
          ::mw::json::field("signatureEd25519", &Self::signature_ed25519),
          ::mw::json::field("releaseNotes", &Self::release_notes, ::mw::json::skip_if_none),
          ::mw::json::field("minRequiredVersion", &Self::min_required_version, ::mw::json::skip_if_none),
          ::mw::json::field("isCritical", &Self::is_critical),
          ::mw::json::field("isYanked", &Self::is_yanked),
          ::mw::json::field("fileSize", &Self::file_size),
          ::mw::json::field("releasedAt", &Self::released_at));

struct DeviceVersion {
  std::string device_id;
  std::string current_version;
  Date last_check;
  // Absent leaves the key out of the JSON, unlike last_check, which is written even when it still
  // holds its default.
  std::optional<Date> last_update;
  // A default-made device follows stable with automatic updates off.
  UpdateChannel update_channel = UpdateChannel::stable;
  bool auto_update = false;

  friend bool operator==(const DeviceVersion&, const DeviceVersion&) = default;
};

MW_RECORD(DeviceVersion,
          ::mw::json::field("deviceId", &Self::device_id),
          ::mw::json::field("currentVersion", &Self::current_version),
          ::mw::json::field("lastCheck", &Self::last_check),
          ::mw::json::field("lastUpdate", &Self::last_update, ::mw::json::skip_if_none),
          ::mw::json::field("updateChannel", &Self::update_channel),
          ::mw::json::field("autoUpdate", &Self::auto_update));

}  // namespace mw::models
