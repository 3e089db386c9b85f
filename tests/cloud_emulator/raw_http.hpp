#pragma once

// A plain HTTP/1.1 client for the emulator's tests: it sends the target,
// headers and body exactly as given, over a fresh connection each time, and
// reads the whole reply. A connection closed without an answer is status 0.
// Given a `TlsTrust`, it speaks TLS and trusts that certificate alone, with
// the peer and its host name verified.

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mw::test::cloud {

struct RawReply {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  [[nodiscard]] std::optional<std::string> header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (boost::beast::iequals(key, boost::beast::string_view(name.data(), name.size()))) return value;
    }
    return std::nullopt;
  }
  [[nodiscard]] nlohmann::json json() const { return nlohmann::json::parse(body); }
};

// The one certificate a TLS client trusts (empty: the system's store), and
// the name it expects the server to prove.
struct TlsTrust {
  std::string ca_file;
  std::string host_name = "localhost";
};

inline boost::asio::ssl::context client_context(const TlsTrust& trust) {
  boost::asio::ssl::context context(boost::asio::ssl::context::tls_client);
  context.set_verify_mode(boost::asio::ssl::verify_peer);
  if (trust.ca_file.empty()) {
    context.set_default_verify_paths();
  } else {
    context.load_verify_file(trust.ca_file);
  }
  return context;
}

// Connects `stream` to 127.0.0.1:`port` and, over TLS, shakes hands.
inline void connect_loopback(boost::asio::ip::tcp::socket& socket, std::uint16_t port, const TlsTrust*,
                             boost::system::error_code& ec) {
  socket.connect({boost::asio::ip::address_v4::loopback(), port}, ec);
}

inline void connect_loopback(boost::asio::ssl::stream<boost::asio::ip::tcp::socket>& stream, std::uint16_t port,
                             const TlsTrust* trust, boost::system::error_code& ec) {
  stream.next_layer().connect({boost::asio::ip::address_v4::loopback(), port}, ec);
  if (ec) return;
  SSL_set_tlsext_host_name(stream.native_handle(), trust->host_name.c_str());
  stream.set_verify_callback(boost::asio::ssl::host_name_verification(trust->host_name));
  stream.handshake(boost::asio::ssl::stream_base::client, ec);
}

template <class Stream>
RawReply exchange(Stream& stream, std::uint16_t port, std::string_view method, std::string_view target,
                  const std::vector<std::pair<std::string, std::string>>& headers, std::optional<std::string> body) {
  namespace http = boost::beast::http;
  boost::system::error_code ec;
  http::request<http::string_body> request;
  request.method_string(boost::beast::string_view(method.data(), method.size()));
  request.target(boost::beast::string_view(target.data(), target.size()));
  request.version(11);
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  request.set(http::field::connection, "close");
  for (const auto& [name, value] : headers) request.insert(name, value);
  // A request that may carry a body says its length, as clients do.
  if (body || method == "POST" || method == "PUT" || method == "PATCH") {
    request.body() = body.value_or("");
    request.prepare_payload();
  }
  http::write(stream, request, ec);
  if (ec) return {};
  boost::beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  if (method == "HEAD") parser.skip(true);
  http::read(stream, buffer, parser, ec);
  // A connection that ends before a whole reply has been read answered nothing.
  if (!parser.is_done()) return {};
  RawReply reply;
  const auto& response = parser.get();
  reply.status = static_cast<int>(response.result_int());
  for (const auto& field : response) {
    reply.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  reply.body = response.body();
  return reply;
}

inline RawReply raw_request(std::uint16_t port, std::string_view method, std::string_view target,
                            const std::vector<std::pair<std::string, std::string>>& headers = {},
                            std::optional<std::string> body = std::nullopt, const TlsTrust* tls = nullptr) {
  boost::asio::io_context io;
  boost::system::error_code ec;
  if (tls == nullptr) {
    boost::asio::ip::tcp::socket socket(io);
    connect_loopback(socket, port, tls, ec);
    if (ec) return {};
    return exchange(socket, port, method, target, headers, std::move(body));
  }
  auto context = client_context(*tls);
  boost::asio::ssl::stream<boost::asio::ip::tcp::socket> stream(io, context);
  connect_loopback(stream, port, tls, ec);
  if (ec) return {};
  return exchange(stream, port, method, target, headers, std::move(body));
}

}  // namespace mw::test::cloud
