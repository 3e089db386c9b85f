/*
 * Makes a list row from a personal workspace: not shared, with no team.
 */
#include "desktop/models/labels.hpp"

namespace mw::models {

WorkspaceDisplayItem WorkspaceDisplayItem::from(const Workspace& workspace) {
  // Values are matched by position, so they must follow the row's member order.
  return {workspace.id, workspace.name, workspace.description, workspace.color, workspace.icon, false, std::nullopt};
}

}  // namespace mw::models
