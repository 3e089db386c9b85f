#pragma once

// The HTTP client seam: one exchange at a time through `HttpClient`, which
// the core's clients of remote services (the proxy client, the hosted
// backend, the updater, the agent pings, the sync job) take as a dependency.
// The real one is CurlHttpClient (curl_http_client.hpp); tests give a
// recording fake (tests/support/recording_http_client.hpp).
//
// Request header lines and bodies, and the response body, are held as
// secrets: they may carry tokens, and their buffers are wiped when released.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"
#include "core/security/secret_string.hpp"
#include "core/security/url.hpp"

namespace mw::net {

struct HttpLimits {
  long timeout_seconds = 30;  // the whole exchange, connecting included
  std::size_t max_body_bytes = std::size_t{1} << 20;
  // A response with a status outside 2xx is returned with an empty body
  // when false (its body is not read); when true its body is read, cut at
  // max_body_bytes.
  bool read_failed_body = false;

  bool operator==(const HttpLimits&) const = default;
};

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;             // sent exactly as given, after the URL check
  // Whether the URL check lets the URL name this machine or a private
  // network (only for the user's own servers).
  security::UrlSource url_source = security::UrlSource::Received;
  // Whole header lines, "Name: value".
  std::vector<SecretString> headers;
  SecretString body;  // POST only
  HttpLimits limits;
};

struct HttpResponse {
  long status = 0;
  std::string content_type;  // the Content-Type header, empty when absent
  SecretString body;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Sends `request` and returns the response whatever its status.
  //
  // Every implementation keeps these rules of the real one: the URL must
  // pass `security::validate_url` for `request.url_source` (its refusal is
  // returned as it is and nothing is sent) and parse with a host; redirects
  // are never followed; TLS peers and host names are always verified; the
  // limits hold. Failures, all `Network` with the HTTP client's code and a
  // text that never holds a header or body: a header line with a control
  // character; a connection, TLS or timeout failure; a successful response
  // whose body exceeds max_body_bytes ("response larger than N bytes").
  // Each implementation says whether it may be used from several threads.
  [[nodiscard]] virtual Result<HttpResponse> send(const HttpRequest& request) = 0;

 protected:
  HttpClient() = default;
  HttpClient(const HttpClient&) = default;
  HttpClient& operator=(const HttpClient&) = default;
};

// "Name: value" as one buffer, so there is one place to wipe.
[[nodiscard]] SecretString header_line(std::string_view name, std::string_view value);
// "Name: <prefix><value>", built in that one buffer too.
[[nodiscard]] SecretString header_line(std::string_view name, std::string_view prefix, std::string_view value);
// "Authorization: Bearer <token>", with no other copy of the token made.
[[nodiscard]] SecretString bearer_header(const SecretString& token);

// Whether `text` holds a byte that cannot stand in an HTTP header value.
[[nodiscard]] bool has_control_character(std::string_view text) noexcept;

// "Internal Server Error" for 500; empty for a code without a standard
// phrase.
[[nodiscard]] std::string_view http_reason_phrase(long status) noexcept;

}  // namespace mw::net
