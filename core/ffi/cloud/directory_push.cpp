// One local directory made the cloud's: created under its own id where the
// cloud lacks it, then given the local name and parent. A refused creation
// is logged and passed over (another device may have made it), unless the
// cloud holds the directory deleted: then nothing is written; a refused
// name or parent write is logged, the other write still tried, and the push
// then fails, so that the caller queues it and a later push writes the
// values the cloud lacks.
// And a directory's deletion told to the cloud, with all below it.
#include <spdlog/spdlog.h>

#include <optional>
#include <string>
#include <utility>

#include "core/ffi/bodies.hpp"
#include "core/ffi/cloud/frame.hpp"
#include "core/ffi/cloud/metadata_base.hpp"
#include "core/ffi/cloud/root_markers.hpp"
#include "core/ffi/outcome.hpp"
#include "core/supabase/client.hpp"

namespace mw::ffi::cloud {
namespace {

// What the push reads of the notebook, in one turn on it.
struct DirectoryPushLocal {
  Directory directory;
  std::string local_root;
  std::optional<DirectoryMetadata> base;
};

}  // namespace

std::expected<FfiSyncResult, FfiError> push_directory(MarblewickCore& core, const std::string& directory_id) {
  {
    const ClientTurn client(core);
    if (!client) {
      spdlog::debug("sync_directory_to_cloud: Supabase not connected, skipping");
      return sync_skipped();
    }
  }

  auto read = on_notebook(core, [&](local::LocalBackend& notebook) -> std::expected<DirectoryPushLocal, FfiError> {
    auto directory = notebook.fetch_directory({.directory_id = directory_id});
    if (!directory) return std::unexpected(FfiError::from(directory.error()));
    return DirectoryPushLocal{
        .directory = std::move(*directory), .local_root = notebook.root_id(), .base = std::nullopt};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  if (directory_id == read->local_root) {
    spdlog::debug("sync_directory_to_cloud: Skipping local root directory");
    return sync_skipped();
  }
  read->base = directory_metadata_base(core, directory_id);
  const Directory& directory = read->directory;

  // Held across all four requests, so no other call's changes fall between
  // the check and the move.
  auto client = retake_client(core);
  if (!client) return std::unexpected(std::move(client.error()));
  supabase::SupabaseClient& cloud = **client;
  const std::string parent = cloud_parent_of(directory.parent_id, read->local_root, cloud.root_id());

  // A failed check proves nothing either way: the insert then answers.
  if (!cloud.fetch_directory({.directory_id = directory_id})) {
    auto added = cloud.add_directory_with_id({.directory_id = directory_id,
                                              .parent_id = parent,
                                              .name = directory.name,
                                              .sort_order = directory.sort_order});
    if (added) {
      spdlog::info("Created directory in Supabase directory_id={} directory_name={}", directory_id, directory.name);
    } else if (auto tombstoned = cloud.is_directory_tombstoned(directory_id); tombstoned && *tombstoned) {
      // Its name or parent written now would land on the deleted row; the
      // next pull removes the folder here.
      spdlog::info("Directory is deleted in cloud, skipping sync directory_id={}", directory_id);
      return sync_skipped();
    } else {
      spdlog::debug("Directory creation skipped (may already exist from another device) directory_id={} error={}",
                    directory_id, added.error().display());
    }
  }
  // Only what changed here since this device's base: a name or parent it
  // did not change may be older than the cloud's.
  const auto& base = read->base;
  std::optional<Error> refused;
  if (sends_local_value(directory.name, base ? std::optional<std::string>(base->name) : std::nullopt)) {
    if (auto renamed = cloud.rename_directory({.directory_id = directory_id, .name = directory.name}); !renamed) {
      spdlog::warn("Failed to sync directory name to Supabase (sync continues) directory_id={} error={}", directory_id,
                   renamed.error().display());
      refused = std::move(renamed.error());
    }
  }
  if (sends_local_value(directory.parent_id, base ? std::optional<std::string>(base->parent_id) : std::nullopt)) {
    if (auto moved = cloud.move_directory({.directory_id = directory_id, .parent_id = parent}); !moved) {
      spdlog::warn("Failed to sync directory parent to Supabase (sync continues) directory_id={} error={}",
                   directory_id, moved.error().display());
      refused = std::move(moved.error());
    }
  }
  if (refused) return std::unexpected(FfiError::from(*refused));
  if (const DirectoryMetadata pushed{.name = directory.name, .parent_id = directory.parent_id}; base != pushed) {
    record_directory_metadata_base(core, directory_id, pushed);
  }
  spdlog::info("Synced directory to Supabase directory_id={}", directory_id);
  return sync_success();
}

}  // namespace mw::ffi::cloud

namespace mw::ffi::bodies {

std::shared_ptr<CoreFuture> sync_directory_to_cloud(const std::shared_ptr<MarblewickCore>& core,
                                                    std::string directory_id) {
  return CoreFuture::make(worker_pool(), [core, directory_id = std::move(directory_id)] {
    return outcome_of(cloud::push_directory(*core, directory_id));
  });
}

std::shared_ptr<CoreFuture> sync_directory_deletion_to_cloud(const std::shared_ptr<MarblewickCore>& core,
                                                             std::string directory_id) {
  // The client is held for the whole cascade, so it cannot go half-way
  // down; the rows marked before a failure stay marked, and a second call
  // walks what is still live.
  return CoreFuture::make(worker_pool(), [core, directory_id = std::move(directory_id)] {
    return outcome_of(cloud::push_deletion(*core, "directory", directory_id,
                                           &supabase::SupabaseClient::soft_delete_directory_cascade));
  });
}

}  // namespace mw::ffi::bodies
