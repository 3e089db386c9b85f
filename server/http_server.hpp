#pragma once

// `marblewick server`: one notebook served over HTTP to proxy clients.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "core/error/error.hpp"
#include "core/platform/user_paths.hpp"
#include "server/connection_bounds.hpp"
#include "server/server_args.hpp"

namespace mw::server {

// Lets another thread learn where a running server listens and stop it as
// SIGINT does. Thread-safe; serves one `run` and outlives it.
class ServerControl {
 public:
  // Drains the server; when it is not listening yet, it stops as soon as
  // it is.
  void stop();

  // The listening port, once the server listens; none when `run` returned
  // first or `deadline` passed.
  [[nodiscard]] std::optional<std::uint16_t> wait_listening(std::chrono::milliseconds deadline);

 private:
  friend class ControlLink;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> stopper_;      // guarded by mutex_; set while listening
  std::optional<std::uint16_t> port_;  // guarded by mutex_
  bool stop_asked_ = false;            // guarded by mutex_
  bool finished_ = false;              // guarded by mutex_
};

// Starts the server and serves until SIGINT, SIGTERM or SIGHUP, then stops
// accepting, lets every request in progress finish and be answered, closes
// idle connections and returns once the last one has closed. Start-up, in this
// order: the logger (standard output, info, levels from SPDLOG_LEVEL); the
// token's form, and the refusal of a non-loopback address without one; the
// store; the CORS and rate-limit settings; the warnings; the listener. A
// failed step returns its error, and nothing is served. The store opens
// with `paths` (a git store's data directory) and the machine's clock.
// Connections are held to `bounds`; `control`, when given, stops the
// server as SIGINT does.
[[nodiscard]] Result<void> run(ServerArgs args, const platform::UserPaths& paths, ConnectionBounds bounds = {},
                               ServerControl* control = nullptr);

}  // namespace mw::server
