#pragma once

// The core's records beyond the notebook as the application's models:
// devices and note paths, teams, invitations and shared workspaces, file
// mirrors, releases and device versions, user settings, the error log and
// the Obsidian import; and the four models that go back to the core as the
// boundary records its calls take.
//
// The rules are the notebook's: every field keeps its value, times go
// through models::parse_date (the error log's timestamp stays the log's
// text), and enumerations map case for case. The core's unsigned 32-bit
// counts widen exactly into the models' signed 64 bits.

#include "core/ffi/records.hpp"
#include "desktop/models/mirror.hpp"
#include "desktop/models/error.hpp"
#include "desktop/models/obsidian_import.hpp"
#include "desktop/models/releases.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/models/user_settings.hpp"
#include "desktop/models/versions.hpp"

namespace mw::bridge {

[[nodiscard]] models::Device to_model(const ffi::FfiDevice& device);
[[nodiscard]] models::NoteMapping to_model(const ffi::FfiNoteMapping& mapping);

[[nodiscard]] models::TeamRole to_model(ffi::FfiTeamRole role);
[[nodiscard]] models::InvitationStatus to_model(ffi::FfiInvitationStatus status);
[[nodiscard]] models::Team to_model(const ffi::FfiTeamData& team);
[[nodiscard]] models::TeamMember to_model(const ffi::FfiTeamMember& member);
[[nodiscard]] models::TeamWithMembers to_model(const ffi::FfiTeamWithMembers& team);
[[nodiscard]] models::TeamInvitation to_model(const ffi::FfiTeamInvitation& invitation);
[[nodiscard]] models::InvitationAcceptResult to_model(const ffi::FfiInvitationAcceptResult& result);
[[nodiscard]] models::SharedWorkspace to_model(const ffi::FfiSharedWorkspaceData& workspace);

[[nodiscard]] models::FileMirror to_model(const ffi::FfiFileMirror& mirror);
[[nodiscard]] models::MirrorSyncResult to_model(const ffi::FfiMirrorSyncResult& result);
[[nodiscard]] models::MirrorPathStatus to_model(const ffi::FfiMirrorPathStatus& status);

[[nodiscard]] models::AppPlatform to_model(ffi::FfiAppPlatform platform);
[[nodiscard]] models::AppArch to_model(ffi::FfiAppArch arch);
[[nodiscard]] models::UpdateChannel to_model(ffi::FfiUpdateChannel channel);
[[nodiscard]] models::AppRelease to_model(const ffi::FfiAppRelease& release);
[[nodiscard]] models::DeviceVersion to_model(const ffi::FfiDeviceVersion& version);

[[nodiscard]] models::UserSettings to_model(const ffi::FfiUserSettings& settings);
[[nodiscard]] models::UserSettingsRecord to_model(const ffi::FfiUserSettingsRecord& record);

[[nodiscard]] models::ErrorLogEntry to_model(const ffi::FfiErrorLogEntry& entry);

[[nodiscard]] models::VaultInfo to_model(const ffi::FfiVaultInfo& vault);
[[nodiscard]] models::ObsidianFile to_model(const ffi::FfiObsidianFile& file);
[[nodiscard]] models::ImportError to_model(const ffi::FfiImportError& error);
[[nodiscard]] models::ImportWarning to_model(const ffi::FfiImportWarning& warning);
[[nodiscard]] models::ObsidianImportResult to_model(const ffi::FfiImportResult& result);

// The boundary records the core's calls take.
[[nodiscard]] ffi::FfiUserSettings ffi_value(const models::UserSettings& settings);
[[nodiscard]] ffi::FfiScanOptions ffi_value(const models::ObsidianScanOptions& options);
[[nodiscard]] ffi::FfiImportOptions ffi_value(const models::ObsidianImportOptions& options,
                                              ffi::FfiInjectionMethod tracking_method);
[[nodiscard]] ffi::FfiTeamRole ffi_value(models::TeamRole role);

}  // namespace mw::bridge
