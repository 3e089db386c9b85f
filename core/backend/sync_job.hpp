#pragma once

// A back end's order to bring its storage in step with its remote copy. The
// job owns everything it needs, so it can move to another thread and outlive
// the back end that made it. `run` (core/sync/sync_runner.hpp) consumes it
// and blocks its thread on network traffic, so it belongs on a plain or
// blocking worker thread.

#include <optional>
#include <string>
#include <variant>

#include "core/security/secret_string.hpp"

namespace mw {

struct SyncJob {
  // Ask a proxy server to run its own back end's sync.
  struct Proxy {
    std::string url;
    std::optional<SecretString> token;  // no Authorization header when absent
    bool operator==(const Proxy&) const = default;
  };
  // Pull the remote's commits into a git-repository storage and push back.
  struct Git {
    std::string path;
    std::string remote;
    std::string branch;
    bool operator==(const Git&) const = default;
  };

  std::variant<Proxy, Git> job;

  bool operator==(const SyncJob&) const = default;
};

}  // namespace mw
