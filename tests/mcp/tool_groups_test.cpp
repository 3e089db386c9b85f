/*
 * Picks twenty expected names out of the dispatch table and checks that they keep the order
 * written here, and that lookup by name is exact. Other tools in the table are ignored, so they
 * may stand between these.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/tools/dispatch.hpp"

namespace mw::mcp::tools {
namespace {

TEST(ToolTable, SearchDirectoryTagAndWorkspaceToolsComeInCatalogueOrder) {
  const std::vector<std::string_view> catalogue = {
      "search_notes",     "discover_files",   "track_file",       "list_directories", "create_directory",
      "rename_directory", "delete_directory", "move_directory",   "list_tags",        "create_tag",
      "update_tag",       "delete_tag",       "tag_note",         "untag_note",       "list_workspaces",
      "create_workspace", "update_workspace", "delete_workspace", "assign_workspace", "unassign_workspace"};
  std::vector<std::string_view> in_table;
  for (const ToolEntry& entry : tool_table().entries()) {
    // Filtering keeps the table's order, so a missing name, a second entry or a swapped pair makes
    // the vectors differ.
    if (std::find(catalogue.begin(), catalogue.end(), entry.name) != catalogue.end()) in_table.push_back(entry.name);
  }
  EXPECT_EQ(in_table, catalogue);
  // Exact bytes: letter case matters.
  EXPECT_EQ(tool_table().find("Search_Notes"), nullptr);
}

}  // namespace
}  // namespace mw::mcp::tools
