/*
 * Checks missing tracked paths once more and backs the list in which each is removed from its
 * configuration or ignored. The constructor or set_orphaned_paths fills the rows, choose_action
 * keeps a choice per id, and apply_run carries it out and hides the row on success. Ids, not row
 * numbers, tie these steps together, because a new list can move or drop rows while a remove runs.
 * Hidden ids are remembered and filtered out of later lists.
 */
#include "desktop/views/sheets/files/orphaned_paths_controller.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "desktop/models/error.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"

namespace mw::views::sheets {

using state::bound;

std::string_view raw_value(OrphanedPathAction action) noexcept {
  switch (action) {
    case OrphanedPathAction::remove:
      return "Remove from config";
    case OrphanedPathAction::ignore:
      return "Ignore";
  }
  // Reached only by a value outside the enum, which gets the default action's text.
  return "Remove from config";
}

std::optional<OrphanedPathAction> orphaned_path_action_from(std::string_view raw) noexcept {
  for (const OrphanedPathAction action : all_orphaned_path_actions) {
    if (raw_value(action) == raw) return action;
  }
  return std::nullopt;
}

PathPresence path_presence(const OrphanedPath& entry) {
  std::filesystem::path path(entry.path);
  // An empty path names nothing; read against the folder it would name that.
  if (!entry.path.empty() && path.is_relative() && !entry.config_file.empty()) {
    // With the configuration file /notes/marblewick.toml and the path a/b.md, the path checked is
    // /notes/a/b.md, whatever the process's working folder is.
    path = std::filesystem::path(entry.config_file).parent_path() / path;
  }
  std::error_code failed;
  // A dangling link is something at the path: the configuration still
  // reaches it, so it is not taken out.
  const auto status = std::filesystem::symlink_status(path, failed);
  // Tested before the error code, because a path that is not there can set the code as well, and
  // that is a plain missing, not a failed check. A missing parent folder also counts as not found.
  if (status.type() == std::filesystem::file_type::not_found) return PathPresence::missing;
  // For example, a parent folder that may not be searched: the file may well be there, so the
  // caller must not take this for missing.
  if (failed || status.type() == std::filesystem::file_type::none) return PathPresence::unknown;
  return PathPresence::present;
}

OrphanedPathsController::OrphanedPathsController(std::vector<OrphanedPath> orphaned_paths, RemoveAction on_remove,
                                                 std::function<void()> on_dismiss, QObject* parent)
    : QAbstractListModel(parent), on_remove_(std::move(on_remove)), on_dismiss_(std::move(on_dismiss)) {
  for (auto& entry : orphaned_paths) rows_.push_back(Row{std::move(entry), false, {}});
}

int OrphanedPathsController::rowCount(const QModelIndex& parent) const {
  // The list is flat: a valid parent asks for the children of a row, and rows have none.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant OrphanedPathsController::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= static_cast<int>(rows_.size())) return {};
  const Row& row = rows_[static_cast<std::size_t>(index.row())];
  const QString id = QString::fromStdString(row.entry.id);
  switch (role) {
    case OrphanIdRole:
      return id;
    case PathRole:
      return QString::fromStdString(row.entry.path);
    case ConfigFileRole:
      return QString::fromStdString(row.entry.config_file);
    case SelectedActionRole:
      // The enum's value serves as the picker's index, so the enum, all_orphaned_path_actions and
      // action_titles must keep one order: remove is 0, ignore is 1.
      return static_cast<int>(selected_action(id));
    case IsApplyingRole:
      return row.applying;
    case MessageRole:
      return row.message;
    default:
      return {};
  }
}

QHash<int, QByteArray> OrphanedPathsController::roleNames() const {
  return {{OrphanIdRole, "orphanId"},     {PathRole, "path"},
          {ConfigFileRole, "configFile"}, {SelectedActionRole, "selectedAction"},
          {IsApplyingRole, "isApplying"}, {MessageRole, "message"}};
}

std::vector<OrphanedPath> OrphanedPathsController::remaining() const {
  std::vector<OrphanedPath> entries;
  entries.reserve(rows_.size());
  for (const auto& row : rows_) entries.push_back(row.entry);
  return entries;
}

QStringList OrphanedPathsController::action_titles() {
  QStringList titles;
  for (const OrphanedPathAction action : all_orphaned_path_actions) titles.append(kit::qt_text(raw_value(action)));
  return titles;
}

OrphanedPathAction OrphanedPathsController::selected_action(const QString& id) const {
  // An id without a stored choice counts as remove; asking does not store one.
  return selected_actions_.value(id, OrphanedPathAction::remove);
}

bool OrphanedPathsController::is_applying(const QString& id) const {
  const int row = row_of(id);
  return row >= 0 && rows_[static_cast<std::size_t>(row)].applying;
}

QString OrphanedPathsController::message(const QString& id) const {
  const int row = row_of(id);
  return row >= 0 ? rows_[static_cast<std::size_t>(row)].message : QString();
}

void OrphanedPathsController::set_orphaned_paths(std::vector<OrphanedPath> orphaned_paths) {
  // Built aside, since row_of must still find each entry's old state in rows_. Choices need no
  // copying: selected_actions_ is keyed by id and outlives the reset.
  std::vector<Row> rows;
  for (const auto& entry : orphaned_paths) {
    const QString id = QString::fromStdString(entry.id);
    if (processed_.contains(id)) continue;
    Row row{entry, false, {}};
    // A remove that runs, or what a row said, stays with its entry.
    if (const int old = row_of(id); old >= 0) {
      row.applying = rows_[static_cast<std::size_t>(old)].applying;
      row.message = rows_[static_cast<std::size_t>(old)].message;
    }
    rows.push_back(std::move(row));
  }
  const bool was_empty = rows_.empty();
  const int old_count = static_cast<int>(rows_.size());
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
  // A list of equal length emits nothing here, as both properties behind this signal depend on the
  // count alone; the model reset tells the view about the new entries.
  if (old_count != static_cast<int>(rows_.size()) || was_empty != rows_.empty()) emit remainingChanged();
}

void OrphanedPathsController::choose_action(const QString& id, OrphanedPathAction action) {
  const int row = row_of(id);
  // A running remove has already read its choice, so a change now would show an action other than
  // the one being carried out.
  if (row < 0 || rows_[static_cast<std::size_t>(row)].applying) return;
  selected_actions_.insert(id, action);
  // What the row said was about the earlier choice.
  rows_[static_cast<std::size_t>(row)].message.clear();
  row_changed(row, {SelectedActionRole, MessageRole});
}

void OrphanedPathsController::chooseAction(int row, int action) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  // Both numbers come from QML and are checked before they index anything; one out of range is
  // ignored.
  if (action < 0 || action >= static_cast<int>(all_orphaned_path_actions.size())) return;
  choose_action(QString::fromStdString(rows_[static_cast<std::size_t>(row)].entry.id),
                all_orphaned_path_actions[static_cast<std::size_t>(action)]);
}

QCoro::Task<void> OrphanedPathsController::apply_task(const QString& id) {
  // apply_run is static and takes its arguments by value, so after a wait it does not depend on
  // the caller's string or on a bare this.
  return apply_run(QPointer<OrphanedPathsController>(this), id);
}

// The task can be dropped: a QCoro task starts at once and runs on without its handle.
void OrphanedPathsController::apply(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  (void)apply_task(QString::fromStdString(rows_[static_cast<std::size_t>(row)].entry.id));
}

QCoro::Task<void> OrphanedPathsController::apply_run(QPointer<OrphanedPathsController> self, QString id) {
  // Runs at once up to the wait, so a second Apply finds the row busy.
  if (!self) co_return;
  const int row = self->row_of(id);
  if (row < 0 || self->rows_[static_cast<std::size_t>(row)].applying) co_return;
  if (self->selected_action(id) == OrphanedPathAction::ignore) {
    self->hide(id);
    co_return;
  }
  // A copy, because a new list may replace the rows while the remove runs.
  const OrphanedPath entry = self->rows_[static_cast<std::size_t>(row)].entry;
  // The path may have come back since the sheet was made: taking it out of
  // its configuration now would stop tracking a file that is there.
  switch (path_presence(entry)) {
    case PathPresence::missing:
      break;
    case PathPresence::present:
      self->rows_[static_cast<std::size_t>(row)].message = QString::fromUtf8(exists_again_message);
      self->row_changed(row, {MessageRole});
      co_return;
    case PathPresence::unknown:
      self->rows_[static_cast<std::size_t>(row)].message = QString::fromUtf8(unchecked_message);
      self->row_changed(row, {MessageRole});
      co_return;
  }
  // Without a callback, Remove just hides the row, but only after the path was found missing.
  if (!self->on_remove_) {
    self->hide(id);
    co_return;
  }
  // Set before the callback is called, so that an apply or a choice for this row made from within
  // it is already turned away.
  self->rows_[static_cast<std::size_t>(row)].applying = true;
  self->rows_[static_cast<std::size_t>(row)].message.clear();
  self->row_changed(row, {IsApplyingRole, MessageRole});
  // The presenter may let go of the sheet while it removes.
  const RemoveAction on_remove = self->on_remove_;
  auto running = on_remove(entry);
  // Nothing below checks self again, so this code counts on bound to resume it only while the
  // controller lives.
  auto removed = co_await bound(self, std::move(running));
  if (!removed) {
    // The row is looked up again, as its number may have changed during the wait. If the presenter
    // has dropped the entry, the failure has no row to show it and is let go.
    if (const int now = self->row_of(id); now >= 0) {
      Row& failed = self->rows_[static_cast<std::size_t>(now)];
      failed.applying = false;
      failed.message = kit::qt_text(kit::UserFriendlyError::message(removed.error()));
      self->row_changed(now, {IsApplyingRole, MessageRole});
    }
    co_return;
  }
  self->hide(id);
}

void OrphanedPathsController::dismiss() {
  if (!is_open_) return;
  // Cleared before anyone is told, so a dismiss called again from a slot or the callback stops at
  // the check above. A running remove does not hold the sheet open.
  is_open_ = false;
  emit isOpenChanged();
  // The presenter may let go of the sheet here.
  if (on_dismiss_) {
    // Running the member itself would destroy it mid-call if the callback deletes the controller.
    // Nothing after the call may touch this object.
    const auto on_dismiss = on_dismiss_;
    on_dismiss();
  }
}

int OrphanedPathsController::row_of(const QString& id) const {
  const std::string key = id.toStdString();
  // Finds the first match only; with duplicate ids the later rows are reached once the earlier
  // ones are gone, which hide relies on.
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].entry.id == key) return static_cast<int>(i);
  }
  return -1;
}

void OrphanedPathsController::row_changed(int row, const QList<int>& roles) {
  const QModelIndex at = index(row);
  emit dataChanged(at, at, roles);
}

void OrphanedPathsController::hide(const QString& id) {
  // Remembered even when no row is listed now, so that an entry dropped during its remove does not
  // return with a later list.
  processed_.insert(id);
  // Entries that share the id go together: the id is what was applied.
  bool hid = false;
  // Searched afresh after each erase, since the rows behind it move up. With the ids a, b, a,
  // hiding a takes out row 0, then row 1, and then finds none.
  for (int row = row_of(id); row >= 0; row = row_of(id)) {
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
    hid = true;
  }
  if (hid) emit remainingChanged();
}

}  // namespace mw::views::sheets
