#pragma once

// A merged text made sure to name its note: the text a conflict's merge
// saves must still carry the note's id, or the note file would lose its
// link to the note.

#include <string>
#include <string_view>

namespace mw::state {

// `content` naming `note_id` by the core's one rule for a note's text
// (file_note::text_under_note_id, for a text with no file before it):
// unchanged when it names the note already, another or a malformed id
// replaced, and a text whose front matter cannot be read kept whole below a
// block put in front of it.
[[nodiscard]] std::string ensure_note_id_metadata(std::string_view content, std::string_view note_id);

}  // namespace mw::state
