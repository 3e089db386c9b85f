// Notes changed on other devices: each row handed to the core as the feed
// received it, in one call that tells this device's own echoes and answers
// the note as it then stands here. The open note's editor follows through
// AppState (live/open_note_changes.cpp).

#include <QPointer>

#include <filesystem>
#include <string>
#include <utility>

#include "core/notefiles/note_writer.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/user_paths.hpp"
#include "core/security/safe_read.hpp"
#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/core.hpp"
#include "desktop/bridge/recovery.hpp"
#include "desktop/services/realtime/feed_changes.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/cloud_parts.hpp"
#include "desktop/state/live/live_changes.hpp"
#include "desktop/state/live/payloads.hpp"
#include "desktop/state/live/subscribe_support.hpp"
#include "desktop/state/log.hpp"
#include "desktop/state/note_windows.hpp"
#include "desktop/state/sync/sync_session.hpp"

namespace mw::state {

using services::realtime::NoteRowChange;

QCoro::Task<bool> LiveChanges::subscribe_to_notes() {
  services::ChangeHandlers<NoteRowChange> handlers;
  const QPointer<LiveChanges> self(this);
  handlers.on_insert = [self](NoteRowChange change) {
    [](QPointer<LiveChanges> changes, NoteRowChange inserted) -> QCoro::Task<void> {
      if (!changes) co_return;
      co_await changes->handle_note_insert(std::move(inserted));
    }(self, std::move(change));
  };
  handlers.on_update = [self](NoteRowChange change) {
    if (self) self->handle_note_update(std::move(change));
  };
  handlers.on_delete = [self](std::string note_id) {
    [](QPointer<LiveChanges> changes, std::string id) -> QCoro::Task<void> {
      if (!changes) co_return;
      co_await changes->handle_note_delete(std::move(id));
    }(self, std::move(note_id));
  };
  auto joined = co_await parts_.feeds->subscribe_to_notes(std::move(handlers));
  co_return live::joined_or_logged(joined, "Note realtime sync not available: {}");
}

QCoro::Task<void> LiveChanges::handle_note_insert(NoteRowChange change) {
  QPointer<LiveChanges> self(this);
  co_await bound(self, apply_note_change(std::move(change), "INSERT"));
  reload_soon(ListReload::tree);
}

void LiveChanges::handle_note_update(NoteRowChange change) {
  const std::string id = change.note.id;
  if (auto pending = debounced_.find(id); pending != debounced_.end()) pending->second.cancel();
  const TaskHandle handle;
  debounced_.insert_or_assign(id, handle);
  if (change.note.deleted_at) {
    debounced_deletions_.insert(id);
  } else {
    debounced_deletions_.erase(id);
  }
  // Of a burst of updates of one note only the last is processed.
  [](QPointer<LiveChanges> self, platform::Sleeper& sleeper, TaskHandle task,
     NoteRowChange changed) -> QCoro::Task<void> {
    if (!co_await wait_on(sleeper, note_debounce_interval, task.token())) co_return;
    if (!self || task.is_cancelled()) co_return;
    self->debounced_.erase(changed.note.id);
    self->debounced_deletions_.erase(changed.note.id);
    co_await self->process_debounced_note_update(std::move(changed));
  }(QPointer<LiveChanges>(this), parts_.sleeper, handle, std::move(change));
}

QCoro::Task<void> LiveChanges::process_debounced_note_update(NoteRowChange change) {
  QPointer<LiveChanges> self(this);
  auto& log = app_state_log();
  const models::Note note = change.note;
  if (parts_.session.is_pulling() && !note.deleted_at) {
    log.info("Skipping debounced UPDATE for note {}: pull operation in progress", note.id);
    reload_soon(ListReload::tree);
    co_return;
  }
  if (note.deleted_at) {
    // A soft deletion keeps the row's last writer, which may be this
    // device: it is a deletion whoever wrote the note last.
    co_await handle_note_delete(note.id);
    co_return;
  }
  if (!note.last_device_id) {
    reload_soon(ListReload::tree);
    co_return;
  }
  if (parts_.open_note.is_note_open(note.id)) {
    co_await parts_.open_note.follow_open_note_change(std::move(change));
    co_return;
  }
  co_await bound(self, apply_note_change(std::move(change), "UPDATE"));
  reload_soon(ListReload::tree);
}

QCoro::Task<std::optional<ffi::FfiCloudNoteApplied>> LiveChanges::apply_note_change(NoteRowChange change,
                                                                                  std::string event_type) {
  QPointer<LiveChanges> self(this);
  auto& log = app_state_log();
  const std::string id = change.note.id;
  const std::optional<ffi::FfiCloudNoteApplied> gone;
  if (parts_.session.is_pulling()) {
    log.info("Skipping {} for note {}: pull operation in progress", event_type, id);
    co_return std::nullopt;
  }
  if (applying_.contains(id)) {
    log.info("Holding {} for note {} until the write in progress ends", event_type, id);
    hold_change(id, std::move(change), std::move(event_type));
    co_return std::nullopt;
  }

  applying_.insert(id);
  std::optional<std::string> failure;
  std::optional<ffi::FfiCloudNoteApplied> answer;
  // One call: the core tests for this device's own echo, takes the body
  // from the row and answers the note as it stands here.
  auto applied = co_await bound(self, parts_.core.apply_cloud_note_row(event_type, std::move(change.row)), gone);
  if (!applied) {
    failure = bridge::to_model(applied.error()).description();
  } else {
    switch (applied->outcome) {
      case ffi::FfiCloudNoteOutcome::OwnEcho:
        break;
      case ffi::FfiCloudNoteOutcome::NotHere:
        // A note this notebook does not hold (one shared to a team, say):
        // nothing here to change, and nothing the user could mend.
        log.info("Skipping {} for note {}: not in this notebook", event_type, id);
        break;
      case ffi::FfiCloudNoteOutcome::NotSynced:
        log.info("Skipping {} for note {}: sync disabled (local-only)", event_type, id);
        break;
      case ffi::FfiCloudNoteOutcome::Applied:
        log.info("Wrote remote {} for note {} to local file", event_type, id);
        break;
    }
    answer = std::move(*applied);
  }
  applying_.erase(id);
  if (failure) {
    const std::string text = "Failed to sync remote note: " + *failure;
    log.error("{}", text);
    parts_.sync_status.failed(text);
  }
  auto waiting = waiting_.extract(id);
  if (waiting.empty()) co_return answer;
  WaitingChange& next = waiting.mapped();
  if (next.event_type == "DELETE") {
    co_await bound(self, apply_note_deletion(id), gone);
    answer.reset();
  } else {
    auto later = co_await bound(self, apply_note_change(std::move(next.change), std::move(next.event_type)), gone);
    // The note stands as the last write left it: the answer is that
    // write's, or none when it is not known what the file holds.
    if (!later) {
      answer.reset();
    } else if (later->outcome == ffi::FfiCloudNoteOutcome::Applied) {
      answer = std::move(later);
    }
  }
  // Its own handler looked at the tree before this write.
  reload_soon(ListReload::tree);
  co_return answer;
}

QCoro::Task<void> LiveChanges::handle_note_delete(std::string note_id) {
  QPointer<LiveChanges> self(this);
  co_await bound(self, apply_note_deletion(note_id));
  if (parts_.windows.is_note_window_open(note_id)) {
    // Applied to the selection when the dialog closes.
    parts_.windows.hold_note_deletion(note_id);
    co_return;
  }
  parts_.open_note.clear_selection_for_remotely_deleted_note(note_id);
}

QCoro::Task<void> LiveChanges::apply_note_deletion(std::string note_id) {
  QPointer<LiveChanges> self(this);
  auto& log = app_state_log();
  if (parts_.session.is_pulling()) {
    // The pull reads only the notes not deleted, so it would never apply it.
    log.info("Holding DELETE for note {} until the pull ends", note_id);
    held_over_pull_.insert(note_id);
    co_return;
  }
  // A write of the note still running would bring it back once it ends.
  if (applying_.contains(note_id)) {
    log.info("Holding DELETE for note {} until the write in progress ends", note_id);
    hold_change(note_id, NoteRowChange{.note = models::Note{.id = note_id}}, "DELETE");
    co_return;
  }
  auto processed =
      co_await bound(self, parts_.core.process_realtime_event("DELETE", "notes", live::deletion_payload(note_id)));
  if (processed) {
    log.info("Processed remote deletion for note {}", note_id);
    co_return;
  }
  const std::string text = "Failed to process remote deletion: " + bridge::to_model(processed.error()).description();
  log.error("{}", text);
  parts_.sync_status.failed(text);
}

void LiveChanges::keep_texts_of_notes_deleted_elsewhere(const std::vector<models::DeletedNoteText>& kept) {
  auto& log = app_state_log();
  const auto& config_dir = parts_.paths.config_dir;
  for (const auto& deleted : kept) {
    const std::filesystem::path path(deleted.path);
    auto text = security::read_to_string_no_follow(path);
    if (!text || !config_dir) {
      log.warn("The text of note {} deleted elsewhere stays in {}", deleted.note_id, path.string());
      continue;
    }
    auto saved =
        bridge::save_recovery_text(*config_dir, bridge::recovery_file_name(deleted.note_id, parts_.clock.wall_now()), *text);
    if (!saved) {
      log.warn("The text of note {} deleted elsewhere stays in {}: {}", deleted.note_id, path.string(),
               saved.error().display());
      continue;
    }
    // The text is in the recovery file now: the file it leaves would be a
    // second copy once it is kept as a note. Removed only while it holds
    // that text, so that what another program wrote into it since stays.
    auto removed = file_note::remove_seen_file(path, *text);
    if (!removed) {
      log.warn("The file of note {} deleted elsewhere stays in {}: {}", deleted.note_id, path.string(),
               removed.error().display());
    } else {
      if (!removed->written) {
        log.warn("The file of note {} deleted elsewhere stays in {}: another program wrote into it", deleted.note_id,
                 path.string());
      }
      for (const auto& copy : removed->kept_copies) {
        log.warn("Another program's text in the file of note {} deleted elsewhere is kept in {}", deleted.note_id,
                 copy.string());
      }
    }
    log.info("Note {} was deleted elsewhere with text not synced; kept in {}", deleted.note_id, saved->string());
    kept_texts_.push_back(KeptText{.note_id = deleted.note_id, .name = deleted.name, .file = *saved});
  }
  offer_next_kept_text();
}

void LiveChanges::offer_next_kept_text() {
  if (parts_.open_note.deletion_alert_shown() || kept_texts_.empty()) return;
  KeptText next = std::move(kept_texts_.front());
  kept_texts_.erase(kept_texts_.begin());
  deleted_open_note_ = next.note_id;
  deleted_note_recovery_file_ = next.file;
  deleted_note_text_in_file_only_ = true;
  parts_.open_note.show_kept_text_of_deleted_note(std::move(next.name));
}

}  // namespace mw::state
