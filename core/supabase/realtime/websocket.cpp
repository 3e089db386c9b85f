/*
 * Opens websocket connections, plain or TLS, and reports each outcome through a callback. The
 * transport owns the TLS context and hands out sockets that pick their stream type on connect.
 * Connecting runs as a chain: name lookup or a fixed address, TCP, TLS where used, then the
 * websocket handshake, and a failure at any step ends in `finish`. Reading gathers a message piece
 * by piece and ends in `deliver`. Each socket has one slot for a pending connect, read and write,
 * so a second call of the same kind must wait for the first to complete.
 */
#include "core/supabase/realtime/websocket.hpp"

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <type_traits>

namespace mw::supabase::realtime {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

bool is_ip_literal(const std::string& host) {
  error_code ec;
  (void)asio::ip::make_address(host, ec);
  return !ec;
}

// Whether a read or a write failed because the network took the connection
// away, as during an ordinary outage, rather than through a fault of a peer.
bool lost_to_the_network(error_code ec) {
  // A clean end of stream is not in this list: `piece_read` reports it as closed, while a write
  // that meets it counts as failed.
  return ec == asio::error::connection_reset || ec == asio::error::connection_aborted ||
         ec == asio::error::broken_pipe || ec == asio::error::timed_out || ec == asio::error::connection_refused ||
         ec == asio::error::network_unreachable || ec == asio::error::host_unreachable ||
         ec == asio::error::network_down || ec == asio::error::network_reset || ec == beast::error::timeout ||
         // TLS's view of a TCP end without its goodbye: the plain socket's eof.
         ec == ssl::error::stream_truncated;
}

Sent sent(error_code ec) {
  if (!ec) return Sent::ok;
  return lost_to_the_network(ec) ? Sent::lost : Sent::failed;
}

// One implementation for both stream types. Its asynchronous handlers capture a shared pointer to
// the socket, so it outlives its pending operations even when the owner lets go; it must therefore
// be held by a shared_ptr before `connect` is called.
template <class Stream>
class BeastSocket final : public WebSocket, public std::enable_shared_from_this<BeastSocket<Stream>> {
 public:
  static constexpr bool tls = std::is_same_v<Stream, TlsStream>;

  // Takes the same arguments as the TLS constructor; the context is unused here and may be null.
  BeastSocket(asio::any_io_executor executor, const TransportOptions& options, ssl::context* context)
    requires(!tls)
      : options_(options), resolver_(executor), ws_(executor) {
    (void)context;
  }
  BeastSocket(asio::any_io_executor executor, const TransportOptions& options, ssl::context* context)
    requires(tls)
      : options_(options), resolver_(executor), ws_(executor, *context) {}

  void connect(const Endpoint& endpoint, std::function<void(std::optional<std::string>)> done) override {
    done_ = std::move(done);
    host_ = endpoint.host;
    host_header_ = endpoint.host_header();
    target_ = endpoint.target;
    // The first entry matching the host replaces the lookup. Its address must be an IP literal:
    // one that does not parse fails the connect instead of falling back to the resolver, and
    // `done` then runs before `connect` returns. The host name itself is kept for SNI, the
    // certificate check and the Host header.
    for (const auto& [name, address] : options_.resolve) {
      if (name != endpoint.host) continue;
      error_code ec;
      const auto ip = asio::ip::make_address(address, ec);
      if (ec) return finish(ec.message());
      tcp::endpoint target(ip, endpoint.port);
      beast::get_lowest_layer(ws_).async_connect(
          target, [self = this->shared_from_this()](error_code e) { self->connected(e); });
      return;
    }
    resolver_.async_resolve(endpoint.host, std::to_string(endpoint.port),
                            [self = this->shared_from_this()](error_code ec, tcp::resolver::results_type found) {
                              if (ec) return self->finish(ec.message());
                              // Given the whole result list, the stream tries the addresses in
                              // turn until one accepts.
                              beast::get_lowest_layer(self->ws_).async_connect(
                                  found, [self](error_code e, const tcp::endpoint&) { self->connected(e); });
                            });
  }

  void read(std::size_t limit, std::function<void(Incoming)> done) override {
    reading_ = std::move(done);
    limit_ = limit;
    message_.clear();
    size_ = 0;
    read_piece();
  }

  void write(std::string text, std::function<void(Sent)> done) override {
    // The write reads from this member until it completes, so the text must live here and must not
    // be replaced by another write in the meantime.
    outgoing_ = std::move(text);
    ws_.text(true);
    ws_.async_write(asio::buffer(outgoing_), [self = this->shared_from_this(), done = std::move(done)](
                                                 error_code ec, std::size_t) { done(sent(ec)); });
  }

  void close() override {
    // Passing an error code keeps the shutdown from throwing when the socket is not connected.
    error_code ignored;
    resolver_.cancel();
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).close();
  }

 private:
  void connected(error_code ec) {
    if (ec) return finish(ec.message());
    if constexpr (tls) {
      auto& stream = ws_.next_layer();
      // SNI carries DNS names only, so an IP literal is not sent; the certificate is still checked
      // against it below.
      if (!is_ip_literal(host_) && !SSL_set_tlsext_host_name(stream.native_handle(), host_.c_str())) {
        return finish("the server name could not be set");
      }
      // Both settings must be in place before the handshake starts, since the certificate is
      // checked during it.
      stream.set_verify_mode(ssl::verify_peer);
      stream.set_verify_callback(ssl::host_name_verification(host_));
      stream.async_handshake(ssl::stream_base::client,
                             [self = this->shared_from_this()](error_code e) { self->secured(e); });
    } else {
      secured({});
    }
  }

  void secured(error_code ec) {
    if (ec) return finish(ec.message());
    // Zero turns off Beast's own limit, which would fail the connection on a long message; here
    // such a message is skipped and the connection stays usable.
    ws_.read_message_max(0);  // the limit is counted by `read`
    ws_.async_handshake(host_header_, std::string(target_.expose()),
                        [self = this->shared_from_this()](error_code e) { self->finish(e ? std::optional(e.message()) : std::nullopt); });
  }

  void finish(std::optional<std::string> failure) {
    // The target is a secret needed only for the handshake, so it is dropped whether the connect
    // succeeded or not.
    target_ = SecretString();
    // The slot is emptied before the call, so the callback runs at most once and what it captured
    // is released afterwards.
    if (auto done = std::exchange(done_, nullptr)) done(std::move(failure));
  }

  void read_piece() {
    // Asks for at most 64 KiB at a time, so an oversized message can be counted and discarded
    // without being held whole.
    ws_.async_read_some(buffer_, 64 * 1024, [self = this->shared_from_this()](error_code ec, std::size_t) {
      self->piece_read(ec);
    });
  }

  void piece_read(error_code ec) {
    if (ec) {
      Incoming end;
      if (ec == websocket::error::closed || ec == asio::error::eof) {
        end.kind = Incoming::Kind::closed;
      } else {
        end.kind = Incoming::Kind::failed;
        end.error = ec.message();
        end.network = lost_to_the_network(ec);
      }
      return deliver(std::move(end));
    }
    const auto data = buffer_.data();
    // Counting goes on past the limit, but keeping stops. With a limit of 100 and pieces of 60, 30
    // and 20 bytes, the size runs 60, 90, 110: the first two are kept, the third is not, and the
    // message is reported as too large with size 110. Exactly 100 bytes would still be accepted.
    size_ += data.size();
    if (size_ <= limit_) message_ += beast::buffers_to_string(data);
    // Empties the buffer so that the next piece is not counted together with this one.
    buffer_.consume(buffer_.size());
    if (!ws_.is_message_done()) return read_piece();
    Incoming message;
    // Tested before the size, so a binary message over the limit is reported as binary.
    if (!ws_.got_text()) {
      message.kind = Incoming::Kind::binary;
    } else if (size_ > limit_) {
      message.kind = Incoming::Kind::too_large;
      message.size = size_;
    } else {
      message.kind = Incoming::Kind::text;
      message.text = std::move(message_);
    }
    message_.clear();
    deliver(std::move(message));
  }

  void deliver(Incoming incoming) {
    // Emptied before the call because the callback may start the next read, which fills the slot
    // again.
    if (auto done = std::exchange(reading_, nullptr)) done(std::move(incoming));
  }

  // Borrowed from the transport, which must outlive its use in `connect`.
  const TransportOptions& options_;
  tcp::resolver resolver_;
  Stream ws_;
  std::function<void(std::optional<std::string>)> done_;
  std::function<void(Incoming)> reading_;
  std::string host_;
  std::string host_header_;
  SecretString target_;
  beast::flat_buffer buffer_;
  std::string message_;
  std::size_t size_ = 0;
  std::size_t limit_ = 0;
  std::string outgoing_;
};

class BeastTransport final : public Transport, public std::enable_shared_from_this<BeastTransport> {
 public:
  // Does not throw when the anchors fail to load: the first error is kept as text, and
  // `SocketByScheme` reports it when a TLS endpoint is connected. Plain endpoints are unaffected.
  explicit BeastTransport(TransportOptions options) : options_(std::move(options)) {
    error_code ec;
    context_.set_verify_mode(ssl::verify_peer, ec);
    if (!ec) {
      if (options_.ca_file.empty()) {
        context_.set_default_verify_paths(ec);
      } else {
        context_.load_verify_file(options_.ca_file, ec);
      }
    }
    if (ec) context_error_ = "the trust anchors could not be loaded: " + ec.message();
  }

  std::shared_ptr<WebSocket> make(asio::any_io_executor executor) override;

  const TransportOptions& options() const { return options_; }
  ssl::context& context() { return context_; }
  const std::string& context_error() const { return context_error_; }

 private:
  TransportOptions options_;
  ssl::context context_{ssl::context::tls_client};
  std::string context_error_;
};

// Chooses plain or TLS on connect, once the endpoint is known; keeps the
// transport alive for the options and context the socket borrows.
class SocketByScheme final : public WebSocket, public std::enable_shared_from_this<SocketByScheme> {
 public:
  SocketByScheme(asio::any_io_executor executor, std::shared_ptr<BeastTransport> transport)
      : executor_(std::move(executor)), transport_(std::move(transport)) {}

  void connect(const Endpoint& endpoint, std::function<void(std::optional<std::string>)> done) override {
    // A close is final, even one made before any connect; `done` is called at once, inside this
    // call.
    if (closed_) return done("the connection was closed");
    if (endpoint.tls) {
      if (!transport_->context_error().empty()) return done(transport_->context_error());
      socket_ = std::make_shared<BeastSocket<TlsStream>>(executor_, transport_->options(), &transport_->context());
    } else {
      socket_ = std::make_shared<BeastSocket<PlainStream>>(executor_, transport_->options(), nullptr);
    }
    socket_->connect(endpoint, std::move(done));
  }
  // Reading and writing need an earlier `connect` that created `socket_`; until then the pointer
  // is null.
  void read(std::size_t limit, std::function<void(Incoming)> done) override { socket_->read(limit, std::move(done)); }
  void write(std::string text, std::function<void(Sent)> done) override {
    socket_->write(std::move(text), std::move(done));
  }
  void close() override {
    closed_ = true;
    if (socket_) socket_->close();
  }

 private:
  asio::any_io_executor executor_;
  std::shared_ptr<BeastTransport> transport_;
  std::shared_ptr<WebSocket> socket_;
  bool closed_ = false;
};

// Defined down here because it needs the complete `SocketByScheme`. The transport must itself be
// owned by a shared_ptr, as `beast_transport` arranges.
std::shared_ptr<WebSocket> BeastTransport::make(asio::any_io_executor executor) {
  return std::make_shared<SocketByScheme>(std::move(executor), shared_from_this());
}

}  // namespace

std::shared_ptr<Transport> beast_transport(TransportOptions options) {
  return std::make_shared<BeastTransport>(std::move(options));
}

}  // namespace mw::supabase::realtime
