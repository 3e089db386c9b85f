/*
 * Converts the core's remaining records into the application's models, with a few ffi_value
 * functions for the way back. Larger records are assembled from smaller conversions: a team with
 * members, an accepted invitation and a settings record call the overloads for their parts. The
 * two settings conversions expand one shared field list, which keeps both directions in step. The
 * enum switches end in a fixed fallback instead of an error, so an unlisted value does not stop
 * the record around it from converting. No state is kept between calls.
 */
#include "desktop/bridge/convert/other_records.hpp"

#include "desktop/bridge/convert/common.hpp"
#include "desktop/models/date.hpp"

namespace mw::bridge {

// The seventeen settings, named alike on both sides.
#define MW_USER_SETTINGS_FIELDS(X)                                                                          \
  X(theme) X(show_line_numbers) X(show_editor_toolbar) X(auto_sync) X(git_remote) X(git_branch)            \
  X(terminal_enabled) X(terminal_position) X(terminal_size) X(excluded_directories) X(excluded_extensions) \
  X(excluded_patterns) X(note_display_mode) X(discovery_default_path) X(discovery_show_all_files)          \
  X(autosave_enabled) X(autosave_duration)

// Both times go through models::read_date, whereas the other required times in these conversions
// go through models::parse_date. Keep the two apart when editing, as the model's fields are filled
// from what read_date returns.
models::Device to_model(const ffi::FfiDevice& device) {
  return models::Device{device.id, device.name, device.platform, models::read_date(device.last_seen),
                        models::read_date(device.created_at)};
}

models::NoteMapping to_model(const ffi::FfiNoteMapping& mapping) {
  return models::NoteMapping{mapping.device_id, mapping.note_id, mapping.local_path,
                             models::parse_date(mapping.last_synced)};
}

// An unlisted role becomes member, not owner or admin, so an unknown value never shows up as one
// of the other two roles.
models::TeamRole to_model(ffi::FfiTeamRole role) {
  switch (role) {
    case ffi::FfiTeamRole::Owner: return models::TeamRole::owner;
    case ffi::FfiTeamRole::Admin: return models::TeamRole::admin;
    case ffi::FfiTeamRole::Member: return models::TeamRole::member;
  }
  return models::TeamRole::member;
}

// The inverse of the role conversion above, with the same member fallback. The three roles survive
// a round trip; a new role has to be added to both switches, or it turns into member in the
// direction that lacks it.
ffi::FfiTeamRole ffi_value(models::TeamRole role) {
  switch (role) {
    case models::TeamRole::owner: return ffi::FfiTeamRole::Owner;
    case models::TeamRole::admin: return ffi::FfiTeamRole::Admin;
    case models::TeamRole::member: return ffi::FfiTeamRole::Member;
  }
  return ffi::FfiTeamRole::Member;
}

// A status outside the four cases reads as pending, so it looks like an invitation still waiting
// for an answer. Expired is taken from the core as given: expires_at is not compared with the
// clock here.
models::InvitationStatus to_model(ffi::FfiInvitationStatus status) {
  switch (status) {
    case ffi::FfiInvitationStatus::Pending: return models::InvitationStatus::pending;
    case ffi::FfiInvitationStatus::Accepted: return models::InvitationStatus::accepted;
    case ffi::FfiInvitationStatus::Declined: return models::InvitationStatus::declined;
    case ffi::FfiInvitationStatus::Expired: return models::InvitationStatus::expired;
  }
  return models::InvitationStatus::pending;
}

models::Team to_model(const ffi::FfiTeamData& team) {
  return models::Team{team.id, team.name, team.description, team.owner_id, models::parse_date(team.created_at),
                      models::parse_date(team.updated_at)};
}

models::TeamMember to_model(const ffi::FfiTeamMember& member) {
  return models::TeamMember{member.team_id, member.user_id, to_model(member.role),
                            models::parse_date(member.joined_at)};
}

// The team and its members are converted separately, and each member keeps its own team_id;
// nothing checks that it matches the team's id.
models::TeamWithMembers to_model(const ffi::FfiTeamWithMembers& team) {
  return models::TeamWithMembers{to_model(team.team),
                                 each_converted(team.members, [](const auto& member) { return to_model(member); })};
}

// Role and status go through the switches above and inherit their fallbacks. responded_at uses
// optional_date_of because an invitation may have no answer yet, while the expiry and creation
// times are required.
models::TeamInvitation to_model(const ffi::FfiTeamInvitation& invitation) {
  return models::TeamInvitation{invitation.id,
                                invitation.team_id,
                                invitation.email,
                                invitation.invited_by,
                                to_model(invitation.role),
                                to_model(invitation.status),
                                models::parse_date(invitation.expires_at),
                                models::parse_date(invitation.created_at),
                                optional_date_of(invitation.responded_at)};
}

// The core hands back the joined team and the new membership together, and both are converted by
// the overloads above, so the caller needs no second lookup.
models::InvitationAcceptResult to_model(const ffi::FfiInvitationAcceptResult& result) {
  return models::InvitationAcceptResult{to_model(result.team), to_model(result.membership)};
}

models::SharedWorkspace to_model(const ffi::FfiSharedWorkspaceData& workspace) {
  return models::SharedWorkspace{workspace.id,
                                 workspace.team_id,
                                 workspace.name,
                                 workspace.description,
                                 workspace.color,
                                 workspace.icon,
                                 workspace.created_by,
                                 models::parse_date(workspace.created_at),
                                 models::parse_date(workspace.updated_at)};
}

// last_synced is optional, so a mirror with no recorded sync stays distinguishable from one with a
// date. last_error is copied without regard to enabled or last_synced: a mirror can carry a date
// and an error at once.
models::FileMirror to_model(const ffi::FfiFileMirror& mirror) {
  return models::FileMirror{mirror.id,
                            mirror.user_id,
                            mirror.source_path,
                            mirror.target_path,
                            mirror.enabled,
                            optional_date_of(mirror.last_synced),
                            mirror.last_error,
                            models::parse_date(mirror.created_at),
                            models::parse_date(mirror.updated_at)};
}

// A failed sync is still an ordinary value here: success and error are copied as they stand, and
// the caller has to look at them.
models::MirrorSyncResult to_model(const ffi::FfiMirrorSyncResult& result) {
  return models::MirrorSyncResult{result.mirror_id, result.success, result.error, result.bytes_written};
}

// Tries the two alternatives that carry data and treats whatever remains as not mirrored. A source
// with mirror_count 3 gives IsSource{3}; a target gives the path it is fed from. Since the last
// branch does not inspect the variant, a new alternative would compile and be reported as
// NotMirrored, so it needs its own test above.
models::MirrorPathStatus to_model(const ffi::FfiMirrorPathStatus& status) {
  if (const auto* source = std::get_if<ffi::FfiMirrorPathStatus::IsSource>(&status.value)) {
    return models::MirrorPathStatus{models::MirrorPathStatus::IsSource{source->mirror_count}};
  }
  if (const auto* target = std::get_if<ffi::FfiMirrorPathStatus::IsTarget>(&status.value)) {
    return models::MirrorPathStatus{models::MirrorPathStatus::IsTarget{target->source_path}};
  }
  return models::MirrorPathStatus{models::MirrorPathStatus::NotMirrored{}};
}

// An unlisted platform is reported as linux, which a reader of the model cannot tell from a real
// Linux release.
models::AppPlatform to_model(ffi::FfiAppPlatform platform) {
  switch (platform) {
    case ffi::FfiAppPlatform::MacOs: return models::AppPlatform::macOS;
    case ffi::FfiAppPlatform::Ios: return models::AppPlatform::iOS;
    case ffi::FfiAppPlatform::Linux: return models::AppPlatform::linux;
    case ffi::FfiAppPlatform::Windows: return models::AppPlatform::windows;
    case ffi::FfiAppPlatform::Tui: return models::AppPlatform::tui;
  }
  return models::AppPlatform::linux;
}

// The fallback is universal, so an unlisted architecture reads as a build for all of them.
models::AppArch to_model(ffi::FfiAppArch arch) {
  switch (arch) {
    case ffi::FfiAppArch::X8664: return models::AppArch::x86_64;
    case ffi::FfiAppArch::Aarch64: return models::AppArch::aarch64;
    case ffi::FfiAppArch::Universal: return models::AppArch::universal;
  }
  return models::AppArch::universal;
}

// An unlisted channel falls back to stable, not to beta or alpha.
models::UpdateChannel to_model(ffi::FfiUpdateChannel channel) {
  switch (channel) {
    case ffi::FfiUpdateChannel::Stable: return models::UpdateChannel::stable;
    case ffi::FfiUpdateChannel::Beta: return models::UpdateChannel::beta;
    case ffi::FfiUpdateChannel::Alpha: return models::UpdateChannel::alpha;
  }
  return models::UpdateChannel::stable;
}

models::AppRelease to_model(const ffi::FfiAppRelease& release) {
  // Absence is kept apart from the enum fallback: a release without an architecture keeps an empty
  // arch, whereas a present but unlisted value becomes universal through the conversion above.
  std::optional<models::AppArch> arch;
  if (release.arch) arch = to_model(*release.arch);
  return models::AppRelease{release.id,
                            release.version,
                            to_model(release.platform),
                            arch,
                            release.download_url,
                            release.checksum_sha256,
                            release.signature_ed25519,
                            release.release_notes,
                            release.min_required_version,
                            release.is_critical,
                            release.is_yanked,
                            release.file_size,
                            models::parse_date(release.released_at)};
}

// last_check is required but last_update is not, so a device that has checked without ever
// updating has an empty last_update.
models::DeviceVersion to_model(const ffi::FfiDeviceVersion& version) {
  return models::DeviceVersion{version.device_id,
                               version.current_version,
                               models::parse_date(version.last_check),
                               optional_date_of(version.last_update),
                               to_model(version.update_channel),
                               version.auto_update};
}

// The list macro expands to one assignment per setting, for example out.theme = settings.theme. A
// name in the list that is missing on either side fails to compile. A field added to both structs
// but not to the list compiles and keeps its default value, so the list must grow with them.
models::UserSettings to_model(const ffi::FfiUserSettings& settings) {
  models::UserSettings out;
#define MW_USER_SETTING_TO_MODEL(field) out.field = settings.field;
  MW_USER_SETTINGS_FIELDS(MW_USER_SETTING_TO_MODEL)
#undef MW_USER_SETTING_TO_MODEL
  return out;
}

// Uses the same list as to_model, so a settings record converted there and back keeps the listed
// fields. Both sides must accept each other's field types by plain assignment.
ffi::FfiUserSettings ffi_value(const models::UserSettings& settings) {
  ffi::FfiUserSettings out;
#define MW_USER_SETTING_TO_FFI(field) out.field = settings.field;
  MW_USER_SETTINGS_FIELDS(MW_USER_SETTING_TO_FFI)
#undef MW_USER_SETTING_TO_FFI
  return out;
}

models::UserSettingsRecord to_model(const ffi::FfiUserSettingsRecord& record) {
  return models::UserSettingsRecord{record.user_id, to_model(record.settings), record.sync_enabled,
                                    models::parse_date(record.updated_at)};
}

models::ErrorLogEntry to_model(const ffi::FfiErrorLogEntry& entry) {
  return models::ErrorLogEntry{entry.timestamp, entry.error_type, entry.message, entry.context};
}

models::VaultInfo to_model(const ffi::FfiVaultInfo& vault) {
  return models::VaultInfo{vault.path, vault.is_valid, vault.file_count, vault.folder_count, vault.error};
}

// Positional, with three counts or sizes and three flags among the values; two of the flags
// exchanged by mistake would still compile.
models::ObsidianFile to_model(const ffi::FfiObsidianFile& file) {
  return models::ObsidianFile{file.path,           file.relative_path, file.size_bytes,
                              file.preview,        file.wiki_link_count, file.embed_count,
                              file.has_comments,   file.has_callouts,  file.has_marblewick_meta};
}

models::ImportError to_model(const ffi::FfiImportError& error) {
  return models::ImportError{error.file_path, error.message};
}

models::ImportWarning to_model(const ffi::FfiImportWarning& warning) {
  return models::ImportWarning{warning.file_path, warning.message};
}

// The two counts are the core's own and are not derived from the lists, so warning_count and the
// length of warnings are separate facts. Both lists keep a path and a message per entry.
models::ObsidianImportResult to_model(const ffi::FfiImportResult& result) {
  return models::ObsidianImportResult{
      result.success_count,
      result.warning_count,
      each_converted(result.errors, [](const auto& error) { return to_model(error); }),
      each_converted(result.warnings, [](const auto& warning) { return to_model(warning); }),
      result.links_converted,
      result.embeds_converted};
}

// Filled by position in the order of the core's record; the limits are passed on as given, with no
// range check.
ffi::FfiScanOptions ffi_value(const models::ObsidianScanOptions& options) {
  return ffi::FfiScanOptions{options.extensions, options.exclude_patterns, options.max_file_size,
                             options.preview_length};
}

// tracking_method comes from the caller and not from the options model, so whoever starts an
// import has to choose it separately.
ffi::FfiImportOptions ffi_value(const models::ObsidianImportOptions& options,
                                ffi::FfiInjectionMethod tracking_method) {
  return ffi::FfiImportOptions{options.convert_wiki_links, options.preserve_structure, options.in_place,
                               tracking_method};
}

#undef MW_USER_SETTINGS_FIELDS

}  // namespace mw::bridge
