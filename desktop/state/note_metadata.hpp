#pragma once

// A merged text made sure to name its note: the text a conflict's merge
// saves must still carry the note's id, or the note file would lose its
// link to the note.

#include <optional>
#include <string>
#include <string_view>

namespace mw::state {

// `content` naming `note_id` by the core's one rule for a note's text
// (file_note::text_under_note_id, for a text with no file before it):
// unchanged when it names the note already, another or a malformed id
// replaced, and a text whose front matter cannot be read kept whole below a
// block put in front of it.
[[nodiscard]] std::string ensure_note_id_metadata(std::string_view content, std::string_view note_id);

// A merge typed over a conflict's sides as they were shown (without the
// block the display hides), as the note stores it: the block the note's
// `current` text hid put back, its workspaces and sync flag with it, then
// named for the note by ensure_note_id_metadata's rule, which alone gives
// it the note's id when there is no current text or it names no note.
[[nodiscard]] std::string merged_text_for_note(const std::optional<std::string>& current, std::string_view merged,
                                               std::string_view note_id);

}  // namespace mw::state
