// Session restore, the settings screen's account rows, sign-out, the
// account menu and the links to the product website.

#include <algorithm>
#include <string>

#include "core/auth/auth_tokens.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "core/daemon/keychain_token_storage.hpp"
#include "core/supabase/auth_client.hpp"
#include "core/supabase/client.hpp"
#include "ping/token_deletion.hpp"
#include "tui/actions/account/session_store.hpp"
#include "tui/actions/account/support.hpp"
#include "tui/actions/account/pings.hpp"
#include "tui/app/app.hpp"

namespace mw::tui {
namespace {

// The account rows of the settings screen, signed in.
enum SignedInRow : std::size_t { EmailRow, MemberSinceRow, DevicesRow, SignOutRow };

void open_page(App& app, std::string_view path) {
  const std::string url = app.website_url + std::string(path);
  if (auto opened = app.open_url(url); !opened) app.context.alert_message = "Failed to open browser: " + opened.error();
}

}  // namespace

void App::handle_auth_restore_session() {
  if (services.keychain == nullptr) {
    log("No auth tokens in keychain");
  } else if (auto tokens = daemon::get_auth_tokens(*services.keychain); !tokens) {
    log("Failed to read auth tokens: " + tokens.error().display());
  } else if (!*tokens) {
    log("No auth tokens in keychain");
  } else {
    const AuthTokens& found = **tokens;
    context.auth_state.user =
        SignedInUser{.id = found.user_id, .email = found.email, .created_at = found.user_created_at};
    context.member_since = found.user_created_at;
    if (CoreBackend* backend = store.backend()) {
      if (auto* cloud = backend->as<supabase::SupabaseClient>()) {
        if (auto restored = cloud->restore_auth(found); !restored) {
          log("Failed to hand the session to the cloud notebook: " + restored.error().display());
        }
      }
    }
    log("Auth session restored from keychain");
  }
  refresh_settings_auth_flags();
}

void App::handle_account_settings_select(std::size_t row) {
  if (!context.auth_state.user) {
    if (row == 0) handle_show_login_dialog();
    return;
  }
  if (row == DevicesRow) return handle_open_devices_dialog();
  if (row == SignOutRow) handle_ask_auth_logout();
}

void App::handle_ask_auth_logout() {
  // Every program of this user on this machine shares the pending pings:
  // the file tells how many, the list shown may hold fewer.
  std::size_t pending = context.pending_pings.size();
  if (const auto* adapter = pings().adapter()) {
    if (auto listed = adapter->list_pending_notifications()) pending = std::max(pending, listed->size());
  }
  if (pending == 0) return handle_auth_logout();
  const std::string count = pending == 1 ? "1 pending ping" : std::to_string(pending) + " pending pings";
  context.confirm = Confirmation{"Signing out dismisses " + count + ". Sign out? (y/n)",
                                 Action(TuiActionKind::AuthLogout)};
}

void App::handle_auth_logout() {
  try_server_auth_logout();
  clear_runtime_auth_state();
  clear_primary_auth_storage();
  clear_ping_credentials_best_effort("logout");
  log("Logged out successfully");
}

void App::try_server_auth_logout() {
  // The stored session is revoked whatever notebook is open: it is the one
  // every program of this user signs in with.
  if (services.keychain != nullptr && backend_url && backend_key) {
    if (auto tokens = daemon::get_auth_tokens(*services.keychain); tokens && *tokens) {
      if (auto sent = account::auth_client(*this).logout((*tokens)->access_token); !sent) {
        log("Logout API call failed — clearing local auth state anyway: " + sent.error().display());
      }
    }
  }
  if (CoreBackend* backend = store.backend()) {
    if (auto* cloud = backend->as<supabase::SupabaseClient>()) cloud->logout();
  }
}

void App::clear_runtime_auth_state() {
  account::set_signed_in(*this, std::nullopt);
  context.account_menu.reset();
  context.pending_pings.clear();
  context.queued_responses.clear();
  context.ping_response_dialog.reset();
  context.ping_notifications_dialog.reset();
  clear_local_ping_storage();
}

void App::clear_local_ping_storage() {
  const auto* adapter = pings().adapter();
  if (adapter == nullptr) return;
  if (auto pending = adapter->list_pending_notifications(); !pending) {
    log("Failed to load pending ping notifications on logout: " + pending.error().display());
  } else {
    for (const auto& ping : *pending) {
      if (auto answered = adapter->respond_to_notification(ping.id, "[dismissed]"); !answered) {
        log("Failed to clear pending ping notification " + ping.id + " on logout: " + answered.error().display());
      }
    }
  }
  if (auto cleared = adapter->clear_queued_responses(); !cleared) {
    log("Failed to clear ping response queue on logout: " + cleared.error().display());
  }
}

void App::clear_primary_auth_storage() {
  if (services.keychain == nullptr) return;
  for (const std::string_view account : token_accounts) {
    if (auto deleted = services.keychain->delete_secret(account); !deleted) {
      log("Failed to clear auth tokens: " + daemon::to_core_error(deleted.error()).display());
      return;
    }
  }
}

void App::clear_ping_credentials_best_effort(std::string_view reason) {
  ping::KeychainAccess keychain(services.keychain != nullptr ? services.keychain->keychain() : nullptr);
  const ping::TokenFiles files(services.paths, clock());
  auto deleted = ping::delete_token(keychain, files);
  if (deleted && deleted->fully_confirmed) return;
  if (deleted) {
    log("Cleared ping credentials where possible after " + std::string(reason) +
        ", but secure storage verification was unavailable");
  } else {
    log("Failed to clear ping credentials after " + std::string(reason) + ": " + deleted.error().display());
  }
  clear_legacy_ping_token();
}

void App::clear_legacy_ping_token() {
  platform::Keychain* keychain = services.keychain != nullptr ? services.keychain->keychain() : nullptr;
  if (keychain == nullptr) return;
  if (auto removed = keychain->remove(legacy_ping_service, legacy_ping_account); !removed) {
    const std::string own = removed.error().text() ? *removed.error().text() : removed.error().display();
    log("Failed to clear legacy ping auth token: failed to delete secret: " + own);
  }
}

void App::handle_show_account_menu() {
  if (!context.auth_state.user) return;
  context.account_menu = AccountMenuContext{.email = context.auth_state.user->email};
}

void App::handle_open_website() { open_page(*this, ""); }
void App::handle_open_documentation() { open_page(*this, "/docs"); }
void App::handle_auth_open_terms() { open_page(*this, "/infopages/terms"); }
void App::handle_auth_open_privacy() { open_page(*this, "/infopages/privacy"); }

}  // namespace mw::tui
