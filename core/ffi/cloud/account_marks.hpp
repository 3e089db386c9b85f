#pragma once

// Whose a note and the key file are. The notebook and the key file are the
// home's, but each note belongs to the account it was written or held
// under (core/sync/note_accounts.hpp, the daemon's rule too), and a key to
// the account it was recorded for: a pass for another account never sends
// such a note, plain or sealed, and never records such a key as that
// account's.
//
// The key file's mark is a file beside it ("keys.enc.account": the user id
// and the hash of the key file it was made for, so that a key file made
// anew or replaced is unmarked again). A notebook or key file from before
// the marks has none: an unmarked key is taken by the first account that
// syncs it.

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/sync/note_accounts.hpp"
#include "core/error/error.hpp"
#include "core/ffi/core.hpp"
#include "core/local/local_backend.hpp"

namespace mw::ffi::cloud {

// The signed-in account of the connected client; none without one.
[[nodiscard]] std::optional<std::string> signed_in_account(const MarblewickCore& core);

// The notes' own marks, shared with the daemon.
using sync::claim_note;
using sync::count_other_account_notes;
using sync::other_account_notes_text;

// Whether the key file here may be `user_id`'s: unmarked, or marked as its.
[[nodiscard]] bool key_file_may_be(const MarblewickCore& core, const std::string& user_id);
// Marks the key file here as `user_id`'s (a failure is logged).
void mark_key_file(const MarblewickCore& core, const std::string& user_id);

}  // namespace mw::ffi::cloud
