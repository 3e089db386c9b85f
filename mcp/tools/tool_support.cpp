#include "mcp/tools/tool_support.hpp"

#include <fmt/format.h>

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

}  // namespace mw::mcp::tools
