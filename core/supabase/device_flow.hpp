#pragma once

// The GitHub device-flow client (RFC 8628): one request to start a flow and
// one per poll of its token, each sent once through the HTTP client it was
// given (its own, not the hosted backend's). It shows nothing, waits for
// nothing and stores nothing; callers do that between polls. Holds no
// mutable state: any thread may use it, as far as its HTTP client allows.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/data/json/describe.hpp"
#include "core/net/http_client.hpp"
#include "core/security/secret_string.hpp"
#include "core/supabase/device_flow_error.hpp"

namespace mw::supabase {

inline constexpr std::string_view github_host = "https://github.com";

// The longest either request may take, connecting included: the terminal
// UI waits for it before it reads the next key.
inline constexpr std::chrono::milliseconds device_flow_timeout{30'000};

// GitHub's answer to the start request.
struct DeviceFlowResponse {
  std::string device_code;
  std::string user_code;
  std::string verification_uri;
  std::uint64_t expires_in = 0;
  std::uint64_t interval = 5;

  bool operator==(const DeviceFlowResponse&) const = default;
};
MW_RECORD(DeviceFlowResponse,
          MW_FIELD(device_code),
          MW_FIELD(user_code),
          MW_FIELD(verification_uri),
          MW_FIELD(expires_in),
          MW_FIELD(interval, json::defaulted));

// GitHub's answer to one poll.
struct TokenPollResponse {
  std::optional<SecretString> access_token;
  std::optional<std::string> error;
  std::optional<std::string> error_description;
};
MW_RECORD(TokenPollResponse,
          MW_FIELD(access_token),
          MW_FIELD(error),
          MW_FIELD(error_description));

// The outcome of one poll; `access_token` is set for Success only.
struct PollStatus {
  enum class Kind : std::uint8_t { Pending, SlowDown, Expired, AccessDenied, Success };
  Kind kind = Kind::Pending;
  SecretString access_token;
};

class DeviceFlowAuth {
 public:
  // `http` must outlive the client; `host` is where both endpoints live.
  DeviceFlowAuth(net::HttpClient& http, std::string client_id, std::string host = std::string(github_host));

  [[nodiscard]] const std::string& client_id() const noexcept { return client_id_; }
  [[nodiscard]] static constexpr std::string_view scope() noexcept { return "repo"; }

  // POST <host>/login/device/code with client_id and scope=repo, form-encoded.
  [[nodiscard]] std::expected<DeviceFlowResponse, DeviceFlowError> start() const;

  // POST <host>/login/oauth/access_token with client_id, device_code and the
  // device-code grant type. `access_token` wins over an `error` beside it.
  [[nodiscard]] std::expected<PollStatus, DeviceFlowError> poll_once(std::string_view device_code) const;

 private:
  [[nodiscard]] Result<net::HttpResponse> post_form(std::string_view path, std::string body) const;

  net::HttpClient* http_;
  std::string client_id_;
  std::string host_;
};

}  // namespace mw::supabase
