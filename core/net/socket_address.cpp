/*
 * Turns "ip:port" text into a SocketAddress and back. The port is checked first, then inet_pton
 * judges the host, so a result appears only when both halves hold.
 */
#include "core/net/socket_address.hpp"

#include <arpa/inet.h>

#include <charconv>

namespace mw::net {

std::string SocketAddress::to_string() const { return (ipv6 ? "[" + ip + "]" : ip) + ":" + std::to_string(port); }

std::optional<SocketAddress> parse_socket_address(std::string_view text) {
  // The last colon splits, since IPv6 has colons of its own: "[::1]:80" gives host "[::1]" and
  // port "80".
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  const std::string_view port_text = text.substr(colon + 1);
  if (port_text.empty() || port_text.size() > 5) return std::nullopt;
  unsigned port = 0;
  const auto [end, error] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // from_chars stops at the first non-digit, so "80x" leaves `end` one short of the text's end and
  // is refused.
  if (error != std::errc{} || end != port_text.data() + port_text.size() || port > 65535) return std::nullopt;

  SocketAddress address{.port = static_cast<std::uint16_t>(port)};
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    in6_addr parsed{};
    address.ip = std::string(host);
    if (::inet_pton(AF_INET6, address.ip.c_str(), &parsed) != 1) return std::nullopt;
    address.ipv6 = true;
    return address;
  }
  // Unbracketed IPv6 lands here and fails as IPv4.
  in_addr parsed{};
  address.ip = std::string(host);
  if (::inet_pton(AF_INET, address.ip.c_str(), &parsed) != 1) return std::nullopt;
  return address;
}

}  // namespace mw::net
