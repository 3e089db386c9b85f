#pragma once

// How a cloud call failed, as the application's services judge it: one
// plain value made from whatever failed (the connection, a refused reply,
// the application's own error), and the four judgements made of it: is the
// session refused, is the network at fault, and what a failed read of one
// row or a failed write tells the person.
//
// A failure is read through four views: its domain and code, the code of
// the failure beneath it, its full description (every field, searched by
// the two predicates) and its localized description (what a person reads,
// quoted by the two mappers). Text tests lower-case first and look for
// plain substrings.

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/error.hpp"
#include "core/net/http_client.hpp"
#include "desktop/models/error.hpp"

namespace mw::services {

enum class FailureDomain : std::uint8_t {
  // The connection failed: `code` is one of `url_code`.
  url_loading,
  // The server answered with an error: `code` is its HTTP status.
  http,
  // The application's own error, in `app_error`; `code` 0.
  application,
  // Anything else (a reply that does not decode, a request the client
  // refused to send); `code` 0.
  other,
};

// What a connection failure is, by the codes the classifier knows it by.
// The HTTP client's own result codes map onto these through one table.
namespace url_code {
inline constexpr long unknown = -1;
inline constexpr long cancelled = -999;
inline constexpr long bad_url = -1000;
inline constexpr long timed_out = -1001;
inline constexpr long unsupported_url = -1002;
inline constexpr long cannot_find_host = -1003;
inline constexpr long cannot_connect_to_host = -1004;
inline constexpr long connection_lost = -1005;
inline constexpr long dns_lookup_failed = -1006;
inline constexpr long too_many_redirects = -1007;
inline constexpr long resource_unavailable = -1008;
inline constexpr long not_connected = -1009;
inline constexpr long user_cancelled_authentication = -1012;
inline constexpr long user_authentication_required = -1013;
inline constexpr long data_not_allowed = -1020;
inline constexpr long secure_connection_failed = -1200;
}  // namespace url_code

struct CloudFailure {
  FailureDomain domain = FailureDomain::other;
  long code = 0;
  std::optional<long> underlying_code;
  std::string full_description;
  std::string localized_description;
  // Set for the application domain.
  std::optional<models::MarblewickError> app_error;
  // The call was stopped by its caller (a wait cancelled).
  bool cancelled = false;

  // A core error. Network carries the HTTP client's result code (mapped to
  // `url_code`) or, when a reply came, its status.
  [[nodiscard]] static CloudFailure of(const Error& error);
  // A reply whose status is 400 or more: the status as the code, the
  // server's message (PostgREST's "message", the auth service's "msg" or
  // "error_description") as the localized description, the whole body in
  // the full description.
  [[nodiscard]] static CloudFailure of(const net::HttpResponse& refused);
  [[nodiscard]] static CloudFailure of(models::MarblewickError error);
  [[nodiscard]] static CloudFailure cancellation();

  // The application's error a caller gets for it, when no mapper applies:
  // `app_error` as it is, else by what failed (see the .cpp's table).
  [[nodiscard]] models::MarblewickError to_error() const;
};

template <class T>
using CloudResult = std::expected<T, CloudFailure>;

// Whether `text`, lower-cased, holds any of `words` (lower case): every
// failure text here is judged by plain substrings, never by word.
[[nodiscard]] bool mentions_any(std::string_view text, std::initializer_list<std::string_view> words);

// The backend refused the session: a 401, the connection's authentication
// codes, an underlying 401, or the JWT texts. A 403 is not: that is a
// permission, which a new session does not change.
[[nodiscard]] bool is_authentication_error(const CloudFailure& failure);
// Worth trying again: the connection's transient codes, a 5xx, or the
// network texts.
[[nodiscard]] bool is_network_error(const CloudFailure& failure);

// A failed read of the `entity` row `id`: not found, several rows, the
// network, or a database failure, each with its message.
[[nodiscard]] models::MarblewickError fetch_error(const CloudFailure& failure, std::string_view entity,
                                                  std::string_view id);
// A failed write (`operation` a verb: "create", "register").
[[nodiscard]] models::MarblewickError write_error(const CloudFailure& failure, std::string_view entity,
                                                  std::string_view operation);

}  // namespace mw::services
