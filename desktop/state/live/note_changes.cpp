// Notes changed on other devices: each row handed to the core as the feed
// received it, in one call that tells this device's own echoes and answers
// the note as it then stands here.

#include <QPointer>

#include <filesystem>
#include <string>
#include <utility>

#include "core/security/safe_read.hpp"
#include "desktop/bridge/recovery.hpp"
#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/convert/notebook.hpp"
#include "desktop/services/device_service.hpp"
#include "desktop/services/realtime/feed_changes.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/live/payloads.hpp"
#include "desktop/state/live/subscribe_support.hpp"
#include "desktop/state/log.hpp"
#include "desktop/state/note_metadata.hpp"

namespace mw::state {
namespace {

using services::realtime::NoteRowChange;

bridge::CallError no_kept_note_error(std::string message) {
  return ffi::FfiError{ffi::FfiErrorKind::InvalidInput, std::move(message)};
}

}  // namespace

QCoro::Task<bool> AppState::subscribe_to_note_changes() {
  services::ChangeHandlers<NoteRowChange> handlers;
  const QPointer<AppState> self(this);
  handlers.on_insert = [self](NoteRowChange change) {
    [](QPointer<AppState> state, NoteRowChange inserted) -> QCoro::Task<void> {
      if (!state) co_return;
      co_await state->handle_remote_note_insert(std::move(inserted));
    }(self, std::move(change));
  };
  handlers.on_update = [self](NoteRowChange change) {
    if (self) self->handle_remote_note_update(std::move(change));
  };
  handlers.on_delete = [self](std::string note_id) {
    [](QPointer<AppState> state, std::string id) -> QCoro::Task<void> {
      if (!state) co_return;
      co_await state->handle_remote_note_delete(std::move(id));
    }(self, std::move(note_id));
  };
  auto joined = co_await options_.cloud.realtime->subscribe_to_notes(std::move(handlers));
  co_return live::joined_or_logged(joined, "Note realtime sync not available: {}");
}

QCoro::Task<void> AppState::handle_remote_note_insert(NoteRowChange change) {
  QPointer<AppState> self(this);
  co_await bound(self, apply_remote_note_change(std::move(change), "INSERT"));
  schedule_tree_reload();
}

void AppState::handle_remote_note_update(NoteRowChange change) {
  const TaskHandle handle = live_changes_.debounce_note_update(change.note.id, change.note.deleted_at.has_value());
  // Of a burst of updates of one note only the last is processed.
  [](QPointer<AppState> self, platform::Sleeper& sleeper, TaskHandle task, NoteRowChange changed) -> QCoro::Task<void> {
    if (!co_await wait_on(sleeper, realtime_note_debounce_interval, task.token())) co_return;
    if (!self || task.is_cancelled()) co_return;
    self->live_changes_.note_update_debounce_ended(changed.note.id);
    co_await self->process_debounced_note_update(std::move(changed));
  }(QPointer<AppState>(this), *options_.sleeper, handle, std::move(change));
}

QCoro::Task<void> AppState::process_debounced_note_update(NoteRowChange change) {
  QPointer<AppState> self(this);
  auto& log = app_state_log();
  const models::Note note = change.note;
  if (sync_session_.is_pulling() && !note.deleted_at) {
    log.info("Skipping debounced UPDATE for note {}: pull operation in progress", note.id);
    schedule_tree_reload();
    co_return;
  }
  if (note.deleted_at) {
    // A soft deletion keeps the row's last writer, which may be this
    // device: it is a deletion whoever wrote the note last.
    co_await handle_remote_note_delete(note.id);
    co_return;
  }
  if (!note.last_device_id) {
    schedule_tree_reload();
    co_return;
  }
  if (selected_note_id_ != note.id) {
    co_await bound(self, apply_remote_note_change(std::move(change), "UPDATE"));
    schedule_tree_reload();
    co_return;
  }

  const std::int64_t known = edited_note_.known_version().value_or(0);
  const std::string shown = selected_note_content_;
  // The core writes only a file that holds nothing the cloud has not seen;
  // typed text that is not saved yet lives in the editor alone.
  emit openNoteWriteStarted(note.id);
  auto applied = co_await bound(self, apply_remote_note_change(std::move(change), "UPDATE"));
  if (applied && applied->outcome == ffi::FfiCloudNoteOutcome::OwnEcho) {
    emit openNoteWriteEnded(note.id, std::nullopt);
    schedule_tree_reload();
    co_return;
  }
  if (applied && applied->locked) {
    emit openNoteWriteEnded(note.id, std::nullopt);
    co_await close_note_sealed_elsewhere(note.id);
    co_return;
  }
  if (known < note.version_number) {
    set_selected_note_remotely_modified(true);
    auto device = co_await bound(self, core_.get_device(*note.last_device_id));
    if (device) {
      set_remote_modifying_device_name(device->name);
    } else if (options_.cloud.devices != nullptr) {
      // The notebook registers only this machine: the others are the cloud's.
      auto listed = co_await bound(self, options_.cloud.devices->get_device(*note.last_device_id));
      if (listed) set_remote_modifying_device_name(listed->name);
    }
    log.info("Note {} content modified by another device while being edited (version {} -> {})", note.id, known,
             note.version_number);
  } else {
    // The known version stays: a lower one would make the next save
    // conflict with this device's own last save.
    log.info("Note {} metadata updated by another device (no version change) - skipping conflict alert", note.id);
  }
  std::optional<WrittenNote> written;
  if (!applied) {
    // Held, skipped or failed: the note here is as the editor has it.
  } else if (selected_note_id_ == note.id && !has_unsaved_changes()) {
    // What was typed while the change was applied is not replaced.
    if (applied->note && applied->display && selected_note_content_ == shown) {
      written = WrittenNote{.note = bridge::to_model(*applied->note), .text = bridge::to_model(*applied->display)};
      edited_note_.in_step(applied->note->version_number, applied->display->display);
      // The editor takes the answer before the record's newer version,
      // which would have it read the file again.
      emit openNoteWriteEnded(note.id, written);
      set_selected_note(written->note);
      set_selected_note_content(applied->display->display);
      set_metadata_was_hidden(applied->display->was_hidden);
    } else if (!applied->note || !applied->display) {
      log.warn("Could not read note {} again after another device's change", note.id);
    }
  } else if (selected_note_id_ == note.id) {
    log.info("Note {} keeps its unsaved edits; the next save meets the other device's version", note.id);
  }
  if (!written) emit openNoteWriteEnded(note.id, std::nullopt);
  schedule_tree_reload();
}

QCoro::Task<std::optional<ffi::FfiCloudNoteApplied>> AppState::apply_remote_note_change(NoteRowChange change,
                                                                                        std::string event_type) {
  QPointer<AppState> self(this);
  auto& log = app_state_log();
  const std::string id = change.note.id;
  const std::optional<ffi::FfiCloudNoteApplied> gone;
  if (sync_session_.is_pulling()) {
    log.info("Skipping {} for note {}: pull operation in progress", event_type, id);
    co_return std::nullopt;
  }
  if (live_changes_.is_being_applied(id)) {
    log.info("Holding {} for note {} until the write in progress ends", event_type, id);
    live_changes_.hold_change(id, std::move(change), std::move(event_type));
    co_return std::nullopt;
  }

  live_changes_.applying(id);
  std::optional<std::string> failure;
  std::optional<ffi::FfiCloudNoteApplied> answer;
  // One call: the core tests for this device's own echo, takes the body
  // from the row and answers the note as it stands here.
  auto applied = co_await bound(self, core_.apply_cloud_note_row(event_type, std::move(change.row)), gone);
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
  live_changes_.applied(id);
  if (failure) {
    const std::string text = "Failed to sync remote note: " + *failure;
    log.error("{}", text);
    set_last_sync_error(text);
    increment_consecutive_sync_failures();
  }
  auto waiting = live_changes_.take_waiting_change(id);
  if (!waiting) co_return answer;
  if (waiting->event_type == "DELETE") {
    co_await bound(self, apply_remote_note_deletion(id), gone);
    answer.reset();
  } else {
    auto later = co_await bound(
        self, apply_remote_note_change(std::move(waiting->change), std::move(waiting->event_type)), gone);
    // The note stands as the last write left it: the answer is that
    // write's, or none when it is not known what the file holds.
    if (!later) {
      answer.reset();
    } else if (later->outcome == ffi::FfiCloudNoteOutcome::Applied) {
      answer = std::move(later);
    }
  }
  // Its own handler looked at the tree before this write.
  schedule_tree_reload();
  co_return answer;
}

QCoro::Task<void> AppState::handle_remote_note_delete(std::string note_id) {
  QPointer<AppState> self(this);
  co_await bound(self, apply_remote_note_deletion(note_id));
  if (note_windows_.is_note_window_open(note_id)) {
    // Applied to the selection when the dialog closes.
    note_windows_.hold_note_deletion(note_id);
    co_return;
  }
  clear_selection_for_remotely_deleted_note(note_id);
}

QCoro::Task<void> AppState::apply_remote_note_deletion(std::string note_id) {
  QPointer<AppState> self(this);
  auto& log = app_state_log();
  if (sync_session_.is_pulling()) {
    // The pull reads only the notes not deleted, so it would never apply it.
    log.info("Holding DELETE for note {} until the pull ends", note_id);
    live_changes_.hold_deletion_over_pull(note_id);
    co_return;
  }
  // A write of the note still running would bring it back once it ends.
  if (live_changes_.is_being_applied(note_id)) {
    log.info("Holding DELETE for note {} until the write in progress ends", note_id);
    live_changes_.hold_change(note_id, NoteRowChange{.note = models::Note{.id = note_id}}, "DELETE");
    co_return;
  }
  auto processed =
      co_await bound(self, core_.process_realtime_event("DELETE", "notes", live::deletion_payload(note_id)));
  if (processed) {
    log.info("Processed remote deletion for note {}", note_id);
    co_return;
  }
  const std::string text = "Failed to process remote deletion: " + bridge::to_model(processed.error()).description();
  log.error("{}", text);
  set_last_sync_error(text);
  increment_consecutive_sync_failures();
}

QCoro::Task<void> AppState::close_note_sealed_elsewhere(std::string note_id) {
  QPointer<AppState> self(this);
  auto& log = app_state_log();
  if (selected_note_id_ == note_id && can_save_ && edited_note_.is_unwritten(selected_note_content_)) {
    co_await bound(self, save_selected_note(selected_note_content_));
  }
  if (selected_note_id_ != note_id) co_return;
  if (can_save_ && edited_note_.is_unwritten(selected_note_content_)) {
    // Not written (the save said why, or is still running): the text
    // stays in the editor rather than going with it.
    log.warn("Note {} was sealed elsewhere; its editor keeps text not yet written", note_id);
    co_return;
  }
  const std::string name = selected_note_ ? selected_note_->display_name() : std::string("Note");
  log.info("Note {} was sealed on another device without a key here; closing its editor", note_id);
  set_error_message("\"" + name +
                    "\" was encrypted on another device. Your edits are kept on this device and wait for the "
                    "recovery key: import it to open the note.");
  // The editor's own unsaved text is written to the file as it closes.
  close_note_after_failure();
  schedule_tree_reload();
}

void AppState::clear_selection_for_remotely_deleted_note(const std::string& note_id) {
  if (selected_note_id_ == note_id) {
    const std::string name = selected_note_ ? selected_note_->display_name() : std::string("Note");
    live_changes_.open_note_deleted(note_id);
    set_remotely_deleted_item(RemotelyDeletedItem{name, "note"});
    // The editor's text stays for the user to keep as a new note or let
    // go: what was typed is not lost with the note.
    set_selected_note_id(std::nullopt);
    set_selected_note(std::nullopt);
    edited_note_.forget_version();
    set_can_save(false);
  }
  schedule_tree_reload();
}

QCoro::Task<bridge::CoreResult<models::Note>> AppState::save_remotely_deleted_note_as_new() {
  QPointer<AppState> self(this);
  const bool in_file = live_changes_.deleted_note_text_in_file_only();
  // The kept text is the editor's only while no other note was opened.
  if (!remotely_deleted_item_ || remotely_deleted_item_->item_type != "note" || (selected_note_id_ && !in_file)) {
    co_return std::unexpected(no_kept_note_error("no text of a deleted note is kept"));
  }
  if (!root_directory_) co_return std::unexpected(no_kept_note_error("the notebook has no root folder"));
  std::string kept = selected_note_content_;
  if (in_file) {
    auto read = security::read_to_string_no_follow(*live_changes_.deleted_note_recovery_file());
    if (!read) co_return std::unexpected(no_kept_note_error("the kept text cannot be read: " + read.error().display()));
    kept = std::move(*read);
  }

  // Pushed once it holds the kept text, so no push moves its version first.
  auto created = co_await bound(self, make_untitled_note(root_directory_->id),
                                std::unexpected(no_kept_note_error("the application state is gone")));
  if (!created) co_return std::unexpected(std::move(created.error()));
  const std::string id = created->id;
  auto written = co_await bound(
      self, core_.update_note_content_versioned(id, ensure_note_id_metadata(kept, id), created->version_number),
      std::unexpected(no_kept_note_error("the application state is gone")));
  // Up like any new note, with the kept text or, when that write failed,
  // without it.
  note_pushes_.push_now(id);
  if (!written) co_return std::unexpected(std::move(written.error()));
  if (const auto* clash = std::get_if<ffi::FfiUpdateResult::Conflict>(&written->value)) {
    co_return std::unexpected(
        no_kept_note_error("the new note changed before the kept text was written (" + clash->conflict.id + ")"));
  }
  live_changes_.forget_deleted_open_note();
  set_remotely_deleted_item(std::nullopt);
  co_await bound(self, open_note(id), std::unexpected(no_kept_note_error("the application state is gone")));
  auto note =
      co_await bound(self, core_.get_note(id), std::unexpected(no_kept_note_error("the application state is gone")));
  if (!note) co_return std::unexpected(std::move(note.error()));
  offer_next_kept_text();
  co_return bridge::to_model(*note);
}

void AppState::discard_remotely_deleted_note() {
  if (!remotely_deleted_item_ || remotely_deleted_item_->item_type != "note") return;
  const bool in_file = live_changes_.deleted_note_text_in_file_only();
  live_changes_.forget_deleted_open_note();
  set_remotely_deleted_item(std::nullopt);
  // A note opened since has its own text in the editor, as has any while
  // the text offered lived in a file alone.
  if (!selected_note_id_ && !in_file) {
    set_selected_note_content(std::string());
    edited_note_.forget_text();
    set_metadata_was_hidden(false);
  }
  offer_next_kept_text();
}

void AppState::keep_texts_of_notes_deleted_elsewhere(const std::vector<models::DeletedNoteText>& kept) {
  auto& log = app_state_log();
  const auto& config_dir = paths().config_dir;
  for (const auto& deleted : kept) {
    const std::filesystem::path path(deleted.path);
    auto text = security::read_to_string_no_follow(path);
    if (!text || !config_dir) {
      log.warn("The text of note {} deleted elsewhere stays in {}", deleted.note_id, path.string());
      continue;
    }
    auto saved = bridge::save_recovery_text(*config_dir, bridge::recovery_file_name(deleted.note_id, clock().wall_now()),
                                            *text);
    if (!saved) {
      log.warn("The text of note {} deleted elsewhere stays in {}: {}", deleted.note_id, path.string(),
               saved.error().display());
      continue;
    }
    // The text is in the recovery file now: the file it leaves would be a
    // second copy once it is kept as a note.
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    log.info("Note {} was deleted elsewhere with text not synced; kept in {}", deleted.note_id, saved->string());
    live_changes_.keep_text_until_offered({.note_id = deleted.note_id, .name = deleted.name, .file = *saved});
  }
  offer_next_kept_text();
}

void AppState::offer_next_kept_text() {
  if (remotely_deleted_item_) return;
  if (auto next = live_changes_.offer_next_kept_text()) {
    set_remotely_deleted_item(RemotelyDeletedItem{next->name, "note"});
  }
}

bool AppState::remotely_deleted_note_keeps_text() const {
  if (live_changes_.deleted_note_text_in_file_only() && remotely_deleted_item_) return true;
  if (!remotely_deleted_item_ || remotely_deleted_item_->item_type != "note" || selected_note_id_) return false;
  if (live_changes_.deleted_note_has_recovery_file()) return true;
  return editor_has_unsaved_edits_ || edited_note_.is_unwritten(selected_note_content_);
}

bool AppState::take_text_of_remotely_deleted_note(const std::string& text, const std::filesystem::path& recovery_file) {
  const auto& deleted = live_changes_.deleted_open_note();
  if (!deleted || !remotely_deleted_item_ || selected_note_id_) return false;
  // The recovery file is named after its note.
  if (recovery_file.filename().string().find(*deleted) == std::string::npos) return false;
  live_changes_.deleted_note_text_kept_in(recovery_file);
  set_selected_note_content(text);
  // Published again: whether text is kept has changed.
  emit remotelyDeletedItemChanged();
  return true;
}

}  // namespace mw::state
