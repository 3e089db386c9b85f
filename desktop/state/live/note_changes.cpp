// Notes changed on other devices.

#include "desktop/state/app_state.hpp"
#include "desktop/state/live/subscribe_support.hpp"

namespace mw::state {

QCoro::Task<bool> AppState::subscribe_to_note_changes() {
  auto joined = co_await options_.cloud.realtime->subscribe_to_notes({});
  co_return live::joined_or_logged(joined, "Note realtime sync not available: {}");
}

void AppState::clear_selection_for_remotely_deleted_note(const std::string& note_id) {
  if (selected_note_id_ == note_id) {
    const std::string name = selected_note_ ? selected_note_->display_name() : std::string("Note");
    set_remotely_deleted_item(RemotelyDeletedItem{name, "note"});
    // The editor's text stays for the user to keep as a new note or let
    // go: what was typed is not lost with the note.
    set_selected_note_id(std::nullopt);
    set_selected_note(std::nullopt);
    selected_note_last_known_version.reset();
    set_can_save(false);
  }
  schedule_tree_reload();
}

}  // namespace mw::state
