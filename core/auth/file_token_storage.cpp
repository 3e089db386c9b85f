#include "core/auth/file_token_storage.hpp"

#include <fmt/core.h>
#include <openssl/crypto.h>
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "core/security/atomic_write.hpp"
#include "core/security/safe_read.hpp"

namespace mw {
namespace {

Error file_error(const std::filesystem::path& file, std::string_view what) {
  return Error::keychain(fmt::format("token file {}: {}", file.string(), what));
}

// Creates the missing directories of `dir` one by one with mode 0700; an
// existing directory is left as it is.
Result<void> ensure_private_directory(const std::filesystem::path& dir) {
  if (dir.empty()) return {};
  std::error_code error;
  if (std::filesystem::is_directory(dir, error)) return {};
  if (auto parent = ensure_private_directory(dir.parent_path()); !parent) return parent;
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(Error::keychain(
        fmt::format("cannot create directory {}: {}", dir.string(), std::generic_category().message(errno))));
  }
  return {};
}

}  // namespace

Result<TokenEntries> FileTokenStorage::read_entries() const {
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file_, error))) return TokenEntries{};
  auto text = security::read_to_string_no_follow(file_);
  if (!text) return std::unexpected(std::move(text.error()));
  // Parsed in place, so the secrets live only in this wiped buffer.
  SecretString owned(std::move(*text));
  std::string buffer(owned.expose());
  TokenEntries entries;
  {
    rapidjson::Document document;
    document.ParseInsitu(buffer.data());
    if (document.HasParseError()) {
      const std::size_t offset = document.GetErrorOffset();
      OPENSSL_cleanse(buffer.data(), buffer.size());
      return std::unexpected(file_error(file_, fmt::format("invalid JSON at byte {}", offset)));
    }
    if (!document.IsObject()) {
      OPENSSL_cleanse(buffer.data(), buffer.size());
      return std::unexpected(file_error(file_, "not a JSON object"));
    }
    for (const auto& member : document.GetObject()) {
      if (!member.value.IsString()) continue;
      const std::string_view account(member.name.GetString(), member.name.GetStringLength());
      entries.insert_or_assign(std::string(account),
                               SecretString(std::string(member.value.GetString(), member.value.GetStringLength())));
    }
  }
  OPENSSL_cleanse(buffer.data(), buffer.size());
  return entries;
}

Result<void> FileTokenStorage::write_entries(const TokenEntries& entries) const {
  if (auto dir = ensure_private_directory(file_.parent_path()); !dir) return dir;
  const SecretString text = serialize_token_entries(entries);
  return security::atomic_write(file_, text.expose(), security::AtomicWriteOptions{.mode = 0600});
}

Result<void> FileTokenStorage::store_tokens(const AuthTokens& tokens) {
  auto entries = read_entries();
  // A damaged file is replaced whole: the new session is what counts.
  TokenEntries kept = entries ? std::move(*entries) : TokenEntries{};
  for (std::string_view account : token_accounts) {
    if (auto it = kept.find(account); it != kept.end()) kept.erase(it);
  }
  kept.merge(entries_from_tokens(tokens));
  return write_entries(kept);
}

Result<std::optional<AuthTokens>> FileTokenStorage::get_tokens() {
  auto entries = read_entries();
  if (!entries) return std::unexpected(std::move(entries.error()));
  return tokens_from_entries(*entries);
}

Result<void> FileTokenStorage::clear_tokens() {
  auto entries = read_entries();
  if (!entries) return std::unexpected(std::move(entries.error()));
  bool changed = false;
  for (std::string_view account : token_accounts) {
    if (auto it = entries->find(account); it != entries->end()) {
      entries->erase(it);
      changed = true;
    }
  }
  if (!changed) return {};
  if (entries->empty()) {
    std::error_code error;
    std::filesystem::remove(file_, error);
    if (error) return std::unexpected(file_error(file_, error.message()));
    return {};
  }
  return write_entries(*entries);
}

Result<bool> FileTokenStorage::has_any_entry() {
  auto entries = read_entries();
  if (!entries) return std::unexpected(std::move(entries.error()));
  for (std::string_view account : token_accounts) {
    if (entries->contains(account)) return true;
  }
  return false;
}

}  // namespace mw
