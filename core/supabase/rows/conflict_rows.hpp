#pragma once

// Rows of the hosted "conflicts" table and the bodies that write them. Rows
// hold the columns as the server sent them: ids and times stay text,
// nothing is checked while reading.

#include <cstdint>
#include <optional>
#include <string>

#include "core/data/conflict.hpp"
#include "core/data/json/describe.hpp"

namespace mw::supabase {

struct ConflictRow {
  std::string id;
  std::string note_id;
  std::int64_t base_version = 0;
  std::int64_t local_version = 0;
  std::int64_t remote_version = 0;
  std::string base_content;
  std::string local_content;
  std::string remote_content;
  std::optional<std::string> local_device_id;
  std::optional<std::string> remote_device_id;
  std::optional<std::string> conflict_path;
  bool resolved = false;
  std::optional<std::string> resolution;
  std::string created_at;
  std::optional<std::string> resolved_at;
  std::optional<std::string> user_id;

  // Every value moved as it is; the owner is dropped. Hosted conflicts are
  // always the system's own and never carry GitHub metadata.
  [[nodiscard]] ConflictInfo to_conflict() && {
    return ConflictInfo{.id = std::move(id),
                        .note_id = std::move(note_id),
                        .base_version = base_version,
                        .local_version = local_version,
                        .remote_version = remote_version,
                        .base_content = std::move(base_content),
                        .local_content = std::move(local_content),
                        .remote_content = std::move(remote_content),
                        .local_device_id = std::move(local_device_id),
                        .remote_device_id = std::move(remote_device_id),
                        .conflict_path = std::move(conflict_path),
                        .resolved = resolved,
                        .resolution = std::move(resolution),
                        .created_at = std::move(created_at),
                        .resolved_at = std::move(resolved_at),
                        .source = ConflictSource::Supabase,
                        .github_metadata = std::nullopt};
  }
  bool operator==(const ConflictRow&) const = default;
};
MW_OBJECT_RECORD(ConflictRow,
                 MW_FIELD(id),
                 MW_FIELD(note_id),
                 MW_FIELD(base_version),
                 MW_FIELD(local_version),
                 MW_FIELD(remote_version),
                 MW_FIELD(base_content),
                 MW_FIELD(local_content),
                 MW_FIELD(remote_content),
                 MW_FIELD(local_device_id),
                 MW_FIELD(remote_device_id),
                 MW_FIELD(conflict_path),
                 MW_FIELD(resolved),
                 MW_FIELD(resolution),
                 MW_FIELD(created_at),
                 MW_FIELD(resolved_at),
                 MW_FIELD(user_id));

// The three versions of an open conflict, which snapshots must keep.
struct ConflictVersionRow {
  std::int64_t base_version = 0;
  std::int64_t local_version = 0;
  std::int64_t remote_version = 0;
};
MW_OBJECT_RECORD(ConflictVersionRow,
                 MW_FIELD(base_version),
                 MW_FIELD(local_version),
                 MW_FIELD(remote_version));

// A new conflict: the cloud fills its resolution fields and its time.
struct InsertConflictRequest {
  std::string id;
  std::string note_id;
  std::int64_t base_version = 0;
  std::int64_t local_version = 0;
  std::int64_t remote_version = 0;
  std::string base_content;
  std::string local_content;
  std::string remote_content;
  std::optional<std::string> local_device_id;
  std::optional<std::string> remote_device_id;
  std::optional<std::string> user_id;
};
MW_OBJECT_RECORD(InsertConflictRequest,
                 MW_FIELD(id),
                 MW_FIELD(note_id),
                 MW_FIELD(base_version),
                 MW_FIELD(local_version),
                 MW_FIELD(remote_version),
                 MW_FIELD(base_content),
                 MW_FIELD(local_content),
                 MW_FIELD(remote_content),
                 MW_FIELD(local_device_id, json::skip_if_none),
                 MW_FIELD(remote_device_id, json::skip_if_none),
                 MW_FIELD(user_id, json::skip_if_none));

// An open conflict brought up to date; absent device ids are sent as null,
// so a refresh never keeps an old one.
struct UpdateConflictRequest {
  std::int64_t base_version = 0;
  std::int64_t local_version = 0;
  std::int64_t remote_version = 0;
  std::string base_content;
  std::string local_content;
  std::string remote_content;
  std::optional<std::string> local_device_id;
  std::optional<std::string> remote_device_id;
};
MW_OBJECT_RECORD(UpdateConflictRequest,
                 MW_FIELD(base_version),
                 MW_FIELD(local_version),
                 MW_FIELD(remote_version),
                 MW_FIELD(base_content),
                 MW_FIELD(local_content),
                 MW_FIELD(remote_content),
                 MW_FIELD(local_device_id),
                 MW_FIELD(remote_device_id));

struct ResolveConflictPayload {
  bool resolved = true;
  ConflictResolution resolution = ConflictResolution::KeepLocal;  // "KeepLocal", "KeepRemote", "AutoMerge"
  std::string resolved_at;
};
MW_OBJECT_RECORD(ResolveConflictPayload,
                 MW_FIELD(resolved),
                 MW_FIELD(resolution),
                 MW_FIELD(resolved_at));

}  // namespace mw::supabase
