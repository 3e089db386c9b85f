#include "desktop/views/tree/tree_row_model.hpp"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "desktop/views/tree/rows/row_fields.hpp"

namespace mw::views::tree {

namespace {

using RowIdIndex = std::unordered_map<std::string_view, int>;

// False when an id repeats.
bool index_row_ids(const std::vector<std::string>& ids, RowIdIndex& into) {
  into.reserve(ids.size());
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (!into.emplace(ids[i], static_cast<int>(i)).second) return false;
  }
  return true;
}

// Marks one longest strictly increasing subsequence of `values`: the rows
// that keep their place while the others move around them.
std::vector<bool> longest_increasing_run(const std::vector<int>& values) {
  std::vector<int> tails;
  std::vector<int> previous(values.size(), -1);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto at = std::lower_bound(tails.begin(), tails.end(), values[i], [&](int tail, int value) {
      return values[static_cast<std::size_t>(tail)] < value;
    });
    if (at != tails.begin()) previous[i] = *std::prev(at);
    if (at == tails.end()) {
      tails.push_back(static_cast<int>(i));
    } else {
      *at = static_cast<int>(i);
    }
  }
  std::vector<bool> kept(values.size(), false);
  for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[static_cast<std::size_t>(i)]) {
    kept[static_cast<std::size_t>(i)] = true;
  }
  return kept;
}

// Moves [first, first + length) before `destination` (an index in the
// order before the move, outside the block).
template <typename T>
void move_block(std::vector<T>& values, int first, int length, int destination) {
  const auto begin = values.begin();
  if (destination < first) {
    std::rotate(begin + destination, begin + first, begin + first + length);
  } else {
    std::rotate(begin + first, begin + first + length, begin + destination);
  }
}

int position_in(const std::vector<int>& values, int value) {
  return static_cast<int>(std::find(values.begin(), values.end(), value) - values.begin());
}

QString tree_row_kind(const TreeRow& row) {
  if (row.is_empty_placeholder()) return QStringLiteral("empty");
  if (row.is_loading_placeholder()) return QStringLiteral("loading");
  if (row.is_failed_placeholder()) return QStringLiteral("failed");
  const auto& names = models::TreeItem::case_names;
  const auto name = names[row.as_node()->item.value.index()];
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

QVariantMap tree_row_fields(const TreeRow& row) {
  if (const TreeNode* node = row.as_node()) {
    if (const auto* note = std::get_if<models::TreeItem::NoteRow>(&node->item.value)) {
      return note_row_fields(note->note);
    }
    if (const auto* directory = std::get_if<models::TreeItem::DirectoryRow>(&node->item.value)) {
      return directory_row_fields(directory->directory);
    }
    return {};
  }
  return {{QStringLiteral("parentId"), QString::fromStdString(row.placeholder_parent_id())}};
}

// The roles whose values differ between two rows of one id; a change the
// rows never show (a note's dates, a folder's loaded children) is none.
QList<int> changed_roles(const TreeRow& shown, const TreeRow& next) {
  QList<int> roles;
  if (shown.depth() != next.depth()) roles.append(TreeRowModel::depth_role);
  const TreeNode* shown_node = shown.as_node();
  const TreeNode* next_node = next.as_node();
  if (shown.value.index() != next.value.index() ||
      (shown_node && shown_node->item.value.index() != next_node->item.value.index())) {
    roles.append(TreeRowModel::kind_role);
    roles.append(TreeRowModel::fields_role);
    return roles;
  }
  if (shown_node && shown_node->item == next_node->item) return roles;
  if (tree_row_fields(shown) != tree_row_fields(next)) roles.append(TreeRowModel::fields_role);
  return roles;
}

}  // namespace

TreeRowModel::TreeRowModel(QObject* parent) : QAbstractListModel(parent) {}

int TreeRowModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

QVariant TreeRowModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const auto row = static_cast<std::size_t>(index.row());
  switch (role) {
    case row_id_role:
      return QString::fromStdString(ids_[row]);
    case kind_role:
      return tree_row_kind(rows_[row]);
    case depth_role:
      return rows_[row].depth();
    case fields_role:
      return tree_row_fields(rows_[row]);
    default:
      return {};
  }
}

QHash<int, QByteArray> TreeRowModel::roleNames() const {
  return {{row_id_role, "rowId"}, {kind_role, "kind"}, {depth_role, "depth"}, {fields_role, "fields"}};
}

void TreeRowModel::set_rows(std::vector<TreeRow> rows) {
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const auto& row : rows) ids.push_back(row.id());
  RowIdIndex next_index;
  const bool unique = index_row_ids(ids, next_index);
  // Without one row per id there is nothing to match rows by.
  if (!unique || !ids_unique_) {
    reset_to(std::move(rows), std::move(ids), unique);
    return;
  }
  const int count_before = count();

  // Where each shown row is in the new list; -1 for a row that went away.
  std::vector<int> next_position(ids_.size());
  for (std::size_t i = 0; i < ids_.size(); ++i) {
    const auto found = next_index.find(ids_[i]);
    next_position[i] = found == next_index.end() ? -1 : found->second;
  }

  // Rows that went away, a run at a time from the back, so the indices
  // in front stay valid.
  for (int end = count(); end > 0;) {
    if (next_position[static_cast<std::size_t>(end - 1)] >= 0) {
      --end;
      continue;
    }
    int first = end - 1;
    while (first > 0 && next_position[static_cast<std::size_t>(first - 1)] < 0) --first;
    beginRemoveRows({}, first, end - 1);
    rows_.erase(rows_.begin() + first, rows_.begin() + end);
    ids_.erase(ids_.begin() + first, ids_.begin() + end);
    next_position.erase(next_position.begin() + first, next_position.begin() + end);
    endRemoveRows();
    end = first;
  }

  // The rows that stay, put in their new order: the longest run already in
  // order keeps its place, each other row (or block of rows that travel
  // together) moves once, to just after the row it now follows.
  const std::vector<bool> kept = longest_increasing_run(next_position);
  std::vector<bool> was_shown(ids.size(), false);
  std::vector<bool> keeps_place(ids.size(), false);
  for (std::size_t i = 0; i < next_position.size(); ++i) {
    const auto at = static_cast<std::size_t>(next_position[i]);
    was_shown[at] = true;
    keeps_place[at] = kept[i];
  }
  std::vector<int> order = next_position;
  std::sort(order.begin(), order.end());
  for (std::size_t k = 0; k < order.size();) {
    if (keeps_place[static_cast<std::size_t>(order[k])]) {
      ++k;
      continue;
    }
    const int first = position_in(next_position, order[k]);
    int length = 1;
    while (k + static_cast<std::size_t>(length) < order.size() &&
           !keeps_place[static_cast<std::size_t>(order[k + static_cast<std::size_t>(length)])] &&
           static_cast<std::size_t>(first + length) < next_position.size() &&
           next_position[static_cast<std::size_t>(first + length)] == order[k + static_cast<std::size_t>(length)]) {
      ++length;
    }
    const int destination = k == 0 ? 0 : position_in(next_position, order[k - 1]) + 1;
    if (destination < first || destination > first + length) {
      beginMoveRows({}, first, first + length - 1, {}, destination);
      move_block(rows_, first, length, destination);
      move_block(ids_, first, length, destination);
      move_block(next_position, first, length, destination);
      endMoveRows();
    }
    k += static_cast<std::size_t>(length);
  }

  const int next_count = static_cast<int>(rows.size());
  // Nothing stayed (the first rows, or all new ones): the list is taken whole.
  if (rows_.empty()) {
    if (next_count > 0) {
      beginInsertRows({}, 0, next_count - 1);
      rows_ = std::move(rows);
      ids_ = std::move(ids);
      endInsertRows();
    }
    if (count() != count_before) emit countChanged();
    return;
  }

  // New rows, a run at a time from the front: everything before the run
  // is already as it will be.
  for (int first = 0; first < next_count;) {
    if (was_shown[static_cast<std::size_t>(first)]) {
      ++first;
      continue;
    }
    int end = first + 1;
    while (end < next_count && !was_shown[static_cast<std::size_t>(end)]) ++end;
    beginInsertRows({}, first, end - 1);
    rows_.insert(rows_.begin() + first, std::make_move_iterator(rows.begin() + first),
                 std::make_move_iterator(rows.begin() + end));
    ids_.insert(ids_.begin() + first, ids.begin() + first, ids.begin() + end);
    endInsertRows();
    first = end;
  }

  // Rows that stayed take their new values; those that show a difference
  // repaint, neighbours with the same difference together.
  int changed_first = -1;
  QList<int> changed_run_roles;
  const auto repaint_run = [&](int end) {
    if (changed_first < 0) return;
    emit dataChanged(index(changed_first), index(end - 1), changed_run_roles);
    changed_first = -1;
  };
  for (int i = 0; i < next_count; ++i) {
    const auto at = static_cast<std::size_t>(i);
    QList<int> roles;
    if (was_shown[at]) {
      roles = changed_roles(rows_[at], rows[at]);
      rows_[at] = std::move(rows[at]);
    }
    if (roles.isEmpty() || roles != changed_run_roles) repaint_run(i);
    if (!roles.isEmpty() && changed_first < 0) {
      changed_first = i;
      changed_run_roles = roles;
    }
  }
  repaint_run(next_count);

  if (count() != count_before) emit countChanged();
}

void TreeRowModel::reset_to(std::vector<TreeRow> rows, std::vector<std::string> ids, bool ids_unique) {
  const int count_before = count();
  beginResetModel();
  rows_ = std::move(rows);
  ids_ = std::move(ids);
  ids_unique_ = ids_unique;
  endResetModel();
  if (count() != count_before) emit countChanged();
}

}  // namespace mw::views::tree
