#pragma once

// Workspaces of the local database: reads of the `Workspace` table, the
// case-insensitive name check, removal with the workspace's note links, and
// the lookups across `NoteWorkspace`. A note may be in any number of
// workspaces, so there is no link count. The shared contract (id and name
// checks, bound values, failure and thread rules) is the one of
// core/local/store/labels.hpp. Each operation of the workspaces family
// takes its request record.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend/requests/labels.hpp"
#include "core/local/store/labels.hpp"
#include "core/local/store/notes.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

[[nodiscard]] inline Error workspace_name_taken(std::string_view name) {
  return Error::workspace_name_exists(std::string(name));
}

inline constexpr LabelKind<WorkspaceData> workspace_kind{"Workspace",
                                                         "NoteWorkspace",
                                                         "workspace_id",
                                                         &security::validate_workspace_name,
                                                         &security::workspace_description_field,
                                                         &workspace_name_taken,
                                                         true};

[[nodiscard]] inline WorkspaceData to_workspace_data(WorkspaceRow row) { return std::move(row).into_data(); }

// RowConversion "not found" when no workspace has the id.
[[nodiscard]] inline Result<WorkspaceData> fetch_workspace(Db& db, const ops::FetchWorkspace& request) {
  return fetch_label(db, workspace_kind, request.workspace_id);
}

[[nodiscard]] inline Result<std::vector<WorkspaceData>> fetch_workspaces(Db& db, const ops::FetchWorkspaces&) {
  return fetch_labels(db, workspace_kind);
}

// Case-insensitive (full Unicode lower-casing on both sides); the name must
// pass `security::validate_workspace_name`. Callers refuse a taken name with
// `Error::workspace_name_exists`.
[[nodiscard]] inline Result<bool> workspace_name_exists(Db& db, std::string_view name) {
  return label_name_exists(db, workspace_kind, name);
}

// Name trimmed and checked, description at most 500 characters, then
// WorkspaceNameExists when the name is taken ignoring letter case.
[[nodiscard]] inline Result<WorkspaceData> add_workspace(Db& db, const ops::AddWorkspace& request) {
  return add_label(db, workspace_kind, request.name, {request.description, request.color, request.icon});
}

// A name that differs from the stored one only in letter case is written.
[[nodiscard]] inline Result<WorkspaceData> update_workspace(Db& db, const ops::UpdateWorkspace& request) {
  return update_label(db, workspace_kind, request.workspace_id, request.name,
                      {request.description, request.color, request.icon});
}

// Leaves no `NoteWorkspace` row pointing at the workspace.
[[nodiscard]] inline Result<void> remove_workspace(Db& db, const ops::RemoveWorkspace& request) {
  return remove_label(db, workspace_kind, request.workspace_id);
}

// The notes linked to the workspace, as `fetch_notes_by_ids` answers for
// their ids.
[[nodiscard]] inline Result<std::vector<Note>> fetch_notes_by_workspace(Db& db,
                                                                        const ops::FetchNotesByWorkspace& request) {
  return fetch_notes_by_label(db, workspace_kind, request.workspace_id, &fetch_notes_by_ids);
}

[[nodiscard]] inline Result<std::vector<WorkspaceData>> fetch_note_workspaces(Db& db,
                                                                              const ops::FetchNoteWorkspaces& request) {
  return fetch_note_labels(db, workspace_kind, request.note_id);
}

// Workspaces have no limit per note; a pair linked already gains a second row.
[[nodiscard]] inline Result<void> add_note_workspace(Db& db, const ops::AddNoteWorkspace& request) {
  return add_note_label(db, workspace_kind, request.note_id, request.workspace_id, std::nullopt);
}

[[nodiscard]] inline Result<void> remove_note_workspace(Db& db, const ops::RemoveNoteWorkspace& request) {
  return remove_note_label(db, workspace_kind, request.note_id, request.workspace_id);
}

[[nodiscard]] inline Result<std::map<std::string, std::vector<WorkspaceData>>> fetch_all_note_workspaces(
    Db& db, const ops::FetchAllNoteWorkspaces&) {
  return fetch_all_note_labels(db, workspace_kind);
}

}  // namespace mw::local
