/*
 * Holds the steps around resolving a conflict: checking that a device may do it, working out the
 * resulting text, and deleting the conflict's folder. The first two work on a conflict already in
 * memory and write nothing; the clean-up changes the disk and reports problems only in the log.
 */
#include "core/local/store/conflict_resolution.hpp"

#include <fmt/core.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <optional>
#include <system_error>

#include "core/error/os_error.hpp"
#include "core/local/db.hpp"
#include "core/merge/auto_merge.hpp"
#include "core/security/validation.hpp"

namespace mw::local {

namespace fs = std::filesystem;

Result<void> verify_conflict_authorization(const ConflictInfo& conflict, std::string_view device_id,
                                           std::string_view conflict_id) {
  // Being either side of the conflict is enough; any other device is refused.
  if (conflict.local_device_id == device_id || conflict.remote_device_id == device_id) return {};
  return std::unexpected(
      Error::permission_denied(fmt::format("device not authorized to resolve conflict {}", conflict_id)));
}

Result<std::string> determine_resolved_content(const ConflictInfo& conflict, ConflictResolution resolution) {
  // The function is handed over as a callback, so the merge code can put metadata back without
  // knowing its format.
  return merge::resolved_content(conflict, resolution, reconstruct_with_local_frontmatter);
}

std::string reconstruct_with_local_frontmatter(const ParsedDocument& local, std::string_view body) {
  // A non-empty comment wins even when frontmatter exists too. Raw "<!-- x -->" with body "Hi"
  // gives "<!-- x -->", a line break, then "Hi".
  if (local.html_comment && local.html_comment->raw && !local.html_comment->raw->empty()) {
    return fmt::format("{}\n{}", *local.html_comment->raw, body);
  }
  if (local.frontmatter && local.raw_frontmatter) {
    // The raw text goes back between new "---" lines and is not rebuilt from parsed fields, so its
    // layout survives.
    return fmt::format("---\n{}\n---\n{}", *local.raw_frontmatter, body);
  }
  spdlog::warn(
      "conflict resolution: local version has no frontmatter or HTML comment metadata; resolved content will "
      "lack tracking UUID");
  return std::string(body);
}

void cleanup_conflict_files_safe(Db& db, std::string_view conflict_id) {
  if (!db.data_dir()) return;
  // The id becomes a path component: only a canonical UUID may name the folder.
  auto id = security::validate_uuid(conflict_id);
  if (!id) {
    spdlog::warn("Skipping conflict file clean-up for an invalid conflict id error={}", id.error().display());
    return;
  }
  const fs::path folder = *db.data_dir() / "conflicts" / id->text();
  std::error_code missing;
  // Does not follow a link, so a dangling link in the folder's place is still found and removed.
  [[maybe_unused]] const fs::file_status status = fs::symlink_status(folder, missing);
  if (missing || !fs::exists(status)) return;

  std::error_code failure;
  fs::remove_all(folder, failure);
  // Only logged: the function returns nothing, so a caller cannot learn that files were left
  // behind.
  if (failure) {
    const Error error =
        Error::backend_error(fmt::format("failed to delete conflict files: {}", os_error_message(failure.value())));
    spdlog::warn("Failed to delete conflict files after resolution; cleanup will handle orphans conflict_id={} error={}",
                 *id, error.display());
  }
}

}  // namespace mw::local
