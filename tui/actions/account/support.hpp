#pragma once

// What the sign-in handlers share: the e-mail and code checks, the
// user-facing text of an authentication error, and the prompts of the
// sign-in dialog.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/error.hpp"
#include "core/supabase/session.hpp"
#include "tui/context/action.hpp"
#include "tui/context/context.hpp"

namespace mw::tui {
class AccountActions;
}  // namespace mw::tui

namespace mw::supabase {
class AuthClient;
}  // namespace mw::supabase

namespace mw::tui::account {

// How long after a code was sent the next may be asked for.
inline constexpr std::chrono::seconds resend_cooldown{60};

// The auth service of the App's hosted backend; the URL and key must be
// set.
[[nodiscard]] supabase::AuthClient auth_client(AccountActions& account);

// Trimmed: not empty, no white space inside, exactly one '@' with text on
// both sides.
[[nodiscard]] bool is_valid_email_input(std::string_view text);

// Exactly six ASCII digits (the caller trims).
[[nodiscard]] bool is_verification_code(std::string_view text) noexcept;

// The text a sign-in error shows: a known cause in plain words, else the
// error's own text (past 100 characters cut, with "..."), and a short
// unrecognised text replaced by one chosen by the error's kind.
[[nodiscard]] std::string sanitize_auth_error(const Error& error);

// Whether a session the auth service handed out has both tokens and the
// user's id (an empty token is none).
[[nodiscard]] bool complete(const supabase::SupabaseAuth& session) noexcept;

// Replaces the prompt with one for the sign-in dialog: no title, Enter
// raising `submit`, `initial` typed, '*' echoed when masked.
void open_auth_prompt(ModalState& modal, TuiActionKind submit, std::optional<std::string_view> initial = std::nullopt,
                      bool masked = false);
inline void open_masked_prompt(ModalState& modal, TuiActionKind submit) {
  open_auth_prompt(modal, submit, std::nullopt, true);
}

// The password log-in of the dialog's e-mail with `password`, as its
// password step does (a refusal opens that step with the error).
void sign_in_at_password_step(AccountActions& account, const SecretString& password);

}  // namespace mw::tui::account
