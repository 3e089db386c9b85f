/*
 * Keeps an info sheet in step with the selected note in two stages: the record the state already
 * holds is shown at once, then a fresh read replaces it if it differs. Both stages end in show(),
 * which rebuilds the sheet.
 */
#include "desktop/app/note_info_views.hpp"

#include <utility>

#include "desktop/app/window_registry.hpp"
#include "desktop/state/app_state.hpp"

namespace mw::shell {

NoteInfoWindowState::NoteInfoWindowState(state::AppState& state, platform::FileManagerReveal& reveal,
                                         std::function<void()> on_dismiss, QObject* parent)
    : QObject(parent), state_(state), reveal_(reveal), on_dismiss_(std::move(on_dismiss)) {
  connect(&state_, &state::AppState::selectedNoteChanged, this, &NoteInfoWindowState::follow_selection);
  connect(&state_, &state::AppState::selectedNoteIdChanged, this, &NoteInfoWindowState::follow_selection);
  follow_selection();
}

void NoteInfoWindowState::follow_selection() {
  // Opening another note names it before its record is read: the old
  // note's details never show under the new selection.
  std::optional<models::Note> selected = state_.selected_note();
  // If the selection is already B while the record is still A's, the record is dropped and the
  // sheet is null until B's arrives.
  if (selected && state_.selected_note_id() != selected->id) selected.reset();
  // Compared with selected_, not shown_: after a refresh shown_ may be newer, and a repeated
  // signal would otherwise put the older record back.
  if (selected == selected_) return;
  selected_ = selected;
  show(std::move(selected));
  refresh();
}

void NoteInfoWindowState::show(std::optional<models::Note> note) {
  if (note == shown_) return;
  shown_ = std::move(note);
  // Deleted later because the sheet may be the one calling, and QML still refers to it until
  // sheetChanged.
  if (sheet_) sheet_->deleteLater();
  sheet_.clear();
  if (shown_) {
    const std::function<void()> dismiss = on_dismiss_;
    sheet_ = new views::sheets::NoteInfoSheetModel(
        *shown_, state_.note_details(), reveal_,
        [dismiss] {
          if (dismiss) dismiss();
        },
        views::sheets::NoteInfoDates(), this);
  }
  emit sheetChanged();
}

void NoteInfoWindowState::refresh() {
  if (selected_) run_refresh(QPointer<NoteInfoWindowState>(this), selected_->id);
}

QCoro::Task<void> NoteInfoWindowState::run_refresh(QPointer<NoteInfoWindowState> self, std::string note_id) {
  // The object may be gone after this wait; the guarded pointer and the id, both taken by value,
  // stay valid in the coroutine.
  auto fresh = co_await self->state_.load_note(note_id);
  // Another note may have been selected meanwhile.
  if (!self || !fresh || !self->selected_ || self->selected_->id != note_id) co_return;
  self->show(std::move(*fresh));
}

NoteInfoViews::NoteInfoViews(state::AppState& state, WindowRegistry& windows, QObject* parent)
    : QObject(parent), state_(state), windows_(windows) {}

QObject* NoteInfoViews::newNoteInfo(QObject* owner) {
  return new NoteInfoWindowState(state_, reveal_, windows_.closer(QStringLiteral("note-info")), owner);
}

}  // namespace mw::shell
