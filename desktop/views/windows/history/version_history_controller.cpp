/*
 * Actions that need the provider change the visible state at once, then start a static coroutine
 * that works on its own copies and a QPointer to the controller. The load and diff coroutines
 * carry a generation number and touch the state only if it is still the current one, so the newest
 * request wins over slower, older ones. Signals announce the changes, and the QVariantList getters
 * give QML the rows and diff lines. A restore goes from askRestore through confirmRestore to
 * finish_restore or fail_restore, and uses the note version stored by the load that filled the
 * list.
 */
#include "desktop/views/windows/history/version_history_controller.hpp"

#include <QLocale>
#include <QVariantMap>

#include <algorithm>
#include <limits>
#include <type_traits>
#include <utility>

#include "desktop/state/bound.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/windows/history/diff_parse.hpp"

namespace mw::views::history {

using state::bound;

namespace version_history {

using kit::qt_text;

QString sentence(const models::MarblewickError& error) { return qt_text(kit::UserFriendlyError::message(error)); }

// Counts and version numbers far past an int are shown at its largest.
template <class Number>
int shown_number(Number value) {
  if constexpr (std::is_signed_v<Number>) {
    // Must come before the cast below: -1 as an unsigned 64-bit number would be huge and show as
    // the largest int instead of 0.
    if (value < 0) return 0;
  }
  // For example, 3000000000 gives 2147483647, and 12 stays 12.
  return static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(value), std::numeric_limits<int>::max()));
}

QString size_text(std::uint64_t size) {
  // An empty text lets the row leave the size out instead of showing zero bytes.
  if (size == 0) return {};
  // SI units count in thousands with one decimal, so 1500 reads "1.5 kB" in an English locale. The
  // size is capped first because one above the qint64 range would turn negative.
  return QLocale().formattedDataSize(
      static_cast<qint64>(std::min<std::uint64_t>(size, std::numeric_limits<qint64>::max())), 1,
      QLocale::DataSizeSIFormat);
}

QString type_name(DiffLineType type) {
  switch (type) {
    case DiffLineType::addition:
      return QStringLiteral("addition");
    case DiffLineType::deletion:
      return QStringLiteral("deletion");
    case DiffLineType::unchanged:
      break;
  }
  return QStringLiteral("unchanged");
}

// Keeps the order of the text. "+a\n-b\n" gives three entries: addition "a", deletion "b" and an
// unchanged empty line after the final line feed.
QVariantList line_entries(std::string_view diff) {
  QVariantList entries;
  for (const DiffLine& line : parse_diff_lines(diff)) {
    entries.append(QVariantMap{{QStringLiteral("type"), type_name(line.type)},
                               {QStringLiteral("content"), qt_text(line.content)}});
  }
  return entries;
}

}  // namespace version_history

using version_history::qt_text;

VersionHistoryController::VersionHistoryController(const models::Note& note, state::VersionDataProvider& provider,
                                                   RestoreAction on_restore, Action on_dismiss,
                                                   sheets::NoteInfoDates row_dates, QObject* parent)
    : QObject(parent),
      note_id_(note.id),
      provider_(&provider),
      on_restore_(std::move(on_restore)),
      on_dismiss_(std::move(on_dismiss)),
      row_dates_(std::move(row_dates)) {}

QString VersionHistoryController::note_id() const { return qt_text(note_id_); }

// Builds the whole list anew at each read. "diffable" has to agree with start_diff, which asks
// nothing for version 1: 1 gives false, 2 gives true.
QVariantList VersionHistoryController::version_rows() const {
  QVariantList rows;
  rows.reserve(static_cast<qsizetype>(versions_.size()));
  for (const models::NoteVersionInfo& version : versions_) {
    rows.append(QVariantMap{
        {QStringLiteral("versionId"), qt_text(version.id)},
        {QStringLiteral("versionNumber"), version_history::shown_number(version.version_number)},
        {QStringLiteral("sizeText"), version_history::size_text(version.content_size)},
        {QStringLiteral("dateText"), qt_text(row_dates_.format(version.created_at))},
        {QStringLiteral("diffable"), version.version_number >= 2},
    });
  }
  return rows;
}

// The pointer leads into versions_, so it is good only until the next load replaces or clears the
// list. Code that needs the version for longer copies it, as askRestore does.
const models::NoteVersionInfo* VersionHistoryController::find(const std::string& id) const {
  const auto found = std::ranges::find(versions_, id, &models::NoteVersionInfo::id);
  return found == versions_.end() ? nullptr : &*found;
}

// Null both when nothing is selected and when the list no longer holds the selected id; load_run
// uses the second case to drop a stale selection.
const models::NoteVersionInfo* VersionHistoryController::selected() const {
  return selected_id_ ? find(*selected_id_) : nullptr;
}

QString VersionHistoryController::selected_version_id() const {
  return selected_id_ ? qt_text(*selected_id_) : QString();
}

int VersionHistoryController::selected_version_number() const {
  const models::NoteVersionInfo* version = selected();
  return version ? version_history::shown_number(version->version_number) : 0;
}

int VersionHistoryController::diff_from_version() const {
  return diff_ ? version_history::shown_number(diff_->from_version) : 0;
}
int VersionHistoryController::diff_to_version() const {
  return diff_ ? version_history::shown_number(diff_->to_version) : 0;
}
int VersionHistoryController::diff_additions() const {
  return diff_ ? version_history::shown_number(diff_->additions) : 0;
}
int VersionHistoryController::diff_deletions() const {
  return diff_ ? version_history::shown_number(diff_->deletions) : 0;
}

// An already finished task, for the callers that return a task but find nothing to do.
QCoro::Task<void> VersionHistoryController::nothing() { co_return; }

// ---- Load ------------------------------------------------------------------

void VersionHistoryController::load() { (void)load_task(); }

QCoro::Task<void> VersionHistoryController::load_task() {
  set_error(std::nullopt);
  set_selected(std::nullopt);
  // Also raises the diff generation, so changes still on their way for the old selection are not
  // shown after the reload.
  clear_diff();
  set_diff_pane(false);
  set_loading(true);
  // The number is raised before it is passed, so this run matches the member until another load
  // starts. With two loads running, the first holds 1 while the member is 2, and it leaves without
  // touching the list or the loading flag.
  return load_run(QPointer<VersionHistoryController>(this), provider_, note_id_, ++load_generation_);
}

QCoro::Task<void> VersionHistoryController::load_run(QPointer<VersionHistoryController> self,
                                                     state::VersionDataProvider* provider, std::string note_id,
                                                     int generation) {
  auto listed = co_await provider->fetch_versions(note_id);
  // The controller may have been destroyed during the wait, so the pointer is tested before the
  // generation is read through it. The same test follows the second wait.
  if (!self || generation != self->load_generation_) co_return;
  // The note's version as the list was read: a restore is written over it.
  std::optional<state::ProviderResult<std::int64_t>> current;
  if (listed) {
    current = co_await provider->fetch_note_version(std::move(note_id));
    if (!self || generation != self->load_generation_) co_return;
    // A failed version read makes the whole load fail, since a restore could not tell which note
    // version it may replace. It also means that `current` holds a value whenever `listed` does,
    // which the double dereference below relies on.
    if (!*current) listed = std::unexpected(current->error());
  }
  self->set_loading(false);
  if (listed) {
    self->versions_ = std::move(*listed);
    self->listed_note_version_ = **current;
  } else {
    // No old rows stay behind the error, so nothing can be selected or restored from a list that
    // failed to reload.
    self->versions_.clear();
    self->set_error(version_history::sentence(listed.error()));
  }
  emit self->versionsChanged();
  // A row picked from the list shown while this one loaded may be gone.
  if (self->selected_id_ && self->selected() == nullptr) {
    self->set_selected(std::nullopt);
    self->clear_diff();
    self->set_diff_pane(false);
  }
  self->set_has_loaded();
}

// ---- Selection and changes -------------------------------------------------

void VersionHistoryController::select(const QString& version_id) { (void)select_task(version_id); }

QCoro::Task<void> VersionHistoryController::select_task(const QString& version_id) {
  // This is a plain function, not a coroutine: the id is copied here and handed on by value, so
  // the caller's string need not outlive the call.
  const std::string id = version_id.toStdString();
  if (find(id) == nullptr) return nothing();
  set_selected(id);
  // Runs even when the same row is picked again, which asks for its changes anew.
  return start_diff();
}

void VersionHistoryController::showDiff(const QString& version_id) {
  // select_task ignores an unknown id without telling, so the check is repeated here to keep the
  // pane from opening for it.
  if (find(version_id.toStdString()) == nullptr) return;
  (void)select_task(version_id);
  set_diff_pane(true);
}

void VersionHistoryController::hideDiff() {
  set_diff_pane(false);
  clear_diff();
}

void VersionHistoryController::retryDiff() { (void)retry_diff_task(); }

QCoro::Task<void> VersionHistoryController::retry_diff_task() { return start_diff(); }

QCoro::Task<void> VersionHistoryController::start_diff() {
  // Comes first so that the generation passed to diff_run below is the raised one, and so that a
  // version without changes does not keep those of the last one.
  clear_diff();
  const models::NoteVersionInfo* version = selected();
  // The first version has nothing before it to compare with.
  if (version == nullptr || version->version_number <= 1) return nothing();
  loading_diff_ = true;
  emit diffChanged();
  return diff_run(QPointer<VersionHistoryController>(this), provider_, note_id_, version->id, diff_generation_);
}

QCoro::Task<void> VersionHistoryController::diff_run(QPointer<VersionHistoryController> self,
                                                     state::VersionDataProvider* provider, std::string note_id,
                                                     std::string version_id, int generation) {
  auto answer = co_await provider->fetch_diff(version_id, std::move(note_id));
  // The generation tells two requests for the same version apart, which the id alone cannot do.
  if (!self || generation != self->diff_generation_ || self->selected_id_ != version_id) co_return;
  self->loading_diff_ = false;
  if (!answer) {
    self->diff_error_ = version_history::sentence(answer.error());
  } else if (answer->has_value()) {
    // The lines are read from the answer before the next statement moves it away.
    self->diff_lines_ = version_history::line_entries((*answer)->diff);
    self->diff_ = std::move(**answer);
  }
  emit self->diffChanged();
}

void VersionHistoryController::clear_diff() {
  // Raised before the early return, so an awaited answer is dropped even when there is nothing to
  // clear and no signal to send.
  ++diff_generation_;
  if (!loading_diff_ && !diff_error_ && !diff_) return;
  loading_diff_ = false;
  diff_error_.reset();
  diff_.reset();
  diff_lines_.clear();
  emit diffChanged();
}

// ---- Restore ---------------------------------------------------------------

void VersionHistoryController::askRestore(const QString& version_id) {
  if (restoring_) return;
  const models::NoteVersionInfo* version = find(version_id.toStdString());
  if (version == nullptr) return;
  // A copy, because a load may replace the list while the question is open.
  to_restore_ = *version;
  (void)select_task(version_id);
  emit restoreConfirmationChanged();
}

void VersionHistoryController::cancelRestore() {
  if (!to_restore_) return;
  to_restore_.reset();
  emit restoreConfirmationChanged();
}

// Uses the same formatter as the rows, so the question names the date the user saw in the list.
QString VersionHistoryController::restore_message() const {
  if (!to_restore_) return {};
  return QStringLiteral("This will replace the current note content with the version from %1.")
      .arg(qt_text(row_dates_.format(to_restore_->created_at)));
}

void VersionHistoryController::confirmRestore() { (void)confirm_restore_task(); }

QCoro::Task<void> VersionHistoryController::confirm_restore_task() {
  if (!to_restore_ || restoring_) return nothing();
  // Taking the version out closes the question and makes a second confirm find nothing to restore.
  const models::NoteVersionInfo version = *std::exchange(to_restore_, std::nullopt);
  emit restoreConfirmationChanged();
  // The note as it was when the list was read: one that moved on since is
  // not overwritten.
  const std::int64_t expected = listed_note_version_;
  set_restoring(true);
  return restore_run(QPointer<VersionHistoryController>(this), provider_, note_id_, version.version_number, expected);
}

QCoro::Task<void> VersionHistoryController::restore_run(QPointer<VersionHistoryController> self,
                                                        state::VersionDataProvider* provider, std::string note_id,
                                                        std::int64_t version_number, std::int64_t expected_version) {
  auto restored = co_await bound(self, provider->restore_version(std::move(note_id), version_number, expected_version));
  if (!restored) {
    self->fail_restore(restored.error());
    co_return;
  }
  self->finish_restore(std::move(*restored));
}

// The callbacks are copied to locals, and no member is used once the first has run, because the
// controller may be gone by then. For the same reason the restoring flag is cleared first. The
// host gets the note before it is asked to close.
void VersionHistoryController::finish_restore(models::Note note) {
  set_restoring(false);
  // The host may close the window, and this with it, in either.
  const RestoreAction on_restore = on_restore_;
  const Action on_dismiss = on_dismiss_;
  if (on_restore) on_restore(std::move(note));
  if (on_dismiss) on_dismiss();
}

void VersionHistoryController::fail_restore(const models::MarblewickError& error) {
  set_restoring(false);
  // The list no longer ends at the note's newest version.
  reload_after_failure_ = error.kind == models::MarblewickErrorKind::conflictDetected;
  restore_failure_ = version_history::sentence(error);
  emit restoreFailureChanged();
}

void VersionHistoryController::dismissRestoreFailure() {
  if (!restore_failure_) return;
  restore_failure_.reset();
  emit restoreFailureChanged();
  // The flag is cleared as it is read, so one conflict causes one reload; other failures leave the
  // list and selection alone.
  if (std::exchange(reload_after_failure_, false)) load();
}

void VersionHistoryController::dismiss() {
  if (on_dismiss_) on_dismiss_();
}

// ---- State -----------------------------------------------------------------

void VersionHistoryController::set_selected(std::optional<std::string> id) {
  // The setters here signal only real changes, and store the value before the signal so that
  // handlers read the new one.
  if (id == selected_id_) return;
  selected_id_ = std::move(id);
  emit selectionChanged();
}

void VersionHistoryController::set_diff_pane(bool shown) {
  if (shown == shows_diff_pane_) return;
  shows_diff_pane_ = shown;
  emit diffPaneChanged();
}

void VersionHistoryController::set_has_loaded() {
  // Goes from false to true once and is not reset by later loads, which show through loading_
  // instead.
  if (has_loaded_) return;
  has_loaded_ = true;
  emit hasLoadedChanged();
}

void VersionHistoryController::set_loading(bool loading) {
  if (loading == loading_) return;
  loading_ = loading;
  emit loadingChanged();
}

void VersionHistoryController::set_error(std::optional<QString> error) {
  // load_task clears the error first, so a retry that fails with the same sentence still signals
  // twice.
  if (error == error_) return;
  error_ = std::move(error);
  emit errorChanged();
}

void VersionHistoryController::set_restoring(bool restoring) {
  if (restoring == restoring_) return;
  restoring_ = restoring;
  emit restoringChanged();
}

}  // namespace mw::views::history
