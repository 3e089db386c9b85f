/*
 * Carries one batch of cloud changes: changed rows travel whole, deleted ones as bare ids. The
 * receiver applies the lists and keeps sync_timestamp as the starting point of its next request.
 */
#pragma once

// What changed in the cloud since a given time.

#include <string>
#include <vector>

#include "core/data/json/json.hpp"
#include "core/data/note.hpp"
#include "core/data/tag.hpp"

namespace mw {

struct SyncDelta {
  std::vector<Note> changed_notes;
  std::vector<Directory> changed_directories;
  // Only the id is left of a deleted note; it is matched against Note::id.
  std::vector<std::string> deleted_note_ids;
  std::vector<std::string> deleted_directory_ids;
  std::vector<TagData> changed_tags;
  std::vector<WorkspaceData> changed_workspaces;
  std::vector<std::string> deleted_tag_ids;
  std::vector<std::string> deleted_workspace_ids;
  std::vector<NoteTagAssignment> changed_note_tags;
  std::vector<NoteWorkspaceAssignment> changed_note_workspaces;
  // The time the delta was taken: what to ask from next.
  std::string sync_timestamp;

  // The lists compare in order, so two deltas with the same notes in a different sequence are
  // unequal.
  bool operator==(const SyncDelta&) const = default;
};

MW_RECORD(SyncDelta,
          MW_FIELD(changed_notes),
          MW_FIELD(changed_directories),
          MW_FIELD(deleted_note_ids),
          MW_FIELD(deleted_directory_ids),
          MW_FIELD(changed_tags),
          MW_FIELD(changed_workspaces),
          MW_FIELD(deleted_tag_ids),
          MW_FIELD(deleted_workspace_ids),
          MW_FIELD(changed_note_tags),
          MW_FIELD(changed_note_workspaces),
          MW_FIELD(sync_timestamp));

}  // namespace mw
