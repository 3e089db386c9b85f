#pragma once

// The conflict service's wire records: a row of the "conflicts" table with
// the name of its note embedded, the body that marks a row resolved, and
// the conversion of a row into the model.
//
// Rows are read strictly (a required key missing, null or of another type
// fails the answer; keys not listed are ignored); times stay text until
// the conversion.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/data/json/describe.hpp"
#include "core/platform/clock.hpp"
#include "desktop/models/versions.hpp"

namespace mw::services::notes {

inline constexpr std::string_view conflicts_table = "conflicts";
// Every column of a row and the name of its note, embedded under "notes".
inline constexpr std::string_view conflict_columns = "*, notes(name)";

struct NoteNameRecord {
  std::string name;

  friend bool operator==(const NoteNameRecord&, const NoteNameRecord&) = default;
};
MW_OBJECT_RECORD(NoteNameRecord, MW_FIELD(name));

struct ConflictRecord {
  std::string id;
  std::string note_id;
  std::int64_t base_version = 0;
  std::int64_t local_version = 0;
  std::int64_t remote_version = 0;
  std::optional<std::string> base_content;
  std::string local_content;
  std::string remote_content;
  std::optional<std::string> local_device_id;
  std::optional<std::string> remote_device_id;
  std::optional<std::string> conflict_path;
  bool resolved = false;
  std::optional<std::string> resolution;
  std::string created_at;
  std::optional<std::string> resolved_at;
  std::optional<NoteNameRecord> notes;

  friend bool operator==(const ConflictRecord&, const ConflictRecord&) = default;
};
MW_OBJECT_RECORD(ConflictRecord, MW_FIELD(id), MW_FIELD(note_id), MW_FIELD(base_version), MW_FIELD(local_version),
                 MW_FIELD(remote_version), MW_FIELD(base_content), MW_FIELD(local_content), MW_FIELD(remote_content),
                 MW_FIELD(local_device_id), MW_FIELD(remote_device_id), MW_FIELD(conflict_path), MW_FIELD(resolved),
                 MW_FIELD(resolution), MW_FIELD(created_at), MW_FIELD(resolved_at), MW_FIELD(notes));

// Always all three keys.
struct MarkResolvedBody {
  bool resolved = true;
  std::string resolution;
  std::string resolved_at;
};
MW_OBJECT_RECORD(MarkResolvedBody, MW_FIELD(resolved), MW_FIELD(resolution), MW_FIELD(resolved_at));

// The resolution read in any case ("KeepLocal" as the core writes it,
// "keepLocal" too); "manual" and unknown texts are none. A timestamp that
// does not read becomes `clock`'s now.
[[nodiscard]] models::ConflictInfo to_conflict_info(ConflictRecord record, const platform::Clock& clock);

}  // namespace mw::services::notes
