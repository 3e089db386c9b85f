#include "core/auth/memory_token_storage.hpp"

#include "core/auth/token_entries.hpp"

namespace mw {

Result<void> MemoryTokenStorage::store_tokens(const AuthTokens& tokens) {
  const std::lock_guard lock(mutex_);
  for (std::string_view account : token_accounts) {
    if (auto it = entries_.find(account); it != entries_.end()) entries_.erase(it);
  }
  entries_.merge(entries_from_tokens(tokens));
  return {};
}

Result<std::optional<AuthTokens>> MemoryTokenStorage::get_tokens() {
  const std::lock_guard lock(mutex_);
  return tokens_from_entries(entries_);
}

Result<void> MemoryTokenStorage::clear_tokens() {
  const std::lock_guard lock(mutex_);
  for (std::string_view account : token_accounts) {
    if (auto it = entries_.find(account); it != entries_.end()) entries_.erase(it);
  }
  return {};
}

void MemoryTokenStorage::remove_entry(std::string_view account) {
  const std::lock_guard lock(mutex_);
  if (auto it = entries_.find(account); it != entries_.end()) entries_.erase(it);
}

}  // namespace mw
