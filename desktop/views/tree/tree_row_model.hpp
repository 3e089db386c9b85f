#pragma once

// The sidebar tree's drawn rows as a list model. A new row list is matched
// against the shown one by row id and applied as the fewest removals, moves,
// inserts and repaints, so a row that stays keeps its delegate (and its
// hover and focus): a pinned note moves, a renamed one repaints, the same
// rows again change nothing.

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QModelIndex>
#include <QObject>
#include <QVariant>

#include <string>
#include <vector>

#include "desktop/views/tree/model/tree_nodes.hpp"

namespace mw::views::tree {

class TreeRowModel final : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role : int {
    // The row's id: the node's, or "empty-"/"loading-"/"failed-" and the
    // folder's.
    row_id_role = Qt::UserRole + 1,
    // "note", "directory", "empty", "loading" or "failed" (another item
    // kind: its case name).
    kind_role,
    depth_role,
    // A note's or folder's fields as its row reads them; a placeholder's
    // {parentId}.
    fields_role,
  };

  explicit TreeRowModel(QObject* parent = nullptr);

  [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

  [[nodiscard]] int count() const { return static_cast<int>(rows_.size()); }
  [[nodiscard]] const std::vector<TreeRow>& rows() const noexcept { return rows_; }

  // Shows `rows` in place of the current ones. Rows are matched by id; a
  // list that repeats an id is shown by a reset.
  void set_rows(std::vector<TreeRow> rows);

 signals:
  void countChanged();

 private:
  void reset_to(std::vector<TreeRow> rows, std::vector<std::string> ids, bool ids_unique);

  std::vector<TreeRow> rows_;
  // rows_[i].id(), kept beside the rows.
  std::vector<std::string> ids_;
  bool ids_unique_ = true;
};

}  // namespace mw::views::tree
