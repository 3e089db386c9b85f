#pragma once

// A cloud note that has no file on this device gets one in the notes
// folder (core/notefiles/notes_folder.hpp names and creates it), carrying
// the note's id, and the new path becomes this device's mapping of the note.

#include <filesystem>

#include "core/error/error.hpp"
#include "core/supabase/realtime/events.hpp"
#include "core/sync/sync_context.hpp"

namespace mw::sync {

// Writes `note` into `notes_dir` and registers the path; answers it.
//  1. Without a current device on the client: Daemon "no device ID
//     available", before anything else.
//  2. The text is the note's content (empty when absent) with the note's
//     id injected into its front matter (an id the content carries is
//     replaced); when the injection fails, WARN "Failed to inject
//     frontmatter via FrontmatterInjector, using content as-is" with
//     note_id=, and the content as it is.
//  3. When the file named after the note (notes_folder's candidate name)
//     carries the note's id already, INFO "File exists with matching ID -
//     updating with cloud content" (note_id=, path=) and the file is
//     brought to the cloud's body as update_local_file does (its own
//     metadata, and an edit made here, kept). Otherwise a new file under the
//     first free name (INFO "Materializing cloud note {id} to {path}", or
//     INFO "Name collision detected - using deduplicated filename" with
//     note_id= and path= for a numbered name), never replacing anything;
//     its sync base is the note's version and the text written.
//  4. set_note_path for the current device; its failure is the answer,
//     the file staying written.
// Every path is marked in the debouncer before it is written. The caller
// holds a SyncingGuard for the note. Blocks on files and the network.
[[nodiscard]] Result<std::filesystem::path> materialize_cloud_note(const std::filesystem::path& notes_dir,
                                                                   const SyncContext& context,
                                                                   const supabase::realtime::NoteRecord& note);

}  // namespace mw::sync
