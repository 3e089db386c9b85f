#pragma once

// One entry of the MCP tool catalogue as agents see it in tools/list, and
// its JSON form.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace mw::mcp {

// The four behaviour hints. Each is true, false or absent; absent is not
// false and is never written.
struct ToolAnnotations {
  std::optional<bool> readOnlyHint;
  std::optional<bool> destructiveHint;
  std::optional<bool> idempotentHint;
  std::optional<bool> openWorldHint;

  bool operator==(const ToolAnnotations&) const = default;
};

struct Tool {
  std::string_view name;         // constant text that outlives the record
  std::string_view description;  // constant UTF-8 text
  nlohmann::json inputSchema;    // always an object; owned by the record
  std::optional<ToolAnnotations> annotations;

  bool operator==(const Tool&) const = default;
};

// The record as a JSON object. `nlohmann::json` keeps object keys sorted, so
// every level comes out in ascending byte order.
[[nodiscard]] nlohmann::json to_json(const ToolAnnotations& annotations);
[[nodiscard]] nlohmann::json to_json(const Tool& tool);

}  // namespace mw::mcp
