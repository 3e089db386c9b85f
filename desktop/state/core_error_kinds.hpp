#pragma once

// The core's failures the application state acts on, told apart by the
// core's error kind and, where the core folds several into one kind, by its
// exact text, here and nowhere else.

#include <string>
#include <utility>
#include <vector>

#include "desktop/bridge/call_error.hpp"

namespace mw::state {

// A failed read of a note that says the note is gone, as opposed to a
// notebook that could not be read: only then does the open note count as
// deleted elsewhere.
[[nodiscard]] bool is_note_gone(const bridge::CallError& error) noexcept;

// A read of note `note_id` refused because more than one file carries its
// id: the two files it names, each way their text can be parted (a path
// may hold ", "); none for any other failure. Not a deleted file: which
// of them is the note is the user's to say.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> files_sharing_note_id(const bridge::CallError& error,
                                                                                     const std::string& note_id);

// A note's text that cannot be read here without a key: sealed while the
// vault is locked, or held locked for a key this device lacks.
[[nodiscard]] bool is_vault_locked(const bridge::CallError& error) noexcept;

// The cloud refused the session the core holds: ended (a sign-out on
// another device ends every session of the user) or past renewal.
[[nodiscard]] bool is_session_refused(const bridge::CallError& error) noexcept;

// A new note's file name taken between the proposal and the write.
[[nodiscard]] bool is_file_already_there(const bridge::CallError& error) noexcept;

// An update check or install refused because this build, the environment
// and the caller name no update server.
[[nodiscard]] bool is_no_update_server(const bridge::CallError& error) noexcept;

}  // namespace mw::state
