/*
 * Compiles SQL into a statement that finalizes itself, or returns the handle's error.
 */
#include "core/local/store/sql/prepared.hpp"

#include <sqlite3.h>

namespace mw::local::sql {

void Finalizer::operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }

Error engine_error(sqlite3* db) {
  // Must run before another call on db replaces the error.
  return Error::database(SqlError{sqlite3_errcode(db), sqlite3_extended_errcode(db), sqlite3_errmsg(db)});
}

Result<Prepared> prepare(sqlite3* db, const std::string& text) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, text.c_str(), static_cast<int>(text.size()), &raw, nullptr) != SQLITE_OK) {
    return std::unexpected(engine_error(db));
  }
  // Null if text held no SQL.
  return Prepared(raw);
}

}  // namespace mw::local::sql
