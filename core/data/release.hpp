/*
 * Describes a downloadable build and the version state of a device, as plain values that compare
 * field by field. Each enum has its texts in an MW_ENUM table, and the stored_ functions look row
 * texts up there, replacing an unknown one instead of failing, so one odd row does not stop a
 * read. A field added to a struct must also be added to its MW_RECORD list to take part in the
 * JSON form.
 */
#pragma once

// Published releases of the program and the update state of each device
// (cloud only).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/data/json/json.hpp"

namespace mw {

enum class AppPlatform : std::uint8_t {
  Macos,
  Ios,
  Linux,
  Windows,
  Tui,
};

MW_ENUM(AppPlatform, "unknown app platform: ",
        MW_VALUE(Macos, "macos"),
        MW_VALUE(Ios, "ios"),
        MW_VALUE(Linux, "linux"),
        MW_VALUE(Windows, "windows"),
        MW_VALUE(Tui, "tui"));

enum class AppArch : std::uint8_t {
  X86_64,
  Aarch64,
  Universal,
};

MW_ENUM(AppArch, "unknown app architecture: ",
        MW_VALUE(X86_64, "x86_64"),
        MW_VALUE(Aarch64, "aarch64"),
        MW_VALUE(Universal, "universal"));

enum class UpdateChannel : std::uint8_t {
  Stable,
  Beta,
  Alpha,
};

MW_ENUM(UpdateChannel, "unknown update channel: ",
        MW_VALUE(Stable, "stable"),
        MW_VALUE(Beta, "beta"),
        MW_VALUE(Alpha, "alpha"));

// Fallbacks for cloud rows whose texts are none of the forms.
[[nodiscard]] inline AppPlatform stored_app_platform(std::string_view text) {
  // "macos" gives Macos; an unlisted text such as "android" gives Tui, so a Tui result does not
  // prove that the row said "tui".
  return from_str<AppPlatform>(text).value_or(AppPlatform::Tui);
}
[[nodiscard]] inline std::optional<AppArch> stored_app_arch(std::optional<std::string_view> text) {
  // An absent text and an unlisted one such as "riscv64" both end as none, and the caller cannot
  // tell them apart.
  if (!text) return std::nullopt;
  auto arch = from_str<AppArch>(*text);
  return arch ? std::optional<AppArch>(*arch) : std::nullopt;
}
[[nodiscard]] inline UpdateChannel stored_update_channel(std::string_view text) {
  // An unlisted text such as "nightly" gives Stable, so unknown text never reads as Beta or Alpha.
  return from_str<UpdateChannel>(text).value_or(UpdateChannel::Stable);
}

struct AppRelease {
  std::string id;
  // Kept as text, so operator== sees "1.2.0" and "1.2.0+1" as different, and text order is not
  // version order: "1.10.0" sorts before "1.9.0".
  std::string version;  // semantic version
  AppPlatform platform = AppPlatform::Tui;
  std::optional<AppArch> arch;
  std::string download_url;
  // A SHA-256 digest is 32 bytes, at two digits a byte.
  std::string checksum_sha256;    // 64 lower-case hex digits
  // An Ed25519 signature is 64 bytes, hence twice the checksum's length.
  std::string signature_ed25519;  // 128 hex digits
  std::optional<std::string> release_notes;
  std::optional<std::string> min_required_version;
  bool is_critical = false;
  bool is_yanked = false;
  std::int64_t file_size = 0;
  std::string released_at;

  bool operator==(const AppRelease&) const = default;
};

MW_RECORD(AppRelease,
          MW_FIELD(id),
          MW_FIELD(version),
          MW_FIELD(platform),
          MW_FIELD(arch),
          MW_FIELD(download_url),
          MW_FIELD(checksum_sha256),
          MW_FIELD(signature_ed25519),
          MW_FIELD(release_notes),
          MW_FIELD(min_required_version),
          MW_FIELD(is_critical),
          MW_FIELD(is_yanked),
          MW_FIELD(file_size),
          MW_FIELD(released_at));

// Unless set otherwise, a device is on the Stable channel with automatic updates off.
struct DeviceVersion {
  std::string device_id;
  std::string current_version;
  std::string last_check;
  std::optional<std::string> last_update;
  UpdateChannel update_channel = UpdateChannel::Stable;
  bool auto_update = false;

  bool operator==(const DeviceVersion&) const = default;
};

MW_RECORD(DeviceVersion,
          MW_FIELD(device_id),
          MW_FIELD(current_version),
          MW_FIELD(last_check),
          MW_FIELD(last_update),
          MW_FIELD(update_channel),
          MW_FIELD(auto_update));

}  // namespace mw
