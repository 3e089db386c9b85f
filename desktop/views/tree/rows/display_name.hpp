#pragma once

// What a note row says of its note, without Qt: the name it shows (the
// alias, with the file name after it unless the note is set to hide it),
// the name it is announced by, and the count of tags it does not show.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "desktop/models/note.hpp"

namespace mw::views::tree {

// The note's stored choice of showing its file name after its alias, by
// note id; asked only for an aliased note that has no override.
using StoredShowFilename = std::function<bool(const std::string& note_id)>;

// The name alone without an alias. With one: "Alias (name)" when the file
// name shows, the alias alone when not; `show_filename_for_note` decides
// when given, else `stored` (true when there is none). The name is shown as
// stored, extension and all.
[[nodiscard]] std::string note_display_name(const models::Note& note, std::optional<bool> show_filename_for_note,
                                            const StoredShowFilename& stored);

// "Note: " and the alias when there is one, else the name: never the
// combined text, which a screen reader would read twice over.
[[nodiscard]] std::string note_accessible_name(const models::Note& note);

// A row shows this many tag pills, then the count of the rest.
inline constexpr std::size_t note_row_visible_tags = 2;

// "+3" for five tags of which two show; empty when all show.
[[nodiscard]] std::string tag_overflow_label(std::size_t tag_count, std::size_t max_visible = note_row_visible_tags);

}  // namespace mw::views::tree
