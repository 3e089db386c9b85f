#pragma once

// A change from another device as the core's realtime processing reads it:
// one JSON object per row, written with the core's own records, and, for a
// deletion, the id alone. A note's row goes to the core as received
// (services::realtime::NoteRowChange).

#include <optional>
#include <string>

#include "desktop/models/labels.hpp"
#include "desktop/models/note.hpp"
#include "desktop/services/realtime/realtime_records.hpp"

namespace mw::state::live {

[[nodiscard]] std::string directory_payload(const models::Directory& directory);
[[nodiscard]] std::string tag_payload(const models::Tag& tag);
[[nodiscard]] std::string workspace_payload(const models::Workspace& workspace);
[[nodiscard]] std::string note_tag_payload(const services::realtime::NoteTagChange& link);
[[nodiscard]] std::string note_workspace_payload(const services::realtime::NoteWorkspaceChange& link);
// {"id": …}, for a deleted note, folder, tag or workspace.
[[nodiscard]] std::string deletion_payload(const std::string& id);

}  // namespace mw::state::live
