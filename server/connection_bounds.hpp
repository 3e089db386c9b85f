#pragma once

// How long a client may take over one connection. Users get the defaults;
// tests shorten them to see each bound close a connection.

#include <chrono>

namespace mw::server {

struct ConnectionBounds {
  // Until a request's header is whole: from the connection's accept for its
  // first request, from the first byte for a later one.
  std::chrono::milliseconds header{std::chrono::seconds(10)};
  // Reading a body, and writing an answer; an HTTP/2 stream, from its first
  // byte until its body is whole.
  std::chrono::milliseconds body{std::chrono::seconds(30)};
  // Waiting for the next request on a connection kept alive.
  std::chrono::milliseconds idle{std::chrono::seconds(60)};
  // The same for a connection that turned idle while the server, or its
  // client's address, had every place taken.
  std::chrono::milliseconds idle_when_crowded{std::chrono::seconds(5)};
};

}  // namespace mw::server
