#pragma once

// The websocket a realtime connection runs over, behind a small seam so a
// test can stand in a socket that fails on demand. A socket is used on one
// executor (its client's strand): every call is made there and every
// completion runs there.
//
// The real one is Boost.Beast over Asio's OpenSSL stream for "wss://":
// the peer's certificate is verified against the system's trust store (or a
// given file of anchors), the host name is sent as SNI and checked against
// the certificate. Pings are answered inside; readers see only text, binary
// and the end.

#include <boost/asio/any_io_executor.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/supabase/realtime/config.hpp"

namespace mw::supabase::realtime {

// One message read, or why there is none.
struct Incoming {
  enum class Kind { text, binary, too_large, closed, failed };
  Kind kind = Kind::closed;
  std::string text;      // text
  std::size_t size = 0;  // too_large: the message's length in bytes
  std::string error;     // failed: the socket's error text
  // failed: the network lost the connection (a reset, a time-out, a peer or
  // network out of reach), no fault of either end; an outage, not a bug.
  bool network = false;
};

// How a write ended; `lost` as Incoming's `network`.
enum class Sent { ok, lost, failed };

class WebSocket {
 public:
  virtual ~WebSocket() = default;
  // Opens the connection; `done` gets nothing, or the failure's text (which
  // never holds the URL).
  virtual void connect(const Endpoint& endpoint, std::function<void(std::optional<std::string>)> done) = 0;
  // Reads the next message. A text message longer than `limit` bytes, counted
  // as its frames arrive, is read to its end without being kept and
  // reported as too_large.
  virtual void read(std::size_t limit, std::function<void(Incoming)> done) = 0;
  // Writes one text message; `done` says whether it went out, and if not,
  // whether the network lost it.
  virtual void write(std::string text, std::function<void(Sent)> done) = 0;
  // Ends the connection at once, without waiting for the peer; pending work
  // completes with failures.
  virtual void close() = 0;
};

struct TransportOptions {
  // A PEM file of trust anchors used instead of the system's; empty: the
  // system's.
  std::string ca_file;
  // Host names answered with an address instead of asking the resolver.
  std::vector<std::pair<std::string, std::string>> resolve;
};

class Transport {
 public:
  virtual ~Transport() = default;
  [[nodiscard]] virtual std::shared_ptr<WebSocket> make(boost::asio::any_io_executor executor) = 0;
};

// The real transport. Its TLS context is made once; when the anchors cannot
// be loaded, every connect fails with the reason.
[[nodiscard]] std::shared_ptr<Transport> beast_transport(TransportOptions options = {});

}  // namespace mw::supabase::realtime
