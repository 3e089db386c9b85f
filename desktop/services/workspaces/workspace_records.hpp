#pragma once

// The workspace service's wire records: the rows it reads from
// "workspaces", "note_workspaces" and "shared_workspaces", the bodies it
// sends, and the conversions into the application's models.
//
// Rows are read strictly: a required key missing or null, or any key of
// another JSON type, fails the whole answer; optional keys may be missing
// or null; keys not listed are ignored. Bodies write exactly their keys: an
// optional without a value is left out, so the stored value stays.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/json/describe.hpp"
#include "core/platform/clock.hpp"
#include "core/supabase/rows/shared_workspace_rows.hpp"
#include "desktop/models/labels.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/services/teams/team_records.hpp"

namespace mw::services::workspaces {

inline constexpr std::string_view workspaces_table = "workspaces";
inline constexpr std::string_view note_workspaces_table = "note_workspaces";
inline constexpr std::string_view shared_workspaces_table = "shared_workspaces";

// ---- rows -----------------------------------------------------------------

struct WorkspaceRecord {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;

  friend bool operator==(const WorkspaceRecord&, const WorkspaceRecord&) = default;
};
MW_OBJECT_RECORD(WorkspaceRecord, MW_FIELD(id), MW_FIELD(name), MW_FIELD(description), MW_FIELD(color), MW_FIELD(icon));

// The hosted row as the core reads it.
using SharedWorkspaceRecord = supabase::SharedWorkspaceRow;

// A "note_workspaces" row reduced to its workspace.
struct WorkspaceIdRecord {
  std::string workspace_id;
};
MW_OBJECT_RECORD(WorkspaceIdRecord, MW_FIELD(workspace_id));

// A "note_workspaces" row reduced to its note (also what a removed link
// answers with).
struct NoteIdRecord {
  std::string note_id;
};
MW_OBJECT_RECORD(NoteIdRecord, MW_FIELD(note_id));

// A whole "note_workspaces" link.
struct NoteWorkspaceRecord {
  std::string note_id;
  std::string workspace_id;
};
MW_OBJECT_RECORD(NoteWorkspaceRecord, MW_FIELD(note_id), MW_FIELD(workspace_id));

// A changed or deleted row reduced to its key: an empty list means nothing
// was changed.
struct ChangedIdRecord {
  std::string id;
};
MW_OBJECT_RECORD(ChangedIdRecord, MW_FIELD(id));

// ---- bodies ---------------------------------------------------------------

struct CreateRequest {
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;
};
MW_OBJECT_RECORD(CreateRequest, MW_FIELD(name), MW_FIELD(description, json::skip_if_none),
                 MW_FIELD(color, json::skip_if_none), MW_FIELD(icon, json::skip_if_none));

struct UpdateRequest {
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;
  std::string updated_at;
};
MW_OBJECT_RECORD(UpdateRequest, MW_FIELD(name), MW_FIELD(description, json::skip_if_none),
                 MW_FIELD(color, json::skip_if_none), MW_FIELD(icon, json::skip_if_none), MW_FIELD(updated_at));

struct AssignmentRequest {
  std::string note_id;
  std::string workspace_id;
};
MW_OBJECT_RECORD(AssignmentRequest, MW_FIELD(note_id), MW_FIELD(workspace_id));

// ---- conversions ----------------------------------------------------------

[[nodiscard]] models::Workspace to_workspace(WorkspaceRecord record);
[[nodiscard]] std::vector<models::Workspace> to_workspaces(std::vector<WorkspaceRecord>&& records);
// The team service's conversion: a time that does not read becomes now.
using teams::to_shared_workspace;

[[nodiscard]] models::WorkspaceDisplayItem display_item(const models::Workspace& workspace);
[[nodiscard]] models::WorkspaceDisplayItem display_item(const models::SharedWorkspace& workspace);

// The personal workspaces, then the shared ones, each in the order given,
// sorted by name with the locale's collation and letter case ignored.
// Stable: of equal names the personal one stays first.
[[nodiscard]] std::vector<models::WorkspaceDisplayItem> merged_by_name(
    const std::vector<models::Workspace>& personal, const std::vector<models::SharedWorkspace>& shared);

// Each note that has a link to a workspace in `known`, with those
// workspaces in link order; a link to a workspace not in `known` is
// skipped, and a note left with none is absent. Notes in the order first
// seen.
[[nodiscard]] std::vector<models::NoteWorkspaceAssociation> grouped_by_note(
    const std::vector<NoteWorkspaceRecord>& links, const std::vector<models::Workspace>& known);

}  // namespace mw::services::workspaces
