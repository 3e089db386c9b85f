#pragma once

// Rows of the hosted "directories" and "note_workspaces" tables, and the
// body that creates a directory. Rows hold the columns as the server sent
// them: ids and times stay text, nothing is checked while reading.

#include <cstdint>
#include <optional>
#include <string>

#include "core/data/json/describe.hpp"
#include "core/data/note.hpp"

namespace mw::supabase {

struct DirectoryRow {
  std::string id;
  std::optional<std::string> user_id;
  std::string parent_id;
  std::string name;
  std::string created_at;
  std::string updated_at;
  std::optional<std::int64_t> sort_order;

  bool operator==(const DirectoryRow&) const = default;
};
MW_OBJECT_RECORD(DirectoryRow,
                 MW_FIELD(id),
                 MW_FIELD(user_id),
                 MW_FIELD(parent_id),
                 MW_FIELD(name),
                 MW_FIELD(created_at),
                 MW_FIELD(updated_at),
                 MW_FIELD(sort_order));

// The row as the shared record: `user_id` dropped, no sort order 0.
[[nodiscard]] inline Directory to_directory(DirectoryRow row) {
  return Directory{.id = std::move(row.id),
                   .parent_id = std::move(row.parent_id),
                   .name = std::move(row.name),
                   .created_at = std::move(row.created_at),
                   .updated_at = std::move(row.updated_at),
                   .sort_order = row.sort_order.value_or(0)};
}

// Written compact, keys in this order; without a user the key is left out
// (never null).
struct InsertDirectoryRequest {
  std::string id;
  std::string parent_id;
  std::string name;
  std::int64_t sort_order = 0;
  std::optional<std::string> user_id;

  bool operator==(const InsertDirectoryRequest&) const = default;
};
MW_OBJECT_RECORD(InsertDirectoryRequest,
                 MW_FIELD(id),
                 MW_FIELD(parent_id),
                 MW_FIELD(name),
                 MW_FIELD(sort_order),
                 MW_FIELD(user_id, json::skip_if_none));

struct NoteWorkspaceRow {
  std::string note_id;
  std::string workspace_id;
  std::string assigned_at;
  std::string updated_at;

  bool operator==(const NoteWorkspaceRow&) const = default;
};
MW_OBJECT_RECORD(NoteWorkspaceRow,
                 MW_FIELD(note_id),
                 MW_FIELD(workspace_id),
                 MW_FIELD(assigned_at),
                 MW_FIELD(updated_at));

}  // namespace mw::supabase
