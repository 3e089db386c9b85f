#pragma once

// An IP address with a port, as a listening server takes it: "1.2.3.4:80"
// or "[::1]:80". Host names are not addresses.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mw::net {

struct SocketAddress {
  std::string ip;  // the address without brackets, as given
  std::uint16_t port = 0;
  bool ipv6 = false;

  // "ip:port", IPv6 in brackets.
  std::string to_string() const;
  bool operator==(const SocketAddress&) const = default;
};

// The address `text` names, or none when it is not an IPv4 address or a
// bracketed IPv6 address followed by ":" and a decimal port up to 65535.
[[nodiscard]] std::optional<SocketAddress> parse_socket_address(std::string_view text);

}  // namespace mw::net
