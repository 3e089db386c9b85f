#include "core/auth/auth_tokens.hpp"

#include <fmt/format.h>

#include <ostream>

#include "core/data/json/codec.hpp"
#include "core/security/validation.hpp"

namespace mw {

std::string AuthTokens::debug() const {
  std::string out = "AuthTokens { access_token: <redacted>, refresh_token: <redacted>, user_id: ";
  json::Codec<std::string>::debug(user_id, out);
  out += ", email: ";
  json::Codec<std::string>::debug(email, out);
  out += fmt::format(", expires_at: {}, user_created_at: ", expires_at);
  json::Codec<std::optional<std::string>>::debug(user_created_at, out);
  out += " }";
  return out;
}

std::ostream& operator<<(std::ostream& out, const AuthTokens& tokens) { return out << tokens.debug(); }

bool same_user(std::string_view one, std::string_view other) noexcept {
  return security::equals_ignoring_ascii_case(one, other);
}

Result<RenewalKept> TokenStorage::keep_renewal(const SecretString& spent, const AuthTokens& renewed) {
  auto stored = get_tokens();
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (!*stored || !same_user((*stored)->user_id, renewed.user_id) || !((*stored)->refresh_token == spent)) {
    return RenewalKept{.kept = false, .stored = std::move(*stored)};
  }
  if (auto kept = store_tokens(renewed); !kept) return std::unexpected(std::move(kept.error()));
  return RenewalKept{.kept = true};
}

Result<void> validate_password(std::string_view password) {
  if (password.empty()) return std::unexpected(Error::validation("Password is required"));
  if (password.size() < min_password_length) {
    return std::unexpected(
        Error::validation(fmt::format("Password must be at least {} characters", min_password_length)));
  }
  return {};
}

}  // namespace mw
