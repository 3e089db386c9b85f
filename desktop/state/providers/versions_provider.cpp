// A note's version history and its conflicts as the history and conflict
// views ask for them, and every note of the notebook for the sharing views.

#include <QPointer>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/convert/notebook.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/converted_rows.hpp"
#include "desktop/state/log.hpp"
#include "desktop/state/providers/provider_support.hpp"

namespace mw::state {
namespace versions_provider_steps {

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

}  // namespace versions_provider_steps

ProviderTask<std::vector<models::NoteVersionInfo>> AppState::fetch_versions(std::string note_id) {
  QPointer<AppState> self(this);
  auto listed = co_await bound(self, core_.get_note_versions(std::move(note_id)), std::unexpected(state_gone()));
  if (!listed) co_return std::unexpected(provider_error(listed.error()));
  std::vector<models::NoteVersionInfo> versions = converted_rows(*listed);
  co_return versions;
}

ProviderTask<std::int64_t> AppState::fetch_note_version(std::string note_id) {
  QPointer<AppState> self(this);
  auto note = co_await bound(self, core_.get_note(std::move(note_id)), std::unexpected(state_gone()));
  if (!note) co_return std::unexpected(provider_error(note.error()));
  co_return note->version_number;
}

ProviderTask<models::Note> AppState::restore_version(std::string note_id, std::int64_t version_number,
                                                     std::int64_t expected_version) {
  QPointer<AppState> self(this);
  auto current = co_await bound(self, core_.get_note(note_id), std::unexpected(state_gone()));
  if (!current) co_return std::unexpected(provider_error(current.error()));
  // A note that moved on since the caller listed its versions is refused
  // before anything is kept or written, so the refusal changes nothing.
  if (current->version_number != expected_version) {
    co_return std::unexpected(models::MarblewickError{models::MarblewickErrorKind::conflictDetected, note_id});
  }
  auto snapshot = co_await bound(self, core_.get_note_version(note_id, version_number), std::unexpected(state_gone()));
  if (!snapshot) co_return std::unexpected(provider_error(snapshot.error()));
  // Written over the version the caller listed, so a change made in
  // between is a conflict rather than lost. The write keeps the text it
  // replaces as a snapshot; the restored text's own comes after it, so the
  // newest version is what the note holds. A sealed note stays sealed,
  // whether or not its snapshot was.
  auto text =
      co_await bound(self, text_for_file(current->is_encrypted, snapshot->content), std::unexpected(state_gone()));
  if (!text) co_return std::unexpected(provider_error(text.error()));
  auto written = co_await bound(self, core_.update_note_content_versioned(note_id, std::move(*text), expected_version),
                                std::unexpected(state_gone()));
  if (!written) co_return std::unexpected(provider_error(written.error()));
  if (const auto* clash = std::get_if<ffi::FfiUpdateResult::Conflict>(&written->value)) {
    co_return std::unexpected(
        models::MarblewickError{models::MarblewickErrorKind::conflictDetected, clash->conflict.id});
  }
  auto kept = co_await bound(self, core_.restore_note_version(note_id, version_number), std::unexpected(state_gone()));
  if (!kept) {
    // The note holds the restored text; only its entry in the history is missing.
    app_state_log().warn("The restored text of note {} has no snapshot of its own: {}", note_id,
                         bridge::to_model(kept.error()).description());
  }
  start_note_push(note_id);

  // An open note without unsaved edits shows the restored text; with them
  // it keeps its version, so that their save is a conflict and does not
  // write over the restore unseen.
  if (selected_note_id_ == note_id && !has_unsaved_changes()) {
    co_await bound(self, reload_note_from_server(note_id), std::unexpected(state_gone()));
  }
  auto restored = co_await bound(self, core_.get_note(note_id), std::unexpected(state_gone()));
  if (!restored) co_return std::unexpected(provider_error(restored.error()));
  models::Note note = bridge::to_model(*restored);
  co_return note;
}

ProviderTask<std::optional<models::VersionDiff>> AppState::fetch_diff(std::string version_id, std::string note_id) {
  QPointer<AppState> self(this);
  auto listed = co_await bound(self, core_.get_note_versions(note_id), std::unexpected(state_gone()));
  if (!listed) co_return std::unexpected(provider_error(listed.error()));
  const auto pair = versions_provider_steps::version_and_predecessor(*listed, version_id);
  if (!pair) co_return std::optional<models::VersionDiff>();
  auto diff = co_await bound(self, core_.diff_note_versions(std::move(note_id), pair->first, pair->second),
                             std::unexpected(state_gone()));
  if (!diff) co_return std::unexpected(provider_error(diff.error()));
  std::optional<models::VersionDiff> answer = bridge::to_model(*diff);
  co_return answer;
}

ProviderTask<std::vector<models::ConflictInfo>> AppState::fetch_unresolved_conflicts() {
  QPointer<AppState> self(this);
  auto listed = co_await bound(self, load_unresolved_conflicts(), std::unexpected(state_gone()));
  if (!listed) co_return std::unexpected(provider_error(listed.error()));
  std::vector<models::ConflictInfo> conflicts = std::move(*listed);
  co_return conflicts;
}

ProviderTask<void> AppState::resolve_conflict(std::string id, models::ConflictResolution resolution) {
  QPointer<AppState> self(this);
  // Signed in, the core resolves it in the cloud and brings the note's
  // file and version along; saves made here since the conflict stay in the
  // file, and go up with the note's next push, started here.
  auto conflict = co_await bound(self, core_.get_conflict(id), std::unexpected(state_gone()));
  auto resolved = co_await bound(self, core_.resolve_conflict(std::move(id), bridge::to_ffi(resolution)),
                                 std::unexpected(state_gone()));
  if (!resolved) co_return std::unexpected(provider_error(resolved.error()));
  if (conflict) start_note_push(conflict->note_id);
  co_return ProviderResult<void>{};
}

ProviderTask<std::vector<models::Note>> AppState::fetch_all_notes() {
  // The core's search finds nothing for an empty text, so every note is
  // read from the tree, in its order.
  QPointer<AppState> self(this);
  auto items = co_await bound(self, load_full_tree(), std::unexpected(state_gone()));
  if (!items) co_return std::unexpected(std::move(items.error()));
  std::vector<models::Note> notes;
  for (auto& item : *items) {
    if (auto* row = std::get_if<models::TreeItem::NoteRow>(&item.value)) notes.push_back(std::move(row->note));
  }
  co_return notes;
}

}  // namespace mw::state
