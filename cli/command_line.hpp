#pragma once

// The command tree of `marblewick` and the record a successful parse yields.
// Parsing checks the grammar only: paths, remotes, branches and tokens are
// passed on unchecked.

#include <iosfwd>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "mcp/setup/mcp_client.hpp"
#include "server/server_args.hpp"

namespace mw::cli {

struct McpCommand {
  struct Setup {
    std::optional<mcp::McpClient> client;  // none: the installed clients
  };
  struct Status {};
  struct Auth {};
  struct Logout {};
  std::variant<Setup, Status, Auth, Logout> command;
};

struct CliCommand {
  struct Server {
    server::ServerArgs args;
  };
  struct Mcp {
    std::optional<McpCommand> command;  // none: the MCP server itself
  };
  struct Update {
    bool check = false;
  };
  std::variant<Server, Mcp, Update> command;
};

struct Cli {
  bool serve = false;
  bool status = false;
  std::optional<CliCommand> command;
};

// The parser's own end: help or version (status 0, text on `out`) or a
// command line that does not parse (status 2, text on `err`).
struct ParseExit {
  int status = 0;
};

// Parses `args` (args[0] names the program and is skipped). Reads
// MARBLEWICK_SERVER_TOKEN and MARBLEWICK_ENABLE_HSTS for `server`; a token
// never appears in help or error output.
[[nodiscard]] std::variant<Cli, ParseExit> parse_command_line(const std::vector<std::string>& args, std::ostream& out,
                                                              std::ostream& err);

}  // namespace mw::cli
