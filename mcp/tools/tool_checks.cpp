/*
 * Refuses tool parameters that break a shared rule and brings limits into range, without touching
 * the server state or the database. The checks are independent of each other; those for names and
 * ids build on the ones in tool_support, adding a length rule or letting an absent value through.
 */
#include "mcp/tools/tool_checks.hpp"

#include <algorithm>

#include "core/security/validation.hpp"
#include "mcp/tools/tool_support.hpp"

namespace mw::mcp::tools {

namespace {

constexpr std::size_t max_name_characters = 255;
constexpr std::size_t max_search_text_characters = 1000;

}  // namespace

std::size_t effective_limit(std::uint64_t limit) noexcept {
  // Clamping happens in 64 bits before the cast, so a huge limit cannot wrap in a narrower size_t:
  // 5000 gives 1000.
  return static_cast<std::size_t>(std::clamp(limit, min_limit, max_limit));
}

McpResult<void> validate_named(std::string_view name, std::string_view message) {
  if (name.empty() || security::exceeds_character_limit(name, max_name_characters)) {
    return std::unexpected(McpError::invalid_params(std::string(message)));
  }
  // Reached only with an acceptable length, so a name that is both too long and holds a slash is
  // refused with `message`.
  return validate_name(name);
}

McpResult<void> validate_optional_id(const std::optional<std::string>& id, std::string_view field) {
  if (!id) return {};
  auto checked = validate_id(*id, field);
  if (!checked) return std::unexpected(std::move(checked.error()));
  return {};
}

McpResult<void> validate_absolute(std::string_view path) {
  if (!path.starts_with('/')) return std::unexpected(McpError::invalid_params("Path must be absolute"));
  return {};
}

McpResult<void> validate_search_text(const std::optional<std::string>& text, std::string_view what) {
  if (text && security::exceeds_character_limit(*text, max_search_text_characters)) {
    return std::unexpected(McpError::invalid_params(std::string(what) + " must be at most " +
                                                    std::to_string(max_search_text_characters) + " characters"));
  }
  return {};
}

}  // namespace mw::mcp::tools
