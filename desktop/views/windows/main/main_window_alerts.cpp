/*
 * Turns the state's errors, sync failures, remote changes and kept recovery texts into the main
 * window's alerts, and carries the user's answers back. Most alerts keep nothing here: their texts
 * and flags are read from the state, whose signals are passed on, and closing one resets the
 * state's value. Three things are held here: whether a remote change met unsaved edits, the names
 * of notes with save conflicts, and the recovery files found once after the state is initialized.
 * Answers that start longer work run as coroutines, with a weak pointer to this object.
 */
#include "desktop/views/windows/main/main_window_alerts.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <utility>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"

namespace mw::views::main_window {

using state::bound;

namespace {

namespace fs = std::filesystem;

// Every restored text gets this name; the kept file's own name appears only in messages.
constexpr const char* recovered_note_name = "Recovered Note";

// The texts an earlier run kept: plain .md files, no links, none of an
// atomic write's half-made temporaries.
std::vector<fs::path> recovered_text_files(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code failed;
  // A folder that is missing or cannot be read sets `failed`, so the loop ends and the files found
  // so far are returned, perhaps none.
  for (fs::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed)) {
    const fs::path& path = it->path();
    const std::string name = path.filename().string();
    // The extension is compared exactly: "a.md" is taken, "a.MD" and ".a.md" are not.
    if (name.starts_with('.') || path.extension() != ".md") continue;
    std::error_code kind;
    // is_regular_file follows links, so a link to a plain file would pass without the second test.
    if (!it->is_regular_file(kind) || it->is_symlink(kind)) continue;
    files.push_back(path);
  }
  // Directory order is unspecified; sorting makes the offer, and which restored note is opened,
  // the same each time.
  std::ranges::sort(files);
  return files;
}

// Cloned from the default logger at the first call and kept for the life of the program.
spdlog::logger& alerts_log() {
  static const std::shared_ptr<spdlog::logger> logger = spdlog::default_logger()->clone("MainWindow");
  return *logger;
}

// An empty file gives an empty string, not nullopt, so run_restore makes an empty note of it
// instead of reporting a failure.
std::optional<std::string> read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return text;
}

}  // namespace

MainWindowAlerts::MainWindowAlerts(state::AppState& state, std::function<void()> show_conflicts, QObject* parent)
    : QObject(parent), state_(state), show_conflicts_(std::move(show_conflicts)) {
  connect(&state_, &state::AppState::errorMessageChanged, this, &MainWindowAlerts::errorChanged);
  connect(&state_, &state::AppState::lastSyncErrorChanged, this, &MainWindowAlerts::syncErrorChanged);
  connect(&state_, &state::AppState::showSyncExhaustionAlertChanged, this, &MainWindowAlerts::syncFailedChanged);
  connect(&state_, &state::AppState::permanentlyFailedSyncNotesChanged, this, &MainWindowAlerts::syncFailedChanged);
  connect(&state_, &state::AppState::selectedNoteRemotelyModifiedChanged, this, [this] {
    // Taken at the moment the flag changes and kept: edits begun after the remote change do not
    // raise the alert, and a save after it does not take the alert away.
    modified_over_edits_ = state_.selected_note_remotely_modified() && state_.has_unsaved_changes();
    emit noteModifiedChanged();
  });
  connect(&state_, &state::AppState::showConflictResolutionUIChanged, this, &MainWindowAlerts::noteModifiedChanged);
  connect(&state_, &state::AppState::remoteModifyingDeviceNameChanged, this, &MainWindowAlerts::noteModifiedChanged);
  connect(&state_, &state::AppState::remotelyDeletedItemChanged, this, &MainWindowAlerts::remotelyDeletedChanged);
  connect(&state_, &state::AppState::cloudSessionEndedChanged, this, &MainWindowAlerts::signedOutChanged);
  connect(&state_, &state::AppState::isInitializedChanged, this, &MainWindowAlerts::look_for_recovered_text);
  // The state may have been initialized before this object was built, and then the signal above
  // has already passed. The latch inside lets only one search happen.
  look_for_recovered_text();
}

QString MainWindowAlerts::error_text() const { return kit::qt_text(state_.error_message().value_or("")); }

QString MainWindowAlerts::sync_error_text() const { return kit::qt_text(state_.last_sync_error().value_or("")); }

bool MainWindowAlerts::sync_error_offers_conflicts() const {
  // Judged by the shown text alone, so rewording an error can add or remove the button that leads
  // to the conflicts.
  return sync_error_text().contains(QStringLiteral("conflict"), Qt::CaseInsensitive);
}

QString MainWindowAlerts::sync_error_message() const {
  QString message = sync_error_text();
  // The queues have no signal of their own: read whenever the error changes.
  const int pending = state_.pending_retry_count();
  // The number is filled into this piece only, so a percent sign in the error text stays as it is.
  // With 3 waiting, "3 note(s) pending sync" follows after a blank line; with 0 nothing is added.
  if (pending >= 1) message += QStringLiteral("\n\n%1 note(s) pending sync").arg(pending);
  return message;
}

bool MainWindowAlerts::sync_failed_shown() const { return state_.show_sync_exhaustion_alert(); }

QString MainWindowAlerts::sync_failed_message() const {
  const QString failed = kit::qt_text(state_.sync_exhaustion_message());
  const QString advice = QStringLiteral("You can retry these notes or dismiss to clear the list.");
  return failed.isEmpty() ? advice : failed + QStringLiteral("\n\n") + advice;
}

bool MainWindowAlerts::note_modified_shown() const {
  // Without unsaved edits there is nothing to choose between, and while the conflict window is up
  // it takes this alert's place.
  return state_.selected_note_remotely_modified() && modified_over_edits_ && !state_.show_conflict_resolution_ui();
}

QString MainWindowAlerts::note_modified_message() const {
  const QString advice = QStringLiteral("Reload to see the latest version, or keep your local changes.");
  const auto& device = state_.remote_modifying_device_name();
  if (!device) return QStringLiteral("This note was modified on another device. ") + advice;
  return QStringLiteral("This note was modified by \"%1\". ").arg(kit::qt_text(*device)) + advice;
}

bool MainWindowAlerts::signed_out_shown() const { return state_.cloud_session_ended(); }

QString MainWindowAlerts::signed_out_message() {
  return QStringLiteral(
      "This device is no longer signed in to Marblewick Cloud, perhaps because you signed out on another device. "
      "Your changes are kept here and sync once you sign in again.");
}

void MainWindowAlerts::signIn() {
  // The alert is closed before the callback runs, so it is not still up when sign-in begins.
  // Without a callback, closing is all that happens.
  closeSignedOut();
  if (sign_in_) sign_in_();
}

void MainWindowAlerts::closeSignedOut() { state_.set_cloud_session_ended(false); }

void MainWindowAlerts::closeError() { state_.set_error_message(std::nullopt); }

void MainWindowAlerts::save_conflict_met(const std::string& note_name) {
  // A note that meets conflicts repeatedly is listed once, by name; the signal is sent either way.
  if (std::ranges::find(conflicted_notes_, note_name) == conflicted_notes_.end()) conflicted_notes_.push_back(note_name);
  emit saveConflictChanged();
}

QString MainWindowAlerts::save_conflict_message() const {
  if (conflicted_notes_.empty()) return {};
  if (conflicted_notes_.size() == 1) {
    return QStringLiteral(
               "Your text in \"%1\" was not saved over a newer version of the note. Both are kept: choose "
               "which to keep in Conflicts.")
        .arg(kit::qt_text(conflicted_notes_.front()));
  }
  // Names are quoted and joined in the order they were met: A and B become "A", "B".
  QString names;
  for (const std::string& name : conflicted_notes_) {
    names += (names.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("\"%1\"").arg(kit::qt_text(name));
  }
  return QStringLiteral(
             "Your text in %1 was not saved over newer versions of those notes. Both sides are kept: choose "
             "which to keep in Conflicts.")
      .arg(names);
}

void MainWindowAlerts::showSaveConflicts() {
  closeSaveConflict();
  if (show_conflicts_) show_conflicts_();
}

void MainWindowAlerts::closeSaveConflict() {
  // Nothing listed means nothing shown, so no signal is sent.
  if (conflicted_notes_.empty()) return;
  conflicted_notes_.clear();
  emit saveConflictChanged();
}

void MainWindowAlerts::viewConflicts() {
  closeSyncError();
  if (show_conflicts_) show_conflicts_();
}

void MainWindowAlerts::retrySync() {
  // Closed first: an error that the retry sets at once would otherwise be cleared with the old
  // one.
  closeSyncError();
  // Started, not awaited: the state reports its own outcome.
  state_.retry_failed_syncs();
}

void MainWindowAlerts::dismissSyncError() { closeSyncError(); }

void MainWindowAlerts::closeSyncError() { state_.set_last_sync_error(std::nullopt); }

void MainWindowAlerts::retryAll() {
  closeSyncFailed();
  state_.retry_all_failed_notes();
}

void MainWindowAlerts::dismissSyncFailed() {
  closeSyncFailed();
  // Not retried, but still marked in the tree as not synced.
  state_.dismiss_permanently_failed_notes();
}

void MainWindowAlerts::closeSyncFailed() { state_.set_show_sync_exhaustion_alert(false); }

void MainWindowAlerts::reload() {
  // Lowering the flag also resets modified_over_edits_ through the constructor's connection. The
  // device name is cleared afterwards, so the alert does not change its wording while still shown.
  closeNoteModified();
  // The id is passed by value, since the selection may change while the reload runs. With no note
  // selected, only the alert is cleared.
  if (const auto& note = state_.selected_note()) run_reload(QPointer<MainWindowAlerts>(this), &state_, note->id);
  state_.set_remote_modifying_device_name(std::nullopt);
}

QCoro::Task<void> MainWindowAlerts::run_reload(QPointer<MainWindowAlerts> self, state::AppState* state,
                                               std::string note_id) {
  co_await state->reload_note_from_server(note_id);
  // This object may have gone during the reload, and the callback that refreshes the editor may
  // not be set.
  if (!self || !self->note_reloaded_) co_return;
  // A note left meanwhile keeps whatever its editor holds.
  if (self->state_.selected_note_id() != note_id) co_return;
  self->note_reloaded_(note_id);
}

void MainWindowAlerts::keepMyChanges() {
  closeNoteModified();
  state_.set_remote_modifying_device_name(std::nullopt);
}

void MainWindowAlerts::closeNoteModified() { state_.set_selected_note_remotely_modified(false); }

bool MainWindowAlerts::remotely_deleted_shown() const { return state_.remotely_deleted_item().has_value(); }

bool MainWindowAlerts::remotely_deleted_keeps_text() const { return state_.remotely_deleted_note_keeps_text(); }

QString MainWindowAlerts::remotely_deleted_message() const {
  const auto& item = state_.remotely_deleted_item();
  if (!item) return {};
  const QString name = kit::qt_text(item->name);
  // Folders are told apart first, so the question of kept text arises only for other items.
  if (item->item_type == "folder") return QStringLiteral("The folder \"%1\" was deleted on another device.").arg(name);
  if (!remotely_deleted_keeps_text()) return QStringLiteral("\"%1\" was deleted on another device.").arg(name);
  return QStringLiteral(
             "\"%1\" was deleted on another device while you were editing it. Your text is kept: save it as a new "
             "note, or discard it.")
      .arg(name);
}

void MainWindowAlerts::saveDeletedAsNew() { (void)save_deleted_as_new(); }

QCoro::Task<void> MainWindowAlerts::save_deleted_as_new() {
  const QPointer<MainWindowAlerts> self(this);
  state::AppState* state = &state_;
  auto saved = co_await state->save_remotely_deleted_note_as_new();
  // Success needs no word here. After a failure the message is written only while this object
  // lives.
  if (!self || saved) co_return;
  state->set_error_message("Failed to save the text as a new note: " +
                           std::string(kit::UserFriendlyError::message(bridge::to_model(saved.error()))));
}

void MainWindowAlerts::discardDeleted() {
  const auto& item = state_.remotely_deleted_item();
  if (!item) return;
  // A note goes through the state's own discard; for a folder, clearing the item is enough to end
  // the alert.
  if (item->item_type == "note") {
    state_.discard_remotely_deleted_note();
  } else {
    state_.set_remotely_deleted_item(std::nullopt);
  }
}

void MainWindowAlerts::closeRemotelyDeleted() {
  // Closing the alert is not a choice to discard: while text is kept the item stays, until the
  // user saves or discards it.
  if (remotely_deleted_keeps_text()) return;
  discardDeleted();
}

void MainWindowAlerts::look_for_recovered_text() {
  if (looked_for_recovered_ || !state_.is_initialized()) return;
  // Set before the search, so it runs once for this object even when it finds nothing; texts kept
  // later are not offered by it.
  looked_for_recovered_ = true;
  // Wherever the last run could keep it.
  for (const fs::path& folder : state_.paths().recovery_places().folders()) {
    std::vector<fs::path> found = recovered_text_files(folder);
    // Each folder's files are sorted among themselves, and the folders follow one another in the
    // order the state gives.
    recovered_.insert(recovered_.end(), found.begin(), found.end());
  }
  if (recovered_.empty()) return;
  alerts_log().info("Unsaved text kept at the last close is offered (kept texts: {})", recovered_.size());
  recovered_shown_ = true;
  emit recoveredChanged();
}

QString MainWindowAlerts::recovered_message() const {
  if (recovered_.empty()) return {};
  if (recovered_.size() == 1) {
    return QStringLiteral(
               "Text that could not be saved when Marblewick last closed is kept in %1. Restore it as a new note?")
        .arg(kit::qt_text(recovered_.front().string()));
  }
  // Each folder is named once, in the order first met: a/x.md, a/y.md and b/z.md read as "3 files
  // in a, b".
  std::vector<std::string> folders;
  for (const fs::path& file : recovered_) {
    const std::string folder = file.parent_path().string();
    if (std::ranges::find(folders, folder) == folders.end()) folders.push_back(folder);
  }
  std::string where;
  for (const std::string& folder : folders) where += (where.empty() ? "" : ", ") + folder;
  // The count fills %1 first and the paths fill %2 last, so a path that itself holds "%1" is not
  // filled in again.
  return QStringLiteral(
             "Text that could not be saved when Marblewick last closed is kept in %1 files in %2. Restore them as "
             "new notes?")
      .arg(recovered_.size())
      .arg(kit::qt_text(where));
}

void MainWindowAlerts::restoreRecovered() { (void)restore_recovered(); }

QCoro::Task<void> MainWindowAlerts::restore_recovered() {
  // The list is taken out before anything starts, so a second call finds no files and cannot make
  // the same notes twice.
  std::vector<fs::path> files = std::move(recovered_);
  recovered_.clear();
  // Signalled after the list is emptied, so whoever reads the message then gets an empty one.
  closeRecovered();
  return run_restore(QPointer<MainWindowAlerts>(this), &state_, std::move(files));
}

void MainWindowAlerts::closeRecovered() {
  if (!recovered_shown_) return;
  recovered_shown_ = false;
  emit recoveredChanged();
}

QCoro::Task<void> MainWindowAlerts::run_restore(QPointer<MainWindowAlerts> self, state::AppState* state,
                                                std::vector<fs::path> files) {
  std::optional<std::string> first_restored;
  std::string failures;
  for (const fs::path& file : files) {
    const auto text = read_whole(file);
    if (!text) {
      // One bad file does not stop the rest. Its line is added to the report, and the file stays
      // on disk.
      failures += "\n" + file.string() + ": it could not be read";
      continue;
    }
    // Copied, and read anew for each file, because the root may change while the loop awaits.
    const auto root = state->root_directory();
    if (!root) {
      failures += "\n" + file.string() + ": the notebook has no root folder";
      continue;
    }
    auto made = co_await bound(self, state->create_note(root->id, recovered_note_name, *text));
    if (!made) {
      failures += "\n" + file.string() + ": " + std::string(kit::UserFriendlyError::message(made.error()));
      continue;
    }
    if (!first_restored) first_restored = made->id;
    // Now a note of its own: the kept copy would only be offered again.
    std::error_code removed;
    // Removed only once the note exists, so a failed creation leaves the text on disk. A failed
    // removal is ignored: the note is already made.
    fs::remove(file, removed);
  }
  // Each entry begins with its own line break, so the list follows straight after the colon.
  if (!failures.empty()) {
    state->set_error_message("Some recovered text could not be restored and stays where it was kept:" + failures);
  }
  // One note is opened at the end, the first that succeeded, rather than each in turn.
  if (first_restored) co_await state->open_note(*first_restored);
}

}  // namespace mw::views::main_window
