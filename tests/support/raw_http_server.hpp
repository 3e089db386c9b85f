#pragma once

// A listening socket on 127.0.0.1 that answers every connection with fixed
// bytes, or with nothing at all, for the faults a well-behaved server never
// shows: one that accepts and never answers, one that announces a body
// larger than any client should take.
//
//   test::RawHttpServer silent;  // accepts, reads, never writes
//   ... a request to silent.url("/") times out ...
//   test::RawHttpServer huge("HTTP/1.1 200 OK\r\nContent-Length: 999999999999\r\n\r\n{");
//
// Connections stay open until the server is destroyed.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mw::test {

class RawHttpServer {
 public:
  // `reply` is written once the request has arrived (its head, and the
  // body its Content-Length announces); empty: never.
  explicit RawHttpServer(std::string reply = {});
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;
  ~RawHttpServer();

  int port() const noexcept;
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(std::string_view path = {}) const;
  // Connections whose request (head and body) has arrived so far.
  std::size_t requests() const;
  // Those requests as they came, head and body.
  std::vector<std::string> received() const;
  // Waits until `count` request heads have arrived, at most 10 s; whether
  // they did.
  bool wait_for_requests(std::size_t count) const;
  // Waits until `count` connections have been accepted, whatever they
  // send (a client of another protocol, such as git's), at most `seconds`;
  // whether they were.
  bool wait_for_connections(std::size_t count, int seconds = 10) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace mw::test
