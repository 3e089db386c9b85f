#pragma once

// A tracked note and a directory of the notes tree.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/data/json/json.hpp"

namespace mw {

// How a note came to be tracked. Its JSON form and the text the databases
// store differ for `TomlConfig`: "tomlconfig" against "toml_config".
enum class NoteOrigin : std::uint8_t {
  Created,
  Discovered,
  TomlConfig,
};

MW_ENUM(NoteOrigin, "unknown note origin: ",
        MW_VALUE(Created, "created"),
        MW_VALUE(Discovered, "discovered"),
        MW_VALUE_TEXT(TomlConfig, "tomlconfig", "toml_config"));

// The origin of a stored row: an unknown text falls back to `Created`, so a
// note can always be built. With `warn_unknown` the fallback is logged.
[[nodiscard]] NoteOrigin stored_note_origin(std::string_view text, bool warn_unknown);

// The metadata of one tracked markdown file; its text lives in the file.
struct Note {
  std::string id;
  std::string directory_id;
  std::string name;
  std::string created_at;
  std::string updated_at;
  std::int64_t version_number = 0;
  std::optional<std::string> last_device_id;
  bool is_encrypted = false;
  std::optional<std::int64_t> encryption_version;
  std::optional<std::string> alias;
  NoteOrigin origin = NoteOrigin::Created;
  // SHA-256 of the content as the cloud holds it; never set by the local store.
  std::optional<std::string> content_hash;
  bool is_pinned = false;
  std::int64_t sort_order = 0;
  bool sync = true;

  bool operator==(const Note&) const = default;
};

MW_RECORD(Note,
          MW_FIELD(id),
          MW_FIELD(directory_id),
          MW_FIELD(name),
          MW_FIELD(created_at),
          MW_FIELD(updated_at),
          MW_FIELD(version_number),
          MW_FIELD(last_device_id),
          MW_FIELD(is_encrypted),
          MW_FIELD(encryption_version),
          MW_FIELD(alias),
          MW_FIELD(origin, json::defaulted),
          MW_FIELD(content_hash, json::defaulted | json::skip_if_none),
          MW_FIELD(is_pinned, json::defaulted),
          MW_FIELD(sort_order, json::defaulted),
          MW_FIELD(sync, json::defaulted));

// One node of the notes tree. The local root carries its own id as parent.
struct Directory {
  std::string id;
  std::string parent_id;
  std::string name;
  std::string created_at;
  std::string updated_at;
  std::int64_t sort_order = 0;

  bool operator==(const Directory&) const = default;
};

MW_RECORD(Directory,
          MW_FIELD(id),
          MW_FIELD(parent_id),
          MW_FIELD(name),
          MW_FIELD(created_at),
          MW_FIELD(updated_at),
          MW_FIELD(sort_order, json::defaulted));

}  // namespace mw
