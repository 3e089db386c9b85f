/*
 * Maps the supported AI clients to their names and their places in the home directory. The switch
 * in info is the one source of these facts, and the lookups below each pick fields from it,
 * joining paths to the home directory at call time.
 */
#include "mcp/setup/mcp_client.hpp"

#include <system_error>

#include "core/security/validation.hpp"

namespace mw::mcp {
namespace {

// The views point at string literals, so copies stay valid for the whole run.
struct ClientInfo {
  std::string_view display;
  std::string_view folder;  // in the home directory
  std::string_view config;  // in the home directory
};

// The switch has no default, so a compiler can warn when a new enumerator lacks a case.
ClientInfo info(McpClient client) noexcept {
  switch (client) {
    case McpClient::Claude:
      return {"Claude Code", ".claude", ".claude.json"};
    case McpClient::Cursor:
      return {"Cursor", ".cursor", ".cursor/mcp.json"};
    case McpClient::Windsurf:
      return {"Windsurf", ".codeium/windsurf", ".codeium/windsurf/mcp_config.json"};
    case McpClient::Codex:
      break;
  }
  return {"OpenAI Codex", ".codex", ".codex/config.toml"};
}

}  // namespace

McpResult<McpClient> mcp_client_from_str(std::string_view input) {
  const std::string lower = security::ascii_lower(input);
  if (lower == "claude" || lower == "claude-code") return McpClient::Claude;
  if (lower == "cursor") return McpClient::Cursor;
  if (lower == "windsurf") return McpClient::Windsurf;
  if (lower == "codex" || lower == "openai-codex") return McpClient::Codex;
  return std::unexpected(McpError::invalid_params("Unknown client: " + std::string(input) +
                                                  ". Supported: claude, cursor, windsurf, codex"));
}

std::string_view display_name(McpClient client) noexcept { return info(client).display; }

bool is_installed(McpClient client, const platform::UserPaths& paths) {
  const auto& home = paths.home;
  if (!home) return false;
  // With an error code these checks return false instead of throwing, so a folder that cannot be
  // examined counts as absent.
  std::error_code ignored;
  // Claude Code may keep only its file, with no folder yet.
  return std::filesystem::is_directory(*home / info(client).folder, ignored) ||
         std::filesystem::exists(*home / info(client).config, ignored);
}

std::optional<std::filesystem::path> config_path(McpClient client, const platform::UserPaths& paths) {
  const auto& home = paths.home;
  if (!home) return std::nullopt;
  return *home / info(client).config;
}

}  // namespace mw::mcp
