#pragma once

// One function per tool group that adds its tools to the table, in the
// group's catalogue order. `tool_table` calls them in catalogue order.

#include "mcp/tools/dispatch.hpp"

namespace mw::mcp::tools {

// list_notes ... toggle_note_pin (mcp/tools/notes.cpp)
void add_note_tools(ToolTable& table);
// search_notes, discover_files, track_file (mcp/tools/search.cpp)
void add_search_tools(ToolTable& table);
// list_directories ... move_directory (mcp/tools/directories.cpp)
void add_directory_tools(ToolTable& table);
// list_tags ... untag_note (mcp/tools/tags.cpp)
void add_tag_tools(ToolTable& table);
// list_workspaces ... unassign_workspace (mcp/tools/workspaces.cpp)
void add_workspace_tools(ToolTable& table);

// list_mirrors ... sync_mirrors (mcp/tools/mirrors.cpp)
void add_mirror_tools(ToolTable& table);

// version_history ... restore_version (mcp/tools/versions.cpp)
void add_version_tools(ToolTable& table);

// list_conflicts ... list_devices (mcp/tools/conflicts.cpp)
void add_conflict_tools(ToolTable& table);

}  // namespace mw::mcp::tools
