#pragma once

// What a build trusts and reaches for self-update, handed to whatever
// checks and installs updates (the terminal UI, the desktop's core): the
// update server used when MARBLEWICK_UPDATE_SERVER is unset, the
// publisher's public key, how the network is reached, and the executable
// an install replaces (none: the running one).

#include <filesystem>
#include <optional>
#include <string>

#include "core/net/curl_http_client.hpp"

namespace mw::update {

struct UpdateSource {
  std::string server_url;
  std::string public_key;
  net::HttpTransport transport;
  std::optional<std::filesystem::path> executable;
  // The package manager's file lists (empty: the system's).
  std::filesystem::path package_lists;
};

}  // namespace mw::update
