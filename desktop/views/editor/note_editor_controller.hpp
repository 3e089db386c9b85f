#pragma once

// The note editor screen's state and its work: loading a note's display
// text, saving it by hand, by autosave and on close, the "Saved!" sequence,
// one undo history and the note's actions of the More Options menu. Lives
// on the GUI thread; the QML binds its properties. Every later step runs on
// the `ViewTimers` it is given.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/markdown/formatter.hpp"
#include "core/markdown/formatting_detector.hpp"
#include "core/markdown/undo_manager.hpp"
#include "core/platform/clock.hpp"
#include "desktop/bridge/recovery.hpp"
#include "desktop/models/editor_file_notices.hpp"
#include "desktop/models/editor_outside_change.hpp"
#include "desktop/models/editor_save_outcome.hpp"
#include "desktop/models/error.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/note_file_search.hpp"
#include "desktop/state/editor_save_state.hpp"
#include "desktop/state/note_file_watcher.hpp"
#include "desktop/state/note_file_words.hpp"
#include "desktop/state/providers/note_providers.hpp"
#include "desktop/views/editor/raw_commands.hpp"
#include "desktop/views/editor/rendered/rendered_editor_model.hpp"
#include "desktop/views/kit/view_timers.hpp"
#include "desktop/views/sheets/notes/note_alias_sheet.hpp"
#include "desktop/views/sheets/notes/note_display_preferences.hpp"
#include "desktop/views/sheets/notes/note_menu.hpp"
#include "desktop/views/sheets/rename_sheet_controller.hpp"

namespace mw::views::editor {

// Each optional: an action whose callback is absent does nothing.
struct NoteEditorCallbacks {
  // A save of the note named `note_name` met a newer version; both are
  // kept as the conflict `conflict_id`.
  std::function<void(std::string conflict_id, std::string note_name)> on_conflict_detected;
  std::function<void(bool has_unsaved_changes)> on_editing_state_changed;
  std::function<void(const models::Note&)> on_note_updated;
  std::function<void(const models::Note&)> on_view_version_history;
  // The editor closed itself (its note was deleted); the screen has been
  // asked to go through `dismissRequested` first.
  std::function<void()> on_dismiss;
  std::function<void(const models::Note&)> on_manage_tags;
  std::function<void(const models::Note&)> on_manage_workspaces;
  std::function<void(const models::Note&)> on_share_to_team;
  std::function<void(const models::Note&)> on_view_info;
  std::function<void(const models::Note&)> on_move_note;
  // The closing save of the note named `note_name` failed for another
  // reason than a conflict, `message` saying why (that another program
  // deleted its file, where it did): the text was kept at `recovery_file`
  // (empty when even that failed).
  std::function<void(std::string note_name, std::string message, std::filesystem::path recovery_file)>
      on_closing_save_failed;
};

struct NoteEditorEnvironment {
  state::NoteEditorDataProvider* provider = nullptr;
  kit::ViewTimers* timers = nullptr;
  const platform::Clock* clock = nullptr;
  // Where "autosaveEnabled", "autosaveDuration" and "defaultRawSourceMode"
  // are kept, shared with the settings panes.
  QSettings* settings = nullptr;
  // Holds the recovery/ folder of a closing save that failed, and of the
  // unsaved text kept when the application must stop.
  std::filesystem::path config_dir;
  // Where the alias sheet keeps whether the file name shows after the
  // alias; none: the choice lasts as long as the screen.
  sheets::NoteDisplayPreferences* display_preferences = nullptr;
  // Where the text goes when recovery/ cannot take it and nobody can be
  // asked (a signal's quit, a screen gone): on another file system, say.
  std::vector<std::filesystem::path> recovery_elsewhere;
  // The notes folder: a file in it is named to the user from there.
  std::optional<std::filesystem::path> notes_folder;
};

class NoteEditorController final : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString content READ content NOTIFY contentChanged)
  // The text as the raw view holds it: every line break one LF. The view
  // takes it whole only at `viewTextReplaced`.
  Q_PROPERTY(QString viewText READ view_text NOTIFY contentChanged)
  // The selection the raw view puts in with the next text it is given, in
  // its own units; -1 when there is none.
  Q_PROPERTY(int pendingSelectionStart READ pending_selection_start NOTIFY pendingSelectionChanged)
  Q_PROPERTY(int pendingSelectionLength READ pending_selection_length NOTIFY pendingSelectionChanged)
  // isBold, isItalic, isStrikethrough, headingLevel, isBulletList,
  // isNumberedList, isCheckbox, isBlockquote at the raw view's caret.
  Q_PROPERTY(QVariantMap formattingState READ formatting_state_map NOTIFY formattingStateChanged)
  Q_PROPERTY(QString title READ title NOTIFY currentNoteChanged)
  // id, name, alias, displayName, isPinned and origin, for the note menu.
  Q_PROPERTY(QVariantMap note READ note_fields NOTIFY currentNoteChanged)
  Q_PROPERTY(bool isLoading READ is_loading NOTIFY isLoadingChanged)
  Q_PROPERTY(bool isSaving READ is_saving NOTIFY isSavingChanged)
  Q_PROPERTY(QString loadError READ load_error NOTIFY loadErrorChanged)
  Q_PROPERTY(bool hasLoadError READ has_load_error NOTIFY loadErrorChanged)
  Q_PROPERTY(bool readOnly READ read_only NOTIFY loadErrorChanged)
  Q_PROPERTY(bool hasUnsavedChanges READ has_unsaved_changes NOTIFY dirtyChanged)
  Q_PROPERTY(bool canSave READ can_save NOTIFY canSaveChanged)
  Q_PROPERTY(QString actionError READ action_error NOTIFY actionErrorChanged)
  // "Error", or "Changed Elsewhere" when the alert tells where the text was
  // kept beside another program's change: no failure of the user's.
  Q_PROPERTY(QString actionErrorTitle READ action_error_title NOTIFY actionErrorChanged)
  Q_PROPERTY(bool showActionErrorAlert READ show_action_error_alert WRITE set_show_action_error_alert NOTIFY
                 actionErrorChanged)
  Q_PROPERTY(bool isRawSourceMode READ is_raw_source_mode WRITE set_raw_source_mode NOTIFY isRawSourceModeChanged)
  // The rendered mode's rows over the same text; its edits come back here.
  Q_PROPERTY(QObject* renderedModel READ rendered_model CONSTANT)
  Q_PROPERTY(QVariant isSyncEnabled READ sync_enabled_variant NOTIFY isSyncEnabledChanged)
  Q_PROPERTY(bool isSyncGloballyEnabled READ is_sync_globally_enabled NOTIFY isSyncEnabledChanged)
  // The note's dialogs: the sheets are there while they show, else null.
  Q_PROPERTY(bool showRenameSheet READ show_rename_sheet NOTIFY noteDialogsChanged)
  Q_PROPERTY(QObject* renameSheet READ rename_sheet NOTIFY noteDialogsChanged)
  Q_PROPERTY(bool showAliasSheet READ show_alias_sheet NOTIFY noteDialogsChanged)
  Q_PROPERTY(QObject* aliasSheet READ alias_sheet NOTIFY noteDialogsChanged)
  Q_PROPERTY(bool showDeleteConfirm READ show_delete_confirm NOTIFY noteDialogsChanged)
  // The delete confirmation's words, by where the note came from.
  Q_PROPERTY(QString deleteTitle READ delete_title NOTIFY currentNoteChanged)
  Q_PROPERTY(QString deleteMessage READ delete_message NOTIFY currentNoteChanged)
  Q_PROPERTY(QString deleteButtonText READ delete_button_text NOTIFY currentNoteChanged)
  // A save found the note's file deleted by another program: the text
  // stays here, and the alert offers to write it as the note's file again
  // or to remove the note.
  Q_PROPERTY(bool showFileGone READ show_file_gone NOTIFY noteDialogsChanged)
  Q_PROPERTY(QString fileGoneMessage READ file_gone_message NOTIFY noteDialogsChanged)
  // The note's file is gone from its place and more than one file carries
  // its id: the alert asks which is the note, by the files' names.
  Q_PROPERTY(bool showFileChoice READ show_file_choice NOTIFY noteDialogsChanged)
  Q_PROPERTY(QString fileChoiceMessage READ file_choice_message NOTIFY noteDialogsChanged)
  Q_PROPERTY(QStringList fileChoiceNames READ file_choice_names NOTIFY noteDialogsChanged)
  Q_PROPERTY(bool showSavedIndicator READ show_saved_indicator NOTIFY savedIndicatorChanged)
  Q_PROPERTY(bool savedTextVisible READ saved_text_visible NOTIFY savedIndicatorChanged)
  Q_PROPERTY(bool saveTextVisible READ save_text_visible NOTIFY savedIndicatorChanged)
  // The last save met a newer version of the note: the text stays unsaved.
  Q_PROPERTY(bool hasConflict READ has_conflict NOTIFY conflictChanged)
  Q_PROPERTY(bool canUndo READ can_undo NOTIFY undoStateChanged)
  Q_PROPERTY(bool canRedo READ can_redo NOTIFY undoStateChanged)

 public:
  static constexpr std::chrono::milliseconds highlight_debounce{50};
  static constexpr std::chrono::milliseconds saved_fade_in_delay = state::saved_steps[0].lasts;
  static constexpr std::chrono::milliseconds saved_shown_for = state::saved_steps[1].lasts;
  static constexpr std::chrono::milliseconds saved_fade_out_delay = state::saved_steps[2].lasts;
  static constexpr int default_autosave_seconds = models::editor_save::default_autosave_seconds;

  // `initial` text shows at once and starts clean.
  NoteEditorController(NoteEditorEnvironment environment, models::Note note, NoteEditorCallbacks callbacks,
                       std::optional<models::DisplayContent> initial = std::nullopt, QObject* parent = nullptr);
  ~NoteEditorController() override;
  NoteEditorController(const NoteEditorController&) = delete;
  NoteEditorController& operator=(const NoteEditorController&) = delete;

  // The screen came into view: reports clean and loads the note.
  Q_INVOKABLE void shown();
  Q_INVOKABLE void load_content();
  // The main window's record of the note: another id opens that note,
  // the same id with a version above the one the text came with is a newer
  // version of it. Its other fields are taken at once.
  void set_note(models::Note note);
  // Watches the note's file for other programs' writes: a clean editor
  // reloads it; unsaved edits stay, and their save leaves the file as the
  // other program wrote it and keeps them in a copy beside it. The rendered
  // rows read the note's pictures from its folder.
  void watch_file(const std::filesystem::path& file);
  // Another program may have written the note's file. A file gone from
  // where it was watched is looked for by the note's id first: renamed or
  // moved, it is followed, and only a file found nowhere is told deleted.
  Q_INVOKABLE void file_changed_on_disk();
  // The application is writing another device's change into the note's
  // file; `cloud_write_ended` follows. What the watcher tells meanwhile is
  // that write.
  void cloud_write_started();
  // That write ended. `written`: the record and text the file holds now,
  // which a clean editor shows at once and does not read back (unsaved
  // edits stay over it, as over any newer version). None: what it wrote is
  // not known, and a change the watcher told meanwhile is read.
  void cloud_write_ended(const std::optional<state::WrittenNote>& written);
  // An edit of the note's text; the cursor in its UTF-16 units.
  Q_INVOKABLE void edit(const QString& text, int cursor_offset);
  // The raw view's text after the user edited it, and its cursor, in the
  // view's units; the note's own line ends are kept.
  Q_INVOKABLE void view_edited(const QString& view_text, int view_cursor);
  // The same as the raw view's edit: `removed` of its characters at
  // `position` became `inserted`. Neither the view's text nor the note is
  // read or copied whole.
  Q_INVOKABLE void view_changed(int position, int removed, const QString& inserted, int view_cursor);
  // The raw view's selection moved (its units; a negative location is
  // none). Clears the pending selection, whatever it reports.
  Q_INVOKABLE void view_selection_changed(int location, int length);
  // A toolbar or shortcut command: "heading" (with its level), "undo",
  // "redo", "bold", "italic", "strikethrough", "bulletList",
  // "numberedList", "checkbox", "blockquote", "link", "togglePreview",
  // "versionHistory". An unknown name does nothing.
  Q_INVOKABLE void perform_action(const QString& name, int level = 0);
  void handle_toolbar_action(const markdown::EditorToolbarAction& action);
  Q_INVOKABLE void save_now();
  // A choice of the More Options menu, by its name ("toggleSync" with the
  // flag the menu showed, "togglePin", "tags", "workspaces",
  // "shareToTeam", "versionHistory", "info", "rename", "editAlias",
  // "moveTo", "delete"). An unknown name does nothing.
  Q_INVOKABLE void handle_menu_action(const QString& name, bool currently_enabled);
  void handle_menu_action(const sheets::NoteMenuAction& action);
  // The delete confirmation's buttons.
  Q_INVOKABLE void confirm_delete();
  Q_INVOKABLE void cancel_delete();
  // The deleted file's alert: the text written as the note's file anew,
  // the note removed, or the alert closed with the text still unsaved.
  Q_INVOKABLE void save_as_new_file();
  Q_INVOKABLE void remove_gone_note();
  Q_INVOKABLE void dismiss_file_gone();
  // The file-choice alert: the file at `index` of `fileChoiceNames` is the
  // note's from now on; or the alert closed, the note left as it is.
  Q_INVOKABLE void choose_file(int index);
  Q_INVOKABLE void dismiss_file_choice();
  // The version history, once the edits are saved: with unsaved edits a
  // save runs first and the history opens only after it succeeded.
  void open_version_history();
  Q_INVOKABLE void undo();
  Q_INVOKABLE void redo();
  // The next version change is one the user asked for (a restore from the
  // version history): unsaved edits typed since are saved at once, to meet
  // it as a conflict; a clean text is reloaded as for any version.
  void force_reload_on_next_version_change() { force_reload_on_next_version_change_ = true; }
  // The note's conflict was resolved elsewhere (the conflicts window): the
  // editor shows the note as the resolution left it, at its new version,
  // and no longer says a conflict is waiting. The text it held unsaved is
  // the conflict's own side, kept with the conflict.
  void conflict_resolved();
  // The screen left the view: stops its timers and writes unsaved edits.
  // Again before it is shown again does nothing.
  Q_INVOKABLE void closing();
  // Closing saves still being written, of this screen or of ones that are
  // gone; the application waits for them before it lets the notebook go.
  [[nodiscard]] static int closing_saves_in_flight();
  // Before a quit, while the window still stands: the unsaved text is
  // written, else kept where the closing save keeps it (recovery/, else the
  // places elsewhere), the log naming the file. Answers why neither could be done;
  // nothing when the text is safe. Kept text is not written again when the
  // screen closes.
  [[nodiscard]] static QCoro::Task<std::optional<QString>> keep_before_quit(QPointer<NoteEditorController> self);

  [[nodiscard]] QString content() const { return content_; }
  [[nodiscard]] QString view_text() const;
  [[nodiscard]] std::optional<RawSelection> selection() const { return selection_; }
  // In the note's units.
  [[nodiscard]] std::optional<RawSelection> pending_raw_selection() const { return pending_raw_selection_; }
  [[nodiscard]] int pending_selection_start() const;
  [[nodiscard]] int pending_selection_length() const;
  [[nodiscard]] const markdown::FormattingState& formatting_state() const { return formatting_state_; }
  [[nodiscard]] QVariantMap formatting_state_map() const;
  [[nodiscard]] bool reloads_on_next_version_change() const { return force_reload_on_next_version_change_; }
  [[nodiscard]] QString title() const;
  [[nodiscard]] QVariantMap note_fields() const;
  [[nodiscard]] bool is_sync_globally_enabled() const;
  [[nodiscard]] bool show_rename_sheet() const { return rename_sheet_ != nullptr; }
  [[nodiscard]] QObject* rename_sheet() const;
  [[nodiscard]] bool show_alias_sheet() const { return alias_sheet_ != nullptr; }
  [[nodiscard]] QObject* alias_sheet() const;
  [[nodiscard]] bool show_delete_confirm() const { return notices_.delete_confirm(); }
  [[nodiscard]] bool show_file_gone() const { return notices_.file_gone(); }
  [[nodiscard]] QString file_gone_message() const;
  [[nodiscard]] bool show_file_choice() const { return !notices_.file_choices().empty(); }
  [[nodiscard]] QString file_choice_message() const;
  [[nodiscard]] QStringList file_choice_names() const;
  // A file or folder as the user knows it: from the notes folder where it
  // lies in it, else from "~" where it lies in the home.
  // The folders a file is named from, for the questions about it.
  [[nodiscard]] state::KnownFolders known_folders() const;
  [[nodiscard]] state::RemovalWords removal_words() const;
  [[nodiscard]] const std::vector<std::string>& file_choices() const { return notices_.file_choices(); }
  [[nodiscard]] QString delete_title() const;
  [[nodiscard]] QString delete_message() const;
  [[nodiscard]] QString delete_button_text() const;
  // The version history waits for the save that runs first.
  [[nodiscard]] bool opens_history_after_save() const { return history_after_save_; }
  [[nodiscard]] const models::Note& current_note() const { return current_note_; }
  [[nodiscard]] bool is_loading() const { return is_loading_; }
  [[nodiscard]] bool is_saving() const { return is_saving_; }
  [[nodiscard]] QString load_error() const { return load_error_.value_or(QString()); }
  [[nodiscard]] bool has_load_error() const { return load_error_.has_value(); }
  // A failed load shows an empty text: nothing may be typed or saved over
  // the note.
  [[nodiscard]] bool read_only() const { return load_error_.has_value(); }
  [[nodiscard]] bool has_unsaved_changes() const { return unsaved_.unsaved(); }
  [[nodiscard]] bool can_save() const;
  [[nodiscard]] QString action_error() const { return action_error_; }
  [[nodiscard]] QString action_error_title() const {
    return action_error_is_notice_ ? QStringLiteral("Changed Elsewhere") : QStringLiteral("Error");
  }
  [[nodiscard]] bool show_action_error_alert() const { return show_action_error_alert_; }
  void set_show_action_error_alert(bool shown);
  [[nodiscard]] bool is_raw_source_mode() const { return is_raw_source_mode_; }
  [[nodiscard]] rendered::RenderedEditorModel* rendered_model() const { return rendered_model_; }
  void set_raw_source_mode(bool raw);
  [[nodiscard]] std::optional<bool> is_sync_enabled() const { return is_sync_enabled_; }
  [[nodiscard]] QVariant sync_enabled_variant() const;
  [[nodiscard]] bool show_saved_indicator() const { return indicator_.shown; }
  [[nodiscard]] bool saved_text_visible() const { return indicator_.saved_text_visible; }
  [[nodiscard]] bool save_text_visible() const { return indicator_.save_text_visible; }
  [[nodiscard]] bool has_conflict() const { return has_conflict_; }
  [[nodiscard]] bool can_undo() const { return undo_manager_.can_undo(); }
  [[nodiscard]] bool can_redo() const { return undo_manager_.can_redo(); }
  [[nodiscard]] int cursor_offset() const { return cursor_offset_; }
  [[nodiscard]] bool autosave_enabled() const;
  [[nodiscard]] int autosave_seconds() const;

 signals:
  void contentChanged();
  void currentNoteChanged();
  void isLoadingChanged();
  void isSavingChanged();
  void loadErrorChanged();
  void dirtyChanged();
  void canSaveChanged();
  void actionErrorChanged();
  void isRawSourceModeChanged();
  void isSyncEnabledChanged();
  void savedIndicatorChanged();
  void undoStateChanged();
  void pendingSelectionChanged();
  void conflictChanged();
  void formattingStateChanged();
  void noteDialogsChanged();
  // The note is gone: the screen that shows this editor closes.
  void dismissRequested();
  // The text changed and has been still for the debounce time.
  void highlightRequested();
  // An undo or redo put this cursor into the raw view, in its units.
  void cursorRequested(int cursor_offset);
  // The text changed by other means than the raw view's own edits (a load,
  // an undo, a command, the rendered rows): the view takes `viewText`.
  void viewTextReplaced();
  // The closing save failed, not by a conflict; the text was kept at
  // `recoveryFile` (empty when even that failed).
  void closingSaveFailed(const QString& message, const QString& recoveryFile);

 private:
  struct LoadTicket;
  struct SaveFlight;
  struct EmergencyBuffer;

  static QCoro::Task<void> run_load(QPointer<NoteEditorController> self, std::shared_ptr<LoadTicket> ticket,
                                    state::NoteEditorDataProvider* provider, std::string id);
  // `base` is the text the edits started from, as `expected_version`
  // showed it; `restore`: `sent` lacks the metadata block the editor hid,
  // which the one save call puts back.
  static QCoro::Task<void> run_save(QPointer<NoteEditorController> self, std::shared_ptr<SaveFlight> flight,
                                    state::NoteEditorDataProvider* provider, std::string id, QString sent, bool restore,
                                    std::int64_t expected_version, QString base);
  // recovery/ of the configuration directory, then the places elsewhere.
  [[nodiscard]] bridge::RecoveryPlaces recovery_places() const;
  // A null provider (the application's state went while a save ran) keeps
  // the text on disk at once.
  static QCoro::Task<void> run_closing_save(state::NoteEditorDataProvider* provider, std::string id, QString text,
                                            bool restore, std::int64_t expected_version, QString base,
                                            bridge::RecoveryPlaces config_dir, platform::Clock::Time when,
                                            NoteEditorCallbacks callbacks);

  void start_load();
  // A reload of the note shown: keys typed while it runs stay; the text is
  // adopted with `version` when one is given.
  void start_reload(std::optional<std::int64_t> version);
  void start_load(bool keeps_typing, std::optional<std::int64_t> version);
  void cancel_load();
  // The note's text read or handed over, at `version` when one is given;
  // `again`: over the text shown, whose undo history stays when it is the
  // same.
  void show_text(const models::DisplayContent& shown, std::optional<std::int64_t> version, bool again);
  // Every field of `record` but the version, which stays the one the text
  // came with.
  void adopt_record(models::Note record);
  void refreshed(models::Note record);
  // The save met another program's change of the file: the edits went to
  // `copy`.
  void kept_beside(const QString& sent, const std::string& copy);
  void finish_save(const QString& sent, std::int64_t expected_version,
                   const state::ProviderResult<std::int64_t>& result);
  void refresh_current_note();
  static QCoro::Task<void> run_resolution_reload(QPointer<NoteEditorController> self,
                                                 state::NoteEditorDataProvider* provider, std::string id);
  static QCoro::Task<void> run_refresh(QPointer<NoteEditorController> self, state::NoteEditorDataProvider* provider,
                                       std::string id);
  void handle_action_error(const models::MarblewickError& error);
  static QCoro::Task<void> run_delete(QPointer<NoteEditorController> self, state::NoteEditorDataProvider* provider,
                                      std::string id);
  // Whether the file watched as the note's is no longer there.
  [[nodiscard]] bool file_is_gone() const;
  // What the watched file's change means once it is known to be there.
  void file_changed_here();
  // Why the note's file is looked for where the notebook finds it now.
  using FileSearch = models::file_search::Why;
  void find_file(FileSearch why);
  static QCoro::Task<void> run_find_file(QPointer<NoteEditorController> self, state::NoteEditorDataProvider* provider,
                                         std::string id, FileSearch why);
  void file_found(FileSearch why, const state::ProviderResult<state::NoteFileFound>& found);
  // More than one file carries the note's id: the user is asked which.
  void offer_file_choice(std::vector<std::string> files);
  static QCoro::Task<void> run_choose_file(QPointer<NoteEditorController> self, state::NoteEditorDataProvider* provider,
                                           std::string id, std::string file);
  void file_chosen(const std::string& file, const state::ProviderResult<void>& recorded);
  // The note's file deleted by another program, seen at a load, a save or
  // by the watcher: the text stays, to be saved as the file again or to go
  // with the note.
  void offer_file_gone();
  static QCoro::Task<void> run_save_anew(QPointer<NoteEditorController> self, state::NoteEditorDataProvider* provider,
                                         std::string id, QString sent, std::int64_t version);
  // `pin`: what the menu's label offered.
  static QCoro::Task<void> run_toggle_pin(QPointer<NoteEditorController> self, state::NoteEditorDataProvider* provider,
                                          std::string id, bool pin);
  static QCoro::Task<void> run_set_sync(QPointer<NoteEditorController> self, state::NoteEditorDataProvider* provider,
                                        std::string id, bool enabled);
  static QCoro::Task<state::ProviderResult<void>> run_rename(QPointer<NoteEditorController> self,
                                                             state::NoteEditorDataProvider* provider, std::string id,
                                                             std::string name);
  static QCoro::Task<state::ProviderResult<void>> run_save_alias(QPointer<NoteEditorController> self,
                                                                 state::NoteEditorDataProvider* provider,
                                                                 std::string id, std::optional<std::string> alias,
                                                                 bool show_filename);
  void open_rename_sheet();
  void open_alias_sheet();
  void close_rename_sheet();
  void close_alias_sheet();
  void close_editor();
  void call_with_note(const std::function<void(const models::Note&)>& callback) const;
  void show_version_history();
  void set_content(QString text, int cursor_offset);
  void set_loading(bool loading);
  void set_saving(bool saving);
  void set_load_error(std::optional<QString> error);
  void set_baseline(QString text);
  // After the text or the baseline changed; after `edit` of a text of
  // `old_size` units, only what lies between the ends known to agree is
  // compared.
  void refresh_unsaved();
  void refresh_unsaved(const NoteEdit& edit, std::size_t old_size);
  // What every edit of the text is followed by.
  void after_edit();
  void content_changed();
  void schedule_autosave();
  void start_saved_sequence();
  // Step `step` of state::saved_steps, the indicator idle after the last.
  void show_saved_step(std::size_t step);
  void reset_saved_indicator();
  void set_indicator(const state::SavedIndicator& indicator);
  void apply_snapshot(const markdown::EditorSnapshot& snapshot);
  void toggle_mode();
  void apply_raw_edit(RawEdit edit);
  void set_selection(std::optional<RawSelection> selection);
  // `content` is the text the selection goes with.
  void set_pending_raw_selection(std::optional<RawSelection> selection, std::u16string_view content);
  void update_formatting_state();
  void rendered_edited(const QString& text, int cursor_offset);
  // The note's `change`, after which it is `text_after` when given (the
  // rows' edit), else the change made here (the raw view's); the cursor is
  // read from the new text.
  void take_note_edit(const NoteEdit& change, const QString* text_after,
                      const std::function<std::size_t()>& cursor_after);
  // The raw view takes the text now, or once it shows.
  void replace_view_text();
  void keep_for_emergency();
  void set_conflict(bool conflict);
  void report_editing_state(bool dirty);
  void notify_dirty(bool was_dirty, bool could_save);
  void cancel_timer(kit::TimerHandle& handle);
  [[nodiscard]] NoteEditorCallbacks closing_callbacks();

  NoteEditorEnvironment env_;
  models::Note note_;
  models::Note current_note_;
  NoteEditorCallbacks callbacks_;

  QString content_;
  QString original_content_;
  // content_ != original_content_, found once per change.
  state::UnsavedText unsaved_;
  LineEnds line_ends_;
  int cursor_offset_ = 0;
  bool is_loading_ = true;
  bool is_saving_ = false;
  std::optional<QString> load_error_;
  bool metadata_was_hidden_ = false;
  QString action_error_;
  bool show_action_error_alert_ = false;
  bool is_raw_source_mode_ = true;
  // The hidden raw view has not taken the text since it last changed.
  bool raw_view_behind_ = false;
  std::optional<bool> is_sync_enabled_;
  state::SavedIndicator indicator_ = state::saved_indicator_idle;
  bool force_reload_on_next_version_change_ = false;
  bool has_conflict_ = false;
  bool history_after_save_ = false;
  models::EditorFileNotices notices_;
  // The text shown came from the note's history, its file being gone.
  bool text_from_history_ = false;
  // The note was deleted: nothing is written back to it any more.
  bool deleted_ = false;
  // The error of a save that failed with the watched file gone, shown when
  // the file turns out to be elsewhere.
  std::optional<models::MarblewickError> failed_save_error_;
  // Children of this object while they show.
  QPointer<sheets::RenameSheetController> rename_sheet_;
  QPointer<sheets::NoteAliasSheet> alias_sheet_;
  // The preferences the alias sheet writes when the environment gives none.
  std::unique_ptr<sheets::NoteDisplayPreferences> own_display_preferences_;
  // Left the view: nothing more is armed until it is shown again.
  bool closed_ = false;
  // The unsaved text a quit kept in a recovery folder; the same text is
  // not kept or saved again as the editor closes.
  std::optional<QString> kept_for_quit_;
  // The alert tells of text kept beside the note, not of a failure.
  bool action_error_is_notice_ = false;
  // A child of this object, once the note's file is known.
  state::NoteFileWatcher* file_watcher_ = nullptr;
  models::outside_change::CloudWrites cloud_writes_;
  std::string file_name_;

  std::uint64_t content_load_generation_ = 0;
  std::shared_ptr<LoadTicket> current_load_;
  std::shared_ptr<SaveFlight> current_save_;
  kit::TimerHandle autosave_timer_;
  kit::TimerHandle saved_timer_;
  kit::TimerHandle highlight_timer_;

  markdown::EditorUndoManager undo_manager_;
  bool is_applying_snapshot_ = false;

  // Both in the note's UTF-16 units.
  std::optional<RawSelection> selection_;
  std::optional<RawSelection> pending_raw_selection_;
  // The same in the view's units, found with the text it goes with: the
  // view reads it when that text arrives.
  std::optional<RawSelection> pending_view_selection_;
  markdown::FormattingState formatting_state_;
  // A child of this object.
  rendered::RenderedEditorModel* rendered_model_ = nullptr;

  // What a fatal stop writes out: the unsaved text, read on whatever
  // thread stops the application.
  std::shared_ptr<EmergencyBuffer> emergency_;
  std::size_t emergency_save_id_ = 0;
};

}  // namespace mw::views::editor
