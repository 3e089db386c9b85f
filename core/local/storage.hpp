#pragma once

// The storage a local database lives in, and the one road by which the local
// store runs statements on it.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/error/error.hpp"
#include "core/local/sql/connection.hpp"

namespace mw::local {

class Storage {
 public:
  enum class Kind : std::uint8_t {
    Memory,      // in process memory; lost with the handle
    SingleFile,  // one database file
    Git,         // a git working directory
  };

  [[nodiscard]] static Result<Storage> memory();
  // Opens (or creates, with mode 0600) the database file at `path`. A final
  // symbolic link is refused.
  [[nodiscard]] static Result<Storage> single_file(const std::filesystem::path& path);

  Kind kind() const noexcept { return kind_; }

  // See sql::Connection. Each statement is atomic on its own; no transaction
  // spans two statements.
  [[nodiscard]] Result<sql::StatementResult> execute_sql(std::string_view text) { return connection_.execute_sql(text); }
  [[nodiscard]] Result<sql::StatementResult> execute(const sql::Statement& statement) {
    return connection_.execute(statement);
  }

 private:
  Storage(Kind kind, sql::Connection connection) noexcept : kind_(kind), connection_(std::move(connection)) {}
  Kind kind_;
  sql::Connection connection_;
};

}  // namespace mw::local
