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

#include <expected>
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

// The pass, when the mark is set, a key is held and a client is connected;
// the mark goes once it has finished. Nothing to do is success. The
// caller holds no slot.
[[nodiscard]] std::expected<void, FfiError> finish_account_seal(MarblewickCore& core);

// The note's live row, marked plain in the cloud, sealed in place at the
// version it was read at, before a sealed text replaces it: the text it
// held is kept in the version history sealed, never plain. The caller
// holds the client.
[[nodiscard]] std::expected<void, FfiError> seal_note_row_in_place(MarblewickCore& core,
                                                                   supabase::SupabaseClient& client,
                                                                   const std::string& note_id);

}  // namespace mw::ffi::cloud
