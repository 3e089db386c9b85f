#include "core/supabase/operation_steps.hpp"

#include <spdlog/spdlog.h>

namespace mw::supabase {
namespace {

std::string with_fields(std::string line, std::span<const LogField> fields) {
  for (const LogField& field : fields) {
    line += ' ';
    line += field.name;
    line += '=';
    line += field.value;
  }
  return line;
}

}  // namespace

void log_refusal(std::string_view message, std::string_view error_type, long status, std::span<const LogField> fields) {
  spdlog::error("{}", with_fields(std::string(message) + " error_type=" + std::string(error_type) +
                                      " status_code=" + net::status_text(status),
                                  fields));
}

void log_warning(std::string_view message, std::initializer_list<LogField> fields) {
  spdlog::warn("{}", with_fields(std::string(message), std::span<const LogField>(fields.begin(), fields.size())));
}

void log_error(std::string_view message, std::initializer_list<LogField> fields) {
  spdlog::error("{}", with_fields(std::string(message), std::span<const LogField>(fields.begin(), fields.size())));
}

Result<net::HttpResponse> checked(Result<net::HttpResponse> reply, const Refusal& refusal,
                                  std::initializer_list<LogField> fields) {
  if (!reply || is_success(reply->status)) return reply;
  if (refusal.logged.empty()) {
    return std::unexpected(Error::supabase(std::string(refusal.returned) + net::status_text(reply->status)));
  }
  log_refusal(
      refusal.logged, refusal.error_type, reply->status,
      refusal.quiet_fields ? std::span<const LogField>() : std::span<const LogField>(fields.begin(), fields.size()));
  return std::unexpected(Error::supabase(std::string(refusal.returned)));
}

Result<net::HttpResponse> accepted(Result<net::HttpResponse> reply, std::string_view message,
                                   std::string_view error_type, std::initializer_list<LogField> fields) {
  return checked(std::move(reply), {.logged = message, .error_type = error_type, .returned = message}, fields);
}

Result<net::HttpResponse> accepted_quietly(Result<net::HttpResponse> reply, std::string_view prefix) {
  return checked(std::move(reply), {.returned = prefix});
}

Error refusal_with_code(std::string_view message, long status) {
  return Error::supabase(std::string(message) + ": HTTP " + std::to_string(status));
}

}  // namespace mw::supabase
