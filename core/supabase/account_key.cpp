#include "core/supabase/account_key.hpp"

#include "core/encryption/key_file.hpp"
#include "core/supabase/client.hpp"

namespace mw::supabase {

bool key_file_here(const platform::UserPaths& paths) {
  auto path = encryption::KeyFileManager::default_path(paths);
  return !path || encryption::KeyFileManager::exists(*path);
}

Result<bool> account_has_key(const platform::UserPaths& paths, SupabaseClient& client) {
  if (key_file_here(paths)) return true;
  return client.has_own_sealed_note();
}

}  // namespace mw::supabase
