#pragma once

// The storage a local database lives in, and the one road by which the local
// store runs statements on it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

#include "core/error/error.hpp"
#include "core/local/store/change_stamp.hpp"
#include "core/local/store/git_location.hpp"
#include "core/local/store/sql/connection.hpp"

namespace mw::local {

// Their headers bring in libgit2 and the CSV codec; only storage.cpp needs them.
class GitStore;
class CsvStore;

class Storage {
 public:
  enum class Kind : std::uint8_t {
    Memory,      // in process memory; lost with the handle
    SingleFile,  // one database file
    Git,         // a git working directory
    Csv,         // one CSV file per table in a directory
  };

  // Each storage's SQL now() reads `clock`, which must outlive it.
  [[nodiscard]] static Result<Storage> memory(const platform::Clock& clock = platform::machine_clock());
  // Opens (or creates, with mode 0600) the database file at `path`. A final
  // symbolic link is refused.
  [[nodiscard]] static Result<Storage> single_file(const std::filesystem::path& path,
                                                   const platform::Clock& clock = platform::machine_clock());
  // Opens the git repository at `location.directory` (never creating one)
  // and loads the tables of its branch; see GitStore.
  [[nodiscard]] static Result<Storage> git(GitLocation location,
                                           const platform::Clock& clock = platform::machine_clock());

  // Opens the CSV-file storage in `directory`, created owner-only with its
  // missing parents when it is missing; see CsvStore.
  [[nodiscard]] static Result<Storage> csv(std::filesystem::path directory,
                                           const platform::Clock& clock = platform::machine_clock());

  // A second storage on the same database, for reads only (see
  // sql::Connection::open_reader): memory and single-file storages only;
  // the git and CSV storages keep their tables in their one connection.
  [[nodiscard]] Result<Storage> open_reader() const;

  Kind kind() const noexcept { return kind_; }
  // The repository, remote and branch of a git-repository storage.
  const GitLocation* git_location() const noexcept;
  // True for a git-repository storage whose branch is checked out.
  bool git_branch_checked_out() const;
  // For a git-repository storage, see GitStore::recover_interrupted_write.
  void recover_interrupted_git_write();

  // Fails with a statement's error.
  [[nodiscard]] Result<ChangeStamp> change_stamp();

  Storage(Storage&&) noexcept;
  Storage& operator=(Storage&&) noexcept;
  ~Storage();

  // See sql::Connection. Each statement is atomic on its own; no transaction
  // spans two statements.
  [[nodiscard]] Result<sql::StatementResult> execute_sql(std::string_view text) {
    return connection_.execute_sql(text);
  }
  [[nodiscard]] Result<sql::StatementResult> execute(const sql::Statement& statement) {
    return connection_.execute(statement);
  }
  [[nodiscard]] Result<void> execute_each(const sql::Statement& statement, sql::RowSink& sink) {
    return connection_.execute_each(statement, sink);
  }
  [[nodiscard]] Result<void> execute_each(const sql::KeptText& text, std::span<const sql::ValueRef> params,
                                          sql::RowSink& sink) {
    return connection_.execute_each(text, params, sink);
  }

 private:
  Storage(Kind kind, sql::Connection connection, std::unique_ptr<GitStore> git = nullptr,
          std::unique_ptr<CsvStore> csv = nullptr) noexcept;
  Kind kind_;
  // Declared before the connection, so the connection that calls into them
  // is closed first.
  std::unique_ptr<GitStore> git_;
  std::unique_ptr<CsvStore> csv_;
  sql::Connection connection_;
};

}  // namespace mw::local
