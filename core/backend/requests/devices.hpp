#pragma once

// The requests of one family of the operation set:
// the device register and the per-device note paths.
// core/backend/requests.hpp includes every family.

#include <optional>
#include <string>
#include <vector>

#include "core/data/records.hpp"

namespace mw::ops {

// registers a device, or refreshes an existing registration, and answers its record
struct RegisterDevice {
  using Result = DeviceData;
  std::string name;
  std::string platform;

  bool operator==(const RegisterDevice&) const = default;
};
MW_RECORD_NAMED(RegisterDevice, "variant ProxyRequest::RegisterDevice",
                MW_FIELD(name),
                MW_FIELD(platform));

// one device
struct FetchDevice {
  using Result = DeviceData;
  std::string device_id;

  bool operator==(const FetchDevice&) const = default;
};
MW_RECORD_NAMED(FetchDevice, "variant ProxyRequest::FetchDevice",
                MW_FIELD(device_id));

// all registered devices
struct FetchDevices {
  using Result = std::vector<DeviceData>;

  bool operator==(const FetchDevices&) const = default;
};

// marks the device as seen now
struct TouchDevice {
  using Result = void;
  std::string device_id;

  bool operator==(const TouchDevice&) const = default;
};
MW_RECORD_NAMED(TouchDevice, "variant ProxyRequest::TouchDevice",
                MW_FIELD(device_id));

// unregisters a device
struct RemoveDevice {
  using Result = void;
  std::string device_id;

  bool operator==(const RemoveDevice&) const = default;
};
MW_RECORD_NAMED(RemoveDevice, "variant ProxyRequest::RemoveDevice",
                MW_FIELD(device_id));

// the note paths of a device
struct FetchDeviceMappings {
  using Result = std::vector<NoteMapping>;
  std::string device_id;

  bool operator==(const FetchDeviceMappings&) const = default;
};
MW_RECORD_NAMED(FetchDeviceMappings, "variant ProxyRequest::FetchDeviceMappings",
                MW_FIELD(device_id));

// a note's path on a device
struct FetchNotePath {
  using Result = std::optional<std::string>;
  std::string device_id;
  std::string note_id;

  bool operator==(const FetchNotePath&) const = default;
};
MW_RECORD_NAMED(FetchNotePath, "variant ProxyRequest::FetchNotePath",
                MW_FIELD(device_id),
                MW_FIELD(note_id));

// records a note's path on a device
struct SetNotePath {
  using Result = void;
  std::string device_id;
  std::string note_id;
  std::string local_path;

  bool operator==(const SetNotePath&) const = default;
};
MW_RECORD_NAMED(SetNotePath, "variant ProxyRequest::SetNotePath",
                MW_FIELD(device_id),
                MW_FIELD(note_id),
                MW_FIELD(local_path));

// forgets a note's path on a device
struct RemoveNotePath {
  using Result = void;
  std::string device_id;
  std::string note_id;

  bool operator==(const RemoveNotePath&) const = default;
};
MW_RECORD_NAMED(RemoveNotePath, "variant ProxyRequest::RemoveNotePath",
                MW_FIELD(device_id),
                MW_FIELD(note_id));

// the notes that have a path on a device
struct FetchNotesOnDevice {
  using Result = std::vector<Note>;
  std::string device_id;

  bool operator==(const FetchNotesOnDevice&) const = default;
};
MW_RECORD_NAMED(FetchNotesOnDevice, "variant ProxyRequest::FetchNotesOnDevice",
                MW_FIELD(device_id));

}  // namespace mw::ops
