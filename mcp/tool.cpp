/*
 * Builds the JSON of a catalogue entry, leaving out the hints and annotations that are absent.
 */
#include "mcp/tool.hpp"

namespace mw::mcp {

nlohmann::json to_json(const ToolAnnotations& annotations) {
  // Starts as an object so that no hints at all give {}, not null.
  nlohmann::json out = nlohmann::json::object();
  // Tests presence, not value: a hint set to false is still written.
  if (annotations.readOnlyHint) out["readOnlyHint"] = *annotations.readOnlyHint;
  if (annotations.destructiveHint) out["destructiveHint"] = *annotations.destructiveHint;
  if (annotations.idempotentHint) out["idempotentHint"] = *annotations.idempotentHint;
  if (annotations.openWorldHint) out["openWorldHint"] = *annotations.openWorldHint;
  return out;
}

nlohmann::json to_json(const Tool& tool) {
  nlohmann::json out = nlohmann::json::object();
  if (tool.annotations) out["annotations"] = to_json(*tool.annotations);
  out["description"] = std::string(tool.description);
  out["inputSchema"] = tool.inputSchema;
  out["name"] = std::string(tool.name);
  return out;
}

}  // namespace mw::mcp
