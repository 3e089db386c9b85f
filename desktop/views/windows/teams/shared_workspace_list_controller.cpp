/*
 * Holds a team's shared workspaces for a list screen and loads, adds and deletes them through the
 * provider. Deleting takes two steps: askDelete turns rows into pending ids and names, then
 * confirmDelete sends them as one batch, whose results batch_done applies together. Creating runs
 * in a child sheet controller that reports back through two callbacks. Loads and sheets are
 * numbered so that late answers from older ones are ignored. Loading and deleting share one error
 * text, but here a failed load leaves the alert closed and a failed deletion opens it.
 */
#include "desktop/views/windows/teams/shared_workspace_list_controller.hpp"

#include <algorithm>
#include <utility>

#include "desktop/state/bound.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/windows/teams/shared_workspace_detail_controller.hpp"
#include "desktop/views/windows/teams/workspace_rows.hpp"

namespace mw::views::teams {

using state::bound;

using kit::qt_text;

SharedWorkspaceListController::SharedWorkspaceListController(state::SharedWorkspaceDataProvider& provider,
                                                             models::Team team, QObject* parent)
    : QObject(parent), provider_(provider), team_(std::move(team)) {}

QCoro::Task<void> SharedWorkspaceListController::nothing() { co_return; }

QString SharedWorkspaceListController::title() { return QStringLiteral("Workspaces"); }
QString SharedWorkspaceListController::team_id() const { return qt_text(team_.id); }

QString SharedWorkspaceListController::empty_text() {
  return QStringLiteral("No shared workspaces yet. Create one to start sharing notes with your team.");
}

QString SharedWorkspaceListController::error_alert_title() { return QStringLiteral("Delete Failed"); }

QString SharedWorkspaceListController::error_alert_message() const {
  // An error with an empty description gets the general text as well, so the alert is not left
  // blank.
  if (!error_ || error_->isEmpty()) return QStringLiteral("An unknown error occurred.");
  return *error_;
}

QString SharedWorkspaceListController::delete_title() { return QStringLiteral("Delete Workspace?"); }

QString SharedWorkspaceListController::delete_message() const {
  if (to_delete_.empty()) return {};
  // "A", "B" and "C": the names as they are, each in quotes.
  QString names;
  for (std::size_t i = 0; i < to_delete_.size(); ++i) {
    // The last name is joined with "and", earlier ones with a comma. With two names, i = 1 gives 1
    // + 1 == 2 and so "and"; with three, i = 1 gives a comma and i = 2 gives "and". A single name
    // gets no join.
    if (i > 0) names += i + 1 == to_delete_.size() ? QStringLiteral(" and ") : QStringLiteral(", ");
    names += u'"' + qt_text(to_delete_[i].name) + u'"';
  }
  return QStringLiteral("This will permanently delete ") + names +
         QStringLiteral(" for every member of the team. This action cannot be undone.");
}

// Takes the flag by reference and its signal as a member pointer, so the flags share one rule:
// store first, then emit, and stay silent when nothing changed.
void SharedWorkspaceListController::set_flag(bool& flag, bool value, void (SharedWorkspaceListController::*changed)()) {
  if (flag == value) return;
  flag = value;
  emit(this->*changed)();
}

// ---- Load ------------------------------------------------------------------

void SharedWorkspaceListController::load() { (void)load_task(); }

QCoro::Task<void> SharedWorkspaceListController::load_task() {
  set_flag(is_loading_, true, &SharedWorkspaceListController::loadStateChanged);
  // The number is taken when the load starts, so of two overlapping loads the one started last
  // writes, even if it answers first.
  return load_run(QPointer<SharedWorkspaceListController>(this), &provider_, team_.id, ++load_generation_);
}

QCoro::Task<void> SharedWorkspaceListController::load_run(QPointer<SharedWorkspaceListController> self,
                                                          state::SharedWorkspaceDataProvider* provider,
                                                          std::string team_id, int generation) {
  auto fetched = co_await provider->fetch_shared_workspaces(team_id);
  // An older load answering late would undo what a newer one found.
  if (!self || generation != self->load_generation_) co_return;
  if (fetched) {
    // The loading flag falls after the list and the error are written, so listeners told that
    // loading has ended find the result in place.
    self->set_workspaces(std::move(*fetched));
    self->set_error(std::nullopt);
  } else {
    // The rows stay, and so does the error until a load succeeds.
    self->set_error(qt_text(fetched.error().description()));
  }
  self->set_flag(self->is_loading_, false, &SharedWorkspaceListController::loadStateChanged);
  self->set_flag(self->has_loaded_, true, &SharedWorkspaceListController::loadStateChanged);
}

// ---- Errors ----------------------------------------------------------------

void SharedWorkspaceListController::set_error(std::optional<QString> error) {
  if (error == error_) return;
  error_ = std::move(error);
  emit loadStateChanged();
}

void SharedWorkspaceListController::set_show_error_alert(bool shown) {
  set_flag(show_error_alert_, shown, &SharedWorkspaceListController::showErrorAlertChanged);
}

void SharedWorkspaceListController::dismissError() { set_show_error_alert(false); }

// ---- Create ----------------------------------------------------------------

void SharedWorkspaceListController::openCreateSheet() {
  // deleteLater waits for the event loop, so a sheet whose own code is still on the stack is not
  // destroyed under it.
  if (create_sheet_) create_sheet_->deleteLater();
  // Both callbacks compare this number, so a replaced sheet can neither add a workspace nor close
  // its successor. If sheet 1 answers after sheet 2 has opened, 1 does not match 2 and the answer
  // is dropped.
  const int generation = ++create_generation_;
  const QPointer<SharedWorkspaceListController> self(this);
  create_sheet_ = new CreateSharedWorkspaceSheetController(
      provider_, team_.id,
      [self, generation](models::SharedWorkspace workspace) {
        if (self && self->create_generation_ == generation) self->workspace_created(std::move(workspace));
      },
      [self, generation] {
        if (self && self->create_generation_ == generation) self->dismissCreateSheet();
      },
      this);
  emit createSheetChanged();
}

void SharedWorkspaceListController::dismissCreateSheet() {
  if (!create_sheet_) return;
  // The sheet may be inside its own create or cancel: it goes once that ends.
  CreateSharedWorkspaceSheetController* sheet = std::exchange(create_sheet_, nullptr);
  // Outdates the callbacks of the sheet being closed. The pointer is already null when the signal
  // goes out, so listeners see no sheet.
  ++create_generation_;
  emit createSheetChanged();
  sheet->deleteLater();
}

void SharedWorkspaceListController::workspace_created(models::SharedWorkspace workspace) {
  // A load that answered first may list it already.
  if (std::ranges::any_of(workspaces_,
                          [&](const models::SharedWorkspace& listed) { return listed.id == workspace.id; })) {
    return;
  }
  // A copy is changed and handed to set_workspaces, which keeps the list, its rows and the signals
  // together. The new workspace stands last until a load brings the provider's order.
  auto workspaces = workspaces_;
  workspaces.push_back(std::move(workspace));
  set_workspaces(std::move(workspaces));
}

// ---- Delete ----------------------------------------------------------------

void SharedWorkspaceListController::set_to_delete(std::vector<Pending> pending) {
  // Cancelling with nothing pending is silent. A new selection is announced even when it equals
  // the old one, as the two are not compared.
  if (pending.empty() && to_delete_.empty()) return;
  to_delete_ = std::move(pending);
  emit deleteAlertChanged();
}

void SharedWorkspaceListController::askDelete(const QVariantList& positions) {
  std::vector<std::size_t> rows;
  for (const QVariant& position : positions) {
    bool is_number = false;
    const qlonglong row = position.toLongLong(&is_number);
    if (!is_number || row < 0 || static_cast<unsigned long long>(row) >= workspaces_.size()) continue;
    rows.push_back(static_cast<std::size_t>(row));
  }
  // unique drops neighbouring repeats, so sorting has to come first: 3, 1, 3 becomes 1, 3, 3 and
  // then 1, 3.
  std::ranges::sort(rows);
  const auto [first_repeat, end] = std::ranges::unique(rows);
  rows.erase(first_repeat, end);

  std::vector<Pending> pending;
  for (const std::size_t row : rows) {
    const models::SharedWorkspace& workspace = workspaces_[row];
    if (deleting_.contains(workspace.id)) continue;
    // Id and name are copied, so the question and the deletion still mean these workspaces if a
    // load changes the rows while the alert is open.
    pending.push_back(Pending{.id = workspace.id, .name = workspace.name});
  }
  // With nothing left to ask about, an earlier selection stays as it was.
  if (pending.empty()) return;
  set_to_delete(std::move(pending));
}

void SharedWorkspaceListController::cancelDelete() { set_to_delete({}); }

void SharedWorkspaceListController::confirmDelete() { (void)confirm_delete_task(); }

QCoro::Task<void> SharedWorkspaceListController::confirm_delete_task() {
  // Emptied before the batch starts, so a second confirm finds nothing pending and starts no
  // other.
  std::vector<Pending> pending = std::exchange(to_delete_, {});
  if (pending.empty()) return nothing();
  emit deleteAlertChanged();
  std::vector<std::string> ids;
  // The ids are marked before the run begins, and askDelete skips marked ones. The set stores its
  // own copy, which leaves the id here free to be moved.
  for (Pending& workspace : pending) {
    // Never two deletions of one workspace at once.
    if (deleting_.insert(workspace.id).second) ids.push_back(std::move(workspace.id));
  }
  if (ids.empty()) return nothing();
  return delete_run(QPointer<SharedWorkspaceListController>(this), &provider_, std::move(ids));
}

QCoro::Task<void> SharedWorkspaceListController::delete_run(QPointer<SharedWorkspaceListController> self,
                                                            state::SharedWorkspaceDataProvider* provider,
                                                            std::vector<std::string> ids) {
  std::set<std::string> deleted;
  std::optional<models::MarblewickError> failure;
  // One after another: the provider is never asked for two at once.
  for (const std::string& id : ids) {
    // The batch goes on after a failure and keeps the last one to report. As self is used untested
    // after the loop, this relies on bound not resuming the run once the controller is gone.
    auto done = co_await bound(self, provider->delete_shared_workspace(id));
    if (done) {
      deleted.insert(id);
    } else {
      failure = std::move(done.error());
    }
  }
  self->batch_done(ids, deleted, failure);
}

void SharedWorkspaceListController::batch_done(const std::vector<std::string>& ids,
                                               const std::set<std::string>& deleted,
                                               const std::optional<models::MarblewickError>& failure) {
  // Freed whether deleted or not, so a failed workspace can be chosen again. This precedes the
  // signals below, whose handlers may already call askDelete.
  for (const std::string& id : ids) deleting_.erase(id);
  if (!deleted.empty()) {
    auto workspaces = workspaces_;
    // Works on the list as it is now, which a load may have replaced during the batch. If nothing
    // is erased, those rows are already gone and no rebuild is needed.
    if (std::erase_if(workspaces,
                      [&](const models::SharedWorkspace& workspace) { return deleted.contains(workspace.id); }) > 0) {
      set_workspaces(std::move(workspaces));
    }
  }
  if (failure) {
    // The text is set before the alert opens. When it equals the last error, set_error is silent,
    // but a dismissed alert still opens again.
    set_error(qt_text(failure->description()));
    set_show_error_alert(true);
  }
}

// ---- Open ------------------------------------------------------------------

QObject* SharedWorkspaceListController::newWorkspaceDetail(const QString& id, QObject* owner) {
  // Without an owner the page becomes a child of this controller and is deleted with it. An id
  // that is not in the current list gives null.
  return SharedWorkspaceDetailController::for_listed(provider_, workspaces_, id, owner, this);
}

// ---- State -----------------------------------------------------------------

void SharedWorkspaceListController::set_workspaces(std::vector<models::SharedWorkspace> workspaces) {
  // Rows are built in the order of workspaces_, because askDelete uses row numbers as indexes into
  // it. Both are ready before the signals go out.
  workspaces_ = std::move(workspaces);
  workspace_rows_.clear();
  workspace_rows_.reserve(static_cast<qsizetype>(workspaces_.size()));
  for (const auto& workspace : workspaces_) workspace_rows_.append(workspace_row(workspace));
  emit workspacesChanged();
  // The error view and the empty text hang on there being rows.
  emit loadStateChanged();
}

}  // namespace mw::views::teams
