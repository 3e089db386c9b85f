#pragma once

// The core's notebook records as the application's models. Every field
// keeps its value; times go through models::parse_date (a text that does
// not read becomes the distant past, logged); a note's content hash stays
// behind and its deletion time is absent. Only the bulk sync's counts can
// be refused: the core's unsigned counts are checked into the model's
// signed width, never wrapped.

#include <expected>
#include <optional>
#include <string_view>

#include "core/ffi/records.hpp"
#include "desktop/models/error.hpp"
#include "desktop/models/labels.hpp"
#include "desktop/models/mirror.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/tree_item.hpp"
#include "desktop/models/versions.hpp"

namespace mw::bridge {

[[nodiscard]] models::Note to_model(const ffi::FfiNote& note);
[[nodiscard]] models::NoteOrigin to_model(ffi::FfiNoteOrigin origin);
[[nodiscard]] models::Directory to_model(const ffi::FfiDirectory& directory);
[[nodiscard]] models::TreeItem to_model(const ffi::FfiTreeItem& item);
[[nodiscard]] models::DisplayContent to_model(const ffi::FfiDisplayContent& content);
[[nodiscard]] models::Tag to_model(const ffi::FfiTag& tag);
[[nodiscard]] models::Workspace to_model(const ffi::FfiWorkspace& workspace);
[[nodiscard]] models::NoteTagAssociation to_model(const ffi::FfiNoteTagAssociation& association);
[[nodiscard]] models::NoteWorkspaceAssociation to_model(const ffi::FfiNoteWorkspaceAssociation& association);
[[nodiscard]] models::NoteVersion to_model(const ffi::FfiNoteVersion& version);
[[nodiscard]] models::NoteVersionInfo to_model(const ffi::FfiNoteVersionInfo& version);
[[nodiscard]] models::VersionDiff to_model(const ffi::FfiVersionDiff& diff);
[[nodiscard]] models::ConflictInfo to_model(const ffi::FfiConflictInfo& conflict);
[[nodiscard]] models::UpdateResult to_model(const ffi::FfiUpdateResult& result);
[[nodiscard]] models::ConflictResolution to_model(ffi::FfiConflictResolution resolution);
[[nodiscard]] std::expected<models::SyncAllResult, models::MarblewickError> to_model(
    const ffi::FfiSyncAllResult& result);

// The user's choice as the core's conflict resolution takes it.
[[nodiscard]] ffi::FfiConflictResolution to_ffi(models::ConflictResolution resolution);

// A resolution text as the core stores it ("KeepLocal", "KeepRemote",
// "AutoMerge"), read as models::conflict_resolution_from_text reads it.
[[nodiscard]] std::optional<ffi::FfiConflictResolution> conflict_resolution_from_text(std::string_view text);

}  // namespace mw::bridge
