/*
 * Maps a stored origin text to its enum value; the caller's flag decides whether unknown text
 * leaves a log line.
 */
#include "core/data/note.hpp"

#include <spdlog/spdlog.h>

namespace mw {

NoteOrigin stored_note_origin(std::string_view text, bool warn_unknown) {
  if (auto origin = from_str<NoteOrigin>(text)) return *origin;
  if (warn_unknown) spdlog::warn("unknown note origin value, defaulting to Created origin={}", text);
  return NoteOrigin::Created;
}

}  // namespace mw
