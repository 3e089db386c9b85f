#pragma once

// How long a client may take over one connection. Users get the defaults;
// tests shorten them to see each bound close a connection.

#include <chrono>

namespace mw::server {

struct ConnectionBounds {
  // From a request's first byte until its header is whole.
  std::chrono::milliseconds header{std::chrono::seconds(10)};
  // Reading a body, and writing an answer.
  std::chrono::milliseconds body{std::chrono::seconds(30)};
  // Waiting for the next request on a connection kept alive.
  std::chrono::milliseconds idle{std::chrono::seconds(60)};
};

}  // namespace mw::server
