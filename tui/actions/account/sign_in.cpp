// The sign-in dialog: opening it, the e-mail and password steps, the
// switches between logging in, signing up and resetting, going back, the
// terms step and the outcome actions.

#include <chrono>

#include "core/auth/auth_tokens.hpp"
#include "core/security/path.hpp"
#include "core/supabase/account.hpp"
#include "core/supabase/session.hpp"
#include "tui/actions/account/account.hpp"
#include "tui/actions/account/session_store.hpp"
#include "tui/actions/account/support.hpp"
#include "tui/app/app.hpp"

namespace mw::tui {
namespace {

namespace step = auth_step;
using namespace account;
using K = TuiActionKind;

// Reads `tos_accepted`; only "true" counts, a failed read does not.
bool terms_accepted(AccountActions& account) {
  AccountParts& parts = account.parts();
  // Without a settings store the terms count as not accepted, so a login goes through the terms
  // step.
  if (parts.services.settings_store == nullptr) return false;
  auto value = parts.services.settings_store->get("tos_accepted");
  // Three conditions in turn: the read succeeded, the setting exists, and it is exactly "true".
  // "True" or "1" would not count.
  return value && *value && **value == "true";
}

// What a code sent to log in or reset logs, and the step a failure
// returns to.
struct CodeRequest {
  // `sent` and `failed` are log prefixes that end in a space, as the address or the error text is
  // appended directly.
  std::string_view sent;
  std::string_view failed;
  std::uint8_t back_to;
};
// Both requests send the same type of code and wait at the same step; they differ in their log
// words and in the step a failure returns to.
constexpr CodeRequest login_code{"Magic link OTP sent to ", "Failed to send magic link OTP: ", step::LoginEmail};
constexpr CodeRequest reset_code{"Password reset OTP sent to ", "Failed to send password reset OTP: ",
                                 step::ResetEmail};

// Sends a reset code to `email` (the code log-in continues as a reset)
// and waits for it at `ResetCode`.
void send_reset_code(AccountActions& account, const std::string& email, const CodeRequest& request) {
  AccountParts& parts = account.parts();
  // While the request runs the dialog shows `Processing` and has no prompt, so there is no field
  // left to submit a second time.
  parts.state.auth_dialog->step = step::Processing;
  parts.modal.prompt.reset();
  // The reset type is used for `login_code` too, which is why a login by code also ends up at
  // `ResetCode`.
  auto sent = account.call_send_otp_function(email, supabase::account::password_reset_type);
  // The dialog is looked up again after the send, and `dialog` is bound only then; if it is gone,
  // the outcome is dropped without touching the state.
  if (!parts.state.auth_dialog) return;
  auto& dialog = *parts.state.auth_dialog;
  if (!sent) {
    parts.feedback.log(std::string(request.failed) + *sent.error().text());
    dialog.step = request.back_to;
    dialog.error = *sent.error().text();
    // The address is filled in again, so a retry needs no typing.
    open_auth_prompt(parts.modal, K::AuthSubmitEmail, email);
    return;
  }
  parts.feedback.log(std::string(request.sent) + email);
  dialog.step = step::ResetCode;
  dialog.code_sent_by_function = true;
  // Measured on the monotonic clock, so a change of the system time neither shortens nor lengthens
  // the wait.
  dialog.resend_available_at = parts.clock.monotonic_now() + resend_cooldown;
  open_auth_prompt(parts.modal, K::AuthSubmitOtp);
}

// The password sign-in at `LoginPassword`.
void sign_in_with_password(AccountActions& account, const SecretString& password) {
  // Needs an open dialog, which is dereferenced unchecked here and in `refuse`.
  AccountParts& parts = account.parts();
  auto& dialog = *parts.state.auth_dialog;
  dialog.step = step::Processing;
  dialog.error.reset();
  const std::string email = dialog.email.value_or("");
  // Every failure ends here: back to `LoginPassword` with the error and a new masked prompt, so
  // that the dialog never stays in `Processing`. The address stays in the dialog, the password has
  // to be typed again.
  const auto refuse = [&](std::string error) {
    auto& open = *parts.state.auth_dialog;
    open.step = step::LoginPassword;
    open.error = std::move(error);
    open_masked_prompt(parts.modal, K::AuthSubmitPassword);
  };
  if (!parts.backend_url) return refuse("Supabase URL not configured");
  if (!parts.backend_key) return refuse("Supabase key not configured");
  const supabase::AuthClient auth = auth_client(account);
  auto session = supabase::sign_in(auth, parts.clock, email, password);
  if (!session) return refuse(account::sanitize_auth_error(session.error()));
  // A reply can succeed and still lack a token or the user id; `session_of` would then dereference
  // an empty optional.
  if (!account::complete(*session)) {
    return refuse("Invalid auth response from server");
  }
  keep_session(account, session_of(*session, email, parts.clock));
  parts.state.auth_dialog.reset();
  parts.modal.prompt.reset();
  // Stores the acceptance so that the next login at `LoginEmail` skips the terms step.
  account::remember_terms_accepted(account);
  parts.feedback.log("Login successful");
}

// The sign-up at the terms step: the account made, then its code sent.
void sign_up(AccountActions& account) {
  // Runs from the terms step, when the earlier steps have put the address and the confirmed
  // password into the dialog. Both are copied out before the requests.
  AccountParts& parts = account.parts();
  auto& dialog = *parts.state.auth_dialog;
  const std::string email = dialog.email.value_or("");
  const SecretString password = dialog.password.value_or(SecretString());
  dialog.step = step::Processing;
  dialog.error.reset();
  // Keeps the dialog at the terms step with the error shown, so accepting again repeats the
  // sign-up with the same address and password.
  const auto stay = [&](std::string error) {
    parts.state.auth_dialog->step = step::AcceptTerms;
    parts.state.auth_dialog->error = std::move(error);
  };
  if (!parts.backend_url) return stay("Supabase URL not configured");
  if (!parts.backend_key) return stay("Supabase key not configured");
  const supabase::AuthClient auth = auth_client(account);
  auto made = supabase::sign_up(auth, email, password);
  if (!made) return stay(account::sanitize_auth_error(made.error()));
  // Not an error of the request but a result of its own: the dialog returns to the address step
  // with an empty prompt, where another address can be entered or the mode switched.
  if (made->kind == supabase::SignUpResult::Kind::AlreadyExists) {
    dialog.step = step::SignupEmail;
    dialog.error = "Account already exists. Try logging in.";
    open_auth_prompt(parts.modal, K::AuthSubmitEmail);
    return;
  }
  // The account exists by now, so a failed send does not end the sign-up: both outcomes go on to
  // `VerifyCode`, and `code_sent_by_function` records which one it was.
  auto sent = account.call_send_otp_function(email, supabase::account::signup_type);
  if (sent) {
    parts.feedback.log("Verification email sent to " + email + " via Edge Function");
  } else {
    parts.feedback.log("Failed to send via Edge Function: " + *sent.error().text() + ", falling back to Supabase");
  }
  dialog.code_sent_by_function = sent.has_value();
  dialog.step = step::VerifyCode;
  dialog.error.reset();
  // The wait before a resend starts only after a send that worked; otherwise any earlier time is
  // cleared.
  if (sent) {
    dialog.resend_available_at = parts.clock.monotonic_now() + resend_cooldown;
  } else {
    dialog.resend_available_at.reset();
  }
  open_auth_prompt(parts.modal, K::AuthSubmitOtp);
  parts.feedback.log("Registration initiated, verification email sent to " + email);
}

}  // namespace

// Opens the password sign-in, which is local to this file, to other code. The dialog must be open
// when it is called.
void account::sign_in_at_password_step(AccountActions& account, const SecretString& password) {
  sign_in_with_password(account, password);
}

// One entry with two results: the account menu for a signed-in user, the login dialog for
// everybody else.
void AccountActions::show_auth_dialog() {
  if (parts_.state.auth_state.user) return show_account_menu();
  show_login_dialog();
}

void AccountActions::show_login_dialog() {
  parts_.state.account_menu.reset();
  // A new context replaces the old one whole, so no address, password or error of an earlier
  // attempt carries over. Login starts with the password method, as `magic_link` is false.
  parts_.state.auth_dialog = AuthDialogContext{.step = step::LoginEmail, .magic_link = false};
  open_auth_prompt(parts_.modal, K::AuthSubmitEmail);
}

// One handler for the three steps that ask for an address. The step the dialog is at decides what
// follows: a password prompt, the terms, or a code sent by mail.
void AccountActions::auth_submit_email() {
  const std::string typed = parts_.modal.take_prompt_input().value_or("");
  const std::string email(security::trim_white_space(typed));
  if (!parts_.state.auth_dialog) return;
  auto& dialog = *parts_.state.auth_dialog;
  if (email.empty()) {
    dialog.error = "Email is required";
    return open_auth_prompt(parts_.modal, K::AuthSubmitEmail);
  }
  if (!account::is_valid_email_input(email)) {
    dialog.error = "Please enter a valid email address";
    // The refused address goes back into the prompt to be corrected; after empty input there is
    // nothing to put back.
    return open_auth_prompt(parts_.modal, K::AuthSubmitEmail, email);
  }
  const auto from = dialog.step;
  // Stored before the switch, because the later steps read the address from the dialog: the
  // password login, the terms step and going back.
  dialog.email = email;
  dialog.error.reset();
  switch (from) {
    case step::SignupEmail:
      dialog.step = step::SignupPassword;
      return open_masked_prompt(parts_.modal, K::AuthSubmitPassword);
    case step::ResetEmail:
      return send_reset_code(*this, email, reset_code);
    case step::LoginEmail:
      // Sign-up meets the terms after the password has been confirmed, a login meets them here and
      // only until they are stored as accepted. `terms_for_login` tells `auth_accept_terms` to
      // continue the login instead of creating an account.
      if (!terms_accepted(*this)) {
        dialog.step = step::AcceptTerms;
        dialog.terms_for_login = true;
        parts_.modal.prompt.reset();
        return;
      }
      if (!dialog.magic_link) {
        dialog.step = step::LoginPassword;
        return open_masked_prompt(parts_.modal, K::AuthSubmitPassword);
      }
      return send_reset_code(*this, email, login_code);
    default:
      return;
  }
}

// Serves the new password of a sign-up and the password of a login; at any other step the input is
// dropped.
void AccountActions::auth_submit_password() {
  const SecretString password = parts_.modal.take_prompt_secret().value_or(SecretString());
  if (!parts_.state.auth_dialog) return;
  auto& dialog = *parts_.state.auth_dialog;
  if (password.empty()) {
    dialog.error = "Password is required";
    return open_masked_prompt(parts_.modal, K::AuthSubmitPassword);
  }
  if (dialog.step == step::SignupPassword) {
    // The password rules apply to new passwords only. At `LoginPassword` any input that is not
    // empty goes to the server, so an existing password that breaks these rules can still be used.
    if (auto valid = validate_password(password.expose()); !valid) {
      dialog.error = valid.error().display();
      return open_masked_prompt(parts_.modal, K::AuthSubmitPassword);
    }
    // Held in the dialog for two later uses: the comparison at `SignupConfirm` and the request in
    // `sign_up`.
    dialog.password = password;
    dialog.step = step::SignupConfirm;
    dialog.error.reset();
    return open_masked_prompt(parts_.modal, K::AuthSubmitConfirmPassword);
  }
  if (dialog.step == step::LoginPassword) sign_in_with_password(*this, password);
}

void AccountActions::auth_submit_confirm_password() {
  const SecretString typed = parts_.modal.take_prompt_secret().value_or(SecretString());
  if (!parts_.state.auth_dialog) return;
  auto& dialog = *parts_.state.auth_dialog;
  // A mismatch keeps the step and the first password, so only the repetition is typed again.
  if (typed.expose() != (dialog.password ? dialog.password->expose() : std::string_view())) {
    dialog.error = "Passwords do not match";
    return open_masked_prompt(parts_.modal, K::AuthSubmitConfirmPassword);
  }
  // The terms step takes no text, hence no prompt; `auth_accept_terms` or `auth_go_back` leads on
  // from it.
  dialog.step = step::AcceptTerms;
  dialog.error.reset();
  parts_.modal.prompt.reset();
}

// Switches between login and sign-up and always lands on the address step of the other side:
// `LoginPassword` leads to `SignupEmail`, `SignupConfirm` to `LoginEmail`. Address and password
// are dropped, so neither carries over to the other mode.
void AccountActions::auth_toggle_mode() {
  if (!parts_.state.auth_dialog) return;
  auto& dialog = *parts_.state.auth_dialog;
  dialog.error.reset();
  dialog.email.reset();
  dialog.password.reset();
  switch (dialog.step) {
    case step::LoginEmail:
    case step::LoginPassword:
      dialog.step = step::SignupEmail;
      break;
    case step::SignupEmail:
    case step::SignupPassword:
    case step::SignupConfirm:
      dialog.step = step::LoginEmail;
      break;
    default:
      break;
  }
  open_auth_prompt(parts_.modal, K::AuthSubmitEmail);
}

void AccountActions::auth_toggle_login_method() {
  // The method can be changed only at `LoginEmail`, before the address is submitted; the flag is
  // read there and again after the terms step.
  if (parts_.state.auth_dialog && parts_.state.auth_dialog->step == step::LoginEmail) {
    parts_.state.auth_dialog->magic_link = !parts_.state.auth_dialog->magic_link;
  }
}

void AccountActions::auth_forgot_password() {
  if (!parts_.state.auth_dialog) return;
  auto& dialog = *parts_.state.auth_dialog;
  // The address already submitted comes first; only without one is the text of an open prompt
  // taken, trimmed. With neither, the reset starts with an empty field.
  std::optional<std::string> address = dialog.email;
  // A masked prompt holds a password, which is no address to show or send.
  if (!address && parts_.modal.prompt && !parts_.modal.prompt->masked()) {
    const std::string typed(security::trim_white_space(parts_.modal.prompt->text()));
    if (!typed.empty()) address = typed;
  }
  dialog.error.reset();
  dialog.email = address;
  dialog.password.reset();
  dialog.step = step::ResetEmail;
  open_auth_prompt(parts_.modal, K::AuthSubmitEmail, address);
}

// Each step returns to the one before it, and steps that ask for an address show the stored one
// again. Without an open dialog it does nothing.
void AccountActions::auth_go_back() {
  if (!parts_.state.auth_dialog) return;
  auto& dialog = *parts_.state.auth_dialog;
  dialog.error.reset();
  // A view into `dialog.email`, not a copy: no case below may change the address before the prompt
  // has been opened with it.
  const std::optional<std::string_view> email =
      dialog.email ? std::optional<std::string_view>(*dialog.email) : std::nullopt;
  switch (dialog.step) {
    case step::LoginPassword:
      dialog.step = step::LoginEmail;
      return open_auth_prompt(parts_.modal, K::AuthSubmitEmail, email);
    case step::SignupPassword:
      dialog.step = step::SignupEmail;
      return open_auth_prompt(parts_.modal, K::AuthSubmitEmail, email);
    case step::SignupConfirm:
      dialog.step = step::SignupPassword;
      // The first password is dropped because it is about to be typed anew.
      dialog.password.reset();
      return open_masked_prompt(parts_.modal, K::AuthSubmitPassword);
    case step::AcceptTerms:
      // The terms step is reached by two ways. A login returns to its address, and the flag is
      // cleared so that a later sign-up is not taken for a login at this step; a sign-up returns
      // to the repetition of its password.
      if (dialog.terms_for_login) {
        dialog.step = step::LoginEmail;
        dialog.terms_for_login = false;
        return open_auth_prompt(parts_.modal, K::AuthSubmitEmail, email);
      }
      // The stored password stays, since the repetition is compared with it.
      dialog.step = step::SignupConfirm;
      return open_masked_prompt(parts_.modal, K::AuthSubmitConfirmPassword);
    case step::VerifyCode:
      dialog.step = step::AcceptTerms;
      // The wait belongs to the code being left behind and is cleared with it; `ResetCode` does
      // the same.
      dialog.resend_available_at.reset();
      parts_.modal.prompt.reset();
      return;
    case step::ResetEmail:
      dialog.step = step::LoginEmail;
      return open_auth_prompt(parts_.modal, K::AuthSubmitEmail, email);
    case step::ResetCode:
      dialog.step = step::ResetEmail;
      dialog.resend_available_at.reset();
      return open_auth_prompt(parts_.modal, K::AuthSubmitEmail, email);
    default:
      return;
  }
}

// Accepting means two things: for a sign-up it creates the account, for a login it stores the
// acceptance and takes the path `auth_submit_email` had interrupted, by password or by code.
void AccountActions::auth_accept_terms() {
  if (!parts_.state.auth_dialog) return;
  auto& dialog = *parts_.state.auth_dialog;
  if (!dialog.terms_for_login) return sign_up(*this);
  account::remember_terms_accepted(*this);
  dialog.terms_for_login = false;
  dialog.error.reset();
  if (!dialog.magic_link) {
    dialog.step = step::LoginPassword;
    return open_masked_prompt(parts_.modal, K::AuthSubmitPassword);
  }
  send_reset_code(*this, dialog.email.value_or(""), login_code);
}

// Only shows the account as signed in: no tokens are stored here, and as `created_at` is not
// given, the member-since date becomes empty.
void AccountActions::auth_login_success(std::string email, std::string user_id) {
  account::set_signed_in(*this, SignedInUser{.id = std::move(user_id), .email = std::move(email)});
  parts_.state.auth_dialog.reset();
  parts_.modal.prompt.reset();
}

// An outcome that arrives after the dialog was closed is dropped; the other two outcome actions
// below do the same.
void AccountActions::auth_login_failed(std::string message) {
  if (!parts_.state.auth_dialog) return;
  parts_.state.auth_dialog->error = std::move(message);
  parts_.state.auth_dialog->step = step::LoginPassword;
  open_masked_prompt(parts_.modal, K::AuthSubmitPassword);
}

// The address is put into the dialog because the code step has no other source for it.
void AccountActions::auth_needs_verification(std::string email) {
  if (!parts_.state.auth_dialog) return;
  parts_.state.auth_dialog->email = std::move(email);
  parts_.state.auth_dialog->step = step::VerifyCode;
  parts_.state.auth_dialog->error.reset();
  open_auth_prompt(parts_.modal, K::AuthSubmitOtp);
}

void AccountActions::auth_verification_failed(std::string message) {
  if (!parts_.state.auth_dialog) return;
  parts_.state.auth_dialog->error = std::move(message);
  parts_.state.auth_dialog->step = step::VerifyCode;
  open_auth_prompt(parts_.modal, K::AuthSubmitOtp);
}

}  // namespace mw::tui
