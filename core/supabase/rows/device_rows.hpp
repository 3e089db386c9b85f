/*
 * Rows come in through the JSON reader, which fills them by the field list registered under each
 * struct, and leave through converters that move their strings into the shared records without
 * `user_id`. The request structs go the other way, from the caller's values to a JSON body.
 */
#pragma once

// Rows of the hosted "devices" and "device_note_mappings" tables, and the
// bodies that write them. Rows hold the columns as the server sent them:
// ids and times stay text, nothing is checked while reading.

#include <optional>
#include <string>

#include "core/data/device.hpp"
#include "core/data/json/describe.hpp"

namespace mw::supabase {

struct DeviceRow {
  std::string id;
  std::string name;
  std::string platform;
  std::string last_seen;
  std::string created_at;
  std::optional<std::string> user_id;

  // Callable only on a row being given up, as in `std::move(row).to_device()`. The strings are
  // moved out, so the row must not be read afterwards; `user_id` is not carried over.
  [[nodiscard]] DeviceData to_device() && {
    return DeviceData{.id = std::move(id),
                      .name = std::move(name),
                      .platform = std::move(platform),
                      .last_seen = std::move(last_seen),
                      .created_at = std::move(created_at)};
  }
  bool operator==(const DeviceRow&) const = default;
};
// Each key is the member's own name, so renaming a member changes the JSON that is accepted.
MW_OBJECT_RECORD(DeviceRow,
                 MW_FIELD(id),
                 MW_FIELD(name),
                 MW_FIELD(platform),
                 MW_FIELD(last_seen),
                 MW_FIELD(created_at),
                 MW_FIELD(user_id));

// The times are the cloud's to fill.
struct InsertDeviceRequest {
  std::string id;
  std::string name;
  std::string platform;
  std::optional<std::string> user_id;
};
// With `user_id` unset the body has three keys, `id`, `name` and `platform`, and no null.
MW_OBJECT_RECORD(InsertDeviceRequest,
                 MW_FIELD(id),
                 MW_FIELD(name),
                 MW_FIELD(platform),
                 MW_FIELD(user_id, json::skip_if_none));

// Here the caller supplies the time, while the insert body has no key for it.
struct TouchDeviceRequest {
  std::string last_seen;
};
MW_OBJECT_RECORD(TouchDeviceRequest, MW_FIELD(last_seen));

struct DeviceNoteMappingRow {
  std::string device_id;
  std::string note_id;
  std::string local_path;
  std::string last_synced;
  std::optional<std::string> user_id;

  // Empties the row just as `to_device` does, and also leaves `user_id` behind.
  [[nodiscard]] NoteMapping to_mapping() && {
    return NoteMapping{.device_id = std::move(device_id),
                       .note_id = std::move(note_id),
                       .local_path = std::move(local_path),
                       .last_synced = std::move(last_synced)};
  }
  bool operator==(const DeviceNoteMappingRow&) const = default;
};
MW_OBJECT_RECORD(DeviceNoteMappingRow,
                 MW_FIELD(device_id),
                 MW_FIELD(note_id),
                 MW_FIELD(local_path),
                 MW_FIELD(last_synced),
                 MW_FIELD(user_id));

// No "last_synced": the cloud stamps it.
struct InsertDeviceNoteMappingRequest {
  std::string device_id;
  std::string note_id;
  std::string local_path;
  std::optional<std::string> user_id;
};
MW_OBJECT_RECORD(InsertDeviceNoteMappingRequest,
                 MW_FIELD(device_id),
                 MW_FIELD(note_id),
                 MW_FIELD(local_path),
                 MW_FIELD(user_id, json::skip_if_none));

}  // namespace mw::supabase
