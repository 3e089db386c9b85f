#pragma once

// Statements prepared on a raw SQLite handle, for the storages that load and
// write their table files past the Connection (loading must not be seen by
// its observer).

#include <memory>
#include <string>

#include "core/error/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace mw::local::sql {

struct Finalizer {
  void operator()(sqlite3_stmt* statement) const noexcept;
};
using Prepared = std::unique_ptr<sqlite3_stmt, Finalizer>;

// The handle's last error as a Database error.
[[nodiscard]] Error engine_error(sqlite3* db);

// `text` prepared on `db`, or the engine's error.
[[nodiscard]] Result<Prepared> prepare(sqlite3* db, const std::string& text);

}  // namespace mw::local::sql
