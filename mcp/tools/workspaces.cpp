// The workspace tools: listing, creating, changing and deleting workspaces,
// and putting notes into them. Database rows only; a note file's own
// workspace list is neither read nor rewritten.

#include <string>

#include "mcp/tools/label_tools.hpp"
#include "mcp/tools/tool_groups.hpp"

namespace mw::mcp::tools {

struct UpdateWorkspaceParams {
  std::string workspace_id;
  std::optional<std::string> name;
  std::optional<std::string> color;
  std::optional<std::string> description;
  std::optional<std::string> icon;
};
MW_RECORD(UpdateWorkspaceParams, MW_FIELD(workspace_id), MW_FIELD(name), MW_FIELD(color), MW_FIELD(description),
          MW_FIELD(icon));

struct DeleteWorkspaceParams {
  std::string workspace_id;
};
MW_RECORD(DeleteWorkspaceParams, MW_FIELD(workspace_id));

struct AssignWorkspaceParams {
  std::string note_id;
  std::string workspace_id;
};
MW_RECORD(AssignWorkspaceParams, MW_FIELD(note_id), MW_FIELD(workspace_id));

namespace {

struct WorkspaceTools {
  using Data = WorkspaceData;
  using UpdateParams = UpdateWorkspaceParams;
  using DeleteParams = DeleteWorkspaceParams;
  using LinkParams = AssignWorkspaceParams;
  static constexpr auto fetch_all = &CoreBackend::fetch_workspaces;
  static constexpr auto add = &CoreBackend::add_workspace;
  // A rename that changes only letter case is written.
  static constexpr auto update = &CoreBackend::update_workspace;
  static constexpr auto require = &require_workspace;
  static constexpr auto remove = &CoreBackend::remove_workspace;
  // A note may be in any number of workspaces.
  static constexpr auto link = &CoreBackend::add_note_workspace;
  static constexpr auto unlink = &CoreBackend::remove_note_workspace;
  static constexpr std::string_view id_field = "workspace_id";
  static constexpr std::string_view name_rule = "Workspace name must be 1-255 characters";
  static constexpr std::string_view linked_key = "assigned";
  static constexpr std::string_view unlinked_key = "unassigned";
  static const std::string& id_of(const auto& params) { return params.workspace_id; }
};

}  // namespace

void add_workspace_tools(ToolTable& table) {
  labels::add_tools<WorkspaceTools>(table, {"list_workspaces", "create_workspace", "update_workspace",
                                            "delete_workspace", "assign_workspace", "unassign_workspace"});
}

}  // namespace mw::mcp::tools
