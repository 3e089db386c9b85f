#include "desktop/state/note_history.hpp"

#include <QPointer>

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/convert/notebook.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/converted_rows.hpp"
#include "desktop/state/log.hpp"
#include "desktop/state/note_metadata.hpp"
#include "desktop/state/providers/provider_support.hpp"

namespace mw::state {
namespace note_history_steps {

// The version the list holds under `version_id` and the one to compare it
// with: the nearest smaller number the list holds (numbers may leave
// gaps), the first of equals in list order. None for an id the list does
// not hold or for its oldest version.
std::optional<std::pair<std::int64_t, std::int64_t>> version_and_predecessor(
    const std::vector<ffi::FfiNoteVersionInfo>& versions, const std::string& version_id) {
  const ffi::FfiNoteVersionInfo* target = nullptr;
  for (const auto& version : versions) {
    if (version.id == version_id) {
      target = &version;
      break;
    }
  }
  if (target == nullptr) return std::nullopt;
  const ffi::FfiNoteVersionInfo* predecessor = nullptr;
  for (const auto& version : versions) {
    if (version.version_number >= target->version_number) continue;
    if (predecessor == nullptr || version.version_number > predecessor->version_number) predecessor = &version;
  }
  if (predecessor == nullptr) return std::nullopt;
  return std::pair{predecessor->version_number, target->version_number};
}

// A merge's write answered: a conflict there is the other device's newer
// version.
ProviderResult<void> merge_written(const bridge::CoreResult<ffi::FfiUpdateResult>& written) {
  if (!written) return std::unexpected(provider_error(written.error()));
  if (const auto* clash = std::get_if<ffi::FfiUpdateResult::Conflict>(&written->value)) {
    return std::unexpected(models::MarblewickError{models::MarblewickErrorKind::conflictDetected, clash->conflict.id});
  }
  return {};
}

}  // namespace note_history_steps

NoteHistory::NoteHistory(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {}

// ---- versions ----

ProviderTask<std::vector<models::NoteVersionInfo>> NoteHistory::fetch_versions(std::string note_id) {
  QPointer<NoteHistory> self(this);
  auto listed = co_await bound(self, parts_.core.get_note_versions(std::move(note_id)), std::unexpected(state_gone()));
  if (!listed) co_return std::unexpected(provider_error(listed.error()));
  std::vector<models::NoteVersionInfo> versions = converted_rows(*listed);
  co_return versions;
}

ProviderTask<std::int64_t> NoteHistory::fetch_note_version(std::string note_id) {
  QPointer<NoteHistory> self(this);
  auto note = co_await bound(self, parts_.core.get_note(std::move(note_id)), std::unexpected(state_gone()));
  if (!note) co_return std::unexpected(provider_error(note.error()));
  co_return note->version_number;
}

ProviderTask<models::Note> NoteHistory::restore_version(std::string note_id, std::int64_t version_number,
                                                        std::int64_t expected_version) {
  QPointer<NoteHistory> self(this);
  bridge::MarblewickCore& core = parts_.core;
  auto current = co_await bound(self, core.get_note(note_id), std::unexpected(state_gone()));
  if (!current) co_return std::unexpected(provider_error(current.error()));
  // A note that moved on since the caller listed its versions is refused
  // before anything is kept or written, so the refusal changes nothing.
  if (current->version_number != expected_version) {
    co_return std::unexpected(models::MarblewickError{models::MarblewickErrorKind::conflictDetected, note_id});
  }
  // The notebook's one restore: a save of the version's text, sealed for a
  // sealed note, which keeps the text it replaces, then the restored text
  // recorded as the newest version.
  auto kept = co_await bound(self, core.restore_note_version(note_id, version_number), std::unexpected(state_gone()));
  if (!kept) co_return std::unexpected(provider_error(kept.error()));
  parts_.push_note(note_id);
  co_await bound(self, parts_.restored(note_id), std::unexpected(state_gone()));
  auto restored = co_await bound(self, core.get_note(note_id), std::unexpected(state_gone()));
  if (!restored) co_return std::unexpected(provider_error(restored.error()));
  models::Note note = bridge::to_model(*restored);
  co_return note;
}

ProviderTask<std::optional<models::VersionDiff>> NoteHistory::fetch_diff(std::string version_id, std::string note_id) {
  QPointer<NoteHistory> self(this);
  auto listed = co_await bound(self, parts_.core.get_note_versions(note_id), std::unexpected(state_gone()));
  if (!listed) co_return std::unexpected(provider_error(listed.error()));
  const auto pair = note_history_steps::version_and_predecessor(*listed, version_id);
  if (!pair) co_return std::optional<models::VersionDiff>();
  auto diff = co_await bound(self, parts_.core.diff_note_versions(std::move(note_id), pair->first, pair->second),
                             std::unexpected(state_gone()));
  if (!diff) co_return std::unexpected(provider_error(diff.error()));
  std::optional<models::VersionDiff> answer = bridge::to_model(*diff);
  co_return answer;
}

// ---- conflicts ----

ProviderTask<std::vector<models::ConflictInfo>> NoteHistory::fetch_unresolved_conflicts() {
  QPointer<NoteHistory> self(this);
  auto listed = co_await bound(self, parts_.unresolved_conflicts(), std::unexpected(state_gone()));
  if (!listed) co_return std::unexpected(provider_error(listed.error()));
  std::vector<models::ConflictInfo> conflicts = std::move(*listed);
  co_return conflicts;
}

ProviderTask<void> NoteHistory::resolve_conflict(std::string id, models::ConflictResolution resolution) {
  QPointer<NoteHistory> self(this);
  // Signed in, the core resolves it in the cloud and brings the note's
  // file and version along; saves made here since the conflict stay in the
  // file, and go up with the note's next push, started here.
  auto conflict = co_await bound(self, parts_.core.get_conflict(id), std::unexpected(state_gone()));
  auto resolved = co_await bound(self, parts_.core.resolve_conflict(std::move(id), bridge::to_ffi(resolution)),
                                 std::unexpected(state_gone()));
  if (!resolved) co_return std::unexpected(provider_error(resolved.error()));
  if (conflict) parts_.push_note(conflict->note_id);
  co_await bound(self, parts_.settled(), std::unexpected(state_gone()));
  co_return ProviderResult<void>{};
}

ProviderTask<void> NoteHistory::sealed_note_waits(std::string note_id) {
  QPointer<NoteHistory> self(this);
  bridge::MarblewickCore& core = parts_.core;
  auto sealed = co_await bound(self, core.is_note_sealed_in_cloud(std::move(note_id)), std::unexpected(state_gone()));
  if (!sealed) co_return std::unexpected(provider_error(sealed.error()));
  if (!*sealed) co_return ProviderResult<void>{};
  auto status = core.get_encryption_status();
  if (status && status->is_unlocked) co_return ProviderResult<void>{};
  co_return std::unexpected(models::MarblewickError{models::MarblewickErrorKind::vaultLocked, {}});
}

ProviderTask<void> NoteHistory::may_merge(std::string conflict_id) {
  QPointer<NoteHistory> self(this);
  auto conflict = co_await bound(self, parts_.core.get_conflict(std::move(conflict_id)), std::unexpected(state_gone()));
  if (!conflict) co_return std::unexpected(provider_error(conflict.error()));
  co_return co_await bound(self, sealed_note_waits(conflict->note_id), std::unexpected(state_gone()));
}

ProviderTask<void> NoteHistory::save_merged_content(std::string conflict_id, std::string content) {
  QPointer<NoteHistory> self(this);
  bridge::MarblewickCore& core = parts_.core;
  auto conflict = co_await bound(self, core.get_conflict(conflict_id), std::unexpected(state_gone()));
  if (!conflict) co_return std::unexpected(provider_error(conflict.error()));
  const std::string note_id = conflict->note_id;
  // The one answer for whether the note is sealed: while the vault is
  // locked its merge waits, refused before anything is written, as keeping
  // a side is; its sides were never opened to be typed over.
  auto waits = co_await bound(self, sealed_note_waits(note_id), std::unexpected(state_gone()));
  if (!waits) co_return waits;
  // Typed over the sides as shown: the block the display hid of the note's
  // own text goes back.
  auto current = co_await bound(self, core.get_note_content(note_id), std::unexpected(state_gone()));
  const std::optional<std::string> read = current ? std::optional<std::string>(*current) : std::nullopt;
  std::string merged = merged_text_for_note(read, content, note_id);
  auto note = co_await bound(self, core.get_note(note_id), std::unexpected(state_gone()));
  if (!note) co_return std::unexpected(provider_error(note.error()));
  // A locked vault refuses before anything is written or resolved.
  auto for_file = co_await bound(self, parts_.text_for_file(note->is_encrypted, merged), std::unexpected(state_gone()));
  if (!for_file) co_return std::unexpected(provider_error(for_file.error()));

  // The conflict is resolved only once the merge is in the file: a merge
  // that cannot be written leaves the conflict for another try.
  if (conflict->location == ffi::FfiConflictLocation::Cloud) {
    // In the cloud, keeping the local side keeps what the file holds now
    // when that is no longer the conflict's local text: the merge.
    // Over the text read: a number the cloud gave again to another
    // device's text is no longer the version the merge was typed over.
    if (!read) co_return std::unexpected(provider_error(current.error()));
    auto written = co_await bound(
        self, core.update_note_content_versioned_over(note_id, std::move(*for_file), note->version_number, read),
        std::unexpected(state_gone()));
    if (auto failed = note_history_steps::merge_written(written); !failed) co_return failed;
    auto resolved = co_await bound(self, core.resolve_conflict(conflict_id, ffi::FfiConflictResolution::keepLocal),
                                   std::unexpected(state_gone()));
    if (!resolved) co_return std::unexpected(provider_error(resolved.error()));
  } else {
    // The notebook resolves only a note still at the conflict's version,
    // writing its local side; the merge follows at once over that. A note
    // that moved on is refused before anything changes.
    if (note->version_number != conflict->remote_version) {
      co_return std::unexpected(models::MarblewickError{models::MarblewickErrorKind::conflictDetected, conflict_id});
    }
    auto resolved = co_await bound(self, core.resolve_conflict(conflict_id, ffi::FfiConflictResolution::keepLocal),
                                   std::unexpected(state_gone()));
    if (!resolved) co_return std::unexpected(provider_error(resolved.error()));
    auto after = co_await bound(self, core.get_note(note_id), std::unexpected(state_gone()));
    if (!after) co_return std::unexpected(provider_error(after.error()));
    auto resolved_text = co_await bound(self, core.get_note_content(note_id), std::unexpected(state_gone()));
    if (!resolved_text) co_return std::unexpected(provider_error(resolved_text.error()));
    auto written = co_await bound(self,
                                  core.update_note_content_versioned_over(note_id, std::move(*for_file),
                                                                          after->version_number, std::move(*resolved_text)),
                                  std::unexpected(state_gone()));
    if (auto failed = note_history_steps::merge_written(written); !failed) co_return failed;
  }
  co_await bound(self, parts_.merged(note_id), std::unexpected(state_gone()));
  parts_.push_note(note_id);
  co_await bound(self, parts_.settled(), std::unexpected(state_gone()));
  co_return ProviderResult<void>{};
}

}  // namespace mw::state
