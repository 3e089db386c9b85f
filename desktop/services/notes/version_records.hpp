#pragma once

// The version service's wire records: the "note_versions" rows it reads,
// whole or as a summary, and their conversions into the models. Read as
// strictly as the note service's rows; timestamps stay text until the
// conversion.

#include <cstdint>
#include <optional>
#include <string>

#include "core/data/json/describe.hpp"
#include "core/platform/clock.hpp"
#include "desktop/models/versions.hpp"

namespace mw::services::versions {

// A whole row.
struct VersionRecord {
  std::string id;
  std::string note_id;
  std::int64_t version_number = 0;
  std::string content;
  std::optional<std::string> device_id;
  std::string created_at;
};
MW_OBJECT_RECORD(VersionRecord, MW_FIELD(id), MW_FIELD(note_id), MW_FIELD(version_number), MW_FIELD(content),
                 MW_FIELD(device_id), MW_FIELD(created_at));

// A row of a version list, without its content.
struct VersionInfoRecord {
  std::string id;
  std::string note_id;
  std::int64_t version_number = 0;
  std::optional<std::string> device_id;
  std::string created_at;
  std::optional<std::uint64_t> content_size;
};
MW_OBJECT_RECORD(VersionInfoRecord, MW_FIELD(id), MW_FIELD(note_id), MW_FIELD(version_number), MW_FIELD(device_id),
                 MW_FIELD(created_at), MW_FIELD(content_size));

// The content as stored; a time that does not read is the clock's now.
[[nodiscard]] models::NoteVersion to_version(VersionRecord record, const platform::Clock& clock);
// No size: 0.
[[nodiscard]] models::NoteVersionInfo to_version_info(VersionInfoRecord record, const platform::Clock& clock);

}  // namespace mw::services::versions
