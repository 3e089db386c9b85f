#pragma once

// The arguments of `marblewick server`, filled by the command line and
// moved whole into the proxy server.

#include <optional>
#include <string>
#include <variant>

#include "core/net/socket_address.hpp"
#include "core/security/secret_string.hpp"

namespace mw::server {

// The storage chosen under `server`.
struct StorageCommand {
  struct Memory {
    bool operator==(const Memory&) const = default;
  };
  struct SingleFile {
    std::string path;
    bool operator==(const SingleFile&) const = default;
  };
  struct Git {
    std::string path;
    std::string remote;
    std::string branch;
    bool operator==(const Git&) const = default;
  };
  std::variant<Memory, SingleFile, Git> storage;
  bool operator==(const StorageCommand&) const = default;
};

struct ServerArgs {
  net::SocketAddress listen{.ip = "127.0.0.1", .port = 4000};
  std::optional<SecretString> auth_token;  // bearer token; never shown
  bool enable_hsts = false;
  StorageCommand storage;
};

}  // namespace mw::server
