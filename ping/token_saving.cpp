// Saving the token where every program of this user reads it.

#include <spdlog/spdlog.h>

#include "core/auth/auth_tokens.hpp"
#include "core/daemon/daemon_token_storage.hpp"
#include "ping/token_store.hpp"

namespace mw::ping {

// Saving puts the token in the best place that accepts it and then clears copies elsewhere that
// could win a later load. save_token tries the shared keychain, the legacy item and the token file
// in turn; after either of the last two, a snapshot goes to the fallback file and the shared
// accounts are deleted, with the marker recording a failed deletion. keep_renewal wraps a load and
// a save in the session lock, so a renewed token replaces only the session it was made from.
bool TokenStore::clear_stale_shared_keychain_after_fallback_save() {
  auto cleared = access_.delete_shared_marblewick_keychain();
  if (!cleared) {
    spdlog::warn("Failed to clear stale shared keychain auth entries after fallback save error={}",
                 cleared.error().display());
  }
  return cleared.has_value();
}

void TokenStore::clean_up_after_fallback_save(const AuthToken& token, std::string_view session) {
  // The snapshot is written before the shared accounts are deleted. If it fails, the deletion
  // still runs, since old accounts left there would be loaded ahead of the new token.
  if (auto snapshot = files_.store_shared_fallback_token(token); !snapshot) {
    spdlog::warn("Failed to persist shared fallback auth entries error={}", snapshot.error().display());
    spdlog::warn(
        "Shared fallback auth snapshot could not be persisted; clearing stale shared keychain entries so {} session "
        "remains authoritative",
        session);
  }
  if (clear_stale_shared_keychain_after_fallback_save()) {
    files_.clear_shared_fallback_prefer_flag_best_effort();
  } else {
    // If u1's accounts could not be deleted and the snapshot holds u2, the marker u2 makes the
    // next reconciliation choose the file over the keychain.
    files_.set_shared_fallback_prefer_flag_best_effort(token.user_id);
  }
}

PingResult<void> TokenStore::save_token(const AuthToken& token) {
  auto shared = access_.save_to_shared_marblewick_keychain(token);
  if (shared) {
    spdlog::info("Token saved to shared Marblewick keychain");
    // The token is already stored, so failed cleanups are only logged and the save still succeeds.
    if (auto removed = access_.delete_secret(legacy_ping_service, legacy_ping_account); !removed) {
      spdlog::warn("Failed to clean up legacy ping keychain token: {}", removed.error().display());
    }
    if (auto removed = files_.delete_file(); !removed) {
      spdlog::warn("Failed to clean up fallback token file: {}", removed.error().display());
    }
    if (auto removed = files_.delete_shared_fallback_auth_entries(); !removed) {
      spdlog::warn("Failed to clean up shared fallback auth entries: {}", removed.error().display());
    }
    return {};
  }
  spdlog::warn("Shared keychain save failed: {}, falling back to legacy ping keychain", shared.error().display());

  if (auto legacy = access_.save_to_keychain(token); legacy) {
    spdlog::info("Token saved to legacy ping keychain");
    if (auto removed = files_.delete_file(); !removed) {
      spdlog::warn("Failed to clean up fallback token file: {}", removed.error().display());
    }
    clean_up_after_fallback_save(token, "legacy");
    return {};
  } else {
    spdlog::warn("Legacy keychain save failed: {}, falling back to file storage", legacy.error().display());
  }

  // Returns before the cleanup, so the shared accounts are not deleted when no place took the
  // token.
  if (auto saved = files_.save_to_file(token); !saved) return saved;
  clean_up_after_fallback_save(token, "file");
  spdlog::info("Token saved to file (keychain unavailable)");
  return {};
}

}  // namespace mw::ping

namespace mw::ping {

PingResult<TokenStore::RenewalKept> TokenStore::keep_renewal(const SecretString& spent, const AuthToken& renewed) {
  auto dir = files_.config_dir();
  if (!dir) return std::unexpected(std::move(dir.error()));
  // Taken before the load, because load_token may itself rewrite the stores, and held until the
  // save is done.
  auto lock = SessionStoreLock::take(*dir);
  if (!lock) return std::unexpected(PingError::token_storage(lock.error().display()));
  auto held = load_token();
  if (!held) {
    if (held.error().kind() == PingErrorKind::NotAuthenticated) return RenewalKept{};
    return std::unexpected(std::move(held.error()));
  }
  // If r1 was spent but the store now holds r3, the renewed token is dropped and the r3 session is
  // handed back.
  if (!same_user(held->user_id, renewed.user_id) || !(held->refresh_token == spent)) {
    return RenewalKept{.kept = false, .stored = std::move(*held)};
  }
  if (auto saved = save_token(renewed); !saved) return std::unexpected(std::move(saved.error()));
  return RenewalKept{.kept = true};
}

}  // namespace mw::ping
