#include "desktop/views/editor/note_editor_controller.hpp"

#include <chrono>
#include <utility>

#include "desktop/bridge/recovery.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"

namespace mw::views::editor {

namespace {

// A value of another type than the settings panes write counts as absent.
// A settings file hands back what it stored as text, so the text forms of
// the same values are taken too.
std::optional<bool> editor_setting_bool(const QSettings* settings, const char* key) {
  if (settings == nullptr) return std::nullopt;
  const QVariant value = settings->value(QLatin1String(key));
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  if (value.typeId() == QMetaType::QString) {
    if (value.toString() == QLatin1String("true")) return true;
    if (value.toString() == QLatin1String("false")) return false;
  }
  return std::nullopt;
}

std::optional<int> editor_setting_int(const QSettings* settings, const char* key) {
  if (settings == nullptr) return std::nullopt;
  const QVariant value = settings->value(QLatin1String(key));
  bool ok = false;
  int number = 0;
  switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::QString:
      number = value.toInt(&ok);
      break;
    default:
      break;
  }
  if (!ok) return std::nullopt;
  return number;
}

QString editor_qstring(const std::string& utf8) { return QString::fromStdString(utf8); }

// Only letters, digits, '-' and '_' of the id reach the file name.
std::string editor_recovery_name(const std::string& note_id, platform::Clock::Time when) {
  std::string name = "note-";
  for (const char c : note_id) {
    const bool plain =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (plain) name.push_back(c);
  }
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  name += "-" + std::to_string(millis) + ".md";
  return name;
}

}  // namespace

struct NoteEditorController::LoadTicket {
  std::uint64_t generation = 0;
  bool cancelled = false;
};

// One save started by `save_now`. A close during it leaves its request
// here; the save starts the closing write once it knows the version.
struct NoteEditorController::SaveFlight {
  struct ClosingRequest {
    QString text;
    bool restore = false;
    std::filesystem::path config_dir;
    platform::Clock::Time when;
    NoteEditorCallbacks callbacks;
  };
  std::optional<ClosingRequest> closing;
};

NoteEditorController::NoteEditorController(NoteEditorEnvironment environment, models::Note note,
                                           NoteEditorCallbacks callbacks, std::optional<models::DisplayContent> initial,
                                           QObject* parent)
    : QObject(parent),
      env_(std::move(environment)),
      note_(note),
      current_note_(std::move(note)),
      callbacks_(std::move(callbacks)),
      undo_manager_(*env_.clock) {
  is_raw_source_mode_ = editor_setting_bool(env_.settings, "defaultRawSourceMode").value_or(true);
  if (initial) {
    content_ = editor_qstring(initial->display);
    original_content_ = content_;
    metadata_was_hidden_ = initial->was_hidden;
    is_loading_ = false;
  }
  undo_manager_.reset(content_.toStdU16String(), 0);
}

NoteEditorController::~NoteEditorController() {
  cancel_load();
  cancel_timer(autosave_timer_);
  cancel_timer(saved_timer_);
  cancel_timer(highlight_timer_);
}

void NoteEditorController::cancel_timer(kit::TimerHandle& handle) {
  if (handle) env_.timers->cancel(handle);
  handle = {};
}

QString NoteEditorController::title() const { return editor_qstring(current_note_.display_name()); }

bool NoteEditorController::can_save() const {
  return has_unsaved_changes() && !is_saving_ && !show_saved_indicator_ && !load_error_;
}

bool NoteEditorController::autosave_enabled() const {
  return editor_setting_bool(env_.settings, "autosaveEnabled").value_or(true);
}

int NoteEditorController::autosave_seconds() const {
  const auto seconds = editor_setting_int(env_.settings, "autosaveDuration");
  if (!seconds || *seconds <= 0) return default_autosave_seconds;
  return *seconds;
}

QVariant NoteEditorController::sync_enabled_variant() const {
  return is_sync_enabled_ ? QVariant(*is_sync_enabled_) : QVariant();
}

void NoteEditorController::set_show_action_error_alert(bool shown) {
  if (shown == show_action_error_alert_) return;
  show_action_error_alert_ = shown;
  emit actionErrorChanged();
}

void NoteEditorController::set_raw_source_mode(bool raw) {
  if (raw == is_raw_source_mode_) return;
  is_raw_source_mode_ = raw;
  emit isRawSourceModeChanged();
}

void NoteEditorController::report_editing_state(bool dirty) {
  if (callbacks_.on_editing_state_changed) callbacks_.on_editing_state_changed(dirty);
}

void NoteEditorController::notify_dirty(bool was_dirty, bool could_save) {
  if (was_dirty != has_unsaved_changes()) emit dirtyChanged();
  if (could_save != can_save()) emit canSaveChanged();
}

void NoteEditorController::set_loading(bool loading) {
  if (loading == is_loading_) return;
  const bool could_save = can_save();
  is_loading_ = loading;
  emit isLoadingChanged();
  if (could_save != can_save()) emit canSaveChanged();
}

void NoteEditorController::set_saving(bool saving) {
  if (saving == is_saving_) return;
  const bool could_save = can_save();
  is_saving_ = saving;
  emit isSavingChanged();
  if (could_save != can_save()) emit canSaveChanged();
}

void NoteEditorController::set_load_error(std::optional<QString> error) {
  if (error == load_error_) return;
  const bool could_save = can_save();
  load_error_ = std::move(error);
  emit loadErrorChanged();
  if (could_save != can_save()) emit canSaveChanged();
}

void NoteEditorController::set_baseline(QString text) {
  const bool was_dirty = has_unsaved_changes();
  const bool could_save = can_save();
  original_content_ = std::move(text);
  notify_dirty(was_dirty, could_save);
}

void NoteEditorController::set_indicator(bool show, bool saved_visible, bool save_visible) {
  if (show == show_saved_indicator_ && saved_visible == saved_text_visible_ && save_visible == save_text_visible_) {
    return;
  }
  const bool could_save = can_save();
  show_saved_indicator_ = show;
  saved_text_visible_ = saved_visible;
  save_text_visible_ = save_visible;
  emit savedIndicatorChanged();
  if (could_save != can_save()) emit canSaveChanged();
}

// ---- loading ------------------------------------------------------------

void NoteEditorController::shown() {
  closed_ = false;
  report_editing_state(false);
  current_note_ = note_;
  emit currentNoteChanged();
  load_content();
}

void NoteEditorController::load_content() {
  cancel_load();
  start_load();
}

void NoteEditorController::cancel_load() {
  if (current_load_) current_load_->cancelled = true;
  current_load_.reset();
}

void NoteEditorController::start_load() {
  auto ticket = std::make_shared<LoadTicket>();
  ticket->generation = ++content_load_generation_;
  current_load_ = ticket;
  set_loading(true);
  set_load_error(std::nullopt);
  run_load(QPointer<NoteEditorController>(this), std::move(ticket), env_.provider, note_.id);
}

QCoro::Task<void> NoteEditorController::run_load(QPointer<NoteEditorController> self,
                                                 std::shared_ptr<LoadTicket> ticket,
                                                 state::NoteEditorDataProvider* provider, std::string id) {
  // Asked alongside the text; its failure only leaves the flag unknown.
  auto sync_query = provider->is_note_sync_enabled(id);
  state::ProviderResult<models::DisplayContent> loaded = co_await provider->display_content(id);
  if (!loaded) {
    // The sync query is left to end on its own; nothing reads it.
    if (ticket->cancelled || self.isNull()) co_return;
    if (ticket->generation != self->content_load_generation_) co_return;
    self->set_load_error(QString::fromUtf8(kit::UserFriendlyError::message(loaded.error())));
    self->set_loading(false);
    co_return;
  }
  state::ProviderResult<bool> sync_flag = co_await std::move(sync_query);
  if (ticket->cancelled || self.isNull()) co_return;
  if (ticket->generation != self->content_load_generation_) co_return;
  NoteEditorController& screen = *self;
  const QString text = editor_qstring(loaded->display);
  screen.set_baseline(text);
  screen.set_content(text, screen.cursor_offset_);
  screen.metadata_was_hidden_ = loaded->was_hidden;
  const std::optional<bool> flag = sync_flag ? std::optional<bool>(*sync_flag) : std::nullopt;
  if (flag != screen.is_sync_enabled_) {
    screen.is_sync_enabled_ = flag;
    emit screen.isSyncEnabledChanged();
  }
  screen.set_loading(false);
  screen.undo_manager_.reset(text.toStdU16String(), 0);
  emit screen.undoStateChanged();
  screen.content_changed();
}

void NoteEditorController::set_note(models::Note note) {
  if (note.id != note_.id) {
    note_ = std::move(note);
    shown();
    return;
  }
  const auto old_version = note_.version_number;
  note_ = std::move(note);
  if (note_.version_number == old_version) return;
  cancel_timer(autosave_timer_);
  cancel_load();
  const bool keep_edits = !force_reload_on_next_version_change_ && has_unsaved_changes();
  force_reload_on_next_version_change_ = false;
  const auto base_version = current_note_.version_number;
  current_note_ = note_;
  // Unsaved edits stay over the newer version. Their next save still
  // names the version they started from, so it meets the other change as
  // a conflict instead of overwriting it.
  if (keep_edits) current_note_.version_number = base_version;
  emit currentNoteChanged();
  if (!keep_edits) start_load();
}

// ---- editing ------------------------------------------------------------

void NoteEditorController::set_content(QString text, int cursor_offset) {
  cursor_offset_ = cursor_offset < 0 ? 0 : cursor_offset;
  if (text == content_) return;
  const bool was_dirty = has_unsaved_changes();
  const bool could_save = can_save();
  content_ = std::move(text);
  emit contentChanged();
  notify_dirty(was_dirty, could_save);
}

void NoteEditorController::edit(const QString& text, int cursor_offset) {
  if (read_only()) {
    // The view shows the text as it was: a failed load has nothing to edit.
    emit contentChanged();
    return;
  }
  if (text == content_) {
    cursor_offset_ = cursor_offset < 0 ? 0 : cursor_offset;
    return;
  }
  set_content(text, cursor_offset);
  if (!is_applying_snapshot_) {
    undo_manager_.record_change(content_.toStdU16String(), static_cast<std::size_t>(cursor_offset_));
    emit undoStateChanged();
  }
  content_changed();
  schedule_autosave();
  report_editing_state(has_unsaved_changes());
}

void NoteEditorController::content_changed() {
  cancel_timer(highlight_timer_);
  highlight_timer_ = env_.timers->start_once(highlight_debounce, [this] {
    highlight_timer_ = {};
    emit highlightRequested();
  });
}

void NoteEditorController::apply_snapshot(const markdown::EditorSnapshot& snapshot) {
  is_applying_snapshot_ = true;
  const int cursor = static_cast<int>(snapshot.cursor_offset);
  edit(QString::fromStdU16String(snapshot.content), cursor);
  is_applying_snapshot_ = false;
  emit undoStateChanged();
  emit cursorRequested(cursor);
}

void NoteEditorController::undo() {
  if (read_only()) return;
  if (auto snapshot = undo_manager_.undo()) apply_snapshot(*snapshot);
}

void NoteEditorController::redo() {
  if (read_only()) return;
  if (auto snapshot = undo_manager_.redo()) apply_snapshot(*snapshot);
}

// ---- saving -------------------------------------------------------------

void NoteEditorController::schedule_autosave() {
  cancel_timer(autosave_timer_);
  if (show_saved_indicator_ || saved_text_visible_) reset_saved_indicator();
  if (closed_ || !autosave_enabled() || !has_unsaved_changes()) return;
  const auto after = std::chrono::seconds(autosave_seconds());
  autosave_timer_ = env_.timers->start_once(after, [this] {
    autosave_timer_ = {};
    if (has_unsaved_changes()) save_now();
  });
}

void NoteEditorController::save_now() {
  if (!has_unsaved_changes() || is_saving_ || read_only()) return;
  cancel_timer(autosave_timer_);
  set_saving(true);
  auto flight = std::make_shared<SaveFlight>();
  current_save_ = flight;
  run_save(QPointer<NoteEditorController>(this), std::move(flight), env_.provider, note_.id, content_,
           metadata_was_hidden_, current_note_.version_number);
}

QCoro::Task<void> NoteEditorController::run_save(QPointer<NoteEditorController> self,
                                                 std::shared_ptr<SaveFlight> flight,
                                                 state::NoteEditorDataProvider* provider, std::string id, QString sent,
                                                 bool restore, std::int64_t expected_version) {
  std::string text = sent.toStdString();
  state::ProviderResult<std::int64_t> result = std::unexpected(models::MarblewickError{});
  bool restored = true;
  if (restore) {
    state::ProviderResult<std::string> full = co_await provider->restore_content(id, text);
    if (full) {
      text = std::move(*full);
    } else {
      result = std::unexpected(full.error());
      restored = false;
    }
  }
  if (restored) result = co_await provider->save_content(id, text, expected_version, false);

  if (flight->closing) {
    // The screen closed during this save: its last text goes out now, over
    // the version this save left, unless this save already wrote it.
    auto closing = std::move(*flight->closing);
    flight->closing.reset();
    if (!result || closing.text != sent) {
      const std::int64_t version = result ? *result : expected_version;
      run_closing_save(provider, id, closing.text, closing.restore, version, closing.config_dir, closing.when,
                       closing.callbacks);
    }
  }
  if (self.isNull()) co_return;
  self->finish_save(sent, expected_version, result);
}

void NoteEditorController::finish_save(const QString& sent, std::int64_t expected_version,
                                       const state::ProviderResult<std::int64_t>& result) {
  current_save_.reset();
  if (!result) {
    set_saving(false);
    if (result.error().kind == models::MarblewickErrorKind::conflictDetected) {
      if (callbacks_.on_conflict_detected) callbacks_.on_conflict_detected(result.error().payload);
    } else {
      handle_action_error(result.error());
    }
    return;
  }
  // What was written is the baseline: text typed meanwhile stays unsaved.
  set_baseline(sent);
  if (current_note_.version_number == expected_version) {
    current_note_.version_number = expected_version + 1;
    emit currentNoteChanged();
  }
  set_saving(false);
  if (closed_) {
    // The closing save has taken over whatever is left.
  } else if (has_unsaved_changes()) {
    schedule_autosave();
    report_editing_state(true);
  } else {
    report_editing_state(false);
    start_saved_sequence();
  }
  refresh_current_note();
}

void NoteEditorController::refresh_current_note() {
  run_refresh(QPointer<NoteEditorController>(this), env_.provider, current_note_.id);
}

QCoro::Task<void> NoteEditorController::run_refresh(QPointer<NoteEditorController> self,
                                                    state::NoteEditorDataProvider* provider, std::string id) {
  state::ProviderResult<models::Note> note = co_await provider->load_note(id);
  if (self.isNull() || !note) co_return;
  self->current_note_ = *note;
  emit self->currentNoteChanged();
  if (self->callbacks_.on_note_updated) self->callbacks_.on_note_updated(self->current_note_);
}

void NoteEditorController::handle_action_error(const models::MarblewickError& error) {
  action_error_ = QString::fromUtf8(kit::UserFriendlyError::message(error));
  show_action_error_alert_ = true;
  emit actionErrorChanged();
}

void NoteEditorController::start_saved_sequence() {
  cancel_timer(saved_timer_);
  set_indicator(true, false, false);
  saved_timer_ = env_.timers->start_once(saved_fade_in_delay, [this] {
    set_indicator(true, true, false);
    saved_timer_ = env_.timers->start_once(saved_shown_for, [this] {
      set_indicator(true, false, false);
      saved_timer_ = env_.timers->start_once(saved_fade_out_delay, [this] {
        saved_timer_ = {};
        set_indicator(false, false, true);
      });
    });
  });
}

void NoteEditorController::reset_saved_indicator() {
  cancel_timer(saved_timer_);
  set_indicator(false, false, true);
}

NoteEditorCallbacks NoteEditorController::closing_callbacks() {
  NoteEditorCallbacks callbacks = callbacks_;
  // The screen hears of the failure too while it still exists.
  callbacks.on_closing_save_failed = [self = QPointer<NoteEditorController>(this),
                                      report = callbacks_.on_closing_save_failed](std::string message,
                                                                                  std::filesystem::path recovery_file) {
    if (!self.isNull()) {
      emit self->closingSaveFailed(QString::fromStdString(message), QString::fromStdString(recovery_file.string()));
    }
    if (report) report(std::move(message), std::move(recovery_file));
  };
  return callbacks;
}

void NoteEditorController::closing() {
  closed_ = true;
  cancel_timer(autosave_timer_);
  cancel_timer(saved_timer_);
  cancel_load();
  report_editing_state(false);
  if (!has_unsaved_changes() || read_only()) return;
  const auto when = env_.clock->wall_now();
  if (current_save_) {
    // Waits for the save in flight, which hands over the version it wrote.
    current_save_->closing =
        SaveFlight::ClosingRequest{content_, metadata_was_hidden_, env_.config_dir, when, closing_callbacks()};
    return;
  }
  run_closing_save(env_.provider, note_.id, content_, metadata_was_hidden_, current_note_.version_number,
                   env_.config_dir, when, closing_callbacks());
}

QCoro::Task<void> NoteEditorController::run_closing_save(state::NoteEditorDataProvider* provider, std::string id,
                                                         QString text, bool restore, std::int64_t expected_version,
                                                         std::filesystem::path config_dir, platform::Clock::Time when,
                                                         NoteEditorCallbacks callbacks) {
  const std::string edited = text.toStdString();
  std::string full = edited;
  std::optional<models::MarblewickError> failure;
  if (restore) {
    state::ProviderResult<std::string> restored = co_await provider->restore_content(id, edited);
    if (restored) {
      full = std::move(*restored);
    } else {
      failure = restored.error();
    }
  }
  if (!failure) {
    state::ProviderResult<std::int64_t> saved = co_await provider->save_content(id, full, expected_version, false);
    if (saved) co_return;
    failure = saved.error();
  }
  if (failure->kind == models::MarblewickErrorKind::conflictDetected) {
    if (callbacks.on_conflict_detected) callbacks.on_conflict_detected(failure->payload);
    co_return;
  }
  // The screen is gone: the edits are kept on disk rather than dropped.
  const auto kept = bridge::save_recovery_text(config_dir, editor_recovery_name(id, when), full);
  std::filesystem::path recovery_file;
  if (kept) recovery_file = *kept;
  if (callbacks.on_closing_save_failed) {
    callbacks.on_closing_save_failed(std::string(kit::UserFriendlyError::message(*failure)), recovery_file);
  }
}

}  // namespace mw::views::editor
