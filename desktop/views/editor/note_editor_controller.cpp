/*
 * Runs the editor screen of one note: loading, typing in two modes, undo, saving, closing and the
 * note's dialogs. content_ is the text in the editor and original_content_ the saved text it is
 * compared with; edits from the raw view and from the rendered rows both end in after_edit, which
 * arms the autosave. Work that waits is done in static run_ coroutines, most of them given a
 * QPointer to the controller, since it may be destroyed before they resume; they hand their
 * results to members such as show_text, finish_save and file_found.
 */
#include "desktop/views/editor/note_editor_controller.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include <spdlog/spdlog.h>
#include <QCoro/QCoroTimer>

#include "core/platform/user_paths.hpp"
#include "desktop/bridge/fatal.hpp"
#include "desktop/bridge/recovery.hpp"
#include "desktop/models/editor_outside_change.hpp"
#include "desktop/models/editor_save_outcome.hpp"
#include "desktop/models/note_file_search.hpp"
#include "desktop/state/caret_through_change.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/sheets/notes/note_alias_sheet.hpp"
#include "desktop/views/sheets/notes/note_display_preferences.hpp"
#include "desktop/views/sheets/notes/note_menu_model.hpp"
#include "desktop/views/sheets/rename_sheet_controller.hpp"

namespace mw::views::editor {

namespace {

// A static inside the function, so the default logger is cloned at the first message and not
// during static initialisation; a default logger set later is not followed.
spdlog::logger& note_editor_log() {
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("NoteEditor");
  return *logger;
}

// A value of another type than the settings panes write counts as absent.
// A settings file hands back what it stored as text, so the text forms of
// the same values are taken too.
std::optional<bool> editor_setting_bool(const QSettings* settings, const char* key) {
  // Null settings, a missing key and an unknown text all give nullopt, and the callers put in
  // their default with value_or: "false" gives false, while "False" or "0" counts as absent.
  if (settings == nullptr) return std::nullopt;
  const QVariant value = settings->value(QLatin1String(key));
  if (value.typeId() == QMetaType::Bool) return value.toBool();
  if (value.typeId() == QMetaType::QString) {
    if (value.toString() == QLatin1String("true")) return true;
    if (value.toString() == QLatin1String("false")) return false;
  }
  return std::nullopt;
}

// Only integer types and text are converted: "30" gives 30, while a bool or a double, which
// QVariant could also turn into a number, counts as absent. Text that is no number leaves `ok`
// false.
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

std::u16string editor_u16(const QString& text) { return text.toStdU16String(); }
// The text's own characters, not a copy: valid while it is not changed.
std::u16string_view editor_view(const QString& text) {
  return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}
QString editor_from_u16(const std::u16string& text) { return QString::fromStdU16String(text); }

using EditorActionKind = markdown::EditorToolbarAction::Kind;

// The table is read in both directions: perform_action finds a kind by its name, and a command for
// the rendered rows is passed on under the name of its kind. Callers hand these names over as
// plain strings, so changing one here without them turns their action into nothing.
constexpr std::pair<const char*, EditorActionKind> editor_action_names[] = {
    {"heading", EditorActionKind::Heading},
    {"undo", EditorActionKind::Undo},
    {"redo", EditorActionKind::Redo},
    {"bold", EditorActionKind::Bold},
    {"italic", EditorActionKind::Italic},
    {"strikethrough", EditorActionKind::Strikethrough},
    {"bulletList", EditorActionKind::BulletList},
    {"numberedList", EditorActionKind::NumberedList},
    {"checkbox", EditorActionKind::Checkbox},
    {"blockquote", EditorActionKind::Blockquote},
    {"link", EditorActionKind::Link},
    {"togglePreview", EditorActionKind::TogglePreview},
    {"versionHistory", EditorActionKind::VersionHistory},
};

QString editor_action_name(EditorActionKind kind) {
  for (const auto& [text, each] : editor_action_names) {
    if (each == kind) return QString::fromLatin1(text);
  }
  return {};
}

// Heading is handled before the loop and left out of it because it needs its level; the other
// actions carry level 0. An unknown name gives nullopt.
std::optional<markdown::EditorToolbarAction> editor_action_named(const QString& name, int level) {
  if (name == QLatin1String("heading")) return markdown::EditorToolbarAction::heading(level);
  for (const auto& [text, kind] : editor_action_names) {
    if (kind != EditorActionKind::Heading && name == QLatin1String(text)) return markdown::EditorToolbarAction{kind, 0};
  }
  return std::nullopt;
}

}  // namespace

namespace note_editor_detail {

// Closing saves still being written, by every screen.
std::atomic<int> closing_saves{0};

// Counts by its lifetime. A ClosingRequest holds one from the moment a screen closes during a
// save, and run_closing_save holds another in its own frame, so the count does not touch 0 between
// the hand-over and the end of the write. One save may count as two for that moment; what matters
// is whether the count is 0.
struct ClosingSaveCount {
  ClosingSaveCount() { closing_saves.fetch_add(1); }
  ~ClosingSaveCount() { closing_saves.fetch_sub(1); }
  ClosingSaveCount(const ClosingSaveCount&) = delete;
  ClosingSaveCount& operator=(const ClosingSaveCount&) = delete;
};

}  // namespace note_editor_detail

using note_editor_detail::ClosingSaveCount;

// The unsaved text as a fatal stop finds it. The GUI thread swaps the text
// in (a shared copy, so no characters are copied) under the lock.
struct NoteEditorController::EmergencyBuffer {
  // Held while the GUI thread changes `unsaved` and `saved_already`, and while save() takes the
  // text out.
  std::mutex mutex;
  std::string note_id;
  bridge::RecoveryPlaces places;
  const platform::Clock* clock = nullptr;
  std::optional<QString> unsaved;
  // `unsaved` follows the raw view's keys even when they lead back to the
  // saved text, which is then not written.
  bool saved_already = false;

  void save() {
    // The text is taken out under the lock and written after it is released, so the file write
    // does not hold up the thread that is typing. Nothing is written when no text is unsaved or
    // there is no folder to put it in.
    std::optional<QString> text;
    {
      const std::lock_guard<std::mutex> lock(mutex);
      if (!saved_already) text = unsaved;
    }
    if (!text || places.folders().empty()) return;
    (void)bridge::keep_recovery_text(places, bridge::recovery_file_name(note_id, clock->wall_now()),
                                     text->toStdString());
  }
};

// One load as its coroutine sees it. current_load_ shares it, so cancel_load can mark it while the
// read is under way, and the coroutine finds the mark when it resumes.
struct NoteEditorController::LoadTicket {
  std::uint64_t generation = 0;
  bool cancelled = false;
  // A reload of the note shown (a newer version, the file written
  // elsewhere): keys typed while it runs are not replaced by it.
  bool keeps_typing = false;
  // The text in view when the load began. If content_ differs from it at the end, keys were typed
  // meanwhile.
  QString typed_before;
  // The version the loaded text is adopted with; none keeps the one held.
  std::optional<std::int64_t> version;
};

// One save started by `save_now`. A close during it leaves its request
// here; the save starts the closing write once it knows the version.
struct NoteEditorController::SaveFlight {
  // Everything the closing write needs is copied here when the screen closes, because the
  // controller may be gone by the time the save ends.
  struct ClosingRequest {
    QString text;
    bool restore = false;
    // Where the text is kept when the write fails.
    bridge::RecoveryPlaces config_dir;
    // The time of closing, which goes into the name of a recovery file; the failure itself may
    // come later.
    platform::Clock::Time when;
    NoteEditorCallbacks callbacks;
    // Makes the request count as a closing save while it waits for the flight to end.
    std::shared_ptr<ClosingSaveCount> pending = std::make_shared<ClosingSaveCount>();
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
      undo_manager_(*env_.clock),
      emergency_(std::make_shared<EmergencyBuffer>()) {
  is_raw_source_mode_ = editor_setting_bool(env_.settings, "defaultRawSourceMode").value_or(true);
  emergency_->note_id = note_.id;
  emergency_->places = recovery_places();
  emergency_->clock = env_.clock;
  // The callback shares the buffer and does not refer to the controller, so it never reads a
  // half-destroyed screen; the destructor takes it off the list again.
  emergency_save_id_ = bridge::add_emergency_save([buffer = emergency_] { buffer->save(); });
  // Text handed in counts as loaded and as the saved baseline, so the editor starts without
  // unsaved changes and can show it before shown() reads the note again.
  if (initial) {
    content_ = editor_qstring(initial->display);
    original_content_ = content_;
    metadata_was_hidden_ = initial->was_hidden;
    is_loading_ = false;
  }
  line_ends_ = LineEnds::of(editor_view(content_));
  refresh_unsaved();
  undo_manager_.reset(content_.toStdU16String(), 0);
  rendered_model_ = new rendered::RenderedEditorModel(this);
  if (!is_raw_source_mode_) rendered_model_->set_content(content_);
  rendered_model_->set_editable(!read_only());
  connect(rendered_model_, &rendered::RenderedEditorModel::edited, this, &NoteEditorController::rendered_edited);
  connect(rendered_model_, &rendered::RenderedEditorModel::formattingStateChanged, this,
          &NoteEditorController::update_formatting_state);
}

// Nothing is saved here: writing the edits is closing()'s part. Coroutines still under way are not
// stopped; they find their QPointer null when they resume.
NoteEditorController::~NoteEditorController() {
  // Their saves may still run; they find the screen gone.
  delete rename_sheet_.data();
  delete alias_sheet_.data();
  bridge::remove_emergency_save(emergency_save_id_);
  cancel_load();
  cancel_timer(autosave_timer_);
  cancel_timer(saved_timer_);
  cancel_timer(highlight_timer_);
}

// The handle is emptied too, so one that is set stands for a timer that has yet to fire. The
// timers' own callbacks clear or replace theirs for the same reason.
void NoteEditorController::cancel_timer(kit::TimerHandle& handle) {
  if (handle) env_.timers->cancel(handle);
  handle = {};
}

QString NoteEditorController::title() const { return editor_qstring(current_note_.display_name()); }

bool NoteEditorController::can_save() const {
  return state::can_save(has_unsaved_changes(), is_saving_, indicator_, load_error_.has_value());
}

// Read from the settings at each call, so a change made there counts from the next edit on without
// a signal.
bool NoteEditorController::autosave_enabled() const {
  return editor_setting_bool(env_.settings, "autosaveEnabled").value_or(true);
}

int NoteEditorController::autosave_seconds() const {
  return models::editor_save::autosave_seconds(editor_setting_int(env_.settings, "autosaveDuration"));
}

// An invalid QVariant reaches QML as undefined, which keeps "not known" apart from false.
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
  // The rows are parsed only while they show, and the raw view takes the
  // text only while it shows; each catches up as it does.
  if (!raw && rendered_model_ != nullptr) rendered_model_->set_content(content_);
  emit isRawSourceModeChanged();
  // replace_view_text left this mark while the raw view was hidden. The mode is already raw here,
  // so the call sends the signal now instead of setting the mark again.
  if (raw && raw_view_behind_) replace_view_text();
}

// A text without CR is the view's text as it stands, and returning it shares the QString; only one
// with CR goes through the conversion and its copies.
QString NoteEditorController::view_text() const {
  if (!content_.contains(QLatin1Char('\r'))) return content_;
  return editor_from_u16(editor::view_text(editor_u16(content_)));
}

// -1 says that no selection is waiting, which a caret waiting at the start of the text, 0 with
// length 0, must not be confused with.
int NoteEditorController::pending_selection_start() const {
  return pending_view_selection_ ? static_cast<int>(pending_view_selection_->location) : -1;
}

int NoteEditorController::pending_selection_length() const {
  return pending_view_selection_ ? static_cast<int>(pending_view_selection_->length) : 0;
}

QVariantMap NoteEditorController::formatting_state_map() const {
  return rendered::formatting_state_fields(formatting_state_);
}

void NoteEditorController::set_conflict(bool conflict) {
  if (conflict == has_conflict_) return;
  has_conflict_ = conflict;
  emit conflictChanged();
}

// For the paths that replace the whole text or the baseline. The value is made before the lock is
// taken, so the lock covers only the assignments, and a text that is saved or cannot be edited
// empties the buffer.
void NoteEditorController::keep_for_emergency() {
  std::optional<QString> unsaved;
  if (has_unsaved_changes() && !read_only()) unsaved = content_;
  const std::lock_guard<std::mutex> lock(emergency_->mutex);
  emergency_->note_id = note_.id;
  emergency_->unsaved = std::move(unsaved);
  emergency_->saved_already = false;
}

void NoteEditorController::report_editing_state(bool dirty) {
  if (callbacks_.on_editing_state_changed) callbacks_.on_editing_state_changed(dirty);
}

// Callers note both values before they change any state and call this afterwards. Signals go out
// only for what differs, so the second key typed into a dirty note does not make QML read the
// properties again.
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
  if (rendered_model_ != nullptr) rendered_model_->set_editable(!read_only());
  emit loadErrorChanged();
  if (could_save != can_save()) emit canSaveChanged();
}

// Changes only the saved side of the comparison. If "abc" was sent and the editor holds "abcd" by
// now, the baseline becomes "abc" and the note stays unsaved.
void NoteEditorController::set_baseline(QString text) {
  const bool was_dirty = has_unsaved_changes();
  const bool could_save = can_save();
  original_content_ = std::move(text);
  refresh_unsaved();
  keep_for_emergency();
  notify_dirty(was_dirty, could_save);
}

// The full comparison, for when either text was replaced as a whole.
void NoteEditorController::refresh_unsaved() {
  unsaved_.compare(editor_view(content_), editor_view(original_content_));
}

// The comparison after a single edit. content_ must hold the edited text already, while `old_size`
// is its length from before, which take_note_edit notes in time.
void NoteEditorController::refresh_unsaved(const NoteEdit& edit, std::size_t old_size) {
  unsaved_.compare_after_edit(editor_view(content_), editor_view(original_content_), edit.position, edit.removed,
                              old_size);
}

void NoteEditorController::set_indicator(const state::SavedIndicator& indicator) {
  if (indicator == indicator_) return;
  const bool could_save = can_save();
  indicator_ = indicator;
  emit savedIndicatorChanged();
  if (could_save != can_save()) emit canSaveChanged();
}

// ---- loading ------------------------------------------------------------

void NoteEditorController::shown() {
  // Also opens a controller again that closing() has shut: set_note closes the old note, replaces
  // the record and then calls this.
  closed_ = false;
  report_editing_state(false);
  current_note_ = note_;
  emit currentNoteChanged();
  load_content();
}

// A plain load, which replaces whatever the editor holds. The old ticket is marked first, so a
// read still under way cannot put its text over the new one.
void NoteEditorController::load_content() {
  cancel_load();
  start_load();
}

void NoteEditorController::cancel_load() {
  if (current_load_) current_load_->cancelled = true;
  current_load_.reset();
}

void NoteEditorController::start_load() { start_load(false, std::nullopt); }

void NoteEditorController::start_reload(std::optional<std::int64_t> version) { start_load(true, version); }

void NoteEditorController::start_load(bool keeps_typing, std::optional<std::int64_t> version) {
  auto ticket = std::make_shared<LoadTicket>();
  // The number grows with each load, so an older one that ends late is recognised even if its
  // ticket was not cancelled.
  ticket->generation = ++content_load_generation_;
  ticket->keeps_typing = keeps_typing;
  ticket->typed_before = content_;
  ticket->version = version;
  current_load_ = ticket;
  // The file read again after a write (this application's own, most
  // often) leaves the text in view.
  if (!keeps_typing || version) set_loading(true);
  set_load_error(std::nullopt);
  run_load(QPointer<NoteEditorController>(this), std::move(ticket), env_.provider, note_.id);
}

// Reads the text, tries the history if the file could not be read, and then decides in one switch
// what the screen does. The id, the ticket and the QPointer are taken by value because they have
// to live in the coroutine's frame: references to the caller's variables would dangle after the
// first co_await.
QCoro::Task<void> NoteEditorController::run_load(QPointer<NoteEditorController> self,
                                                 std::shared_ptr<LoadTicket> ticket,
                                                 state::NoteEditorDataProvider* provider, std::string id) {
  // Asked alongside the text; its failure only leaves the flag unknown.
  auto sync_query = provider->is_note_sync_enabled(id);
  state::ProviderResult<models::DisplayContent> loaded = co_await provider->display_content(id);
  // The file another program deleted: the text its history keeps shows,
  // to be written as the file again or to go with the note.
  bool file_gone = false;
  // Only a first load turns to the history. A reload has text in view already, and that stays when
  // the file cannot be read. A cancelled ticket or a lost screen saves the query.
  if (!loaded && !ticket->keeps_typing && !ticket->cancelled && !self.isNull()) {
    state::ProviderResult<std::optional<models::DisplayContent>> kept = co_await provider->deleted_file_text(id);
    if (kept && *kept) {
      loaded = std::move(**kept);
      file_gone = true;
    }
  }
  // The sync query of a failed read is left to end on its own.
  state::ProviderResult<bool> sync_flag = false;
  if (loaded) sync_flag = co_await std::move(sync_query);
  // Tested after the last co_await, since the screen may have closed or begun another load during
  // any of them. Nothing below suspends, which is what lets `screen` be a plain reference.
  if (ticket->cancelled || self.isNull()) co_return;
  if (ticket->generation != self->content_load_generation_) co_return;
  NoteEditorController& screen = *self;
  using models::outside_change::TextRead;
  // Three facts decide: whether the read worked, whether this is a reload, and whether the text in
  // the editor changed since the load began.
  switch (models::outside_change::text_read(loaded.has_value(), ticket->keeps_typing,
                                            screen.content_ != ticket->typed_before)) {
    case TextRead::keep_view:
      note_editor_log().warn("Could not read note {} again: {}", id, loaded.error().description());
      screen.set_loading(false);
      co_return;
    case TextRead::tell_error:
      screen.set_load_error(QString::fromUtf8(kit::UserFriendlyError::message(loaded.error())));
      screen.set_loading(false);
      // Not read, perhaps because more than one file carries its id.
      if (loaded.error().kind == models::MarblewickErrorKind::notFound) screen.find_file(FileSearch::load_failed);
      co_return;
    case TextRead::keys_stay:
      note_editor_log().info("Note {} keeps the keys typed while it was read again", id);
      screen.set_loading(false);
      co_return;
    case TextRead::show:
      break;
  }
  if (ticket->keeps_typing && editor_qstring(loaded->display) != screen.original_content_) {
    note_editor_log().info("Reloaded note {}: its text changed elsewhere", id);
  }
  // A query that failed gives nullopt, so the menu can tell an unknown state from sync being off.
  const std::optional<bool> flag = sync_flag ? std::optional<bool>(*sync_flag) : std::nullopt;
  if (flag != screen.is_sync_enabled_) {
    screen.is_sync_enabled_ = flag;
    emit screen.isSyncEnabledChanged();
  }
  screen.show_text(*loaded, ticket->version, ticket->keeps_typing);
  // Set before the offer is made, because the message of the offer asks whether the text came from
  // the history.
  screen.text_from_history_ = file_gone;
  if (file_gone) screen.offer_file_gone();
}

void NoteEditorController::show_text(const models::DisplayContent& shown, std::optional<std::int64_t> version,
                                     bool again) {
  const QString text = editor_qstring(shown.display);
  // The file read again after this screen's own save finds the text in
  // view: its undo history stays.
  const bool shown_already = again && text == content_;
  set_conflict(false);
  int caret = cursor_offset_;
  if (again && !shown_already) {
    // Read again after another program wrote it: the caret stays at its
    // place in the text, never at its old offset into another one. The
    // raw view takes it with the text; the rendered rows keep their own.
    const std::size_t at = selection_ ? selection_->location : static_cast<std::size_t>(std::max(0, cursor_offset_));
    const std::size_t mapped = state::caret_through_change(editor_view(content_), editor_view(text), at);
    caret = static_cast<int>(mapped);
    if (is_raw_source_mode_) {
      // Both selections are set before the text goes in, so that the signal set_content sends
      // finds the new caret waiting.
      selection_ = RawSelection{mapped, 0};
      set_pending_raw_selection(selection_, editor_view(text));
    }
  }
  set_baseline(text);
  set_content(text, caret);
  metadata_was_hidden_ = shown.was_hidden;
  // Without a version from the caller the number held stays, and the next save is checked against
  // that one.
  if (version && *version != current_note_.version_number) {
    current_note_.version_number = *version;
    emit currentNoteChanged();
  }
  set_loading(false);
  if (!shown_already) {
    // The old undo steps belong to the text that was replaced, so a new history starts from the
    // loaded one.
    undo_manager_.reset(text.toStdU16String(), 0);
    emit undoStateChanged();
  }
  content_changed();
  // A load over unsaved edits (a forced reload) leaves none.
  report_editing_state(has_unsaved_changes());
}

void NoteEditorController::set_note(models::Note note) {
  // The id decides: another id moves the editor on to another note, the same id brings a newer
  // record of this one.
  if (note.id != note_.id) {
    // The edits of the note going out are written to it first.
    closing();
    // Replaced only after closing(), which still needs the old id, text and version for its write.
    note_ = std::move(note);
    shown();
    return;
  }
  // Noted before note_ is replaced, so that a record with an unchanged version can be told from a
  // newer one.
  const auto old_version = note_.version_number;
  note_ = std::move(note);
  // The pin label, the title and the actions read the record as it is now;
  // the version saved over is the one the text came with.
  adopt_record(note_);
  using models::outside_change::NewVersion;
  const NewVersion step =
      models::outside_change::new_version(old_version, note_.version_number, current_note_.version_number,
                                          has_unsaved_changes(), force_reload_on_next_version_change_);
  if (step == NewVersion::none) return;
  // The waiting autosave and the load under way both belong to the version before. They are
  // dropped in either case, as the step taken below writes or reads for itself.
  cancel_timer(autosave_timer_);
  cancel_load();
  force_reload_on_next_version_change_ = false;
  if (step == NewVersion::save_edits) {
    note_editor_log().info("Note {} was restored over text typed since its history opened; saving that first",
                           note_.id);
    save_now();
  } else if (step == NewVersion::reload) {
    start_reload(note_.version_number);
  }
}

// Takes each field of the record except the version. The number in current_note_ says which
// version the editor's text came from: with text of version 4 and a record of version 5 it stays
// 4, so the next save names 4 and the change in between can be noticed. Taking 5 would pass the
// old text off as an edit of the new one.
void NoteEditorController::adopt_record(models::Note record) {
  record.version_number = current_note_.version_number;
  if (record == current_note_) return;
  current_note_ = std::move(record);
  emit currentNoteChanged();
}

void NoteEditorController::watch_file(const std::filesystem::path& file) {
  file_name_ = file.filename().string();
  note_editor_log().info("Watching the file of note {} for other programs' writes", note_.id);
  if (rendered_model_ != nullptr) {
    rendered_model_->set_note_folder(QString::fromStdString(file.parent_path().string()));
  }
  if (!file_watcher_) {
    // Made at the first call and kept; later calls only point it at another file, so the signal is
    // connected once.
    file_watcher_ = new state::NoteFileWatcher(this);
    connect(file_watcher_, &state::NoteFileWatcher::changed, this, &NoteEditorController::file_changed_on_disk);
  }
  file_watcher_->watch(file);
  // The offer made before the file was known names it now.
  if (notices_.file_gone()) emit noteDialogsChanged();
}

// Tells a file that is gone from one that was written. The first is searched for, the second goes
// to file_changed_here, which the search also calls when it finds that the file was merely
// changed.
void NoteEditorController::file_changed_on_disk() {
  if (closed_ || deleted_) return;
  if (file_is_gone()) {
    // Renamed or moved by another program, perhaps: the notebook finds it
    // by the id it carries.
    find_file(FileSearch::went);
    return;
  }
  file_changed_here();
}

void NoteEditorController::file_changed_here() {
  using models::outside_change::FileWritten;
  // A change during this editor's own save is taken for that save's write. One during a cloud
  // write is only noted until the write has ended. Unsaved edits stay and meet the change when
  // they are saved, and an editor without any reads the file again.
  switch (models::outside_change::file_written(is_saving_, cloud_writes_.running(), has_unsaved_changes())) {
    case FileWritten::own_save:
      return;
    case FileWritten::during_cloud:
      cloud_writes_.told();
      return;
    case FileWritten::edits_stay:
      note_editor_log().info("The file of note {} changed on disk; its unsaved edits stay", note_.id);
      return;
    case FileWritten::reload:
      cancel_load();
      start_reload(std::nullopt);
      return;
  }
}

// Has to be paired with cloud_write_ended: in between, a change of the file is noted but not read.
void NoteEditorController::cloud_write_started() { cloud_writes_.started(); }

void NoteEditorController::cloud_write_ended(const std::optional<state::WrittenNote>& written) {
  const bool known = written && written->note.id == note_.id;
  // Called on both paths, so that each start gets its end. The answer, whether a change told
  // meanwhile still has to be looked at, is used only when this note was not the one written.
  const bool read_told = cloud_writes_.ended(known);
  if (known) {
    // The file holds what was handed over: the write is this
    // application's, not another program's.
    if (file_watcher_ != nullptr) file_watcher_->own_write_done();
    if (closed_ || deleted_) return;
    const std::int64_t version = written->note.version_number;
    adopt_record(written->note);
    using models::outside_change::CloudWritten;
    // adopt_record left the version in current_note_ alone, so this still compares the written
    // version with the one the text in view came from.
    const CloudWritten step =
        models::outside_change::cloud_written(version, current_note_.version_number, has_unsaved_changes());
    if (step != CloudWritten::show && step != CloudWritten::show_newer) return;
    if (step == CloudWritten::show_newer) force_reload_on_next_version_change_ = false;
    cancel_load();
    note_editor_log().info("Note {} shows another device's change as written here", note_.id);
    text_from_history_ = false;
    // The text comes with the write, so the file need not be read, and `again` carries the caret
    // through the change.
    show_text(written->text, version, true);
    return;
  }
  if (read_told) file_changed_on_disk();
}

// ---- editing ------------------------------------------------------------

void NoteEditorController::set_content(QString text, int cursor_offset) {
  // The offset is taken even when the text turns out to be the same; a negative one counts as 0.
  cursor_offset_ = cursor_offset < 0 ? 0 : cursor_offset;
  if (text == content_) return;
  const bool was_dirty = has_unsaved_changes();
  const bool could_save = can_save();
  content_ = std::move(text);
  // This path does not know which part changed, so line ends and the comparison are worked out
  // from the whole text. Single edits go through take_note_edit instead.
  line_ends_ = LineEnds::of(editor_view(content_));
  refresh_unsaved();
  keep_for_emergency();
  // The rendered rows follow every change while they show, whichever mode
  // made it; raw typing does not parse them at every keystroke.
  if (rendered_model_ != nullptr && !is_raw_source_mode_) rendered_model_->set_content(content_);
  emit contentChanged();
  replace_view_text();
  notify_dirty(was_dirty, could_save);
}

void NoteEditorController::replace_view_text() {
  // A hidden raw view would lay out and restyle the whole note for every
  // key typed in the rows: it takes the text once it shows again.
  if (!is_raw_source_mode_) {
    raw_view_behind_ = true;
    return;
  }
  raw_view_behind_ = false;
  emit viewTextReplaced();
}

// Takes a whole new text, for changes that come without their place: toolbar commands on the raw
// text, undo and redo, and edits of the rows that cannot be taken as a part.
void NoteEditorController::edit(const QString& text, int cursor_offset) {
  if (read_only()) {
    // The view shows the text as it was: a failed load has nothing to edit.
    emit contentChanged();
    emit viewTextReplaced();
    return;
  }
  if (text == content_) {
    cursor_offset_ = cursor_offset < 0 ? 0 : cursor_offset;
    return;
  }
  set_content(text, cursor_offset);
  // Undo and redo put their text in through here as well. Recording it would turn the step back
  // into a new step.
  if (!is_applying_snapshot_) {
    undo_manager_.record_change(editor_view(content_), static_cast<std::size_t>(cursor_offset_));
    emit undoStateChanged();
  }
  after_edit();
}

// What follows any change of the text. The waits for the highlight and the autosave both start
// again, so each runs only after a pause in the typing.
void NoteEditorController::after_edit() {
  content_changed();
  schedule_autosave();
  report_editing_state(has_unsaved_changes());
  update_formatting_state();
}

void NoteEditorController::view_edited(const QString& view_text, int view_cursor) {
  if (read_only()) {
    emit contentChanged();
    return;
  }
  const std::u16string note = written_back(editor_view(content_), editor_view(view_text));
  // The view counts in its own text, so the caret is converted against the rebuilt note; content_
  // does not hold the edit yet.
  const auto cursor = from_view_offset(note, static_cast<std::size_t>(std::max(0, view_cursor)));
  edit(editor_from_u16(note), static_cast<int>(cursor));
}

void NoteEditorController::view_changed(int position, int removed, const QString& inserted, int view_cursor) {
  if (read_only()) {
    // The view is put back once Qt's edit is over, not inside it.
    QMetaObject::invokeMethod(this, &NoteEditorController::viewTextReplaced, Qt::QueuedConnection);
    return;
  }
  const std::u16string_view note = editor_view(content_);
  // The view reports places in its own text, and the result counts in the note's. Negative numbers
  // are cut to 0 before the cast, where -1 would become a huge offset.
  NoteEdit change = note_edit_from_view(note, line_ends_, static_cast<std::size_t>(std::max(0, position)),
                                        static_cast<std::size_t>(std::max(0, removed)), editor_view(inserted));
  if (change.removed == 0 && change.inserted.empty()) {
    // Formats laid again, or the same characters typed over themselves.
    return;
  }
  // The caret is passed as a function because it has to be worked out on the edited text, which
  // exists only inside take_note_edit. Without a CR the view's offset is the note's own, so a
  // clamp is enough.
  take_note_edit(change, nullptr, [this, view_cursor] {
    return line_ends_.has_cr()
               ? from_view_offset(editor_view(content_), static_cast<std::size_t>(std::max(0, view_cursor)))
               : std::min(static_cast<std::size_t>(std::max(0, view_cursor)),
                          static_cast<std::size_t>(content_.size()));
  });
  // The view may tell its caret before its edit, which the text did not
  // hold yet: the caret is where the edit left it.
  set_selection(RawSelection{static_cast<std::size_t>(cursor_offset_), 0});
}

// Takes one edit whose place is known, from the raw view (`text_after` null) or from the rows,
// which hand over the text they hold. Line ends, comparison, emergency copy and undo history each
// get only the changed part. The order matters: some steps read the text before the change and
// others the text after it.
void NoteEditorController::take_note_edit(const NoteEdit& change, const QString* text_after,
                                          const std::function<std::size_t()>& cursor_after) {
  const std::u16string_view note = editor_view(content_);
  const bool was_dirty = has_unsaved_changes();
  const bool could_save = can_save();
  // Noted now because `note` looks into content_'s own characters and is no longer valid once they
  // change.
  const std::size_t old_size = note.size();
  const auto at = static_cast<qsizetype>(change.position);
  const auto gone = static_cast<qsizetype>(change.removed);
  const QString added = QString::fromStdU16String(change.inserted);
  // The part removed is counted out against the old text and the part added is counted in against
  // the new one, so the two calls stand on either side of the replacement. For 3 characters at 5
  // replaced by 1, the first concerns 5 to 8 of the old text, the second 5 to 6 of the new.
  line_ends_.remove(note, change.position, change.removed);
  if (text_after != nullptr) {
    content_ = *text_after;
  } else {
    content_.replace(at, gone, added);
  }
  line_ends_.add(editor_view(content_), change.position, change.inserted.size());
  const std::size_t cursor = cursor_after();
  cursor_offset_ = static_cast<int>(cursor);
  refresh_unsaved(change, old_size);
  {
    // The kept copy takes the same edit: handing it the text would make
    // the next key copy the whole note.
    const std::lock_guard<std::mutex> lock(emergency_->mutex);
    // The same edit fits only because the kept text equalled content_ before it. Whatever replaces
    // the whole text has to refresh the copy through keep_for_emergency, or the two drift apart.
    if (emergency_->unsaved) {
      emergency_->unsaved->replace(at, gone, added);
    } else if (has_unsaved_changes()) {
      emergency_->unsaved = content_;
    }
    emergency_->saved_already = !has_unsaved_changes();
  }
  // An edit made in the raw view takes neither branch while that view shows: it holds the text
  // already, and putting it in again would mean replacing the whole view at each key.
  if (text_after != nullptr) {
    // The rows made the edit and hold the text.
    replace_view_text();
  } else if (rendered_model_ != nullptr && !is_raw_source_mode_) {
    rendered_model_->set_content(content_);
  }
  emit contentChanged();
  notify_dirty(was_dirty, could_save);
  if (!is_applying_snapshot_) {
    undo_manager_.record_edit(change.position, change.removed, change.inserted, cursor);
    emit undoStateChanged();
  }
  after_edit();
}

void NoteEditorController::view_selection_changed(int location, int length) {
  // The view has a selection of its own now, so the one that was waiting for it is done with and
  // must not be put in later.
  set_pending_raw_selection(std::nullopt, {});
  // The hidden raw view follows the rendered rows' edits; its caret is not
  // the user's then.
  if (!is_raw_source_mode_) return;
  const auto reported = line_ends_.has_cr() ? selection_from_view(editor_view(content_), location, length)
                                            : selection_from_lf_view(editor_view(content_), location, length);
  // A selection that cannot be placed in the note is passed over, and the last one stays.
  if (!reported) return;
  set_selection(reported);
}

void NoteEditorController::set_selection(std::optional<RawSelection> selection) {
  if (selection == selection_) return;
  selection_ = selection;
  update_formatting_state();
}

// Keeps the selection twice, in the note's offsets and in the view's. It is converted against
// `content`, the text it belongs to, which may be one that is about to be put in and not yet
// content_.
void NoteEditorController::set_pending_raw_selection(std::optional<RawSelection> selection,
                                                     std::u16string_view content) {
  std::optional<RawSelection> in_view;
  if (selection) in_view = to_view_selection(content, *selection);
  if (selection == pending_raw_selection_ && in_view == pending_view_selection_) return;
  pending_raw_selection_ = selection;
  pending_view_selection_ = in_view;
  emit pendingSelectionChanged();
}

void NoteEditorController::update_formatting_state() {
  // Each mode reports the formatting at its own caret.
  markdown::FormattingState state = is_raw_source_mode_ ? raw_formatting_state(editor_view(content_), selection_)
                                                        : rendered_model_->formatting_state();
  if (state == formatting_state_) return;
  formatting_state_ = state;
  emit formattingStateChanged();
}

void NoteEditorController::perform_action(const QString& name, int level) {
  if (const auto action = editor_action_named(name, level)) handle_toolbar_action(*action);
}

void NoteEditorController::handle_toolbar_action(const markdown::EditorToolbarAction& action) {
  using Kind = markdown::EditorToolbarAction::Kind;
  switch (action.kind) {
    case Kind::Undo:
      undo();
      return;
    case Kind::Redo:
      redo();
      return;
    case Kind::TogglePreview:
      toggle_mode();
      return;
    case Kind::VersionHistory:
      open_version_history();
      return;
    default:
      break;
  }
  // Tested only here: switching the mode and opening the history are allowed on a note that cannot
  // be edited, and undo and redo test for themselves.
  if (read_only()) return;
  // The command's change is an undo step of its own.
  undo_manager_.mark_boundary();
  if (!is_raw_source_mode_) {
    // The rendered rows carry it out on their focused block, and report
    // the change back as an edit.
    rendered_model_->applyToolbarAction(editor_action_name(action.kind), action.level);
    return;
  }
  if (auto edit = apply_raw_action(action, editor_u16(content_), selection_)) apply_raw_edit(std::move(*edit));
}

void NoteEditorController::apply_raw_edit(RawEdit change) {
  QString text = editor_from_u16(change.content);
  // A command that leaves the text alone may still move the selection, which is no reason for an
  // undo step or an autosave.
  if (text == content_) {
    if (change.selection) set_selection(change.selection);
    return;
  }
  // Without a selection from the command the caret goes to the end of the new text.
  const int cursor =
      change.selection ? static_cast<int>(change.selection->location) : static_cast<int>(change.content.size());
  // Set before the text goes out, so the view puts it in with the text.
  set_pending_raw_selection(change.selection, change.content);
  // Assigned directly, since set_selection would work out the formatting at the new caret in the
  // old text. edit() does that at its end, when both are new.
  selection_ = change.selection;
  edit(text, cursor);
}

void NoteEditorController::toggle_mode() {
  std::optional<std::size_t> raw_caret;
  if (is_raw_source_mode_) {
    // The rendered rows take the caret where the raw one stood; the raw
    // one is let go.
    if (selection_) raw_caret = selection_->location;
    selection_.reset();
  } else {
    // Back in raw mode the caret stands where the rendered one stood.
    const auto caret =
        static_cast<std::size_t>(std::clamp<qsizetype>(rendered_model_->cursor_offset(), 0, content_.size()));
    selection_ = RawSelection{caret, 0};
  }
  // Cleared first, so that the toolbar does not go on showing the formatting at the other mode's
  // caret while the modes change.
  formatting_state_ = markdown::FormattingState::none;
  emit formattingStateChanged();
  set_raw_source_mode(!is_raw_source_mode_);
  // Placed after the switch, which is what fills the rows; before it they may still hold an older
  // text. The caret is cut to the text's length.
  if (raw_caret) rendered_model_->place_caret(std::min(*raw_caret, static_cast<std::size_t>(content_.size())));
  update_formatting_state();
}

void NoteEditorController::rendered_edited(const QString& text, int cursor_offset) {
  // The model holds the text already; the screen records it as any edit,
  // taking only the part the model says it changed.
  const rendered::TextChange& change = rendered_model_->last_edit();
  const auto old_size = static_cast<std::size_t>(content_.size());
  // The change is used only if it accounts for the sizes: taking 2 characters from 10 and adding 5
  // has to give a text of 13. The second test subtracts from old_size so that no sum can overflow,
  // and relies on the first to keep the difference from wrapping. If they do not agree, edit()
  // takes the whole text.
  const bool fits = change.begin <= old_size && change.removed <= old_size - change.begin &&
                    old_size - change.removed + change.inserted == static_cast<std::size_t>(text.size());
  if (read_only() || is_applying_snapshot_ || is_raw_source_mode_ || !fits) {
    edit(text, cursor_offset);
    return;
  }
  NoteEdit note_edit{change.begin, change.removed,
                     std::u16string(editor_view(text).substr(change.begin, change.inserted))};
  if (note_edit.removed == 0 && note_edit.inserted.empty()) {
    cursor_offset_ = cursor_offset < 0 ? 0 : cursor_offset;
    return;
  }
  take_note_edit(note_edit, &text, [this, cursor_offset] {
    return std::min(static_cast<std::size_t>(std::max(0, cursor_offset)), static_cast<std::size_t>(content_.size()));
  });
}

void NoteEditorController::content_changed() {
  cancel_timer(highlight_timer_);
  // Each change cancels the wait and starts it again, so a burst of keys sends one request,
  // highlight_debounce after the last of them.
  highlight_timer_ = env_.timers->start_once(highlight_debounce, [this] {
    highlight_timer_ = {};
    emit highlightRequested();
  });
}

void NoteEditorController::apply_snapshot(const markdown::EditorSnapshot& snapshot) {
  // While the flag is set, edit() neither records the change nor tells of the undo state, which is
  // why that signal is sent separately below.
  is_applying_snapshot_ = true;
  const std::size_t cursor = std::min(snapshot.cursor_offset, snapshot.content.size());
  selection_ = RawSelection{cursor, 0};
  edit(QString::fromStdU16String(snapshot.content), static_cast<int>(cursor));
  is_applying_snapshot_ = false;
  emit undoStateChanged();
  // Sent after edit() has put the text out, since the offset is valid only in the new text; it is
  // converted because the view counts in its own characters.
  emit cursorRequested(static_cast<int>(to_view_offset(snapshot.content, cursor)));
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
  // The old timer goes before any test, so an edit that leads back to the saved text, such as a
  // letter typed and deleted again, leaves none waiting.
  cancel_timer(autosave_timer_);
  if (indicator_.shown || indicator_.saved_text_visible) reset_saved_indicator();
  if (closed_ || !autosave_enabled() || !has_unsaved_changes()) return;
  const auto after = std::chrono::seconds(autosave_seconds());
  autosave_timer_ = env_.timers->start_once(after, [this] {
    autosave_timer_ = {};
    if (has_unsaved_changes()) save_now();
  });
}

void NoteEditorController::save_now() {
  // One save runs at a time. A call during one does nothing, and finish_save takes care of what
  // was typed since.
  if (!has_unsaved_changes() || is_saving_ || read_only()) return;
  cancel_timer(autosave_timer_);
  set_saving(true);
  auto flight = std::make_shared<SaveFlight>();
  current_save_ = flight;
  // Text, version and baseline are copied together and describe one state: this text, typed over
  // that baseline, which is the text of that version. Keys typed while the save runs do not reach
  // it.
  run_save(QPointer<NoteEditorController>(this), std::move(flight), env_.provider, note_.id, content_,
           metadata_was_hidden_, current_note_.version_number, original_content_);
}

QCoro::Task<void> NoteEditorController::run_save(QPointer<NoteEditorController> self,
                                                 std::shared_ptr<SaveFlight> flight,
                                                 state::NoteEditorDataProvider* provider, std::string id, QString sent,
                                                 bool restore, std::int64_t expected_version, QString base) {
  // The application's state is a QObject that can go while the save runs;
  // the closing save must not call it then.
  const QPointer<QObject> provider_object(dynamic_cast<QObject*>(provider));
  // Noted while the provider surely exists. A null pointer later means a destroyed provider only
  // if there was an object to begin with; for one that is no QObject the pointer is null from the
  // start.
  const bool provider_is_object = provider_object != nullptr;
  // One call: the core puts the hidden block back from the file it
  // replaces, so a change of the block meanwhile is never written over.
  state::ProviderResult<std::int64_t> result =
      co_await provider->save_content(id, sent.toStdString(), expected_version, base.toStdString(), false, restore);

  // Done before the test of `self`, because a closed screen may be destroyed by now and its last
  // text has to go out all the same.
  if (flight->closing) {
    // The screen closed during this save: its last text goes out now, over
    // the version this save left, unless this save already wrote it.
    auto closing = std::move(*flight->closing);
    flight->closing.reset();
    const models::editor_save::ClosingWrite write =
        models::editor_save::closing_write(result.has_value(), closing.text == sent);
    if (write.needed) {
      state::NoteEditorDataProvider* still_there = provider_is_object && provider_object.isNull() ? nullptr : provider;
      // After a save over version 7 that left 8, the closing write goes over 8 and names the text
      // just sent as its baseline; otherwise it uses the version and baseline this save was given.
      // It is not awaited and goes on by itself.
      run_closing_save(still_there, id, closing.text, closing.restore,
                       write.over_what_was_sent ? *result : expected_version, write.over_what_was_sent ? sent : base,
                       closing.config_dir, closing.when, closing.callbacks);
    }
  }
  if (self.isNull()) co_return;
  self->finish_save(sent, expected_version, result);
}

void NoteEditorController::finish_save(const QString& sent, std::int64_t expected_version,
                                       const state::ProviderResult<std::int64_t>& result) {
  // Let go before anything below can start another save, whose flight this would otherwise drop. A
  // close from here on does its own write.
  current_save_.reset();
  if (!result) {
    set_saving(false);
    // The history is not opened over edits that could not be written.
    history_after_save_ = false;
    using Failed = models::editor_save::Failed;
    switch (models::editor_save::failed(result.error().kind, file_is_gone())) {
      case Failed::conflict:
        set_conflict(true);
        if (callbacks_.on_conflict_detected) {
          callbacks_.on_conflict_detected(result.error().payload, title().toStdString());
        }
        break;
      case Failed::kept_beside:
        kept_beside(sent, result.error().payload);
        break;
      case Failed::look_for_file:
        // Put aside until the search has answered, since a missing file may explain the failure;
        // file_found tells the error if the file turns out not to be gone.
        failed_save_error_ = result.error();
        find_file(FileSearch::save_failed);
        break;
      case Failed::tell_error:
        handle_action_error(result.error());
        break;
    }
    return;
  }
  // What was written is the baseline: text typed meanwhile stays unsaved.
  // A change the watcher told during the save was the save's own write:
  // the one save replaced the file only while it held what this editor
  // was shown, so it is not read back.
  text_from_history_ = false;
  set_conflict(false);
  set_baseline(sent);
  if (file_watcher_ != nullptr) file_watcher_->own_write_done();
  // The version the save left, which need not follow the one it named.
  if (current_note_.version_number == expected_version) {
    // Only while the version held is still the one the save was given; a number taken meanwhile
    // stays.
    current_note_.version_number = *result;
    emit currentNoteChanged();
  }
  // Has to come before the switch below, as save_now does nothing while a save counts as running.
  set_saving(false);
  // The save finds a file another program renamed by its id and writes
  // there: the editor follows it.
  if (!closed_ && file_is_gone()) find_file(FileSearch::after_save);
  using Saved = models::editor_save::Saved;
  switch (models::editor_save::saved(closed_, history_after_save_, has_unsaved_changes())) {
    case Saved::closing_took_over:
      history_after_save_ = false;
      break;
    // history_after_save_ stays set here, so text typed during the save is written as well before
    // the history opens.
    case Saved::save_again:
      save_now();
      break;
    case Saved::open_history:
      report_editing_state(false);
      start_saved_sequence();
      show_version_history();
      break;
    case Saved::autosave_later:
      schedule_autosave();
      report_editing_state(true);
      break;
    case Saved::saved:
      report_editing_state(false);
      start_saved_sequence();
      break;
  }
  // Runs in each of the cases above, a closed screen included, so that on_note_updated gets the
  // record as it is after the save.
  refresh_current_note();
}

void NoteEditorController::refresh_current_note() {
  run_refresh(QPointer<NoteEditorController>(this), env_.provider, current_note_.id);
}

QCoro::Task<void> NoteEditorController::run_refresh(QPointer<NoteEditorController> self,
                                                    state::NoteEditorDataProvider* provider, std::string id) {
  state::ProviderResult<models::Note> note = co_await provider->load_note(id);
  // A record that could not be read is passed over without a message, and the one held goes on
  // being shown.
  if (self.isNull() || !note) co_return;
  self->refreshed(std::move(*note));
}

void NoteEditorController::conflict_resolved() {
  // Stopped first: an autosave during the reload would send the text of the conflict once more.
  cancel_timer(autosave_timer_);
  cancel_load();
  set_conflict(false);
  run_resolution_reload(QPointer<NoteEditorController>(this), env_.provider, current_note_.id);
}

QCoro::Task<void> NoteEditorController::run_resolution_reload(QPointer<NoteEditorController> self,
                                                              state::NoteEditorDataProvider* provider, std::string id) {
  state::ProviderResult<models::Note> note = co_await provider->load_note(id);
  if (self.isNull() || self->closed_ || self->deleted_) co_return;
  // Without the record the text still comes from the file; its version
  // then stays, and a save meets the resolution as a conflict again.
  std::optional<std::int64_t> version;
  if (note) {
    version = note->version_number;
    self->adopt_record(std::move(*note));
  }
  // Another load may have begun while the record was read. It is cancelled in favour of this one,
  // which knows the version.
  self->cancel_load();
  self->start_reload(version);
}

void NoteEditorController::refreshed(models::Note record) {
  // The version stays the one the editor's text came with: a newer one
  // another device wrote meanwhile is reloaded into a clean editor, and
  // met by the next save of unsaved edits as the conflict it is.
  const std::int64_t version = record.version_number;
  adopt_record(std::move(record));
  if (callbacks_.on_note_updated) callbacks_.on_note_updated(current_note_);
  // Only an editor with nothing to lose is reloaded: unsaved text, a save under way, or a note
  // closed or deleted rules it out.
  const bool idle = !closed_ && !deleted_ && !is_saving_ && !has_unsaved_changes();
  if (models::outside_change::refreshed_reloads(version, current_note_.version_number, idle)) {
    cancel_load();
    start_reload(version);
  }
}

void NoteEditorController::kept_beside(const QString& sent, const std::string& copy) {
  const QString file = file_name_.empty() ? title() : editor_qstring(file_name_);
  note_editor_log().info("Note {} met another program's change; the text sent is kept at {}", note_.id, copy);
  action_error_ = QStringLiteral("Another program changed %1: it is kept, and your text was saved to %2")
                      .arg(file, editor_qstring(copy));
  // Marks the message as news rather than a failure, since the text was saved, only to another
  // file.
  action_error_is_notice_ = true;
  show_action_error_alert_ = true;
  emit actionErrorChanged();
  // The edits are in the copy: the editor shows the file as it is now,
  // unless more was typed meanwhile, which the next save keeps too.
  if (content_ != sent) return;
  cancel_load();
  start_reload(std::nullopt);
}

void NoteEditorController::handle_action_error(const models::MarblewickError& error) {
  note_editor_log().warn("Note {} tells an error: {}", note_.id, error.description());
  action_error_ = QString::fromUtf8(kit::UserFriendlyError::message(error));
  action_error_is_notice_ = false;
  // Set directly and not through the setter, so that one signal covers the message, its kind and
  // the alert.
  show_action_error_alert_ = true;
  emit actionErrorChanged();
}

void NoteEditorController::start_saved_sequence() {
  cancel_timer(saved_timer_);
  show_saved_step(0);
}

// Shows one step, waits as long as it lasts and calls itself with the next index; the index past
// the last one puts the indicator back to idle. With two steps the calls are 0, 1 and 2, and the
// call with 2 ends the sequence. The timer is kept in saved_timer_, so a new edit can break it off
// at any step.
void NoteEditorController::show_saved_step(std::size_t step) {
  if (step == state::saved_steps.size()) {
    saved_timer_ = {};
    set_indicator(state::saved_indicator_idle);
    return;
  }
  set_indicator(state::saved_steps[step].shows);
  saved_timer_ = env_.timers->start_once(state::saved_steps[step].lasts, [this, step] { show_saved_step(step + 1); });
}

void NoteEditorController::reset_saved_indicator() {
  cancel_timer(saved_timer_);
  set_indicator(state::saved_indicator_idle);
}

// Makes callbacks that can outlive the controller. Those for a conflict and for a failed save fill
// in the title taken now, in place of the empty name run_closing_save passes.
NoteEditorCallbacks NoteEditorController::closing_callbacks() {
  NoteEditorCallbacks callbacks = callbacks_;
  // Named as the user knew it when leaving it, the screen perhaps gone.
  const std::string name = title().toStdString();
  // Wrapped only if set, since run_closing_save tests whether there is one to call. The callback
  // for a failure is set in any case, because it also sends the screen's own signal.
  if (callbacks_.on_conflict_detected) {
    callbacks.on_conflict_detected = [name, report = callbacks_.on_conflict_detected](std::string conflict_id,
                                                                                       std::string /*unnamed*/) {
      report(std::move(conflict_id), name);
    };
  }
  // Noted now, because the watcher goes with the controller.
  const std::filesystem::path file = file_watcher_ != nullptr ? file_watcher_->file() : std::filesystem::path();
  // The screen hears of the failure too while it still exists.
  callbacks.on_closing_save_failed = [self = QPointer<NoteEditorController>(this), name, file,
                                      report = callbacks_.on_closing_save_failed](
                                         std::string /*unnamed*/, std::string message,
                                         std::filesystem::path recovery_file) {
    std::error_code unread;
    // Looked up when the failure is reported, since the file may have been deleted after the
    // screen closed. The reason then replaces the message that came with the error.
    if (!file.empty() &&
        std::filesystem::symlink_status(file, unread).type() == std::filesystem::file_type::not_found) {
      message = "another program deleted its file";
    }
    if (!self.isNull()) {
      emit self->closingSaveFailed(QString::fromStdString(message), QString::fromStdString(recovery_file.string()));
    }
    if (report) report(name, std::move(message), std::move(recovery_file));
  };
  return callbacks;
}

int NoteEditorController::closing_saves_in_flight() { return note_editor_detail::closing_saves.load(); }

void NoteEditorController::closing() {
  // A second call does nothing, so leaving a note by two ways writes it once; shown() opens the
  // controller again.
  if (closed_) return;
  closed_ = true;
  history_after_save_ = false;
  cancel_timer(autosave_timer_);
  cancel_timer(saved_timer_);
  cancel_load();
  report_editing_state(false);
  // kept_for_quit_ is the text keep_before_quit has already put in a recovery folder. That same
  // text is not written again, but one changed since then is.
  if (!has_unsaved_changes() || read_only() || deleted_ || kept_for_quit_ == content_) return;
  const auto when = env_.clock->wall_now();
  if (current_save_) {
    // Waits for the save in flight, which hands over the version it wrote.
    current_save_->closing =
        SaveFlight::ClosingRequest{content_, metadata_was_hidden_, recovery_places(), when, closing_callbacks()};
    return;
  }
  run_closing_save(env_.provider, note_.id, content_, metadata_was_hidden_, current_note_.version_number,
                   original_content_, recovery_places(), when, closing_callbacks());
}

bridge::RecoveryPlaces NoteEditorController::recovery_places() const {
  return {.config_dir = env_.config_dir, .elsewhere = env_.recovery_elsewhere};
}

// Works from its own copies and knows nothing of the controller, so the write goes on after the
// screen is destroyed. Success ends it without a word, a conflict or a copy kept beside the file
// is reported, and for other failures the text is put in a recovery folder before the report.
QCoro::Task<void> NoteEditorController::run_closing_save(state::NoteEditorDataProvider* provider, std::string id,
                                                         QString text, bool restore, std::int64_t expected_version,
                                                         QString base, bridge::RecoveryPlaces config_dir,
                                                         platform::Clock::Time when, NoteEditorCallbacks callbacks) {
  const ClosingSaveCount counting;
  const std::string edited = text.toStdString();
  std::optional<models::MarblewickError> failure;
  // run_save passes null when the application's state was destroyed during the save before this
  // one. That is handled like a write that failed, so the text is not lost with it.
  if (provider == nullptr) {
    failure = models::MarblewickError{models::MarblewickErrorKind::internal, "the notebook closed before the save"};
  } else {
    state::ProviderResult<std::int64_t> saved =
        co_await provider->save_content(id, edited, expected_version, base.toStdString(), false, restore);
    if (saved) co_return;
    failure = saved.error();
  }
  switch (models::editor_save::closing_failed(failure->kind)) {
    case models::editor_save::ClosingFailed::conflict:
      // The name is left empty; the callback made by closing_callbacks has the note's title with
      // it.
      if (callbacks.on_conflict_detected) callbacks.on_conflict_detected(failure->payload, {});
      co_return;
    case models::editor_save::ClosingFailed::kept_beside:
      if (callbacks.on_closing_save_failed) {
        callbacks.on_closing_save_failed({}, "another program changed the note's file, which is kept as it is",
                                         std::filesystem::path(failure->payload));
      }
      co_return;
    case models::editor_save::ClosingFailed::keep_in_recovery:
      break;
  }
  // The screen is gone: the edits are kept on disk rather than dropped.
  const auto kept = bridge::keep_recovery_text(config_dir, bridge::recovery_file_name(id, when), edited);
  std::filesystem::path recovery_file;
  // Stays empty if the text could not be kept either, which is how the callback learns that there
  // is no file to point to.
  if (kept) recovery_file = *kept;
  if (callbacks.on_closing_save_failed) {
    callbacks.on_closing_save_failed({}, std::string(kit::UserFriendlyError::message(*failure)), recovery_file);
  }
}

namespace note_editor_detail {

// Asks every 20 ms whether the save is over, and also ends when the editor is destroyed. A save
// that finish_save starts straight after another is waited for too, as is_saving is set again
// before the next look. The pointer is taken by reference, so the caller has to keep it alive
// while it awaits this.
QCoro::Task<void> save_ended(const QPointer<NoteEditorController>& editor) {
  while (editor && editor->is_saving()) co_await QCoro::sleepFor(std::chrono::milliseconds(20));
}

}  // namespace note_editor_detail

// No value lets the quit go on; a text is what the user has to be asked. It waits for a save under
// way, tries one more for what is still unsaved, and then turns to the recovery folders. Each wait
// is followed by a test of `self`, since the editor may close meanwhile.
QCoro::Task<std::optional<QString>> NoteEditorController::keep_before_quit(QPointer<NoteEditorController> self) {
  using note_editor_detail::save_ended;
  co_await save_ended(self);
  if (!self || !self->has_unsaved_changes() || self->read_only() || self->deleted_ || self->closed_ ||
      self->kept_for_quit_ == self->content_) {
    co_return std::nullopt;
  }
  self->save_now();
  co_await save_ended(self);
  // Saved, kept beside another program's change, or held by a conflict
  // record.
  if (!self || !self->has_unsaved_changes() || self->has_conflict_) co_return std::nullopt;
  const QString not_saved = self->action_error_;
  // Every place the closing save would keep it in, so that the question
  // comes only when none can, and its words hold.
  auto kept = bridge::keep_recovery_text(self->recovery_places(),
                                         bridge::recovery_file_name(self->note_.id, self->env_.clock->wall_now()),
                                         self->content_.toStdString());
  if (kept) {
    // Lets closing(), and another call of this method, pass over the text as long as it is the
    // same.
    self->kept_for_quit_ = self->content_;
    {
      const std::lock_guard<std::mutex> lock(self->emergency_->mutex);
      // The recovery file holds the text now, so a fatal stop during the quit need not write a
      // second one.
      self->emergency_->saved_already = true;
    }
    note_editor_log().warn("The note could not be saved before quitting; its text is kept in {}", kept->string());
    co_return std::nullopt;
  }
  note_editor_log().error("The note could not be saved before quitting, nor its text kept: {}", kept.error().display());
  // The quit's own question says it all.
  self->set_show_action_error_alert(false);
  co_return QStringLiteral(
      "The note could not be saved: %1 Its text could not be kept in any recovery folder "
      "either: %2")
      .arg(not_saved, QString::fromUtf8(kit::UserFriendlyError::message(kept.error())));
}

// ---- the note's actions ---------------------------------------------------

QVariantMap NoteEditorController::note_fields() const { return sheets::note_menu_fields(current_note_); }

bool NoteEditorController::is_sync_globally_enabled() const {
  return env_.provider != nullptr && env_.provider->is_sync_enabled();
}

QObject* NoteEditorController::rename_sheet() const { return rename_sheet_.data(); }

QObject* NoteEditorController::alias_sheet() const { return alias_sheet_.data(); }

// An alias that is missing or empty gives way to the note's name. The temporary that value_or
// returns lives as long as the reference bound to it, so it can be used in the next statement.
state::RemovalWords NoteEditorController::removal_words() const {
  const std::string& alias = current_note_.alias.value_or(std::string());
  return state::removal_words(current_note_.origin == models::NoteOrigin::created,
                              alias.empty() ? current_note_.name : alias, notices_.found_before_remove());
}

QString NoteEditorController::delete_title() const { return editor_qstring(removal_words().title); }

QString NoteEditorController::delete_message() const { return editor_qstring(removal_words().message); }

QString NoteEditorController::delete_button_text() const { return editor_qstring(removal_words().button); }

void NoteEditorController::handle_menu_action(const QString& name, bool currently_enabled) {
  if (const auto action = sheets::note_menu_action_named(name.toStdString(), currently_enabled)) {
    handle_menu_action(*action);
  }
}

void NoteEditorController::handle_menu_action(const sheets::NoteMenuAction& action) {
  using Kind = sheets::NoteMenuAction::Kind;
  switch (action.kind) {
    case Kind::ToggleSync:
      // The state the menu showed decides, not whatever the core holds
      // by now.
      run_set_sync(QPointer<NoteEditorController>(this), env_.provider, current_note_.id, !action.currently_enabled);
      return;
    case Kind::TogglePin:
      // What the label offered: it reads the same record.
      run_toggle_pin(QPointer<NoteEditorController>(this), env_.provider, current_note_.id, !current_note_.is_pinned);
      return;
    case Kind::Tags:
      call_with_note(callbacks_.on_manage_tags);
      return;
    case Kind::Workspaces:
      call_with_note(callbacks_.on_manage_workspaces);
      return;
    case Kind::ShareToTeam:
      call_with_note(callbacks_.on_share_to_team);
      return;
    case Kind::VersionHistory:
      open_version_history();
      return;
    case Kind::Info:
      call_with_note(callbacks_.on_view_info);
      return;
    case Kind::Rename:
      open_rename_sheet();
      return;
    case Kind::EditAlias:
      open_alias_sheet();
      return;
    case Kind::MoveTo:
      call_with_note(callbacks_.on_move_note);
      return;
    case Kind::Delete:
      // Only opens the question; the deletion itself starts in confirm_delete.
      if (notices_.ask_delete()) emit noteDialogsChanged();
      return;
  }
}

void NoteEditorController::call_with_note(const std::function<void(const models::Note&)>& callback) const {
  if (callback) callback(current_note_);
}

void NoteEditorController::open_version_history() {
  if (has_unsaved_changes() && !read_only() && !deleted_) {
    // Opening the history reloads the note over the editor's text: the
    // edits are written first, as a version of their own.
    history_after_save_ = true;
    // If a save is already running this returns at once, and the end of that save finds the flag
    // set and goes on to the history.
    save_now();
    return;
  }
  show_version_history();
}

void NoteEditorController::show_version_history() {
  history_after_save_ = false;
  // Read and cleared by set_note when this note arrives with a new version, which is how a version
  // restored from the history gets in.
  force_reload_on_next_version_change_ = true;
  call_with_note(callbacks_.on_view_version_history);
}

void NoteEditorController::confirm_delete() {
  if (!notices_.confirm_delete()) return;
  emit noteDialogsChanged();
  run_delete(QPointer<NoteEditorController>(this), env_.provider, current_note_.id);
}

void NoteEditorController::cancel_delete() {
  const auto cancelled = notices_.cancel_delete();
  if (!cancelled.closed) return;
  // The words of the delete question depend on the file found before a removal, so forgetting that
  // file changes them; file_found sends the same two signals when it asks.
  if (cancelled.forgot_file) emit currentNoteChanged();
  emit noteDialogsChanged();
}

// False while no file is watched, as nothing is known then. symlink_status does not follow links,
// so a link whose target is missing still counts as there, and an error such as a folder that may
// not be read is not taken for a deletion.
bool NoteEditorController::file_is_gone() const {
  if (file_watcher_ == nullptr || file_watcher_->file().empty()) return false;
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(file_watcher_->file(), ec);
  return status.type() == std::filesystem::file_type::not_found;
}

void NoteEditorController::offer_file_gone() {
  if (!notices_.offer_file_gone(closed_ || deleted_)) return;
  note_editor_log().warn("The file of note {} was deleted outside; its text stays in the editor", note_.id);
  emit noteDialogsChanged();
}

QString NoteEditorController::file_gone_message() const {
  const std::string file = file_name_.empty() ? current_note_.display_name() : file_name_;
  // The text counts as held by the editor unless it came from the history and has no edits since.
  // Of a text from the history, an empty one means that none was kept.
  const state::GoneText shown = !text_from_history_ || has_unsaved_changes() ? state::GoneText::held
                                : content_.isEmpty()                         ? state::GoneText::none_kept
                                                                             : state::GoneText::newest_kept;
  return editor_qstring(state::file_gone_message(file, shown));
}

void NoteEditorController::save_as_new_file() {
  if (!notices_.close_file_gone()) return;
  emit noteDialogsChanged();
  // Unlike save_now this does not ask for unsaved changes: the text may equal the baseline while
  // no file holds it any more.
  if (is_saving_ || read_only() || deleted_) return;
  cancel_timer(autosave_timer_);
  set_saving(true);
  run_save_anew(QPointer<NoteEditorController>(this), env_.provider, note_.id, content_, current_note_.version_number);
}

QCoro::Task<void> NoteEditorController::run_save_anew(QPointer<NoteEditorController> self,
                                                      state::NoteEditorDataProvider* provider, std::string id,
                                                      QString sent, std::int64_t version) {
  // Nothing is there to compare with or to take a hidden block from: the
  // text is written at the note's place as its file, the note's version
  // history going on.
  state::ProviderResult<std::int64_t> result =
      co_await provider->save_content(std::move(id), sent.toStdString(), version, std::nullopt, true, false);
  if (self.isNull()) co_return;
  // Ends like an ordinary save, so baseline, version, indicator and error handling follow the same
  // path.
  self->finish_save(sent, version, result);
}

void NoteEditorController::remove_gone_note() {
  if (!notices_.remove_gone_note()) return;
  emit noteDialogsChanged();
  // The file is looked for once more before the note goes, since it may have been moved and not
  // deleted; if it is found, file_found asks first.
  find_file(FileSearch::before_remove);
}

// The reason travels with the search, because the same answer leads to different steps: a missing
// file may mean an offer to save, an error to tell or a note to delete.
void NoteEditorController::find_file(FileSearch why) {
  run_find_file(QPointer<NoteEditorController>(this), env_.provider, note_.id, why);
}

QCoro::Task<void> NoteEditorController::run_find_file(QPointer<NoteEditorController> self,
                                                      state::NoteEditorDataProvider* provider, std::string id,
                                                      FileSearch why) {
  state::ProviderResult<state::NoteFileFound> found = co_await provider->note_file(std::move(id));
  if (self.isNull()) co_return;
  self->file_found(why, found);
}

// Gathers the facts, lets models::file_search::plan choose from them, and carries the plan out:
// first the watcher and the kept error, then the one step.
void NoteEditorController::file_found(FileSearch why, const state::ProviderResult<state::NoteFileFound>& found) {
  std::error_code unread;
  // A path in the answer is not enough: it counts only while a regular file stands there, so a
  // link or a folder at that path does not.
  const bool there =
      found && found->file &&
      std::filesystem::symlink_status(*found->file, unread).type() == std::filesystem::file_type::regular;
  const models::file_search::Found facts{
      .answered = found.has_value(),
      .there = there,
      .claimants = found && !found->claimants.empty(),
      .watched = there && file_watcher_ != nullptr && file_watcher_->file() == std::filesystem::path(*found->file)};
  const models::file_search::Plan plan = models::file_search::plan(why, facts, closed_ || deleted_, has_load_error());
  if (plan.stop_deleting) notices_.stop_deleting();
  if (plan.follow) {
    if (why != FileSearch::before_remove) {
      note_editor_log().info("The file of note {} was renamed or moved; the editor follows it", note_.id);
    }
    // Done before the step is carried out, because file_is_gone() asks about the watched file and
    // the steps below have to see the new one.
    watch_file(*found->file);
  }
  std::optional<models::MarblewickError> save_error;
  // Taken out and emptied in one go, so the error of a failed save is told once at most.
  if (plan.forget_save_error) save_error = std::exchange(failed_save_error_, std::nullopt);
  using Step = models::file_search::Step;
  switch (plan.step) {
    case Step::none:
      return;
    case Step::tell_search_error:
      handle_action_error(found.error());
      return;
    case Step::offer_choice:
      if (why == FileSearch::before_remove) {
        note_editor_log().info(
            "Note {} was to be removed with its file gone, but other files carry its id; asking which is the note",
            note_.id);
      }
      offer_file_choice(found->claimants);
      return;
    case Step::delete_note:
      run_delete(QPointer<NoteEditorController>(this), env_.provider, current_note_.id);
      return;
    case Step::confirm_delete:
      note_editor_log().info("Note {} was to be removed with its file gone, but its file is there; asking first",
                             note_.id);
      notices_.ask_delete_of(*found->file);
      emit currentNoteChanged();
      emit noteDialogsChanged();
      return;
    case Step::own_write_done:
      file_watcher_->own_write_done();
      return;
    case Step::offer_gone:
      offer_file_gone();
      return;
    case Step::changed_here:
      // Asked of the disk again, as the file may have come or gone since the search began.
      if (file_is_gone()) {
        offer_file_gone();
        return;
      }
      if (notices_.close_file_gone()) emit noteDialogsChanged();
      file_changed_here();
      return;
    case Step::tell_save_error:
      // With the file gone, the offer to write it anew takes the place of the save's own error.
      if (file_is_gone()) {
        offer_file_gone();
      } else if (save_error) {
        handle_action_error(*save_error);
      }
      return;
    case Step::reload:
      load_content();
      return;
  }
}

void NoteEditorController::dismiss_file_gone() {
  if (notices_.close_file_gone()) emit noteDialogsChanged();
}

void NoteEditorController::offer_file_choice(std::vector<std::string> files) {
  if (!notices_.offer_file_choice(std::move(files), closed_ || deleted_)) return;
  note_editor_log().warn("More than one file carries the id of note {}; asking which is the note", note_.id);
  emit noteDialogsChanged();
}

state::KnownFolders NoteEditorController::known_folders() const {
  return {.notes_folder = env_.notes_folder, .home = platform::home_directory()};
}

QStringList NoteEditorController::file_choice_names() const {
  QStringList names;
  // QML hands an index into these names back to choose_file, so their order has to match the list
  // of choices in notices_.
  for (const std::string& name : state::file_choice_names(notices_.file_choices(), known_folders())) {
    names.push_back(editor_qstring(name));
  }
  return names;
}

QString NoteEditorController::file_choice_message() const {
  return editor_qstring(state::file_choice_message(notices_.file_choices(), current_note_.display_name(), known_folders()));
}

void NoteEditorController::choose_file(int index) {
  if (index < 0) return;
  // The sign was tested before the cast to an unsigned type. An index that yields no file ends the
  // call without a signal.
  std::optional<std::string> file = notices_.choose_file(static_cast<std::size_t>(index));
  if (!file) return;
  emit noteDialogsChanged();
  run_choose_file(QPointer<NoteEditorController>(this), env_.provider, note_.id, std::move(*file));
}

void NoteEditorController::dismiss_file_choice() {
  if (notices_.dismiss_file_choice()) emit noteDialogsChanged();
}

QCoro::Task<void> NoteEditorController::run_choose_file(QPointer<NoteEditorController> self,
                                                        state::NoteEditorDataProvider* provider, std::string id,
                                                        std::string file) {
  state::ProviderResult<void> recorded = co_await provider->choose_note_file(std::move(id), file);
  if (self.isNull()) co_return;
  self->file_chosen(file, recorded);
}

void NoteEditorController::file_chosen(const std::string& file, const state::ProviderResult<void>& recorded) {
  if (closed_ || deleted_) return;
  if (!recorded) {
    handle_action_error(recorded.error());
    return;
  }
  // The watcher moves first, so that file_is_gone() speaks of the chosen file in whatever follows.
  watch_file(file);
  text_from_history_ = false;
  // Edits typed meanwhile stay: their save finds the chosen file and keeps
  // them beside it if it shows other text than they started from.
  if (has_load_error()) {
    // Nothing could be read before the choice, so this is a first load again, with the history to
    // fall back on and no typed text to keep.
    load_content();
  } else if (!has_unsaved_changes()) {
    cancel_load();
    start_reload(std::nullopt);
  }
}

QCoro::Task<void> NoteEditorController::run_delete(QPointer<NoteEditorController> self,
                                                   state::NoteEditorDataProvider* provider, std::string id) {
  state::ProviderResult<void> deleted = co_await provider->delete_note(std::move(id));
  if (self.isNull()) co_return;
  if (!deleted) {
    // Ends the deleting state, so that the note can be deleted at another try.
    self->notices_.stop_deleting();
    self->handle_action_error(deleted.error());
    co_return;
  }
  self->close_editor();
}

void NoteEditorController::close_editor() {
  if (deleted_) return;
  // The edits went with the note; a closing save would only fail on it.
  deleted_ = true;
  cancel_timer(autosave_timer_);
  {
    const std::lock_guard<std::mutex> lock(emergency_->mutex);
    // A fatal stop after this must not write out the text of a note the user deleted.
    emergency_->unsaved.reset();
  }
  close_rename_sheet();
  close_alias_sheet();
  // The signal may lead to this controller's destruction, so the pointer on the stack tells
  // whether members can still be read. The callback is copied out before the call for the same
  // reason: it may destroy the object it is stored in.
  const QPointer<NoteEditorController> self(this);
  emit dismissRequested();
  if (self.isNull()) return;
  if (callbacks_.on_dismiss) {
    const auto dismiss = callbacks_.on_dismiss;
    dismiss();
  }
}

QCoro::Task<void> NoteEditorController::run_toggle_pin(QPointer<NoteEditorController> self,
                                                       state::NoteEditorDataProvider* provider, std::string id,
                                                       bool pin) {
  // The provider can only flip the pin and answers with the state after it, while `pin` is what
  // the label promised. If a note to be pinned was pinned already, the first flip gives false,
  // which is not what was wanted, and a second one brings back true.
  state::ProviderResult<bool> pinned = co_await provider->toggle_note_pin(id);
  if (self.isNull()) co_return;
  if (pinned && *pinned != pin) {
    // The note was already as the label offered (changed elsewhere since
    // it was read): the flip is undone.
    pinned = co_await provider->toggle_note_pin(id);
    if (self.isNull()) co_return;
  }
  if (!pinned) {
    self->handle_action_error(pinned.error());
    co_return;
  }
  co_await run_refresh(self, provider, std::move(id));
}

QCoro::Task<void> NoteEditorController::run_set_sync(QPointer<NoteEditorController> self,
                                                     state::NoteEditorDataProvider* provider, std::string id,
                                                     bool enabled) {
  state::ProviderResult<bool> set = co_await provider->set_note_sync(std::move(id), enabled);
  if (self.isNull()) co_return;
  if (!set) {
    self->handle_action_error(set.error());
    co_return;
  }
  // The state shown is the one the provider answered with, which need not be the one asked for.
  if (self->is_sync_enabled_ == std::optional<bool>(*set)) co_return;
  self->is_sync_enabled_ = *set;
  emit self->isSyncEnabledChanged();
}

void NoteEditorController::open_rename_sheet() {
  if (rename_sheet_) return;
  // The sheet's functions hold this pointer, the provider and the id, and never `this`: a rename
  // under way may outlast the controller. The id is the one from when the sheet opened.
  const QPointer<NoteEditorController> self(this);
  state::NoteEditorDataProvider* provider = env_.provider;
  const std::string id = current_note_.id;
  rename_sheet_ = new sheets::RenameSheetController(
      current_note_, [self, provider, id](std::string name) { return run_rename(self, provider, id, std::move(name)); },
      [self] {
        if (self) self->close_rename_sheet();
      },
      this);
  emit noteDialogsChanged();
}

void NoteEditorController::close_rename_sheet() {
  if (!rename_sheet_) return;
  // Its own save may be what dismisses it.
  rename_sheet_->deleteLater();
  // Emptied at once, although the object is deleted only later, so QML reads null on the signal
  // below and a new sheet can be opened.
  rename_sheet_ = nullptr;
  emit noteDialogsChanged();
}

QCoro::Task<state::ProviderResult<void>> NoteEditorController::run_rename(QPointer<NoteEditorController> self,
                                                                          state::NoteEditorDataProvider* provider,
                                                                          std::string id, std::string name) {
  state::ProviderResult<void> renamed = co_await provider->rename_note(id, std::move(name));
  if (!renamed || self.isNull()) co_return renamed;
  // Awaited before the result goes back, so the screen shows the new name by the time the sheet
  // learns that the rename worked.
  co_await run_refresh(self, provider, std::move(id));
  co_return renamed;
}

void NoteEditorController::open_alias_sheet() {
  if (alias_sheet_) return;
  sheets::NoteDisplayPreferences* preferences = env_.display_preferences;
  if (preferences == nullptr) {
    // Without the application's preferences the controller makes its own at the first need and
    // keeps them, so run_save_alias finds the same object the sheet was given.
    if (!own_display_preferences_) {
      own_display_preferences_ = std::make_unique<sheets::NoteDisplayPreferences>(nullptr, nullptr);
    }
    preferences = own_display_preferences_.get();
  }
  const QPointer<NoteEditorController> self(this);
  state::NoteEditorDataProvider* provider = env_.provider;
  const std::string id = current_note_.id;
  alias_sheet_ = new sheets::NoteAliasSheet(
      current_note_, *preferences,
      [self, provider, id](std::optional<std::string> alias, bool show_filename) {
        return run_save_alias(self, provider, id, std::move(alias), show_filename);
      },
      [self] {
        if (self) self->close_alias_sheet();
      },
      this);
  emit noteDialogsChanged();
}

void NoteEditorController::close_alias_sheet() {
  if (!alias_sheet_) return;
  alias_sheet_->deleteLater();
  alias_sheet_ = nullptr;
  emit noteDialogsChanged();
}

QCoro::Task<state::ProviderResult<void>> NoteEditorController::run_save_alias(QPointer<NoteEditorController> self,
                                                                              state::NoteEditorDataProvider* provider,
                                                                              std::string id,
                                                                              std::optional<std::string> alias,
                                                                              bool show_filename) {
  state::ProviderResult<void> stored = co_await provider->set_note_alias(id, std::move(alias));
  if (!stored || self.isNull()) co_return stored;
  // Looked up through `self` after the wait and not captured when the sheet opened, because one of
  // the two is owned by the controller and goes with it.
  sheets::NoteDisplayPreferences* preferences =
      self->env_.display_preferences != nullptr ? self->env_.display_preferences : self->own_display_preferences_.get();
  // Set only once the alias is stored, so a failure leaves both as they were. It stands before the
  // refresh because `id` is moved away there.
  if (preferences != nullptr) preferences->set_show_filename(show_filename, QString::fromStdString(id));
  co_await run_refresh(self, provider, std::move(id));
  co_return stored;
}

}  // namespace mw::views::editor
