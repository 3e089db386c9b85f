/*
 * Pure string building from a note and the caller's choices, with no state kept between calls.
 */
#include "desktop/views/tree/rows/display_name.hpp"

namespace mw::views::tree {

std::string note_display_name(const models::Note& note, std::optional<bool> show_filename_for_note,
                              const StoredShowFilename& stored) {
  if (!note.alias) return note.name;
  // An empty function is tested for first, since calling one would throw.
  const bool show_filename = show_filename_for_note ? *show_filename_for_note : (!stored || stored(note.id));
  if (!show_filename) return *note.alias;
  return *note.alias + " (" + note.name + ")";
}

std::string note_accessible_name(const models::Note& note) { return "Note: " + note.display_name(); }

std::string tag_overflow_label(std::size_t tag_count, std::size_t max_visible) {
  // Also guards the unsigned subtraction below: 1 - 2 would wrap.
  if (tag_count <= max_visible) return {};
  return "+" + std::to_string(tag_count - max_visible);
}

}  // namespace mw::views::tree
