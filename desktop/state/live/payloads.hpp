#pragma once

// A change from another device as the core's realtime processing reads it:
// one JSON object per row, written with the core's own records, carrying
// the row's flags as the cloud sent them (a sealed note stays sealed: the
// core opens it) and, for a deletion, the id alone.

#include <optional>
#include <string>

#include "desktop/models/labels.hpp"
#include "desktop/models/note.hpp"
#include "desktop/services/realtime/realtime_records.hpp"

namespace mw::state::live {

// `content` is the note's text as the cloud keeps it (sealed when the note
// is encrypted); none when it could not be read, and the core then leaves
// the file's text alone.
[[nodiscard]] std::string note_payload(const models::Note& note, const std::optional<std::string>& content);
[[nodiscard]] std::string directory_payload(const models::Directory& directory);
[[nodiscard]] std::string tag_payload(const models::Tag& tag);
[[nodiscard]] std::string workspace_payload(const models::Workspace& workspace);
[[nodiscard]] std::string note_tag_payload(const services::realtime::NoteTagChange& link);
[[nodiscard]] std::string note_workspace_payload(const services::realtime::NoteWorkspaceChange& link);
// {"id": …}, for a deleted note, folder, tag or workspace.
[[nodiscard]] std::string deletion_payload(const std::string& id);

}  // namespace mw::state::live
