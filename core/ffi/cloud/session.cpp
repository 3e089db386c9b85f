// The cloud session and the account: a session the application signed in
// made into the core's client, signing out and disconnecting, who is signed
// in, this device registered in the cloud, and the calls the local notebook
// answers on its own.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/auth/auth_tokens.hpp"
#include "core/daemon/cloud_session.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "core/ffi/bodies.hpp"
#include "core/ffi/cloud/account_key.hpp"
#include "core/ffi/cloud/account_marks.hpp"
#include "core/ffi/cloud/frame.hpp"
#include "core/ffi/cloud/locked_notes.hpp"
#include "core/ffi/cloud_support.hpp"
#include "core/ffi/conversions.hpp"
#include "core/ffi/helpers.hpp"
#include "core/ffi/outcome.hpp"
#include "core/local/local_notebook.hpp"
#include "core/security/url.hpp"
#include "core/supabase/client.hpp"

namespace mw::ffi::bodies {
namespace {

SecretString session_secret(const SecretBytes& bytes) {
  return SecretString::copy_of({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

CallOutcome connect_network_failure(const Error& error) {
  return CallOutcome::failed({FfiErrorKind::NetworkError, error.display()});
}

// The client's session, under the e-mail the application signed in with,
// into the store every program of this user resumes from.
Result<void> store_client_session(const platform::UserPaths& paths, const AuthTokens& session) {
  auto store = DaemonTokenStorage::open(paths);
  if (!store) return std::unexpected(std::move(store.error()));
  return store->store_tokens(session);
}

}  // namespace

// Nothing is published until the client holds a session and knows its root
// directory, so a failed connect leaves an earlier client in place.
std::shared_ptr<CoreFuture> connect_supabase(const std::shared_ptr<MarblewickCore>& core, std::string url,
                                             std::string anon_key, SecretBytes access_token,
                                             SecretBytes refresh_token, std::string user_id, std::string email,
                                             std::uint64_t expires_at) {
  return CoreFuture::make(worker_pool(), [core, url = std::move(url), anon_key = std::move(anon_key),
                                          access_token = std::move(access_token),
                                          refresh_token = std::move(refresh_token), user_id = std::move(user_id),
                                          email = std::move(email), expires_at]() mutable -> CallOutcome {
    // The tokens go with every request: plain http only to this machine.
    auto checked = security::validate_credential_url(url, security::UrlSource::UserConfigured);
    if (!checked) return connect_network_failure(checked.error());
    const AuthTokens given{.access_token = session_secret(access_token),
                           .refresh_token = session_secret(refresh_token),
                           .user_id = std::move(user_id),
                           .email = email,
                           .expires_at = expires_at};
    auto client = daemon::resume_supabase_client(
        *checked, anon_key, given, supabase::ClientSeams{.clock = &core->clock(), .user_paths = core->paths()});
    if (!client) return connect_network_failure(client.error().error);
    // The session signed in now (renewed on the way, perhaps) is the
    // store's: every program of this user follows it from there, this
    // client too (a later renewal is kept only over it; a sign-out or
    // another sign-in elsewhere ends this client's session).
    if (auto session = (*client)->session_tokens()) {
      session->email = email;
      if (auto stored = store_client_session(core->paths(), *session); !stored) {
        spdlog::warn("Failed to persist Supabase session to keychain error={}", stored.error().display());
      }
    }
    (*client)->set_session_keeper(daemon::shared_session_keeper(core->paths()));
    core->connect_cloud(std::move(*client), std::move(email));
    // The account's key told against this device's at every sign-in; a
    // cloud that cannot be asked now is asked by the next sync.
    if (const cloud::ClientTurn turn(*core); turn) {
      if (auto state = cloud::account_key_state(*core, *turn); !state) {
        spdlog::warn("Failed to read the account's encryption key at sign-in error={}", state.error().display());
      }
    }
    // What another account wrote here stays here, and the user is told.
    if (const auto account_id = cloud::signed_in_account(*core)) {
      auto others = cloud::on_notebook(*core, [&](local::LocalBackend& notebook) -> std::expected<std::size_t, FfiError> {
        auto counted = cloud::count_other_account_notes(notebook, *account_id);
        if (!counted) return std::unexpected(FfiError::from(counted.error()));
        return *counted;
      });
      if (others && *others > 0) spdlog::warn("{}", cloud::other_account_notes_text(*others));
    }
    return CallOutcome{};
  });
}

// The local state is cleared whatever the cloud answers: a sign-out never
// fails.
std::shared_ptr<CoreFuture> sign_out(const std::shared_ptr<MarblewickCore>& core) {
  return CoreFuture::make(worker_pool(), [core] {
    core->disconnect_cloud([](supabase::SupabaseClient& client) { client.logout(); });
    if (auto store = DaemonTokenStorage::open(core->paths())) {
      clear_stored_credentials(*store);
    } else {
      spdlog::warn("Failed to clear keychain session during sign out error={}", store.error().display());
    }
    return CallOutcome{};
  });
}

// The stored session stays for the next connect.
std::shared_ptr<CoreFuture> disconnect_supabase(const std::shared_ptr<MarblewickCore>& core) {
  return CoreFuture::make(worker_pool(), [core] {
    core->disconnect_cloud();
    return CallOutcome{};
  });
}

// The user id is the session's, the e-mail the one given at connect. Read
// without a turn on the client, so a call waiting on the network holds up
// no one asking who is signed in.
std::shared_ptr<CoreFuture> get_current_user(const std::shared_ptr<MarblewickCore>& core) {
  return CoreFuture::make(worker_pool(), [core] {
    const auto [client, email] = core->cloud_session();
    std::optional<FfiCurrentUser> user;
    if (client && email) {
      if (auto session = client->session_tokens()) {
        user = FfiCurrentUser{.user_id = std::move(session->user_id), .email = *email};
      }
    }
    return outcome_of(std::expected<std::optional<FfiCurrentUser>, FfiError>(std::move(user)));
  });
}

// The notebook is let go before the cloud slot is taken: this machine's
// device is read first, and only then registered.
std::shared_ptr<CoreFuture> sync_device_to_cloud(const std::shared_ptr<MarblewickCore>& core) {
  return CoreFuture::make(worker_pool(), [core]() -> CallOutcome {
    auto local = std::make_shared<std::optional<DeviceData>>();
    auto found = outcome_when_done(core->notebook_call([local](local::LocalBackend& notebook) -> CallOutcome {
      const auto current = notebook.current_device_id();
      if (!current) return CallOutcome::failed({FfiErrorKind::InvalidInput, "No device registered locally"});
      auto devices = notebook.fetch_devices({});
      if (!devices) return CallOutcome::failed({FfiErrorKind::DatabaseError, devices.error().display()});
      auto match = std::ranges::find(*devices, *current, &DeviceData::id);
      if (match == devices->end()) return CallOutcome::failed({FfiErrorKind::NotFound, {}});
      *local = std::move(*match);
      return CallOutcome{};
    }));
    if (found.code != CallCode::success) return found;

    return core->with_cloud([&local](supabase::SupabaseClient* client, const std::string*) -> CallOutcome {
      if (client == nullptr) return CallOutcome::failed({FfiErrorKind::NetworkError, "Supabase not connected"});
      const DeviceData& device = **local;
      auto registered = client->register_device(
          {.name = cloud_device_name(device.name, device.id), .platform = device.platform});
      if (!registered) return CallOutcome::failed({FfiErrorKind::NetworkError, registered.error().display()});
      spdlog::info("Device synced to cloud device_id={} name={} platform={}", registered->id, registered->name,
                   registered->platform);
      return converted_outcome(Result<DeviceData>(std::move(*registered)));
    });
  });
}

// Realtime changes reach this core through the application, which holds
// the connection; the notebook only confirms it is open.
std::shared_ptr<CoreFuture> enable_realtime(const std::shared_ptr<MarblewickCore>& core) {
  return core->notebook_call(
      [](local::LocalBackend& notebook) { return outcome_of_result(notebook.enable_realtime({})); });
}

std::shared_ptr<CoreFuture> subscribe_all_user_tables(const std::shared_ptr<MarblewickCore>& core) {
  return core->notebook_call(
      [](local::LocalBackend& notebook) { return outcome_of_result(notebook.subscribe_all_user_tables({})); });
}

std::shared_ptr<CoreFuture> get_note_sync(const std::shared_ptr<MarblewickCore>& core, std::string note_id) {
  return core->notebook_call([note_id = std::move(note_id)](local::LocalBackend& notebook) {
    return outcome_of_result(note_sync_flag(notebook, note_id));
  });
}

}  // namespace mw::ffi::bodies

namespace mw::ffi {

Result<bool> note_sync_flag(local::LocalBackend& notebook, const std::string& note_id) {
  if (auto row = local::fetch_note(notebook, note_id); row && cloud::is_locked_note(notebook, *row)) return true;
  return notebook.get_note_sync({.note_id = note_id});
}

}  // namespace mw::ffi
