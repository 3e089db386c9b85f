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
bool terms_accepted(const App& app) {
  if (app.services.settings_store == nullptr) return false;
  auto value = app.services.settings_store->get("tos_accepted");
  return value && *value && **value == "true";
}

// What a code sent to log in or reset logs, and the step a failure
// returns to.
struct CodeRequest {
  std::string_view sent;
  std::string_view failed;
  std::uint8_t back_to;
};
constexpr CodeRequest login_code{"Magic link OTP sent to ", "Failed to send magic link OTP: ", step::LoginEmail};
constexpr CodeRequest reset_code{"Password reset OTP sent to ", "Failed to send password reset OTP: ",
                                 step::ResetEmail};

// Sends a reset code to `email` (the code log-in continues as a reset)
// and waits for it at `ResetCode`.
void send_reset_code(App& app, const std::string& email, const CodeRequest& request) {
  app.context.auth_dialog->step = step::Processing;
  app.context.prompt.reset();
  auto sent = AccountActions::of(app).call_send_otp_function(email, supabase::account::password_reset_type);
  if (!app.context.auth_dialog) return;
  auto& dialog = *app.context.auth_dialog;
  if (!sent) {
    app.log(std::string(request.failed) + *sent.error().text());
    dialog.step = request.back_to;
    dialog.error = *sent.error().text();
    open_auth_prompt(app.context, K::AuthSubmitEmail, email);
    return;
  }
  app.log(std::string(request.sent) + email);
  dialog.step = step::ResetCode;
  dialog.code_sent_by_function = true;
  dialog.resend_available_at = app.clock().monotonic_now() + resend_cooldown;
  open_auth_prompt(app.context, K::AuthSubmitOtp);
}

// The password sign-in at `LoginPassword`.
void sign_in_with_password(App& app, const SecretString& password) {
  auto& dialog = *app.context.auth_dialog;
  dialog.step = step::Processing;
  dialog.error.reset();
  const std::string email = dialog.email.value_or("");
  const auto refuse = [&](std::string error) {
    auto& open = *app.context.auth_dialog;
    open.step = step::LoginPassword;
    open.error = std::move(error);
    open_masked_prompt(app.context, K::AuthSubmitPassword);
  };
  if (!app.backend_url) return refuse("Supabase URL not configured");
  if (!app.backend_key) return refuse("Supabase key not configured");
  const supabase::AuthClient auth = auth_client(app);
  auto session = supabase::sign_in(auth, app.clock(), email, password);
  if (!session) return refuse(account::sanitize_auth_error(session.error()));
  if (!account::complete(*session)) {
    return refuse("Invalid auth response from server");
  }
  keep_session(app, session_of(*session, email, app.clock()));
  app.context.auth_dialog.reset();
  app.context.prompt.reset();
  account::remember_terms_accepted(app);
  app.log("Login successful");
}

// The sign-up at the terms step: the account made, then its code sent.
void sign_up(App& app) {
  auto& dialog = *app.context.auth_dialog;
  const std::string email = dialog.email.value_or("");
  const SecretString password = dialog.password.value_or(SecretString());
  dialog.step = step::Processing;
  dialog.error.reset();
  const auto stay = [&](std::string error) {
    app.context.auth_dialog->step = step::AcceptTerms;
    app.context.auth_dialog->error = std::move(error);
  };
  if (!app.backend_url) return stay("Supabase URL not configured");
  if (!app.backend_key) return stay("Supabase key not configured");
  const supabase::AuthClient auth = auth_client(app);
  auto made = supabase::sign_up(auth, email, password);
  if (!made) return stay(account::sanitize_auth_error(made.error()));
  if (made->kind == supabase::SignUpResult::Kind::AlreadyExists) {
    dialog.step = step::SignupEmail;
    dialog.error = "Account already exists. Try logging in.";
    open_auth_prompt(app.context, K::AuthSubmitEmail);
    return;
  }
  auto sent = AccountActions::of(app).call_send_otp_function(email, supabase::account::signup_type);
  if (sent) {
    app.log("Verification email sent to " + email + " via Edge Function");
  } else {
    app.log("Failed to send via Edge Function: " + *sent.error().text() + ", falling back to Supabase");
  }
  dialog.code_sent_by_function = sent.has_value();
  dialog.step = step::VerifyCode;
  dialog.error.reset();
  if (sent) {
    dialog.resend_available_at = app.clock().monotonic_now() + resend_cooldown;
  } else {
    dialog.resend_available_at.reset();
  }
  open_auth_prompt(app.context, K::AuthSubmitOtp);
  app.log("Registration initiated, verification email sent to " + email);
}

}  // namespace

void account::sign_in_at_password_step(App& app, const SecretString& password) { sign_in_with_password(app, password); }

void AccountActions::show_auth_dialog() {
  if (app_.context.auth_state.user) return show_account_menu();
  show_login_dialog();
}

void AccountActions::show_login_dialog() {
  app_.context.account_menu.reset();
  app_.context.auth_dialog = AuthDialogContext{.step = step::LoginEmail, .magic_link = false};
  open_auth_prompt(app_.context, K::AuthSubmitEmail);
}

void AccountActions::auth_submit_email() {
  const std::string typed = app_.context.take_prompt_input().value_or("");
  const std::string email(security::trim_white_space(typed));
  if (!app_.context.auth_dialog) return;
  auto& dialog = *app_.context.auth_dialog;
  if (email.empty()) {
    dialog.error = "Email is required";
    return open_auth_prompt(app_.context, K::AuthSubmitEmail);
  }
  if (!account::is_valid_email_input(email)) {
    dialog.error = "Please enter a valid email address";
    return open_auth_prompt(app_.context, K::AuthSubmitEmail, email);
  }
  const auto from = dialog.step;
  dialog.email = email;
  dialog.error.reset();
  switch (from) {
    case step::SignupEmail:
      dialog.step = step::SignupPassword;
      return open_masked_prompt(app_.context, K::AuthSubmitPassword);
    case step::ResetEmail:
      return send_reset_code(app_, email, reset_code);
    case step::LoginEmail:
      if (!terms_accepted(app_)) {
        dialog.step = step::AcceptTerms;
        dialog.terms_for_login = true;
        app_.context.prompt.reset();
        return;
      }
      if (!dialog.magic_link) {
        dialog.step = step::LoginPassword;
        return open_masked_prompt(app_.context, K::AuthSubmitPassword);
      }
      return send_reset_code(app_, email, login_code);
    default:
      return;
  }
}

void AccountActions::auth_submit_password() {
  const SecretString password = app_.context.take_prompt_secret().value_or(SecretString());
  if (!app_.context.auth_dialog) return;
  auto& dialog = *app_.context.auth_dialog;
  if (password.empty()) {
    dialog.error = "Password is required";
    return open_masked_prompt(app_.context, K::AuthSubmitPassword);
  }
  if (dialog.step == step::SignupPassword) {
    if (auto valid = validate_password(password.expose()); !valid) {
      dialog.error = valid.error().display();
      return open_masked_prompt(app_.context, K::AuthSubmitPassword);
    }
    dialog.password = password;
    dialog.step = step::SignupConfirm;
    dialog.error.reset();
    return open_masked_prompt(app_.context, K::AuthSubmitConfirmPassword);
  }
  if (dialog.step == step::LoginPassword) sign_in_with_password(app_, password);
}

void AccountActions::auth_submit_confirm_password() {
  const SecretString typed = app_.context.take_prompt_secret().value_or(SecretString());
  if (!app_.context.auth_dialog) return;
  auto& dialog = *app_.context.auth_dialog;
  if (typed.expose() != (dialog.password ? dialog.password->expose() : std::string_view())) {
    dialog.error = "Passwords do not match";
    return open_masked_prompt(app_.context, K::AuthSubmitConfirmPassword);
  }
  dialog.step = step::AcceptTerms;
  dialog.error.reset();
  app_.context.prompt.reset();
}

void AccountActions::auth_toggle_mode() {
  if (!app_.context.auth_dialog) return;
  auto& dialog = *app_.context.auth_dialog;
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
  open_auth_prompt(app_.context, K::AuthSubmitEmail);
}

void AccountActions::auth_toggle_login_method() {
  if (app_.context.auth_dialog && app_.context.auth_dialog->step == step::LoginEmail) {
    app_.context.auth_dialog->magic_link = !app_.context.auth_dialog->magic_link;
  }
}

void AccountActions::auth_forgot_password() {
  if (!app_.context.auth_dialog) return;
  auto& dialog = *app_.context.auth_dialog;
  std::optional<std::string> address = dialog.email;
  // A masked prompt holds a password, which is no address to show or send.
  if (!address && app_.context.prompt && !app_.context.prompt->masked()) {
    const std::string typed(security::trim_white_space(app_.context.prompt->text()));
    if (!typed.empty()) address = typed;
  }
  dialog.error.reset();
  dialog.email = address;
  dialog.password.reset();
  dialog.step = step::ResetEmail;
  open_auth_prompt(app_.context, K::AuthSubmitEmail, address);
}

void AccountActions::auth_go_back() {
  if (!app_.context.auth_dialog) return;
  auto& dialog = *app_.context.auth_dialog;
  dialog.error.reset();
  const std::optional<std::string_view> email =
      dialog.email ? std::optional<std::string_view>(*dialog.email) : std::nullopt;
  switch (dialog.step) {
    case step::LoginPassword:
      dialog.step = step::LoginEmail;
      return open_auth_prompt(app_.context, K::AuthSubmitEmail, email);
    case step::SignupPassword:
      dialog.step = step::SignupEmail;
      return open_auth_prompt(app_.context, K::AuthSubmitEmail, email);
    case step::SignupConfirm:
      dialog.step = step::SignupPassword;
      dialog.password.reset();
      return open_masked_prompt(app_.context, K::AuthSubmitPassword);
    case step::AcceptTerms:
      if (dialog.terms_for_login) {
        dialog.step = step::LoginEmail;
        dialog.terms_for_login = false;
        return open_auth_prompt(app_.context, K::AuthSubmitEmail, email);
      }
      dialog.step = step::SignupConfirm;
      return open_masked_prompt(app_.context, K::AuthSubmitConfirmPassword);
    case step::VerifyCode:
      dialog.step = step::AcceptTerms;
      dialog.resend_available_at.reset();
      app_.context.prompt.reset();
      return;
    case step::ResetEmail:
      dialog.step = step::LoginEmail;
      return open_auth_prompt(app_.context, K::AuthSubmitEmail, email);
    case step::ResetCode:
      dialog.step = step::ResetEmail;
      dialog.resend_available_at.reset();
      return open_auth_prompt(app_.context, K::AuthSubmitEmail, email);
    default:
      return;
  }
}

void AccountActions::auth_accept_terms() {
  if (!app_.context.auth_dialog) return;
  auto& dialog = *app_.context.auth_dialog;
  if (!dialog.terms_for_login) return sign_up(app_);
  account::remember_terms_accepted(app_);
  dialog.terms_for_login = false;
  dialog.error.reset();
  if (!dialog.magic_link) {
    dialog.step = step::LoginPassword;
    return open_masked_prompt(app_.context, K::AuthSubmitPassword);
  }
  send_reset_code(app_, dialog.email.value_or(""), login_code);
}

void AccountActions::auth_login_success(std::string email, std::string user_id) {
  account::set_signed_in(app_, SignedInUser{.id = std::move(user_id), .email = std::move(email)});
  app_.context.auth_dialog.reset();
  app_.context.prompt.reset();
}

void AccountActions::auth_login_failed(std::string message) {
  if (!app_.context.auth_dialog) return;
  app_.context.auth_dialog->error = std::move(message);
  app_.context.auth_dialog->step = step::LoginPassword;
  open_masked_prompt(app_.context, K::AuthSubmitPassword);
}

void AccountActions::auth_needs_verification(std::string email) {
  if (!app_.context.auth_dialog) return;
  app_.context.auth_dialog->email = std::move(email);
  app_.context.auth_dialog->step = step::VerifyCode;
  app_.context.auth_dialog->error.reset();
  open_auth_prompt(app_.context, K::AuthSubmitOtp);
}

void AccountActions::auth_verification_failed(std::string message) {
  if (!app_.context.auth_dialog) return;
  app_.context.auth_dialog->error = std::move(message);
  app_.context.auth_dialog->step = step::VerifyCode;
  open_auth_prompt(app_.context, K::AuthSubmitOtp);
}

}  // namespace mw::tui
