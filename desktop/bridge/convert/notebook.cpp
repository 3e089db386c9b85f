/*
 * Converts the core's notebook records into the application's models, and the user's conflict
 * choice back again. Records are built bottom up: a tree item, a tag association or a conflicting
 * update calls the to_model overload of the record nested in it, and overload resolution on the
 * argument type picks the right one. Nothing here keeps state, so calls are independent and need
 * no order. Apart from the bulk sync result, which can come back as an error, the record
 * conversions return a model directly.
 */
#include "desktop/bridge/convert/notebook.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/bridge/convert/common.hpp"
#include "desktop/models/date.hpp"

namespace mw::bridge {

// An origin outside the three cases is reported as created instead of failing, so a new core
// origin needs its own case here or it will pass for a created note.
models::NoteOrigin to_model(ffi::FfiNoteOrigin origin) {
  switch (origin) {
    case ffi::FfiNoteOrigin::Created: return models::NoteOrigin::created;
    case ffi::FfiNoteOrigin::Discovered: return models::NoteOrigin::discovered;
    case ffi::FfiNoteOrigin::TomlConfig: return models::NoteOrigin::tomlConfig;
  }
  return models::NoteOrigin::created;
}

// Values are matched to the model by position, not by name. Swapping two neighbours of the same
// type, such as created_at and updated_at, still compiles and silently exchanges them, so a field
// added to the model must be added here at the same place. The std::nullopt after the origin fills
// the slot of the absent deletion time.
models::Note to_model(const ffi::FfiNote& note) {
  return models::Note{note.id,
                      note.directory_id,
                      note.name,
                      models::parse_date(note.created_at),
                      models::parse_date(note.updated_at),
                      note.version_number,
                      note.alias,
                      to_model(note.origin),
                      std::nullopt,
                      note.is_pinned,
                      note.sort_order,
                      note.is_encrypted,
                      note.encryption_version,
                      note.last_device_id,
                      note.sync_enabled};
}

// Same positional rule as the note: the std::nullopt sits between the update time and sort_order,
// and has to move along if the model's fields are reordered.
models::Directory to_model(const ffi::FfiDirectory& directory) {
  return models::Directory{directory.id,
                           directory.parent_id,
                           directory.name,
                           models::parse_date(directory.created_at),
                           models::parse_date(directory.updated_at),
                           std::nullopt,
                           directory.sort_order};
}

models::TreeItem to_model(const ffi::FfiTreeItem& item) {
  // get_if gives null when the item holds another alternative, so a note is tried first and the
  // rest is taken to be a directory. std::get below throws std::bad_variant_access if it is
  // neither, so a third alternative would need a branch before it.
  if (const auto* note = std::get_if<ffi::FfiTreeItem::Note>(&item.value)) return models::TreeItem::note(to_model(note->note));
  return models::TreeItem::directory(to_model(std::get<ffi::FfiTreeItem::Directory>(item.value).directory));
}

models::DisplayContent to_model(const ffi::FfiDisplayContent& content) {
  return models::DisplayContent{content.display, content.was_hidden, content.raw_frontmatter,
                                content.html_comment_hidden};
}

models::Tag to_model(const ffi::FfiTag& tag) {
  return models::Tag{tag.id, tag.name, tag.description, tag.color, tag.icon};
}

models::Workspace to_model(const ffi::FfiWorkspace& workspace) {
  return models::Workspace{workspace.id, workspace.name, workspace.description, workspace.color, workspace.icon};
}

models::NoteTagAssociation to_model(const ffi::FfiNoteTagAssociation& association) {
  // The lambda is needed because to_model is an overload set and cannot be passed by its bare
  // name; inside the lambda the element type selects the overload.
  return models::NoteTagAssociation{association.note_id,
                                    each_converted(association.tags, [](const auto& tag) { return to_model(tag); })};
}

models::NoteWorkspaceAssociation to_model(const ffi::FfiNoteWorkspaceAssociation& association) {
  return models::NoteWorkspaceAssociation{
      association.note_id,
      each_converted(association.workspaces, [](const auto& workspace) { return to_model(workspace); })};
}

models::NoteVersion to_model(const ffi::FfiNoteVersion& version) {
  return models::NoteVersion{version.id,        version.note_id,   version.version_number,
                             version.content,   version.device_id, models::parse_date(version.created_at)};
}

// The listing form of a version: it carries content_size where NoteVersion carries the content
// itself.
models::NoteVersionInfo to_model(const ffi::FfiNoteVersionInfo& version) {
  return models::NoteVersionInfo{version.id,        version.note_id, version.version_number, version.device_id,
                                 models::parse_date(version.created_at), version.content_size};
}

models::VersionDiff to_model(const ffi::FfiVersionDiff& diff) {
  return models::VersionDiff{diff.from_version, diff.to_version, diff.diff, diff.additions, diff.deletions};
}

// Together with to_ffi this forms a round trip: the three choices come back unchanged. In both
// directions a value outside them becomes keepLocal, so a new choice must be added to both
// switches.
models::ConflictResolution to_model(ffi::FfiConflictResolution resolution) {
  switch (resolution) {
    case ffi::FfiConflictResolution::keepLocal: return models::ConflictResolution::keepLocal;
    case ffi::FfiConflictResolution::keepRemote: return models::ConflictResolution::keepRemote;
    case ffi::FfiConflictResolution::autoMerge: return models::ConflictResolution::autoMerge;
  }
  return models::ConflictResolution::keepLocal;
}

ffi::FfiConflictResolution to_ffi(models::ConflictResolution resolution) {
  switch (resolution) {
    case models::ConflictResolution::keepLocal: return ffi::FfiConflictResolution::keepLocal;
    case models::ConflictResolution::keepRemote: return ffi::FfiConflictResolution::keepRemote;
    case models::ConflictResolution::autoMerge: return ffi::FfiConflictResolution::autoMerge;
  }
  return ffi::FfiConflictResolution::keepLocal;
}

// Reads the text into the model's enumeration first and then maps that, so the accepted spellings
// are kept in one place. Unlike the enum conversions it does not fall back to keepLocal: text that
// does not read gives nullopt.
std::optional<ffi::FfiConflictResolution> conflict_resolution_from_text(std::string_view text) {
  if (auto resolution = models::conflict_resolution_from_text(text)) return to_ffi(*resolution);
  return std::nullopt;
}

models::ConflictInfo to_model(const ffi::FfiConflictInfo& conflict) {
  std::optional<models::ConflictResolution> resolution;
  // The qualified name matters: the function of the same name in this namespace yields the core's
  // enumeration instead. The result stays empty both when the core stored no resolution and when
  // the stored text does not read, while the resolved flag is copied independently. A conflict can
  // therefore be resolved and still have no resolution here.
  if (conflict.resolution) resolution = models::conflict_resolution_from_text(*conflict.resolution);
  return models::ConflictInfo{conflict.id,
                              conflict.note_id,
                              conflict.note_name,
                              conflict.base_version,
                              conflict.local_version,
                              conflict.remote_version,
                              conflict.base_content,
                              conflict.local_content,
                              conflict.remote_content,
                              conflict.local_device_id,
                              conflict.remote_device_id,
                              conflict.conflict_path,
                              conflict.resolved,
                              resolution,
                              models::parse_date(conflict.created_at),
                              optional_date_of(conflict.resolved_at)};
}

// A success carries just the new version number, so Success{7} becomes Success{7}; otherwise the
// whole conflict record is converted, with its three contents. std::get throws if the result is
// neither.
models::UpdateResult to_model(const ffi::FfiUpdateResult& result) {
  if (const auto* success = std::get_if<ffi::FfiUpdateResult::Success>(&result.value)) {
    return models::UpdateResult{models::UpdateResult::Success{success->new_version}};
  }
  return models::UpdateResult{
      models::UpdateResult::Conflict{to_model(std::get<ffi::FfiUpdateResult::Conflict>(result.value).conflict)}};
}

std::expected<models::SyncAllResult, models::MarblewickError> to_model(const ffi::FfiSyncAllResult& result) {
  models::SyncAllResult out;
  out.errors = result.errors;
  out.snapshot_stale = result.snapshot_stale;
  for (const auto& kept : result.deleted_with_unsynced_text) {
    out.deleted_with_unsynced_text.push_back({.note_id = kept.note_id, .name = kept.name, .path = kept.path});
  }
  // Each row pairs a core count with the address of its destination in out and a name for it. An
  // engaged result means a count was refused; the partly filled out is then dropped, including the
  // errors and kept texts copied above, and the caller gets just the error.
  if (auto refused = store_counts({
          {result.synced, &out.synced, "synced"},
          {result.skipped, &out.skipped, "skipped"},
          {result.failed, &out.failed, "failed"},
          {result.conflicts_created, &out.conflicts_created, "conflictsCreated"},
          {result.directories_synced, &out.directories_synced, "directoriesSynced"},
          {result.encrypted_skipped_vault_locked, &out.encrypted_skipped_vault_locked, "encryptedSkippedVaultLocked"},
      })) {
    return std::unexpected(std::move(*refused));
  }
  return out;
}

}  // namespace mw::bridge
