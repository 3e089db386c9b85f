// Opening, creating and saving notes, and the text as a note's file holds it.

#include <QPointer>

#include <filesystem>
#include <string>
#include <system_error>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/convert/notebook.hpp"
#include "desktop/bridge/convert/other_records.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/core_error_kinds.hpp"
#include "desktop/state/log.hpp"
#include "desktop/state/notes_folder.hpp"
#include "desktop/state/providers/provider_support.hpp"

namespace mw::state {
namespace {

// Enough for names taken by a few New Notes at once; past that the failure
// is not a race and is reported.
constexpr int new_note_name_attempts = 8;

bridge::CallError invalid_input_error(std::string message) {
  return ffi::FfiError{ffi::FfiErrorKind::InvalidInput, std::move(message)};
}

}  // namespace

std::optional<std::filesystem::path> AppState::notes_folder() const {
  if (!options_.paths.config_dir) return std::nullopt;
  return *options_.paths.config_dir / "notes";
}

void AppState::close_note_after_failure() {
  set_selected_note_id(std::nullopt);
  set_selected_note(std::nullopt);
  set_metadata_was_hidden(false);
  edited_note_.forget_version();
  set_can_save(false);
}

QCoro::Task<void> AppState::open_note(std::string id) {
  QPointer<AppState> self(this);
  set_can_save(false);
  set_selected_note_id(id);
  set_selected_note_remotely_modified(false);
  set_remote_modifying_device_name(std::nullopt);

  auto note = co_await bound(self, core_.get_note(id));
  std::optional<bridge::CallError> failure;
  if (note) {
    auto content = co_await bound(self, core_.get_display_content(id));
    // Another note opened meanwhile is left as it is.
    if (selected_note_id_ != id) co_return;
    std::optional<models::DisplayContent> shown;
    if (content) {
      shown = bridge::to_model(*content);
    } else if (is_note_gone(content.error())) {
      // Its file deleted by another program: the note opens with the text
      // its history keeps, and the editor offers to write it as the file
      // again or to remove the note.
      auto kept = co_await bound(self, deleted_file_text(id));
      if (selected_note_id_ != id) co_return;
      if (kept) shown = std::move(*kept);
      if (!shown) {
        // Not deleted: more than one file carries its id. Its editor opens
        // to ask which is the note.
        auto where = co_await bound(self, note_file(id));
        if (selected_note_id_ != id) co_return;
        if (where && !where->claimants.empty()) {
          set_selected_note(bridge::to_model(*note));
          set_metadata_was_hidden(false);
          edited_note_.forget_version();
          co_return;
        }
      }
    }
    if (shown) {
      set_selected_note(bridge::to_model(*note));
      edited_note_.in_step(note->version_number, shown->display);
      set_metadata_was_hidden(shown->was_hidden);
      set_can_save(true);
      co_return;
    }
    if (is_vault_locked(content.error())) {
      // A note that cannot be read without a key opens locked: its editor
      // says what opens it, each time, without an alert.
      models::Note locked = bridge::to_model(*note);
      locked.is_encrypted = true;
      set_selected_note(std::move(locked));
      set_metadata_was_hidden(false);
      edited_note_.forget_version();
      co_return;
    }
    failure = content.error();
  } else {
    if (selected_note_id_ != id) co_return;
    failure = note.error();
  }
  // A link to a note that is gone, or never was: said as such, not as the
  // notebook's failure.
  set_error_message(is_note_gone(*failure)
                        ? std::string("Failed to load note: the note does not exist.")
                        : "Failed to load note: " + locked_note_error(bridge::to_model(*failure), vault_here()).description());
  close_note_after_failure();
}

bool AppState::vault_here() {
  auto status = core_.get_encryption_status();
  return !status || status->is_configured;
}

QCoro::Task<bridge::CoreResult<models::Note>> AppState::create_untitled_note(std::string directory_id) {
  QPointer<AppState> self(this);
  auto made = co_await bound(self, make_untitled_note(std::move(directory_id)),
                             std::unexpected(invalid_input_error("the application state is gone")));
  if (made) note_pushes_.push_now(made->id);
  co_return made;
}

QCoro::Task<bridge::CoreResult<models::Note>> AppState::make_untitled_note(std::string directory_id) {
  QPointer<AppState> self(this);
  const auto folder = notes_folder();
  if (!folder) co_return std::unexpected(invalid_input_error("no configuration directory for new notes"));
  if (std::string failure; !make_private_notes_folder(*folder, failure)) {
    co_return std::unexpected(invalid_input_error("cannot make the notes folder: " + failure));
  }

  std::optional<bridge::CoreResult<ffi::FfiNote>> created;
  for (int attempt = 0; attempt < new_note_name_attempts; ++attempt) {
    auto proposal = co_await bound(self, core_.generate_unique_note_name_in_worker(folder->string()),
                                   std::unexpected(invalid_input_error("the application state is gone")));
    if (!proposal) co_return std::unexpected(std::move(proposal.error()));
    std::string name = std::filesystem::path(proposal->name).stem().string();
    created = co_await bound(self, core_.create_note(directory_id, std::move(name), proposal->path),
                             std::unexpected(invalid_input_error("the application state is gone")));
    if (*created || !is_file_already_there(created->error())) break;
    app_state_log().info("New note's name was taken meanwhile; trying the next one");
  }
  if (!*created) co_return std::unexpected(std::move(created->error()));

  if (auto reloaded = co_await load_tree(); !reloaded) co_return std::unexpected(std::move(reloaded.error()));
  if (!self) co_return std::unexpected(invalid_input_error("the application state is gone"));
  co_return bridge::to_model(**created);
}

QCoro::Task<ProviderResult<std::int64_t>> AppState::write_over_seen_text(std::string id, std::string text,
                                                                          SeenTextWrite write) {
  QPointer<AppState> self(this);
  std::string written_text = text;
  // One call: the core reads the row and the file once, compares the file
  // with what the editor was shown, puts the hidden block back, seals a
  // sealed note's text, and replaces the file only while it still holds
  // what was read.
  auto saved =
      co_await bound(self,
                     core_.save_note_text(id, std::move(text), write.shown, write.expected_version,
                                          std::move(write.base_text), write.recreate_missing, write.keep_edits_beside),
                     std::unexpected(state_gone()));
  if (!saved) co_return std::unexpected(provider_error(saved.error()));
  if (const auto* conflict = std::get_if<ffi::FfiNoteSaved::Conflict>(&saved->value)) {
    // Another device's version is there: nothing of this text was written
    // over it; the core keeps it in the conflict.
    co_return std::unexpected(
        models::MarblewickError{models::MarblewickErrorKind::conflictDetected, conflict->conflict.id});
  }
  if (const auto* changed = std::get_if<ffi::FfiNoteSaved::ChangedOnDisk>(&saved->value)) {
    co_return std::unexpected(
        models::MarblewickError{models::MarblewickErrorKind::changedOnDisk, changed->conflict_copy.value_or("")});
  }
  const std::int64_t new_version = std::get<ffi::FfiNoteSaved::Saved>(saved->value).new_version;
  // The one record of the open note's text: every save of it leaves it at
  // what was written.
  if (selected_note_id_ == id) edited_note_.in_step(new_version, std::move(written_text));
  if (can_push()) note_pushes_.push_soon(id);
  co_return new_version;
}

QCoro::Task<bridge::CoreResult<std::string>> AppState::text_for_file(bool sealed_note, std::string text) {
  if (!sealed_note) co_return bridge::CoreResult<std::string>(std::move(text));
  // A restored snapshot of a sealed note is sealed already; typed text or
  // a snapshot from before the note was sealed is not.
  auto opened = co_await core_.decrypt_content(text);
  if (opened) co_return bridge::CoreResult<std::string>(std::move(text));
  auto sealed = co_await core_.encrypt_content(std::move(text));
  co_return sealed;
}

void AppState::note_modal_opened(const std::string& note_id) {
  const TaskHandle timeout = note_windows_.note_window_opened(note_id);
  [](QPointer<AppState> self, platform::Sleeper& sleeper, TaskHandle handle, std::string id) -> QCoro::Task<void> {
    if (!co_await wait_on(sleeper, note_modal_timeout, handle.token())) co_return;
    if (!self || !self->note_windows_.is_note_window_open(id)) co_return;
    app_state_log().info("Note modal timeout - forcing cleanup for {}", id);
    self->note_modal_closed(id);
  }(QPointer<AppState>(this), *options_.sleeper, timeout, note_id);
}

void AppState::note_modal_closed(const std::string& note_id) {
  if (note_windows_.note_window_closed(note_id)) clear_selection_for_remotely_deleted_note(note_id);
}

}  // namespace mw::state
