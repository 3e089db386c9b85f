#pragma once

// Rows of the hosted "app_releases" and "device_versions" tables, and their
// conversions into the shared records. These rows are read from an object
// or from an array of their values in field order; texts that name none of
// the record's platforms, architectures or channels take a fallback.

#include <cstdint>
#include <optional>
#include <string>

#include "core/data/json/describe.hpp"
#include "core/data/release.hpp"

namespace mw::supabase {

struct AppReleaseRow {
  std::string id;
  std::string version;
  std::string platform;
  std::optional<std::string> arch;
  std::string download_url;
  std::string checksum_sha256;
  std::string signature_ed25519;
  std::optional<std::string> release_notes;
  std::optional<std::string> min_required_version;
  bool is_critical = false;
  bool is_yanked = false;
  std::int64_t file_size = 0;
  std::string released_at;

  bool operator==(const AppReleaseRow&) const = default;
};
MW_RECORD(AppReleaseRow,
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

// An unknown platform becomes tui, an unknown architecture none.
[[nodiscard]] inline AppRelease to_release(AppReleaseRow row) {
  return AppRelease{.id = std::move(row.id),
                    .version = std::move(row.version),
                    .platform = stored_app_platform(row.platform),
                    .arch = stored_app_arch(row.arch),
                    .download_url = std::move(row.download_url),
                    .checksum_sha256 = std::move(row.checksum_sha256),
                    .signature_ed25519 = std::move(row.signature_ed25519),
                    .release_notes = std::move(row.release_notes),
                    .min_required_version = std::move(row.min_required_version),
                    .is_critical = row.is_critical,
                    .is_yanked = row.is_yanked,
                    .file_size = row.file_size,
                    .released_at = std::move(row.released_at)};
}

struct DeviceVersionRow {
  std::string device_id;
  std::string current_version;
  std::string last_check;
  std::optional<std::string> last_update;
  std::string update_channel;
  bool auto_update = false;

  bool operator==(const DeviceVersionRow&) const = default;
};
MW_RECORD(DeviceVersionRow,
          MW_FIELD(device_id),
          MW_FIELD(current_version),
          MW_FIELD(last_check),
          MW_FIELD(last_update),
          MW_FIELD(update_channel),
          MW_FIELD(auto_update));

// An unknown channel (another letter case included) becomes stable.
[[nodiscard]] inline DeviceVersion to_device_version(DeviceVersionRow row) {
  return DeviceVersion{.device_id = std::move(row.device_id),
                       .current_version = std::move(row.current_version),
                       .last_check = std::move(row.last_check),
                       .last_update = std::move(row.last_update),
                       .update_channel = stored_update_channel(row.update_channel),
                       .auto_update = row.auto_update};
}

// The body of the "get_latest_release" procedure; without an architecture
// its key is left out.
struct LatestReleaseQuery {
  std::string p_platform;
  std::optional<std::string> p_arch;
  std::string p_channel;

  bool operator==(const LatestReleaseQuery&) const = default;
};
MW_OBJECT_RECORD(LatestReleaseQuery,
                 MW_FIELD(p_platform),
                 MW_FIELD(p_arch, json::skip_if_none),
                 MW_FIELD(p_channel));

// The columns a device's version upsert writes.
struct DeviceVersionUpsert {
  std::string device_id;
  std::string current_version;
  std::string update_channel;

  bool operator==(const DeviceVersionUpsert&) const = default;
};
MW_OBJECT_RECORD(DeviceVersionUpsert,
                 MW_FIELD(device_id),
                 MW_FIELD(current_version),
                 MW_FIELD(update_channel));

struct UpdateCheckStamp {
  std::string last_check;

  bool operator==(const UpdateCheckStamp&) const = default;
};
MW_OBJECT_RECORD(UpdateCheckStamp, MW_FIELD(last_check));

}  // namespace mw::supabase
