#pragma once

// The table of tool bodies by name, and the tool result envelope.
//
// Each tool group (notes, tags, ...) lives in its own file and adds its
// tools with one function declared in tool_groups.hpp; `tool_table` calls
// those functions in catalogue order. A name missing from the table is an
// unknown tool.

#include <expected>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/json/describe.hpp"
#include "mcp/raw_value.hpp"
#include "mcp/tools/tool_support.hpp"

namespace mw::mcp::tools {

struct ToolEntry {
  std::string_view name;
  ToolFunction run;
};

class ToolTable {
 public:
  // Appends a tool; a name already in the table is a programming error.
  void add(std::string_view name, ToolFunction run);
  // The tool of exactly this name (bytes, case-sensitive), or null.
  const ToolEntry* find(std::string_view name) const noexcept;
  std::span<const ToolEntry> entries() const noexcept { return entries_; }

 private:
  std::vector<ToolEntry> entries_;
};

// Every tool body written so far, in catalogue order; built once.
[[nodiscard]] const ToolTable& tool_table();

// The `params` of a tools/call: an object, or an array of one or two
// elements (name, then arguments).
struct ToolCallParams {
  std::string name;
  RawValue arguments;
};
MW_RECORD(ToolCallParams, MW_FIELD(name), MW_FIELD(arguments, json::defaulted | json::never_written));

// Why a tools/call never reached a tool: a JSON-RPC error.
struct CallRefusal {
  int code = 0;
  std::string message;
};

// Runs the tool that `params` names and answers its envelope, or refuses
// with -32602 "Invalid params: {reader's message}" when `params` is no
// ToolCallParams (null and absent included), or -32602 "Unknown tool:
// {name}" when the table has no such tool.
[[nodiscard]] std::expected<nlohmann::json, CallRefusal> call_tool(ServerState& state, const RawValue& params,
                                                                   const ToolTable& table = tool_table());

// The `result` of a tools/call that reached a tool:
//   {"content":[{"text":<answer or user message>,"type":"text"}],"isError":<failed>}
[[nodiscard]] nlohmann::json tool_result_envelope(const ToolResult& outcome);

}  // namespace mw::mcp::tools
