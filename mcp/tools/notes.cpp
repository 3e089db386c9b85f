// The note tools: listing and reading notes, creating, editing and deleting
// them, and the row-only changes (name, directory, alias, pin).

#include "mcp/tools/tool_groups.hpp"

namespace mw::mcp::tools {

void add_note_tools(ToolTable&) {}

}  // namespace mw::mcp::tools
