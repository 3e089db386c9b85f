#include "desktop/services/rows.hpp"

#include <fmt/core.h>

#include "core/security/secret_string.hpp"

namespace mw::services {

CloudFailure unreadable_rows(std::string_view what, std::string_view why) {
  CloudFailure failure;
  failure.localized_description = fmt::format("unreadable {}: {}", what, why);
  failure.full_description = failure.localized_description;
  return failure;
}

CloudFailure not_exactly_one_row(std::size_t count) {
  nlohmann::ordered_json body;
  body["code"] = "PGRST116";
  body["details"] = fmt::format("The result contains {} rows", count);
  body["hint"] = nullptr;
  body["message"] = "JSON object requested, multiple (or no) rows returned";
  net::HttpResponse refused;
  refused.status = 406;
  refused.content_type = "application/json";
  refused.body = SecretString(body.dump());
  return CloudFailure::of(refused);
}

}  // namespace mw::services
