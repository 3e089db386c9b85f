#pragma once

// A token as the ping tests store and compare it.

#include <cstdint>
#include <string>

#include "ping/auth_token.hpp"

namespace mw::ping::test {

inline AuthToken sample_token(std::uint64_t expires_at = 1700000000, std::string user_id = "u-1",
                              std::string access = "new-access", std::string email = "ann@example.com") {
  return AuthToken{.access_token = SecretString(std::move(access)),
                   .refresh_token = SecretString("new-refresh"),
                   .user_id = std::move(user_id),
                   .email = std::move(email),
                   .expires_at = expires_at};
}

}  // namespace mw::ping::test
