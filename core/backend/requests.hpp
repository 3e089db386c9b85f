#pragma once

// One request record per asynchronous back-end operation, named after the
// operation's wire variant (`FetchDirectory` for `fetch_directory`), with the
// operation's parameters as fields and its answer as `Result`. Requests with
// parameters have the JSON form of their "data" object.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/data/records.hpp"

namespace mw {

// A note's id with its current version number.
using NoteIdVersion = std::pair<std::string, std::int64_t>;

}  // namespace mw

namespace mw::ops {

// records whether a note's stored content is encrypted, and with which encryption version; has a default body
struct SetNoteEncryptionStatus {
  using Result = void;
  std::string note_id;
  bool is_encrypted = false;
  std::optional<std::int64_t> encryption_version;

  bool operator==(const SetNoteEncryptionStatus&) const = default;
};
MW_RECORD_NAMED(SetNoteEncryptionStatus, "variant ProxyRequest::SetNoteEncryptionStatus",
                MW_FIELD(note_id),
                MW_FIELD(is_encrypted),
                MW_FIELD(encryption_version));

// one directory
struct FetchDirectory {
  using Result = Directory;
  std::string directory_id;

  bool operator==(const FetchDirectory&) const = default;
};
MW_RECORD_NAMED(FetchDirectory, "variant ProxyRequest::FetchDirectory",
                MW_FIELD(directory_id));

// the child directories of a directory
struct FetchDirectories {
  using Result = std::vector<Directory>;
  std::string parent_id;

  bool operator==(const FetchDirectories&) const = default;
};
MW_RECORD_NAMED(FetchDirectories, "variant ProxyRequest::FetchDirectories",
                MW_FIELD(parent_id));

// creates a directory under a parent and answers it
struct AddDirectory {
  using Result = Directory;
  std::string parent_id;
  std::string name;

  bool operator==(const AddDirectory&) const = default;
};
MW_RECORD_NAMED(AddDirectory, "variant ProxyRequest::AddDirectory",
                MW_FIELD(parent_id),
                MW_FIELD(name));

// removes a directory
struct RemoveDirectory {
  using Result = void;
  std::string directory_id;

  bool operator==(const RemoveDirectory&) const = default;
};
MW_RECORD_NAMED(RemoveDirectory, "variant ProxyRequest::RemoveDirectory",
                MW_FIELD(directory_id));

// gives a directory another parent
struct MoveDirectory {
  using Result = void;
  std::string directory_id;
  std::string parent_id;

  bool operator==(const MoveDirectory&) const = default;
};
MW_RECORD_NAMED(MoveDirectory, "variant ProxyRequest::MoveDirectory",
                MW_FIELD(directory_id),
                MW_FIELD(parent_id));

// renames a directory
struct RenameDirectory {
  using Result = void;
  std::string directory_id;
  std::string name;

  bool operator==(const RenameDirectory&) const = default;
};
MW_RECORD_NAMED(RenameDirectory, "variant ProxyRequest::RenameDirectory",
                MW_FIELD(directory_id),
                MW_FIELD(name));

// the notes of a directory
struct FetchNotes {
  using Result = std::vector<Note>;
  std::string directory_id;

  bool operator==(const FetchNotes&) const = default;
};
MW_RECORD_NAMED(FetchNotes, "variant ProxyRequest::FetchNotes",
                MW_FIELD(directory_id));

// a note's content
struct FetchNoteContent {
  using Result = std::string;
  std::string note_id;

  bool operator==(const FetchNoteContent&) const = default;
};
MW_RECORD_NAMED(FetchNoteContent, "variant ProxyRequest::FetchNoteContent",
                MW_FIELD(note_id));

// creates a note with a new id
struct AddNote {
  using Result = Note;
  std::string directory_id;
  std::string name;

  bool operator==(const AddNote&) const = default;
};
MW_RECORD_NAMED(AddNote, "variant ProxyRequest::AddNote",
                MW_FIELD(directory_id),
                MW_FIELD(name));

// creates a note under an id that the caller chose
struct AddNoteWithId {
  using Result = Note;
  std::string note_id;
  std::string directory_id;
  std::string name;
  NoteOrigin origin = NoteOrigin::Created;
  std::int64_t sort_order = 0;

  bool operator==(const AddNoteWithId&) const = default;
};
MW_RECORD_NAMED(AddNoteWithId, "variant ProxyRequest::AddNoteWithId",
                MW_FIELD(note_id),
                MW_FIELD(directory_id),
                MW_FIELD(name),
                MW_FIELD(origin),
                MW_FIELD(sort_order));

// removes a note with everything attached to it
struct RemoveNote {
  using Result = void;
  std::string note_id;

  bool operator==(const RemoveNote&) const = default;
};
MW_RECORD_NAMED(RemoveNote, "variant ProxyRequest::RemoveNote",
                MW_FIELD(note_id));

// renames a note
struct RenameNote {
  using Result = void;
  std::string note_id;
  std::string name;

  bool operator==(const RenameNote&) const = default;
};
MW_RECORD_NAMED(RenameNote, "variant ProxyRequest::RenameNote",
                MW_FIELD(note_id),
                MW_FIELD(name));

// replaces a note's content without a version check
struct UpdateNoteContent {
  using Result = void;
  std::string note_id;
  std::string content;

  bool operator==(const UpdateNoteContent&) const = default;
};
MW_RECORD_NAMED(UpdateNoteContent, "variant ProxyRequest::UpdateNoteContent",
                MW_FIELD(note_id),
                MW_FIELD(content));

// moves a note to another directory
struct MoveNote {
  using Result = void;
  std::string note_id;
  std::string directory_id;

  bool operator==(const MoveNote&) const = default;
};
MW_RECORD_NAMED(MoveNote, "variant ProxyRequest::MoveNote",
                MW_FIELD(note_id),
                MW_FIELD(directory_id));

// sets a note's position among its siblings
struct ReorderNote {
  using Result = void;
  std::string note_id;
  std::int64_t sort_order = 0;

  bool operator==(const ReorderNote&) const = default;
};
MW_RECORD_NAMED(ReorderNote, "variant ProxyRequest::ReorderNote",
                MW_FIELD(note_id),
                MW_FIELD(sort_order));

// sets a directory's position among its siblings
struct ReorderDirectory {
  using Result = void;
  std::string directory_id;
  std::int64_t sort_order = 0;

  bool operator==(const ReorderDirectory&) const = default;
};
MW_RECORD_NAMED(ReorderDirectory, "variant ProxyRequest::ReorderDirectory",
                MW_FIELD(directory_id),
                MW_FIELD(sort_order));

// sets or, when absent, clears a note's alias
struct UpdateNoteAlias {
  using Result = void;
  std::string note_id;
  std::optional<std::string> alias;

  bool operator==(const UpdateNoteAlias&) const = default;
};
MW_RECORD_NAMED(UpdateNoteAlias, "variant ProxyRequest::UpdateNoteAlias",
                MW_FIELD(note_id),
                MW_FIELD(alias));

// flips a note's pin and answers the new state
struct ToggleNotePin {
  using Result = bool;
  std::string note_id;

  bool operator==(const ToggleNotePin&) const = default;
};
MW_RECORD_NAMED(ToggleNotePin, "variant ProxyRequest::ToggleNotePin",
                MW_FIELD(note_id));

// whether the note takes part in cloud sync
struct GetNoteSync {
  using Result = bool;
  std::string note_id;

  bool operator==(const GetNoteSync&) const = default;
};
MW_RECORD_NAMED(GetNoteSync, "variant ProxyRequest::GetNoteSync",
                MW_FIELD(note_id));

// switches cloud sync of a note on or off
struct SetNoteSync {
  using Result = void;
  std::string note_id;
  bool sync = false;

  bool operator==(const SetNoteSync&) const = default;
};
MW_RECORD_NAMED(SetNoteSync, "variant ProxyRequest::SetNoteSync",
                MW_FIELD(note_id),
                MW_FIELD(sync));

// appends an entry to the back end's own log
struct Log {
  using Result = void;
  std::string category;
  std::string message;

  bool operator==(const Log&) const = default;
};
MW_RECORD_NAMED(Log, "variant ProxyRequest::Log",
                MW_FIELD(category),
                MW_FIELD(message));

// all tags
struct FetchTags {
  using Result = std::vector<TagData>;

  bool operator==(const FetchTags&) const = default;
};

// one tag
struct FetchTag {
  using Result = TagData;
  std::string tag_id;

  bool operator==(const FetchTag&) const = default;
};
MW_RECORD_NAMED(FetchTag, "variant ProxyRequest::FetchTag",
                MW_FIELD(tag_id));

// creates a tag and answers it
struct AddTag {
  using Result = TagData;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;

  bool operator==(const AddTag&) const = default;
};
MW_RECORD_NAMED(AddTag, "variant ProxyRequest::AddTag",
                MW_FIELD(name),
                MW_FIELD(description),
                MW_FIELD(color),
                MW_FIELD(icon));

// changes the fields that are given (an absent field keeps its value) and answers the tag
struct UpdateTag {
  using Result = TagData;
  std::string tag_id;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;

  bool operator==(const UpdateTag&) const = default;
};
MW_RECORD_NAMED(UpdateTag, "variant ProxyRequest::UpdateTag",
                MW_FIELD(tag_id),
                MW_FIELD(name),
                MW_FIELD(description),
                MW_FIELD(color),
                MW_FIELD(icon));

// removes a tag
struct RemoveTag {
  using Result = void;
  std::string tag_id;

  bool operator==(const RemoveTag&) const = default;
};
MW_RECORD_NAMED(RemoveTag, "variant ProxyRequest::RemoveTag",
                MW_FIELD(tag_id));

// all workspaces
struct FetchWorkspaces {
  using Result = std::vector<WorkspaceData>;

  bool operator==(const FetchWorkspaces&) const = default;
};

// one workspace
struct FetchWorkspace {
  using Result = WorkspaceData;
  std::string workspace_id;

  bool operator==(const FetchWorkspace&) const = default;
};
MW_RECORD_NAMED(FetchWorkspace, "variant ProxyRequest::FetchWorkspace",
                MW_FIELD(workspace_id));

// creates a workspace
struct AddWorkspace {
  using Result = WorkspaceData;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;

  bool operator==(const AddWorkspace&) const = default;
};
MW_RECORD_NAMED(AddWorkspace, "variant ProxyRequest::AddWorkspace",
                MW_FIELD(name),
                MW_FIELD(description),
                MW_FIELD(color),
                MW_FIELD(icon));

// changes the fields that are given
struct UpdateWorkspace {
  using Result = WorkspaceData;
  std::string workspace_id;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;

  bool operator==(const UpdateWorkspace&) const = default;
};
MW_RECORD_NAMED(UpdateWorkspace, "variant ProxyRequest::UpdateWorkspace",
                MW_FIELD(workspace_id),
                MW_FIELD(name),
                MW_FIELD(description),
                MW_FIELD(color),
                MW_FIELD(icon));

// removes a workspace
struct RemoveWorkspace {
  using Result = void;
  std::string workspace_id;

  bool operator==(const RemoveWorkspace&) const = default;
};
MW_RECORD_NAMED(RemoveWorkspace, "variant ProxyRequest::RemoveWorkspace",
                MW_FIELD(workspace_id));

// the tags of one note
struct FetchNoteTags {
  using Result = std::vector<TagData>;
  std::string note_id;

  bool operator==(const FetchNoteTags&) const = default;
};
MW_RECORD_NAMED(FetchNoteTags, "variant ProxyRequest::FetchNoteTags",
                MW_FIELD(note_id));

// tags a note
struct AddNoteTag {
  using Result = void;
  std::string note_id;
  std::string tag_id;

  bool operator==(const AddNoteTag&) const = default;
};
MW_RECORD_NAMED(AddNoteTag, "variant ProxyRequest::AddNoteTag",
                MW_FIELD(note_id),
                MW_FIELD(tag_id));

// untags a note
struct RemoveNoteTag {
  using Result = void;
  std::string note_id;
  std::string tag_id;

  bool operator==(const RemoveNoteTag&) const = default;
};
MW_RECORD_NAMED(RemoveNoteTag, "variant ProxyRequest::RemoveNoteTag",
                MW_FIELD(note_id),
                MW_FIELD(tag_id));

// the workspaces of one note
struct FetchNoteWorkspaces {
  using Result = std::vector<WorkspaceData>;
  std::string note_id;

  bool operator==(const FetchNoteWorkspaces&) const = default;
};
MW_RECORD_NAMED(FetchNoteWorkspaces, "variant ProxyRequest::FetchNoteWorkspaces",
                MW_FIELD(note_id));

// puts a note into a workspace
struct AddNoteWorkspace {
  using Result = void;
  std::string note_id;
  std::string workspace_id;

  bool operator==(const AddNoteWorkspace&) const = default;
};
MW_RECORD_NAMED(AddNoteWorkspace, "variant ProxyRequest::AddNoteWorkspace",
                MW_FIELD(note_id),
                MW_FIELD(workspace_id));

// takes a note out of a workspace
struct RemoveNoteWorkspace {
  using Result = void;
  std::string note_id;
  std::string workspace_id;

  bool operator==(const RemoveNoteWorkspace&) const = default;
};
MW_RECORD_NAMED(RemoveNoteWorkspace, "variant ProxyRequest::RemoveNoteWorkspace",
                MW_FIELD(note_id),
                MW_FIELD(workspace_id));

// the tags of every note at once
struct FetchAllNoteTags {
  using Result = std::map<std::string, std::vector<TagData>>;

  bool operator==(const FetchAllNoteTags&) const = default;
};

// the workspaces of every note at once
struct FetchAllNoteWorkspaces {
  using Result = std::map<std::string, std::vector<WorkspaceData>>;

  bool operator==(const FetchAllNoteWorkspaces&) const = default;
};

// the notes that carry a tag
struct FetchNotesByTag {
  using Result = std::vector<Note>;
  std::string tag_id;

  bool operator==(const FetchNotesByTag&) const = default;
};
MW_RECORD_NAMED(FetchNotesByTag, "variant ProxyRequest::FetchNotesByTag",
                MW_FIELD(tag_id));

// the notes in a workspace
struct FetchNotesByWorkspace {
  using Result = std::vector<Note>;
  std::string workspace_id;

  bool operator==(const FetchNotesByWorkspace&) const = default;
};
MW_RECORD_NAMED(FetchNotesByWorkspace, "variant ProxyRequest::FetchNotesByWorkspace",
                MW_FIELD(workspace_id));

// a note's snapshots, without their content
struct FetchNoteVersions {
  using Result = std::vector<NoteVersionInfo>;
  std::string note_id;

  bool operator==(const FetchNoteVersions&) const = default;
};
MW_RECORD_NAMED(FetchNoteVersions, "variant ProxyRequest::FetchNoteVersions",
                MW_FIELD(note_id));

// the current version number of every note; has a default body
struct FetchAllNoteIdVersions {
  using Result = std::vector<NoteIdVersion>;

  bool operator==(const FetchAllNoteIdVersions&) const = default;
};

// one snapshot with its content
struct FetchNoteVersion {
  using Result = NoteVersion;
  std::string note_id;
  std::int64_t version_number = 0;

  bool operator==(const FetchNoteVersion&) const = default;
};
MW_RECORD_NAMED(FetchNoteVersion, "variant ProxyRequest::FetchNoteVersion",
                MW_FIELD(note_id),
                MW_FIELD(version_number));

// makes a snapshot's content the note's content again
struct RestoreNoteVersion {
  using Result = NoteVersion;
  std::string note_id;
  std::int64_t version_number = 0;

  bool operator==(const RestoreNoteVersion&) const = default;
};
MW_RECORD_NAMED(RestoreNoteVersion, "variant ProxyRequest::RestoreNoteVersion",
                MW_FIELD(note_id),
                MW_FIELD(version_number));

// line diff between two snapshots
struct DiffNoteVersions {
  using Result = VersionDiff;
  std::string note_id;
  std::int64_t from_version = 0;
  std::int64_t to_version = 0;

  bool operator==(const DiffNoteVersions&) const = default;
};
MW_RECORD_NAMED(DiffNoteVersions, "variant ProxyRequest::DiffNoteVersions",
                MW_FIELD(note_id),
                MW_FIELD(from_version),
                MW_FIELD(to_version));

// stores a snapshot of the given content
struct CreateNoteVersion {
  using Result = NoteVersion;
  std::string note_id;
  std::string content;
  std::optional<std::string> device_id;

  bool operator==(const CreateNoteVersion&) const = default;
};
MW_RECORD_NAMED(CreateNoteVersion, "variant ProxyRequest::CreateNoteVersion",
                MW_FIELD(note_id),
                MW_FIELD(content),
                MW_FIELD(device_id));

// registers a device, or refreshes an existing registration, and answers its record
struct RegisterDevice {
  using Result = DeviceData;
  std::string name;
  std::string platform;

  bool operator==(const RegisterDevice&) const = default;
};
MW_RECORD_NAMED(RegisterDevice, "variant ProxyRequest::RegisterDevice",
                MW_FIELD(name),
                MW_FIELD(platform));

// one device
struct FetchDevice {
  using Result = DeviceData;
  std::string device_id;

  bool operator==(const FetchDevice&) const = default;
};
MW_RECORD_NAMED(FetchDevice, "variant ProxyRequest::FetchDevice",
                MW_FIELD(device_id));

// all registered devices
struct FetchDevices {
  using Result = std::vector<DeviceData>;

  bool operator==(const FetchDevices&) const = default;
};

// marks the device as seen now
struct TouchDevice {
  using Result = void;
  std::string device_id;

  bool operator==(const TouchDevice&) const = default;
};
MW_RECORD_NAMED(TouchDevice, "variant ProxyRequest::TouchDevice",
                MW_FIELD(device_id));

// unregisters a device
struct RemoveDevice {
  using Result = void;
  std::string device_id;

  bool operator==(const RemoveDevice&) const = default;
};
MW_RECORD_NAMED(RemoveDevice, "variant ProxyRequest::RemoveDevice",
                MW_FIELD(device_id));

// the note paths of a device
struct FetchDeviceMappings {
  using Result = std::vector<NoteMapping>;
  std::string device_id;

  bool operator==(const FetchDeviceMappings&) const = default;
};
MW_RECORD_NAMED(FetchDeviceMappings, "variant ProxyRequest::FetchDeviceMappings",
                MW_FIELD(device_id));

// a note's path on a device
struct FetchNotePath {
  using Result = std::optional<std::string>;
  std::string device_id;
  std::string note_id;

  bool operator==(const FetchNotePath&) const = default;
};
MW_RECORD_NAMED(FetchNotePath, "variant ProxyRequest::FetchNotePath",
                MW_FIELD(device_id),
                MW_FIELD(note_id));

// records a note's path on a device
struct SetNotePath {
  using Result = void;
  std::string device_id;
  std::string note_id;
  std::string local_path;

  bool operator==(const SetNotePath&) const = default;
};
MW_RECORD_NAMED(SetNotePath, "variant ProxyRequest::SetNotePath",
                MW_FIELD(device_id),
                MW_FIELD(note_id),
                MW_FIELD(local_path));

// forgets a note's path on a device
struct RemoveNotePath {
  using Result = void;
  std::string device_id;
  std::string note_id;

  bool operator==(const RemoveNotePath&) const = default;
};
MW_RECORD_NAMED(RemoveNotePath, "variant ProxyRequest::RemoveNotePath",
                MW_FIELD(device_id),
                MW_FIELD(note_id));

// the notes that have a path on a device
struct FetchNotesOnDevice {
  using Result = std::vector<Note>;
  std::string device_id;

  bool operator==(const FetchNotesOnDevice&) const = default;
};
MW_RECORD_NAMED(FetchNotesOnDevice, "variant ProxyRequest::FetchNotesOnDevice",
                MW_FIELD(device_id));

// creates a one-way mirror of a file
struct CreateMirror {
  using Result = FileMirror;
  std::string source_path;
  std::string target_path;

  bool operator==(const CreateMirror&) const = default;
};
MW_RECORD_NAMED(CreateMirror, "variant ProxyRequest::CreateMirror",
                MW_FIELD(source_path),
                MW_FIELD(target_path));

// all mirrors
struct FetchMirrors {
  using Result = std::vector<FileMirror>;

  bool operator==(const FetchMirrors&) const = default;
};

// the mirrors of one source file
struct FetchSourceMirrors {
  using Result = std::vector<FileMirror>;
  std::string source_path;

  bool operator==(const FetchSourceMirrors&) const = default;
};
MW_RECORD_NAMED(FetchSourceMirrors, "variant ProxyRequest::FetchSourceMirrors",
                MW_FIELD(source_path));

// one mirror
struct FetchMirror {
  using Result = FileMirror;
  std::string mirror_id;

  bool operator==(const FetchMirror&) const = default;
};
MW_RECORD_NAMED(FetchMirror, "variant ProxyRequest::FetchMirror",
                MW_FIELD(mirror_id));

// changes the fields that are given and answers the mirror
struct UpdateMirror {
  using Result = FileMirror;
  std::string mirror_id;
  std::optional<bool> enabled;
  std::optional<std::string> target_path;

  bool operator==(const UpdateMirror&) const = default;
};
MW_RECORD_NAMED(UpdateMirror, "variant ProxyRequest::UpdateMirror",
                MW_FIELD(mirror_id),
                MW_FIELD(enabled),
                MW_FIELD(target_path));

// removes a mirror and, when asked, its target file
struct RemoveMirror {
  using Result = void;
  std::string mirror_id;
  bool delete_target = false;

  bool operator==(const RemoveMirror&) const = default;
};
MW_RECORD_NAMED(RemoveMirror, "variant ProxyRequest::RemoveMirror",
                MW_FIELD(mirror_id),
                MW_FIELD(delete_target));

// copies one mirror now
struct SyncMirror {
  using Result = MirrorSyncResult;
  std::string mirror_id;

  bool operator==(const SyncMirror&) const = default;
};
MW_RECORD_NAMED(SyncMirror, "variant ProxyRequest::SyncMirror",
                MW_FIELD(mirror_id));

// copies every mirror of one source file
struct SyncSourceMirrors {
  using Result = std::vector<MirrorSyncResult>;
  std::string source_path;

  bool operator==(const SyncSourceMirrors&) const = default;
};
MW_RECORD_NAMED(SyncSourceMirrors, "variant ProxyRequest::SyncSourceMirrors",
                MW_FIELD(source_path));

// copies every mirror
struct SyncAllMirrors {
  using Result = std::vector<MirrorSyncResult>;

  bool operator==(const SyncAllMirrors&) const = default;
};

// whether a path is a mirror source, a mirror target or neither
struct GetMirrorStatusForPath {
  using Result = MirrorPathStatus;
  std::string path;

  bool operator==(const GetMirrorStatusForPath&) const = default;
};
MW_RECORD_NAMED(GetMirrorStatusForPath, "variant ProxyRequest::GetMirrorStatusForPath",
                MW_FIELD(path));

// everything changed or deleted after that time
struct SyncSince {
  using Result = SyncDelta;
  std::string since;

  bool operator==(const SyncSince&) const = default;
};
MW_RECORD_NAMED(SyncSince, "variant ProxyRequest::SyncSince",
                MW_FIELD(since));

// the time of the last delta sync as remembered by this back end object
struct LastSyncAt {
  using Result = std::optional<std::string>;

  bool operator==(const LastSyncAt&) const = default;
};

// remembers that time
struct SetLastSyncAt {
  using Result = void;
  std::string timestamp;

  bool operator==(const SetLastSyncAt&) const = default;
};
MW_RECORD_NAMED(SetLastSyncAt, "variant ProxyRequest::SetLastSyncAt",
                MW_FIELD(timestamp));

// replaces the content only if the stored version number equals expected_version; otherwise answers a conflict
struct UpdateNoteContentVersioned {
  using Result = UpdateResult;
  std::string note_id;
  std::string content;
  std::int64_t expected_version = 0;
  std::optional<std::string> content_hash;

  bool operator==(const UpdateNoteContentVersioned&) const = default;
};
MW_RECORD_NAMED(UpdateNoteContentVersioned, "variant ProxyRequest::UpdateNoteContentVersioned",
                MW_FIELD(note_id),
                MW_FIELD(content),
                MW_FIELD(expected_version),
                MW_FIELD(content_hash, json::not_on_wire));

// all open conflicts
struct FetchUnresolvedConflicts {
  using Result = std::vector<ConflictInfo>;

  bool operator==(const FetchUnresolvedConflicts&) const = default;
};

// the conflicts of one note
struct FetchNoteConflicts {
  using Result = std::vector<ConflictInfo>;
  std::string note_id;

  bool operator==(const FetchNoteConflicts&) const = default;
};
MW_RECORD_NAMED(FetchNoteConflicts, "variant ProxyRequest::FetchNoteConflicts",
                MW_FIELD(note_id));

// one conflict
struct FetchConflict {
  using Result = ConflictInfo;
  std::string conflict_id;

  bool operator==(const FetchConflict&) const = default;
};
MW_RECORD_NAMED(FetchConflict, "variant ProxyRequest::FetchConflict",
                MW_FIELD(conflict_id));

// resolves a conflict by the given choice
struct ResolveConflict {
  using Result = void;
  std::string conflict_id;
  ConflictResolution resolution = ConflictResolution::KeepLocal;

  bool operator==(const ResolveConflict&) const = default;
};
MW_RECORD_NAMED(ResolveConflict, "variant ProxyRequest::ResolveConflict",
                MW_FIELD(conflict_id),
                MW_FIELD(resolution));

// whether a note has an open conflict
struct HasUnresolvedConflicts {
  using Result = bool;
  std::string note_id;

  bool operator==(const HasUnresolvedConflicts&) const = default;
};
MW_RECORD_NAMED(HasUnresolvedConflicts, "variant ProxyRequest::HasUnresolvedConflicts",
                MW_FIELD(note_id));

// a note's current version number
struct FetchNoteVersionNumber {
  using Result = std::int64_t;
  std::string note_id;

  bool operator==(const FetchNoteVersionNumber&) const = default;
};
MW_RECORD_NAMED(FetchNoteVersionNumber, "variant ProxyRequest::FetchNoteVersionNumber",
                MW_FIELD(note_id));

// creates a team with the signed-in user as its owner
struct CreateTeam {
  using Result = TeamData;
  std::string name;
  std::optional<std::string> description;

  bool operator==(const CreateTeam&) const = default;
};
MW_RECORD_NAMED(CreateTeam, "variant ProxyRequest::CreateTeam",
                MW_FIELD(name),
                MW_FIELD(description));

// one team
struct FetchTeam {
  using Result = TeamData;
  std::string team_id;

  bool operator==(const FetchTeam&) const = default;
};
MW_RECORD_NAMED(FetchTeam, "variant ProxyRequest::FetchTeam",
                MW_FIELD(team_id));

// a team and its members
struct FetchTeamWithMembers {
  using Result = TeamWithMembers;
  std::string team_id;

  bool operator==(const FetchTeamWithMembers&) const = default;
};
MW_RECORD_NAMED(FetchTeamWithMembers, "variant ProxyRequest::FetchTeamWithMembers",
                MW_FIELD(team_id));

// teams of the signed-in user
struct FetchUserTeams {
  using Result = std::vector<TeamData>;

  bool operator==(const FetchUserTeams&) const = default;
};

// changes the fields that are given
struct UpdateTeam {
  using Result = TeamData;
  std::string team_id;
  std::optional<std::string> name;
  std::optional<std::string> description;

  bool operator==(const UpdateTeam&) const = default;
};
MW_RECORD_NAMED(UpdateTeam, "variant ProxyRequest::UpdateTeam",
                MW_FIELD(team_id),
                MW_FIELD(name),
                MW_FIELD(description));

// deletes a team
struct DeleteTeam {
  using Result = void;
  std::string team_id;

  bool operator==(const DeleteTeam&) const = default;
};
MW_RECORD_NAMED(DeleteTeam, "variant ProxyRequest::DeleteTeam",
                MW_FIELD(team_id));

// the members of a team
struct FetchTeamMembers {
  using Result = std::vector<TeamMember>;
  std::string team_id;

  bool operator==(const FetchTeamMembers&) const = default;
};
MW_RECORD_NAMED(FetchTeamMembers, "variant ProxyRequest::FetchTeamMembers",
                MW_FIELD(team_id));

// removes a member
struct RemoveTeamMember {
  using Result = void;
  std::string team_id;
  std::string user_id;

  bool operator==(const RemoveTeamMember&) const = default;
};
MW_RECORD_NAMED(RemoveTeamMember, "variant ProxyRequest::RemoveTeamMember",
                MW_FIELD(team_id),
                MW_FIELD(user_id));

// the signed-in user leaves a team
struct LeaveTeam {
  using Result = void;
  std::string team_id;

  bool operator==(const LeaveTeam&) const = default;
};
MW_RECORD_NAMED(LeaveTeam, "variant ProxyRequest::LeaveTeam",
                MW_FIELD(team_id));

// changes a member's role and answers the membership
struct UpdateMemberRole {
  using Result = TeamMember;
  std::string team_id;
  std::string user_id;
  TeamRole role = TeamRole::Member;

  bool operator==(const UpdateMemberRole&) const = default;
};
MW_RECORD_NAMED(UpdateMemberRole, "variant ProxyRequest::UpdateMemberRole",
                MW_FIELD(team_id),
                MW_FIELD(user_id),
                MW_FIELD(role));

// hands ownership to another member
struct TransferTeamOwnership {
  using Result = void;
  std::string team_id;
  std::string new_owner_id;

  bool operator==(const TransferTeamOwnership&) const = default;
};
MW_RECORD_NAMED(TransferTeamOwnership, "variant ProxyRequest::TransferTeamOwnership",
                MW_FIELD(team_id),
                MW_FIELD(new_owner_id));

// invites an e-mail address, with or without sending a mail
struct InviteToTeam {
  using Result = TeamInvitation;
  std::string team_id;
  std::string email;
  bool send_email = false;

  bool operator==(const InviteToTeam&) const = default;
};
MW_RECORD_NAMED(InviteToTeam, "variant ProxyRequest::InviteToTeam",
                MW_FIELD(team_id),
                MW_FIELD(email),
                MW_FIELD(send_email));

// the invitations a team sent
struct FetchTeamInvitations {
  using Result = std::vector<TeamInvitation>;
  std::string team_id;

  bool operator==(const FetchTeamInvitations&) const = default;
};
MW_RECORD_NAMED(FetchTeamInvitations, "variant ProxyRequest::FetchTeamInvitations",
                MW_FIELD(team_id));

// the invitations addressed to the signed-in user
struct FetchUserInvitations {
  using Result = std::vector<TeamInvitation>;

  bool operator==(const FetchUserInvitations&) const = default;
};

// accepts an invitation by its token
struct AcceptInvitation {
  using Result = InvitationAcceptResult;
  std::string token;

  bool operator==(const AcceptInvitation&) const = default;
};
MW_RECORD_NAMED(AcceptInvitation, "variant ProxyRequest::AcceptInvitation",
                MW_FIELD(token, json::redacted));

// declines an invitation by its token
struct DeclineInvitation {
  using Result = void;
  std::string token;

  bool operator==(const DeclineInvitation&) const = default;
};
MW_RECORD_NAMED(DeclineInvitation, "variant ProxyRequest::DeclineInvitation",
                MW_FIELD(token, json::redacted));

// declines an invitation by its id
struct DeclineInvitationById {
  using Result = void;
  std::string invitation_id;

  bool operator==(const DeclineInvitationById&) const = default;
};
MW_RECORD_NAMED(DeclineInvitationById, "variant ProxyRequest::DeclineInvitationById",
                MW_FIELD(invitation_id));

// withdraws an invitation that a team sent
struct CancelInvitation {
  using Result = void;
  std::string invitation_id;

  bool operator==(const CancelInvitation&) const = default;
};
MW_RECORD_NAMED(CancelInvitation, "variant ProxyRequest::CancelInvitation",
                MW_FIELD(invitation_id));

// creates a workspace shared by a team
struct CreateSharedWorkspace {
  using Result = SharedWorkspaceData;
  std::string team_id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;

  bool operator==(const CreateSharedWorkspace&) const = default;
};
MW_RECORD_NAMED(CreateSharedWorkspace, "variant ProxyRequest::CreateSharedWorkspace",
                MW_FIELD(team_id),
                MW_FIELD(name),
                MW_FIELD(description),
                MW_FIELD(color),
                MW_FIELD(icon));

// one shared workspace
struct FetchSharedWorkspace {
  using Result = SharedWorkspaceData;
  std::string workspace_id;

  bool operator==(const FetchSharedWorkspace&) const = default;
};
MW_RECORD_NAMED(FetchSharedWorkspace, "variant ProxyRequest::FetchSharedWorkspace",
                MW_FIELD(workspace_id));

// the shared workspaces of a team
struct FetchTeamSharedWorkspaces {
  using Result = std::vector<SharedWorkspaceData>;
  std::string team_id;

  bool operator==(const FetchTeamSharedWorkspaces&) const = default;
};
MW_RECORD_NAMED(FetchTeamSharedWorkspaces, "variant ProxyRequest::FetchTeamSharedWorkspaces",
                MW_FIELD(team_id));

// the shared workspaces of all the signed-in user's teams
struct FetchUserSharedWorkspaces {
  using Result = std::vector<SharedWorkspaceData>;

  bool operator==(const FetchUserSharedWorkspaces&) const = default;
};

// changes the fields that are given
struct UpdateSharedWorkspace {
  using Result = SharedWorkspaceData;
  std::string workspace_id;
  std::optional<std::string> name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;

  bool operator==(const UpdateSharedWorkspace&) const = default;
};
MW_RECORD_NAMED(UpdateSharedWorkspace, "variant ProxyRequest::UpdateSharedWorkspace",
                MW_FIELD(workspace_id),
                MW_FIELD(name),
                MW_FIELD(description),
                MW_FIELD(color),
                MW_FIELD(icon));

// deletes a shared workspace
struct DeleteSharedWorkspace {
  using Result = void;
  std::string workspace_id;

  bool operator==(const DeleteSharedWorkspace&) const = default;
};
MW_RECORD_NAMED(DeleteSharedWorkspace, "variant ProxyRequest::DeleteSharedWorkspace",
                MW_FIELD(workspace_id));

// shares a note through the workspace
struct AddNoteToSharedWorkspace {
  using Result = void;
  std::string workspace_id;
  std::string note_id;

  bool operator==(const AddNoteToSharedWorkspace&) const = default;
};
MW_RECORD_NAMED(AddNoteToSharedWorkspace, "variant ProxyRequest::AddNoteToSharedWorkspace",
                MW_FIELD(workspace_id),
                MW_FIELD(note_id));

// stops sharing a note through the workspace
struct RemoveNoteFromSharedWorkspace {
  using Result = void;
  std::string workspace_id;
  std::string note_id;

  bool operator==(const RemoveNoteFromSharedWorkspace&) const = default;
};
MW_RECORD_NAMED(RemoveNoteFromSharedWorkspace, "variant ProxyRequest::RemoveNoteFromSharedWorkspace",
                MW_FIELD(workspace_id),
                MW_FIELD(note_id));

// the notes of a shared workspace
struct FetchSharedWorkspaceNotes {
  using Result = std::vector<Note>;
  std::string workspace_id;

  bool operator==(const FetchSharedWorkspaceNotes&) const = default;
};
MW_RECORD_NAMED(FetchSharedWorkspaceNotes, "variant ProxyRequest::FetchSharedWorkspaceNotes",
                MW_FIELD(workspace_id));

// the shared workspaces that hold a note
struct FetchNoteSharedWorkspaces {
  using Result = std::vector<SharedWorkspaceData>;
  std::string note_id;

  bool operator==(const FetchNoteSharedWorkspaces&) const = default;
};
MW_RECORD_NAMED(FetchNoteSharedWorkspaces, "variant ProxyRequest::FetchNoteSharedWorkspaces",
                MW_FIELD(note_id));

// the newest release for a platform, architecture and channel
struct FetchLatestRelease {
  using Result = std::optional<AppRelease>;
  std::string platform;
  std::optional<std::string> arch;
  std::string channel;

  bool operator==(const FetchLatestRelease&) const = default;
};
MW_RECORD_NAMED(FetchLatestRelease, "variant ProxyRequest::FetchLatestRelease",
                MW_FIELD(platform),
                MW_FIELD(arch),
                MW_FIELD(channel));

// one release by version
struct FetchRelease {
  using Result = std::optional<AppRelease>;
  std::string version;
  std::string platform;

  bool operator==(const FetchRelease&) const = default;
};
MW_RECORD_NAMED(FetchRelease, "variant ProxyRequest::FetchRelease",
                MW_FIELD(version),
                MW_FIELD(platform));

// the installed version recorded for a device
struct FetchDeviceVersion {
  using Result = std::optional<DeviceVersion>;
  std::string device_id;

  bool operator==(const FetchDeviceVersion&) const = default;
};
MW_RECORD_NAMED(FetchDeviceVersion, "variant ProxyRequest::FetchDeviceVersion",
                MW_FIELD(device_id));

// records a device's installed version and channel
struct UpdateDeviceVersion {
  using Result = void;
  std::string device_id;
  std::string version;
  std::string channel;

  bool operator==(const UpdateDeviceVersion&) const = default;
};
MW_RECORD_NAMED(UpdateDeviceVersion, "variant ProxyRequest::UpdateDeviceVersion",
                MW_FIELD(device_id),
                MW_FIELD(version),
                MW_FIELD(channel));

// records that a device looked for updates now
struct RecordUpdateCheck {
  using Result = void;
  std::string device_id;

  bool operator==(const RecordUpdateCheck&) const = default;
};
MW_RECORD_NAMED(RecordUpdateCheck, "variant ProxyRequest::RecordUpdateCheck",
                MW_FIELD(device_id));

// the signed-in user's stored settings
struct FetchUserSettings {
  using Result = std::optional<UserSettingsRecord>;

  bool operator==(const FetchUserSettings&) const = default;
};

// stores the settings and whether settings sync is on
struct SaveUserSettings {
  using Result = void;
  UserSettings settings;
  bool sync_enabled = false;

  bool operator==(const SaveUserSettings&) const = default;
};
MW_RECORD_NAMED(SaveUserSettings, "variant ProxyRequest::SaveUserSettings",
                MW_FIELD(settings),
                MW_FIELD(sync_enabled));

// starts the realtime change feed; has a default body
struct EnableRealtime {
  using Result = void;

  bool operator==(const EnableRealtime&) const = default;
};

// subscribes the feed to changes of all the user's tables; has a default body
struct SubscribeAllUserTables {
  using Result = void;

  bool operator==(const SubscribeAllUserTables&) const = default;
};

}  // namespace mw::ops
