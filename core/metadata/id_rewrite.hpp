#pragma once

// Giving a note file a new id, as when two files carry the same one: the
// id is replaced where the file writes it and every other byte stays, a
// byte-order mark and each line's own ending included.

#include <string>
#include <string_view>

#include "core/error/error.hpp"

namespace mw {

// `text` with its metadata's id replaced by `new_id`. The comment form
// keeps its other fields and everything outside the comment; the front
// matter form rewrites only the `id` line of the `marblewick` block (a
// flow mapping keeps its other pairs, a block its other lines). Frontmatter
// errors: "failed to parse file: {parser's message}", "failed to update
// HTML comment metadata", "file does not contain marblewick metadata",
// "failed to update frontmatter metadata" (no id line in the block).
[[nodiscard]] Result<std::string> replace_note_id(std::string_view text, std::string_view new_id);

}  // namespace mw
