#pragma once

// The CSV-file storage: the tables live in an in-memory SQLite database
// backed by one file per table in a directory (see csv_table_file.hpp).
//
// Opening reads only the first record of each file, its column
// definitions, and creates the tables empty. A table's rows are read the
// first time a statement uses it (the engine names the tables a statement
// reads or writes while preparing it), so a statement on one table never
// pays for the size of another. Before an explicit transaction begins,
// every table is read, so that nothing is read inside one (a rollback would
// take the rows away again).
//
// Every statement that changes a table writes that table's file again
// before it counts, through atomic_write with mode 0600; when the file
// cannot be written the statement is rolled back and fails (see
// TableWriteThrough). A statement that changes several tables writes their
// files one after the other, so a failure in the middle can leave the
// earlier ones written.
//
// The storage takes no lock: two processes that write one directory at once
// each keep the tables they wrote last.

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"
#include "core/local/store/sql/connection.hpp"
#include "core/local/store/table_write_through.hpp"

namespace mw::local {

class CsvStore final : public TableWriteThrough {
 public:
  // Creates `directory` and its missing parents owner-only (0700) when it
  // is missing, then creates in `connection` (which must be empty) every
  // table whose file lies there, and watches the connection. Files whose
  // name is not a table name with ".csv" are ignored. Fails with a Database
  // error naming the file and line of a malformed header, or with the file
  // system's text when the directory cannot be made or read.
  [[nodiscard]] static Result<std::unique_ptr<CsvStore>> open(std::filesystem::path directory,
                                                              sql::Connection& connection);

  ~CsvStore() override;

  const std::filesystem::path& directory() const noexcept { return directory_; }

  [[nodiscard]] Result<void> before_run(sql::Connection& connection, std::string_view keyword) override;

 private:
  explicit CsvStore(std::filesystem::path directory) : directory_(std::move(directory)) {}
  [[nodiscard]] bool is_kept_table(std::string_view table) const override;
  [[nodiscard]] Result<std::vector<std::string>> kept_tables(sql::Connection& connection) const override;
  [[nodiscard]] Result<void> persist(sql::Connection& connection, const std::set<std::string, std::less<>>& tables,
                                     bool every_table) override;
  [[nodiscard]] Result<void> load(sql::Connection& connection, const std::set<std::string, std::less<>>& tables);
  static int authorize(void* self, int action, const char* first, const char* second, const char* database,
                       const char* trigger);

  std::filesystem::path directory_;
  // Tables created from a header whose rows are still in the file, by name,
  // with the header definitions they were created from.
  std::map<std::string, std::vector<std::string>, std::less<>> unread_;
  // Unread tables that prepared statements use.
  std::set<std::string, std::less<>> wanted_;
  // Tables that have a file, so that a table renamed or dropped loses it.
  std::set<std::string, std::less<>> files_;
};

}  // namespace mw::local
