/*
 * Takes the tracked paths one at a time, first asking whether the file is gone and its removal
 * should be held, and otherwise handing it to the one-file upload. Both steps work through the
 * same SyncContext. One cloud snapshot, read before the loop, is lent to each upload. A failure in
 * either step is logged and counted, and the next path follows.
 */
#include "core/sync/upload_scan.hpp"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>

#include "core/error/os_error.hpp"
#include "core/sync/cloud_snapshot.hpp"
#include "core/sync/path_lookup.hpp"
#include "core/sync/pending_removals.hpp"
#include "core/sync/sync_base.hpp"
#include "core/sync/upload.hpp"

namespace mw::sync {

namespace {

void add_one(std::uint64_t& count) {
  if (count < std::numeric_limits<std::uint64_t>::max()) ++count;
}

// A tracked file that is gone, of a note this device had in step with the
// cloud: a removal the watcher did not report, held as one it did. False
// for anything else, which the upload then answers.
Result<bool> held_as_removal(const SyncContext& context, const std::filesystem::path& path) {
  std::error_code error;
  // symlink_status does not follow links, so a dangling symlink still counts as present. A status
  // that cannot be read has a type other than not_found, so an access error is not taken for a
  // removal.
  if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found) return false;
  auto found = find_note_id_by_path(context.client, path);
  if (!found) return std::unexpected(std::move(found.error()));
  if (!*found) return false;
  auto base = context.bases.base_of(**found);
  if (!base) return std::unexpected(std::move(base.error()));
  if (!*base) return false;
  spdlog::info("Periodic sync: the file of note {} is gone from {}; holding its removal", **found,
               display_path(path));
  context.removals.hold(**found, path);
  return true;
}

}  // namespace

void sync_all_tracked_files(const SyncContext& context, std::vector<std::filesystem::path> paths) {
  if (paths.empty()) {
    spdlog::debug("No tracked files to sync");
    return;
  }
  spdlog::info("Periodic sync: syncing {} files", paths.size());
  std::optional<CloudSnapshot> snapshot;
  if (auto read = CloudSnapshot::read(context.client)) {
    snapshot = std::move(*read);
  } else {
    spdlog::warn("Failed to read cloud state for the full scan, checking each file: {}", read.error().display());
  }

  std::uint64_t synced = 0;
  std::uint64_t failed = 0;
  for (const auto& path : paths) {
    // An empty result is a failed lookup; only a result that is there carries the yes or no tested
    // next.
    if (auto held = held_as_removal(context, path); !held) {
      spdlog::debug("Failed to sync {}: {}", display_path(path), held.error().display());
      add_one(failed);
      continue;
    } else if (*held) {
      // A held removal counts as neither synced nor failed, so the two totals can come to less
      // than paths.size().
      continue;
    }
    if (auto uploaded = sync_file_to_cloud(context, path, snapshot ? &*snapshot : nullptr)) {
      add_one(synced);
    } else {
      spdlog::debug("Failed to sync {}: {}", display_path(path), uploaded.error().display());
      add_one(failed);
    }
  }
  if (failed > 0) {
    spdlog::info("Periodic sync: {} synced, {} failed", synced, failed);
  } else {
    spdlog::debug("Periodic sync: {} files synced", synced);
  }
}

}  // namespace mw::sync
