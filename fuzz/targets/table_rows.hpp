#pragma once

// Rows as the engine stores them, for targets that compare what a table
// holds before and after a change: the kinds a column's declared type gives
// a text or an integer are the same value here, and rows compare as a
// multiset, since neither a table without a key nor rows whose key is NULL
// keep an order.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/local/store/sql/connection.hpp"
#include "core/local/store/sql/value.hpp"

namespace mw::fuzz {

struct StoredValue {
  local::sql::ValueKind storage = local::sql::ValueKind::Null;
  std::int64_t integer = 0;
  double real = 0;
  std::string text;

  static StoredValue of(const local::sql::Cell& cell) {
    using local::sql::ValueKind;
    StoredValue value{.storage = cell.kind, .integer = cell.integer, .real = cell.real, .text = cell.text};
    if (cell.kind == ValueKind::Boolean) value.storage = ValueKind::Integer;
    if (cell.kind == ValueKind::Uuid || cell.kind == ValueKind::Timestamp) value.storage = ValueKind::Text;
    return value;
  }
  static StoredValue of_text(std::string text) {
    return {.storage = local::sql::ValueKind::Text, .text = std::move(text)};
  }
  static StoredValue of_integer(std::int64_t integer) {
    return {.storage = local::sql::ValueKind::Integer, .integer = integer};
  }

  // No NaN is ever stored, so reals order totally (-0 and 0 as one).
  friend bool operator<(const StoredValue& a, const StoredValue& b) {
    if (a.storage != b.storage) return a.storage < b.storage;
    if (a.integer != b.integer) return a.integer < b.integer;
    if (a.real != b.real) return a.real < b.real;
    return a.text < b.text;
  }
  friend bool operator==(const StoredValue& a, const StoredValue& b) { return !(a < b) && !(b < a); }
};

using StoredRow = std::vector<StoredValue>;

inline StoredRow stored_row(const std::vector<local::sql::Cell>& cells, std::size_t from = 0) {
  StoredRow row;
  for (std::size_t i = from; i < cells.size(); ++i) row.push_back(StoredValue::of(cells[i]));
  return row;
}

inline std::vector<StoredRow> sorted(std::vector<StoredRow> rows) {
  std::ranges::sort(rows);
  return rows;
}

}  // namespace mw::fuzz
