#pragma once

// `marblewick server`: one notebook served over HTTP to proxy clients.

#include "core/error/error.hpp"
#include "core/platform/user_paths.hpp"
#include "server/server_args.hpp"

namespace mw::server {

// Starts the server and serves until SIGINT, then stops accepting, lets
// every request in progress finish and be answered, closes idle
// connections and returns once the last one has closed. Start-up, in this
// order: the logger (standard output, info, levels from SPDLOG_LEVEL); the
// token's form, and the refusal of a non-loopback address without one; the
// store; the CORS and rate-limit settings; the warnings; the listener. A
// failed step returns its error, and nothing is served. The store opens
// with `paths` (a git store's data directory) and the machine's clock.
[[nodiscard]] Result<void> run(ServerArgs args, const platform::UserPaths& paths);

}  // namespace mw::server
