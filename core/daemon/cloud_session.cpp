/*
 * Turns saved tokens into a connected Supabase client and builds the session keepers through which
 * tokens are read and renewals stored. Connecting restores the session, finds the root directory
 * and records its id, in that order; one entry point reports the step that failed, the other logs
 * it and returns null. The keepers differ in who owns the token storage, but each runs its reads
 * and writes under one mutex. A last comparison tells whether two token states differ.
 */
#include "core/daemon/cloud_session.hpp"

#include <spdlog/spdlog.h>

#include <mutex>

#include "core/daemon/daemon_token_storage.hpp"

#include "core/security/validation.hpp"

namespace mw::daemon {

std::expected<std::unique_ptr<supabase::SupabaseClient>, ResumeFailure> resume_supabase_client(
    std::string_view base_url, std::string_view anon_key, const AuthTokens& tokens, supabase::ClientSeams seams) {
  auto client = supabase::SupabaseClient::create(base_url, anon_key, std::move(seams));
  // The root directory is looked up under the restored session: the
  // backend's access rules refuse that lookup to a client without one.
  if (auto restored = client->restore_auth(tokens_to_auth_export(tokens)); !restored) {
    return std::unexpected(ResumeFailure{.step = ResumeFailure::Step::restore_auth, .error = std::move(restored.error())});
  }
  auto root = client->ensure_root_directory();
  if (!root) {
    return std::unexpected(ResumeFailure{.step = ResumeFailure::Step::root_directory, .error = std::move(root.error())});
  }
  // Reached only when both steps succeeded, so a client that is returned has its root directory id
  // set. On an earlier return the unique_ptr destroys the half-resumed client.
  client->set_root_directory_id(std::move(*root));
  return client;
}

std::unique_ptr<supabase::SupabaseClient> connect_supabase_client(std::string_view base_url,
                                                                  std::string_view anon_key,
                                                                  const AuthTokens& tokens,
                                                                  supabase::ClientSeams seams) {
  auto client = resume_supabase_client(base_url, anon_key, tokens, std::move(seams));
  if (!client) {
    const bool restoring = client.error().step == ResumeFailure::Step::restore_auth;
    spdlog::warn("{}: {}", restoring ? "Failed to restore auth" : "Failed to connect to Supabase",
                 client.error().error.display());
    // Null stands for either failed step, with the reason only in the log. A caller that has to
    // tell them apart uses resume_supabase_client.
    return nullptr;
  }
  spdlog::info("Authenticated as: {}", tokens.email);
  return std::move(*client);
}

supabase::SessionKeeper shared_session_keeper(const platform::UserPaths& paths,
                                              std::function<void(const AuthTokens&)> refused,
                                              std::function<void(const std::optional<AuthTokens>&)> left) {
  // Either `store` is filled or `error` says why opening failed. Neither that choice nor the text
  // changes once the keeper is built, so the callbacks test `store` before taking the lock.
  struct Shared {
    std::mutex mutex;  // one keychain conversation at a time
    std::optional<DaemonTokenStorage> store;
    std::string error;
  };
  auto shared = std::make_shared<Shared>();
  // A storage that does not open does not fail this call. The keeper is returned all the same, and
  // since opening is not tried again, its reads and writes keep answering with the saved text as a
  // keychain error.
  if (auto opened = DaemonTokenStorage::open(paths)) {
    shared->store.emplace(std::move(*opened));
  } else {
    shared->error = opened.error().display();
  }
  return {.read = [shared]() -> Result<std::optional<AuthTokens>> {
            if (!shared->store) return std::unexpected(Error::keychain(shared->error));
            std::lock_guard lock(shared->mutex);
            return shared->store->get_tokens();
          },
          .keep = [shared](const SecretString& spent, const AuthTokens& renewed) -> Result<RenewalKept> {
            if (!shared->store) return std::unexpected(Error::keychain(shared->error));
            std::lock_guard lock(shared->mutex);
            // Runs under the same mutex as the read above, so a read through this keeper comes
            // wholly before or wholly after a renewal is stored.
            return shared->store->keep_renewal(spent, renewed);
          },
          .refused = std::move(refused),
          .left = std::move(left)};
}

// The keeper holds a plain reference, so `store` must outlive it and its copies. Each call makes a
// new mutex: two keepers built separately over one store do not exclude each other, while copies
// of one keeper do. `refused` and `left` keep their defaults.
supabase::SessionKeeper shared_session_keeper(TokenStorage& store) {
  auto mutex = std::make_shared<std::mutex>();
  return {.read = [&store, mutex]() -> Result<std::optional<AuthTokens>> {
            std::lock_guard lock(*mutex);
            return store.get_tokens();
          },
          .keep = [&store, mutex](const SecretString& spent, const AuthTokens& renewed) -> Result<RenewalKept> {
            std::lock_guard lock(*mutex);
            return store.keep_renewal(spent, renewed);
          }};
}

supabase::SessionKeeper shared_session_keeper(std::shared_ptr<TokenStorage> store) {
  // The inner keeper only refers to the storage, so both wrapping callbacks also capture the
  // shared_ptr, keeping it alive as long as either exists. `store` must not be null, as it is
  // dereferenced here.
  auto keeper = shared_session_keeper(*store);
  return {.read = [store, read = std::move(keeper.read)] { return read(); },
          .keep = [store, keep = std::move(keeper.keep)](const SecretString& spent, const AuthTokens& renewed) {
            return keep(spent, renewed);
          }};
}

AuthExport tokens_to_auth_export(const AuthTokens& tokens) { return tokens; }

bool daemon_tokens_changed(const std::optional<AuthTokens>& previous, const std::optional<AuthTokens>& current) {
  // Absent on both sides counts as unchanged; present on just one side counts as a change.
  if (!previous) return current.has_value();
  if (!current) return true;
  if (previous->access_token != current->access_token || previous->refresh_token != current->refresh_token ||
      previous->user_id != current->user_id) {
    return true;
  }
  // An email that differs only in ASCII letter case is no change by itself, unlike the tokens and
  // user id above, which are compared exactly. A new expiry alone does count.
  if (!security::equals_ignoring_ascii_case(previous->email, current->email)) return true;
  return previous->expires_at != current->expires_at;
}

}  // namespace mw::daemon
