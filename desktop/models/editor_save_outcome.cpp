#include "desktop/models/editor_save_outcome.hpp"

namespace mw::models::editor_save {

Failed failed(MarblewickErrorKind kind, bool file_gone) noexcept {
  if (kind == MarblewickErrorKind::conflictDetected) return Failed::conflict;
  if (kind == MarblewickErrorKind::changedOnDisk) return Failed::kept_beside;
  // The save may have failed only because the file was renamed or moved.
  if (file_gone) return Failed::look_for_file;
  return Failed::tell_error;
}

Saved saved(bool closed, bool history_asked, bool unsaved) noexcept {
  if (closed) return Saved::closing_took_over;
  // The history reloads the note: it opens only over text all written.
  if (history_asked) return unsaved ? Saved::save_again : Saved::open_history;
  return unsaved ? Saved::autosave_later : Saved::saved;
}

ClosingFailed closing_failed(MarblewickErrorKind kind) noexcept {
  if (kind == MarblewickErrorKind::conflictDetected) return ClosingFailed::conflict;
  if (kind == MarblewickErrorKind::changedOnDisk) return ClosingFailed::kept_beside;
  return ClosingFailed::keep_in_recovery;
}

}  // namespace mw::models::editor_save
