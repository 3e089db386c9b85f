#pragma once

// Parameter checks that several tool groups share beyond those of
// tool_support.hpp: the clamp of a `limit`, the 1-255 character name rule, and
// the absolute-path rule. Each refusal is InvalidParams, made before the
// database lock.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "mcp/mcp_error.hpp"

namespace mw::mcp::tools {

inline constexpr std::uint64_t min_limit = 1;
inline constexpr std::uint64_t max_limit = 1000;

// `limit` clamped to 1..1000 (0 gives 1).
[[nodiscard]] std::size_t effective_limit(std::uint64_t limit) noexcept;

// The name must be 1 to 255 characters long (before any trimming; see
// security::exceeds_character_limit), else
// InvalidParams `message`; then `validate_name`'s checks.
[[nodiscard]] McpResult<void> validate_named(std::string_view name, std::string_view message);

// An absent id passes; a given one must pass `validate_id` under `field`.
// The id is used as sent, so nothing is answered.
[[nodiscard]] McpResult<void> validate_optional_id(const std::optional<std::string>& id, std::string_view field);

// InvalidParams "Path must be absolute" for an empty path or one that does
// not start with "/".
[[nodiscard]] McpResult<void> validate_absolute(std::string_view path);

// At most 1000 characters, else InvalidParams "{what} must be at most 1000
// characters" ("Query", "Pattern").
[[nodiscard]] McpResult<void> validate_search_text(const std::optional<std::string>& text, std::string_view what);

}  // namespace mw::mcp::tools
