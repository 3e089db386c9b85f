#include "core/ffi/conversions.hpp"

#include <type_traits>
#include <utility>

namespace mw::ffi {
namespace {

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

}  // namespace mw::ffi
