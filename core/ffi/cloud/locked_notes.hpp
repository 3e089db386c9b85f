#pragma once

// A sealed cloud note this device holds no key for is kept here as a
// locked note: its record (name, folder, pin as the cloud has them) marked
// sealed, with no file on this device. It is listed, reads as VaultLocked,
// pushes nothing, and its ciphertext is never written anywhere as its text.
// Once the key is here, the pull puts the note itself in its place.
//
// A note this device does hold a file of is held locked the same way when
// the cloud's copy was sealed since by a device whose key this one never
// had (no vault here): its file is stale plain text, kept as it is with
// whatever was saved here, marked in the notebook's Meta rows. It reads as
// VaultLocked and pushes nothing until the pull opens the cloud's text with
// a key; the text kept here then meets the cloud's as any edit does.
//
// Every function runs on the notebook's store thread (inside on_notebook).

#include <expected>
#include <set>
#include <string>

#include "core/data/note.hpp"
#include "core/error/error.hpp"
#include "core/ffi/core.hpp"
#include "core/local/local_backend.hpp"

namespace mw::ffi::cloud {

// True when `note` is held locked: a record marked sealed with no file
// mapped here, or a note with its file marked sealed elsewhere.
[[nodiscard]] bool is_locked_note(local::LocalBackend& notebook, const Note& note);

// A key file here (or one that cannot be told missing): its key may open a
// sealed note once unlocked, so the text here is this device's own and
// waits for the unlock, not for a recovery key.
[[nodiscard]] bool vault_here(const MarblewickCore& core);

// Whether the vault's key is held now.
[[nodiscard]] bool holds_key(const MarblewickCore& core);

// True when `note_id` is marked sealed elsewhere (a mark that cannot be
// read counts as none).
[[nodiscard]] bool is_sealed_elsewhere(local::LocalBackend& notebook, const std::string& note_id);

// The ids of every note marked sealed elsewhere, read at once (marks that
// cannot be read count as none).
[[nodiscard]] std::set<std::string> sealed_elsewhere_ids(local::LocalBackend& notebook);

// Why the cloud's sealed text is not opened here: no key is held, or the
// key held does not open it (sealed under another key).
enum class Unopened { no_key, other_key };

// Marks the note, whose cloud copy is sealed, as sealed elsewhere when this
// notebook holds it with a file and its own record is not sealed, and this
// device has no vault or the key it holds does not open the cloud's text.
// True when newly marked; false when nothing changed. The mark's errors.
[[nodiscard]] Result<bool> hold_sealed_elsewhere(const MarblewickCore& core, local::LocalBackend& notebook,
                                                 const std::string& note_id, Unopened why = Unopened::no_key);

// The mark removed, once the cloud's text opened here or the cloud's copy
// is plain again; the file is left as it is.
[[nodiscard]] Result<void> release_sealed_elsewhere(local::LocalBackend& notebook, const std::string& note_id);

// The locked record of cloud note `note_id`, named `name`, in this
// notebook's folder `directory_id`. False when the notebook holds the note
// already (nothing changed). The record's and the mark's errors, with
// nothing left behind.
[[nodiscard]] Result<bool> hold_locked_note(local::LocalBackend& notebook, const std::string& note_id,
                                            const std::string& name, const std::string& directory_id);

// The locked record removed so that the note itself can take its place;
// nothing is told to the cloud.
[[nodiscard]] Result<void> release_locked_note(local::LocalBackend& notebook, const std::string& note_id);

}  // namespace mw::ffi::cloud
