#pragma once

// The core's records as the boundary carries them. The conversions only
// move values: no text is reformatted, times stay the texts they were.

#include "core/data/conflict.hpp"
#include "core/data/note.hpp"
#include "core/data/outcomes.hpp"
#include "core/data/release.hpp"
#include "core/data/tag.hpp"
#include "core/ffi/records.hpp"

namespace mw::ffi {

[[nodiscard]] FfiNoteOrigin to_ffi(NoteOrigin origin) noexcept;
[[nodiscard]] FfiNote to_ffi(Note note);
// The root directory names its own id as its parent, as the store keeps it.
[[nodiscard]] FfiDirectory to_ffi(Directory directory);
[[nodiscard]] FfiTag to_ffi(TagData tag);
[[nodiscard]] FfiWorkspace to_ffi(WorkspaceData workspace);
// Without the note's name, which the conflict row does not hold; its source
// and GitHub details stay behind.
[[nodiscard]] FfiConflictInfo to_ffi(ConflictInfo conflict);
[[nodiscard]] FfiUpdateResult to_ffi(UpdateResult result);
[[nodiscard]] FfiAppRelease to_ffi(AppRelease release);
[[nodiscard]] FfiUpdateCheckResult to_ffi(UpdateCheckResult result);

}  // namespace mw::ffi
