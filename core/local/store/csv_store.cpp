/*
 * Keeps the tables of a SQLite connection as one CSV file each, reading rows only when they are
 * needed. open creates each table from its file's header and lists it in unread_. While a
 * statement is prepared, authorize notes in wanted_ the unread tables it names, and before_run
 * loads them, so it has to be called after preparing and before running. persist writes tables
 * back, leaving out those still in unread_, whose rows exist only in the file. files_ remembers
 * which tables have a file, so that a full persist can remove those whose table is gone.
 */
#include "core/local/store/csv_store.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include <fmt/core.h>

#include "core/error/os_error.hpp"
#include "core/local/store/csv_table_file.hpp"
#include "core/local/store/git_table_file.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/private_directory.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/unique_fd.hpp"

namespace mw::local {

namespace fs = std::filesystem;

namespace {

// A header longer than this is no header this system wrote.
constexpr std::size_t max_header_bytes = 64 * 1024;

Error storage_error(std::string message, int code = SQLITE_ERROR) {
  return Error::database(SqlError{code, code, "csv storage: " + std::move(message)});
}

Error file_system_error(std::string_view what, const fs::path& path, int errnum) {
  return storage_error(fmt::format("{} {}: {}", what, display_path(path), os_error_message(errnum)), SQLITE_CANTOPEN);
}

// The file's first line, enough for the header (definitions hold no line
// break). Opened without following a link and without blocking.
Result<std::string> read_first_line(const fs::path& file) {
  const security::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd.is_open()) return std::unexpected(file_system_error("cannot open", file, errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(file_system_error("cannot inspect", file, errno));
  // Asked of the open descriptor, not the path, so the answer holds for the very file read below.
  // O_NONBLOCK above lets a pipe without a writer get this far instead of hanging in open.
  if (!S_ISREG(info.st_mode)) return std::unexpected(storage_error("not a regular file: " + display_path(file)));
  std::string text;
  std::array<char, 4096> chunk{};
  // The bound is tested before each read, so the text can pass it by less than one chunk. A file
  // that ends without a line break yields all that was read.
  while (text.size() < max_header_bytes && text.find('\n') == std::string::npos) {
    const ssize_t got = ::read(fd.get(), chunk.data(), chunk.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(file_system_error("cannot read", file, errno));
    if (got == 0) break;
    text.append(chunk.data(), static_cast<std::size_t>(got));
  }
  // The chunk usually reaches into the rows; they are cut off and the line break kept:
  // "a,b\n1,2\n" becomes "a,b\n".
  if (const auto end = text.find('\n'); end != std::string::npos) text.resize(end + 1);
  return text;
}

// The header record's definitions; a NULL field is none.
Result<std::vector<std::string>> header_definitions(const csv_tables::Record& header, std::string_view label) {
  std::vector<std::string> definitions;
  for (const auto& field : header.fields) {
    if (!field) return std::unexpected(storage_error(fmt::format("{} line 1: an empty column definition", label)));
    definitions.push_back(*field);
  }
  return definitions;
}

}  // namespace

CsvStore::~CsvStore() = default;

Result<std::unique_ptr<CsvStore>> CsvStore::open(fs::path directory, sql::Connection& connection) {
  if (const std::error_code made = security::create_private_directories(directory); made) {
    return std::unexpected(file_system_error("cannot create directory", directory, made.value()));
  }
  std::unique_ptr<CsvStore> store(new CsvStore(std::move(directory)));
  sqlite3* db = connection.native_handle();

  std::error_code error;
  fs::directory_iterator entries(store->directory_, error);
  if (error) return std::unexpected(file_system_error("cannot read directory", store->directory_, error.value()));
  // On a failure increment sets `error` and makes the iterator the end one, so the loop just
  // stops; the check after it tells this from a finished walk.
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    const fs::path& file = entries->path();
    const auto table = csv_tables::table_of_file(file.filename().string());
    std::error_code status_error;
    // symlink_status does not follow links, so a link named like a table's file is passed over, as
    // are folders and files whose name is no table's.
    if (!table || !fs::is_regular_file(fs::symlink_status(file, status_error))) continue;
    const std::string label = csv_tables::file_name(*table);
    auto line = read_first_line(file);
    if (!line) return std::unexpected(std::move(line.error()));
    auto records = csv_tables::read_records(*line, label, true);
    if (!records) return std::unexpected(std::move(records.error()));
    if (records->empty()) return std::unexpected(storage_error(label + ": no column definitions"));
    auto definitions = header_definitions(records->front(), label);
    if (!definitions) return std::unexpected(std::move(definitions.error()));
    if (auto created = git_tables::create_table(db, *table, *definitions); !created) {
      return std::unexpected(storage_error(fmt::format("{} line 1: {}", label, created.error().display())));
    }
    // The definitions are kept so that load can tell whether the header is still the one the table
    // was created from.
    store->unread_.emplace(*table, std::move(*definitions));
    store->files_.insert(*table);
  }
  if (error) return std::unexpected(file_system_error("cannot read directory", store->directory_, error.value()));

  // Set after the tables exist, so the statements that create them do not pass through it. SQLite
  // keeps the raw pointer, so the store must outlive the preparing of statements on this
  // connection.
  sqlite3_set_authorizer(db, &CsvStore::authorize, store.get());
  store->watch(connection);
  return store;
}

// SQLite calls this while it prepares a statement, once for each access it finds. It only takes
// notes and permits everything: loading has to wait for before_run, since a callback must not use
// the connection that is preparing.
int CsvStore::authorize(void* self, int action, const char* first, const char* second, const char* database,
                        const char*) {
  auto* store = static_cast<CsvStore*>(self);
  const char* table = nullptr;
  switch (action) {
    case SQLITE_READ:
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
      table = first;
      break;
    case SQLITE_DROP_TABLE:
      table = first;
      database = second;
      break;
    // For this action SQLite passes the schema first and the table second. An unread table has to
    // be loaded before a rename, because its file is found by the old name.
    case SQLITE_ALTER_TABLE:
      table = second;
      database = first;
      break;
    default:
      return SQLITE_OK;
  }
  if (table == nullptr || (database != nullptr && std::string_view(database) != "main")) return SQLITE_OK;
  if (store->unread_.contains(std::string_view(table))) store->wanted_.emplace(table);
  return SQLITE_OK;
}

Result<void> CsvStore::before_run(sql::Connection& connection, std::string_view keyword) {
  // Autocommit is on only while no transaction is open. load runs its own BEGIN, which SQLite
  // refuses inside a transaction, so everything unread is loaded before one starts. A SAVEPOINT
  // within a transaction adds nothing here.
  const bool opens_transaction = (keyword == "BEGIN" || keyword == "SAVEPOINT") &&
                                 sqlite3_get_autocommit(connection.native_handle()) != 0;
  if (opens_transaction) {
    for (const auto& [table, definitions] : unread_) wanted_.insert(table);
  }
  std::set<std::string, std::less<>> tables;
  // A table may have been loaded since the statement was prepared, so the notes are filtered
  // again. The separate set also stays unchanged while load's own statements add to wanted_.
  for (const std::string& table : wanted_) {
    if (unread_.contains(table)) tables.insert(table);
  }
  wanted_.clear();
  if (tables.empty()) return {};
  auto loaded = load(connection, tables);
  // Preparing the loading statements named the tables again.
  wanted_.clear();
  return loaded;
}

Result<void> CsvStore::load(sql::Connection& connection, const std::set<std::string, std::less<>>& tables) {
  sqlite3* db = connection.native_handle();
  if (auto begun = connection.execute_unobserved("BEGIN"); !begun) return begun;
  ignore_rows = true;
  // The lambda gathers the early returns, so ignore_rows is reset and the transaction ended
  // whichever step fails.
  auto loaded = [&]() -> Result<void> {
    for (const std::string& table : tables) {
      const auto unread = unread_.find(table);
      if (unread == unread_.end()) continue;
      const std::string label = csv_tables::file_name(table);
      auto text = security::read_to_string_no_follow(directory_ / label, {.utf8 = false});
      if (!text) return std::unexpected(storage_error(fmt::format("cannot read {}: {}", label, text.error().display())));
      auto records = csv_tables::read_records(*text, label);
      if (!records) return std::unexpected(std::move(records.error()));
      // The SQL table has the columns read at opening, so rows under another header could land in
      // the wrong ones. If the file had two definitions then and has three now, the load fails. A
      // header that cannot be read compares unequal too.
      const bool same_header = !records->empty() && header_definitions(records->front(), label) == unread->second;
      if (!same_header) return std::unexpected(storage_error(label + " changed while the storage was open"));
      if (auto rows = csv_tables::load_rows(db, table, *records, label); !rows) return rows;
    }
    return {};
  }();
  ignore_rows = false;
  // One failing table undoes all of them. They stay in unread_, so the next statement that names
  // one tries again.
  if (!loaded) {
    (void)connection.execute_unobserved("ROLLBACK");
    return loaded;
  }
  if (auto committed = connection.execute_unobserved("COMMIT"); !committed) return committed;
  // Only after the commit do the rows count as held by the database; from here on persist renders
  // these tables.
  for (const std::string& table : tables) unread_.erase(table);
  return {};
}

bool CsvStore::is_kept_table(std::string_view table) const { return git_tables::is_table_name(table); }

Result<std::vector<std::string>> CsvStore::kept_tables(sql::Connection& connection) const {
  return git_tables::user_tables(connection.native_handle());
}

Result<void> CsvStore::persist(sql::Connection& connection, const std::set<std::string, std::less<>>& pending,
                               bool every_table) {
  sqlite3* db = connection.native_handle();
  auto existing_tables = git_tables::user_tables(db);
  if (!existing_tables) return std::unexpected(std::move(existing_tables.error()));
  const std::set<std::string, std::less<>> existing(existing_tables->begin(), existing_tables->end());
  std::set<std::string, std::less<>> tables = pending;
  if (every_table) {
    tables.insert(existing.begin(), existing.end());
    // Brings in tables that have a file but no longer exist: with files_ holding a and b and only
    // a in the database, b's file is removed below.
    tables.insert(files_.begin(), files_.end());
  }
  for (const std::string& table : tables) {
    const fs::path file = directory_ / csv_tables::file_name(table);
    if (!existing.contains(table)) {
      // A missing file is fine: a table created and dropped between two calls never had one.
      if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
        return std::unexpected(file_system_error("cannot remove", file, errno));
      }
      files_.erase(table);
      continue;
    }
    // Rows still in their file cannot have changed.
    if (unread_.contains(table)) continue;
    // The whole table is rendered anew, not just its changed rows. For an unread table that would
    // put an empty table over its rows, hence the skip above.
    auto text = csv_tables::render_table(db, table);
    if (!text) return std::unexpected(std::move(text.error()));
    // Each file is replaced on its own. The first failure ends the call and leaves the tables
    // already handled as they are; a repeated call with the same names renders them again.
    if (auto written = security::atomic_write(file, *text, {.mode = 0600}); !written) {
      return std::unexpected(storage_error(fmt::format("cannot write {}: {}", display_path(file),
                                                       written.error().display())));
    }
    files_.insert(table);
  }
  return {};
}

}  // namespace mw::local
