/*
 * Writes a note's version number into the notebook and, when two attempts in a row fail, leaves it
 * for a later call to apply. set_local_version_or_schedule then parks the version in the core
 * object and in a Meta row keyed by the note id. reconcile_pending_version works from the core's
 * copy alone: it takes it, tries the write once more, and removes the row when that succeeds.
 */
#include "core/ffi/cloud/pending_versions.hpp"

#include <spdlog/spdlog.h>

#include "core/local/local_notebook.hpp"

namespace mw::ffi::cloud {
namespace {

std::string pending_version_key(const std::string& note_id) {
  return std::string(MarblewickCore::pending_version_sync_prefix) + note_id;
}

}  // namespace

void set_local_version_or_schedule(MarblewickCore& core, local::LocalBackend& notebook, const std::string& note_id,
                                   std::int64_t version) {
  auto set = local::set_note_version_number(notebook, note_id, version);
  if (set) return;
  spdlog::warn("First attempt to set local version failed, retrying note_id={} new_version={} error={}", note_id,
               version, set.error().display());
  set = local::set_note_version_number(notebook, note_id, version);
  if (set) return;
  spdlog::error(
      "Retry also failed — scheduling deferred version reconciliation on next sync cycle note_id={} new_version={} "
      "error={}",
      note_id, version, set.error().display());
  // The core's copy is set first and does not depend on the Meta write below, so if that write
  // fails the version still waits for reconcile_pending_version.
  core.set_pending_version_sync(note_id, version);
  if (auto kept = local::set_meta_value(notebook, pending_version_key(note_id), std::to_string(version)); !kept) {
    spdlog::debug(
        "Failed to persist pending version sync to Meta (in-memory fallback still active) note_id={} error={}", note_id,
        kept.error().display());
  }
}

void reconcile_pending_version(MarblewickCore& core, local::LocalBackend& notebook, const std::string& note_id) {
  const auto version = core.take_pending_version_sync(note_id);
  if (!version) return;
  if (auto set = local::set_note_version_number(notebook, note_id, *version); !set) {
    spdlog::warn("Deferred version reconciliation failed — re-queuing for next cycle note_id={} version={} error={}",
                 note_id, *version, set.error().display());
    // Taking the version emptied the core's slot, so it has to be put back or the next call would
    // find nothing to apply. The Meta row needs no rewrite, as it is removed only after a
    // successful write.
    core.set_pending_version_sync(note_id, *version);
    return;
  }
  spdlog::info("Deferred version reconciliation succeeded note_id={} version={}", note_id, *version);
  if (auto removed = local::remove_meta_value(notebook, pending_version_key(note_id)); !removed) {
    spdlog::debug(
        "Failed to clean up persisted pending version sync (harmless — will be cleaned on next startup) note_id={} "
        "error={}",
        note_id, removed.error().display());
  }
}

}  // namespace mw::ffi::cloud
