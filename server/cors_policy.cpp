/*
 * Turns a comma-separated list of origins into an immutable policy and builds the CORS headers for
 * answers from it. `from_env` only fetches the variable; `from_value` does the parsing and may
 * fail. Both header builders rest on `allows`, and the preflight one extends the ordinary one, so
 * the two agree on the origin.
 */
#include "server/cors_policy.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>

#include "core/security/path.hpp"
#include "core/security/validation.hpp"

namespace mw::server {
namespace {

constexpr std::string_view origins_variable = "ALLOWED_ORIGINS";

// What an HTTP header value may hold: visible bytes, blanks and tabs, and
// any byte of a multi-byte character.
bool is_header_value(std::string_view text) {
  return std::ranges::none_of(text, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

}  // namespace

Result<CorsPolicy> CorsPolicy::from_env() {
  // `data()` can serve as a C string here because the view covers a whole literal, with its ending
  // null.
  const char* value = std::getenv(origins_variable.data());
  return from_value(value ? std::optional<std::string_view>(value) : std::nullopt);
}

Result<CorsPolicy> CorsPolicy::from_value(std::optional<std::string_view> value) {
  if (!value || !security::is_well_formed_utf8(*value) || security::trim_white_space(*value).empty()) {
    spdlog::info("CORS restrictive mode: no cross-origin access allowed");
    return restrictive();
  }
  std::vector<std::string> origins;
  std::string_view rest = *value;
  while (true) {
    const auto comma = rest.find(',');
    // Without a comma, `substr(0, npos)` yields all that is left. "a, ,b" gives "a", a skipped
    // blank piece and "b"; "a," ends with one empty round.
    const std::string_view piece = security::trim_white_space(rest.substr(0, comma));
    if (!piece.empty()) {
      if (!is_header_value(piece)) return std::unexpected(Error::config("failed to parse header value"));
      origins.emplace_back(piece);
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  // A "*" among explicit origins would read as "everyone" to whoever set
  // it, while it matches no real origin header.
  if (std::ranges::find(origins, "*") != origins.end()) {
    return std::unexpected(Error::config(R"(ALLOWED_ORIGINS lists origins; "*" is not allowed)"));
  }
  spdlog::info("CORS enabled for origins: {}", *value);
  return CorsPolicy(std::move(origins));
}

const std::vector<std::string>& CorsPolicy::origins() const noexcept {
  // Static, so that the returned reference outlives the call.
  static const std::vector<std::string> none;
  return origins_ ? *origins_ : none;
}

bool CorsPolicy::allows(std::optional<std::string_view> origin) const noexcept {
  return origin && origins_ && std::ranges::find(*origins_, *origin) != origins_->end();
}

std::vector<HeaderField> CorsPolicy::answer_headers(std::optional<std::string_view> origin) const {
  // Sent even to an origin that is not allowed, since the answer differs by origin and a cache
  // must not reuse it for another.
  std::vector<HeaderField> headers{{"vary", std::string(vary)}};
  if (allows(origin)) headers.push_back({"access-control-allow-origin", std::string(*origin)});
  return headers;
}

std::vector<HeaderField> CorsPolicy::preflight_headers(std::optional<std::string_view> origin) const {
  auto headers = answer_headers(origin);
  // Depends on the mode, not on the origin: an unlisted origin still gets these two, but without
  // `access-control-allow-origin` a browser refuses the call.
  if (!is_restrictive()) {
    headers.push_back({"access-control-allow-methods", std::string(allowed_methods)});
    headers.push_back({"access-control-allow-headers", std::string(allowed_headers)});
  }
  return headers;
}

}  // namespace mw::server
