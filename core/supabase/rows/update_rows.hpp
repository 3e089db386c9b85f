#pragma once

// What a versioned content update reads and writes in the hosted "notes"
// table.

#include <cstdint>
#include <optional>
#include <string>

#include "core/data/json/describe.hpp"

namespace mw::supabase {

// What the cloud holds of a note whose guarded write matched nothing.
struct NoteVersionState {
  std::int64_t version_number = 0;
  std::optional<std::string> content;
  std::optional<std::string> last_device_id;
  std::optional<std::string> content_hash;
  bool is_encrypted = false;
};
MW_OBJECT_RECORD(NoteVersionState,
                 MW_FIELD(version_number),
                 MW_FIELD(content),
                 MW_FIELD(last_device_id),
                 MW_FIELD(content_hash),
                 MW_FIELD(is_encrypted));

// The new text of a note at its next version; absent keys leave the stored
// values as they are.
struct UpdateNoteRequest {
  std::string content;
  std::int64_t version_number = 0;
  std::optional<std::string> last_device_id;
  std::optional<std::string> content_hash;
};
MW_OBJECT_RECORD(UpdateNoteRequest,
                 MW_FIELD(content),
                 MW_FIELD(version_number),
                 MW_FIELD(last_device_id, json::skip_if_none),
                 MW_FIELD(content_hash, json::skip_if_none));

}  // namespace mw::supabase
