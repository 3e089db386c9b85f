#pragma once

// What the proxy server answers for a request body it cannot take, before
// anything runs. Pure functions; the HTTP layer sends the result as it is.

#include <optional>
#include <string>
#include <string_view>

#include "core/proxy/proxy_request.hpp"

namespace mw::proxy {

// The content type of every refusal.
inline constexpr std::string_view refusal_content_type = "text/plain; charset=utf-8";

struct Refusal {
  int status = 0;
  std::string body;

  bool operator==(const Refusal&) const = default;
};

// Whether a Content-Type header names a JSON media type: type "application"
// with subtype "json" or a subtype ending in "+json", compared without
// regard to case, parameters allowed ("application/json; charset=utf-8",
// "application/vnd.api+json"). An absent header, one that is not visible
// ASCII text, and one that is no well-formed media type do not.
[[nodiscard]] bool is_json_media_type(std::optional<std::string_view> content_type);

// 415 "Expected request with `Content-Type: application/json`".
[[nodiscard]] Refusal refuse_media_type();
// 413 "Failed to buffer the request body: length limit exceeded".
[[nodiscard]] Refusal refuse_body_length();
// 400 "Failed to buffer the request body: " and the cause.
[[nodiscard]] Refusal refuse_unreadable_body(std::string_view cause);
// A body the reader refused: 400 "Failed to parse the request body as JSON: "
// for malformed JSON, 422 "Failed to deserialize the JSON body into the
// target type: " for JSON of another shape; then the error's text.
[[nodiscard]] Refusal refuse_body(const RequestReadError& error);

}  // namespace mw::proxy
