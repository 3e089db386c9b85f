#pragma once

// The catalogue of the tools that the MCP server offers to agents.

#include <vector>

#include "mcp/tool.hpp"

namespace mw::mcp::tools {

// All 43 tools in catalogue order, the order in which tools/list sends them.
// Every call builds the records and their schemas anew, with room for exactly
// 43; nothing is cached or shared between calls, so any number of threads may
// call it at once and each caller owns what it gets. Names and descriptions
// refer to constant texts that live as long as the program. Each input
// schema's keys, types, defaults and required list come from the parameter
// record its tool body reads (the tool table's); only what the keys mean
// and the bounds the bodies check are written here.
[[nodiscard]] std::vector<Tool> get_tools();

}  // namespace mw::mcp::tools
