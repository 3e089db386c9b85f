// The whole notebook pushed in one call: every directory below the root,
// each before those below it, then every note the walk from the root
// reaches, each through the single pushes, so that a note goes up with its
// base's version as it does alone. One failing item never ends the run;
// the result counts each outcome and names each failure.
#include <spdlog/spdlog.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/ffi/bodies.hpp"
#include "core/ffi/cloud/account_key.hpp"
#include "core/ffi/cloud/account_marks.hpp"
#include "core/ffi/cloud/account_seal.hpp"
#include "core/ffi/cloud/frame.hpp"
#include "core/ffi/cloud/locked_notes.hpp"
#include "core/ffi/cloud_support.hpp"
#include "core/ffi/outcome.hpp"
#include "core/local/local_notebook.hpp"
#include "core/supabase/client.hpp"

namespace mw::ffi::cloud {
namespace {

// The items of one run, read in one turn on the notebook; what is made
// after it waits for the next run.
struct BulkPushSnapshot {
  std::optional<std::string> device_id;
  std::vector<Directory> directories;  // each before those below it
  std::vector<Note> notes;             // a directory's own before its children's
};

std::expected<BulkPushSnapshot, FfiError> read_bulk_push_snapshot(local::LocalBackend& notebook) {
  BulkPushSnapshot snapshot{.device_id = notebook.db().current_device_id(), .directories = {}, .notes = {}};
  if (!snapshot.device_id) {
    return std::unexpected(FfiError{FfiErrorKind::InvalidInput, "device not registered - call register_device first"});
  }
  const std::string root = notebook.root_id();
  auto directories = map_cloud_directories_for_push(notebook, root);
  if (!directories) return std::unexpected(std::move(directories.error()));
  snapshot.directories = std::move(*directories);
  auto listing = local::list_notes_below(notebook, root, true, std::numeric_limits<unsigned>::max(),
                                         std::numeric_limits<std::size_t>::max());
  if (!listing) return std::unexpected(FfiError::from(listing.error()));
  snapshot.notes.reserve(listing->notes.size());
  for (auto& entry : listing->notes) snapshot.notes.push_back(std::move(entry.note));
  return snapshot;
}

void push_bulk_directories(MarblewickCore& core, const std::vector<Directory>& directories, FfiSyncAllResult& result) {
  for (const Directory& directory : directories) {
    auto pushed = push_directory(core, directory.id);
    if (!pushed) {
      const std::string error = pushed.error().display();
      result.errors.push_back(directory_error_line(directory.name, error));
      spdlog::warn("Failed to sync directory directory_id={} error={}", directory.id, error);
    } else if (std::holds_alternative<FfiSyncResult::Success>(pushed->value)) {
      add_saturating(result.directories_synced);
    }
  }
}

// NotInitialized when the notebook was closed part-way: a partial result
// would read as a notebook that is mostly in the cloud.
// `account_waits`: the account's key is not held here (none is, or the one
// held is another), so every note waits for it.
// A note is this account's once a pass for it met it (held or sent); one
// marked as another account's stays on this device, counted in `others`.
std::expected<void, FfiError> push_bulk_notes(MarblewickCore& core, const std::vector<Note>& notes, bool vault_unlocked,
                                              bool account_waits, const std::string& account_id,
                                              std::size_t& others, FfiSyncAllResult& result) {
  for (const Note& note : notes) {
    struct Look {
      bool sync = true;
      bool ours = true;
    };
    auto look = on_notebook(core, [&](local::LocalBackend& notebook) -> std::expected<Look, FfiError> {
      // A flag that cannot be read counts as on.
      const bool sync = notebook.get_note_sync({.note_id = note.id}).value_or(true);
      if (!sync) return Look{.sync = false};
      auto ours = claim_note(notebook, note.id, account_id);
      if (!ours) return std::unexpected(FfiError::from(ours.error()));
      return Look{.sync = true, .ours = *ours};
    });
    if (!look) return std::unexpected(std::move(look.error()));
    if (!look->sync) {
      spdlog::debug("Skipping note with sync disabled note_id={} note_name={}", note.id, note.name);
      add_saturating(result.skipped);
      continue;
    }
    if (!look->ours) {
      spdlog::debug("Skipping a note of another account note_id={}", note.id);
      add_saturating(result.skipped);
      ++others;
      continue;
    }
    if (account_waits || (note.is_encrypted && !vault_unlocked)) {
      spdlog::debug("Skipping encrypted note: vault is locked note_id={} note_name={}", note.id, note.name);
      add_saturating(result.skipped);
      add_saturating(result.encrypted_skipped_vault_locked);
      continue;
    }
    auto pushed = push_note(core, note.id);
    // A note held locked, before the push or by it, waits for the key.
    if (pushed && std::holds_alternative<FfiSyncResult::Skipped>(pushed->value)) {
      auto locked = on_notebook(core, [&](local::LocalBackend& notebook) { return is_sealed_elsewhere(notebook, note.id); });
      if (!locked) return std::unexpected(std::move(locked.error()));
      if (*locked) add_saturating(result.encrypted_skipped_vault_locked);
    }
    if (!pushed) {
      const std::string error = pushed.error().display();
      add_saturating(result.failed);
      result.errors.push_back(note_error_line(note.name, note.id, error));
      spdlog::warn("Failed to sync note note_id={} error={}", note.id, error);
    } else if (std::holds_alternative<FfiSyncResult::Success>(pushed->value)) {
      add_saturating(result.synced);
    } else if (const auto* conflict = std::get_if<FfiSyncResult::Conflict>(&pushed->value)) {
      add_saturating(result.conflicts_created);
      spdlog::debug("Conflict created during bulk sync note_id={} note_name={} remote_version={}", note.id, note.name,
                    conflict->conflict.remote_version);
    } else {
      add_saturating(result.skipped);
    }
  }
  return {};
}

// Whether the notebook now holds another number of notes than the run
// listed: made meanwhile, or out of the walk's reach. A count that cannot
// be read proves nothing.
bool bulk_snapshot_stale(MarblewickCore& core, std::size_t initial_count) {
  auto count = on_notebook(core, [](local::LocalBackend& notebook) { return local::count_notes(notebook); });
  if (!count || !*count) return false;
  return **count != initial_count;
}

std::expected<FfiSyncAllResult, FfiError> push_all(MarblewickCore& core) {
  {
    const ClientTurn client(core);
    if (!client) {
      spdlog::debug("sync_all_notes_to_cloud: Supabase not connected");
      return std::unexpected(FfiError{FfiErrorKind::NetworkError, "Supabase not connected"});
    }
  }
  auto snapshot = on_notebook(core, read_bulk_push_snapshot);
  if (!snapshot) return std::unexpected(std::move(snapshot.error()));
  if (const ClientTurn client(core); client) propagate_device_id(snapshot->device_id, *client);
  spdlog::info("Starting bulk sync to cloud directories_count={} notes_count={}", snapshot->directories.size(),
               snapshot->notes.size());

  FfiSyncAllResult result;
  push_bulk_directories(core, snapshot->directories, result);
  // Read once: a vault locked part-way is met by the note push's own check.
  const bool vault_unlocked = holds_key(core);
  // Asked again at every pass: another device may have set a key up or
  // rotated it since. A failed check leaves each note's push to ask again.
  AccountKey account = AccountKey::unknown;
  if (const ClientTurn client(core); client) {
    if (auto state = account_key_state(core, *client, true)) account = *state;
  }
  // What a set-up left in the clear is sealed before any note goes up.
  if (vault_unlocked && account == AccountKey::held) {
    if (auto sealed = finish_account_seal(core); !sealed) {
      result.errors.push_back("Encryption: " + sealed.error().display());
    }
  }
  if (auto told = take_team_readable_notice(core)) result.errors.push_back(std::move(*told));
  const bool account_waits = is_keyed(account) && !(vault_unlocked && account == AccountKey::held);
  const auto account_id = signed_in_account(core);
  if (!account_id) return std::unexpected(FfiError{FfiErrorKind::NetworkError, "Supabase not connected"});
  std::size_t others = 0;
  if (auto notes = push_bulk_notes(core, snapshot->notes, vault_unlocked, account_waits, *account_id, others, result);
      !notes) {
    return std::unexpected(std::move(notes.error()));
  }
  if (others > 0) {
    result.errors.push_back(other_account_notes_text(others));
    spdlog::info("{}", other_account_notes_text(others));
  }
  result.snapshot_stale = bulk_snapshot_stale(core, snapshot->notes.size());
  if (result.snapshot_stale) {
    spdlog::info("Note list changed during sync - snapshot may be stale initial_count={}", snapshot->notes.size());
  }
  spdlog::info(
      "Bulk sync to cloud completed synced={} skipped={} failed={} conflicts_created={} directories_synced={} "
      "encrypted_skipped={} snapshot_stale={}",
      result.synced, result.skipped, result.failed, result.conflicts_created, result.directories_synced,
      result.encrypted_skipped_vault_locked, result.snapshot_stale);
  return result;
}

}  // namespace
}  // namespace mw::ffi::cloud

namespace mw::ffi::bodies {

std::shared_ptr<CoreFuture> sync_all_notes_to_cloud(const std::shared_ptr<MarblewickCore>& core) {
  return CoreFuture::make(worker_pool(), [core] { return outcome_of(cloud::push_all(*core)); });
}

}  // namespace mw::ffi::bodies
