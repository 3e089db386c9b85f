#pragma once

// Whose a note is. The notebook is the home's, but each note belongs to the
// account it was written or held under: a pass for another account, by any
// program, never sends such a note, plain or sealed. The one rule, for the
// desktop's core and the daemon alike.
//
// The mark is a Meta row of the notebook ("note_account:<id>" -> user id),
// so no schema changes. A note from before the marks has none: an unmarked
// note is taken by the first account that syncs it.

#include <cstddef>
#include <string>
#include <string_view>

#include "core/error/error.hpp"
#include "core/local/local_backend.hpp"

namespace mw::sync {

// Marks the note as `user_id`'s unless it is marked already; whether it is
// `user_id`'s.
[[nodiscard]] Result<bool> claim_note(local::LocalBackend& notebook, const std::string& note_id,
                                      const std::string& user_id);

// Whether a pass signed in as `user_id` leaves the note alone as another
// account's: marked so, or its mark cannot be read (the next pass asks
// again). An unmarked note becomes `user_id`'s.
[[nodiscard]] bool belongs_elsewhere(local::LocalBackend& notebook, std::string_view note_id,
                                     const std::string& user_id);

// How many notes of the notebook are marked as another account's than
// `user_id`.
[[nodiscard]] Result<std::size_t> count_other_account_notes(local::LocalBackend& notebook,
                                                            const std::string& user_id);

// "1 note of another account stays on this device" / "N notes of another
// account stay on this device".
[[nodiscard]] std::string other_account_notes_text(std::size_t count);

}  // namespace mw::sync
