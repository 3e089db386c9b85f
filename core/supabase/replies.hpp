#pragma once

// Judging the hosted backend's replies: a status outside 200 to 299 is
// Supabase "<action> failed: <status>" ("409 Conflict"), and the rows of a
// successful one are decoded whole.

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/error/error.hpp"
#include "core/net/http_client.hpp"
#include "core/supabase/operation_steps.hpp"
#include "core/supabase/rows/decode.hpp"

namespace mw::supabase {

// Supabase "<action> failed: <status>".
[[nodiscard]] inline Error refused(std::string_view action, long status) {
  return Error::supabase(std::string(action) + " failed: " + net::status_text(status));
}

// The rows of `reply`: its error as it came, `refused(action, ...)` for a
// status outside 200 to 299, or the decoding failure.
template <class Row>
[[nodiscard]] Result<std::vector<Row>> success_rows(Result<net::HttpResponse> reply, std::string_view action) {
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (!is_success(reply->status)) return std::unexpected(refused(action, reply->status));
  return decode_rows<Row>(reply->body.expose());
}

// Each row of `rows` converted by `convert` (taking the row by value), in
// order; the error as it came.
template <class Row, class Convert>
[[nodiscard]] auto converted(Result<std::vector<Row>>&& rows, Convert convert)
    -> Result<std::vector<std::invoke_result_t<Convert, Row&&>>> {
  if (!rows) return std::unexpected(std::move(rows.error()));
  std::vector<std::invoke_result_t<Convert, Row&&>> out;
  out.reserve(rows->size());
  for (auto& row : *rows) out.push_back(convert(std::move(row)));
  return out;
}

// Nothing for a success, else the reply's error or `refused(action, ...)`.
[[nodiscard]] inline Result<void> success_only(Result<net::HttpResponse> reply, std::string_view action) {
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (!is_success(reply->status)) return std::unexpected(refused(action, reply->status));
  return {};
}

// How an operation that reads a reply as text reports rows that do not
// decode: ERROR "<log_subject> deserialization failed: <reason>
// error_type=<error_type><fields> body_preview=<500 characters>" and
// Supabase "<error_subject> decode error: <reason> (body: <200
// characters>)". `fields` is empty or " name=value...".
[[nodiscard]] Error undecodable_reply(std::string_view log_subject, std::string_view error_type,
                                      std::string_view error_subject, std::string_view fields,
                                      const std::string& reason, std::string_view body);

// `text` decoded as rows, or `undecodable_reply` with the reader's message
// (for rows that hold a secret, its brief form and "<redacted>" as body).
template <class Row>
[[nodiscard]] Result<std::vector<Row>> rows_of_text(std::string_view text, std::string_view log_subject,
                                                    std::string_view error_type, std::string_view error_subject,
                                                    std::string_view fields = {}) {
  auto rows = json::read<std::vector<Row>>(text);
  if (!rows) {
    // A secret in the rows stays out of the log and the error: the
    // reader's brief form, and no body.
    constexpr bool secret = json::holds_secret<Row>();
    return std::unexpected(undecodable_reply(log_subject, error_type, error_subject, fields,
                                             secret ? rows.error().brief() : rows.error().to_string(),
                                             secret ? std::string_view("<redacted>") : text));
  }
  return std::move(*rows);
}

}  // namespace mw::supabase
