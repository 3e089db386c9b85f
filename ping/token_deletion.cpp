/*
 * Removes the session from the places it is kept and then looks at them again. Deletion carries on
 * past a failure, so one stubborn place does not spare the others, and the check runs once the
 * attempts are done. Failed file deletions and a surviving session make the call fail; keychain
 * failures and an unreadable place just lower the confirmation.
 */
#include "ping/token_deletion.hpp"

#include <spdlog/spdlog.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/auth/auth_tokens.hpp"
#include "core/daemon/daemon_token_storage.hpp"

namespace mw::ping {
namespace {

// Unreadable is kept apart from Clean because a place that cannot be read proves nothing: the
// sign-out succeeds but is not fully confirmed.
enum class Finding : std::uint8_t { Clean, Present, Unreadable };

// Whether a session survived, looked for in the order the places are read.
Finding look_for_leftovers(KeychainAccess& keychain, const TokenFiles& files) {
  const auto unreadable = [](const std::string& error) {
    spdlog::warn("Post-logout verification could not confirm token removal error={}", error);
    return Finding::Unreadable;
  };
  // The first place that holds something or cannot be read ends the check, so the result speaks
  // for the places up to that point.
  for (std::string_view account : token_accounts) {
    auto found = keychain.load_optional_secret(keychain_service, account);
    if (!found) return unreadable(found.error().display());
    if (*found) return Finding::Present;
  }
  auto store = files.load_shared_fallback_store();
  if (!store) return unreadable(store.error().display());
  for (std::string_view account : token_accounts) {
    if (store->contains(account)) return Finding::Present;
  }
  auto legacy = keychain.load_optional_secret(legacy_ping_service, legacy_ping_account);
  if (!legacy) return unreadable(legacy.error().display());
  if (*legacy) return Finding::Present;
  auto path = files.token_file_path();
  if (!path) return unreadable(path.error().display());
  // symlink_status does not follow links, so a link left at the path counts as present even when
  // its target is gone.
  std::error_code error;
  (void)std::filesystem::symlink_status(*path, error);
  if (!error) return Finding::Present;
  // A missing file is the expected outcome; another error, such as a denied directory, leaves the
  // question open.
  if (error != std::errc::no_such_file_or_directory) return unreadable(error.message());
  return Finding::Clean;
}

}  // namespace

PingResult<TokenDeletion> delete_token(KeychainAccess& keychain, const TokenFiles& files) {
  std::vector<std::string> problems;
  bool keychain_failed = false;
  if (auto shared = keychain.delete_shared_marblewick_keychain(); shared) {
    spdlog::debug("Deleted token from shared Marblewick keychain");
  } else {
    keychain_failed = true;
    spdlog::warn("Failed to delete shared keychain session: {}", shared.error().display());
  }
  if (auto legacy = keychain.delete_secret(legacy_ping_service, legacy_ping_account); legacy) {
    spdlog::debug("Deleted token from legacy Ping keychain");
  } else {
    keychain_failed = true;
    spdlog::warn("Failed to delete legacy keychain session: {}", legacy.error().display());
  }
  // File problems are collected instead of returned, so the fallback entries are still attempted
  // and the message can name both.
  if (auto file = files.delete_file(); !file) problems.push_back("file: " + file.error().display());
  if (auto fallback = files.delete_shared_fallback_auth_entries(); !fallback) {
    problems.push_back("shared fallback: " + fallback.error().display());
  }
  const Finding finding = look_for_leftovers(keychain, files);
  if (finding == Finding::Present) problems.emplace_back("credentials are still present after logout");
  if (!problems.empty()) {
    std::string joined;
    for (const auto& problem : problems) joined += (joined.empty() ? "" : ", ") + problem;
    return std::unexpected(PingError::token_storage("Failed to delete token: " + joined));
  }
  // A failed keychain deletion followed by a clean check gives success with fully_confirmed false,
  // not an error.
  return TokenDeletion{.fully_confirmed = !keychain_failed && finding != Finding::Unreadable};
}

}  // namespace mw::ping
