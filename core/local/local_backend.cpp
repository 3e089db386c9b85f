#include "core/local/local_backend.hpp"

#include "core/local/store/directories.hpp"
#include "core/local/store/sql/statement.hpp"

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

Result<void> LocalBackend::log(const ops::Log& request) {
  auto inserted = db_.storage().execute(
      sql::insert_into("Log").columns({"category", "message"}).values({request.category, request.message}).build());
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  return {};
}

// ---- directories -------------------------------------------------------------

Result<Directory> LocalBackend::fetch_directory(const ops::FetchDirectory& request) {
  return local::fetch_directory(db_, request.directory_id);
}

Result<std::vector<Directory>> LocalBackend::fetch_directories(const ops::FetchDirectories& request) {
  return local::fetch_directories(db_, request.parent_id);
}

Result<Directory> LocalBackend::add_directory(const ops::AddDirectory& request) {
  return local::add_directory(db_, request.parent_id, request.name);
}

Result<void> LocalBackend::remove_directory(const ops::RemoveDirectory& request) {
  return local::remove_directory(db_, request.directory_id);
}

Result<void> LocalBackend::move_directory(const ops::MoveDirectory& request) {
  return local::move_directory(db_, request.directory_id, request.parent_id);
}

Result<void> LocalBackend::rename_directory(const ops::RenameDirectory& request) {
  return local::rename_directory(db_, request.directory_id, request.name);
}

Result<void> LocalBackend::reorder_directory(const ops::ReorderDirectory& request) {
  return local::reorder_directory(db_, request.directory_id, request.sort_order);
}

}  // namespace mw::local
