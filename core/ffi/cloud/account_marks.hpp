#pragma once

// Whose a note and the key file are. The notebook and the key file are the
// home's, but each note belongs to the account it was written or held
// under, and a key to the account it was recorded for: a pass for another
// account never sends such a note, plain or sealed, and never records such
// a key as that account's.
//
// A note's mark is a Meta row of the notebook ("note_account:<id>" -> user
// id); the key file's is a file beside it ("keys.enc.account": the user id
// and the hash of the key file it was made for, so that a key file made
// anew or replaced is unmarked again). A notebook or key file from before
// the marks has none: an unmarked note or key is taken by the first
// account that syncs it.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/error/error.hpp"
#include "core/ffi/core.hpp"
#include "core/local/local_backend.hpp"

namespace mw::ffi::cloud {

// The signed-in account of the connected client; none without one.
[[nodiscard]] std::optional<std::string> signed_in_account(const MarblewickCore& core);

// Marks the note as `user_id`'s unless it is marked already; whether it is
// `user_id`'s.
[[nodiscard]] Result<bool> claim_note(local::LocalBackend& notebook, const std::string& note_id,
                                      const std::string& user_id);

// How many notes of the notebook are marked as another account's than
// `user_id`.
[[nodiscard]] Result<std::size_t> count_other_account_notes(local::LocalBackend& notebook,
                                                            const std::string& user_id);

// "1 note of another account stays on this device" / "N notes of another
// account stay on this device".
[[nodiscard]] std::string other_account_notes_text(std::size_t count);

// Whether the key file here may be `user_id`'s: unmarked, or marked as its.
[[nodiscard]] bool key_file_may_be(const MarblewickCore& core, const std::string& user_id);
// Marks the key file here as `user_id`'s (a failure is logged).
void mark_key_file(const MarblewickCore& core, const std::string& user_id);

}  // namespace mw::ffi::cloud
