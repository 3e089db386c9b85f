#pragma once

// A row of the hosted "notes" table, as the server sent it. From
// `version_number` on, an absent key takes its default; a null is refused
// for the fields that are not optional, defaults or not.

#include <cstdint>
#include <optional>
#include <string>

#include "core/data/json/describe.hpp"

namespace mw::supabase {

struct NoteRow {
  std::string id;
  std::string directory_id;
  std::string name;
  std::optional<std::string> content;
  std::string created_at;
  std::string updated_at;
  std::int64_t version_number = 1;
  std::optional<std::string> last_device_id;
  bool is_encrypted = false;
  std::optional<std::int64_t> encryption_version;
  std::optional<std::string> user_id;
  std::optional<std::string> alias;
  std::string origin = "discovered";
  bool is_pinned = false;
  std::int64_t sort_order = 0;
  std::optional<std::string> content_hash;
  bool sync = true;

  bool operator==(const NoteRow&) const = default;
};
MW_OBJECT_RECORD(NoteRow,
                 MW_FIELD(id),
                 MW_FIELD(directory_id),
                 MW_FIELD(name),
                 MW_FIELD(content),
                 MW_FIELD(created_at),
                 MW_FIELD(updated_at),
                 MW_FIELD(version_number, json::defaulted),
                 MW_FIELD(last_device_id, json::defaulted),
                 MW_FIELD(is_encrypted, json::defaulted),
                 MW_FIELD(encryption_version, json::defaulted),
                 MW_FIELD(user_id, json::defaulted),
                 MW_FIELD(alias, json::defaulted),
                 MW_FIELD(origin, json::defaulted),
                 MW_FIELD(is_pinned, json::defaulted),
                 MW_FIELD(sort_order, json::defaulted),
                 MW_FIELD(content_hash, json::defaulted),
                 MW_FIELD(sync, json::defaulted));

}  // namespace mw::supabase
