// Test helper: `marblewick mcp` as it will be wired, with a small catalogue
// of its own. Serves standard input and output; on failure prints
// "error: <report>" to standard error and exits with status 1.

#include <iostream>

#include "mcp/server.hpp"

int main() {
  std::ios::sync_with_stdio(false);
  const mw::mcp::Catalogue catalogue = [] {
    return std::vector<mw::mcp::Tool>{
        {.name = "list_notes",
         .description = "List notes",
         .inputSchema = {{"type", "object"}},
         .annotations = mw::mcp::ToolAnnotations{.readOnlyHint = true}},
        {.name = "create_note", .description = "Create a note", .inputSchema = {{"type", "object"}}},
    };
  };
  auto served = mw::mcp::run_server(std::cin, std::cout, {.catalogue = catalogue});
  if (!served) {
    std::cerr << "error: " << served.error() << "\n";
    return 1;
  }
  return 0;
}
