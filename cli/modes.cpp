#include "cli/modes.hpp"

#include <string_view>

namespace mw::cli {
namespace {

Outcome not_available(std::string_view mode) {
  return std::unexpected(Report(std::string(mode) + " is not available in this build"));
}

}  // namespace

Outcome serve_daemon() { return not_available("the sync daemon (--serve)"); }

Outcome daemon_status() { return not_available("the daemon status (--status)"); }

Outcome run_terminal_ui() { return not_available("the terminal UI"); }

Outcome run_proxy_server(server::ServerArgs args) {
  (void)args;
  return not_available("the proxy server (server)");
}

Outcome run_mcp_server() { return not_available("the MCP server (mcp)"); }

Outcome run_update(bool check) {
  (void)check;
  return not_available("self-update (update)");
}

}  // namespace mw::cli
