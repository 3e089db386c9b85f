#pragma once

// The HTTP client seam: one exchange per `send` through `HttpClient`, which
// the core's clients of remote services (the proxy client, the hosted
// backend, the updater, the agent pings, the sync job) take as a dependency.
// The real one is CurlHttpClient (curl_http_client.hpp); tests give a
// recording fake (tests/support/recording_http_client.hpp).
//
// Request header lines and bodies, and the response body, are held as
// secrets: they may carry tokens, and their buffers are wiped when released.
// A body too large to hold (a model file) goes to the request's body sink
// instead, chunk by chunk as it arrives.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error/error.hpp"
#include "core/security/secret_string.hpp"
#include "core/security/url.hpp"

namespace mw::net {

// The largest answer any exchange takes in by default: 256 MiB.
inline constexpr std::size_t max_response_bytes = std::size_t{256} << 20;

struct HttpLimits {
  std::chrono::milliseconds connect_timeout{10'000};  // until the connection (and TLS) stands
  std::chrono::milliseconds timeout{30'000};          // the whole exchange, connecting included; zero: none
  // A transfer that stays below one byte a second for this long fails,
  // however long the exchange has run (a download that may take hours but
  // must not hang); zero: none.
  std::chrono::seconds stall_timeout{0};
  std::size_t max_body_bytes = max_response_bytes;
  // A response with a status outside 2xx has its body read, cut at
  // max_body_bytes, when true; when false it comes back with an empty body.
  bool read_failed_body = true;

  bool operator==(const HttpLimits&) const = default;
};

struct HttpRequest {
  // "GET", "HEAD" (answered with the head alone), "POST", "PATCH", "PUT" or
  // "DELETE".
  std::string method = "GET";
  std::string url;  // sent exactly as given, after the URL check
  // Whether the URL check lets the URL name this machine or a private
  // network (only for the user's own servers).
  security::UrlSource url_source = security::UrlSource::Received;
  // Whether a token or session travels with the request: over plain http
  // only to this machine (`security::validate_credential_url`).
  bool credentials = false;
  // Whole header lines, "Name: value".
  std::vector<SecretString> headers;
  // Sent with POST, PATCH and PUT (empty: a zero length), and with DELETE
  // when not empty.
  SecretString body;
  HttpLimits limits;
  // A stop request aborts the exchange wherever it stands (within about a
  // second while waiting on the network).
  std::stop_token stop;
  // When set, takes a successful response's body chunk by chunk as it
  // arrives, and the response's `body` stays empty; answering false ends
  // the exchange with a failure ("the body's receiver stopped the
  // transfer"). max_body_bytes still holds. A failed status's body is never
  // given to it.
  std::function<bool(std::string_view chunk)> body_sink;
  // When set, told after each chunk of a successful response's body how
  // many of its bytes have been taken so far.
  std::function<void(std::uint64_t received)> on_progress;
};

struct HttpResponse {
  long status = 0;
  std::string content_type;  // the Content-Type header, empty when absent
  // The final response's header fields in order, names as sent, values
  // without surrounding white space.
  std::vector<std::pair<std::string, std::string>> headers;
  SecretString body;

  // The value of the first header field named `name` (ASCII case ignored).
  [[nodiscard]] std::optional<std::string_view> header(std::string_view name) const noexcept;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;

  // Sends `request` and returns the response whatever its status.
  //
  // Every implementation keeps these rules of the real one: the URL must
  // pass `security::validate_url` for `request.url_source` (and
  // `validate_credential_url` when `request.credentials`; a refusal is
  // returned as it is and nothing is sent) and parse with a host; redirects
  // are never followed; TLS peers and host names are always verified; the
  // limits hold. Failures, all `Network` with the HTTP client's code and a
  // text that never holds a header or body: a method other than the six;
  // a header line with a control character; a connection, TLS or timeout
  // failure; a successful response whose body exceeds max_body_bytes
  // ("response larger than N bytes"); a stop request ("request cancelled");
  // a body sink that refused a chunk. Each implementation says whether it
  // may be used from several threads.
  [[nodiscard]] virtual Result<HttpResponse> send(const HttpRequest& request) = 0;

 protected:
  HttpClient() = default;
  HttpClient(const HttpClient&) = default;
  HttpClient& operator=(const HttpClient&) = default;
};

// For a client that holds a whole answer at once (a fake): a successful
// response's body handed to the request's body sink in one chunk and
// reported to its progress, leaving the response's body empty, with the
// real client's failure when the sink refuses it. Any other response comes
// back as it is.
[[nodiscard]] Result<HttpResponse> deliver_body(const HttpRequest& request, HttpResponse response);

// The failure of an exchange whose body sink refused a chunk.
[[nodiscard]] Error body_sink_refused(std::optional<long> status);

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

// The status as people read it: "409 Conflict", "599 <unknown status code>".
[[nodiscard]] std::string status_text(long status);

// Whether a status lies in 200..=299.
[[nodiscard]] constexpr bool is_success(long status) noexcept { return status >= 200 && status <= 299; }

// Whether two header names are the same (ASCII case ignored).
[[nodiscard]] bool same_header_name(std::string_view a, std::string_view b) noexcept;

}  // namespace mw::net
