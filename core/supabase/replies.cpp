/*
 * Logs a reply that would not decode and builds the matching error, which carries a shorter body
 * excerpt; both show the body as given, so callers must redact secrets first, as rows_of_text
 * does.
 */
#include "core/supabase/replies.hpp"

#include <spdlog/spdlog.h>

#include "core/text/utf8.hpp"

namespace mw::supabase {

Error undecodable_reply(std::string_view log_subject, std::string_view error_type, std::string_view error_subject,
                        std::string_view fields, const std::string& reason, std::string_view body) {
  spdlog::error("{} deserialization failed: {} error_type={}{} body_preview={}", log_subject, reason, error_type, fields,
                utf8::first_characters(body, 500));
  return Error::supabase(std::string(error_subject) + " decode error: " + reason +
                         " (body: " + std::string(utf8::first_characters(body, 200)) + ")");
}

}  // namespace mw::supabase
