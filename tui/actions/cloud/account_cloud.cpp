// The hosted backend reached with the account's session, for the actions
// that live only in the cloud (teams, sharing, devices) whatever notebook
// is open.

#include "core/daemon/cloud_session.hpp"
#include "core/daemon/device_identity.hpp"
#include "core/daemon/keychain_token_storage.hpp"
#include "core/local/local_backend.hpp"
#include "core/proxy/proxy_client.hpp"
#include "core/supabase/client.hpp"
#include "tui/actions/account/account.hpp"
#include "tui/actions/account/session_store.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"

namespace mw::tui {

CoreBackend* AccountActions::account_cloud_or_alert(std::string_view what) {
  std::string why;
  CoreBackend* backend = account_cloud(what, why);
  if (!backend) Feedback::alert(parts_.modal, std::move(why));
  return backend;
}

CoreBackend* AccountActions::account_cloud_if_signed_in() {
  if (!parts_.state.auth_state.user || !parts_.backend_url || !parts_.backend_key) return nullptr;
  std::string why;
  CoreBackend* backend = account_cloud("the cloud", why);
  if (!backend) parts_.feedback.log(why);
  return backend;
}

CoreBackend* AccountActions::account_cloud(std::string_view what, std::string& why) {
  // A notebook of this machine or of a proxy server has no teams, sharing
  // or account devices; any other is the cloud's.
  if (CoreBackend* backend = parts_.store.backend();
      backend && !backend->as<local::LocalBackend>() && !backend->as<proxy::ProxyClient>()) {
    return backend;
  }
  if (!parts_.state.auth_state.user) {
    why = "Sign in to use " + std::string(what);
    return nullptr;
  }
  if (!parts_.backend_url || !parts_.backend_key) {
    why = "The cloud is not configured";
    return nullptr;
  }
  auto* client = account_cloud_client_ ? account_cloud_client_->as<supabase::SupabaseClient>() : nullptr;
  if (client == nullptr) {
    if (parts_.services.keychain == nullptr) {
      why = "Signed out: sign in again with Ctrl+A";
      return nullptr;
    }
    auto tokens = daemon::get_auth_tokens(*parts_.services.keychain);
    if (!tokens || !*tokens) {
      why = tokens ? std::string("Signed out: sign in again with Ctrl+A")
                                          : "Failed to read the session: " + tokens.error().display();
      return nullptr;
    }
    auto made = supabase::SupabaseClient::create(
        *parts_.backend_url, *parts_.backend_key,
        supabase::ClientSeams{.http = parts_.services.http,
                              .clock = parts_.services.clock,
                              .session_keeper = account::store_keeper(*this)});
    if (auto restored = made->restore_auth(**tokens); !restored) {
      why = "Failed to restore the session: " + restored.error().display();
      return nullptr;
    }
    // Note lists start at the user's root directory (made on first use, as
    // the cloud notebook does).
    if (auto root = made->ensure_root_directory()) {
      made->set_root_directory_id(std::move(*root));
    } else {
      parts_.feedback.log("Failed to find the cloud's root directory: " + root.error().display());
    }
    client = made.get();
    account_cloud_client_ = std::move(made);
  }
  // The device this machine's daemon registered is the current one: the
  // devices dialog marks it and keeps it from being removed. Looked for
  // again until found, since the daemon may register after this client
  // was made.
  if (!client->current_device_id()) (void)daemon::adopt_registered_device(*client, parts_.services.paths);
  if (auto valid = client->ensure_valid_token(); !valid) {
    parts_.feedback.log("Failed to renew the session: " + valid.error().display());
  }
  // A renewal is kept in the shared store by the client itself, and only
  // over the session it renewed.
  return client;
}

}  // namespace mw::tui
