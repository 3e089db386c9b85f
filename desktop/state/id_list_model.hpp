#pragma once

// A published list of the application state: the rows are mw::models
// values, found by id, and a view sees a reset only when the list changed.

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "desktop/state/model_metatypes.hpp"

namespace mw::state {

// The signals and roles every list shares; moc cannot see a template.
class IdListModelBase : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role : int { ValueRole = Qt::UserRole + 1, IdRole };

  using QAbstractListModel::QAbstractListModel;

  [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
};

template <class T>
[[nodiscard]] std::string list_row_id(const T& row) {
  if constexpr (requires { row.id(); }) {
    return row.id();
  } else {
    return row.id;
  }
}

template <class T>
class IdListModel final : public IdListModelBase {
 public:
  using IdListModelBase::IdListModelBase;

  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }

  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows_.size()) return {};
    const T& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == IdRole || role == Qt::DisplayRole) return QString::fromStdString(list_row_id(row));
    if (role == ValueRole) return QVariant::fromValue(row);
    return {};
  }

  [[nodiscard]] const std::vector<T>& rows() const noexcept { return rows_; }

  // The row of `id`; of two rows with one id the later one.
  [[nodiscard]] const T* find(const std::string& id) const {
    const auto found = by_id_.find(id);
    return found == by_id_.end() ? nullptr : &rows_[found->second];
  }

  // False, and no signal, when `rows` equals the list shown.
  bool assign(std::vector<T> rows) {
    if (rows == rows_) return false;
    beginResetModel();
    rows_ = std::move(rows);
    by_id_.clear();
    by_id_.reserve(rows_.size());
    for (std::size_t i = 0; i < rows_.size(); ++i) by_id_[list_row_id(rows_[i])] = i;
    endResetModel();
    return true;
  }

 private:
  std::vector<T> rows_;
  std::unordered_map<std::string, std::size_t> by_id_;
};

}  // namespace mw::state
