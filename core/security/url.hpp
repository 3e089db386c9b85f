#pragma once

// The check of URLs that the core is about to contact: only plain HTTP or
// HTTPS, and never the local machine or a private network unless the user
// configured the URL for a server of their own.
//
// The host is read the way the WHATWG URL Standard reads it (userinfo, host,
// port; IPv4 in all its number forms, IPv6 with compression and embedded
// IPv4, percent-decoding, IDNA by UTS #46), and the decision is made on that
// canonical host, so another spelling of an internal address is refused like
// the plain one. Host names are never resolved.
//
// Nothing here keeps mutable state; every function may run on any thread.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error/error.hpp"

namespace mw::security {

// Who chose a URL. A URL the user configures for their own server (a
// self-hosted backend, a proxy) may name this machine or a private network:
// that is where such servers live. A URL that comes from elsewhere (a
// release's download link, a link in received data) may not.
enum class UrlSource : std::uint8_t { Received, UserConfigured };

// The URL trimmed of white space, or `Error::security` with:
//   "URL is empty";
//   "URL must use http:// or https:// protocol" (the scheme is compared
//     case-sensitively);
//   "URL contains invalid characters" for U+0000, line feed or carriage
//     return;
//   "invalid URL format" when the URL does not parse, and also when a
//     backslash ends or precedes its authority ("http://a.example\@10.0.0.1/"),
//     which the WHATWG reading and common HTTP clients split differently;
//   "URL missing host";
//   "URL targets internal network", for a Received URL only, when
//     is_internal_host says so of the canonical host, or the host is
//     "localhost" or a name below it, with or without trailing dots.
// The text returned is the trimmed input itself, not a re-serialised URL.
[[nodiscard]] Result<std::string> validate_url(std::string_view url, UrlSource source = UrlSource::Received);

// validate_url for a request that carries a token or session: over plain
// http only to this machine ("localhost" and names below it, 127.0.0.0/8,
// ::1, IPv4-mapped 127.0.0.0/8), else Security "refusing to send
// credentials over plain http to a host other than this machine; use an
// https:// URL".
[[nodiscard]] Result<std::string> validate_credential_url(std::string_view url, UrlSource source);

// The endpoint policy: the check of a URL the user configured for a server
// of their own (a proxy server, a self-hosted backend). It may name this
// machine or a private network; when a token or session goes with the
// request, plain http only to this machine (validate_credential_url). Every
// other refusal of validate_url holds. URLs from elsewhere keep
// validate_url's full check.
[[nodiscard]] Result<std::string> validate_endpoint_url(std::string_view url, bool with_credentials);

// Whether a host text names the local machine or a private network. The
// text, trimmed of white space, is internal when it is empty; when its
// brackets are unbalanced, empty or nested; when, without one pair of
// brackets and in lower case, it is "localhost", "127.0.0.1", "0.0.0.0",
// "::1" or "0:0:0:0:0:0:0:1", or starts with "::ffff:127." or "::ffff:0.";
// when it is a dotted-decimal IPv4 address in 10.0.0.0/8, 127.0.0.0/8,
// 169.254.0.0/16, 172.16.0.0/12 or 192.168.0.0/16; or when it is an IPv6
// address that is_internal_ipv6 calls internal. Anything else, host names
// and other number forms included, is not: callers that take hosts from
// URLs canonicalise them first, as validate_url does.
[[nodiscard]] bool is_internal_host(std::string_view host) noexcept;

// Whether an IPv6 address (16 octets, network order) is internal: the
// unspecified address, loopback, fc00::/7, fe80::/10, and IPv4-mapped
// addresses whose IPv4 part is 0.0.0.0 or in 10.0.0.0/8, 127.0.0.0/8,
// 169.254.0.0/16, 172.16.0.0/12 or 192.168.0.0/16.
[[nodiscard]] bool is_internal_ipv6(const std::array<std::uint8_t, 16>& address) noexcept;

}  // namespace mw::security
