#pragma once

// The emulator's one public port: an Asio acceptor on 127.0.0.1 that reads
// each connection's first request head. A websocket upgrade of the realtime
// path is handed to the realtime side; every other connection is relayed
// to the HTTP server on its internal port, so the client's requests reach
// it exactly as sent but for one header: the HTTP server would answer a
// Range header itself (PostgREST's row range "0-9" is no byte range to it),
// so each request's Range travels as `relayed_range_header`, which the
// emulator reads back as Range. Connections can be cut on demand and the
// listener closed and opened again.
//
// With TLS, the public port ends the TLS session and pipes the plain bytes
// to a second, internal listener that does all of the above; so REST and
// the websocket upgrade both travel over TLS, and a cut or reset of the
// plain side reaches the TLS client as the same end.

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/message.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace mw::test::cloud {

// The name a request's Range header reaches the HTTP server under.
inline constexpr std::string_view relayed_range_header = "X-Emulator-Relayed-Range";

class Relay;

class Front {
 public:
  // Receives an upgraded connection: the socket, the parsed head and any
  // bytes that followed the head. Runs on the front's thread.
  using Upgrade = std::function<void(boost::asio::ip::tcp::socket socket,
                                     boost::beast::http::request<boost::beast::http::empty_body> head,
                                     std::string rest)>;

  // Listens on 127.0.0.1:`port` (0: a free port) and relays to
  // 127.0.0.1:`internal_port`; speaks TLS with `tls` when given. Throws
  // std::system_error when it cannot bind.
  Front(std::uint16_t internal_port, std::uint16_t port, Upgrade upgrade,
        std::shared_ptr<boost::asio::ssl::context> tls = nullptr);
  Front(const Front&) = delete;
  Front& operator=(const Front&) = delete;
  ~Front();

  [[nodiscard]] std::uint16_t port() const { return port_; }
  [[nodiscard]] boost::asio::io_context& io() { return io_; }

  // Closes the client connection whose relay reaches the HTTP server from
  // `relay_port`; nothing the server writes afterwards reaches the client.
  void cut(int relay_port);
  // Stops accepting: new connections are refused until `open_listener`.
  void close_listener();
  void open_listener();

 private:
  friend class Relay;
  void accept();
  void accept_plain();
  void on_connection(boost::asio::ip::tcp::socket socket);
  void enlist(int relay_port, const std::shared_ptr<Relay>& relay);
  void forget(int relay_port);
  // Runs `work` on the front's thread and waits for it.
  void run_here(const std::function<void()>& work);

  boost::asio::io_context io_;
  // The public listener; with TLS, `plain_` takes the piped connections.
  std::unique_ptr<boost::asio::ip::tcp::acceptor> acceptor_;
  std::unique_ptr<boost::asio::ip::tcp::acceptor> plain_;
  std::uint16_t internal_port_;
  std::uint16_t port_ = 0;
  Upgrade upgrade_;
  std::shared_ptr<boost::asio::ssl::context> tls_;
  std::mutex mutex_;
  std::map<int, std::weak_ptr<Relay>> relays_;
  std::thread thread_;
};

}  // namespace mw::test::cloud
