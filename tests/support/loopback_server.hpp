#pragma once

// A real HTTP or HTTPS server on 127.0.0.1 and an ephemeral port, for tests
// of the clients that talk to remote services. It records every request and
// answers from scripted queues.
//
//   test::LoopbackServer server(test::LoopbackServer::Scheme::Https, "sync.example.test");
//   server.answer("/api/sync", {{.status = 200, .body = R"({"Ok":"Unit"})"}});
//   net::CurlHttpClient http(server.transport());
//   ... code under test sends to server.url("/api/sync") through `http` ...
//   EXPECT_EQ(server.received()[0].header("Authorization"), "Bearer t0k");
//
// Over HTTPS it serves a self-signed certificate made when it starts, for
// its host name, "localhost" and 127.0.0.1; `transport()` gives a client
// that name resolved to the loopback (so the URL check, which refuses
// loopback addresses for received URLs, accepts it) and that certificate as
// its only trust anchor, so TLS verification stays on. The server stops and
// its certificate goes when it is destroyed.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/net/curl_http_client.hpp"

namespace mw::test {

struct ReceivedRequest {
  std::string method;
  std::string target;  // path and query, as sent
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string connection;  // the client's address and port: one per connection

  // The first value of the header `name` (ASCII case ignored); empty when
  // absent.
  std::string header(std::string_view name) const;
  std::size_t header_count(std::string_view name) const;
};

struct ServerAnswer {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;  // a Location, for one
  // The whole body's length is announced, but the connection closes after
  // this many of its bytes: a transfer cut short.
  std::optional<std::size_t> close_after;
};

class LoopbackServer {
 public:
  enum class Scheme : bool { Http, Https };

  explicit LoopbackServer(Scheme scheme = Scheme::Http, std::string host_name = "localhost");
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer();

  // Answers for requests to `path`, given in order, the last one repeated;
  // the path "" answers every path without answers of its own. A request
  // nobody answers gets 404 "no answer". Replaces the path's earlier queue.
  void answer(std::string path, std::deque<ServerAnswer> answers);

  // Every request so far, in order (a copy).
  std::vector<ReceivedRequest> received() const;
  // How many connections those requests came on.
  std::size_t connection_count() const;

  // From now on each request is held until `count` requests are held at
  // once, then all are answered (a request held 10 s is answered anyway):
  // only clients that send that many at once get their answers promptly.
  void answer_together(std::size_t count);

  int port() const noexcept;
  // "<scheme>://<host name>:<port>" followed by `path`.
  std::string url(std::string_view path = {}) const;
  // "<scheme>://127.0.0.1:<port>" followed by `path`.
  std::string loopback_url(std::string_view path = {}) const;
  // The way to this server under its host name, trusting its certificate.
  net::HttpTransport transport() const;
  // The PEM file of the server's certificate; empty over HTTP.
  const std::string& certificate_file() const noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace mw::test
