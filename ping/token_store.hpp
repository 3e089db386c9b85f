#pragma once

// The signed-in user's token wherever a program of this user left it: the
// shared keychain accounts and "auth-secrets.json" (the daemon's token
// store, which the terminal UI and the desktop application share), then the
// library's own legacy places, the keychain item "marblewick-ping" and
// "ping-token.json". Every load repairs what it finds: the losing copy of
// the shared stores is cleared or overwritten, and a legacy token moves
// into the shared keychain.

#include <memory>
#include <optional>

#include "core/platform/clock.hpp"
#include "core/platform/keychain.hpp"
#include "core/platform/user_paths.hpp"
#include "ping/auth_token.hpp"
#include "ping/error.hpp"
#include "ping/keychain.hpp"
#include "ping/token_files.hpp"

namespace mw::ping {

// Blocking, without locks or caches; other processes read and write the
// same stores at any time, and the next load repairs again. One owner at a
// time.
class TokenStore {
 public:
  // `keychain` may be null (none on this machine). `clock` must outlive
  // this.
  TokenStore(std::unique_ptr<platform::Keychain> keychain, platform::UserPaths paths, const platform::Clock& clock);

  // The secret service when one answers, else none.
  [[nodiscard]] static TokenStore open(platform::UserPaths paths,
                                       const platform::Clock& clock = platform::machine_clock());

  // The shared stores reconciled into one token and settled against the
  // legacy item; else the legacy item, promoted into the shared keychain;
  // else the token file, migrated. NotAuthenticated when no store holds a
  // token; the token file's errors are returned, every earlier failure is
  // logged and passed over.
  [[nodiscard]] PingResult<AuthToken> load_token();

  // To the shared keychain, clearing the legacy places and the fallback
  // file's auth keys; else to the legacy item, else to the token file, each
  // with a snapshot in the fallback file and the shared accounts deleted (the
  // preference marker names the user when that deletion fails, and is
  // cleared when it succeeds). Fails only when all three places refused,
  // with the token file's error. Never changes the token.
  [[nodiscard]] PingResult<void> save_token(const AuthToken& token);

  // What a renewal offered to the store came to: kept, or the store holds
  // another session (none: signed out), which stands.
  struct RenewalKept {
    bool kept = false;
    std::optional<AuthToken> stored;  // when not kept: what the store holds
  };
  // `renewed` saved only while the store holds the same user with `spent`
  // as its refresh token, read and written under the session lock that
  // sign-in and sign-out hold too, so neither is ever undone. A store that
  // cannot be read keeps nothing and fails.
  [[nodiscard]] PingResult<RenewalKept> keep_renewal(const SecretString& spent, const AuthToken& renewed);

  KeychainAccess& keychain() noexcept { return access_; }
  const TokenFiles& files() const noexcept { return files_; }

 private:
  [[nodiscard]] PingResult<AuthToken> reconcile_shared_token_stores();
  [[nodiscard]] std::optional<AuthToken> load_shared_token_from_keychain_only();
  [[nodiscard]] PingResult<std::optional<AuthToken>> load_fallback_token_with_keychain_guard(bool keychain_token);
  [[nodiscard]] PingResult<std::optional<std::string>> load_fallback_prefer_marker_with_keychain_guard(
      bool keychain_token);
  [[nodiscard]] AuthToken reconcile_shared_and_legacy_token(AuthToken shared);
  void promote_legacy_token(const AuthToken& legacy);
  void migrate_token_file(const AuthToken& token);
  // The stale shared accounts after a fallback save, and the marker.
  void clean_up_after_fallback_save(const AuthToken& token, std::string_view session);
  [[nodiscard]] bool clear_stale_shared_keychain_after_fallback_save();

  std::unique_ptr<platform::Keychain> keychain_;
  KeychainAccess access_;
  TokenFiles files_;
};

}  // namespace mw::ping
