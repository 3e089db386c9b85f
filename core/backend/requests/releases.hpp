#pragma once

// The requests of one family of the operation set:
// releases and the versions installed on devices.
// core/backend/requests.hpp includes every family.

#include <optional>
#include <string>

#include "core/data/records.hpp"

namespace mw::ops {

// the newest release for a platform, architecture and channel
struct FetchLatestRelease {
  using Result = std::optional<AppRelease>;
  std::string platform;
  std::optional<std::string> arch;
  std::string channel;

  bool operator==(const FetchLatestRelease&) const = default;
};
MW_RECORD_NAMED(FetchLatestRelease, "variant ProxyRequest::FetchLatestRelease",
                MW_FIELD(platform),
                MW_FIELD(arch),
                MW_FIELD(channel));

// one release by version
struct FetchRelease {
  using Result = std::optional<AppRelease>;
  std::string version;
  std::string platform;

  bool operator==(const FetchRelease&) const = default;
};
MW_RECORD_NAMED(FetchRelease, "variant ProxyRequest::FetchRelease",
                MW_FIELD(version),
                MW_FIELD(platform));

// the installed version recorded for a device
struct FetchDeviceVersion {
  using Result = std::optional<DeviceVersion>;
  std::string device_id;

  bool operator==(const FetchDeviceVersion&) const = default;
};
MW_RECORD_NAMED(FetchDeviceVersion, "variant ProxyRequest::FetchDeviceVersion",
                MW_FIELD(device_id));

// records a device's installed version and channel
struct UpdateDeviceVersion {
  using Result = void;
  std::string device_id;
  std::string version;
  std::string channel;

  bool operator==(const UpdateDeviceVersion&) const = default;
};
MW_RECORD_NAMED(UpdateDeviceVersion, "variant ProxyRequest::UpdateDeviceVersion",
                MW_FIELD(device_id),
                MW_FIELD(version),
                MW_FIELD(channel));

// records that a device looked for updates now
struct RecordUpdateCheck {
  using Result = void;
  std::string device_id;

  bool operator==(const RecordUpdateCheck&) const = default;
};
MW_RECORD_NAMED(RecordUpdateCheck, "variant ProxyRequest::RecordUpdateCheck",
                MW_FIELD(device_id));

}  // namespace mw::ops
