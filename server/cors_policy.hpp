#pragma once

// Which web pages may call the proxy server from a browser, read once from
// ALLOWED_ORIGINS at start-up.
//
// Origins are compared byte for byte with a request's `origin` header; there
// are no patterns and no allow-all entry. Without a configured list
// (restrictive mode) no origin is ever allowed and preflight answers carry
// no methods or headers. The policy is immutable, so any number of
// connections may consult it at once.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"
#include "server/header_field.hpp"

namespace mw::server {

class CorsPolicy {
 public:
  // The value of `vary` on every answer that passes the policy.
  static constexpr std::string_view vary = "origin, access-control-request-method, access-control-request-headers";
  // Sent on preflight answers when origins are configured.
  static constexpr std::string_view allowed_methods = "GET,POST,PUT,DELETE";
  static constexpr std::string_view allowed_headers = "content-type,authorization";

  // Reads ALLOWED_ORIGINS; see `from_value`.
  [[nodiscard]] static Result<CorsPolicy> from_env();

  // The policy for a value of ALLOWED_ORIGINS (none: unset). Unset, not
  // UTF-8 or only white space: restrictive mode, logged at info as "CORS
  // restrictive mode: no cross-origin access allowed". Otherwise the value
  // is split at commas, each piece trimmed of white space, empty pieces
  // skipped, and the rest become the list in their order ("CORS enabled for
  // origins: " and the value as given, at info); a list may end up empty,
  // which allows no origin but is not restrictive mode. Fails with Config
  // "failed to parse header value" for a piece holding a control character
  // other than the tab, and with Config "ALLOWED_ORIGINS lists origins; \"*\"
  // is not allowed" for a piece that is exactly "*"; nothing is logged then.
  [[nodiscard]] static Result<CorsPolicy> from_value(std::optional<std::string_view> value);

  // Allows no origin.
  static CorsPolicy restrictive() { return CorsPolicy(std::nullopt); }

  bool is_restrictive() const noexcept { return !origins_; }
  // The allowed origins; empty in restrictive mode.
  const std::vector<std::string>& origins() const noexcept;

  // Whether a request with this `origin` header (none: it had none) may read
  // the answer.
  [[nodiscard]] bool allows(std::optional<std::string_view> origin) const noexcept;

  // The headers to add to the answer of any request but OPTIONS: `vary`,
  // then `access-control-allow-origin` echoing an allowed origin.
  [[nodiscard]] std::vector<HeaderField> answer_headers(std::optional<std::string_view> origin) const;

  // The headers of the answer to an OPTIONS request, which the policy gives
  // itself (status 200, empty body; the request goes no further): those of
  // `answer_headers`, then `access-control-allow-methods` and
  // `access-control-allow-headers` unless in restrictive mode.
  [[nodiscard]] std::vector<HeaderField> preflight_headers(std::optional<std::string_view> origin) const;

 private:
  explicit CorsPolicy(std::optional<std::vector<std::string>> origins) : origins_(std::move(origins)) {}

  std::optional<std::vector<std::string>> origins_;
};

}  // namespace mw::server
