#pragma once

// The rows of the user's sixteen tables as the change feed delivers them.
//
// Plain values, only decoded and printed: every text stays exactly what the
// row carried (ids, timestamps, names, bodies, paths, roles and states are
// neither checked nor normalised), version numbers are signed 64-bit. Keys
// that name no field are skipped. The invitation token is a secret: its
// debug form shows only whether one is there.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/data/json/describe.hpp"
#include "core/security/secret_string.hpp"

namespace mw::supabase::realtime {

// ---- notes, versions, conflicts, directories ----

struct NoteRecord {
  std::string id;
  std::string directory_id;
  std::string user_id;
  std::string name;
  std::optional<std::string> content;
  std::int64_t version_number = 0;
  std::optional<std::string> last_device_id;
  bool is_encrypted = false;
  std::optional<std::int64_t> encryption_version;
  std::string origin;
  std::optional<std::string> alias;
  std::string created_at;
  std::string updated_at;
  // Set when the note was removed: removal is an update of this column.
  std::optional<std::string> deleted_at;
  // The pin and the sync flag, for a consumer that follows them; rows and
  // array forms without them still read.
  std::optional<bool> is_pinned;
  std::optional<bool> sync;
};
MW_RECORD(NoteRecord, MW_FIELD(id), MW_FIELD(directory_id), MW_FIELD(user_id), MW_FIELD(name), MW_FIELD(content),
          MW_FIELD(version_number), MW_FIELD(last_device_id), MW_FIELD(is_encrypted), MW_FIELD(encryption_version),
          MW_FIELD(origin), MW_FIELD(alias), MW_FIELD(created_at), MW_FIELD(updated_at), MW_FIELD(deleted_at),
          MW_FIELD(is_pinned, json::defaulted | json::skip_if_none),
          MW_FIELD(sync, json::defaulted | json::skip_if_none));

struct NoteVersionRecord {
  std::string id;
  std::string note_id;
  std::string user_id;
  std::int64_t version_number = 0;
  std::string content;
  std::optional<std::string> device_id;
  std::string created_at;
  // The note version whose text the snapshot holds; absent when unknown.
  std::optional<std::int64_t> note_version;
};
MW_RECORD(NoteVersionRecord, MW_FIELD(id), MW_FIELD(note_id), MW_FIELD(user_id), MW_FIELD(version_number),
          MW_FIELD(content), MW_FIELD(device_id), MW_FIELD(created_at), MW_FIELD(note_version));

struct ConflictRecord {
  std::string id;
  std::string note_id;
  std::string user_id;
  std::int64_t base_version = 0;
  std::int64_t local_version = 0;
  std::int64_t remote_version = 0;
  std::string base_content;
  std::string local_content;
  std::string remote_content;
  std::optional<std::string> local_device_id;
  std::optional<std::string> remote_device_id;
  std::optional<std::string> conflict_path;
  bool resolved = false;
  std::optional<std::string> resolution;
  std::string created_at;
  std::optional<std::string> resolved_at;
};
MW_RECORD(ConflictRecord, MW_FIELD(id), MW_FIELD(note_id), MW_FIELD(user_id), MW_FIELD(base_version),
          MW_FIELD(local_version), MW_FIELD(remote_version), MW_FIELD(base_content), MW_FIELD(local_content),
          MW_FIELD(remote_content), MW_FIELD(local_device_id), MW_FIELD(remote_device_id), MW_FIELD(conflict_path),
          MW_FIELD(resolved), MW_FIELD(resolution), MW_FIELD(created_at), MW_FIELD(resolved_at));

struct DirectoryRecord {
  std::string id;
  std::string parent_id;  // "root" for the user's top directory
  std::string user_id;
  std::string name;
  std::string created_at;
  std::string updated_at;
  // Removal is an update of this column; rows without it still read.
  std::optional<std::string> deleted_at;
};
MW_RECORD(DirectoryRecord, MW_FIELD(id), MW_FIELD(parent_id), MW_FIELD(user_id), MW_FIELD(name),
          MW_FIELD(created_at), MW_FIELD(updated_at), MW_FIELD(deleted_at, json::defaulted | json::skip_if_none));

// ---- tags, workspaces and their note links ----

struct TagRecord {
  std::string id;
  std::string user_id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;
  std::string created_at;
  std::string updated_at;
};
MW_RECORD(TagRecord, MW_FIELD(id), MW_FIELD(user_id), MW_FIELD(name), MW_FIELD(description), MW_FIELD(color),
          MW_FIELD(icon), MW_FIELD(created_at), MW_FIELD(updated_at));

// A tag's shape under its own name.
struct WorkspaceRecord : TagRecord {};
MW_RECORD(WorkspaceRecord, MW_FIELD(id), MW_FIELD(user_id), MW_FIELD(name), MW_FIELD(description), MW_FIELD(color),
          MW_FIELD(icon), MW_FIELD(created_at), MW_FIELD(updated_at));

struct NoteTagRecord {
  std::string note_id;
  std::string tag_id;
  std::string assigned_at;
  std::optional<std::string> deleted_at;
};
MW_RECORD(NoteTagRecord, MW_FIELD(note_id), MW_FIELD(tag_id), MW_FIELD(assigned_at),
          MW_FIELD(deleted_at, json::defaulted | json::skip_if_none));

struct NoteWorkspaceRecord {
  std::string note_id;
  std::string workspace_id;
  std::string assigned_at;
  std::optional<std::string> deleted_at;
};
MW_RECORD(NoteWorkspaceRecord, MW_FIELD(note_id), MW_FIELD(workspace_id), MW_FIELD(assigned_at),
          MW_FIELD(deleted_at, json::defaulted | json::skip_if_none));

// ---- devices, device paths, file mirrors ----

struct DeviceRecord {
  std::string id;
  std::string user_id;
  std::string name;
  std::string platform;
  std::string last_seen;
  std::string created_at;
};
MW_RECORD(DeviceRecord, MW_FIELD(id), MW_FIELD(user_id), MW_FIELD(name), MW_FIELD(platform), MW_FIELD(last_seen),
          MW_FIELD(created_at));

struct DeviceNoteMappingRecord {
  std::string device_id;
  std::string note_id;
  std::string local_path;
  std::string last_synced;
};
MW_RECORD(DeviceNoteMappingRecord, MW_FIELD(device_id), MW_FIELD(note_id), MW_FIELD(local_path),
          MW_FIELD(last_synced));

struct FileMirrorRecord {
  std::string id;
  std::string user_id;
  std::string source_path;
  std::string target_path;
  bool enabled = false;
  std::optional<std::string> last_synced;
  std::optional<std::string> last_error;
  std::string created_at;
  std::string updated_at;
};
MW_RECORD(FileMirrorRecord, MW_FIELD(id), MW_FIELD(user_id), MW_FIELD(source_path), MW_FIELD(target_path),
          MW_FIELD(enabled), MW_FIELD(last_synced), MW_FIELD(last_error), MW_FIELD(created_at),
          MW_FIELD(updated_at));

// ---- teams, members, invitations, shared workspaces ----

struct TeamRecord {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::string owner_id;
  std::string created_at;
  std::string updated_at;
};
MW_RECORD(TeamRecord, MW_FIELD(id), MW_FIELD(name), MW_FIELD(description), MW_FIELD(owner_id),
          MW_FIELD(created_at), MW_FIELD(updated_at));

struct TeamMemberRecord {
  std::string team_id;
  std::string user_id;
  std::string role;  // as the row stores it, any text
  std::string joined_at;
};
MW_RECORD(TeamMemberRecord, MW_FIELD(team_id), MW_FIELD(user_id), MW_FIELD(role), MW_FIELD(joined_at));

struct TeamInvitationRecord {
  std::string id;
  std::string team_id;
  std::string email;
  // Shown as Some(<redacted>) or None, never its value.
  std::optional<SecretString> token;
  std::optional<std::string> invited_by;
  std::string role;
  std::string status;  // as the row stores it, any text
  std::string expires_at;
  std::string created_at;
  std::optional<std::string> responded_at;
};
MW_RECORD(TeamInvitationRecord, MW_FIELD(id), MW_FIELD(team_id), MW_FIELD(email), MW_FIELD(token),
          MW_FIELD(invited_by), MW_FIELD(role), MW_FIELD(status), MW_FIELD(expires_at), MW_FIELD(created_at),
          MW_FIELD(responded_at));

struct SharedWorkspaceRecord {
  std::string id;
  std::string team_id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;
  std::optional<std::string> created_by;
  std::string created_at;
  std::string updated_at;
};
MW_RECORD(SharedWorkspaceRecord, MW_FIELD(id), MW_FIELD(team_id), MW_FIELD(name), MW_FIELD(description),
          MW_FIELD(color), MW_FIELD(icon), MW_FIELD(created_by), MW_FIELD(created_at), MW_FIELD(updated_at));

struct SharedWorkspaceNoteRecord {
  std::string workspace_id;
  std::string note_id;
  std::optional<std::string> added_by;
  std::string added_at;
};
MW_RECORD(SharedWorkspaceNoteRecord, MW_FIELD(workspace_id), MW_FIELD(note_id), MW_FIELD(added_by),
          MW_FIELD(added_at));

// ---- keys ----

// The key columns of a table's rows: what an old image holds at least when
// the table does not send full old rows.
namespace keys {
inline constexpr std::string_view id[] = {"id"};
inline constexpr std::string_view note_tag[] = {"note_id", "tag_id"};
inline constexpr std::string_view note_workspace[] = {"note_id", "workspace_id"};
inline constexpr std::string_view device_note[] = {"device_id", "note_id"};
inline constexpr std::string_view team_member[] = {"team_id", "user_id"};
inline constexpr std::string_view shared_note[] = {"workspace_id", "note_id"};
}  // namespace keys

template <class R>
inline constexpr std::span<const std::string_view> key_columns = keys::id;
template <>
inline constexpr std::span<const std::string_view> key_columns<NoteTagRecord> = keys::note_tag;
template <>
inline constexpr std::span<const std::string_view> key_columns<NoteWorkspaceRecord> = keys::note_workspace;
template <>
inline constexpr std::span<const std::string_view> key_columns<DeviceNoteMappingRecord> = keys::device_note;
template <>
inline constexpr std::span<const std::string_view> key_columns<TeamMemberRecord> = keys::team_member;
template <>
inline constexpr std::span<const std::string_view> key_columns<SharedWorkspaceNoteRecord> = keys::shared_note;

}  // namespace mw::supabase::realtime
