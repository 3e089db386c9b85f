#pragma once

// Tags and workspaces, their links to notes, the rows of the combined
// workspace list, and what a bulk sync or a change query reports.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data/json/json.hpp"
#include "desktop/models/note.hpp"

namespace mw::models {

struct Tag {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;

  friend bool operator==(const Tag&, const Tag&) = default;
};

MW_RECORD(Tag,
          MW_FIELD(id),
          MW_FIELD(name),
          MW_FIELD(description, ::mw::json::skip_if_none),
          MW_FIELD(color, ::mw::json::skip_if_none),
          MW_FIELD(icon, ::mw::json::skip_if_none));

// A virtual folder that groups notes without moving them.
struct Workspace {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;

  friend bool operator==(const Workspace&, const Workspace&) = default;
};

MW_RECORD(Workspace,
          MW_FIELD(id),
          MW_FIELD(name),
          MW_FIELD(description, ::mw::json::skip_if_none),
          MW_FIELD(color, ::mw::json::skip_if_none),
          MW_FIELD(icon, ::mw::json::skip_if_none));

struct NoteTagAssociation {
  std::string note_id;
  std::vector<Tag> tags;

  friend bool operator==(const NoteTagAssociation&, const NoteTagAssociation&) = default;
};

MW_RECORD(NoteTagAssociation, ::mw::json::field("noteId", &Self::note_id), MW_FIELD(tags));

struct NoteWorkspaceAssociation {
  std::string note_id;
  std::vector<Workspace> workspaces;

  friend bool operator==(const NoteWorkspaceAssociation&, const NoteWorkspaceAssociation&) = default;
};

MW_RECORD(NoteWorkspaceAssociation, ::mw::json::field("noteId", &Self::note_id), MW_FIELD(workspaces));

// One row of the workspace list: a personal workspace, or a team's shared
// one (is_shared, with its team). No JSON form.
struct WorkspaceDisplayItem {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;
  bool is_shared = false;
  std::optional<std::string> team_id;

  [[nodiscard]] static WorkspaceDisplayItem from(const Workspace& workspace);
  [[nodiscard]] std::string_view system_icon() const { return is_shared ? "person.3.fill" : "diamond.fill"; }

  friend bool operator==(const WorkspaceDisplayItem&, const WorkspaceDisplayItem&) = default;
};

// A note the cloud deleted while this device held text of it the cloud
// never saw: the note is gone, its text left in the file at `path`.
struct DeletedNoteText {
  std::string note_id;
  std::string name;
  std::string path;

  friend bool operator==(const DeletedNoteText&, const DeletedNoteText&) = default;
};

// The counts and messages of a bulk push or pull. No JSON form.
struct SyncAllResult {
  std::int64_t synced = 0;
  std::int64_t skipped = 0;
  std::int64_t failed = 0;
  std::int64_t conflicts_created = 0;
  std::int64_t directories_synced = 0;
  std::vector<std::string> errors;
  bool snapshot_stale = false;
  std::int64_t encrypted_skipped_vault_locked = 0;
  std::vector<DeletedNoteText> deleted_with_unsynced_text;

  // Folders and messages alone are no activity.
  [[nodiscard]] bool has_activity() const { return synced > 0 || skipped > 0 || failed > 0 || conflicts_created > 0; }
  [[nodiscard]] bool is_fully_successful() const { return failed == 0 && conflicts_created == 0; }
  [[nodiscard]] bool needs_conflict_resolution() const { return conflicts_created > 0; }
  [[nodiscard]] bool needs_vault_unlock() const { return encrypted_skipped_vault_locked > 0; }
  [[nodiscard]] bool should_resync() const { return snapshot_stale; }

  friend bool operator==(const SyncAllResult&, const SyncAllResult&) = default;
};

// What changed or went since a given time. No JSON form.
struct SyncDelta {
  std::vector<Note> changed_notes;
  std::vector<Directory> changed_directories;
  std::vector<std::string> deleted_note_ids;
  std::vector<std::string> deleted_directory_ids;

  [[nodiscard]] bool is_empty() const { return total_changes() == 0; }
  [[nodiscard]] std::int64_t total_changes() const {
    return static_cast<std::int64_t>(changed_notes.size() + changed_directories.size() + deleted_note_ids.size() +
                                     deleted_directory_ids.size());
  }

  friend bool operator==(const SyncDelta&, const SyncDelta&) = default;
};

}  // namespace mw::models
