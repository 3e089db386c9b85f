/*
 * Turns the JSON rows of the change feeds into the application's models in two steps: read_row
 * checks a row against its record type, then a conversion moves the record's texts into the model.
 * Failures travel as error values in the result. Conversions that read timestamps take the clock,
 * since an unreadable time falls back to the present.
 */
#include "desktop/services/realtime/realtime_records.hpp"

#include <array>
#include <chrono>
#include <utility>

#include "core/data/json/json.hpp"
#include "core/text/utf8.hpp"
#include "desktop/services/date_formatting.hpp"

namespace mw::services::realtime {
namespace {

// The names must be lower case, because looked_up lowers only the text it is given. The count must
// match the rows: a larger one would leave an empty name that an empty text matches.
constexpr std::array<std::pair<std::string_view, models::TeamRole>, 3> roles{{
    {"owner", models::TeamRole::owner},
    {"admin", models::TeamRole::admin},
    {"member", models::TeamRole::member},
}};

constexpr std::array<std::pair<std::string_view, models::InvitationStatus>, 4> statuses{{
    {"pending", models::InvitationStatus::pending},
    {"accepted", models::InvitationStatus::accepted},
    {"declined", models::InvitationStatus::declined},
    {"expired", models::InvitationStatus::expired},
}};

// Matches the whole text without trimming: "Admin" finds "admin", while "admin " with a trailing
// space finds nothing. The caller turns the empty result into its own error.
template <class Value, std::size_t N>
std::optional<Value> looked_up(const std::array<std::pair<std::string_view, Value>, N>& table, std::string_view text) {
  const std::string lower = utf8::lower_case(text);
  for (const auto& [name, value] : table) {
    if (name == lower) return value;
  }
  return std::nullopt;
}

}  // namespace

template <class R>
RowRead<R> read_row(const nlohmann::json& row) {
  const auto unreadable = [](std::string why) {
    return std::unexpected(
        models::MarblewickError{.kind = models::MarblewickErrorKind::internal, .payload = std::move(why)});
  };
  if (!row.is_object()) return unreadable("the row is no JSON object");
  // The record reader works on text, so the parsed row is written out again first. With the
  // replace handler, invalid UTF-8 becomes the replacement character; the default handler would
  // throw out of a function that reports failures by value.
  auto record = json::read<R>(row.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (!record) return unreadable(record.error().brief());
  return std::move(*record);
}

// The template's body is visible only in this source, so each record type read elsewhere needs its
// line here or the program does not link. Tags and workspaces share the label line, being aliases
// of one type.
template RowRead<NoteRealtimeRecord> read_row<NoteRealtimeRecord>(const nlohmann::json&);
template RowRead<DirectoryRealtimeRecord> read_row<DirectoryRealtimeRecord>(const nlohmann::json&);
template RowRead<TeamMembershipRealtimeRecord> read_row<TeamMembershipRealtimeRecord>(const nlohmann::json&);
template RowRead<LabelRealtimeRecord> read_row<LabelRealtimeRecord>(const nlohmann::json&);
template RowRead<SharedWorkspaceRealtimeRecord> read_row<SharedWorkspaceRealtimeRecord>(const nlohmann::json&);
template RowRead<TeamRealtimeRecord> read_row<TeamRealtimeRecord>(const nlohmann::json&);
template RowRead<TeamInvitationRealtimeRecord> read_row<TeamInvitationRealtimeRecord>(const nlohmann::json&);
template RowRead<NoteTagRealtimeRecord> read_row<NoteTagRealtimeRecord>(const nlohmann::json&);
template RowRead<NoteWorkspaceRealtimeRecord> read_row<NoteWorkspaceRealtimeRecord>(const nlohmann::json&);
template RowRead<SharedWorkspaceNoteRealtimeRecord> read_row<SharedWorkspaceNoteRealtimeRecord>(const nlohmann::json&);

NoteRowChange to_note_row_change(NoteRealtimeRecord record, const nlohmann::json& row, const platform::Clock& clock) {
  // The text comes from the row, not from the record, so it also keeps columns the record does not
  // list. The record is moved from here and cannot supply it.
  return NoteRowChange{.note = notes::to_note(std::move(record), clock),
                       .row = row.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
}

RowRead<NoteRowChange> note_row_change(const nlohmann::json& row, const platform::Clock& clock) {
  auto record = read_row<NoteRealtimeRecord>(row);
  if (!record) return std::unexpected(std::move(record.error()));
  return to_note_row_change(std::move(*record), row, clock);
}

bool TeamMembershipChange::is_admin() const {
  // The role is unchecked text, so an unknown or empty one simply gives false here, where an
  // invitation's role would fail its conversion.
  const std::string lower = utf8::lower_case(role);
  return lower == "owner" || lower == "admin";
}

std::string TeamMembershipChange::display_role() const {
  // A word starts after anything but a letter or digit; letters beyond
  // ASCII keep the lower case.
  std::string out = utf8::lower_case(role);
  bool start = true;
  for (char& c : out) {
    // Digits and the bytes of non-ASCII letters count as inside a word, so "team_admin" becomes
    // "Team_Admin" but "2nd" stays "2nd". The cast matters where char is signed: such bytes would
    // be negative and never reach 0x80.
    const bool letter = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 0x80;
    if (start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    start = !letter;
  }
  return out;
}

NoteTagChange to_change(NoteTagRealtimeRecord record) {
  return NoteTagChange{.note_id = std::move(record.note_id), .tag_id = std::move(record.tag_id)};
}

NoteWorkspaceChange to_change(NoteWorkspaceRealtimeRecord record) {
  return NoteWorkspaceChange{.note_id = std::move(record.note_id), .workspace_id = std::move(record.workspace_id)};
}

SharedWorkspaceNoteChange to_change(SharedWorkspaceNoteRealtimeRecord record) {
  return SharedWorkspaceNoteChange{.workspace_id = std::move(record.workspace_id),
                                   .note_id = std::move(record.note_id)};
}

TeamMembershipChange to_membership_change(TeamMembershipRealtimeRecord record, const platform::Clock& clock) {
  TeamMembershipChange change;
  change.team_id = std::move(record.team_id);
  change.user_id = std::move(record.user_id);
  change.role = std::move(record.role);
  // Since an unreadable time becomes the present, the same row converted twice can give changes
  // that compare unequal.
  change.joined_at = date_formatting::model_date_or_now(record.joined_at, clock);
  return change;
}

// The row's updated_at is required when reading, yet the model does not receive it; a row without
// it fails before coming here.
models::Tag to_tag(LabelRealtimeRecord record) {
  return models::Tag{.id = std::move(record.id),
                     .name = std::move(record.name),
                     .description = std::move(record.description),
                     .color = std::move(record.color),
                     .icon = std::move(record.icon)};
}

models::Workspace to_workspace(LabelRealtimeRecord record) {
  return models::Workspace{.id = std::move(record.id),
                           .name = std::move(record.name),
                           .description = std::move(record.description),
                           .color = std::move(record.color),
                           .icon = std::move(record.icon)};
}

models::Team to_team(TeamRealtimeRecord record, const platform::Clock& clock) {
  models::Team team;
  team.id = std::move(record.id);
  team.name = std::move(record.name);
  team.description = std::move(record.description);
  team.owner_id = std::move(record.owner_id);
  team.created_at = date_formatting::model_date_or_now(record.created_at, clock);
  team.updated_at = date_formatting::model_date_or_now(record.updated_at, clock);
  return team;
}

std::expected<models::TeamInvitation, models::MarblewickError> to_team_invitation(TeamInvitationRealtimeRecord record,
                                                                                  const platform::Clock& clock) {
  // Both lookups come before any text is moved out, so the errors can quote the record. With role
  // "guest" and status "lost", only "Unknown team role: guest" is reported, as the first failure
  // returns.
  const auto role = looked_up(roles, record.role);
  if (!role) {
    return std::unexpected(models::MarblewickError{.kind = models::MarblewickErrorKind::validation,
                                                   .payload = "Unknown team role: " + record.role});
  }
  const auto status = looked_up(statuses, record.status);
  if (!status) {
    return std::unexpected(models::MarblewickError{.kind = models::MarblewickErrorKind::validation,
                                                   .payload = "Unknown invitation status: " + record.status});
  }
  models::TeamInvitation invitation;
  invitation.id = std::move(record.id);
  invitation.team_id = std::move(record.team_id);
  invitation.email = std::move(record.email);
  invitation.invited_by = std::move(record.invited_by);
  invitation.role = *role;
  invitation.status = *status;
  invitation.expires_at = date_formatting::model_date_or_now(record.expires_at, clock);
  invitation.created_at = date_formatting::model_date_or_now(record.created_at, clock);
  // An invitation without an answer keeps the model's default here; falling back to the present
  // would make it look answered. Only a time that is there but unreadable becomes now.
  if (record.responded_at) invitation.responded_at = date_formatting::model_date_or_now(*record.responded_at, clock);
  return invitation;
}

}  // namespace mw::services::realtime
