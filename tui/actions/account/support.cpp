/*
 * Holds the checks, error texts and requests that the sign-in steps share. Typed input is tested
 * here before it is sent, and errors of the auth service are turned into short messages for the
 * dialog. Requests are made through `auth_client`, built anew for each use over one HTTP client
 * that `request_client` creates on first need. Backend address and key are optional, so the code
 * that sends something tests both before it builds a client.
 */
#include "tui/actions/account/support.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include "core/net/curl_http_client.hpp"
#include "core/net/http_client.hpp"
#include "core/security/path.hpp"
#include "core/supabase/account.hpp"
#include "core/text/utf8.hpp"
#include "tui/actions/account/account.hpp"
#include "tui/app/app.hpp"

namespace mw::tui::account {
namespace {

// The cast to `unsigned char` is needed because `std::tolower` is undefined for negative values,
// which bytes of UTF-8 text can be where `char` is signed.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The white space of Unicode (White_Space=yes).
bool is_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Expects text already in lower case and returns an empty view when nothing matches. The first
// match wins, so the order counts: "otp is invalid or has expired" yields the message for an
// expired code, since "expired" is tested before "invalid".
std::string_view known_cause(std::string_view lower) {
  if (contains(lower, "invalid login credentials") || contains(lower, "invalid_grant") ||
      contains(lower, "user not found")) {
    return "Invalid email or password";
  }
  if (contains(lower, "email not confirmed")) return "Please verify your email address first";
  if (contains(lower, "too many requests") || contains(lower, "rate limit")) {
    return "Too many attempts. Please wait a moment.";
  }
  if (contains(lower, "network") || contains(lower, "connection") || contains(lower, "timeout")) {
    return "Network error. Please check your connection.";
  }
  if (contains(lower, "user already registered") || contains(lower, "already exists")) {
    return "An account with this email already exists";
  }
  // "expired" and "invalid" say too little alone; they count only next to a word for the code.
  const bool about_code = contains(lower, "otp") || contains(lower, "code");
  if (about_code && contains(lower, "expired")) return "Verification code expired. Please request a new one.";
  if (about_code && contains(lower, "invalid")) return "Invalid verification code. Please try again.";
  return {};
}

// The last resort of `sanitize_auth_error`, for errors whose text matched no known cause.
std::string_view by_kind(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::AuthFailed:
    case ErrorKind::InvalidCredentials:
      return "Invalid email or password";
    case ErrorKind::VerificationFailed:
      return "Invalid verification code";
    case ErrorKind::RegistrationFailed:
      return "Registration failed. Please try again.";
    case ErrorKind::UserAlreadyExists:
      return "An account with this email already exists";
    case ErrorKind::Network:
      return "Connection failed. Check your internet.";
    default:
      return "Authentication failed. Please try again.";
  }
}

}  // namespace

// A rough check of form, not of existence: no white space inside and exactly one "@" with
// something on both sides. "a@b" passes; "@b", "a@" and "a@b@c" do not. White space around the
// address is ignored here, so the caller trims what it sends.
bool is_valid_email_input(std::string_view text) {
  const std::string_view kept = security::trim_white_space(text);
  if (kept.empty()) return false;
  // Goes by decoded character, not by byte, so white space of several bytes such as U+3000 is
  // found too. Malformed bytes are stepped over and do not cause a refusal.
  for (std::size_t at = 0; at < kept.size();) {
    const auto c = utf8::decode(kept, at);
    if (c.well_formed() && is_white_space(static_cast<char32_t>(c.value))) return false;
    at = c.end();
  }
  const auto sign = kept.find('@');
  // For "a@" the sign is at 1 and the size is 2, so `sign + 1` equals the size: nothing follows
  // the sign.
  if (sign == std::string_view::npos || sign == 0 || sign + 1 == kept.size()) return false;
  return kept.find('@', sign + 1) == std::string_view::npos;
}

// Exactly six ASCII digits, with no trimming: "012345" passes, "12345" and "12 456" do not.
bool is_verification_code(std::string_view text) noexcept {
  return text.size() == 6 && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

// A known cause comes first. Other texts over 100 characters are cut there and end in "...", while
// shorter ones are replaced by the message for the error's kind: 140 characters show their first
// 100, 40 characters are not shown at all.
std::string sanitize_auth_error(const Error& error) {
  const std::string display = error.display();
  if (const auto cause = known_cause(lower_ascii(display)); !cause.empty()) return std::string(cause);
  const std::string_view kept = utf8::first_characters(display, 100);
  // Both sizes are in bytes, so a smaller one means that something was cut off.
  if (kept.size() < display.size()) return std::string(kept) + "...";
  return std::string(by_kind(error.kind()));
}

supabase::AuthClient auth_client(AccountActions& account) {
  AccountParts& parts = account.parts();
  // A missing address or key becomes an empty string here instead of an error, so callers test
  // both before they come here.
  return supabase::AuthClient(
      account.request_client(),
      {.url = parts.backend_url.value_or(""), .anon_key = SecretString::copy_of(parts.backend_key.value_or(""))});
}

// An empty string counts as missing. Expiry and creation date are not required, as `session_of`
// copes without them: an unknown expiry becomes 0.
bool complete(const supabase::SupabaseAuth& session) noexcept {
  return session.access_token && !session.access_token->empty() && session.refresh_token &&
         !session.refresh_token->empty() && session.user_id && !session.user_id->empty();
}

// Replaces whatever prompt is open. `submit` is the action the prompt carries, and it decides
// which handler receives the input; `masked` shows "*" for each character.
void open_auth_prompt(ModalState& modal, TuiActionKind submit, std::optional<std::string_view> initial, bool masked) {
  modal.prompt = ContextPrompt::with_mask({}, Action(submit), initial,
                                          masked ? std::optional<char32_t>(U'*') : std::nullopt, false);
}

}  // namespace mw::tui::account

namespace mw::tui {

// Created on first use and then shared; a client already set in the services is used as it is.
net::HttpClient& AccountActions::request_client() {
  if (!parts_.services.http) parts_.services.http = std::make_shared<net::CurlHttpClient>();
  return *parts_.services.http;
}

// Callers dereference `error().text()`, so every error returned here must be made with a text.
Result<void> AccountActions::call_send_otp_function(std::string_view email, std::string_view verification_type) {
  if (!parts_.backend_url) return std::unexpected(Error::config("Supabase URL not configured"));
  if (!parts_.backend_key) return std::unexpected(Error::config("Supabase anon key not configured"));
  auto reply = supabase::account::send_otp(account::auth_client(*this), email, verification_type);
  // No reply at all is told apart from a reply that refuses, whose reason is read from the body
  // below.
  if (!reply) return std::unexpected(Error::supabase("Network error: " + reply.error().display()));
  if (net::is_success(reply->status)) return {};
  const auto refusal = supabase::account::read_refusal(reply->body.expose());
  // A body that is not JSON gives no reason to show; JSON without an error field gets the general
  // message.
  if (!refusal.json) return std::unexpected(Error::supabase("Unknown error"));
  return std::unexpected(Error::supabase(refusal.error.value_or("Failed to send verification code")));
}

// Reports only through the log, so `keep_session` signs in whether or not the consents were
// recorded.
void AccountActions::record_user_consents(std::string_view user_id, const SecretString& access_token) {
  if (!parts_.backend_url) return parts_.feedback.log("Cannot record consent: Supabase URL not configured");
  if (!parts_.backend_key) return parts_.feedback.log("Cannot record consent: Supabase anon key not configured");
  const supabase::AuthClient auth = account::auth_client(*this);
  // Each consent is a request of its own, and a failure of the first does not skip the second.
  for (const std::string_view type : {supabase::account::terms_consent, supabase::account::privacy_consent}) {
    const std::string name(type);
    auto reply = supabase::account::record_consent(auth, access_token, user_id, type);
    if (!reply) {
      parts_.feedback.log("Failed to record " + name + " consent: " + reply.error().display());
    } else if (net::is_success(reply->status)) {
      parts_.feedback.log("Recorded " + name + " consent");
    } else if (reply->status == 409) {
      // Status 409 means conflict and is taken as the consent being on record already, not as a
      // failure.
      parts_.feedback.log(name + " consent already recorded");
    } else {
      parts_.feedback.log("Failed to record " + name + " consent: HTTP " + net::status_text(reply->status));
    }
  }
}

void AccountActions::refresh_settings_auth_flags() {
  // The flag is set before the clamp because the rows shown depend on it: a selection on
  // `SignOutRow`, row 3, can lie beyond the rows left after a sign-out.
  parts_.settings_screen.signed_in = parts_.state.auth_state.user.has_value();
  parts_.settings_screen.clamp_item_selection();
}

}  // namespace mw::tui
