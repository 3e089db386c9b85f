#pragma once

// A sealed cloud note this device holds no key for is kept here as a
// locked note: its record (name, folder, pin as the cloud has them) marked
// sealed, with no file on this device. It is listed, reads as VaultLocked,
// pushes nothing, and its ciphertext is never written anywhere as its text.
// Once the key is here, the pull puts the note itself in its place.
//
// Every function runs on the notebook's store thread (inside on_notebook).

#include <expected>
#include <string>

#include "core/data/note.hpp"
#include "core/error/error.hpp"
#include "core/local/local_backend.hpp"

namespace mw::ffi::cloud {

// True when `note` is such a record: marked sealed, no file mapped here.
[[nodiscard]] bool is_locked_note(local::LocalBackend& notebook, const Note& note);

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
