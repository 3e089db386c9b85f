#pragma once

// Registered devices and the path of a note on one device.

#include <string>

#include "core/data/json/json.hpp"

namespace mw {

struct DeviceData {
  std::string id;
  std::string name;
  std::string platform;  // any text given at registration
  std::string last_seen;
  std::string created_at;

  bool operator==(const DeviceData&) const = default;
};

MW_RECORD(DeviceData,
          MW_FIELD(id),
          MW_FIELD(name),
          MW_FIELD(platform),
          MW_FIELD(last_seen),
          MW_FIELD(created_at));

struct NoteMapping {
  std::string device_id;
  std::string note_id;
  std::string local_path;
  std::string last_synced;

  bool operator==(const NoteMapping&) const = default;
};

MW_RECORD(NoteMapping,
          MW_FIELD(device_id),
          MW_FIELD(note_id),
          MW_FIELD(local_path),
          MW_FIELD(last_synced));

}  // namespace mw
