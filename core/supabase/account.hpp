#pragma once

// The account calls a front end makes around the notebook: the e-mailed
// verification codes of the edge functions "send-otp" and "verify-otp",
// and the consent rows of "user_consents". Each is one exchange through an
// AuthClient (its URL check, public key and budget), the reply returned
// whatever its status for the caller to judge; codes and passwords travel
// in wiped memory only.

#include <optional>
#include <string>
#include <string_view>

#include "core/data/json/describe.hpp"
#include "core/error/error.hpp"
#include "core/net/http_client.hpp"
#include "core/security/secret_string.hpp"
#include "core/supabase/auth_client.hpp"

namespace mw::supabase::account {

// The verification types the functions take.
inline constexpr std::string_view signup_type = "signup";
inline constexpr std::string_view password_reset_type = "password_reset";

// The consent types and the version of the texts agreed to.
inline constexpr std::string_view terms_consent = "tos";
inline constexpr std::string_view privacy_consent = "privacy_policy";
inline constexpr std::string_view consent_version = "2025-01-01";

// POST "/functions/v1/send-otp" with {"email","verification_type"}.
[[nodiscard]] Result<net::HttpResponse> send_otp(const AuthClient& auth, std::string_view email,
                                                 std::string_view verification_type);

// POST "/functions/v1/verify-otp" with {"email","otp","password",
// "verification_type":"signup"}.
[[nodiscard]] Result<net::HttpResponse> verify_signup_otp(const AuthClient& auth, std::string_view email,
                                                          const SecretString& code, const SecretString& password);

// POST "/functions/v1/verify-otp" with {"email","otp",
// "verification_type":"password_reset"}.
[[nodiscard]] Result<net::HttpResponse> verify_reset_otp(const AuthClient& auth, std::string_view email,
                                                         const SecretString& code);

// POST "/rest/v1/user_consents" with {"user_id","consent_type","version"}
// under the user's session.
[[nodiscard]] Result<net::HttpResponse> record_consent(const AuthClient& auth, const SecretString& access_token,
                                                       std::string_view user_id, std::string_view consent_type);

// A successful reset verification: the session it opened.
struct ResetSession {
  std::optional<SecretString> access_token;
  std::optional<SecretString> refresh_token;
  std::optional<std::string> user_id;
};

// A verify-otp reply's session, or InvalidResponse with the reader's brief
// message (never quoting a value). Absent keys stay absent.
[[nodiscard]] Result<ResetSession> read_reset_session(std::string_view body);

// What a refused function call says: its `error` and `code` texts, each
// absent when the body is JSON without it; `json` false when the body is
// not JSON at all.
struct FunctionRefusal {
  bool json = false;
  std::optional<std::string> error;
  std::optional<std::string> code;
};
[[nodiscard]] FunctionRefusal read_refusal(std::string_view body);

// Whether a verify-otp reply's body carries the text `pending_token`; a
// body that does not read fails as read_reset_session does.
[[nodiscard]] Result<bool> has_pending_token(std::string_view body);

}  // namespace mw::supabase::account
