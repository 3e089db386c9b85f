/*
 * Drives the conflict list, the keep confirmation, the detail sheet and the merge editor over one
 * data provider. A button's call ends in ask(), which stores a pending choice, or in a merge;
 * confirm_task() and save_merge_task() check the state, mark the row resolving and only then start
 * a coroutine. The coroutines are static and take a QPointer and their own copies of the
 * arguments, because the controller, the sheet or the row may be gone by the time the provider
 * answers. Success goes through resolved(), which clears whatever still shows that conflict, and
 * failure through fail(). The set_ functions change a field and emit its signal together.
 */
#include "desktop/views/windows/conflicts/conflicts_controller.hpp"

#include <algorithm>
#include <utility>

#include "desktop/services/notes/note_support.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/windows/conflicts/conflict_texts.hpp"

namespace mw::views::conflicts {

using state::bound;

namespace conflicts_controller {

using kit::qt_text;

// A missing text and an empty one both become an empty string, so the title's fallback to the id
// covers both.
QString optional_text(const std::optional<std::string>& text) { return text ? qt_text(*text) : QString(); }

// A side as the editor shows the note: without the metadata block the user
// need not see, which the merge's save puts back.
std::string shown_side(const std::string& stored) { return services::notes::display_form(stored).display; }

// Both contents pass through shown_side(), so the sheet and the editor get the same text that
// save_merge_task() later compares with what was typed.
QVariantMap sides_of(const models::ConflictInfo& conflict) {
  return {
      {QStringLiteral("conflictId"), qt_text(conflict.id)},
      {QStringLiteral("noteId"), qt_text(conflict.note_id)},
      {QStringLiteral("noteName"), optional_text(conflict.note_name)},
      {QStringLiteral("localVersion"), QVariant::fromValue<qint64>(conflict.local_version)},
      {QStringLiteral("remoteVersion"), QVariant::fromValue<qint64>(conflict.remote_version)},
      {QStringLiteral("localContent"), qt_text(shown_side(conflict.local_content))},
      {QStringLiteral("remoteContent"), qt_text(shown_side(conflict.remote_content))},
  };
}

}  // namespace conflicts_controller

using conflicts_controller::qt_text;

// ---- Rows ------------------------------------------------------------------

ConflictRows::ConflictRows(QObject* parent) : QAbstractListModel(parent) {}

int ConflictRows::rowCount(const QModelIndex& parent) const {
  // The list is flat: a valid parent is a row, and rows have no children.
  return parent.isValid() ? 0 : static_cast<int>(conflicts_.size());
}

QVariant ConflictRows::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= conflicts_.size()) return {};
  const models::ConflictInfo& conflict = conflicts_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case ConflictIdRole:
      return qt_text(conflict.id);
    case NoteIdRole:
      return qt_text(conflict.note_id);
    case NoteNameRole:
      return conflicts_controller::optional_text(conflict.note_name);
    case LocalVersionRole:
      return QVariant::fromValue<qint64>(conflict.local_version);
    case RemoteVersionRole:
      return QVariant::fromValue<qint64>(conflict.remote_version);
    case ResolvingRole:
      // The mark lives in a set beside the rows, keyed by id, so it is looked up here and not read
      // from the conflict.
      return resolving_.contains(conflict.id);
    case Qt::DisplayRole:
      return conflict_title(conflicts_controller::optional_text(conflict.note_name), qt_text(conflict.note_id));
    default:
      return {};
  }
}

// Replaces the base class's names, so a QML delegate can reach by name just these roles; the
// display title is left to callers that ask for Qt::DisplayRole.
QHash<int, QByteArray> ConflictRows::roleNames() const {
  return {
      {ConflictIdRole, "conflictId"},       {NoteIdRole, "noteId"},
      {NoteNameRole, "noteName"},           {LocalVersionRole, "localVersion"},
      {RemoteVersionRole, "remoteVersion"}, {ResolvingRole, "resolving"},
  };
}

// Gives the first row with the id, or null. The pointer leads into the vector, so it must not be
// used after reset() or remove().
const models::ConflictInfo* ConflictRows::find(const std::string& id) const {
  const auto found = std::ranges::find(conflicts_, id, &models::ConflictInfo::id);
  return found == conflicts_.end() ? nullptr : &*found;
}

void ConflictRows::reset(std::vector<models::ConflictInfo> conflicts) {
  // The same list keeps its rows, and a row under the pointer its hover.
  if (conflicts == conflicts_) return;
  // Compared before the move below, which takes the new list's contents. The resolving marks are
  // left alone by a reset, so a row whose keep is still running stays off after a reload.
  const bool count_changes = conflicts.size() != conflicts_.size();
  beginResetModel();
  conflicts_ = std::move(conflicts);
  endResetModel();
  if (count_changes) emit countChanged();
}

void ConflictRows::remove(const std::string& id) {
  bool removed = false;
  // Runs from the end so that an erase does not shift rows still to be visited: with ids a, b, a,
  // removing a takes row 2 and then row 0. The caller's `id` must not refer to a string inside the
  // list, since erasing moves entries over it.
  for (std::size_t row = conflicts_.size(); row-- > 0;) {
    if (conflicts_[row].id != id) continue;
    beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
    conflicts_.erase(conflicts_.begin() + static_cast<std::ptrdiff_t>(row));
    endRemoveRows();
    removed = true;
  }
  // Done even when no row matched, because a reload may have dropped the row while its resolution
  // ran.
  resolving_.erase(id);
  if (removed) emit countChanged();
}

void ConflictRows::set_resolving(const std::string& id, bool resolving) {
  // An unchanged mark emits nothing. The set decides, not the rows, so an id without a row can be
  // marked too.
  if (resolving_.contains(id) == resolving) return;
  if (resolving) {
    resolving_.insert(id);
  } else {
    resolving_.erase(id);
  }
  for (std::size_t row = 0; row < conflicts_.size(); ++row) {
    if (conflicts_[row].id != id) continue;
    const QModelIndex changed = index(static_cast<int>(row));
    emit dataChanged(changed, changed, {ResolvingRole});
  }
}

// ---- Controller ------------------------------------------------------------

ConflictsController::ConflictsController(state::ConflictDataProvider& provider, Action on_dismiss,
                                         Action on_conflict_resolved, sheets::NoteInfoDates dates, QObject* parent)
    : QObject(parent),
      provider_(provider),
      on_dismiss_(std::move(on_dismiss)),
      on_conflict_resolved_(std::move(on_conflict_resolved)),
      dates_(std::move(dates)) {}

ConflictsController::~ConflictsController() = default;

QString ConflictsController::title() const { return QStringLiteral("Sync Conflicts"); }

// Built from the values copied when the question was asked, so a reload behind the open
// confirmation does not alter its sentence.
QString ConflictsController::confirmation_message() const {
  if (!pending_) return {};
  return keep_message(pending_->choice, pending_->local_version, pending_->remote_version, pending_->remote_by);
}

QString ConflictsController::confirmation_button() const {
  return pending_ ? keep_button(pending_->choice) : QString();
}

QVariantMap ConflictsController::detail() const {
  if (!detail_) return {};
  QVariantMap shown = conflicts_controller::sides_of(*detail_);
  shown.insert(QStringLiteral("detected"), QStringLiteral("Detected ") + qt_text(dates_.format(detail_->created_at)));
  return shown;
}

QVariantMap ConflictsController::merge() const {
  return merge_ ? conflicts_controller::sides_of(*merge_) : QVariantMap();
}

void ConflictsController::set_merge_text(const QString& text) {
  // A view that writes back the text it was just told about stops here, so the property and the
  // editor cannot signal each other endlessly.
  if (text == merge_text_) return;
  merge_text_ = text;
  emit mergeTextChanged();
}

// ---- Load ------------------------------------------------------------------

void ConflictsController::load() { (void)load_task(); }

// An ordinary function, not a coroutine: the old error is cleared and the generation raised within
// the call itself, before the fetch is started.
QCoro::Task<void> ConflictsController::load_task() {
  set_error(std::nullopt);
  return load_run(QPointer<ConflictsController>(this), &provider_, ++load_generation_);
}

QCoro::Task<void> ConflictsController::load_run(QPointer<ConflictsController> self,
                                                state::ConflictDataProvider* provider, int generation) {
  auto conflicts = co_await provider->fetch_unresolved_conflicts();
  // Two quick loads run as generations 1 and 2; the answer to the first finds 1 != 2 and leaves
  // everything as it is, whichever arrives first. The pointer is tested before the generation is
  // read through it.
  if (!self || generation != self->load_generation_) co_return;
  if (!conflicts) {
    // The rows are not cleared, so an earlier list is still there when a retry removes the error.
    self->set_error(qt_text(kit::UserFriendlyError::message(conflicts.error())));
    self->set_has_loaded();
    co_return;
  }
  // Filtered before reset() compares the lists: if a was resolved and a late answer still holds a
  // and b, what remains is b alone, equal to the present rows, and nothing is redrawn.
  std::erase_if(*conflicts,
                [&](const models::ConflictInfo& conflict) { return self->resolved_ids_.contains(conflict.id); });
  self->rows_.reset(std::move(*conflicts));
  self->set_has_loaded();
}

// ---- Keep ------------------------------------------------------------------

void ConflictsController::keepLocal(const QString& id) { ask(id.toStdString(), models::ConflictResolution::keepLocal); }

void ConflictsController::keepRemote(const QString& id) {
  ask(id.toStdString(), models::ConflictResolution::keepRemote);
}

// Copies everything the confirmation needs, so it does not depend on the row staying in the list.
// A second question replaces the first.
void ConflictsController::ask(const std::string& id, models::ConflictResolution choice) {
  const models::ConflictInfo* conflict = rows_.find(id);
  if (conflict == nullptr || rows_.is_resolving(id)) return;
  set_pending(Pending{id, choice, conflict->local_version, conflict->remote_version,
                      written_by(conflict->local_device_id, conflict->remote_device_id)});
}

void ConflictsController::cancelConfirmation() { set_pending(std::nullopt); }

void ConflictsController::confirm() { (void)confirm_task(); }

QCoro::Task<void> ConflictsController::confirm_task() {
  // With a null controller resolve_run() returns at its first line, which gives callers a finished
  // task to await when there is nothing to do.
  if (!pending_) return resolve_run(QPointer<ConflictsController>(), nullptr, {}, {});
  // Moving out of the optional leaves it engaged, so the set_pending() below still sees a value to
  // clear and emits. Clearing it before the request starts means a second confirm finds nothing
  // pending.
  Pending pending = std::move(*pending_);
  set_pending(std::nullopt);
  // Checked again, since between the question and the answer a reload may have dropped the row or
  // a merge save may have marked it.
  if (rows_.find(pending.id) == nullptr || rows_.is_resolving(pending.id)) {
    return resolve_run(QPointer<ConflictsController>(), nullptr, {}, {});
  }
  rows_.set_resolving(pending.id, true);
  return resolve_run(QPointer<ConflictsController>(this), &provider_, std::move(pending.id), pending.choice);
}

QCoro::Task<void> ConflictsController::resolve_run(QPointer<ConflictsController> self,
                                                   state::ConflictDataProvider* provider, std::string id,
                                                   models::ConflictResolution choice) {
  // Must stay ahead of any use of `provider`, which is null in the same calls.
  if (!self) co_return;
  auto done = co_await bound(self, provider->resolve_conflict(id, choice));
  if (!done) {
    // The confirmation was cleared when it was accepted, so trying again means asking again from
    // the row.
    self->rows_.set_resolving(id, false);
    self->fail(done.error());
    co_return;
  }
  self->resolved(id);
}

// ---- Detail ----------------------------------------------------------------

void ConflictsController::showDetails(const QString& id) {
  const models::ConflictInfo* conflict = rows_.find(id.toStdString());
  if (conflict == nullptr || rows_.is_resolving(conflict->id)) return;
  // Passed by value: the sheet keeps its own copy and outlives a reset of the rows.
  set_detail(*conflict);
}

void ConflictsController::detailKeepLocal() {
  if (!detail_) return;
  // A copy, because closing the sheet destroys the conflict that holds the id. The sheet closes
  // first, so that the confirmation does not open over it.
  const std::string id = detail_->id;
  set_detail(std::nullopt);
  ask(id, models::ConflictResolution::keepLocal);
}

void ConflictsController::detailKeepRemote() {
  if (!detail_) return;
  const std::string id = detail_->id;
  set_detail(std::nullopt);
  ask(id, models::ConflictResolution::keepRemote);
}

void ConflictsController::detailMerge() {
  if (!detail_) return;
  // The conflict is taken out whole, since the sheet closes before the provider is asked. The
  // moved-from optional still holds a value, so set_detail() emits the change.
  models::ConflictInfo conflict = std::move(*detail_);
  set_detail(std::nullopt);
  if (rows_.find(conflict.id) == nullptr || rows_.is_resolving(conflict.id)) return;
  (void)open_merge(QPointer<ConflictsController>(this), &provider_, std::move(conflict));
}

// The sides are shown only once the merge may be made: a sealed note's
// wait while the vault is locked, and no ciphertext offered as a text.
QCoro::Task<void> ConflictsController::open_merge(QPointer<ConflictsController> self,
                                                  state::ConflictDataProvider* provider,
                                                  models::ConflictInfo conflict) {
  auto allowed = co_await bound(self, provider->may_merge(conflict.id));
  // The controller may have been destroyed during the wait, so this comes before either outcome
  // touches it.
  if (!self) co_return;
  if (!allowed) {
    self->fail(allowed.error());
    co_return;
  }
  self->set_merge(std::move(conflict));
}

void ConflictsController::closeDetail() { set_detail(std::nullopt); }

// ---- Merge -----------------------------------------------------------------

void ConflictsController::saveMerge(const QString& text) { (void)save_merge_task(text); }

QCoro::Task<void> ConflictsController::save_merge_task(const QString& text) {
  // Stops a second save while one runs; merge_run() with a null controller returns at once.
  if (!merge_ || merge_saving_) return merge_run(QPointer<ConflictsController>(), nullptr, {}, {});
  // Stored before the branches, so the typed text is kept whichever of them is taken.
  set_merge_text(text);
  const std::string typed = text.toStdString();
  // A text that is one side exactly is that side kept: asked as such.
  if (typed == conflicts_controller::shown_side(merge_->local_content)) {
    // Saving the untouched editor lands here, as it starts on the local text. The editor stays
    // open under the confirmation: a confirmed keep closes it through resolved(), a cancelled one
    // leaves it. If both sides read alike, the local one is asked for.
    ask(merge_->id, models::ConflictResolution::keepLocal);
    return merge_run(QPointer<ConflictsController>(), nullptr, {}, {});
  }
  if (typed == conflicts_controller::shown_side(merge_->remote_content)) {
    ask(merge_->id, models::ConflictResolution::keepRemote);
    return merge_run(QPointer<ConflictsController>(), nullptr, {}, {});
  }
  // A keep of the same conflict may already be running from its row; nothing is sent then. The two
  // branches above leave this check to ask().
  if (rows_.is_resolving(merge_->id)) return merge_run(QPointer<ConflictsController>(), nullptr, {}, {});
  set_merge_saving(true);
  rows_.set_resolving(merge_->id, true);
  // The id and the text go as copies, because the editor's conflict may be cleared before the
  // coroutine is done with them.
  return merge_run(QPointer<ConflictsController>(this), &provider_, merge_->id, typed);
}

QCoro::Task<void> ConflictsController::merge_run(QPointer<ConflictsController> self,
                                                 state::ConflictDataProvider* provider, std::string id,
                                                 std::string text) {
  if (!self) co_return;
  auto saved = co_await bound(self, provider->save_merged_content(id, std::move(text)));
  // Cleared on either outcome; after a failure the editor could otherwise neither save again nor
  // close.
  self->set_merge_saving(false);
  if (!saved) {
    // The editor stays open with what was typed.
    self->rows_.set_resolving(id, false);
    self->fail(saved.error());
    co_return;
  }
  self->resolved(id);
}

void ConflictsController::closeMerge() {
  // Closing now would leave a failed save without an editor to show its text. resolved() closes
  // through set_merge() and so is not held back here.
  if (merge_saving_) return;
  set_merge(std::nullopt);
}

// ---- Outcomes --------------------------------------------------------------

void ConflictsController::resolved(const std::string& id) {
  // The note id is copied first because remove() below destroys the row. If a reload already
  // dropped it, noteResolved is not emitted, but the callback still runs. `id` must be the
  // caller's own string, not one inside the pending choice, sheet, editor or rows cleared here.
  const models::ConflictInfo* row = rows_.find(id);
  const QString note_id = row != nullptr ? QString::fromStdString(row->note_id) : QString();
  // Recorded before any signal goes out, so a list that arrives from here on is filtered.
  resolved_ids_.insert(id);
  // Each view is closed only if it shows this id; a question or an editor for another conflict
  // stays as it is.
  if (pending_ && pending_->id == id) set_pending(std::nullopt);
  if (detail_ && detail_->id == id) set_detail(std::nullopt);
  if (merge_ && merge_->id == id) set_merge(std::nullopt);
  rows_.remove(id);
  // Comes after the clearing, so listeners find the row already gone.
  if (!note_id.isEmpty()) emit noteResolved(note_id);
  if (on_conflict_resolved_) on_conflict_resolved_();
}

void ConflictsController::fail(const models::MarblewickError& error) {
  // There is one slot, so a later failure replaces an earlier one. The signal goes out even for
  // the same sentence, unlike in set_error().
  failure_ = qt_text(kit::UserFriendlyError::message(error));
  emit failureChanged();
}

void ConflictsController::dismissFailure() {
  if (!failure_) return;
  failure_.reset();
  emit failureChanged();
}

void ConflictsController::dismiss() {
  // A list still on its way belongs to this showing, not the next.
  ++load_generation_;
  // Keeps and merges under way do not read the generation, so they still finish and report after a
  // dismissal.
  if (on_dismiss_) on_dismiss_();
}

void ConflictsController::set_has_loaded() {
  // Goes from false to true once and never back, so later loads do not bring the loading view
  // back.
  if (has_loaded_) return;
  has_loaded_ = true;
  emit hasLoadedChanged();
}

void ConflictsController::set_error(std::optional<QString> error) {
  if (error == error_) return;
  error_ = std::move(error);
  emit errorChanged();
}

void ConflictsController::set_pending(std::optional<Pending> pending) {
  // Only clearing what is already clear is silent; a new question emits even if it equals the old
  // one.
  if (!pending && !pending_) return;
  pending_ = std::move(pending);
  emit confirmationChanged();
}

void ConflictsController::set_detail(std::optional<models::ConflictInfo> conflict) {
  if (!conflict && !detail_) return;
  detail_ = std::move(conflict);
  emit detailChanged();
}

void ConflictsController::set_merge(std::optional<models::ConflictInfo> conflict) {
  if (!conflict && !merge_) return;
  const bool opens = conflict.has_value();
  // Must come before the move below, which empties `conflict`. The text is also in place before
  // mergeChanged, so a view that seeds itself on that signal reads the new one. Closing leaves the
  // last text stored.
  if (opens) set_merge_text(qt_text(conflicts_controller::shown_side(conflict->local_content)));
  merge_ = std::move(conflict);
  // Opening the same conflict twice gives 1 and then 2, so the view can tell a fresh opening from
  // a mere change; closing does not count.
  if (opens) ++merge_generation_;
  emit mergeChanged();
}

void ConflictsController::set_merge_saving(bool saving) {
  if (saving == merge_saving_) return;
  merge_saving_ = saving;
  emit mergeSavingChanged();
}

}  // namespace mw::views::conflicts
