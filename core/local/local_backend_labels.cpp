// Tags, workspaces and the tag links of notes on the local database. Every
// rule lives in the label store (core/local/store/labels.hpp); these overrides
// only unpack the requests.

#include "core/local/local_backend.hpp"
#include "core/local/store/notes.hpp"
#include "core/local/store/tags.hpp"
#include "core/local/store/workspaces.hpp"

namespace mw::local {

Result<std::vector<TagData>> LocalBackend::fetch_tags(const ops::FetchTags&) { return local::fetch_tags(db_); }

Result<TagData> LocalBackend::fetch_tag(const ops::FetchTag& request) {
  return local::fetch_tag(db_, request.tag_id);
}

Result<TagData> LocalBackend::add_tag(const ops::AddTag& request) {
  return local::add_tag(db_, request.name, {request.description, request.color, request.icon});
}

Result<TagData> LocalBackend::update_tag(const ops::UpdateTag& request) {
  return local::update_tag(db_, request.tag_id, request.name, {request.description, request.color, request.icon});
}

Result<void> LocalBackend::remove_tag(const ops::RemoveTag& request) {
  return local::remove_tag(db_, request.tag_id);
}

Result<std::vector<WorkspaceData>> LocalBackend::fetch_workspaces(const ops::FetchWorkspaces&) {
  return local::fetch_workspaces(db_);
}

Result<WorkspaceData> LocalBackend::fetch_workspace(const ops::FetchWorkspace& request) {
  return local::fetch_workspace(db_, request.workspace_id);
}

Result<WorkspaceData> LocalBackend::add_workspace(const ops::AddWorkspace& request) {
  return local::add_workspace(db_, request.name, {request.description, request.color, request.icon});
}

Result<WorkspaceData> LocalBackend::update_workspace(const ops::UpdateWorkspace& request) {
  return local::update_workspace(db_, request.workspace_id, request.name,
                                 {request.description, request.color, request.icon});
}

Result<void> LocalBackend::remove_workspace(const ops::RemoveWorkspace& request) {
  return local::remove_workspace(db_, request.workspace_id);
}

Result<std::vector<TagData>> LocalBackend::fetch_note_tags(const ops::FetchNoteTags& request) {
  return local::fetch_note_tags(db_, request.note_id);
}

Result<void> LocalBackend::add_note_tag(const ops::AddNoteTag& request) {
  return local::add_note_tag(db_, request.note_id, request.tag_id);
}

Result<void> LocalBackend::remove_note_tag(const ops::RemoveNoteTag& request) {
  return local::remove_note_tag(db_, request.note_id, request.tag_id);
}

Result<std::map<std::string, std::vector<TagData>>> LocalBackend::fetch_all_note_tags(const ops::FetchAllNoteTags&) {
  return local::fetch_all_note_tags(db_);
}

Result<std::vector<WorkspaceData>> LocalBackend::fetch_note_workspaces(const ops::FetchNoteWorkspaces& request) {
  return local::fetch_note_workspaces(db_, request.note_id);
}

Result<void> LocalBackend::add_note_workspace(const ops::AddNoteWorkspace& request) {
  return local::add_note_workspace(db_, request.note_id, request.workspace_id);
}

Result<void> LocalBackend::remove_note_workspace(const ops::RemoveNoteWorkspace& request) {
  return local::remove_note_workspace(db_, request.note_id, request.workspace_id);
}

Result<std::map<std::string, std::vector<WorkspaceData>>> LocalBackend::fetch_all_note_workspaces(
    const ops::FetchAllNoteWorkspaces&) {
  return local::fetch_all_note_workspaces(db_);
}

Result<std::vector<Note>> LocalBackend::fetch_notes_by_tag(const ops::FetchNotesByTag& request) {
  return local::fetch_notes_by_tag(db_, request.tag_id, &local::fetch_notes_by_ids);
}

Result<std::vector<Note>> LocalBackend::fetch_notes_by_workspace(const ops::FetchNotesByWorkspace& request) {
  return local::fetch_notes_by_workspace(db_, request.workspace_id, &local::fetch_notes_by_ids);
}

}  // namespace mw::local
