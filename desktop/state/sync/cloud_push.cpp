// Local changes pushed to the cloud in the background: what a note's push
// that went up leaves (the pushes are sync/note_pushes.cpp's, the folders'
// and the deletions' sync/push_queues.cpp's); the path that turns tracked
// files into notes and pushes what it made; and the open note following a
// restore or a merge.

#include <QPointer>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/convert/notebook.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/errors.hpp"
#include "desktop/state/log.hpp"
#include "desktop/state/providers/provider_support.hpp"

namespace mw::state {
namespace {

// The answer of the tracking calls when the state is destroyed during one of their waits.
bridge::CallError state_gone_error() {
  return ffi::FfiError{ffi::FfiErrorKind::InvalidInput, "the application state is gone"};
}

// Returned before any core call is made, since registering files needs the id of this device.
bridge::CallError no_device_error() { return ffi::FfiError{ffi::FfiErrorKind::InvalidInput, "No device ID available"}; }

// The ids of a folder's notes; none when they cannot be listed.
std::set<std::string> note_ids_of(const bridge::CoreResult<std::vector<ffi::FfiNote>>& listed) {
  // A failed listing and an empty folder give the same empty set; push_new_notes then takes each
  // note it finds in the folder for a new one.
  std::set<std::string> ids;
  if (!listed) return ids;
  for (const auto& note : *listed) ids.insert(note.id);
  return ids;
}

}  // namespace

// Read afresh at each call, so a coroutine asks after its waits, not before: the account or the
// switch may have changed meanwhile.
bool AppState::can_push() const { return sync_status_.connected() && is_sync_enabled(); }

// The success is recorded for a note that is not open too, but without a version. The version is
// also left out when the note cannot be read.
QCoro::Task<void> AppState::record_note_pushed(std::string note_id) {
  std::optional<std::int64_t> version;
  if (selected_note_id_ == note_id) {
    // The editor's next save is checked against what the push left.
    QPointer<AppState> self(this);
    auto note = co_await bound(self, core_.get_note(note_id));
    // Compared again because the user may have opened another note during the read; this version
    // must not be given to that one.
    if (note && selected_note_id_ == note_id) version = note->version_number;
  }
  record_sync_success(note_id, version);
}

// Shows the note it is given without comparing it with the selection; show_restored_note does that
// first. The record and its version are read before the text, and if that first read fails the
// editor is left as it was.
QCoro::Task<void> AppState::reload_note_from_server(std::string note_id) {
  QPointer<AppState> self(this);
  auto& log = app_state_log();
  auto note = co_await bound(self, core_.get_note(note_id));
  if (!note) {
    log.error("Failed to reload note {} from server: {}", note_id, bridge::to_model(note.error()).description());
    co_return;
  }
  set_selected_note(bridge::to_model(*note));
  edited_note_.version_moved(note->version_number);
  auto content = co_await bound(self, core_.get_display_content(note_id));
  if (!content) {
    log.error("Failed to reload note {} from server: {}", note_id, bridge::to_model(content.error()).description());
    co_return;
  }
  edited_note_.text_in_step(content->display);
  set_metadata_was_hidden(content->was_hidden);
}

// The folder is listed before the registration, because the new notes are found by comparing that
// listing with a later one. Trouble in the reload or the push afterwards does not change the
// result: the files are registered by then.
QCoro::Task<bridge::CoreResult<ffi::FfiRegistrationResult>> AppState::track_discovered_files(
    std::vector<std::string> file_paths, ffi::FfiInjectionMethod method, std::string root_directory_id) {
  if (!settings_cache_.device_id()) co_return std::unexpected(no_device_error());
  QPointer<AppState> self(this);
  auto before = co_await bound(self, core_.list_notes(root_directory_id), std::unexpected(state_gone_error()));
  auto registered = co_await bound(
      self, core_.inject_and_register(std::move(file_paths), method, root_directory_id, *settings_cache_.device_id()),
      std::unexpected(state_gone_error()));
  // Nothing was registered, so the tree is not reloaded and nothing is pushed.
  if (!registered) co_return std::unexpected(std::move(registered.error()));
  co_await bound(self, push_new_notes(root_directory_id, note_ids_of(before), registered->success_count),
                 std::unexpected(state_gone_error()));
  co_return std::move(*registered);
}

// The same order as track_discovered_files, listing, registering, then pushing the difference,
// with the registration made through track_via_toml.
QCoro::Task<bridge::CoreResult<ffi::FfiRegistrationResult>> AppState::track_discovered_files_via_toml(
    std::vector<std::string> file_paths, ffi::FfiTomlConfigType config_type, std::string root_directory_id,
    std::optional<std::string> project_root) {
  if (!settings_cache_.device_id()) co_return std::unexpected(no_device_error());
  QPointer<AppState> self(this);
  auto before = co_await bound(self, core_.list_notes(root_directory_id), std::unexpected(state_gone_error()));
  auto registered = co_await bound(self,
                                   core_.track_via_toml(std::move(file_paths), config_type, root_directory_id,
                                                        *settings_cache_.device_id(), std::move(project_root)),
                                   std::unexpected(state_gone_error()));
  if (!registered) co_return std::unexpected(std::move(registered.error()));
  co_await bound(self, push_new_notes(root_directory_id, note_ids_of(before), registered->success_count),
                 std::unexpected(state_gone_error()));
  co_return std::move(*registered);
}

// New notes are those of the second listing whose ids are not in the first: with a and b earlier
// and a, b and c now, only c is pushed. The tree is reloaded in any case, even when pushing is off
// or nothing was registered.
QCoro::Task<void> AppState::push_new_notes(std::string root_directory_id, std::set<std::string> earlier,
                                           std::uint64_t registered) {
  QPointer<AppState> self(this);
  if (auto reloaded = co_await load_tree(); !reloaded && self) {
    app_state_log().warn("Tree reload after tracking files failed: {}",
                         bridge::to_model(reloaded.error()).description());
  }
  // load_tree was awaited without bound, so self is tested before can_push reads members.
  if (!self || !can_push() || registered == 0) co_return;
  auto later = co_await core_.list_notes(root_directory_id);
  if (!self || !later) co_return;
  for (const auto& note : *later) {
    if (!earlier.contains(note.id)) note_pushes_.push_now(note.id);
  }
}

// Unsaved edits win: the restored text is not loaded over them.
QCoro::Task<void> AppState::show_restored_note(std::string note_id) {
  if (selected_note_id_ != note_id || has_unsaved_changes()) co_return;
  co_await reload_note_from_server(std::move(note_id));
}

// Moves only the version the editor saves against and leaves its text alone, so unlike
// show_restored_note it also runs with unsaved changes.
QCoro::Task<void> AppState::follow_merged_note(std::string note_id) {
  if (selected_note_id_ != note_id) co_return;
  QPointer<AppState> self(this);
  auto now = co_await bound(self, core_.get_note(note_id));
  // The selection is checked a second time because it can change during the read.
  if (now && selected_note_id_ == note_id) edited_note_.version_moved(now->version_number);
}

}  // namespace mw::state
