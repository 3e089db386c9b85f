#include "cli/modes.hpp"

#include <iostream>
#include <string_view>

#include "core/daemon/daemon_files.hpp"
#include "mcp/server.hpp"
#include "server/http_server.hpp"
#include "mcp/tools/catalogue.hpp"

namespace mw::cli {
namespace {

Outcome not_available(std::string_view mode) {
  return std::unexpected(Report(std::string(mode) + " is not available in this build"));
}

}  // namespace

Outcome serve_daemon() { return not_available("the sync daemon (--serve)"); }

Outcome daemon_status(const platform::UserPaths& paths) {
  const auto pid_file = daemon::pid_file_path(paths);
  if (!pid_file) return std::unexpected(Report::from(Error::daemon("daemon not running")));
  auto pid = daemon::status(*pid_file);
  if (!pid) return std::unexpected(Report::from(pid.error()));
  std::cout << "Daemon running (PID: " << *pid << ")\n";
  return {};
}

Outcome run_terminal_ui() { return not_available("the terminal UI"); }

Outcome run_proxy_server(server::ServerArgs args, const platform::UserPaths& paths) {
  auto served = server::run(std::move(args), paths);
  if (!served) return std::unexpected(Report::from(served.error()));
  return {};
}

Outcome run_mcp_server(const platform::UserPaths& paths) {
  // The server reads whatever the pipe already holds; synchronised with C
  // stdio, the stream would hand it over one byte at a time.
  std::ios::sync_with_stdio(false);
  auto served = mcp::run_server(std::cin, std::cout, {.catalogue = mcp::tools::get_tools, .paths = paths});
  if (!served) return std::unexpected(Report(std::move(served.error())));
  return {};
}

Outcome run_update(bool check) {
  (void)check;
  return not_available("self-update (update)");
}

}  // namespace mw::cli
