/*
 * Looks for an account's key from the cheapest evidence to the dearest, the local file first, and
 * stops at the first hit or error.
 */
#include "core/supabase/account_key.hpp"

#include "core/encryption/key_file.hpp"
#include "core/supabase/client.hpp"

namespace mw::supabase {

bool key_file_here(const platform::UserPaths& paths) {
  auto path = encryption::KeyFileManager::default_path(paths);
  return !path || encryption::KeyFileManager::exists(*path);
}

Result<bool> cloud_has_account_key(SupabaseClient& client) {
  auto recorded = client.fetch_account_key_check();
  if (!recorded) return std::unexpected(std::move(recorded.error()));
  if (*recorded) return true;
  auto sealed = client.fetch_one_sealed_note_text();
  if (!sealed) return std::unexpected(std::move(sealed.error()));
  // Presence alone counts: a sealed row without content comes back as an empty text, which is
  // still a yes.
  return sealed->has_value();
}

Result<bool> account_has_key(const platform::UserPaths& paths, SupabaseClient& client) {
  if (key_file_here(paths)) return true;
  return cloud_has_account_key(client);
}

}  // namespace mw::supabase
