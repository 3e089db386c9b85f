#pragma once

// Who may reach the proxy server: the bearer token, the loopback rules of
// listen addresses and of the `Host` a request names.

#include <array>
#include <optional>
#include <string_view>

#include "core/error/error.hpp"
#include "core/net/socket_address.hpp"
#include "core/security/secret_string.hpp"

namespace mw::server {

// The configured token, kept only as its SHA-256 digest: requests are
// compared digest to digest, so neither the token nor its length can be
// learnt from timing. Immutable; shared by every connection without a lock.
class BearerCheck {
 public:
  // Refuses, as Config, a token that is empty or has white space at either
  // end or a control character anywhere: such a token would either admit
  // "Bearer " alone or never match a header.
  [[nodiscard]] static Result<BearerCheck> from(const SecretString& token);

  // Whether an `authorization` header value (none: missing) carries the
  // token: visible ASCII and tabs only, "Bearer " exactly (one space), then
  // the token with any blanks around it.
  [[nodiscard]] bool admits(std::optional<std::string_view> authorization) const noexcept;

 private:
  using Digest = std::array<unsigned char, 32>;
  explicit BearerCheck(const Digest& digest) : digest_(digest) {}
  Digest digest_;
};

// An IPv4 address whose first octet is 127, or ::1; the wildcards and
// IPv4-mapped addresses are not.
[[nodiscard]] bool is_loopback(const net::SocketAddress& address) noexcept;

// Whether a `Host` (or `:authority`) value names this machine: "localhost"
// or a name under it, an address of 127.0.0.0/8 or [::1], each with an
// optional port. A page that rebinds its own name to 127.0.0.1 still sends
// its own name here.
[[nodiscard]] bool is_loopback_host(std::string_view host) noexcept;

}  // namespace mw::server
