// The conversions the table cannot describe: a variant of the core's
// against a boundary enumeration with payloads, paths shown as texts,
// counts held to 32 bits. The rest is generated (core_conversions.cpp).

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

// Holds a count to the 32-bit maximum instead of letting it wrap. The minimum is taken in 64 bits,
// before the cast: 4294967296 comes out as 4294967295, where a bare cast would give 0. A result at
// the maximum therefore means "at least this many".
std::uint32_t clamped_to_u32(std::uint64_t count) noexcept {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(count, std::numeric_limits<std::uint32_t>::max()));
}

// Takes the pairs by value so that both strings can be moved out. Order and duplicates are kept,
// and an empty list gives an empty one.
template <class Entry>
std::vector<Entry> path_messages(std::vector<std::pair<std::string, std::string>> entries) {
  std::vector<Entry> converted;
  converted.reserve(entries.size());
  // The braces fill Entry by position, path first and message second, so the order of its fields
  // matters here.
  for (auto& [path, message] : entries) converted.push_back({std::move(path), std::move(message)});
  return converted;
}

}  // namespace

// Success is tried first; any other outcome is read as a Conflict, and std::get throws
// std::bad_variant_access if it is not one.
FfiUpdateResult to_ffi(UpdateResult result) {
  if (auto* success = std::get_if<UpdateResult::Success>(&result.outcome)) {
    return {FfiUpdateResult::Success{.new_version = success->new_version}};
  }
  return {FfiUpdateResult::Conflict{to_ffi(std::move(std::get<UpdateResult::Conflict>(result.outcome).conflict))}};
}

FfiUpdateCheckResult to_ffi(UpdateCheckResult result) {
  // The outcome is visited as an rvalue, so each branch may move the release out of it.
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
          // This last branch takes whatever the tests above did not, so a new alternative needs
          // its own test before it. The release is optional here and stays absent when the core
          // has none.
          std::optional<FfiAppRelease> release;
          if (found.release) release = to_ffi(std::move(*found.release));
          return {FfiUpdateCheckResult::VersionYanked{std::move(release)}};
        }
      },
      std::move(result.outcome));
}

// The counts are passed unclamped; brace initialisation refuses a narrowing conversion, so a wider
// count in the core would stop the build.
FfiRegistrationResult to_ffi(RegistrationResult result) {
  FfiRegistrationResult converted{.success_count = result.success_count,
                                  .errors = {},
                                  .migrated_count = result.migrated_count,
                                  .skipped_count = result.skipped_count,
                                  .regenerated_count = result.regenerated_count};
  converted.errors.reserve(result.errors.size());
  // Not path_messages, which moves the path as it is: these paths must go through display_path
  // first.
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

// Only the counts are clamped; size_bytes is handed over unclamped.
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

FfiMirrorPathStatus to_ffi(MirrorPathStatus status) {
  if (const auto* source = std::get_if<MirrorPathStatus::IsSource>(&status.status)) {
    return {FfiMirrorPathStatus::IsSource{.mirror_count = source->mirror_count}};
  }
  // Unlike the source above, the pointer is not const, so that the path can be moved out.
  if (auto* target = std::get_if<MirrorPathStatus::IsTarget>(&status.status)) {
    return {FfiMirrorPathStatus::IsTarget{.source_path = std::move(target->source_path)}};
  }
  // Reached for every status that is neither source nor target.
  return {FfiMirrorPathStatus::NotMirrored{}};
}

}  // namespace mw::ffi
