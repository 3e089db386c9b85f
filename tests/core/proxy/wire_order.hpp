/*
 * Holds the request names as plain text, apart from the request types, so that a renamed, moved or
 * dropped request shows as a mismatch. Position carries the meaning: `RootId` is 0,
 * `FetchDirectory` 1 and `SaveUserSettings` 101. The array's size is written out: one name too
 * many does not compile, while one too few leaves an empty name at the end. unknown_method builds
 * its error text from the same array, so both follow one order.
 */
#pragma once

// The proxy protocol's 102 request names in wire order, written out as the
// protocol fixes them, to hold the request list against.

#include <array>
#include <string>
#include <string_view>

namespace mw::proxy::test {

// clang-format off
inline constexpr std::array<std::string_view, 102> wire_order = {
    "RootId", "FetchDirectory", "FetchDirectories", "AddDirectory", "RemoveDirectory", "MoveDirectory",
    "RenameDirectory", "FetchNotes", "FetchNoteContent", "AddNote", "AddNoteWithId", "RemoveNote", "RenameNote",
    "UpdateNoteContent", "MoveNote", "ReorderNote", "ReorderDirectory", "UpdateNoteAlias", "ToggleNotePin",
    "GetNoteSync", "SetNoteSync", "Log", "Sync", "FetchTags", "FetchTag", "AddTag", "RemoveTag", "FetchWorkspaces",
    "FetchWorkspace", "AddWorkspace", "RemoveWorkspace", "FetchNoteTags", "AddNoteTag", "RemoveNoteTag",
    "FetchAllNoteTags", "FetchAllNoteWorkspaces", "FetchNoteWorkspaces", "AddNoteWorkspace", "RemoveNoteWorkspace",
    "FetchNotesByTag", "FetchNotesByWorkspace", "SupportsVersionHistory", "FetchNoteVersions", "FetchNoteVersion",
    "RestoreNoteVersion", "DiffNoteVersions", "CreateNoteVersion", "CurrentDeviceId", "SetCurrentDeviceId",
    "RegisterDevice", "FetchDevice", "FetchDevices", "TouchDevice", "RemoveDevice", "FetchDeviceMappings",
    "FetchNotePath", "SetNotePath", "RemoveNotePath", "FetchNotesOnDevice", "UpdateNoteContentVersioned",
    "FetchUnresolvedConflicts", "FetchNoteConflicts", "FetchConflict", "ResolveConflict", "HasUnresolvedConflicts",
    "FetchNoteVersionNumber", "CreateTeam", "FetchTeam", "FetchTeamWithMembers", "FetchUserTeams", "UpdateTeam",
    "DeleteTeam", "FetchTeamMembers", "RemoveTeamMember", "LeaveTeam", "UpdateMemberRole", "TransferTeamOwnership",
    "InviteToTeam", "FetchTeamInvitations", "FetchUserInvitations", "AcceptInvitation", "DeclineInvitation",
    "DeclineInvitationById", "CancelInvitation", "CreateSharedWorkspace", "FetchSharedWorkspace",
    "FetchTeamSharedWorkspaces", "FetchUserSharedWorkspaces", "UpdateSharedWorkspace", "DeleteSharedWorkspace",
    "AddNoteToSharedWorkspace", "RemoveNoteFromSharedWorkspace", "FetchSharedWorkspaceNotes",
    "FetchNoteSharedWorkspaces", "FetchLatestRelease", "FetchRelease", "FetchDeviceVersion", "UpdateDeviceVersion",
    "RecordUpdateCheck", "SyncSince", "FetchUserSettings", "SaveUserSettings",
};
// clang-format on

// "unknown variant `{name}`, expected one of `RootId`, ..., `SaveUserSettings`".
inline std::string unknown_method(std::string_view name) {
  // `name` is copied in as given, without escaping: "Foo" gives "unknown variant `Foo`, expected
  // one of `RootId`, `FetchDirectory`" and so on.
  std::string out = "unknown variant `" + std::string(name) + "`, expected one of ";
  for (std::size_t i = 0; i < wire_order.size(); ++i) {
    // The separator goes before each name but the first, so the list ends without a comma.
    if (i) out += ", ";
    // The copy into a std::string is needed because a std::string_view cannot be added to a char.
    out += '`' + std::string(wire_order[i]) + '`';
  }
  return out;
}

}  // namespace mw::proxy::test
