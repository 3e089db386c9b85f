#include "desktop/state/note_metadata.hpp"

#include "core/notefiles/file_note.hpp"

namespace mw::state {

std::string ensure_note_id_metadata(std::string_view content, std::string_view note_id) {
  return file_note::text_under_note_id(std::nullopt, content, note_id);
}

std::string merged_text_for_note(const std::optional<std::string>& current, std::string_view merged,
                                 std::string_view note_id) {
  if (!current) return ensure_note_id_metadata(merged, note_id);
  // A text the notebook refuses is left for its write to refuse; a current
  // text that names no note gives no block, and the merge still gets one.
  auto stored = file_note::shown_text_under_note_id(*current, merged, note_id);
  return ensure_note_id_metadata(stored ? *stored : merged, note_id);
}

}  // namespace mw::state
