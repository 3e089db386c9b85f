#pragma once

// The core's records as the boundary carries them. The conversions only
// move values: no text is reformatted, times stay the texts they were.

#include "core/daemon/error_log.hpp"
#include "core/data/conflict.hpp"
#include "core/data/device.hpp"
#include "core/data/mirror.hpp"
#include "core/data/note.hpp"
#include "core/data/outcomes.hpp"
#include "core/data/release.hpp"
#include "core/data/tag.hpp"
#include "core/data/team.hpp"
#include "core/data/user_settings.hpp"
#include "core/data/version.hpp"
#include "core/error/error.hpp"
#include "core/import/obsidian/vault.hpp"
#include "core/registration/file_registrar.hpp"
#include "core/ffi/outcome.hpp"
#include "core/ffi/records.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace mw::ffi {

[[nodiscard]] FfiNoteOrigin to_ffi(NoteOrigin origin) noexcept;
[[nodiscard]] FfiNote to_ffi(Note note);
// The root directory names its own id as its parent, as the store keeps it.
[[nodiscard]] FfiDirectory to_ffi(Directory directory);
[[nodiscard]] FfiTag to_ffi(TagData tag);
[[nodiscard]] FfiWorkspace to_ffi(WorkspaceData workspace);
// Without the note's name, which the conflict row does not hold; its source
// and GitHub details stay behind.
[[nodiscard]] FfiConflictInfo to_ffi(ConflictInfo conflict);
[[nodiscard]] FfiUpdateResult to_ffi(UpdateResult result);
[[nodiscard]] FfiAppRelease to_ffi(AppRelease release);
[[nodiscard]] FfiUpdateCheckResult to_ffi(UpdateCheckResult result);
// The release the application hands back, as the updater takes it.
[[nodiscard]] AppRelease from_ffi(FfiAppRelease release);
[[nodiscard]] FfiDeviceVersion to_ffi(DeviceVersion version);
[[nodiscard]] FfiNoteVersionInfo to_ffi(NoteVersionInfo version);
// Without the content hash, which the local store leaves empty.
[[nodiscard]] FfiNoteVersion to_ffi(NoteVersion version);
[[nodiscard]] FfiVersionDiff to_ffi(VersionDiff diff);
[[nodiscard]] FfiDevice to_ffi(DeviceData device);
[[nodiscard]] FfiNoteMapping to_ffi(NoteMapping mapping);
[[nodiscard]] FfiOrphanedMappingInfo to_ffi(OrphanedMappingInfo orphan);
[[nodiscard]] FfiReconciliationResult to_ffi(ReconciliationResult result);
[[nodiscard]] FfiErrorLogEntry to_ffi(daemon::ErrorLogEntry entry);
[[nodiscard]] FfiUserSettings to_ffi(UserSettings settings);
[[nodiscard]] FfiUserSettingsRecord to_ffi(UserSettingsRecord record);
// The settings the application sends, as the core keeps them: an absent
// field stays absent, no default is filled in.
[[nodiscard]] UserSettings from_ffi(FfiUserSettings settings);

// Paths as texts with undecodable bytes replaced; counters copied.
[[nodiscard]] FfiRegistrationResult to_ffi(RegistrationResult result);
// Paths as texts; counts above 32 bits held at the largest 32-bit value.
[[nodiscard]] FfiVaultInfo to_ffi(obsidian::VaultInfo info);
[[nodiscard]] FfiObsidianFile to_ffi(obsidian::ObsidianFile file);
[[nodiscard]] FfiImportResult to_ffi(obsidian::ImportResult result);
[[nodiscard]] obsidian::ScanOptions from_ffi(FfiScanOptions options);
[[nodiscard]] InjectionMethod from_ffi(FfiInjectionMethod method) noexcept;

// File mirrors, teams and shared workspaces. An invitation leaves its token,
// the invitee's secret, behind.
[[nodiscard]] FfiFileMirror to_ffi(FileMirror mirror);
[[nodiscard]] FfiMirrorSyncResult to_ffi(MirrorSyncResult result);
[[nodiscard]] FfiMirrorPathStatus to_ffi(MirrorPathStatus status);
[[nodiscard]] FfiTeamRole to_ffi(TeamRole role) noexcept;
[[nodiscard]] TeamRole from_ffi(FfiTeamRole role) noexcept;
[[nodiscard]] FfiInvitationStatus to_ffi(InvitationStatus status) noexcept;
[[nodiscard]] FfiTeamData to_ffi(TeamData team);
[[nodiscard]] FfiTeamMember to_ffi(TeamMember member);
[[nodiscard]] FfiTeamWithMembers to_ffi(TeamWithMembers team);
[[nodiscard]] FfiTeamInvitation to_ffi(TeamInvitation invitation);
[[nodiscard]] FfiInvitationAcceptResult to_ffi(InvitationAcceptResult accepted);
[[nodiscard]] FfiSharedWorkspaceData to_ffi(SharedWorkspaceData workspace);

// A list of records, in the order given.
template <class Record>
auto to_ffi(std::vector<Record> records) {
  std::vector<decltype(to_ffi(std::declval<Record>()))> converted;
  converted.reserve(records.size());
  for (Record& record : records) converted.push_back(to_ffi(std::move(record)));
  return converted;
}

// A record that may be absent, converted when it is there.
template <class Record>
auto to_ffi(std::optional<Record> record) -> std::optional<decltype(to_ffi(std::move(*record)))> {
  if (!record) return std::nullopt;
  return to_ffi(std::move(*record));
}

// A core result holding records, as the boundary answers it: the records
// converted, or the error.
template <class T>
CallOutcome converted_outcome(Result<T> result) {
  if (!result) return CallOutcome::failed(FfiError::from(result.error()));
  auto converted = to_ffi(std::move(*result));
  return outcome_of(std::expected<decltype(converted), FfiError>(std::move(converted)));
}

}  // namespace mw::ffi
