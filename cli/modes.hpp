#pragma once

// The modes of the command line, one function each. A mode that fails
// answers a report; none falls back to another mode.

#include "cli/report.hpp"
#include "cli/update.hpp"
#include "core/platform/user_paths.hpp"
#include "server/server_args.hpp"

namespace mw::cli {

// `--serve`: the sync daemon in the foreground until a termination signal;
// success once a signal ended it.
[[nodiscard]] Outcome serve_daemon(const platform::UserPaths& paths);

// `--status`: "Daemon running (PID: n)" on standard output when the sync
// daemon runs; otherwise the report "daemon error: daemon not running".
[[nodiscard]] Outcome daemon_status(const platform::UserPaths& paths);

// No command: the terminal UI, until the user quits; its update check and
// install trust what `build` holds, as the update command does.
[[nodiscard]] Outcome run_terminal_ui(const platform::UserPaths& paths, const UpdateBuild& build);

// `server`: the HTTP proxy server over the chosen storage.
[[nodiscard]] Outcome run_proxy_server(server::ServerArgs args, const platform::UserPaths& paths);

// `mcp`: the MCP server on standard input and output, over the notebook in
// the home directory of `paths`.
[[nodiscard]] Outcome run_mcp_server(const platform::UserPaths& paths);

// `update`: the self-updater of this build; `check` reports without
// installing.
[[nodiscard]] Outcome run_update(bool check, const UpdateBuild& build, const platform::UserPaths& paths);

}  // namespace mw::cli
