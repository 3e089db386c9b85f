#pragma once

// Writing the `marblewick` MCP server entry into the AI clients'
// configuration files, and reporting where it is. Everything is printed on
// the given stream (standard error in the program); nothing on standard
// output.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "mcp/mcp_error.hpp"
#include "mcp/setup/mcp_client.hpp"

namespace mw::mcp::setup {

// A failure of the whole command, its message the error's text: Io when
// writing to the stream fails, Initialization otherwise.
using SetupResult = McpResult<void>;

// `\` as two backslashes, `"` as backslash-quote, line feed, carriage
// return and tab as `\n`, `\r`, `\t`; everything else as it is.
[[nodiscard]] std::string escape_toml_string(std::string_view text);

// A JSON configuration text with `mcpServers.marblewick` set to the entry
// for `command`, pretty-printed with sorted keys and no final newline.
// `existing` is the file's text, none when there is no file. Fails with
// Serialization, its text the client's failure ("Config file contains
// invalid JSON: ...", "Config is not a JSON object", "mcpServers is not a
// JSON object"); `shown_path` is the path named in the first.
[[nodiscard]] McpResult<std::string> edit_json_config(const std::optional<std::string>& existing,
                                                      std::string_view command,
                                                      const std::filesystem::path& shown_path);

// A TOML configuration text whose first `[mcp_servers.marblewick]` table
// has `command` and `args` set, right below its header, and keeps its other
// lines where they were (a new table goes at the end); the rest of the text
// as it was. The
// result is parsed again, and a text that does not parse as TOML fails
// with Serialization ("Config file would not be valid TOML: ..."), so a
// broken file is never written.
[[nodiscard]] McpResult<std::string> edit_toml_config(std::string_view existing, std::string_view command);

// Configures `client` (or every client installed in the home directory of
// `paths`) to start the running
// executable with `mcp`, printing a line per client and the closing hints
// on `err`. A client that cannot be configured is reported, the others are
// still configured, and the command then fails ("could not configure
// {names}") without the closing hint; it fails too when the executable's
// path is unknown or not UTF-8, or when writing to `err` fails.
[[nodiscard]] SetupResult setup(std::optional<McpClient> client, const platform::UserPaths& paths,
                                std::ostream& err);

// The same, with `binary` as the executable's path (tests).
[[nodiscard]] SetupResult setup_with_binary(std::optional<McpClient> client, const std::filesystem::path& binary,
                                            const platform::UserPaths& paths, std::ostream& err);

// Prints "Marblewick MCP status:" and each client's state ("not
// installed", "not configured", "configured"). Fails only when writing to
// `err` fails.
[[nodiscard]] SetupResult status(const platform::UserPaths& paths, std::ostream& err);

}  // namespace mw::mcp::setup
