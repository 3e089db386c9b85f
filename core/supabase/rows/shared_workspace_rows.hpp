/*
 * Carries shared workspaces between JSON and the shared record. A row read from a reply goes
 * through `to_shared_workspace`; the two mappings each pick one id out of a link row; the request
 * structs are written as bodies whose unset optional values vanish. The field list under each
 * struct decides its keys, so a struct and its list must change together.
 */
#pragma once

// Rows of the hosted "shared_workspaces" table, the two projections of
// "shared_workspace_notes" (one id each), and the bodies that write them.

#include <optional>
#include <string>
#include <utility>

#include "core/data/json/describe.hpp"
#include "core/data/team.hpp"

namespace mw::supabase {

struct SharedWorkspaceRow {
  std::string id;
  std::string team_id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;
  std::optional<std::string> created_by;
  std::string created_at;
  std::string updated_at;

  bool operator==(const SharedWorkspaceRow&) const = default;
};
// The plain text fields must be present, so one row without `team_id` fails the read of its whole
// list. The optional ones accept null and become none.
MW_OBJECT_RECORD(SharedWorkspaceRow,
                 MW_FIELD(id),
                 MW_FIELD(team_id),
                 MW_FIELD(name),
                 MW_FIELD(description),
                 MW_FIELD(color),
                 MW_FIELD(icon),
                 MW_FIELD(created_by),
                 MW_FIELD(created_at),
                 MW_FIELD(updated_at));

// Pass the row with `std::move` to avoid copying its strings. Every column has a place in the
// record, `created_by` included, and unset optionals stay unset.
[[nodiscard]] inline SharedWorkspaceData to_shared_workspace(SharedWorkspaceRow row) {
  // Designated initializers must follow the order in which `SharedWorkspaceData` declares its
  // members, so reordering them there stops this from compiling.
  return SharedWorkspaceData{.id = std::move(row.id),
                             .team_id = std::move(row.team_id),
                             .name = std::move(row.name),
                             .description = std::move(row.description),
                             .color = std::move(row.color),
                             .icon = std::move(row.icon),
                             .created_by = std::move(row.created_by),
                             .created_at = std::move(row.created_at),
                             .updated_at = std::move(row.updated_at)};
}

// A link row read from the workspace's side, and from the note's.
struct SharedWorkspaceNoteMapping {
  std::string note_id;

  bool operator==(const SharedWorkspaceNoteMapping&) const = default;
};
// Other columns of the link row are skipped as unknown keys, but a row without `note_id` is
// refused.
MW_OBJECT_RECORD(SharedWorkspaceNoteMapping, MW_FIELD(note_id));

struct NoteSharedWorkspaceMapping {
  std::string workspace_id;

  bool operator==(const NoteSharedWorkspaceMapping&) const = default;
};
MW_OBJECT_RECORD(NoteSharedWorkspaceMapping, MW_FIELD(workspace_id));

// Absent values are left out, key and all.
struct InsertSharedWorkspaceRequest {
  std::string team_id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;
  std::optional<std::string> created_by;

  bool operator==(const InsertSharedWorkspaceRequest&) const = default;
};
// The body has no key for the id or the times. With only `team_id` and `name` set, it holds just
// those two keys.
MW_OBJECT_RECORD(InsertSharedWorkspaceRequest,
                 MW_FIELD(team_id),
                 MW_FIELD(name),
                 MW_FIELD(description, json::skip_if_none),
                 MW_FIELD(color, json::skip_if_none),
                 MW_FIELD(icon, json::skip_if_none),
                 MW_FIELD(created_by, json::skip_if_none));

// Only the values given: none is "{}".
struct UpdateSharedWorkspaceRequest {
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;

  bool operator==(const UpdateSharedWorkspaceRequest&) const = default;
};
// An unset value means "leave as it is", so this body never sends null. Setting only `name` to
// "Ops" gives {"name":"Ops"}, and an empty string is still a given value and is written.
MW_OBJECT_RECORD(UpdateSharedWorkspaceRequest,
                 MW_FIELD(name, json::skip_if_none),
                 MW_FIELD(description, json::skip_if_none),
                 MW_FIELD(color, json::skip_if_none),
                 MW_FIELD(icon, json::skip_if_none));

// Unlike the two mappings above, this names both ends of the link, and optionally who added it.
struct SharedWorkspaceLinkRequest {
  std::string workspace_id;
  std::string note_id;
  std::optional<std::string> added_by;

  bool operator==(const SharedWorkspaceLinkRequest&) const = default;
};
MW_OBJECT_RECORD(SharedWorkspaceLinkRequest,
                 MW_FIELD(workspace_id),
                 MW_FIELD(note_id),
                 MW_FIELD(added_by, json::skip_if_none));

}  // namespace mw::supabase
