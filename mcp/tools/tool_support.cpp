#include "mcp/tools/tool_support.hpp"

#include <fmt/format.h>

#include "core/error/os_error.hpp"
#include "core/security/validation.hpp"

namespace mw::mcp::tools {

McpResult<Uuid> validate_id(std::string_view value, std::string_view field) {
  auto canonical = security::validate_uuid(value);
  if (!canonical) {
    return std::unexpected(McpError::invalid_params(fmt::format("{} is not a valid UUID: '{}'", field, value)));
  }
  return std::move(*canonical);
}

McpResult<void> validate_name(std::string_view value) {
  if (value.find_first_of("/\\") != std::string_view::npos) {
    return std::unexpected(McpError::invalid_params("name must not contain path separators"));
  }
  if (value.find("..") != std::string_view::npos) {
    return std::unexpected(McpError::invalid_params("name must not contain '..'"));
  }
  if (value.find('\0') != std::string_view::npos) {
    return std::unexpected(McpError::invalid_params("name must not contain null bytes"));
  }
  return {};
}

McpResult<void> validate_optional_field(const std::optional<std::string>& value, std::string_view field,
                                        std::size_t max) {
  if (value && security::exceeds_character_limit(*value, max)) {
    return std::unexpected(McpError::invalid_params(fmt::format("{} must be at most {} characters", field, max)));
  }
  return {};
}

ToolResult answer_keeping(nlohmann::json value, const std::vector<std::filesystem::path>& kept) {
  Answer out(std::move(value));
  if (kept.empty()) return out;
  std::string places;
  for (const std::filesystem::path& copy : kept) {
    if (!places.empty()) places += ", ";
    places += display_path(copy);
  }
  out.set_notice("Another program wrote into this note's file as it was replaced; its text is kept in " + places +
                 ".");
  return out;
}

}  // namespace mw::mcp::tools
