/*
 * Keeps a process-wide map from lower-cased note id to direction bits, behind one lock. A
 * SyncingGuard sets its bit when constructed and clears it either at once on destruction or, after
 * complete(), through a delayed background task. The query functions test those bits, so callers
 * can tell an upload from a write that came from the cloud.
 */
#include "core/sync/syncing_notes.hpp"

#include <spdlog/spdlog.h>

#include <map>
#include <utility>

#include "core/platform/guarded.hpp"
#include "core/security/validation.hpp"
#include "core/sync/background_tasks.hpp"

namespace mw::sync {

namespace {

// Each marked note's directions, as bits of SyncDirection.
using Marks = std::map<std::string, unsigned char, std::less<>>;

// Never destroyed: a delayed clear may still run while the process exits.
platform::Guarded<Marks>& syncing_notes() {
  static auto* notes = new platform::Guarded<Marks>();
  return *notes;
}

unsigned char bit(SyncDirection direction) { return static_cast<unsigned char>(direction); }

// operator[] starts a new id at 0, and the OR keeps a mark of the other direction: ToCloud (1)
// joined by FromCloud (2) gives 3.
void mark_note_syncing(std::string_view note_id, SyncDirection direction) {
  (*syncing_notes().lock_logged("SYNCING_NOTES"))[security::ascii_lower(note_id)] |= bit(direction);
}

unsigned char marks_of(std::string_view note_id) {
  const std::string key = security::ascii_lower(note_id);
  auto held = syncing_notes().lock_logged("SYNCING_NOTES");
  const auto it = held->find(key);
  return it == held->end() ? 0 : it->second;
}

void clear_marks(std::string_view note_id, unsigned char bits) {
  const std::string key = security::ascii_lower(note_id);
  auto held = syncing_notes().lock_logged("SYNCING_NOTES");
  const auto it = held->find(key);
  if (it == held->end()) return;
  // Clearing ToCloud from 3 leaves 2, so the note stays marked; clearing FromCloud as well gives 0
  // and the entry goes, which keeps the map from growing with every note synced.
  it->second &= static_cast<unsigned char>(~bits);
  if (it->second == 0) held->erase(it);
}

}  // namespace

bool is_note_syncing(std::string_view note_id) { return marks_of(note_id) != 0; }

bool is_note_uploading(std::string_view note_id) { return (marks_of(note_id) & bit(SyncDirection::ToCloud)) != 0; }

void clear_note_syncing(std::string_view note_id) { clear_marks(note_id, 0xff); }

void clear_note_syncing(std::string_view note_id, SyncDirection direction) { clear_marks(note_id, bit(direction)); }

void reset_syncing_notes() {
  syncing_notes().lock_logged("SYNCING_NOTES", " mutex poisoned during reset, recovering")->clear();
}

SyncingGuard::SyncingGuard(std::string note_id, SyncDirection direction)
    : note_id_(std::move(note_id)), direction_(direction) {
  mark_note_syncing(note_id_, direction_);
}

// The source is left as completed, so its destructor does not clear the mark that the new guard
// now owns.
SyncingGuard::SyncingGuard(SyncingGuard&& other) noexcept
    : note_id_(std::move(other.note_id_)),
      direction_(other.direction_),
      completed_(std::exchange(other.completed_, true)) {}

SyncingGuard::~SyncingGuard() {
  if (completed_) return;
  spdlog::trace("SyncingGuard dropped without complete() for note {}, clearing immediately", note_id_);
  clear_note_syncing(note_id_, direction_);
}

void SyncingGuard::complete() {
  if (completed_) return;
  completed_ = true;
  // The task captures copies of the id and direction because the guard may be gone when it runs.
  spawn_background_task(syncing_mark_linger,
                        [id = note_id_, direction = direction_] { clear_note_syncing(id, direction); });
}

}  // namespace mw::sync
