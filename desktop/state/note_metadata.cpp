#include "desktop/state/note_metadata.hpp"

#include "core/notefiles/file_note.hpp"

namespace mw::state {

std::string ensure_note_id_metadata(std::string_view content, std::string_view note_id) {
  return file_note::text_under_note_id(std::nullopt, content, note_id);
}

}  // namespace mw::state
