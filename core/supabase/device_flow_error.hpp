#pragma once

// The failure of a GitHub device-flow sign-in, and its conversion into the
// core error (`AuthFailed` carrying the display text below).

#include <cstdint>
#include <string>

#include "core/error/error.hpp"

namespace mw::supabase {

class DeviceFlowError {
 public:
  enum class Kind : std::uint8_t {
    StartFailed,            // the device code could not be requested
    TokenPollingFailed,     // polling for the access token failed
    InvalidGitHubResponse,  // GitHub answered something unreadable
    UserDenied,             // the user refused the authorization
    CodeExpired,            // the device code ran out before approval
  };

  static DeviceFlowError start_failed(std::string detail) noexcept {
    return DeviceFlowError(Kind::StartFailed, std::move(detail));
  }
  static DeviceFlowError token_polling_failed(std::string detail) noexcept {
    return DeviceFlowError(Kind::TokenPollingFailed, std::move(detail));
  }
  static DeviceFlowError invalid_github_response(std::string detail) noexcept {
    return DeviceFlowError(Kind::InvalidGitHubResponse, std::move(detail));
  }
  static DeviceFlowError user_denied() noexcept { return DeviceFlowError(Kind::UserDenied, {}); }
  static DeviceFlowError code_expired() noexcept { return DeviceFlowError(Kind::CodeExpired, {}); }

  Kind kind() const noexcept { return kind_; }
  // The underlying detail; empty for UserDenied and CodeExpired.
  const std::string& detail() const noexcept { return detail_; }

  // "user denied authorization", "device code expired", or
  // "failed to start device flow: ", "token polling failed: ",
  // "invalid GitHub response: " followed by the detail.
  std::string display() const;

 private:
  DeviceFlowError(Kind kind, std::string detail) noexcept
      : kind_(kind), detail_(std::move(detail)) {}

  Kind kind_;
  std::string detail_;
};

// `AuthFailed` whose text is the device-flow error's display text.
[[nodiscard]] Error to_error(const DeviceFlowError& error);

}  // namespace mw::supabase
