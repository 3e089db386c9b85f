/*
 * Turns a session from the auth service into the App's signed-in state and keeps the token store,
 * the shown account and an open cloud notebook in step. A fresh login passes through `session_of`
 * into `keep_session`, which stores the tokens, records the consents, switches the account and
 * hands the session to the cloud client. That client gets a keeper tied to the same store, and
 * when its session ends elsewhere the keeper queues a new restore. Failures to store or hand over
 * are logged and do not undo the sign-in.
 */
#include "tui/actions/account/session_store.hpp"
#include "tui/actions/account/account.hpp"

#include "core/daemon/cloud_session.hpp"
#include "core/daemon/keychain_token_storage.hpp"
#include "core/supabase/client.hpp"
#include "tui/app/app.hpp"

namespace mw::tui::account {

// Dereferences both tokens and the user id unchecked, which is why `sign_in_with_password` tests
// `complete` first. The address comes from the caller, not from `auth`.
NewSession session_of(const supabase::SupabaseAuth& auth, std::string email, const platform::Clock& clock) {
  return {.access_token = *auth.access_token,
          .refresh_token = *auth.refresh_token,
          .user_id = *auth.user_id,
          .email = std::move(email),
          .expires_at = auth.expires_at_unix(clock).value_or(0),
          .created_at = auth.user_created_at};
}

void set_signed_in(AccountActions& account, std::optional<SignedInUser> user) {
  AccountParts& parts = account.parts();
  // Must come before the next line, which moves `user` away. Signing out, with `nullopt`, empties
  // the date too.
  parts.state.member_since = user ? user->created_at : std::nullopt;
  parts.state.auth_state.user = std::move(user);
  // Both calls follow the change of `auth_state.user`, because the refresh derives the settings
  // flag from it.
  account.drop_account_cloud();
  account.refresh_settings_auth_flags();
  // The workspaces shared with the account are another account's now.
  if (parts.store.backend() != nullptr) queue_bg_action(parts.queues, TuiActionKind::LoadWorkspacesCache);
}

// The tokens are stored before the cloud client gets them: its keeper follows the store before
// each request and would otherwise meet the previous session there. A failed store does not stop
// the sign-in, which then lasts no longer than the running App.
void keep_session(AccountActions& account, const NewSession& session) {
  AccountParts& parts = account.parts();
  if (parts.services.keychain == nullptr) {
    parts.feedback.log("Failed to store auth tokens: no token store");
  } else if (auto stored = daemon::store_auth_tokens(*parts.services.keychain, session.access_token,
                                                       session.refresh_token, session.user_id, session.email,
                                                       session.expires_at, session.created_at);
             !stored) {
    parts.feedback.log("Failed to store auth tokens: " + stored.error().display());
  }
  account.record_user_consents(session.user_id, session.access_token);
  set_signed_in(account, SignedInUser{.id = session.user_id, .email = session.email, .created_at = session.created_at});
  // An open cloud notebook works as the account signed in now.
  hand_to_cloud_notebook(account, {.access_token = session.access_token,
                                   .refresh_token = session.refresh_token,
                                   .user_id = session.user_id,
                                   .email = session.email,
                                   .expires_at = session.expires_at,
                                   .user_created_at = session.created_at});
}

supabase::SessionKeeper store_keeper(AccountActions& account) {
  AccountParts& parts = account.parts();
  // The `left` callback set below captures `parts.queues` by reference, so the queues must outlive
  // every client that holds this keeper.
  supabase::SessionKeeper keeper = daemon::shared_session_keeper(*parts.services.keychain);
  // Said on the App's thread, where the store is read again.
  keeper.left = [&queues = parts.queues](const std::optional<AuthTokens>&) {
    queue_bg_action(queues, TuiActionKind::AuthRestoreSession);
  };
  return keeper;
}

void hand_to_cloud_notebook(AccountActions& account, const AuthTokens& tokens) {
  AccountParts& parts = account.parts();
  CoreBackend* backend = parts.store.backend();
  // Null without an open notebook or with one of another kind; neither has a session to replace.
  auto* cloud = backend != nullptr ? backend->as<supabase::SupabaseClient>() : nullptr;
  if (cloud == nullptr) return;
  // The keeper goes in before the tokens, so the client already follows the store when it takes up
  // the session.
  if (parts.services.keychain != nullptr) cloud->set_session_keeper(store_keeper(account));
  if (auto restored = cloud->restore_auth(tokens); !restored) {
    parts.feedback.log("Failed to hand the session to the cloud notebook: " + restored.error().display());
  }
}

// Writes the exact text that `terms_accepted` compares with. Without a settings store nothing is
// kept, and the next login asks for the terms again.
void remember_terms_accepted(AccountActions& account) {
  AccountParts& parts = account.parts();
  if (parts.services.settings_store == nullptr) return;
  if (auto stored = parts.services.settings_store->update("tos_accepted", "true"); !stored) {
    parts.feedback.log("Failed to persist TOS acceptance: " + stored.error().display());
  }
}

}  // namespace mw::tui::account
