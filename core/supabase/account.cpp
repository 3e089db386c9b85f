#include "core/supabase/account.hpp"

#include <nlohmann/json.hpp>

#include "core/data/json/json.hpp"
#include "core/data/json/writer.hpp"

namespace mw::supabase::account {
namespace {

struct SendOtpBody {
  std::string email;
  std::string verification_type;
};
MW_RECORD(SendOtpBody, MW_FIELD(email), MW_FIELD(verification_type));

struct SignupOtpBody {
  std::string email;
  SecretString otp;
  SecretString password;
  std::string verification_type{signup_type};
};
MW_RECORD(SignupOtpBody, MW_FIELD(email), MW_FIELD(otp), MW_FIELD(password), MW_FIELD(verification_type));

struct ResetOtpBody {
  std::string email;
  SecretString otp;
  std::string verification_type{password_reset_type};
};
MW_RECORD(ResetOtpBody, MW_FIELD(email), MW_FIELD(otp), MW_FIELD(verification_type));

struct ConsentBody {
  std::string user_id;
  std::string consent_type;
  std::string version{consent_version};
};
MW_RECORD(ConsentBody, MW_FIELD(user_id), MW_FIELD(consent_type), MW_FIELD(version));

struct ReplyUser {
  std::optional<std::string> id;
};
MW_OBJECT_RECORD(ReplyUser, MW_FIELD(id));

struct ResetReply {
  std::optional<SecretString> access_token;
  std::optional<SecretString> refresh_token;
  std::optional<ReplyUser> user;
};
MW_OBJECT_RECORD(ResetReply, MW_FIELD(access_token), MW_FIELD(refresh_token), MW_FIELD(user));

struct SignupReply {
  std::optional<SecretString> pending_token;
};
MW_OBJECT_RECORD(SignupReply, MW_FIELD(pending_token));

}  // namespace

Result<net::HttpResponse> send_otp(const AuthClient& auth, std::string_view email, std::string_view verification_type) {
  return auth.call_function("send-otp", json::to_compact_with_secrets(SendOtpBody{
                                            .email = std::string(email),
                                            .verification_type = std::string(verification_type)}));
}

Result<net::HttpResponse> verify_signup_otp(const AuthClient& auth, std::string_view email, const SecretString& code,
                                            const SecretString& password) {
  return auth.call_function("verify-otp", json::to_compact_with_secrets(SignupOtpBody{
                                              .email = std::string(email), .otp = code, .password = password}));
}

Result<net::HttpResponse> verify_reset_otp(const AuthClient& auth, std::string_view email, const SecretString& code) {
  return auth.call_function("verify-otp",
                            json::to_compact_with_secrets(ResetOtpBody{.email = std::string(email), .otp = code}));
}

Result<net::HttpResponse> record_consent(const AuthClient& auth, const SecretString& access_token,
                                         std::string_view user_id, std::string_view consent_type) {
  return auth.insert_row("user_consents", access_token,
                         json::to_compact(ConsentBody{.user_id = std::string(user_id),
                                                      .consent_type = std::string(consent_type)}));
}

Result<ResetSession> read_reset_session(std::string_view body) {
  auto reply = json::read<ResetReply>(body);
  if (!reply) return std::unexpected(Error::invalid_response(reply.error().brief()));
  return ResetSession{.access_token = std::move(reply->access_token),
                      .refresh_token = std::move(reply->refresh_token),
                      .user_id = reply->user ? reply->user->id : std::nullopt};
}

Result<bool> has_pending_token(std::string_view body) {
  auto reply = json::read<SignupReply>(body);
  if (!reply) return std::unexpected(Error::invalid_response(reply.error().brief()));
  return reply->pending_token.has_value();
}

FunctionRefusal read_refusal(std::string_view body) {
  const auto value = nlohmann::json::parse(body, nullptr, false);
  if (value.is_discarded()) return {};
  FunctionRefusal refusal{.json = true};
  if (!value.is_object()) return refusal;
  const auto text = [&](const char* key) -> std::optional<std::string> {
    const auto found = value.find(key);
    if (found == value.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  };
  refusal.error = text("error");
  refusal.code = text("code");
  return refusal;
}

}  // namespace mw::supabase::account
