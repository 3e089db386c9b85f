// Verification codes: re-sending one, checking one (a sign-up code and a
// reset code through the verify function, a code the auth service mailed
// itself through its own endpoint), and the new password after a reset.

#include <chrono>

#include "core/auth/auth_tokens.hpp"
#include "core/security/path.hpp"
#include "core/supabase/account.hpp"
#include "core/supabase/session.hpp"
#include "tui/actions/account/account.hpp"
#include "tui/actions/account/session_store.hpp"
#include "tui/actions/account/support.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"

namespace mw::tui {
namespace {

namespace step = auth_step;
using namespace account;
using K = TuiActionKind;

// A refused or unreadable verification: the text for the dialog and the
// function's machine code.
struct Refusal {
  // Text for the dialog's error line. The verify steps also put their own network and parse
  // failures here, with no code.
  std::string message;
  std::optional<std::string> code;

  // An empty `code` compares unequal to both strings, so network errors, unreadable replies and
  // missing fields leave the user at the code step, where another try is possible. Only these two
  // codes send the flow back to the e-mail step.
  [[nodiscard]] bool starts_over() const { return code == "NOT_FOUND" || code == "MAX_ATTEMPTS"; }
};

// Turns an unsuccessful HTTP reply into a Refusal. A body that is not JSON yields no code, so it
// can never start the flow over; JSON without an error text still passes on its code.
Refusal refused(const net::HttpResponse& reply) {
  const auto refusal = supabase::account::read_refusal(reply.body.expose());
  if (!refusal.json) return {.message = "Unknown error"};
  return {.message = refusal.error.value_or("Failed to verify code"), .code = refusal.code};
}

// Returns the dialog from Processing to code entry with the error shown. The prompt is reopened
// even if the dialog is gone.
void at_code_step(AccountActions& account, std::string error) {
  AccountParts& parts = account.parts();
  if (parts.state.auth_dialog) {
    parts.state.auth_dialog->step = step::VerifyCode;
    parts.state.auth_dialog->error = std::move(error);
  }
  open_auth_prompt(parts.modal, K::AuthSubmitOtp);
}

// A sign-up code through the verify function; the log-in follows.
void verify_signup_code(AccountActions& account, const std::string& email, const SecretString& code) {
  AccountParts& parts = account.parts();
  // Dereferenced unchecked: auth_submit_otp, the caller, has already returned if there is no
  // dialog.
  auto& dialog = *parts.state.auth_dialog;
  // The password chosen at sign-up is needed twice below, for the verify call and for the log-in
  // after it, so without one the sign-up restarts at the e-mail step.
  if (!dialog.password || dialog.password->empty()) {
    parts.feedback.log("No password found after OTP verification");
    dialog.step = step::SignupEmail;
    dialog.error = "Session expired. Please start registration again.";
    return open_auth_prompt(parts.modal, K::AuthSubmitEmail);
  }
  auto reply = supabase::account::verify_signup_otp(auth_client(account), email, code, *dialog.password);
  std::optional<Refusal> failure;
  if (!reply) {
    // The branches run from transport to status to body, so the body is parsed for a token only
    // after a successful status. The token's presence is merely checked; its value is not kept
    // here.
    failure = Refusal{.message = "Network error: " + reply.error().display()};
  } else if (!net::is_success(reply->status)) {
    failure = refused(*reply);
  } else if (auto pending = supabase::account::has_pending_token(reply->body.expose()); !pending) {
    failure = Refusal{.message = "Failed to parse response: " + *pending.error().text()};
  } else if (!*pending) {
    failure = Refusal{.message = "Missing pending_token in response"};
  }
  if (failure) {
    // With "MAX_ATTEMPTS" the user goes back to the sign-up e-mail; any other failure, such as a
    // network error, asks for the code again.
    if (!failure->starts_over()) return at_code_step(account, failure->message);
    dialog.step = step::SignupEmail;
    dialog.error = failure->message;
    return open_auth_prompt(parts.modal, K::AuthSubmitEmail);
  }
  parts.feedback.log("OTP verified, got pending_token for " + email);
  // The account stands: log in with the password chosen at sign-up, typed
  // twice already; only a refused log-in asks for it again.
  const SecretString password = std::move(*dialog.password);
  parts.state.auth_dialog = AuthDialogContext{.step = step::LoginPassword, .magic_link = false, .email = email};
  account::remember_terms_accepted(account);
  account::sign_in_at_password_step(account, password);
}

// A reset code (or a code log-in) through the verify function; the new
// password follows.
void verify_reset_code(AccountActions& account, const std::string& email, const SecretString& code) {
  AccountParts& parts = account.parts();
  auto reply = supabase::account::verify_reset_otp(auth_client(account), email, code);
  std::optional<Refusal> failure;
  // Filled only in the last branch below, when both tokens and the user id are present. Past the
  // failure block it therefore always holds a value.
  std::optional<supabase::account::ResetSession> session;
  if (!reply) {
    failure = Refusal{.message = "Network error: " + reply.error().display()};
  } else if (!net::is_success(reply->status)) {
    failure = refused(*reply);
  } else if (auto read = supabase::account::read_reset_session(reply->body.expose()); !read) {
    failure = Refusal{.message = "Failed to parse response: " + *read.error().text()};
  } else if (!read->access_token) {
    failure = Refusal{.message = "Missing access_token in response"};
  } else if (!read->refresh_token) {
    failure = Refusal{.message = "Missing refresh_token in response"};
  } else if (!read->user_id) {
    failure = Refusal{.message = "Missing user.id in response"};
  } else {
    session = std::move(*read);
  }
  // Unlike the sign-up path, this one tolerates a missing dialog: the prompts still open, but no
  // step or error is recorded.
  auto* dialog = parts.state.auth_dialog ? &*parts.state.auth_dialog : nullptr;
  if (failure) {
    if (failure->starts_over()) {
      if (dialog) {
        dialog->step = step::ResetEmail;
        dialog->error = failure->message;
      }
      // The address is passed along to the e-mail prompt here, which the sign-up path does not do.
      return open_auth_prompt(parts.modal, K::AuthSubmitEmail, email);
    }
    if (dialog) {
      dialog->step = step::ResetCode;
      dialog->error = failure->message;
    }
    return open_auth_prompt(parts.modal, K::AuthSubmitOtp);
  }
  parts.feedback.log("Password reset OTP verified for " + email);
  if (dialog) {
    dialog->step = step::ResetPassword;
    // The session waits in the dialog rather than being kept at once; auth_submit_new_password
    // takes it from there and keeps it only after the password has been updated.
    dialog->reset_access_token = std::move(session->access_token);
    dialog->reset_refresh_token = std::move(session->refresh_token);
    dialog->reset_user_id = std::move(session->user_id);
    dialog->error.reset();
  }
  open_masked_prompt(parts.modal, K::AuthSubmitNewPassword);
  parts.feedback.log("Proceeding to new password entry for " + email);
}

// A sign-up code the auth service mailed itself, checked there; its
// session signs the user in.
void verify_with_auth_service(AccountActions& account, const std::string& email, const SecretString& code) {
  AccountParts& parts = account.parts();
  auto session = supabase::verify_otp(auth_client(account), parts.clock, email, code);
  // The error text goes through sanitize_auth_error before it is shown, unlike the function's
  // refusals above, whose message is shown as received.
  if (!session) return at_code_step(account, account::sanitize_auth_error(session.error()));
  if (!account::complete(*session)) {
    return at_code_step(account, "Invalid auth response from server");
  }
  // Signing in needs no further password step here, so the dialog and its prompt are both closed
  // once the session is handed over.
  keep_session(account, session_of(*session, email, parts.clock));
  parts.state.auth_dialog.reset();
  parts.modal.prompt.reset();
  parts.feedback.log("Email verification successful");
}

}  // namespace

void AccountActions::auth_resend_otp() {
  if (!parts_.state.auth_dialog) return;
  auto& dialog = *parts_.state.auth_dialog;
  const auto now = parts_.clock.monotonic_now();
  if (dialog.resend_available_at && now < *dialog.resend_available_at) {
    // The cast drops the fraction: with 12.7 s left the alert says 12s, and in the last second it
    // says 0s while the resend is still held back.
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(*dialog.resend_available_at - now);
    Feedback::alert(parts_.modal, "Please wait " + std::to_string(left.count()) + "s before resending");
    return;
  }
  std::string_view type;
  if (dialog.step == step::VerifyCode) {
    type = dialog.password ? supabase::account::signup_type : supabase::account::password_reset_type;
  } else if (dialog.step == step::ResetCode) {
    type = supabase::account::password_reset_type;
  } else {
    // At other steps no code is awaited, so nothing is sent.
    return;
  }
  if (!dialog.email) {
    dialog.error = "No email address available";
    return;
  }
  dialog.error.reset();
  const std::string email = *dialog.email;
  auto sent = call_send_otp_function(email, type);
  if (sent) {
    parts_.feedback.log("OTP resent to " + email);
    dialog.error.reset();
    // The clock is read again after the request, so the wait counts from its end. A failed send
    // sets no new wait and can be retried at once.
    dialog.resend_available_at = parts_.clock.monotonic_now() + resend_cooldown;
    Feedback::alert(parts_.modal, "Verification code sent!");
  } else {
    parts_.feedback.log("Failed to resend OTP: " + *sent.error().text());
    dialog.error = *sent.error().text();
  }
  open_auth_prompt(parts_.modal, K::AuthSubmitOtp);
}

void AccountActions::auth_submit_otp() {
  // Taken before the dialog is checked, so the typed code leaves the prompt in every case.
  const SecretString typed = parts_.modal.take_prompt_secret().value_or(SecretString());
  const SecretString code = SecretString::copy_of(security::trim_white_space(typed.expose()));
  if (!parts_.state.auth_dialog) return;
  auto& dialog = *parts_.state.auth_dialog;
  // Checked before the step changes, so a malformed code costs no request and a reset stays at
  // ResetCode.
  if (!account::is_verification_code(code.expose())) {
    dialog.error = "Code must be 6 digits";
    return open_auth_prompt(parts_.modal, K::AuthSubmitOtp);
  }
  // Remembered because the step is overwritten with Processing on the next line, and the choice
  // between reset and sign-up below depends on it.
  const auto from = dialog.step;
  dialog.step = step::Processing;
  dialog.error.reset();
  const std::string email = dialog.email.value_or("");
  if (!parts_.backend_url) return at_code_step(*this, "Supabase URL not configured");
  if (!parts_.backend_key) return at_code_step(*this, "Supabase key not configured");
  // This test comes before the step is looked at: a code the function did not send goes to the
  // auth service, even from ResetCode.
  if (!dialog.code_sent_by_function) return verify_with_auth_service(*this, email, code);
  if (from == step::ResetCode) return verify_reset_code(*this, email, code);
  verify_signup_code(*this, email, code);
}

void AccountActions::auth_submit_new_password() {
  const SecretString password = parts_.modal.take_prompt_secret().value_or(SecretString());
  if (auto valid = validate_password(password.expose()); !valid) {
    if (parts_.state.auth_dialog) parts_.state.auth_dialog->error = valid.error().display();
    return open_masked_prompt(parts_.modal, K::AuthSubmitNewPassword);
  }
  if (!parts_.state.auth_dialog) return;
  auto& dialog = *parts_.state.auth_dialog;
  // Without the token from verify_reset_code the password cannot be changed, so the reset begins
  // again at the e-mail.
  if (!dialog.reset_access_token) {
    dialog.step = step::ResetEmail;
    dialog.error = "Session expired. Please start over.";
    return open_auth_prompt(parts_.modal, K::AuthSubmitEmail);
  }
  const SecretString refresh = dialog.reset_refresh_token.value_or(SecretString());
  const std::string user_id = dialog.reset_user_id.value_or("");
  const std::string email = dialog.email.value_or("");
  if (!parts_.backend_url) {
    dialog.error = "Supabase URL not configured";
    return open_masked_prompt(parts_.modal, K::AuthSubmitNewPassword);
  }
  dialog.step = step::Processing;
  dialog.error.reset();
  // Copied, not moved: after a failed update the dialog still holds the token, and the next
  // password can be tried without a new code.
  const SecretString access = *dialog.reset_access_token;
  const supabase::AuthClient auth = auth_client(*this);
  if (auto updated = supabase::update_password(auth, access, password); !updated) {
    parts_.feedback.log("Failed to update password: " + updated.error().display());
    dialog.step = step::ResetPassword;
    // The dialog gets a fixed text; the error's details go to the log only.
    dialog.error = "Failed to update password. Please try again.";
    return open_masked_prompt(parts_.modal, K::AuthSubmitNewPassword);
  }
  parts_.feedback.log("Password updated successfully for " + email);
  // Kept only after the update succeeded. The values are copies, so closing the dialog next does
  // not affect them.
  account::keep_session(*this, {.access_token = access, .refresh_token = refresh, .user_id = user_id, .email = email});
  parts_.state.auth_dialog.reset();
  parts_.modal.prompt.reset();
  account::remember_terms_accepted(*this);
  parts_.feedback.log("Password reset completed for " + email);
}

}  // namespace mw::tui
