#pragma once

// A thin owner of one SQLite connection, and the one road by which the local
// store runs statements.
//
// Every connection has the functions now() (the time of the connection's
// clock in the stored form), generate_uuid() (a random version-4 UUID) and a lower() that
// lower-cases all of Unicode.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/error/error.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/local/store/sql/value.hpp"
#include "core/platform/clock.hpp"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace mw::local::sql {

struct RowSet {
  std::vector<std::string> labels;      // one per projected column, in order
  std::vector<std::vector<Cell>> rows;  // each one cell per label
};

// What one statement gave: rows for a query, the number of rows an insert,
// update or delete touched, or nothing for anything else.
struct StatementResult {
  std::variant<std::monostate, RowSet, std::uint64_t> value;

  const RowSet* rows() const noexcept { return std::get_if<RowSet>(&value); }
  std::uint64_t changed() const noexcept {
    const auto* count = std::get_if<std::uint64_t>(&value);
    return count ? *count : 0;
  }
};

class Connection;

// What a column's declared type makes of its values (see connection.cpp).
enum class DeclaredType : std::uint8_t;

// What a run reads of its statement's columns, kept with a kept statement
// and read again only once the engine has prepared it anew (after a schema
// change): the connection's own.
struct StatementColumns {
  std::vector<DeclaredType> declared;
  std::vector<sqlite3_value*> values;  // the row being handed to a sink
  int prepared = -1;                   // the engine's re-preparations when read
};

// One row of a running statement, read where the engine holds it: valid
// only during the call that hands it over. Kinds and conversions are those
// of the cells that `execute` answers.
class RowView {
 public:
  [[nodiscard]] int columns() const noexcept { return columns_; }
  [[nodiscard]] ValueKind kind(int column) const noexcept;
  // Every column's kind, columns() of them, into `out`.
  void kinds(ValueKind* out) const noexcept;
  // The bytes of a Text, Uuid, Timestamp or Blob value.
  [[nodiscard]] std::string_view text(int column) const noexcept;
  // The value of an Integer or Boolean.
  [[nodiscard]] std::int64_t integer(int column) const noexcept;
  // The first `columns` of the row, for a record that a statement projects
  // before columns of its own. Precondition: columns <= columns().
  [[nodiscard]] RowView first(int columns) const noexcept { return {values_, declared_, columns}; }

  // Made by the connection from the values of the row its statement
  // stands on, one per column.
  RowView(sqlite3_value* const* values, const DeclaredType* declared, int columns) noexcept
      : values_(values), declared_(declared), columns_(columns) {}

 private:
  sqlite3_value* const* values_;
  const DeclaredType* declared_;
  int columns_;
};

// Takes the rows of a statement one by one, as `execute_each` steps it.
class RowSink {
 public:
  virtual ~RowSink() = default;
  // Answers false to stop the statement before its next row.
  [[nodiscard]] virtual bool row(const RowView& row) = 0;
};

// Sees every statement before it runs, and every statement that may change
// the database (and every COMMIT and ROLLBACK) around its run, so that a storage can make each change durable
// in its own way. `keyword` is the statement's first word in upper case.
class StatementObserver {
 public:
  virtual ~StatementObserver() = default;
  // Before every statement runs, read-only ones included, once it has been
  // prepared; a failure fails the statement before it runs.
  [[nodiscard]] virtual Result<void> before_run(Connection& connection, std::string_view keyword) {
    (void)connection;
    (void)keyword;
    return {};
  }
  // A failure here fails the statement before it runs.
  [[nodiscard]] virtual Result<void> before_write(Connection& connection, std::string_view keyword) = 0;
  // A failure here fails the statement after it ran.
  [[nodiscard]] virtual Result<void> after_write(Connection& connection, std::string_view keyword, bool succeeded) = 0;
};

class Connection {
 public:
  // Opens an existing database file (the caller creates it with the mode it
  // wants) in WAL mode with full sync: each commit is on disk when the
  // statement returns. A final symbolic link is refused. now() reads
  // `clock`, which must outlive the connection.
  [[nodiscard]] static Result<Connection> open_file(const std::filesystem::path& path,
                                                    const platform::Clock& clock = platform::machine_clock());
  // A new, empty database in memory; now() reads `clock`, as above.
  [[nodiscard]] static Result<Connection> open_memory(const platform::Clock& clock = platform::machine_clock());
  // The same, but one that `open_reader` can open again: it lives until its
  // last connection closes.
  [[nodiscard]] static Result<Connection> open_shared_memory(const platform::Clock& clock = platform::machine_clock());

  // Another connection on the database of a file or shared-memory
  // connection, with the same functions and clock, that refuses every
  // write (query_only). Its reads see what the other connections committed
  // before each statement began. Not for a private memory database.
  [[nodiscard]] Result<Connection> open_reader() const;

  Connection(Connection&& other) noexcept;
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Runs every statement of `text`. All of them are parsed and prepared
  // before the first runs, so a syntax error (or a statement that cannot be
  // prepared) anywhere runs nothing. Then they run in order, each atomic on
  // its own; the first failure stops the run and the earlier statements stay
  // applied. Answers the first statement's result; a text without a
  // statement fails with BackendError "no result from SQL execution".
  [[nodiscard]] Result<StatementResult> execute_sql(std::string_view text);

  // Runs one built statement with its values bound. The prepared form of
  // each text is kept for the next run of the same text (a bounded number
  // of texts), so a statement the store runs again is not parsed again.
  [[nodiscard]] Result<StatementResult> execute(const Statement& statement);
  // The same, each row handed to `sink` as it is read instead of being
  // copied into the result.
  [[nodiscard]] Result<void> execute_each(const Statement& statement, RowSink& sink);
  // The same for a kept text, with values read where the caller holds them.
  [[nodiscard]] Result<void> execute_each(const KeptText& text, std::span<const ValueRef> params, RowSink& sink);

  // Installs (or, with null, removes) the observer; it must outlive its use.
  void set_observer(StatementObserver* observer) noexcept { observer_ = observer; }
  // Runs statements without results past the observer (savepoints, loading).
  [[nodiscard]] Result<void> execute_unobserved(std::string_view text);
  // For storages that need the engine itself (hooks, bulk loading).
  sqlite3* native_handle() const noexcept { return db_; }

 private:
  explicit Connection(sqlite3* db) noexcept : db_(db) {}
  void close() noexcept;
  enum class Role : std::uint8_t { Memory, File, Reader };
  [[nodiscard]] static Result<Connection> configure(sqlite3* db, Role role, const platform::Clock& clock);
  [[nodiscard]] static Result<Connection> open_with(const std::string& target, int flags, Role role,
                                                    const platform::Clock& clock, bool reopenable);
  [[nodiscard]] Result<StatementResult> run_observed(sqlite3_stmt* statement, RowSink* sink, StatementColumns& columns);
  // A text to find among the kept ones, with its hash.
  struct TextKey {
    std::string_view text;
    std::size_t hash;
  };
  template <class Params>
  [[nodiscard]] Result<StatementResult> execute_prepared(TextKey text, const Params& params, RowSink* sink);
  sqlite3* db_ = nullptr;
  StatementObserver* observer_ = nullptr;
  // What open_reader opens (a file's path, a shared memory database's URI)
  // with which flags; empty for a private memory database.
  std::string target_;
  int target_flags_ = 0;
  const platform::Clock* clock_ = nullptr;
  // Prepared statements by their text, at rest (reset, bindings cleared)
  // unless marked in use: a statement run from inside another's run (an
  // observer's) gets one of its own and never shares it.
  struct Kept {
    sqlite3_stmt* statement = nullptr;
    bool in_use = false;
    StatementColumns columns;
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
    std::size_t operator()(const TextKey& key) const noexcept { return key.hash; }
  };
  struct TextEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept { return a == b; }
    bool operator()(const TextKey& a, std::string_view b) const noexcept { return a.text == b; }
  };
  std::unordered_map<std::string, Kept, TextHash, TextEqual> prepared_;
};

}  // namespace mw::local::sql
