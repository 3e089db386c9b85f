#pragma once

// A plain HTTP/1.1 client for the emulator's tests: it sends the target,
// headers and body exactly as given, over a fresh connection each time, and
// reads the whole reply. A connection closed without an answer is status 0.

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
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

inline RawReply raw_request(std::uint16_t port, std::string_view method, std::string_view target,
                            const std::vector<std::pair<std::string, std::string>>& headers = {},
                            std::optional<std::string> body = std::nullopt) {
  namespace http = boost::beast::http;
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({boost::asio::ip::address_v4::loopback(), port}, ec);
  if (ec) return {};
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
  http::write(socket, request, ec);
  if (ec) return {};
  boost::beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  if (method == "HEAD") parser.skip(true);
  http::read(socket, buffer, parser, ec);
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

}  // namespace mw::test::cloud
