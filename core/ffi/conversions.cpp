#include "core/ffi/conversions.hpp"

#include "core/error/os_error.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>
#include <variant>

namespace mw::ffi {
namespace {

std::uint32_t clamped_to_u32(std::uint64_t count) noexcept {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

template <class Entry>
std::vector<Entry> path_messages(std::vector<std::pair<std::string, std::string>> entries) {
  std::vector<Entry> converted;
  converted.reserve(entries.size());
  for (auto& [path, message] : entries) converted.push_back({std::move(path), std::move(message)});
  return converted;
}

FfiAppPlatform to_ffi(AppPlatform platform) noexcept {
  switch (platform) {
    case AppPlatform::Macos:
      return FfiAppPlatform::MacOs;
    case AppPlatform::Ios:
      return FfiAppPlatform::Ios;
    case AppPlatform::Linux:
      return FfiAppPlatform::Linux;
    case AppPlatform::Windows:
      return FfiAppPlatform::Windows;
    case AppPlatform::Tui:
      break;
  }
  return FfiAppPlatform::Tui;
}

FfiAppArch to_ffi(AppArch arch) noexcept {
  switch (arch) {
    case AppArch::X86_64:
      return FfiAppArch::X8664;
    case AppArch::Aarch64:
      return FfiAppArch::Aarch64;
    case AppArch::Universal:
      break;
  }
  return FfiAppArch::Universal;
}

}  // namespace

FfiNoteOrigin to_ffi(NoteOrigin origin) noexcept {
  switch (origin) {
    case NoteOrigin::Created:
      return FfiNoteOrigin::Created;
    case NoteOrigin::Discovered:
      return FfiNoteOrigin::Discovered;
    case NoteOrigin::TomlConfig:
      break;
  }
  return FfiNoteOrigin::TomlConfig;
}

FfiNote to_ffi(Note note) {
  return {.id = std::move(note.id),
          .directory_id = std::move(note.directory_id),
          .name = std::move(note.name),
          .created_at = std::move(note.created_at),
          .updated_at = std::move(note.updated_at),
          .version_number = note.version_number,
          .alias = std::move(note.alias),
          .origin = to_ffi(note.origin),
          .is_pinned = note.is_pinned,
          .sort_order = note.sort_order,
          .is_encrypted = note.is_encrypted,
          .encryption_version = note.encryption_version,
          .last_device_id = std::move(note.last_device_id),
          .sync_enabled = note.sync,
          .content_hash = std::move(note.content_hash)};
}

FfiDirectory to_ffi(Directory directory) {
  return {.id = std::move(directory.id),
          .parent_id = std::move(directory.parent_id),
          .name = std::move(directory.name),
          .created_at = std::move(directory.created_at),
          .updated_at = std::move(directory.updated_at),
          .sort_order = directory.sort_order};
}

FfiTag to_ffi(TagData tag) {
  return {.id = std::move(tag.id),
          .name = std::move(tag.name),
          .description = std::move(tag.description),
          .color = std::move(tag.color),
          .icon = std::move(tag.icon)};
}

FfiWorkspace to_ffi(WorkspaceData workspace) {
  return {.id = std::move(workspace.id),
          .name = std::move(workspace.name),
          .description = std::move(workspace.description),
          .color = std::move(workspace.color),
          .icon = std::move(workspace.icon)};
}

FfiConflictInfo to_ffi(ConflictInfo conflict) {
  return {.id = std::move(conflict.id),
          .note_id = std::move(conflict.note_id),
          .note_name = std::nullopt,
          .base_version = conflict.base_version,
          .local_version = conflict.local_version,
          .remote_version = conflict.remote_version,
          .base_content = std::move(conflict.base_content),
          .local_content = std::move(conflict.local_content),
          .remote_content = std::move(conflict.remote_content),
          .local_device_id = std::move(conflict.local_device_id),
          .remote_device_id = std::move(conflict.remote_device_id),
          .conflict_path = std::move(conflict.conflict_path),
          .resolved = conflict.resolved,
          .resolution = std::move(conflict.resolution),
          .created_at = std::move(conflict.created_at),
          .resolved_at = std::move(conflict.resolved_at)};
}

FfiUpdateResult to_ffi(UpdateResult result) {
  if (auto* success = std::get_if<UpdateResult::Success>(&result.outcome)) {
    return {FfiUpdateResult::Success{.new_version = success->new_version}};
  }
  return {FfiUpdateResult::Conflict{to_ffi(std::move(std::get<UpdateResult::Conflict>(result.outcome).conflict))}};
}

FfiAppRelease to_ffi(AppRelease release) {
  std::optional<FfiAppArch> arch;
  if (release.arch) arch = to_ffi(*release.arch);
  return {.id = std::move(release.id),
          .version = std::move(release.version),
          .platform = to_ffi(release.platform),
          .arch = arch,
          .download_url = std::move(release.download_url),
          .checksum_sha256 = std::move(release.checksum_sha256),
          .signature_ed25519 = std::move(release.signature_ed25519),
          .release_notes = std::move(release.release_notes),
          .min_required_version = std::move(release.min_required_version),
          .is_critical = release.is_critical,
          .is_yanked = release.is_yanked,
          .file_size = release.file_size,
          .released_at = std::move(release.released_at)};
}

AppRelease from_ffi(FfiAppRelease release) {
  // The two lists of each enumeration stand in the same order.
  std::optional<AppArch> arch;
  if (release.arch) arch = static_cast<AppArch>(static_cast<std::uint8_t>(*release.arch));
  return {.id = std::move(release.id),
          .version = std::move(release.version),
          .platform = static_cast<AppPlatform>(static_cast<std::uint8_t>(release.platform)),
          .arch = arch,
          .download_url = std::move(release.download_url),
          .checksum_sha256 = std::move(release.checksum_sha256),
          .signature_ed25519 = std::move(release.signature_ed25519),
          .release_notes = std::move(release.release_notes),
          .min_required_version = std::move(release.min_required_version),
          .is_critical = release.is_critical,
          .is_yanked = release.is_yanked,
          .file_size = release.file_size,
          .released_at = std::move(release.released_at)};
}

FfiDeviceVersion to_ffi(DeviceVersion version) {
  return {.device_id = std::move(version.device_id),
          .current_version = std::move(version.current_version),
          .last_check = std::move(version.last_check),
          .last_update = std::move(version.last_update),
          .update_channel = static_cast<FfiUpdateChannel>(static_cast<std::uint8_t>(version.update_channel)),
          .auto_update = version.auto_update};
}

FfiUpdateCheckResult to_ffi(UpdateCheckResult result) {
  return std::visit(
      [](auto&& found) -> FfiUpdateCheckResult {
        using Found = std::remove_cvref_t<decltype(found)>;
        if constexpr (std::is_same_v<Found, UpdateCheckResult::UpToDate>) {
          return {FfiUpdateCheckResult::UpToDate{}};
        } else if constexpr (std::is_same_v<Found, UpdateCheckResult::UpdateAvailable>) {
          return {FfiUpdateCheckResult::UpdateAvailable{to_ffi(std::move(found.release))}};
        } else if constexpr (std::is_same_v<Found, UpdateCheckResult::CriticalUpdate>) {
          return {FfiUpdateCheckResult::CriticalUpdate{to_ffi(std::move(found.release))}};
        } else {
          std::optional<FfiAppRelease> release;
          if (found.release) release = to_ffi(std::move(*found.release));
          return {FfiUpdateCheckResult::VersionYanked{std::move(release)}};
        }
      },
      std::move(result.outcome));
}

FfiNoteVersionInfo to_ffi(NoteVersionInfo version) {
  return {.id = std::move(version.id),
          .note_id = std::move(version.note_id),
          .version_number = version.version_number,
          .device_id = std::move(version.device_id),
          .created_at = std::move(version.created_at),
          .content_size = version.content_size};
}

FfiNoteVersion to_ffi(NoteVersion version) {
  return {.id = std::move(version.id),
          .note_id = std::move(version.note_id),
          .version_number = version.version_number,
          .content = std::move(version.content),
          .device_id = std::move(version.device_id),
          .created_at = std::move(version.created_at)};
}

FfiVersionDiff to_ffi(VersionDiff diff) {
  return {.from_version = diff.from_version,
          .to_version = diff.to_version,
          .diff = std::move(diff.diff),
          .additions = diff.additions,
          .deletions = diff.deletions};
}

FfiDevice to_ffi(DeviceData device) {
  return {.id = std::move(device.id),
          .name = std::move(device.name),
          .platform = std::move(device.platform),
          .last_seen = std::move(device.last_seen),
          .created_at = std::move(device.created_at)};
}

FfiNoteMapping to_ffi(NoteMapping mapping) {
  return {.device_id = std::move(mapping.device_id),
          .note_id = std::move(mapping.note_id),
          .local_path = std::move(mapping.local_path),
          .last_synced = std::move(mapping.last_synced)};
}

FfiOrphanedMappingInfo to_ffi(OrphanedMappingInfo orphan) {
  return {.note_id = std::move(orphan.note_id),
          .local_path = std::move(orphan.local_path),
          .note_name = std::move(orphan.note_name)};
}

FfiReconciliationResult to_ffi(ReconciliationResult result) {
  return {.cleaned_count = result.cleaned_count,
          .valid_count = result.valid_count,
          .orphaned_mappings = to_ffi(std::move(result.orphaned_mappings)),
          .errors = std::move(result.errors)};
}

FfiErrorLogEntry to_ffi(daemon::ErrorLogEntry entry) {
  return {.timestamp = std::move(entry.timestamp),
          .error_type = std::move(entry.error_type),
          .message = std::move(entry.message),
          .context = std::move(entry.context)};
}

// The settings' fields, which both sides name alike.
#define MW_USER_SETTINGS_FIELDS(FIELD)                                                                 \
  FIELD(theme) FIELD(show_line_numbers) FIELD(show_editor_toolbar) FIELD(auto_sync) FIELD(git_remote) \
  FIELD(git_branch) FIELD(terminal_enabled) FIELD(terminal_position) FIELD(terminal_size)            \
  FIELD(excluded_directories) FIELD(excluded_extensions) FIELD(excluded_patterns)                    \
  FIELD(note_display_mode) FIELD(discovery_default_path) FIELD(discovery_show_all_files)             \
  FIELD(autosave_enabled) FIELD(autosave_duration)
#define MW_USER_SETTINGS_MOVE(name) .name = std::move(settings.name),

FfiUserSettings to_ffi(UserSettings settings) { return {MW_USER_SETTINGS_FIELDS(MW_USER_SETTINGS_MOVE)}; }

UserSettings from_ffi(FfiUserSettings settings) { return {MW_USER_SETTINGS_FIELDS(MW_USER_SETTINGS_MOVE)}; }

#undef MW_USER_SETTINGS_MOVE
#undef MW_USER_SETTINGS_FIELDS

FfiUserSettingsRecord to_ffi(UserSettingsRecord record) {
  return {.user_id = std::move(record.user_id),
          .settings = to_ffi(std::move(record.settings)),
          .sync_enabled = record.sync_enabled,
          .updated_at = std::move(record.updated_at)};
}

FfiRegistrationResult to_ffi(RegistrationResult result) {
  FfiRegistrationResult converted{.success_count = result.success_count,
                                  .errors = {},
                                  .migrated_count = result.migrated_count,
                                  .skipped_count = result.skipped_count,
                                  .regenerated_count = result.regenerated_count};
  converted.errors.reserve(result.errors.size());
  for (auto& [path, message] : result.errors) converted.errors.push_back({display_path(path), std::move(message)});
  return converted;
}

FfiVaultInfo to_ffi(obsidian::VaultInfo info) {
  return {.path = display_path(info.path),
          .is_valid = info.is_valid,
          .file_count = clamped_to_u32(info.file_count),
          .folder_count = clamped_to_u32(info.folder_count),
          .error = std::move(info.error)};
}

FfiObsidianFile to_ffi(obsidian::ObsidianFile file) {
  return {.path = display_path(file.path),
          .relative_path = display_path(file.relative_path),
          .size_bytes = file.size_bytes,
          .preview = std::move(file.preview),
          .wiki_link_count = clamped_to_u32(file.wiki_link_count),
          .embed_count = clamped_to_u32(file.embed_count),
          .has_comments = file.has_comments,
          .has_callouts = file.has_callouts,
          .has_marblewick_meta = file.has_marblewick_meta};
}

FfiImportResult to_ffi(obsidian::ImportResult result) {
  return {.success_count = clamped_to_u32(result.success_count),
          .warning_count = clamped_to_u32(result.warning_count),
          .errors = path_messages<FfiImportError>(std::move(result.errors)),
          .warnings = path_messages<FfiImportWarning>(std::move(result.warnings)),
          .links_converted = clamped_to_u32(result.links_converted),
          .embeds_converted = clamped_to_u32(result.embeds_converted)};
}

obsidian::ScanOptions from_ffi(FfiScanOptions options) {
  return {.extensions = std::move(options.extensions),
          .exclude_patterns = std::move(options.exclude_patterns),
          .max_file_size = options.max_file_size,
          .preview_length = options.preview_length};
}

InjectionMethod from_ffi(FfiInjectionMethod method) noexcept {
  return method == FfiInjectionMethod::HtmlComment ? InjectionMethod::HtmlComment : InjectionMethod::Frontmatter;
}


FfiFileMirror to_ffi(FileMirror mirror) {
  return {.id = std::move(mirror.id),
          .user_id = std::move(mirror.user_id),
          .source_path = std::move(mirror.source_path),
          .target_path = std::move(mirror.target_path),
          .enabled = mirror.enabled,
          .last_synced = std::move(mirror.last_synced),
          .last_error = std::move(mirror.last_error),
          .created_at = std::move(mirror.created_at),
          .updated_at = std::move(mirror.updated_at)};
}

FfiMirrorSyncResult to_ffi(MirrorSyncResult result) {
  return {.mirror_id = std::move(result.mirror_id),
          .success = result.success,
          .error = std::move(result.error),
          .bytes_written = result.bytes_written};
}

FfiMirrorPathStatus to_ffi(MirrorPathStatus status) {
  if (const auto* source = std::get_if<MirrorPathStatus::IsSource>(&status.status)) {
    return {FfiMirrorPathStatus::IsSource{.mirror_count = source->mirror_count}};
  }
  if (auto* target = std::get_if<MirrorPathStatus::IsTarget>(&status.status)) {
    return {FfiMirrorPathStatus::IsTarget{.source_path = std::move(target->source_path)}};
  }
  return {FfiMirrorPathStatus::NotMirrored{}};
}

FfiTeamRole to_ffi(TeamRole role) noexcept {
  switch (role) {
    case TeamRole::Owner:
      return FfiTeamRole::Owner;
    case TeamRole::Admin:
      return FfiTeamRole::Admin;
    case TeamRole::Member:
      break;
  }
  return FfiTeamRole::Member;
}

TeamRole from_ffi(FfiTeamRole role) noexcept {
  switch (role) {
    case FfiTeamRole::Owner:
      return TeamRole::Owner;
    case FfiTeamRole::Admin:
      return TeamRole::Admin;
    case FfiTeamRole::Member:
      break;
  }
  return TeamRole::Member;
}

FfiInvitationStatus to_ffi(InvitationStatus status) noexcept {
  switch (status) {
    case InvitationStatus::Pending:
      return FfiInvitationStatus::Pending;
    case InvitationStatus::Accepted:
      return FfiInvitationStatus::Accepted;
    case InvitationStatus::Declined:
      return FfiInvitationStatus::Declined;
    case InvitationStatus::Expired:
      break;
  }
  return FfiInvitationStatus::Expired;
}

FfiTeamData to_ffi(TeamData team) {
  return {.id = std::move(team.id),
          .name = std::move(team.name),
          .description = std::move(team.description),
          .owner_id = std::move(team.owner_id),
          .created_at = std::move(team.created_at),
          .updated_at = std::move(team.updated_at)};
}

FfiTeamMember to_ffi(TeamMember member) {
  return {.team_id = std::move(member.team_id),
          .user_id = std::move(member.user_id),
          .role = to_ffi(member.role),
          .joined_at = std::move(member.joined_at)};
}

FfiTeamWithMembers to_ffi(TeamWithMembers team) {
  return {.team = to_ffi(std::move(team.team)), .members = to_ffi(std::move(team.members))};
}

FfiTeamInvitation to_ffi(TeamInvitation invitation) {
  return {.id = std::move(invitation.id),
          .team_id = std::move(invitation.team_id),
          .email = std::move(invitation.email),
          .role = to_ffi(invitation.role),
          .status = to_ffi(invitation.status),
          .invited_by = std::move(invitation.invited_by),
          .expires_at = std::move(invitation.expires_at),
          .created_at = std::move(invitation.created_at),
          .responded_at = std::move(invitation.responded_at)};
}

FfiInvitationAcceptResult to_ffi(InvitationAcceptResult accepted) {
  return {.team = to_ffi(std::move(accepted.team)), .membership = to_ffi(std::move(accepted.membership))};
}

FfiSharedWorkspaceData to_ffi(SharedWorkspaceData workspace) {
  return {.id = std::move(workspace.id),
          .team_id = std::move(workspace.team_id),
          .name = std::move(workspace.name),
          .description = std::move(workspace.description),
          .color = std::move(workspace.color),
          .icon = std::move(workspace.icon),
          .created_by = std::move(workspace.created_by),
          .created_at = std::move(workspace.created_at),
          .updated_at = std::move(workspace.updated_at)};
}

}  // namespace mw::ffi
