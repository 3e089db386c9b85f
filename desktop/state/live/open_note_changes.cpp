// The open note and the selected folder changed or deleted on another
// device, as the editor and the alert of a deleted item show them: the
// change the note feed hands over (live/note_changes.cpp) followed by the
// editor when it holds nothing unsaved, the note sealed elsewhere closed,
// the selection letting a deleted note or folder go, and the text of a note
// deleted elsewhere kept as a new note or let go.

#include <QPointer>

#include <filesystem>
#include <string>
#include <utility>

#include "core/security/safe_read.hpp"
#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/convert/notebook.hpp"
#include "desktop/services/device_service.hpp"
#include "desktop/services/realtime/feed_changes.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/log.hpp"
#include "desktop/state/note_metadata.hpp"

namespace mw::state {
namespace {

bridge::CallError no_kept_note_error(std::string message) {
  return ffi::FfiError{ffi::FfiErrorKind::InvalidInput, std::move(message)};
}

}  // namespace

QCoro::Task<void> AppState::follow_open_note_change(services::realtime::NoteRowChange change) {
  QPointer<AppState> self(this);
  auto& log = app_state_log();
  const models::Note note = change.note;
  const std::int64_t known = edited_note_.known_version().value_or(0);
  // The core writes only a file that holds nothing the cloud has not seen;
  // typed text that is not saved yet lives in the editor alone.
  emit openNoteWriteStarted(note.id);
  auto applied = co_await bound(self, live_changes_.apply_note_change(std::move(change), "UPDATE"));
  if (applied && applied->outcome == ffi::FfiCloudNoteOutcome::OwnEcho) {
    emit openNoteWriteEnded(note.id, std::nullopt);
    live_changes_.reload_soon(ListReload::tree);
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
    // What was typed while the change was applied is the editor's, which
    // has_unsaved_changes() tells.
    if (applied->note && applied->display) {
      written = WrittenNote{.note = bridge::to_model(*applied->note), .text = bridge::to_model(*applied->display)};
      edited_note_.in_step(applied->note->version_number, applied->display->display);
      // The editor takes the answer before the record's newer version,
      // which would have it read the file again.
      emit openNoteWriteEnded(note.id, written);
      set_selected_note(written->note);
      set_metadata_was_hidden(applied->display->was_hidden);
    } else if (!applied->note || !applied->display) {
      log.warn("Could not read note {} again after another device's change", note.id);
    }
  } else if (selected_note_id_ == note.id) {
    log.info("Note {} keeps its unsaved edits; the next save meets the other device's version", note.id);
  }
  if (!written) emit openNoteWriteEnded(note.id, std::nullopt);
  live_changes_.reload_soon(ListReload::tree);
}

QCoro::Task<void> AppState::close_note_sealed_elsewhere(std::string note_id) {
  auto& log = app_state_log();
  if (selected_note_id_ != note_id) co_return;
  const std::string name = selected_note_ ? selected_note_->display_name() : std::string("Note");
  log.info("Note {} was sealed on another device without a key here; closing its editor", note_id);
  set_error_message("\"" + name +
                    "\" was encrypted on another device. Your edits are kept on this device and wait for the "
                    "recovery key: import it to open the note.");
  // The editor's own unsaved text is written to the file as it closes.
  close_note_after_failure();
  live_changes_.reload_soon(ListReload::tree);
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
  live_changes_.reload_soon(ListReload::tree);
}

void AppState::clear_selection_for_remotely_deleted_directory(const std::string& directory_id) {
  if (selected_directory_ && selected_directory_->id == directory_id) {
    // The main window tells the user; the open note stays open.
    set_remotely_deleted_item(RemotelyDeletedItem{selected_directory_->name, "folder"});
    set_selected_directory(std::nullopt);
  }
  live_changes_.reload_soon(ListReload::tree);
}

QCoro::Task<bridge::CoreResult<models::Note>> AppState::save_remotely_deleted_note_as_new() {
  QPointer<AppState> self(this);
  const bool in_file = live_changes_.deleted_note_text_in_file_only();
  // The kept text is the editor's only while no other note was opened.
  if (!remotely_deleted_item_ || remotely_deleted_item_->item_type != "note" || (selected_note_id_ && !in_file)) {
    co_return std::unexpected(no_kept_note_error("no text of a deleted note is kept"));
  }
  if (!root_directory_) co_return std::unexpected(no_kept_note_error("the notebook has no root folder"));
  // The editor's text is in the file its closing save kept it in; without
  // one, the editor held nothing beyond what was last read or written.
  std::string kept = edited_note_.written_text().value_or(std::string());
  if (const auto& file = live_changes_.deleted_note_recovery_file(); in_file || file) {
    auto read = security::read_to_string_no_follow(*file);
    if (!read) co_return std::unexpected(no_kept_note_error("the kept text cannot be read: " + read.error().display()));
    kept = std::move(*read);
  }

  // Pushed once it holds the kept text, so no push moves its version first.
  auto created = co_await bound(self, make_untitled_note(root_directory_->id),
                                std::unexpected(no_kept_note_error("the application state is gone")));
  if (!created) co_return std::unexpected(std::move(created.error()));
  const std::string id = created->id;
  // Over the new note's text as created: a number reused since is another text.
  auto first =
      co_await bound(self, core_.get_note_content(id), std::unexpected(no_kept_note_error("the application state is gone")));
  bridge::CoreResult<ffi::FfiUpdateResult> written = std::unexpected(no_kept_note_error("the new note is unread"));
  if (!first) {
    written = std::unexpected(std::move(first.error()));
  } else {
    written = co_await bound(
        self, core_.update_note_content_versioned_over(id, ensure_note_id_metadata(kept, id), created->version_number,
                                                       std::move(*first)),
        std::unexpected(no_kept_note_error("the application state is gone")));
  }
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
  live_changes_.offer_next_kept_text();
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
    edited_note_.forget_text();
    set_metadata_was_hidden(false);
  }
  live_changes_.offer_next_kept_text();
}

bool AppState::remotely_deleted_note_keeps_text() const {
  if (live_changes_.deleted_note_text_in_file_only() && remotely_deleted_item_) return true;
  if (!remotely_deleted_item_ || remotely_deleted_item_->item_type != "note" || selected_note_id_) return false;
  if (live_changes_.deleted_note_has_recovery_file()) return true;
  return editor_has_unsaved_edits_;
}

bool AppState::take_text_of_remotely_deleted_note(const std::filesystem::path& recovery_file) {
  const auto& deleted = live_changes_.deleted_open_note();
  if (!deleted || !remotely_deleted_item_ || selected_note_id_) return false;
  // The recovery file is named after its note.
  if (recovery_file.filename().string().find(*deleted) == std::string::npos) return false;
  live_changes_.deleted_note_text_kept_in(recovery_file);
  // Published again: whether text is kept has changed.
  emit remotelyDeletedItemChanged();
  return true;
}

}  // namespace mw::state
