/*
 * Answers the back end's plain queries from the `Db` it owns, mainly by passing the call on. Two
 * answers are derived from the storage instead: a sync job exists only where the storage has a git
 * location, and version history only for a single-file storage.
 */
#include "core/local/local_backend.hpp"

namespace mw::local {

std::string LocalBackend::root_id() const { return db_.root_id(); }

// Only a git-repository storage has something to synchronise.
std::optional<SyncJob> LocalBackend::sync_job() const {
  const GitLocation* location = db_.storage().git_location();
  if (location == nullptr) return std::nullopt;
  return SyncJob{.job = SyncJob::Git{
                     .path = location->directory.string(), .remote = location->remote, .branch = location->branch}};
}

bool LocalBackend::supports_version_history() const { return db_.storage_kind() == Storage::Kind::SingleFile; }

std::optional<std::string> LocalBackend::current_device_id() const { return db_.current_device_id(); }

void LocalBackend::set_current_device_id(std::optional<std::string> device_id) {
  db_.set_current_device_id(std::move(device_id));
}

void LocalBackend::set_file_index(FileIndexHandle index) { db_.set_file_index(std::move(index)); }

bool keeps_texts_in_memory(const CoreBackend& backend) {
  const auto* local = backend.as<LocalBackend>();
  // The null test comes first, so a back end of another type answers false.
  return local != nullptr && local->db().storage_kind() == Storage::Kind::Memory;
}

}  // namespace mw::local
