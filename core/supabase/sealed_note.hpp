#pragma once

// Whether a note's text is sealed in the cloud, or will be once it goes up:
// what a share asks before a team is given the note, since its members read
// its text from the cloud and hold none of this account's key.

#include <string_view>

#include "core/error/error.hpp"
#include "core/platform/user_paths.hpp"

namespace mw::supabase {

class SupabaseClient;

// Why such a note is not shared, as every front end says it.
inline constexpr std::string_view sealed_note_not_shared =
    "This note is encrypted, so your teammates could not read it. Only notes that are not encrypted can be shared "
    "to a team.";

// Whether the note's live row is plain and a team's shared workspace holds
// it: its text goes up plain, for the team, while the account has a key.
// No row (or an id no row can have) is a no; a failed read is the client's
// error.
[[nodiscard]] Result<bool> readable_to_team(SupabaseClient& client, std::string_view note_id);

// Sealed there or once it goes up: `sealed_here` (this device's record of
// the note is sealed), or the account has a key (account_has_key) and no
// team reads the note plain, or the note's cloud row is marked sealed. No
// row, for an account without a key: not sealed. A failed read is the
// client's error, never a yes nor a no.
[[nodiscard]] Result<bool> note_sealed_in_cloud(const platform::UserPaths& paths, SupabaseClient& client,
                                                std::string_view note_id, bool sealed_here);

}  // namespace mw::supabase
