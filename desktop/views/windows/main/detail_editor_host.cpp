#include "desktop/views/windows/main/detail_editor_host.hpp"

#include <QSettings>

#include <utility>

#include "core/platform/clock.hpp"
#include "desktop/views/kit/view_timers.hpp"
#include "desktop/views/windows/main/note_actions.hpp"

namespace mw::views::main_window {

DetailEditorHost::DetailEditorHost(state::AppState& state, NoteActions& actions, QSettings* preferences,
                                   std::filesystem::path config_dir, QObject* parent)
    : QObject(parent), state_(state), actions_(actions), preferences_(preferences), config_dir_(std::move(config_dir)) {
  connect(&state_, &state::AppState::selectedNoteChanged, this, &DetailEditorHost::selection_changed);
  connect(&state_, &state::AppState::selectedNoteIdChanged, this, &DetailEditorHost::selection_changed);
  connect(&state_, &state::AppState::selectedNoteIdChanged, this, &DetailEditorHost::chosenNoteIdChanged);
  // The state's write of another device's change reaches the editor as
  // written, not through its watcher.
  connect(&state_, &state::AppState::openNoteWriteStarted, this, [this](const std::string& note_id) {
    if (editor_ && note_id == editor_note_id_) editor_->cloud_write_started();
  });
  connect(&state_, &state::AppState::openNoteWriteEnded, this,
          [this](const std::string& note_id, const std::optional<state::WrittenNote>& written) {
            if (editor_ && note_id == editor_note_id_) editor_->cloud_write_ended(written);
          });
  actions_.set_open_editor([this] { return editor_.data(); });
  selection_changed();
}

DetailEditorHost::~DetailEditorHost() { actions_.set_open_editor(nullptr); }

void DetailEditorHost::selection_changed() {
  const auto& note = state_.selected_note();
  // A cleared selection (the editor dismissed itself) leaves no editor,
  // whatever record the state still holds.
  if (!note || !state_.selected_note_id()) {
    drop_editor();
    return;
  }
  if (editor_ && note->id == editor_note_id_) {
    // The same note, perhaps in a newer version.
    editor_->set_note(*note);
    return;
  }
  drop_editor();
  views::editor::NoteEditorEnvironment environment{.provider = &state_,
                                                   .timers = &kit::QtViewTimers::shared(),
                                                   .clock = &platform::machine_clock(),
                                                   .settings = preferences_,
                                                   .config_dir = config_dir_,
                                                   .display_preferences = actions_.display_preferences(),
                                                   .recovery_elsewhere = state_.paths().recovery_places().elsewhere,
                                                   .notes_folder = state_.notes_folder()};
  editor_ = new views::editor::NoteEditorController(std::move(environment), *note, actions_.editor_callbacks(),
                                                    std::nullopt, this);
  editor_note_id_ = note->id;
  emit editorChanged();
  run_find_folder(QPointer<DetailEditorHost>(this), &state_, editor_, note->id);
}

QCoro::Task<void> DetailEditorHost::run_find_folder(QPointer<DetailEditorHost> self, state::AppState* state,
                                                    QPointer<views::editor::NoteEditorController> editor,
                                                    std::string note_id) {
  // The note's images are read from its folder, and its file is watched
  // for other programs' writes; without a recorded file neither is.
  auto path = co_await state->note_details().note_path(std::move(note_id));
  if (!self || !editor) co_return;
  if (path && *path) editor->watch_file(**path);
}

void DetailEditorHost::drop_editor() {
  QPointer<views::editor::NoteEditorController> old = std::exchange(editor_, nullptr);
  editor_note_id_.clear();
  if (!old) return;
  // The screen lets go of the controller first; its unsaved text is
  // written whatever the screen does. It may be what runs now.
  emit editorChanged();
  if (old) {
    old->closing();
    old->deleteLater();
  }
}

void DetailEditorHost::close_editor() {
  if (editor_) editor_->closing();
}

}  // namespace mw::views::main_window
