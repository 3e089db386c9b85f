/*
 * Brackets each write statement with before_write and after_write and gathers the tables it
 * touched in pending_ and every_table_pending_. Outside a transaction the pair opens a savepoint,
 * persists, then releases or undoes it, with own_savepoint_ carrying that state between the two
 * calls. Inside one, the names pile up over several statements until COMMIT.
 */
#include "core/local/store/table_write_through.hpp"

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <algorithm>
#include <iterator>

#include <fmt/core.h>

namespace mw::local {

namespace {

constexpr const char* savepoint_name = "mw_write_through";

}  // namespace

void TableWriteThrough::watch(sql::Connection& connection) {
  connection.set_observer(this);
  sqlite3_update_hook(connection.native_handle(), &TableWriteThrough::on_row_change, this);
}

// Runs in the middle of a statement, where SQLite forbids changing the connection, so it only
// takes notes. rows_seen_ is set before the table check, so that an ordinary DELETE on a table not
// kept is not mistaken for a truncation.
void TableWriteThrough::on_row_change(void* self, int, const char*, const char* table, long long) {
  auto* store = static_cast<TableWriteThrough*>(self);
  if (store->ignore_rows) return;
  store->rows_seen_ = true;
  if (table != nullptr && store->is_kept_table(table)) store->pending_.emplace(table);
}

void TableWriteThrough::forget_pending() noexcept {
  pending_.clear();
  every_table_pending_ = false;
}

Result<void> TableWriteThrough::persist_pending(sql::Connection& connection) {
  // Most statements outside the kept tables end here.
  if (pending_.empty() && !every_table_pending_) return {};
  // On failure the names stay pending, so a repeated COMMIT tries to persist them again.
  if (auto persisted = persist(connection, pending_, every_table_pending_); !persisted) return persisted;
  forget_pending();
  return {};
}

Result<void> TableWriteThrough::before_write(sql::Connection& connection, std::string_view keyword) {
  rows_seen_ = false;
  if (keyword == "CREATE" || keyword == "DROP") {
    // Creating an index, or a table that exists, changes no table file.
    auto tables = kept_tables(connection);
    if (!tables) return std::unexpected(std::move(tables.error()));
    tables_before_ = std::move(*tables);
  }
  const bool in_transaction = sqlite3_get_autocommit(connection.native_handle()) == 0;
  if (keyword == "COMMIT" || keyword == "END") {
    if (in_transaction) return persist_pending(connection);
    return {};
  }
  if (keyword == "ROLLBACK" || in_transaction) return {};
  if (auto begun = connection.execute_unobserved(fmt::format("SAVEPOINT {}", savepoint_name)); !begun) return begun;
  own_savepoint_ = true;
  return {};
}

Result<void> TableWriteThrough::after_write(sql::Connection& connection, std::string_view keyword, bool succeeded) {
  if (keyword == "COMMIT" || keyword == "END" || keyword == "ROLLBACK") {
    if (succeeded || keyword == "ROLLBACK") forget_pending();
    return {};
  }
  if (succeeded) {
    // Schema changes fire no row hook, nor does a DELETE the engine runs as
    // a truncation.
    if (keyword == "CREATE" || keyword == "DROP") {
      auto tables = kept_tables(connection);
      if (!tables) {
        every_table_pending_ = true;
      } else {
        std::vector<std::string> changed;
        // Both lists must be sorted. Before {Note, Tag} and after {Note} leaves Tag, the dropped
        // table; equal lists leave nothing.
        std::ranges::set_symmetric_difference(tables_before_, *tables, std::back_inserter(changed));
        pending_.insert(changed.begin(), changed.end());
      }
    }
    // A DELETE that empties 5 rows by truncation fires no hook yet counts 5 changes; one that
    // matches no row counts 0 and marks nothing.
    const bool unseen_delete = keyword == "DELETE" && !rows_seen_ && sqlite3_changes64(connection.native_handle()) > 0;
    if (keyword == "ALTER" || unseen_delete) every_table_pending_ = true;
  }
  if (!own_savepoint_) return {};
  own_savepoint_ = false;
  Result<void> persisted = succeeded ? persist_pending(connection) : Result<void>{};
  if (succeeded && persisted) {
    return connection.execute_unobserved(fmt::format("RELEASE {}", savepoint_name));
  }
  forget_pending();
  // ROLLBACK TO undoes the changes but leaves the savepoint open. Without the RELEASE the
  // connection would stay out of autocommit, and before_write would take the next statement for
  // part of a transaction.
  auto undone = connection.execute_unobserved(fmt::format("ROLLBACK TO {0}; RELEASE {0}", savepoint_name));
  if (!undone) spdlog::error("Failed to roll back a statement of a file storage error={}", undone.error().display());
  return persisted;
}

}  // namespace mw::local
