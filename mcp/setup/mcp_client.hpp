#pragma once

// The AI clients whose configuration the MCP set-up knows, and where each
// keeps it.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/platform/user_paths.hpp"
#include "mcp/mcp_error.hpp"

namespace mw::mcp {

// In the fixed order of detection, set-up and status lines.
enum class McpClient { Claude, Cursor, Windsurf, Codex };

inline constexpr std::array<McpClient, 4> all_mcp_clients = {McpClient::Claude, McpClient::Cursor, McpClient::Windsurf,
                                                             McpClient::Codex};

// "claude"/"claude-code", "cursor", "windsurf", "codex"/"openai-codex", in
// any letter case; anything else fails with InvalidParams "Unknown client:
// {input}. Supported: claude, cursor, windsurf, codex" with the input as
// typed.
[[nodiscard]] McpResult<McpClient> mcp_client_from_str(std::string_view input);

// "Claude Code", "Cursor", "Windsurf", "OpenAI Codex".
[[nodiscard]] std::string_view display_name(McpClient client) noexcept;

// Whether the client's folder in the home directory of `paths` is a
// directory or its configuration file (config_path) exists; false without a
// home directory.
[[nodiscard]] bool is_installed(McpClient client, const platform::UserPaths& paths);

// The configuration file in the home directory of `paths`; none without one.
[[nodiscard]] std::optional<std::filesystem::path> config_path(McpClient client, const platform::UserPaths& paths);

// Whether the client keeps a TOML file (the others keep JSON).
[[nodiscard]] constexpr bool uses_toml(McpClient client) noexcept { return client == McpClient::Codex; }

}  // namespace mw::mcp
