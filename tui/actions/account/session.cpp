// Session restore, the settings screen's account rows, sign-out, the
// account menu and the links to the product website.

#include <algorithm>
#include <string>

#include "core/auth/auth_tokens.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "core/daemon/keychain_token_storage.hpp"
#include "core/supabase/client.hpp"
#include "ping/token_deletion.hpp"
#include "tui/actions/account/account.hpp"
#include "tui/actions/account/pings.hpp"
#include "tui/actions/account/session_store.hpp"
#include "tui/actions/account/support.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"

namespace mw::tui {
namespace {

// Status line for a store found empty while an account is still shown; a start with an empty store
// and no user only logs.
constexpr std::string_view signed_out_words = "Signed out: sign in again with Ctrl+A";

// The account rows of the settings screen, signed in.
enum SignedInRow : std::size_t { EmailRow, MemberSinceRow, DevicesRow, SignOutRow };

// `path` is appended to `website_url` as it is, so it must be empty or begin with its own slash. A
// browser that does not open is reported in an alert, not in the log.
void open_page(AccountActions& account, std::string_view path) {
  AccountParts& parts = account.parts();
  const std::string url = account.website_url + std::string(path);
  if (auto opened = parts.open_url(url); !opened) {
    Feedback::alert(parts.modal, "Failed to open browser: " + *opened.error().text());
  }
}

}  // namespace

AccountActions& AccountActions::of(App& app) { return app.account(); }

// Brings the shown account in line with the token store. It can run again while the App is in use,
// since the keeper from `store_keeper` queues `AuthRestoreSession` when a session ends elsewhere.
// A missing keychain or a failed read leaves the shown account as it is; only a store that was
// read and found empty signs the App out.
void AccountActions::auth_restore_session() {
  if (parts_.services.keychain == nullptr) {
    parts_.feedback.log("No auth tokens in keychain");
  } else if (auto tokens = daemon::get_auth_tokens(*parts_.services.keychain); !tokens) {
    parts_.feedback.log("Failed to read auth tokens: " + tokens.error().display());
  } else if (!*tokens) {
    parts_.feedback.log("No auth tokens in keychain");
    // Signed out by another program (or its session refused) while shown
    // as signed in here.
    if (parts_.state.auth_state.user) {
      account::set_signed_in(*this, std::nullopt);
      parts_.feedback.set_status(std::string(signed_out_words));
    }
  } else {
    const AuthTokens& found = **tokens;
    // Written straight into the state and not through `set_signed_in`, so a restore neither calls
    // `drop_account_cloud` nor queues `LoadWorkspacesCache`.
    parts_.state.auth_state.user =
        SignedInUser{.id = found.user_id, .email = found.email, .created_at = found.user_created_at};
    parts_.state.member_since = found.user_created_at;
    account::hand_to_cloud_notebook(*this, found);
    parts_.feedback.log("Auth session restored from keychain");
  }
  // Runs after every outcome, as the settings screen keeps its own copy of the signed-in flag.
  refresh_settings_auth_flags();
}

// The meaning of `row` depends on the sign-in state: row 0 opens the login dialog when signed out,
// but is `EmailRow` when signed in. `EmailRow` and `MemberSinceRow` only show values, so selecting
// them does nothing.
void AccountActions::account_settings_select(std::size_t row) {
  if (!parts_.state.auth_state.user) {
    if (row == 0) show_login_dialog();
    return;
  }
  if (row == DevicesRow) return open_devices_dialog();
  if (row == SignOutRow) ask_auth_logout();
}

void AccountActions::ask_auth_logout() {
  // Every program of this user on this machine shares the pending pings:
  // the file tells how many, the list shown may hold fewer.
  std::size_t pending = parts_.ping_state.pending_pings.size();
  // The larger count wins: with 2 pings shown and 3 in the file the question names 3. If the file
  // cannot be listed, the count shown stands.
  if (const auto* adapter = parts_.pings->adapter()) {
    if (auto listed = adapter->list_pending_notifications()) pending = std::max(pending, listed->size());
  }
  // With nothing to dismiss there is nothing to confirm, so the sign-out runs at once.
  if (pending == 0) return auth_logout();
  const std::string count = pending == 1 ? "1 pending ping" : std::to_string(pending) + " pending pings";
  // The sign-out itself is left to the `AuthLogout` action held by the confirmation; nothing has
  // been cleared up to here.
  parts_.modal.confirm =
      Confirmation{"Signing out dismisses " + count + ". Sign out? (y/n)", Action(TuiActionKind::AuthLogout)};
}

// The order matters: the server call reads the access token from the store, so it must come before
// `clear_primary_auth_storage` deletes it. Each step logs its own failures and returns nothing, so
// one that fails does not keep the later ones from running.
void AccountActions::auth_logout() {
  try_server_auth_logout();
  clear_runtime_auth_state();
  clear_primary_auth_storage();
  clear_ping_credentials_best_effort("logout");
  parts_.feedback.log("Logged out successfully");
}

void AccountActions::try_server_auth_logout() {
  // The stored session is revoked whatever notebook is open: it is the one
  // every program of this user signs in with.
  if (parts_.services.keychain != nullptr && parts_.backend_url && parts_.backend_key) {
    // An unreadable or empty store skips the server call. A refused call is only logged, so
    // signing out also works without a network.
    if (auto tokens = daemon::get_auth_tokens(*parts_.services.keychain); tokens && *tokens) {
      if (auto sent = account::auth_client(*this).logout((*tokens)->access_token); !sent) {
        parts_.feedback.log("Logout API call failed — clearing local auth state anyway: " + sent.error().display());
      }
    }
  }
  // The open notebook's client holds a session of its own and is logged out separately; `as`
  // yields null for a backend of another kind.
  if (CoreBackend* backend = parts_.store.backend()) {
    if (auto* cloud = backend->as<supabase::SupabaseClient>()) cloud->logout();
  }
}

// Clears what the App holds in memory, then the ping storage on disk. The two ping dialogs go
// together with the lists, so that none stays open over pings that were dropped.
void AccountActions::clear_runtime_auth_state() {
  account::set_signed_in(*this, std::nullopt);
  parts_.state.account_menu.reset();
  parts_.ping_state.pending_pings.clear();
  parts_.ping_state.queued_responses.clear();
  parts_.ping_state.ping_response_dialog.reset();
  parts_.ping_state.ping_notifications_dialog.reset();
  clear_local_ping_storage();
}

// Answers each pending ping with "[dismissed]", then empties the response queue. A ping that
// cannot be answered is logged and the loop goes on; the queue is cleared even when the pings
// could not be listed.
void AccountActions::clear_local_ping_storage() {
  const auto* adapter = parts_.pings->adapter();
  if (adapter == nullptr) return;
  if (auto pending = adapter->list_pending_notifications(); !pending) {
    parts_.feedback.log("Failed to load pending ping notifications on logout: " + pending.error().display());
  } else {
    for (const auto& ping : *pending) {
      if (auto answered = adapter->respond_to_notification(ping.id, "[dismissed]"); !answered) {
        parts_.feedback.log("Failed to clear pending ping notification " + ping.id +
                            " on logout: " + answered.error().display());
      }
    }
  }
  if (auto cleared = adapter->clear_queued_responses(); !cleared) {
    parts_.feedback.log("Failed to clear ping response queue on logout: " + cleared.error().display());
  }
}

void AccountActions::clear_primary_auth_storage() {
  if (parts_.services.keychain == nullptr) return;
  // Under the session lock: a renewal another program makes meanwhile is
  // not kept over the sign-out.
  auto lock = SessionStoreLock::take(parts_.services.keychain->config_dir());
  // `lock` is held until the function returns, so it covers all the deletions. The first one that
  // fails is logged and ends the loop.
  for (const std::string_view account : token_accounts) {
    if (auto deleted = parts_.services.keychain->delete_secret(account); !deleted) {
      parts_.feedback.log("Failed to clear auth tokens: " + daemon::to_core_error(deleted.error()).display());
      return;
    }
  }
}

// `reason` only completes the log lines, as in "after logout".
void AccountActions::clear_ping_credentials_best_effort(std::string_view reason) {
  // Without a keychain `delete_token` is still called, with a null keychain and the token files.
  ping::KeychainAccess keychain(parts_.services.keychain != nullptr ? parts_.services.keychain->keychain() : nullptr);
  const ping::TokenFiles files(parts_.services.paths, parts_.clock);
  auto deleted = ping::delete_token(keychain, files);
  // Only a deletion that is fully confirmed ends here; an unconfirmed or failed one is logged and
  // goes on to the legacy entry.
  if (deleted && deleted->fully_confirmed) return;
  if (deleted) {
    parts_.feedback.log("Cleared ping credentials where possible after " + std::string(reason) +
                        ", but secure storage verification was unavailable");
  } else {
    parts_.feedback.log("Failed to clear ping credentials after " + std::string(reason) + ": " +
                        deleted.error().display());
  }
  clear_legacy_ping_token();
}

void AccountActions::clear_legacy_ping_token() {
  platform::Keychain* keychain = parts_.services.keychain != nullptr ? parts_.services.keychain->keychain() : nullptr;
  if (keychain == nullptr) return;
  if (auto removed = keychain->remove(legacy_ping_service, legacy_ping_account); !removed) {
    // The bare text is preferred because the log line brings its own prefix; `display()` steps in
    // for an error without text.
    const std::string own = removed.error().text() ? *removed.error().text() : removed.error().display();
    parts_.feedback.log("Failed to clear legacy ping auth token: failed to delete secret: " + own);
  }
}

// Needs a signed-in user, whose address the menu shows; `clear_runtime_auth_state` and
// `show_login_dialog` close it again.
void AccountActions::show_account_menu() {
  if (!parts_.state.auth_state.user) return;
  parts_.state.account_menu = AccountMenuContext{.email = parts_.state.auth_state.user->email};
}

// An empty path opens `website_url` itself.
void AccountActions::open_website() { open_page(*this, ""); }
void AccountActions::open_documentation() { open_page(*this, "/docs"); }
void AccountActions::auth_open_terms() { open_page(*this, "/infopages/terms"); }
void AccountActions::auth_open_privacy() { open_page(*this, "/infopages/privacy"); }

}  // namespace mw::tui
