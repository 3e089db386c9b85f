#include "core/sync/upload_scan.hpp"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "core/error/os_error.hpp"
#include "core/sync/cloud_snapshot.hpp"
#include "core/sync/upload.hpp"

namespace mw::native {

namespace {

void add_one(std::uint64_t& count) {
  if (count < std::numeric_limits<std::uint64_t>::max()) ++count;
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

}  // namespace mw::native
