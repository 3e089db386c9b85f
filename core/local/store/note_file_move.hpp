#pragma once

// A note given a new path on this device takes its file along: the note
// keeps one file, and the next read and write find it at the new path.
//
// Like every operation on a `Db`, this needs it exclusively.

#include "core/backend/requests/devices.hpp"
#include "core/error/error.hpp"
#include "core/local/db.hpp"

namespace mw::local {

// Records `request.local_path` as set_note_path does. Before that, for this
// device's own mapping, when nothing is at the new path and the note's
// current file is there and carries the note's id, that file is renamed to
// the new path: each folder reached as every read and write of a note's
// file reaches it (no link followed), never over an existing file. Without
// such a file (none yet, the folder of the new path missing, something
// already at the new path, another device) only the path is recorded. When
// recording fails after the rename, the file is put back.
// Fails with: set_note_path's errors; FileWrite "move note file {old} to
// {new}: {reason}" when the rename fails (nothing is recorded then).
[[nodiscard]] Result<void> set_note_path_moving_file(Db& db, const ops::SetNotePath& request);

}  // namespace mw::local
