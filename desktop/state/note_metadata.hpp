#pragma once

// A merged text made sure to name its note: the text a conflict's merge
// saves must still carry the note's id, or the note file would lose its
// link to the note.

#include <string>
#include <string_view>

namespace mw::state {

// `content` with `note_id` in its front matter's marblewick block, as the
// core writes it (unchanged when the block already carries that id; another
// id there is replaced). A text whose front matter cannot be read gets a
// minimal front matter of its own in front.
[[nodiscard]] std::string ensure_note_id_metadata(std::string_view content, std::string_view note_id);

}  // namespace mw::state
