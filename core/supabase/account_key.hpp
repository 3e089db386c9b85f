#pragma once

// Whether an account has an encryption key, so that nothing of it may go up
// in plain text: the one rule for every uploader (the desktop's pushes and
// the daemon's uploads). A key file in this home says so at once; without
// one, the cloud does: the key recorded for the account at its set-up
// (account_key_rows.cpp), or, for an account sealed before keys were
// recorded, a note of the user's marked sealed. A home whose key file
// cannot be placed counts as holding one, which keeps a text back rather
// than sending it plain.

#include "core/error/error.hpp"
#include "core/platform/user_paths.hpp"

namespace mw::supabase {

class SupabaseClient;

[[nodiscard]] bool key_file_here(const platform::UserPaths& paths);

// Whether the cloud holds the account's key: its recorded check value, or
// a note of the user's marked sealed. The client's error when it cannot
// be asked.
[[nodiscard]] Result<bool> cloud_has_account_key(SupabaseClient& client);

// key_file_here, else the cloud's answer.
[[nodiscard]] Result<bool> account_has_key(const platform::UserPaths& paths, SupabaseClient& client);

}  // namespace mw::supabase
