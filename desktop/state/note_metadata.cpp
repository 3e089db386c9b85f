#include "desktop/state/note_metadata.hpp"

#include "core/notefiles/file_note.hpp"
#include "desktop/state/log.hpp"

namespace mw::state {

std::string ensure_note_id_metadata(std::string_view content, std::string_view note_id) {
  auto with_id = file_note::text_with_note_id(content, note_id);
  if (with_id) return std::move(*with_id);
  app_state_log().warn("Merged text's front matter could not be read ({}); a new one names note {}",
                       with_id.error().display(), note_id);
  std::string text = "---\nmarblewick:\n  id: ";
  text.append(note_id);
  text += "\n---\n";
  text.append(content);
  return text;
}

}  // namespace mw::state
