#pragma once

// Encryption set up on an account whose cloud rows hold plain text: every
// text of the user's own rows is sealed in place under the vault's key (the
// notes, live or removed, their version snapshots and the conflicts' sides),
// so that nothing the notebook ever held stays readable there. One pass,
// which leaves what is sealed already: a pass stopped part-way (a restart, a
// lost connection, a locked vault) simply runs again, from a mark in the
// notebook that stays until a pass has finished.
//
// Only under the account's own key (core/ffi/cloud/account_key.hpp): a
// pass under another is refused; the way in is the account's recovery key.
//
// A note of the user's that a team's shared workspace holds is never
// sealed without the user's answer: a set-up asks first where it can
// (signed in), and a seal finished later, like every push, leaves it and
// its conflicts readable to the team and says so, until the user takes it
// out. A note the cloud holds sealed stays sealed, whoever it is shared with.

#include <expected>
#include <optional>
#include <string>

#include "core/ffi/core.hpp"
#include "core/ffi/ffi_error.hpp"
#include "core/local/local_backend.hpp"

namespace mw::supabase {
class SupabaseClient;
}

namespace mw::ffi::cloud {

// EncryptionError, the refusal of a second key on the account.
[[nodiscard]] FfiError another_key_refusal();

// Asked of a set-up before any key is made: a note of the user's in a
// team's shared workspace would be locked to the team once sealed, so the
// set-up waits until the user takes it out. EncryptionError naming how many
// and what to do; a failed read is the NetworkError, never a yes.
[[nodiscard]] std::expected<void, FfiError> refuse_while_shared(supabase::SupabaseClient& client);

// The mark that the cloud may still hold plain text of this notebook's
// account; on the store thread.
[[nodiscard]] Result<void> mark_account_seal_pending(local::LocalBackend& notebook);
[[nodiscard]] bool account_seal_pending(local::LocalBackend& notebook);
// The same mark, for a note's row sealed in place by a push: the versions
// and conflicts its plain pushes left (a note a team read until the user
// took it out) are sealed by the next pass, which tells nothing. A set-up's
// mark stays as it is.
[[nodiscard]] Result<void> mark_history_seal_pending(local::LocalBackend& notebook);

// The pass, when the mark is set, a key is held and a client is connected;
// the mark goes once it has finished. Nothing to do is success. The
// caller holds no slot.
[[nodiscard]] std::expected<void, FfiError> finish_account_seal(MarblewickCore& core);

// What the last seal left readable to a team, said once: the words of
// team_readable_text, then none. The caller holds no slot.
[[nodiscard]] std::optional<std::string> take_team_readable_notice(MarblewickCore& core);

// Whether the note's live row is plain and a team's shared workspace holds
// it: its text goes up plain, for the team, while the account has a key.
// No row is a no; a failed read is the NetworkError, never a yes nor a no.
// The caller holds the client.
[[nodiscard]] std::expected<bool, FfiError> stays_readable_to_team(supabase::SupabaseClient& client,
                                                                   const std::string& note_id);

// The note's live row, marked plain in the cloud, sealed in place at the
// version it was read at, before a sealed text replaces it: the text it
// held is kept in the version history sealed, never plain. The caller
// holds the client.
[[nodiscard]] std::expected<void, FfiError> seal_note_row_in_place(MarblewickCore& core,
                                                                   supabase::SupabaseClient& client,
                                                                   const std::string& note_id);

}  // namespace mw::ffi::cloud
