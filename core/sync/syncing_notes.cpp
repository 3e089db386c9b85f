#include "core/sync/syncing_notes.hpp"

#include <spdlog/spdlog.h>

#include <set>
#include <utility>

#include "core/platform/guarded.hpp"
#include "core/security/validation.hpp"
#include "core/sync/background_tasks.hpp"

namespace mw::native {

namespace {

platform::Guarded<std::set<std::string, std::less<>>>& syncing_notes() {
  static platform::Guarded<std::set<std::string, std::less<>>> notes;
  return notes;
}

void mark_note_syncing(std::string_view note_id) {
  syncing_notes().lock_logged("SYNCING_NOTES")->insert(security::ascii_lower(note_id));
}

}  // namespace

bool is_note_syncing(std::string_view note_id) {
  const std::string key = security::ascii_lower(note_id);
  return syncing_notes().lock_logged("SYNCING_NOTES")->contains(key);
}

void clear_note_syncing(std::string_view note_id) {
  const std::string key = security::ascii_lower(note_id);
  auto held = syncing_notes().lock_logged("SYNCING_NOTES");
  if (auto it = held->find(key); it != held->end()) held->erase(it);
}

void reset_syncing_notes() {
  syncing_notes().lock_logged("SYNCING_NOTES", " mutex poisoned during reset, recovering")->clear();
}

SyncingGuard::SyncingGuard(std::string note_id) : note_id_(std::move(note_id)) { mark_note_syncing(note_id_); }

SyncingGuard::SyncingGuard(SyncingGuard&& other) noexcept
    : note_id_(std::move(other.note_id_)), completed_(std::exchange(other.completed_, true)) {}

SyncingGuard::~SyncingGuard() {
  if (completed_) return;
  spdlog::trace("SyncingGuard dropped without complete() for note {}, clearing immediately", note_id_);
  clear_note_syncing(note_id_);
}

void SyncingGuard::complete() {
  if (completed_) return;
  completed_ = true;
  spawn_background_task(syncing_mark_linger, [id = note_id_] { clear_note_syncing(id); });
}

}  // namespace mw::native
