#pragma once

// One blocking HTTP exchange over libcurl, shared by the core's clients of
// remote services. Redirects are never followed, TLS peers and host names
// are always verified, and the whole exchange (connecting included) has a
// fixed time budget. Request header lines and bodies, and the response body,
// are held as secrets: they may carry tokens, and their buffers are wiped
// when released.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"
#include "core/security/secret_string.hpp"
#include "core/security/url.hpp"

namespace mw::net {

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;             // sent exactly as given, after the URL check
  // Whether the URL check lets the URL name this machine or a private
  // network (only for the user's own servers).
  security::UrlSource url_source = security::UrlSource::Received;
  // Whole header lines, "Name: value".
  std::vector<SecretString> headers;
  SecretString body;  // POST only
};

struct HttpResponse {
  long status = 0;
  std::string content_type;  // the Content-Type header, empty when absent
  SecretString body;
};

struct HttpLimits {
  long timeout_seconds = 30;
  std::size_t max_body_bytes = std::size_t{1} << 20;
  // A response with a status outside 2xx is returned with an empty body
  // when false (its body is not read); when true its body is read, cut at
  // max_body_bytes.
  bool read_failed_body = false;
};

// How the client reaches the network. Tests only: it lets a client reach a
// server on the loopback under a public-looking name the URL check accepts.
// The program itself always passes the default.
struct HttpTransport {
  // CURLOPT_RESOLVE entries, "host:port:address".
  std::vector<std::string> resolve;
  // A PEM file of trust anchors used instead of the system's; empty: the
  // system's.
  std::string ca_file;
};

// "Name: value" as one buffer, so there is one place to wipe.
[[nodiscard]] SecretString header_line(std::string_view name, std::string_view value);

// Whether `text` holds a byte that cannot stand in an HTTP header value.
[[nodiscard]] bool has_control_character(std::string_view text) noexcept;

// Sends `request` and returns the response whatever its status.
//
// The URL must pass `security::validate_url` for `request.url_source` (its
// refusal is returned as it is and nothing is sent) and parse with a host. Failures, all `Network`
// with the HTTP client's code and a text that never holds a header or body:
// a header line with a control character; a connection, TLS or timeout
// failure; a successful response whose body exceeds max_body_bytes ("response
// larger than N bytes"). Safe to call from any thread; keeps no state
// between calls.
[[nodiscard]] Result<HttpResponse> send(const HttpRequest& request, const HttpLimits& limits = {},
                                        const HttpTransport& transport = {});

// "Internal Server Error" for 500; empty for a code without a standard
// phrase.
[[nodiscard]] std::string_view http_reason_phrase(long status) noexcept;

}  // namespace mw::net
