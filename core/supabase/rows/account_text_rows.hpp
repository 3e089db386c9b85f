#pragma once

// The texts the user's own rows hold, as sealing them in place reads them:
// a note's (live or removed), a version snapshot's and a conflict's sides.

#include <cstdint>
#include <optional>
#include <string>

#include "core/data/json/describe.hpp"

namespace mw::supabase {

struct AccountNoteText {
  std::string id;
  std::int64_t version_number = 0;
  std::optional<std::string> content;
  bool is_encrypted = false;
  std::optional<std::string> deleted_at;
};
MW_OBJECT_RECORD(AccountNoteText, MW_FIELD(id), MW_FIELD(version_number, json::defaulted),
                 MW_FIELD(content, json::defaulted), MW_FIELD(is_encrypted, json::defaulted),
                 MW_FIELD(deleted_at, json::defaulted));

struct VersionText {
  std::string id;
  std::string content;
};
MW_OBJECT_RECORD(VersionText, MW_FIELD(id), MW_FIELD(content, json::defaulted));

struct ConflictTexts {
  std::string id;
  std::string base_content;
  std::string local_content;
  std::string remote_content;
  std::string note_id;

  bool operator==(const ConflictTexts&) const = default;
};
MW_OBJECT_RECORD(ConflictTexts, MW_FIELD(id), MW_FIELD(base_content, json::defaulted),
                 MW_FIELD(local_content, json::defaulted), MW_FIELD(remote_content, json::defaulted),
                 MW_FIELD(note_id, json::defaulted));

}  // namespace mw::supabase
