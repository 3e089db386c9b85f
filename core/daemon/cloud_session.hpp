#pragma once

// The daemon's cloud session. The daemon never signs in with a password: it
// resumes the session a front end stored in the shared token store, and
// later tells whether the stored session changed under it.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include "core/auth/auth_tokens.hpp"
#include "core/platform/user_paths.hpp"
#include "core/supabase/client.hpp"

namespace mw::daemon {

// The session record a running client takes (`restore_auth`): the stored
// record itself, field for field.
using AuthExport = AuthTokens;

// Which step of resuming a session failed, and its error.
struct ResumeFailure {
  enum class Step : std::uint8_t { restore_auth, root_directory };
  Step step = Step::restore_auth;
  Error error;
};

// The steps of connect_supabase_client below, its failure handed back
// rather than logged, and nothing logged on success either: for a caller
// that reports the failure itself.
[[nodiscard]] std::expected<std::unique_ptr<supabase::SupabaseClient>, ResumeFailure> resume_supabase_client(
    std::string_view base_url, std::string_view anon_key, const AuthTokens& tokens, supabase::ClientSeams seams = {});

// A client of `base_url` (trailing "/" removed) holding the stored session,
// renewed at once when less than 300 s of its access token are left, with
// the user's root directory resolved under that session. Null when either
// step fails: WARN "Failed to restore auth: <error>" or "Failed to connect
// to Supabase: <error>", and the half-built client is dropped. On success
// INFO "Authenticated as: <e-mail>" (as stored, also when empty). Nothing is
// retried and nothing is written to the token store; no token reaches a log
// line. Blocks on the network.
[[nodiscard]] std::unique_ptr<supabase::SupabaseClient> connect_supabase_client(std::string_view base_url,
                                                                                std::string_view anon_key,
                                                                                const AuthTokens& tokens,
                                                                                supabase::ClientSeams seams = {});

// The keeper of a client that signs in with this user's shared token store
// (DaemonTokenStorage of `paths`): it reads the store before each request
// and keeps a renewal only over the session it renewed (keep_renewal). The
// store is opened once; one that cannot be opened reads as an error (the
// client keeps its session) and keeps nothing. `refused` and `left` are
// handed on as given.
[[nodiscard]] supabase::SessionKeeper shared_session_keeper(
    const platform::UserPaths& paths, std::function<void(const AuthTokens&)> refused = {},
    std::function<void(const std::optional<AuthTokens>&)> left = {});

// The same over a store the caller holds, which must outlive every client
// given the keeper (a front end's own token store).
[[nodiscard]] supabase::SessionKeeper shared_session_keeper(TokenStorage& store);
// The same over a store it shares the ownership of.
[[nodiscard]] supabase::SessionKeeper shared_session_keeper(std::shared_ptr<TokenStorage> store);

// Every field copied unchanged.
[[nodiscard]] AuthExport tokens_to_auth_export(const AuthTokens& tokens);

// Whether the stored session read now differs from the one read before:
// one present and the other not; different tokens or user ids (exact
// bytes); different e-mails, ignoring the case of ASCII letters only; or
// different expiries. The account creation time does not count.
[[nodiscard]] bool daemon_tokens_changed(const std::optional<AuthTokens>& previous,
                                         const std::optional<AuthTokens>& current);

}  // namespace mw::daemon
