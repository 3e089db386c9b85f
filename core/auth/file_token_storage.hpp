#pragma once

// The session kept in a JSON file of its own, for machines where no keychain
// answers. The file holds one object whose keys are the keychain accounts
// (token_accounts) and whose values are their texts.
//
// The file is private: it is written only through atomic_write with mode
// 0600 (the temporary file is 0600 from its creation), its missing parent
// directories are created 0700, and a file that is a symbolic link is
// refused for reading and writing. Errors never hold a token: a malformed
// file is reported by its byte offset only.

#include <filesystem>

#include "core/auth/auth_tokens.hpp"
#include "core/auth/token_entries.hpp"

namespace mw {

// Not thread-safe: one owner at a time (the daemon's token store). Errors
// are `Keychain` ("token file ...") unless a file primitive's own error is
// passed on.
class FileTokenStorage final : public TokenStorage {
 public:
  explicit FileTokenStorage(std::filesystem::path file) : file_(std::move(file)) {}

  [[nodiscard]] Result<void> store_tokens(const AuthTokens& tokens) override;
  // A missing file holds no session.
  [[nodiscard]] Result<std::optional<AuthTokens>> get_tokens() override;
  // Removes the six entries; the file goes when nothing else is left in it.
  [[nodiscard]] Result<void> clear_tokens() override;

  // Whether any of the six entries is present.
  [[nodiscard]] Result<bool> has_any_entry();

  const std::filesystem::path& path() const noexcept { return file_; }

 private:
  [[nodiscard]] Result<TokenEntries> read_entries() const;
  [[nodiscard]] Result<void> write_entries(const TokenEntries& entries) const;

  std::filesystem::path file_;
};

}  // namespace mw
