#pragma once

// A token store held in memory, for tests and for callers that must not
// touch the keychain. It keeps each field under its own account, as the
// keychain stores do, so a partly stored session behaves the same.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/auth/auth_tokens.hpp"
#include "core/auth/token_entries.hpp"
#include "core/security/secret_string.hpp"

namespace mw {

// Thread-safe: every operation holds the store's lock. Its operations never
// fail. A stored `expires_at` that is missing or not a decimal number reads
// as 0 (already expired).
class MemoryTokenStorage final : public TokenStorage {
 public:
  MemoryTokenStorage() = default;

  [[nodiscard]] Result<void> store_tokens(const AuthTokens& tokens) override;
  [[nodiscard]] Result<std::optional<AuthTokens>> get_tokens() override;
  [[nodiscard]] Result<void> clear_tokens() override;

  // Removes one account's entry, leaving the others (a session that was
  // only partly stored or partly lost). `account` is one of token_accounts.
  void remove_entry(std::string_view account);

 private:
  mutable std::mutex mutex_;
  TokenEntries entries_;
};

}  // namespace mw
