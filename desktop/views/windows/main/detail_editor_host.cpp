#include "desktop/views/windows/main/detail_editor_host.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QSettings>
#include <QWindow>

#include <spdlog/spdlog.h>

#include <chrono>
#include <utility>

#include "core/platform/clock.hpp"
#include "desktop/bridge/recovery.hpp"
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

void DetailEditorHost::keepTypedInNote(const QString& noteId, const QString& text) {
  if (text.isEmpty()) return;
  // Keys for the same note one after another are one text.
  if (!keeps_.empty() && keeps_.back().first == noteId.toStdString()) {
    keeps_.back().second += text.toStdString();
  } else {
    keeps_.emplace_back(noteId.toStdString(), text.toStdString());
  }
  if (!keeping_) (void)run_keeps(QPointer<DetailEditorHost>(this), &state_);
}

QCoro::Task<void> DetailEditorHost::run_keeps(QPointer<DetailEditorHost> self, state::AppState* state) {
  self->keeping_ = true;
  while (self && !self->keeps_.empty()) {
    auto [note_id, text] = std::move(self->keeps_.front());
    self->keeps_.pop_front();
    co_await run_keep_typed(self, state, std::move(note_id), std::move(text));
  }
  if (self) self->keeping_ = false;
}

QCoro::Task<void> DetailEditorHost::run_keep_typed(QPointer<DetailEditorHost> self, state::AppState* state,
                                                   std::string note_id, std::string text) {
  auto log = spdlog::default_logger()->clone("MainWindow");
  std::string failure = "the note is gone";
  if (!note_id.empty()) {
    // The note's end as its file holds it now: a save over that version,
    // as the editor's own, so nothing another program wrote is replaced.
    auto note = co_await state->load_note(note_id);
    if (!self) co_return;
    if (note) {
      auto shown = co_await state->display_content(note_id);
      if (!self) co_return;
      if (shown) {
        auto saved = co_await state->save_content(note_id, shown->display + text, note->version_number,
                                                  shown->display, false, true);
        if (!self) co_return;
        if (saved) {
          log->info("The keys typed for a note before it showed went into it note_id={}", note_id);
          co_return;
        }
        failure = saved.error().description();
      } else {
        failure = shown.error().description();
      }
    } else {
      failure = note.error().description();
    }
  }
  // Where a closing save that failed keeps its text: offered again as a
  // note at the next start.
  // Later keys for the same note go on in the same file.
  auto& aside = self->kept_aside_[note_id];
  const bool first = aside.first.empty();
  if (first) {
    aside.first = bridge::recovery_file_name(note_id.empty() ? "new" : note_id, std::chrono::system_clock::now());
  }
  aside.second += text;
  auto kept = bridge::keep_recovery_text(state->paths().recovery_places(), aside.first, aside.second);
  // Said after the reason the note did not open, when that is said.
  std::string said = state->error_message().value_or("");
  const std::string where = kept ? "What you typed for it is kept in " + kept->string() + "." : "";
  if (kept) {
    log->log(first ? spdlog::level::warn : spdlog::level::debug,
             "The keys typed for a note that could not take them were kept note_id={} reason={} kept={}", note_id,
             failure, kept->string());
    if (said.ends_with(where)) co_return;
  }
  said += said.empty() ? "What you typed could not go into its note (" + failure + "). " : " ";
  if (kept) {
    said += where;
  } else {
    said += "What you typed for it could not be kept: " + kept.error().display() + ".";
    log->error("The keys typed for a note that could not take them were not kept note_id={} reason={}", note_id,
               failure);
  }
  state->set_error_message(std::move(said));
}

void DetailEditorHost::pressKey(QObject* window, int key, int modifiers, const QString& text) {
  auto* target = qobject_cast<QWindow*>(window);
  if (target == nullptr) return;
  const auto held = static_cast<Qt::KeyboardModifiers>(modifiers);
  QKeyEvent press(QEvent::KeyPress, key, held, text);
  QGuiApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, held, text);
  QGuiApplication::sendEvent(target, &release);
}

void DetailEditorHost::close_editor() {
  if (editor_) editor_->closing();
}

}  // namespace mw::views::main_window
