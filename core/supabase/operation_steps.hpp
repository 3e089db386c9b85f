#pragma once

// The steps the client's table operations share after a request helper has
// answered: the success test, the failure report with the operation's log
// fields, and the best-effort warning. Log lines carry their fields as
// "key=value" after the message, in the order given.

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/data/json/writer.hpp"
#include "core/error/error.hpp"
#include "core/net/http_client.hpp"

namespace mw::supabase {

using net::is_success;

struct LogField {
  std::string_view name;
  std::string_view value;
};

// ERROR "<message> error_type=<code> status_code=<status> <fields>".
void log_refusal(std::string_view message, std::string_view error_type, long status, std::span<const LogField> fields);
inline void log_refusal(std::string_view message, std::string_view error_type, long status,
                        std::initializer_list<LogField> fields) {
  log_refusal(message, error_type, status, std::span<const LogField>(fields.begin(), fields.size()));
}

// WARN "<message> <fields>", for a step whose failure the operation outlives.
void log_warning(std::string_view message, std::initializer_list<LogField> fields);
// ERROR "<message> <fields>", for a failure that is no refused status.
void log_error(std::string_view message, std::initializer_list<LogField> fields);

// How an operation reports a refused status. With a `logged` message: one
// ERROR line (the message, `error_type`, the status, then the operation's
// fields unless `quiet_fields`) and Supabase `returned`. Without: no line,
// and Supabase `returned` followed by the status ("... 409 Conflict").
struct Refusal {
  std::string_view logged;
  std::string_view error_type;
  std::string_view returned;
  bool quiet_fields = false;
};

// The reply of a request, unless its helper failed (that error, as it came)
// or its status is refused (the refusal reported).
[[nodiscard]] Result<net::HttpResponse> checked(Result<net::HttpResponse> reply, const Refusal& refusal,
                                                std::initializer_list<LogField> fields = {});

// `checked` with one message logged and returned.
[[nodiscard]] Result<net::HttpResponse> accepted(Result<net::HttpResponse> reply, std::string_view message,
                                                 std::string_view error_type,
                                                 std::initializer_list<LogField> fields = {});

// `checked` without a log line.
[[nodiscard]] Result<net::HttpResponse> accepted_quietly(Result<net::HttpResponse> reply, std::string_view prefix);

// A JSON object written key by key, for the bodies of one or two columns;
// each value in its compact form, an absent optional as null.
class JsonBody {
 public:
  template <class T>
  JsonBody&& with(std::string_view key, const T& value) && {
    text_ += text_.size() == 1 ? "" : ",";
    json::write_string(text_, key);
    text_ += ':';
    json::write_compact(text_, value);
    return std::move(*this);
  }
  [[nodiscard]] std::string done() && { return std::move(text_) + "}"; }

 private:
  std::string text_ = "{";
};

// "<message>: HTTP <code>", for the refusals whose text names the code.
// `body` with the device that made the edit, when the client knows it: the
// others tell its change from their own echoes by it.
[[nodiscard]] inline std::string with_writer(JsonBody body, const std::optional<std::string>& device_id) {
  if (!device_id) return std::move(body).done();
  return std::move(body).with("last_device_id", *device_id).done();
}
[[nodiscard]] Error refusal_with_code(std::string_view message, long status);

}  // namespace mw::supabase
