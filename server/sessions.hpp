#pragma once

// The two transports of one accepted connection. Each runs on the strand
// its socket was accepted on and keeps itself alive until it closes.

#include <boost/asio/ip/tcp.hpp>

#include <string>

#include "server/body_budget.hpp"
#include "server/connection_bounds.hpp"
#include "server/connections.hpp"
#include "server/pipeline.hpp"

namespace mw::server {

inline constexpr std::size_t header_limit = 8192;

// The client's slowness never holds a thread: `bounds` close a connection
// that takes too long.
struct ServingContext {
  const Pipeline& pipeline;
  ConnectionBounds bounds;
  // Shared by every connection.
  BodyBudget& bodies;
};

// HTTP/1.1, handing the connection to `serve_http2` when it opens with
// the HTTP/2 preface.
void serve_http1(boost::asio::ip::tcp::socket socket, Registration registration, const ServingContext& context,
                 std::string peer);

// Cleartext HTTP/2 with prior knowledge; `received` holds what was read
// already, the preface first.
void serve_http2(boost::asio::ip::tcp::socket socket, std::string received, Registration registration,
                 const ServingContext& context, std::string peer);

}  // namespace mw::server
