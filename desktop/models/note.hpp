/*
 * Holds notes, directories and display content as plain values that compare field by field, each
 * paired with a record that fixes its JSON form. Members of several words spell out their
 * camelCase key in that record. Deletion is kept as an optional date, not a flag, and a note's
 * validity is worked out on request from its current fields.
 */
#pragma once

// The application's notes and folders, and a note's text as the editor
// shows it. Optional fields are left out of their JSON when absent.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/data/json/json.hpp"
#include "desktop/models/date.hpp"

namespace mw::models {

enum class NoteOrigin : std::uint8_t { created, discovered, tomlConfig };

// Exact texts only: the stores' "toml_config" converts at their own edge.
MW_ENUM(NoteOrigin, "unknown note origin: ",
        MW_VALUE(created, "created"),
        MW_VALUE(discovered, "discovered"),
        MW_VALUE(tomlConfig, "tomlConfig"));

// Validity is asked for, not enforced: a default-made note has an empty id, directory and name, so
// validate() lists three problems until they are filled.
struct Note {
  std::string id;
  std::string directory_id;
  std::string name;
  Date created_at;
  Date updated_at;
  std::int64_t version_number = 0;
  std::optional<std::string> alias;
  NoteOrigin origin = NoteOrigin::created;
  // Presence alone means deleted. The date is compared with no clock, so one in the future counts
  // as well.
  std::optional<Date> deleted_at;
  bool is_pinned = false;
  std::int64_t sort_order = 0;
  bool is_encrypted = false;
  // validate() wants this present when is_encrypted is set, but looks at no value: 0 passes.
  std::optional<std::int64_t> encryption_version;
  std::optional<std::string> last_device_id;
  bool sync = false;

  // The alias whenever there is one, even an empty one.
  [[nodiscard]] const std::string& display_name() const { return alias ? *alias : name; }
  [[nodiscard]] bool is_deleted() const { return deleted_at.has_value(); }
  [[nodiscard]] bool is_local_only() const { return !sync; }
  // Every problem, in a fixed order; empty when the note is valid.
  [[nodiscard]] std::vector<std::string> validate() const;
  // Builds the whole list of messages just to see whether it is empty; call validate() directly
  // when the messages are needed too.
  [[nodiscard]] bool is_valid() const { return validate().empty(); }

  friend bool operator==(const Note&, const Note&) = default;
};

// Equality takes in a new member by itself, but the JSON form names each one, so it has to be
// added here too.
MW_RECORD(Note,
          MW_FIELD(id),
          ::mw::json::field("directoryId", &Self::directory_id),
          MW_FIELD(name),
          ::mw::json::field("createdAt", &Self::created_at),
          ::mw::json::field("updatedAt", &Self::updated_at),
          ::mw::json::field("versionNumber", &Self::version_number),
          MW_FIELD(alias, ::mw::json::skip_if_none),
          MW_FIELD(origin),
          ::mw::json::field("deletedAt", &Self::deleted_at, ::mw::json::skip_if_none),
          ::mw::json::field("isPinned", &Self::is_pinned),
          ::mw::json::field("sortOrder", &Self::sort_order),
          ::mw::json::field("isEncrypted", &Self::is_encrypted),
          ::mw::json::field("encryptionVersion", &Self::encryption_version, ::mw::json::skip_if_none),
          ::mw::json::field("lastDeviceId", &Self::last_device_id, ::mw::json::skip_if_none),
          MW_FIELD(sync));

struct Directory {
  std::string id;
  // With id "d1", a parent of "", "d1" or "root" makes a root, and "Root" does not. A walk up the
  // parents has to stop at is_root(), since a directory that is its own parent would never end it.
  std::string parent_id;
  std::string name;
  Date created_at;
  Date updated_at;
  std::optional<Date> deleted_at;
  std::int64_t sort_order = 0;

  // A parent that is empty, the directory itself or exactly "root".
  [[nodiscard]] bool is_root() const { return parent_id.empty() || parent_id == id || parent_id == "root"; }
  [[nodiscard]] bool is_deleted() const { return deleted_at.has_value(); }

  friend bool operator==(const Directory&, const Directory&) = default;
};

MW_RECORD(Directory,
          MW_FIELD(id),
          ::mw::json::field("parentId", &Self::parent_id),
          MW_FIELD(name),
          ::mw::json::field("createdAt", &Self::created_at),
          ::mw::json::field("updatedAt", &Self::updated_at),
          ::mw::json::field("deletedAt", &Self::deleted_at, ::mw::json::skip_if_none),
          ::mw::json::field("sortOrder", &Self::sort_order));

struct DisplayContent {
  std::string display;
  bool was_hidden = false;
  // Absent and empty stay distinct: an empty text is still written to the JSON.
  std::optional<std::string> raw_frontmatter;
  bool html_comment_hidden = false;

  friend bool operator==(const DisplayContent&, const DisplayContent&) = default;
};

MW_RECORD(DisplayContent,
          MW_FIELD(display),
          ::mw::json::field("wasHidden", &Self::was_hidden),
          ::mw::json::field("rawFrontmatter", &Self::raw_frontmatter, ::mw::json::skip_if_none),
          ::mw::json::field("htmlCommentHidden", &Self::html_comment_hidden));

}  // namespace mw::models
