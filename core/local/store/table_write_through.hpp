#pragma once

// What the storages that keep an in-memory database in files share: finding
// the tables a write statement touched, and making them durable before the
// statement counts. A statement outside a transaction runs inside a
// savepoint; when its tables cannot be persisted, the savepoint is rolled
// back and the statement fails, so the database never holds what the files
// do not. Statements inside an explicit transaction are persisted together
// when the transaction commits (first: if that fails, the transaction is
// still open and its owner rolls it back).
//
// Touched tables are found three ways: the engine's row hook (inserts,
// updates, deletes), the table list before and after a CREATE or DROP, and
// "every table" after an ALTER or a DELETE the engine ran as a truncation
// (neither reports rows).

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"
#include "core/local/store/sql/connection.hpp"

namespace mw::local {

class TableWriteThrough : public sql::StatementObserver {
 public:
  TableWriteThrough() = default;
  TableWriteThrough(const TableWriteThrough&) = delete;
  TableWriteThrough& operator=(const TableWriteThrough&) = delete;

  [[nodiscard]] Result<void> before_write(sql::Connection& connection, std::string_view keyword) final;
  [[nodiscard]] Result<void> after_write(sql::Connection& connection, std::string_view keyword,
                                         bool succeeded) final;

 protected:
  // Installs this observer and the row hook on `connection`.
  void watch(sql::Connection& connection);

  // Whether rows of `table` are kept in files.
  [[nodiscard]] virtual bool is_kept_table(std::string_view table) const = 0;
  // The kept tables that exist now, sorted.
  [[nodiscard]] virtual Result<std::vector<std::string>> kept_tables(sql::Connection& connection) const = 0;
  // Makes `tables` durable (a table that no longer exists loses its file);
  // `every_table` says any table may have changed. Called only with
  // something to do.
  [[nodiscard]] virtual Result<void> persist(sql::Connection& connection,
                                             const std::set<std::string, std::less<>>& tables, bool every_table) = 0;

  // While set, row changes are not counted (a storage loading its files).
  bool ignore_rows = false;

 private:
  [[nodiscard]] Result<void> persist_pending(sql::Connection& connection);
  void forget_pending() noexcept;
  static void on_row_change(void* self, int operation, const char* database, const char* table, long long row);

  std::set<std::string, std::less<>> pending_;
  std::vector<std::string> tables_before_;  // sorted, as kept_tables gives them
  bool every_table_pending_ = false;
  bool rows_seen_ = false;
  bool own_savepoint_ = false;
};

}  // namespace mw::local
