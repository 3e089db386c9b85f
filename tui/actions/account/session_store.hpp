#pragma once

// The signed-in state of the App, set and cleared in one place: the
// account in the Context, the settings screen's flag, and an open cloud
// notebook's client, which takes the session too.

#include <optional>
#include <string>

#include "core/auth/auth_tokens.hpp"
#include "core/platform/clock.hpp"
#include "core/security/secret_string.hpp"
#include "core/supabase/client.hpp"
#include "core/supabase/session.hpp"
#include "tui/context/context.hpp"

namespace mw::tui {
class AccountActions;
}  // namespace mw::tui

namespace mw::tui::account {

// A session the auth service handed out, to be kept.
struct NewSession {
  SecretString access_token;
  SecretString refresh_token;
  std::string user_id;
  std::string email;
  std::uint64_t expires_at = 0;  // unix seconds; 0: unknown
  std::optional<std::string> created_at;
};

// A complete session of the auth service (see `complete`) for `email`.
[[nodiscard]] NewSession session_of(const supabase::SupabaseAuth& auth, std::string email,
                                    const platform::Clock& clock);

// Stores `session` in the token store (a failure only logged), records the
// consents, signs the App in as its account and hands it to an open cloud
// client.
void keep_session(AccountActions& account, const NewSession& session);

// The keeper every cloud client of the App is given (the keychain must be
// there): it follows the token store before each request and keeps a
// renewal only over the session it renewed; a session that ends because
// another program signed out or in has the App read the store again.
[[nodiscard]] supabase::SessionKeeper store_keeper(AccountActions& account);

// An open cloud notebook's client takes `tokens` and from then on follows
// the token store before each request, as the daemon's does: a sign-out or
// another sign-in elsewhere ends or changes its session, and a renewal is
// kept only over the session it renewed. A failure is only logged.
void hand_to_cloud_notebook(AccountActions& account, const AuthTokens& tokens);

// The account shown as signed in, the settings flag refreshed.
void set_signed_in(AccountActions& account, std::optional<SignedInUser> user);

// The `tos_accepted` setting stored as "true" (a failure only logged).
void remember_terms_accepted(AccountActions& account);

}  // namespace mw::tui::account
