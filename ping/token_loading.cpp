// Finding the token and repairing the stores on the way.

#include <spdlog/spdlog.h>

#include <array>

#include "core/auth/auth_tokens.hpp"
#include "core/auth/token_entries.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "ping/token_store.hpp"

namespace mw::ping {
namespace {

// Loading tries the stores in order of preference and returns the first usable token, moving it
// towards the shared keychain on the way. load_token merges the shared keychain accounts with the
// fallback file and settles the result against the legacy item; without a shared token it turns to
// the legacy item, then to the token file. Choices between copies rest on the preference marker,
// the identities and the expiry times. Repairs are best effort: when a write or delete fails, the
// chosen token is still returned. A load can therefore change the stores, and these functions take
// no lock across their steps.
constexpr std::array<std::string_view, 5> shared_token_accounts = {
    access_token_account, refresh_token_account, user_id_account, user_email_account, expires_at_account,
};

// The four texts required (an empty one counts), the expiry 0 unless it is
// decimal digits after an optional '+' within 64 bits.
std::optional<AuthToken> parse_shared_token(const TokenEntries& fields) {
  auto tokens = tokens_from_entries(fields);
  if (!tokens) return std::nullopt;
  return AuthToken{.access_token = std::move(tokens->access_token),
                   .refresh_token = std::move(tokens->refresh_token),
                   .user_id = std::move(tokens->user_id),
                   .email = std::move(tokens->email),
                   .expires_at = tokens->expires_at};
}

// The mw:: qualifier is needed, since an unqualified name would find this overload first and hide
// the outer one.
bool same_identity(const AuthToken& a, const AuthToken& b) {
  return mw::same_identity(a.user_id, a.email, b.user_id, b.email);
}

enum class Origin { Keychain, Fallback };

}  // namespace

// keychain_ is declared before access_, so it is already set when access_ takes its raw pointer.
// The pointer must come from the member, because the parameter is null after the move.
TokenStore::TokenStore(std::unique_ptr<platform::Keychain> keychain, platform::UserPaths paths,
                       const platform::Clock& clock)
    : keychain_(std::move(keychain)), access_(keychain_.get()), files_(std::move(paths), clock) {}

TokenStore TokenStore::open(platform::UserPaths paths, const platform::Clock& clock) {
  // The configuration directory's own items, as the daemon's store reads them.
  auto keychain = open_directory_keychain(paths);
  // The keychain is opened from paths before paths is moved away here.
  return TokenStore(std::move(keychain), std::move(paths), clock);
}

std::optional<AuthToken> TokenStore::load_shared_token_from_keychain_only() {
  TokenEntries fields;
  // A failed read counts the same as an absent account: it is logged and the loop goes on. One
  // unreadable required account therefore makes the whole keychain token missing, and the caller
  // falls back to the other stores.
  for (std::string_view account : shared_token_accounts) {
    auto found = access_.load_optional_secret(keychain_service, account);
    if (!found) {
      spdlog::debug("Shared keychain token field read failed error={} account={}", found.error().display(), account);
    } else if (*found) {
      fields.insert_or_assign(std::string(account), std::move(**found));
    }
  }
  auto token = parse_shared_token(fields);
  if (!token) spdlog::debug("Shared keychain token missing one or more required fields");
  return token;
}

// The flag says whether the keychain gave a token. If it did, an unreadable fallback file is no
// reason to fail and counts as holding no token; if not, the file was the last shared source and
// its error is returned.
PingResult<std::optional<AuthToken>> TokenStore::load_fallback_token_with_keychain_guard(bool keychain_token) {
  auto store = files_.load_shared_fallback_store();
  if (!store) {
    if (!keychain_token) return std::unexpected(std::move(store.error()));
    spdlog::debug("Shared fallback token read failed; using keychain token snapshot error={}", store.error().display());
    return std::optional<AuthToken>();
  }
  TokenEntries fields;
  for (std::string_view account : shared_token_accounts) {
    // Copies just the token keys, so the marker and unrelated entries of the file never reach the
    // parser. An incomplete set ends as no token, not as an error.
    if (auto it = store->find(account); it != store->end()) fields.insert_or_assign(std::string(account), it->second);
  }
  return parse_shared_token(fields);
}

// Same guard as for the token: with a keychain token at hand, an unreadable file means no marker,
// which leaves the choice to the keychain.
PingResult<std::optional<std::string>> TokenStore::load_fallback_prefer_marker_with_keychain_guard(
    bool keychain_token) {
  auto store = files_.load_shared_fallback_store();
  if (!store) {
    if (!keychain_token) return std::unexpected(std::move(store.error()));
    spdlog::debug("Shared fallback preference marker read failed; using keychain preference error={}",
                  store.error().display());
    return std::optional<std::string>();
  }
  auto it = store->find(shared_fallback_prefer_key);
  if (it == store->end()) return std::optional<std::string>();
  return std::optional<std::string>(std::string(it->second.expose()));
}

PingResult<AuthToken> TokenStore::reconcile_shared_token_stores() {
  std::optional<AuthToken> keychain = load_shared_token_from_keychain_only();
  auto fallback = load_fallback_token_with_keychain_guard(keychain.has_value());
  if (!fallback) return std::unexpected(std::move(fallback.error()));
  auto marker = load_fallback_prefer_marker_with_keychain_guard(keychain.has_value());
  if (!marker) return std::unexpected(std::move(marker.error()));

  // The marker says the fallback file holds a newer sign-in than the
  // keychain, whose stale accounts a save could not delete.
  const bool prefer_fallback = *marker && *fallback && keychain && **marker == (*fallback)->user_id &&
                               keychain->user_id != **marker;
  // Stays false when either store has no token, so a lone fallback token later takes the migration
  // branch and not the clearing one.
  const bool identities_differ = keychain && *fallback && !same_identity(*keychain, **fallback);

  // Past this check at least one store holds a token, so the origin chosen below always names a
  // filled optional.
  if (!keychain && !*fallback) return std::unexpected(PingError::not_authenticated());
  Origin origin = keychain ? Origin::Keychain : Origin::Fallback;
  if (keychain && *fallback) {
    if (identities_differ) {
      spdlog::warn("Shared keychain and fallback token identities differ keychain_user={} fallback_user={}",
                   keychain->user_id, (*fallback)->user_id);
      // Expiry is not compared across different identities; the marker alone can turn the choice
      // to the fallback.
      origin = prefer_fallback ? Origin::Fallback : Origin::Keychain;
    } else if (prefer_fallback || (*fallback)->expires_at > keychain->expires_at) {
      origin = Origin::Fallback;
    }
  }

  if (origin == Origin::Keychain) {
    // Runs even when the file gave no complete token, so partial leftovers and the marker go too.
    if (auto cleared = files_.delete_shared_fallback_auth_entries(); !cleared) {
      if (identities_differ) {
        spdlog::warn("Failed to clear stale shared fallback auth entries after identity mismatch error={}",
                     cleared.error().display());
      } else {
        spdlog::debug("Failed to clear stale shared fallback auth entries after keychain read error={}",
                      cleared.error().display());
      }
    }
    return std::move(*keychain);
  }
  AuthToken picked = std::move(**fallback);
  if (identities_differ) {
    spdlog::warn("Fallback token selected for identity mismatch; clearing stale keychain auth entries user_id={}",
                 picked.user_id);
    // Another user's accounts are deleted here, not overwritten. Say the keychain holds u1 while
    // the file and marker hold u2: this load returns u2 and deletes u1's accounts, and the next
    // finds the fallback alone and migrates it. If the deletion fails, the marker is still in the
    // file and the same choice is made again.
    if (auto cleared = access_.delete_shared_marblewick_keychain(); !cleared) {
      spdlog::warn("Failed to clear stale shared keychain auth entries after identity mismatch error={}",
                   cleared.error().display());
    }
  } else if (auto migrated = access_.save_to_shared_marblewick_keychain(picked); !migrated) {
    spdlog::debug("Failed to migrate freshest shared fallback token to keychain error={}", migrated.error().display());
  }
  return picked;
}

void TokenStore::promote_legacy_token(const AuthToken& legacy) {
  // The legacy item is deleted only after the shared save succeeded. Otherwise it stays, and a
  // later load can try again.
  if (access_.save_to_shared_marblewick_keychain(legacy)) {
    (void)access_.delete_secret(legacy_ping_service, legacy_ping_account);
  }
}

AuthToken TokenStore::reconcile_shared_and_legacy_token(AuthToken shared) {
  auto legacy = access_.load_from_keychain();
  if (!legacy) return shared;
  // Only a strictly later expiry lets the legacy item replace the shared token; at equal times the
  // shared one stands.
  if (legacy->expires_at > shared.expires_at) {
    promote_legacy_token(*legacy);
    return std::move(*legacy);
  }
  // A legacy item that lost is deleted only if it belongs to another identity; one of the same
  // identity stays in place.
  if (!same_identity(*legacy, shared)) {
    if (auto removed = access_.delete_secret(legacy_ping_service, legacy_ping_account); !removed) {
      spdlog::warn("Failed to clear stale legacy ping token after shared reconciliation error={}",
                   removed.error().display());
    }
  }
  return shared;
}

// Tries the shared keychain, then the legacy item. The file is deleted only once one of them took
// the token.
void TokenStore::migrate_token_file(const AuthToken& token) {
  spdlog::info("Token found in file, migrating to keychain");
  if (auto shared = access_.save_to_shared_marblewick_keychain(token); shared) {
    spdlog::info("Token migrated from file to shared keychain");
  } else {
    spdlog::warn("Failed to migrate token to shared keychain: {}; trying legacy keychain", shared.error().display());
    if (auto legacy = access_.save_to_keychain(token); legacy) {
      spdlog::info("Token migrated from file to legacy ping keychain");
    } else {
      spdlog::warn("Failed to migrate token to legacy keychain: {}", legacy.error().display());
      if (auto backfilled = files_.store_shared_fallback_token(token); !backfilled) {
        spdlog::warn("Failed to backfill shared fallback auth entries from token file error={}",
                     backfilled.error().display());
      }
      spdlog::warn("Keeping token file because keychain migration failed");
      // Returns before the deletion below, as no keychain holds the token, whether or not the
      // backfill worked.
      return;
    }
  }
  if (auto removed = files_.delete_file(); removed) {
    spdlog::info("Token file removed after successful migration");
  } else {
    spdlog::warn("Failed to delete token file after migration: {}", removed.error().display());
  }
}

PingResult<AuthToken> TokenStore::load_token() {
  auto shared = reconcile_shared_token_stores();
  // Any failure of the shared stores, not just NotAuthenticated, falls through to the legacy
  // places.
  if (shared) return reconcile_shared_and_legacy_token(std::move(*shared));
  spdlog::debug("Shared keychain load failed: {}", shared.error().display());

  auto legacy = access_.load_from_keychain();
  if (legacy) {
    spdlog::info("Loaded token from legacy Ping keychain");
    promote_legacy_token(*legacy);
    return std::move(*legacy);
  }
  spdlog::debug("Legacy keychain load failed: {}", legacy.error().display());

  auto from_file = files_.load_from_file();
  // This is the last source, so its error goes to the caller, where earlier ones were only logged.
  if (!from_file) return std::unexpected(std::move(from_file.error()));
  if (!*from_file) return std::unexpected(PingError::not_authenticated());
  migrate_token_file(**from_file);
  return std::move(**from_file);
}

}  // namespace mw::ping
