#pragma once

// The rows the change feeds read from the realtime connection, and their
// conversions into the application's models.
//
// A change's row is read strictly, as the table services read theirs: a
// required column missing or null, or any column of another JSON type,
// fails the row; optional columns may be missing or null; columns not
// listed are ignored (an invitation's token among them). The note and
// folder rows are the note service's own records.
//
// A timestamp that does not read becomes the time of the conversion.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/data/json/describe.hpp"
#include "core/platform/clock.hpp"
#include "desktop/models/date.hpp"
#include "desktop/models/error.hpp"
#include "desktop/models/labels.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/services/notes/note_records.hpp"
#include "desktop/services/realtime/feed_changes.hpp"
#include "desktop/services/teams/team_records.hpp"

namespace mw::services::realtime {

using NoteRealtimeRecord = notes::NoteRecord;
using DirectoryRealtimeRecord = notes::DirectoryRecord;

struct TeamMembershipRealtimeRecord {
  std::string team_id;
  std::string user_id;
  std::string role;
  std::string joined_at;
};
MW_OBJECT_RECORD(TeamMembershipRealtimeRecord, MW_FIELD(team_id), MW_FIELD(user_id), MW_FIELD(role),
                 MW_FIELD(joined_at));

// A tag's row; a workspace's has the same columns.
struct LabelRealtimeRecord {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;
  std::string updated_at;
};
MW_OBJECT_RECORD(LabelRealtimeRecord, MW_FIELD(id), MW_FIELD(name), MW_FIELD(description), MW_FIELD(color),
                 MW_FIELD(icon), MW_FIELD(updated_at));
using TagRealtimeRecord = LabelRealtimeRecord;
using WorkspaceRealtimeRecord = LabelRealtimeRecord;

// The row as the core and the team service read it.
using SharedWorkspaceRealtimeRecord = supabase::SharedWorkspaceRow;

struct TeamRealtimeRecord {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::string owner_id;
  std::string created_at;
  std::string updated_at;
};
MW_OBJECT_RECORD(TeamRealtimeRecord, MW_FIELD(id), MW_FIELD(name), MW_FIELD(description), MW_FIELD(owner_id),
                 MW_FIELD(created_at), MW_FIELD(updated_at));

struct TeamInvitationRealtimeRecord {
  std::string id;
  std::string team_id;
  std::string email;
  std::optional<std::string> invited_by;
  std::string role;
  std::string status;
  std::string expires_at;
  std::string created_at;
  std::optional<std::string> responded_at;
  std::string updated_at;
};
MW_OBJECT_RECORD(TeamInvitationRealtimeRecord, MW_FIELD(id), MW_FIELD(team_id), MW_FIELD(email), MW_FIELD(invited_by),
                 MW_FIELD(role), MW_FIELD(status), MW_FIELD(expires_at), MW_FIELD(created_at), MW_FIELD(responded_at),
                 MW_FIELD(updated_at));

// A link between a note and a tag or workspace, or a workspace and a note.
struct NoteTagRealtimeRecord {
  std::string note_id;
  std::string tag_id;
};
MW_OBJECT_RECORD(NoteTagRealtimeRecord, MW_FIELD(note_id), MW_FIELD(tag_id));

struct NoteWorkspaceRealtimeRecord {
  std::string note_id;
  std::string workspace_id;
};
MW_OBJECT_RECORD(NoteWorkspaceRealtimeRecord, MW_FIELD(note_id), MW_FIELD(workspace_id));

struct SharedWorkspaceNoteRealtimeRecord {
  std::string workspace_id;
  std::string note_id;
};
MW_OBJECT_RECORD(SharedWorkspaceNoteRealtimeRecord, MW_FIELD(workspace_id), MW_FIELD(note_id));

// `row` read as `R`; the failure (the application's error, internal) says
// in its payload which column was wrong and how.
template <class R>
using RowRead = std::expected<R, models::MarblewickError>;
template <class R>
[[nodiscard]] RowRead<R> read_row(const nlohmann::json& row);

// Notes and folders convert as the note service's rows do
// (notes::to_note, notes::to_directory); a note's row is kept beside its
// model as the text of `row`.
[[nodiscard]] NoteRowChange to_note_row_change(NoteRealtimeRecord record, const nlohmann::json& row,
                                               const platform::Clock& clock);
// `row` read and converted as the notes feed does.
[[nodiscard]] RowRead<NoteRowChange> note_row_change(const nlohmann::json& row, const platform::Clock& clock);
// The join time also reads with a fraction of four or more digits.
[[nodiscard]] TeamMembershipChange to_membership_change(TeamMembershipRealtimeRecord record,
                                                        const platform::Clock& clock);
[[nodiscard]] NoteTagChange to_change(NoteTagRealtimeRecord record);
[[nodiscard]] NoteWorkspaceChange to_change(NoteWorkspaceRealtimeRecord record);
[[nodiscard]] SharedWorkspaceNoteChange to_change(SharedWorkspaceNoteRealtimeRecord record);
[[nodiscard]] models::Tag to_tag(LabelRealtimeRecord record);
[[nodiscard]] models::Workspace to_workspace(LabelRealtimeRecord record);
// The team service's conversion: a time that does not read becomes now.
using teams::to_shared_workspace;
[[nodiscard]] models::Team to_team(TeamRealtimeRecord record, const platform::Clock& clock);
// Role and status compare lower-cased; an unknown one is a validation
// error naming the text as received ("Unknown team role: ", "Unknown
// invitation status: "), the role judged first.
[[nodiscard]] std::expected<models::TeamInvitation, models::MarblewickError> to_team_invitation(
    TeamInvitationRealtimeRecord record, const platform::Clock& clock);

}  // namespace mw::services::realtime
