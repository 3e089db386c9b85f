#pragma once

// What the note editor does once a save of its text has answered: with the
// answer, with the text typed meanwhile, and with a close or the version
// history asked for while the save ran. The closing save, which runs with
// the screen perhaps gone, has its own answer's meaning. Pure: no Qt.

#include <cstdint>
#include <optional>

#include "desktop/models/error.hpp"

namespace mw::models::editor_save {

// The autosave waits this long after the last key: `setting` when it is a
// positive number of seconds.
inline constexpr int default_autosave_seconds = 90;
[[nodiscard]] constexpr int autosave_seconds(std::optional<int> setting) noexcept {
  return setting && *setting > 0 ? *setting : default_autosave_seconds;
}

// A save that failed.
enum class Failed : std::uint8_t {
  conflict,       // a newer version was met: both are kept as a conflict
  kept_beside,    // another program changed the file: the edits went to a copy
  look_for_file,  // the watched file is gone: found elsewhere, the error shows
  tell_error,
};
// `file_gone`: the file watched as the note's is no longer there.
[[nodiscard]] Failed failed(MarblewickErrorKind kind, bool file_gone) noexcept;

// A save that wrote the text; `unsaved`: more was typed during it.
enum class Saved : std::uint8_t {
  closing_took_over,  // the screen closed: the closing save has the rest
  save_again,         // the history waits for the text typed meanwhile
  open_history,
  autosave_later,
  saved,  // nothing left unsaved: "Saved!" shows
};
[[nodiscard]] Saved saved(bool closed, bool history_asked, bool unsaved) noexcept;

// The screen closed while a save ran, its last text waiting for it.
struct ClosingWrite {
  // False when the save wrote that text already.
  bool needed = false;
  // Over the version the save left and the text it wrote, else over the
  // version and text the failed save started from.
  bool over_what_was_sent = false;
};
[[nodiscard]] constexpr ClosingWrite closing_write(bool save_succeeded, bool same_text) noexcept {
  return {.needed = !save_succeeded || !same_text, .over_what_was_sent = save_succeeded};
}

// A closing save that failed.
enum class ClosingFailed : std::uint8_t {
  conflict,          // told as a conflict, with the note's name
  kept_beside,       // the edits are in a copy beside the file already
  keep_in_recovery,  // kept on disk rather than dropped
};
[[nodiscard]] ClosingFailed closing_failed(MarblewickErrorKind kind) noexcept;

}  // namespace mw::models::editor_save
