#include "core/local/store/sql/connection.hpp"

#include <sqlite3.h>

#include <atomic>
#include <cctype>
#include <memory>
#include <span>
#include <string>

#include "core/error/os_error.hpp"
#include "core/security/uuid.hpp"
#include "core/text/utf8.hpp"

namespace mw::local::sql {

namespace {

// The most statement texts kept prepared; the store has fewer than this.
constexpr std::size_t max_prepared = 256;

Error sqlite_error(sqlite3* db, int code) {
  return Error::database(
      SqlError{code & 0xff, db ? sqlite3_extended_errcode(db) : code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code)});
}

struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using PreparedStatement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

void sql_now(sqlite3_context* context, int, sqlite3_value**) {
  const auto* clock = static_cast<const platform::Clock*>(sqlite3_user_data(context));
  const std::string now = stored_time(clock->wall_now());
  sqlite3_result_text(context, now.data(), static_cast<int>(now.size()), SQLITE_TRANSIENT);
}

void sql_generate_uuid(sqlite3_context* context, int, sqlite3_value**) {
  const std::string id = security::generate_uuid_v4();
  sqlite3_result_text(context, id.data(), static_cast<int>(id.size()), SQLITE_TRANSIENT);
}

// Full Unicode lower-casing (the built-in lower() knows only ASCII), so that
// case-insensitive name checks treat "Ärger" and "ärger" alike.
void sql_lower(sqlite3_context* context, int, sqlite3_value** args) {
  if (sqlite3_value_type(args[0]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(args[0]));
  const auto length = static_cast<std::size_t>(sqlite3_value_bytes(args[0]));
  const auto out = utf8::to_lower(std::string_view(text, length));
  if (!out) {
    sqlite3_result_error(context, "lower() failed", -1);
    return;
  }
  sqlite3_result_text(context, out->data(), static_cast<int>(out->size()), SQLITE_TRANSIENT);
}

// What a column's declared type makes of its values, found once per
// column of a statement rather than once per cell.
}  // namespace

enum class DeclaredType : std::uint8_t { Other, Uuid, Timestamp, Boolean };

namespace {

using Declared = DeclaredType;

Declared declared_of(const char* declared) {
  if (!declared) return Declared::Other;
  // The engine's own, locale-free folding: names are ASCII.
  if (sqlite3_stricmp(declared, "UUID") == 0) return Declared::Uuid;
  if (sqlite3_stricmp(declared, "TIMESTAMP") == 0) return Declared::Timestamp;
  if (sqlite3_stricmp(declared, "BOOLEAN") == 0) return Declared::Boolean;
  return Declared::Other;
}

ValueKind storage_kind(int storage) {
  switch (storage) {
    case SQLITE_NULL:
      return ValueKind::Null;
    case SQLITE_INTEGER:
      return ValueKind::Integer;
    case SQLITE_FLOAT:
      return ValueKind::Real;
    case SQLITE_BLOB:
      return ValueKind::Blob;
    default:
      return ValueKind::Text;
  }
}

// A boolean, UUID or time stamp stored with another class than the
// schema's is read for what it is.
ValueKind cell_kind(Declared declared, int storage) {
  switch (declared) {
    case Declared::Uuid:
      if (storage == SQLITE_TEXT) return ValueKind::Uuid;
      break;
    case Declared::Timestamp:
      if (storage == SQLITE_TEXT) return ValueKind::Timestamp;
      break;
    case Declared::Boolean:
      if (storage == SQLITE_INTEGER) return ValueKind::Boolean;
      break;
    case Declared::Other:
      break;
  }
  return storage_kind(storage);
}

Cell read_cell(sqlite3_stmt* statement, int column, Declared declared) {
  Cell cell;
  const int storage = sqlite3_column_type(statement, column);
  cell.kind = cell_kind(declared, storage);
  switch (storage) {
    case SQLITE_NULL:
      break;
    case SQLITE_INTEGER:
      cell.integer = sqlite3_column_int64(statement, column);
      break;
    case SQLITE_FLOAT:
      cell.real = sqlite3_column_double(statement, column);
      break;
    default: {
      const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, column));
      cell.text.assign(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
    }
  }
  return cell;
}

std::string leading_keyword(sqlite3_stmt* statement) {
  const char* text = sqlite3_sql(statement);
  while (text && std::isspace(static_cast<unsigned char>(*text))) ++text;
  std::string word;
  while (text && std::isalpha(static_cast<unsigned char>(*text))) {
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
    ++text;
  }
  return word;
}

bool changes_rows(sqlite3_stmt* statement) {
  const std::string word = leading_keyword(statement);
  return word == "INSERT" || word == "UPDATE" || word == "DELETE" || word == "REPLACE";
}

// The declared kinds of the statement's columns, read again only when the
// engine has prepared it anew since `columns` was filled.
void read_columns(sqlite3_stmt* statement, StatementColumns& columns) {
  const int prepared = sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_REPREPARE, 0);
  if (prepared == columns.prepared) return;
  const int count = sqlite3_column_count(statement);
  columns.declared.clear();
  for (int i = 0; i < count; ++i) columns.declared.push_back(declared_of(sqlite3_column_decltype(statement, i)));
  columns.prepared = prepared;
}

Result<StatementResult> run(sqlite3* db, sqlite3_stmt* statement, RowSink* sink, StatementColumns& columns) {
  StatementResult result;
  RowSet rows;
  int step = sqlite3_step(statement);
  if (step != SQLITE_DONE && step != SQLITE_ROW) return std::unexpected(sqlite_error(db, step));
  // Read after the first step, which prepares the statement anew when the
  // schema changed.
  read_columns(statement, columns);
  const int count = static_cast<int>(columns.declared.size());
  if (sink) {
    columns.values.resize(static_cast<std::size_t>(count));
  } else {
    for (int i = 0; i < count; ++i) rows.labels.emplace_back(sqlite3_column_name(statement, i));
  }
  // Held here, not read back through `columns` after each call into the
  // engine.
  sqlite3_value** const values = columns.values.data();
  const DeclaredType* const declared = columns.declared.data();
  for (; step != SQLITE_DONE; step = sqlite3_step(statement)) {
    if (step != SQLITE_ROW) return std::unexpected(sqlite_error(db, step));
    if (sink) {
      // One call into the engine per column; its kind and bytes are then
      // read from the value without another.
      for (int i = 0; i < count; ++i) values[i] = sqlite3_column_value(statement, i);
      if (!sink->row(RowView(values, declared, count))) break;
      continue;
    }
    std::vector<Cell> row;
    row.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      row.push_back(read_cell(statement, i, declared[i]));
    }
    rows.rows.push_back(std::move(row));
  }
  if (sink) return result;
  if (count > 0) {
    result.value = std::move(rows);
  } else if (changes_rows(statement)) {
    result.value = static_cast<std::uint64_t>(sqlite3_changes64(db));
  }
  return result;
}

// Texts are bound where the caller holds them, not copied: the statement
// runs while they live, and execute_prepared clears the bindings before
// anything else may step it.
template <class Params>
Result<void> bind(sqlite3* db, sqlite3_stmt* statement, const Params& params) {
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int index = static_cast<int>(i) + 1;
    const int code = std::visit(
        [&](const auto& value) -> int {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::nullptr_t>) {
            return sqlite3_bind_null(statement, index);
          } else if constexpr (std::is_same_v<T, bool>) {
            return sqlite3_bind_int64(statement, index, value ? 1 : 0);
          } else if constexpr (std::is_same_v<T, std::int64_t>) {
            return sqlite3_bind_int64(statement, index, value);
          } else {
            // An empty view may point nowhere, which the engine would bind
            // as NULL.
            const char* text = value.data() != nullptr ? value.data() : "";
            return sqlite3_bind_text64(statement, index, text, value.size(), SQLITE_STATIC, SQLITE_UTF8);
          }
        },
        params[i]);
    if (code != SQLITE_OK) return std::unexpected(sqlite_error(db, code));
  }
  return {};
}

}  // namespace

// The values are those sqlite3_column_value hands over: read here, on the
// connection's one thread at a time, as the column functions read them.
ValueKind RowView::kind(int column) const noexcept {
  return cell_kind(declared_[column], sqlite3_value_type(values_[column]));
}

void RowView::kinds(ValueKind* out) const noexcept {
  for (int column = 0; column < columns_; ++column) {
    out[column] = cell_kind(declared_[column], sqlite3_value_type(values_[column]));
  }
}

std::string_view RowView::text(int column) const noexcept {
  const auto* data = static_cast<const char*>(sqlite3_value_blob(values_[column]));
  if (!data) return {};
  return {data, static_cast<std::size_t>(sqlite3_value_bytes(values_[column]))};
}

std::int64_t RowView::integer(int column) const noexcept { return sqlite3_value_int64(values_[column]); }

Result<Connection> Connection::configure(sqlite3* raw, Role role, const platform::Clock& clock) {
  Connection connection(raw);
  connection.clock_ = &clock;
  const int flags = SQLITE_UTF8;
  const int deterministic = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  // The engine only hands the pointer back to sql_now, which reads through it.
  void* now_source = const_cast<platform::Clock*>(&clock);
  int code = sqlite3_create_function_v2(raw, "now", 0, flags, now_source, sql_now, nullptr, nullptr, nullptr);
  if (code == SQLITE_OK) {
    code = sqlite3_create_function_v2(raw, "generate_uuid", 0, flags, nullptr, sql_generate_uuid, nullptr, nullptr,
                                      nullptr);
  }
  if (code == SQLITE_OK) {
    code = sqlite3_create_function_v2(raw, "lower", 1, deterministic, nullptr, sql_lower, nullptr, nullptr, nullptr);
  }
  if (code != SQLITE_OK) return std::unexpected(sqlite_error(raw, code));
  const char* const file_pragmas[] = {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL"};
  const char* const reader_pragmas[] = {"PRAGMA query_only=ON"};
  std::span<const char* const> pragmas;
  if (role == Role::File) pragmas = file_pragmas;
  if (role == Role::Reader) pragmas = reader_pragmas;
  for (const char* pragma : pragmas) {
    if (auto set = connection.execute_sql(pragma); !set) return std::unexpected(std::move(set.error()));
  }
  return connection;
}

Result<Connection> Connection::open_with(const std::string& target, int flags, Role role,
                                         const platform::Clock& clock, bool reopenable) {
  // The engine's memory statistics, which nothing reads, would take a lock
  // around every allocation of every statement. Settable only before the
  // engine starts; where another library started it first, they stay on.
  static const bool configured = [] {
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    return true;
  }();
  (void)configured;
  sqlite3* raw = nullptr;
  const int code = sqlite3_open_v2(target.c_str(), &raw, flags, nullptr);
  if (code != SQLITE_OK) {
    Error error = sqlite_error(raw, code);
    sqlite3_close_v2(raw);
    return std::unexpected(std::move(error));
  }
  auto connection = configure(raw, role, clock);
  if (connection && reopenable) {
    connection->target_ = target;
    connection->target_flags_ = flags;
  }
  return connection;
}

Result<Connection> Connection::open_file(const std::filesystem::path& path, const platform::Clock& clock) {
  return open_with(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, Role::File,
                   clock, true);
}

Result<Connection> Connection::open_memory(const platform::Clock& clock) {
  return open_with(":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, Role::Memory, clock, false);
}

Result<Connection> Connection::open_shared_memory(const platform::Clock& clock) {
  // The memdb VFS shares a database between the connections that open the
  // same name ("/" first) in this process; the name only has to be unique.
  static std::atomic<std::uint64_t> next{0};
  const std::string uri = "file:/marblewick-memory-" + std::to_string(next.fetch_add(1)) + "?vfs=memdb";
  return open_with(uri, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                   Role::Memory, clock, true);
}

Result<Connection> Connection::open_reader() const {
  if (target_.empty() || clock_ == nullptr) {
    return std::unexpected(Error::backend_error("this database has no second connection"));
  }
  // Opened read-write: a WAL reader may have to write the shared-memory
  // index; query_only keeps every table as it is.
  return open_with(target_, target_flags_ & ~SQLITE_OPEN_CREATE, Role::Reader, *clock_, false);
}

Connection::Connection(Connection&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      observer_(std::exchange(other.observer_, nullptr)),
      target_(std::move(other.target_)),
      target_flags_(other.target_flags_),
      clock_(other.clock_),
      prepared_(std::move(other.prepared_)) {
  other.prepared_.clear();
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    db_ = std::exchange(other.db_, nullptr);
    observer_ = std::exchange(other.observer_, nullptr);
    target_ = std::move(other.target_);
    target_flags_ = other.target_flags_;
    clock_ = other.clock_;
    prepared_ = std::move(other.prepared_);
    other.prepared_.clear();
  }
  return *this;
}

Connection::~Connection() { close(); }

void Connection::close() noexcept {
  for (auto& [text, kept] : prepared_) sqlite3_finalize(kept.statement);
  prepared_.clear();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

Result<StatementResult> Connection::run_observed(sqlite3_stmt* statement, RowSink* sink, StatementColumns& columns) {
  if (observer_ == nullptr) return run(db_, statement, sink, columns);
  const std::string keyword = leading_keyword(statement);
  if (auto ready = observer_->before_run(*this, keyword); !ready) return std::unexpected(std::move(ready.error()));
  // Transaction control changes no row itself (though the engine counts
  // BEGIN IMMEDIATE as a write); its end closes what an observer collects.
  const bool opens = keyword == "BEGIN" || keyword == "SAVEPOINT" || keyword == "RELEASE";
  const bool closes = keyword == "COMMIT" || keyword == "END" || keyword == "ROLLBACK";
  const bool observed = closes || (!opens && sqlite3_stmt_readonly(statement) == 0);
  if (!observed) return run(db_, statement, sink, columns);
  if (auto before = observer_->before_write(*this, keyword); !before) return std::unexpected(std::move(before.error()));
  auto result = run(db_, statement, sink, columns);
  // The statement must not stay half-observed whatever happens next.
  sqlite3_reset(statement);
  auto after = observer_->after_write(*this, keyword, result.has_value());
  if (!result) return result;
  if (!after) return std::unexpected(std::move(after.error()));
  return result;
}

Result<void> Connection::execute_unobserved(std::string_view text) {
  const std::string owned(text);
  char* message = nullptr;
  const int code = sqlite3_exec(db_, owned.c_str(), nullptr, nullptr, &message);
  if (code != SQLITE_OK) {
    Error error = Error::database(
        SqlError{code & 0xff, sqlite3_extended_errcode(db_), message != nullptr ? message : sqlite3_errstr(code)});
    sqlite3_free(message);
    return std::unexpected(std::move(error));
  }
  return {};
}

Result<StatementResult> Connection::execute_sql(std::string_view text) {
  std::vector<PreparedStatement> statements;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  while (at < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    const int code = sqlite3_prepare_v3(db_, at, static_cast<int>(end - at), 0, &raw, &tail);
    if (code != SQLITE_OK) return std::unexpected(sqlite_error(db_, code));
    if (raw) statements.emplace_back(raw);  // null: only white space or a comment
    if (!tail || tail <= at) break;
    at = tail;
  }
  if (statements.empty()) return std::unexpected(Error::backend_error("no result from SQL execution"));
  Result<StatementResult> first;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    StatementColumns columns;
    auto result = run_observed(statements[i].get(), nullptr, columns);
    if (!result) return result;
    if (i == 0) first = std::move(result);
  }
  return first;
}

Result<StatementResult> Connection::execute(const Statement& statement) {
  return execute_prepared(TextKey{statement.text, TextHash{}(statement.text)}, statement.params, nullptr);
}

Result<void> Connection::execute_each(const Statement& statement, RowSink& sink) {
  auto result = execute_prepared(TextKey{statement.text, TextHash{}(statement.text)}, statement.params, &sink);
  if (!result) return std::unexpected(std::move(result.error()));
  return {};
}

Result<void> Connection::execute_each(const KeptText& text, std::span<const ValueRef> params, RowSink& sink) {
  auto result = execute_prepared(TextKey{text.text(), text.hash()}, params, &sink);
  if (!result) return std::unexpected(std::move(result.error()));
  return {};
}

template <class Params>
Result<StatementResult> Connection::execute_prepared(TextKey text, const Params& params, RowSink* sink) {
  // A kept statement is found with one look and its text is not copied
  // again: reads run one on every request.
  Kept* kept = nullptr;
  PreparedStatement own;
  if (const auto found = prepared_.find(text); found != prepared_.end() && !found->second.in_use) {
    kept = &found->second;
  } else {
    sqlite3_stmt* raw = nullptr;
    const int code = sqlite3_prepare_v3(db_, text.text.data(), static_cast<int>(text.text.size()),
                                        SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    if (code != SQLITE_OK) return std::unexpected(sqlite_error(db_, code));
    if (!raw) return std::unexpected(Error::backend_error("no result from SQL execution"));
    if (found == prepared_.end() && prepared_.size() < max_prepared) {
      kept = &prepared_.emplace(std::string(text.text), Kept{raw, false}).first->second;
    } else {
      own.reset(raw);
    }
  }
  sqlite3_stmt* raw = kept ? kept->statement : own.get();
  StatementColumns own_columns;
  StatementColumns& columns = kept ? kept->columns : own_columns;
  // Pointers into the map stay valid while other texts are kept.
  if (kept) kept->in_use = true;
  auto result = [&]() -> Result<StatementResult> {
    if (auto bound = bind(db_, raw, params); !bound) return std::unexpected(std::move(bound.error()));
    return run_observed(raw, sink, columns);
  }();
  // At rest a statement holds no lock, no row and none of the caller's
  // values.
  sqlite3_reset(raw);
  sqlite3_clear_bindings(raw);
  if (kept) kept->in_use = false;
  return result;
}

}  // namespace mw::local::sql
