// A conflict settled with the user's choice. While a client is connected the
// cloud decides: the conflict is resolved there, and the note's file and
// version here are brought to the cloud's result on a best-effort basis, so
// a local failure after the cloud accepted never fails the call. Without a
// client, or when the cloud refuses, the notebook resolves it itself.
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "core/data/conflict.hpp"
#include "core/ffi/bodies.hpp"
#include "core/ffi/cloud/frame.hpp"
#include "core/ffi/cloud_support.hpp"
#include "core/ffi/outcome.hpp"
#include "core/local/local_notebook.hpp"
#include "core/merge/three_way_merge.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/safe_read.hpp"
#include "core/supabase/client.hpp"
#include "core/sync/local_writes.hpp"
#include "core/sync/sync_base.hpp"

namespace mw::ffi::bodies {
namespace {

ConflictResolution core_resolution(FfiConflictResolution resolution) {
  switch (resolution) {
    case FfiConflictResolution::keepLocal:
      return ConflictResolution::KeepLocal;
    case FfiConflictResolution::keepRemote:
      return ConflictResolution::KeepRemote;
    case FfiConflictResolution::autoMerge:
      return ConflictResolution::AutoMerge;
  }
  return ConflictResolution::KeepLocal;
}

// What the cloud's resolution leaves for the notebook to follow.
struct CloudResolved {
  std::string note_id;
  std::int64_t new_version = 0;
  std::optional<std::string> text;  // none when the merge cannot be redone here
  bool sealed = false;              // contents still sealed: the vault is locked
};

// The cloud path; none when there is no client or the cloud refused (the
// notebook then resolves), else what the cloud's resolution left, with no
// record when it could not be read first.
std::optional<std::optional<CloudResolved>> resolve_in_cloud(MarblewickCore& core, const std::string& conflict_id,
                                                             ConflictResolution resolution) {
  // The cloud lets only one of the conflict's two devices resolve it.
  const auto device_id = cloud::on_notebook(
      core, [](local::LocalBackend& notebook) { return notebook.db().current_device_id(); });
  const cloud::ClientTurn client(core);
  if (!client) return std::nullopt;
  if (device_id) propagate_device_id(*device_id, *client);
  auto record = client->fetch_conflict({.conflict_id = conflict_id});
  if (!record) spdlog::warn("Failed to fetch conflict info before resolution error={}", record.error().display());
  if (auto resolved = client->resolve_conflict({.conflict_id = conflict_id, .resolution = resolution}); !resolved) {
    spdlog::warn("Failed to resolve conflict in Supabase, falling back to local error={}", resolved.error().display());
    return std::nullopt;
  }
  if (!record) return std::optional<CloudResolved>();

  ConflictInfo& conflict = *record;
  CloudResolved after{.note_id = conflict.note_id,
                      .new_version = conflict.remote_version == std::numeric_limits<std::int64_t>::max()
                                         ? conflict.remote_version
                                         : conflict.remote_version + 1};
  after.sealed = core.with_key([&conflict](const encryption::EncryptionKey* key) {
    if (key == nullptr) return true;
    for (std::string* content : {&conflict.base_content, &conflict.local_content, &conflict.remote_content}) {
      *content = decrypt_text_if_encrypted(*key, *content);
    }
    return false;
  });
  switch (resolution) {
    case ConflictResolution::KeepLocal:
      after.text = conflict.local_content;
      break;
    case ConflictResolution::KeepRemote:
      after.text = conflict.remote_content;
      break;
    case ConflictResolution::AutoMerge:
      if (auto merged = merge::three_way_merge(conflict.base_content, conflict.local_content,
                                               conflict.remote_content)) {
        after.text = std::move(*merged);
      } else {
        spdlog::warn("Auto-merge re-computation failed for local file write; next sync will correct note_id={}",
                     conflict.note_id);
      }
      break;
  }
  return std::optional<CloudResolved>(std::move(after));
}

// The resolved text written into this device's file of the note, under the
// file's own metadata block; answers the body's hash when it was written.
std::optional<std::string> write_resolved_file(MarblewickCore& core, local::LocalBackend& notebook,
                                               const CloudResolved& after) {
  const auto device_id = notebook.db().current_device_id();
  if (!after.text || !device_id) return std::nullopt;
  auto mapped = notebook.fetch_note_path({.device_id = *device_id, .note_id = after.note_id});
  if (!mapped || !*mapped) return std::nullopt;
  const std::filesystem::path path(**mapped);
  if (after.sealed) {
    if (auto note = local::fetch_note(notebook, after.note_id); !note || note->is_encrypted) {
      // A sealed note's texts cannot be opened: its file keeps what it holds
      // rather than taking ciphertext as its text.
      spdlog::warn("Vault locked: resolved content of an encrypted note not written to its file note_id={}",
                   after.note_id);
      return std::nullopt;
    }
  }
  if (!file_note::file_carries_note_id(path, after.note_id)) {
    native::warn_not_carrying(path, after.note_id);
    return std::nullopt;
  }
  auto current = security::read_to_string_no_follow(path);
  Result<std::string> text = current ? native::text_with_cloud_body(*current, *after.text)
                                     : Result<std::string>(std::unexpected(std::move(current.error())));
  core.record_written_path(path.string());
  Result<void> written = text ? security::atomic_write(path, *text) : Result<void>(std::unexpected(std::move(text.error())));
  if (!written) {
    spdlog::warn("Failed to write resolved content to local file note_id={} error={}", after.note_id,
                 written.error().display());
    return std::nullopt;
  }
  return native::body_hash_of(*text);
}

void follow_cloud_resolution(MarblewickCore& core, const CloudResolved& after) {
  // Without a notebook there is nothing here to bring along.
  (void)cloud::on_notebook(core, [&](local::LocalBackend& notebook) {
    const std::optional<std::string> body_hash = write_resolved_file(core, notebook, after);
    auto set = local::set_note_version_number(notebook, after.note_id, after.new_version);
    if (!set) {
      spdlog::warn("First attempt to set version after conflict resolution failed, retrying note_id={} new_version={} "
                   "error={}",
                   after.note_id, after.new_version, set.error().display());
      set = local::set_note_version_number(notebook, after.note_id, after.new_version);
      if (!set) {
        spdlog::error("Retry also failed — local version may be stale note_id={} new_version={} error={}",
                      after.note_id, after.new_version, set.error().display());
      }
    }
    // The file and the cloud now agree: the next push of the note starts
    // from this version and this body.
    if (body_hash) cloud::record_note_sync_base(core, after.note_id, after.new_version, *body_hash);
  });
}

std::expected<void, FfiError> resolve(MarblewickCore& core, const std::string& conflict_id,
                                      FfiConflictResolution choice) {
  const ConflictResolution resolution = core_resolution(choice);
  if (auto in_cloud = resolve_in_cloud(core, conflict_id, resolution)) {
    if (*in_cloud) follow_cloud_resolution(core, **in_cloud);
    return {};
  }
  return cloud::on_notebook(core, [&](local::LocalBackend& notebook) -> std::expected<void, FfiError> {
    if (auto resolved = notebook.resolve_conflict({.conflict_id = conflict_id, .resolution = resolution}); !resolved) {
      return std::unexpected(FfiError::from(resolved.error()));
    }
    return {};
  });
}

}  // namespace

std::shared_ptr<CoreFuture> resolve_conflict(const std::shared_ptr<MarblewickCore>& core, std::string conflict_id,
                                             FfiConflictResolution resolution) {
  return CoreFuture::make(worker_pool(), [core, conflict_id = std::move(conflict_id), resolution] {
    return outcome_of(resolve(*core, conflict_id, resolution));
  });
}

}  // namespace mw::ffi::bodies
