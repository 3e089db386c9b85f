/*
 * Keeps one workspace's notes both as models and as rows ready for QML, and changes them through
 * asynchronous calls to the provider. Loading and removing each start a static coroutine that
 * carries a QPointer to the page and its own copies of the ids, so it does not depend on the
 * page's members while it waits. Results come back through the setters, which rebuild the rows
 * with the notes and signal changes. Removals refer to rows just at the start and to ids
 * afterwards.
 */
#include "desktop/views/windows/teams/shared_workspace_detail_controller.hpp"

#include <QQmlEngine>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <expected>
#include <utility>

#include "desktop/state/bound.hpp"
#include "desktop/views/kit/qt_text.hpp"

namespace mw::views::teams {
namespace workspace_detail {

using kit::qt_text;

QVariantMap note_row(const models::Note& note) {
  QVariantMap fields{{QStringLiteral("id"), qt_text(note.id)},
                     {QStringLiteral("name"), qt_text(note.name)},
                     {QStringLiteral("isPinned"), note.is_pinned},
                     {QStringLiteral("isEncrypted"), note.is_encrypted}};
  if (note.alias) fields.insert(QStringLiteral("alias"), qt_text(*note.alias));
  return fields;
}

// A whole row number; anything else names no row.
std::optional<qsizetype> row_number(const QVariant& position) {
  bool ok = false;
  const double value = position.toDouble(&ok);
  // Script numbers can arrive as doubles, so the check is made on one: 2 and 2.0 give row 2, while
  // 1.5, -1 and NaN give none. Infinity needs its own test because floor leaves it unchanged.
  if (!ok || !std::isfinite(value) || value != std::floor(value) || value < 0) return std::nullopt;
  return static_cast<qsizetype>(value);
}

}  // namespace workspace_detail

using workspace_detail::qt_text;

SharedWorkspaceDetailController::SharedWorkspaceDetailController(state::SharedWorkspaceDataProvider& provider,
                                                                 models::SharedWorkspace workspace, QObject* parent)
    : QObject(parent), provider_(provider), workspace_(std::move(workspace)) {}

SharedWorkspaceDetailController* SharedWorkspaceDetailController::for_listed(
    state::SharedWorkspaceDataProvider& provider, const std::vector<models::SharedWorkspace>& listed, const QString& id,
    QObject* owner, QObject* lister) {
  const std::string wanted = id.toStdString();
  const auto found =
      std::ranges::find_if(listed, [&](const models::SharedWorkspace& workspace) { return workspace.id == wanted; });
  if (found == listed.end()) return nullptr;
  // The page gets its own copy of the listed workspace, so a later change to the list does not
  // reach it. With C++ ownership set below, the parent is what deletes it.
  auto* detail = new SharedWorkspaceDetailController(provider, *found, owner != nullptr ? owner : lister);
  // The page it is made for holds it, not the script that asked.
  QQmlEngine::setObjectOwnership(detail, QQmlEngine::CppOwnership);
  return detail;
}

// Finishes at once, so a caller can await a removal with nothing to do like a real one.
QCoro::Task<void> SharedWorkspaceDetailController::nothing() { co_return; }

QString SharedWorkspaceDetailController::title() const { return qt_text(workspace_.name); }
QString SharedWorkspaceDetailController::workspace_id() const { return qt_text(workspace_.id); }

QString SharedWorkspaceDetailController::empty_text() { return QStringLiteral("No notes in this workspace yet."); }
QString SharedWorkspaceDetailController::error_alert_title() { return QStringLiteral("Error"); }

QString SharedWorkspaceDetailController::error_alert_message() const {
  return error_.value_or(QStringLiteral("An unknown error occurred."));
}

// ---- Load ------------------------------------------------------------------

void SharedWorkspaceDetailController::load() { (void)load_task(); }

QCoro::Task<void> SharedWorkspaceDetailController::load_task() {
  // The error stays until a load succeeds.
  set_loading(true);
  // If loads 1 and 2 overlap, the counter stands at 2 and the answer to 1 fails the comparison in
  // load_run, whichever comes first. The loading flag then stays up until 2 answers.
  return load_run(QPointer<SharedWorkspaceDetailController>(this), &provider_, workspace_.id, ++load_generation_);
}

QCoro::Task<void> SharedWorkspaceDetailController::load_run(QPointer<SharedWorkspaceDetailController> self,
                                                            state::SharedWorkspaceDataProvider* provider,
                                                            std::string workspace_id, int generation) {
  auto fetched = co_await provider->fetch_notes_in_shared_workspace(workspace_id);
  // Overtaken by a later load, which alone decides what shows.
  if (!self || generation != self->load_generation_) co_return;
  if (fetched) {
    // Notes and error change while loading is still true, which keeps the error view hidden. Were
    // the flag cleared first, a retry that succeeds with no notes would briefly show the old
    // error.
    self->set_notes(std::move(*fetched));
    self->set_error(std::nullopt);
  } else {
    const bool over_notes = !self->notes_.empty();
    self->set_error(qt_text(fetched.error().description()));
    if (over_notes) self->set_show_error_alert(true);
  }
  self->set_loading(false);
  self->set_has_loaded();
}

// ---- Remove ----------------------------------------------------------------

void SharedWorkspaceDetailController::removeNotes(const QVariantList& positions) { (void)remove_notes_task(positions); }

QCoro::Task<void> SharedWorkspaceDetailController::remove_notes_task(const QVariantList& positions) {
  // The set drops repeats and sorts: with three notes, positions 2, 0, 2, 9 become rows 0 and 2.
  std::set<qsizetype> rows;
  for (const QVariant& position : positions) {
    const auto row = workspace_detail::row_number(position);
    if (row && *row < static_cast<qsizetype>(notes_.size())) rows.insert(*row);
  }
  // By id from here on: the list may be another by the time each is asked.
  std::vector<std::string> note_ids;
  for (const qsizetype row : rows) {
    const std::string& id = notes_[static_cast<std::size_t>(row)].id;
    if (leaving_.insert(id).second) note_ids.push_back(id);
  }
  if (note_ids.empty()) return nothing();
  set_removing_batches(removing_batches_ + 1);
  return remove_run(QPointer<SharedWorkspaceDetailController>(this), &provider_, workspace_.id, std::move(note_ids));
}

QCoro::Task<void> SharedWorkspaceDetailController::remove_run(QPointer<SharedWorkspaceDetailController> self,
                                                              state::SharedWorkspaceDataProvider* provider,
                                                              std::string workspace_id,
                                                              std::vector<std::string> note_ids) {
  // Gone with the page: the provider may be too.
  if (!self) co_return;
  std::set<std::string> removed;
  std::optional<models::MarblewickError> failure;
  for (const std::string& note_id : note_ids) {
    // A failure does not end the batch: if the second of three fails, the first and third still
    // go. The code after the wait uses self untested, so it relies on bound not resuming it once
    // the page is gone.
    auto done = co_await state::bound(self, provider->remove_note_from_shared_workspace(workspace_id, note_id));
    if (done) {
      removed.insert(note_id);
    } else {
      failure = std::move(done.error());
    }
  }
  // Failed ids are freed too, so those notes can be asked for again.
  for (const std::string& note_id : note_ids) self->leaving_.erase(note_id);
  if (!removed.empty()) {
    auto notes = self->notes_;
    // A load may have dropped these notes already; then nothing is erased and the rows are not
    // rebuilt.
    if (std::erase_if(notes, [&](const models::Note& note) { return removed.contains(note.id); }) > 0) {
      self->set_notes(std::move(notes));
    }
  }
  if (failure) {
    self->set_error(qt_text(failure->description()));
    self->set_show_error_alert(true);
  }
  // Comes last, so isRemoving stays true until the list and the error are up to date.
  self->set_removing_batches(self->removing_batches_ - 1);
}

// ---- State -----------------------------------------------------------------

void SharedWorkspaceDetailController::set_notes(std::vector<models::Note> notes) {
  // Rows keep the order of notes_, because remove_notes_task uses a row number as an index into
  // it. Both are complete before the first signal, since handlers may read them at once.
  notes_ = std::move(notes);
  note_rows_.clear();
  note_rows_.reserve(static_cast<qsizetype>(notes_.size()));
  for (const auto& note : notes_) note_rows_.append(workspace_detail::note_row(note));
  emit notesChanged();
  // The error view and the empty text hang on there being notes.
  emit loadStateChanged();
}

void SharedWorkspaceDetailController::set_loading(bool loading) {
  if (loading == is_loading_) return;
  is_loading_ = loading;
  emit loadStateChanged();
}

void SharedWorkspaceDetailController::set_has_loaded() {
  if (has_loaded_) return;
  has_loaded_ = true;
  emit loadStateChanged();
}

void SharedWorkspaceDetailController::set_error(std::optional<QString> error) {
  if (error == error_) return;
  error_ = std::move(error);
  emit loadStateChanged();
}

void SharedWorkspaceDetailController::set_show_error_alert(bool shown) {
  if (shown == show_error_alert_) return;
  show_error_alert_ = shown;
  emit showErrorAlertChanged();
}

void SharedWorkspaceDetailController::dismissErrorAlert() { set_show_error_alert(false); }

void SharedWorkspaceDetailController::set_removing_batches(int batches) {
  const bool was_removing = is_removing();
  removing_batches_ = batches;
  // Going from 1 batch to 2 is silent; the steps 0 to 1 and 1 to 0 are what change is_removing.
  if (is_removing() != was_removing) emit removingChanged();
}

}  // namespace mw::views::teams
