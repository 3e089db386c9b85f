#pragma once

// The emulated database: the rows of every declared table in memory, their
// unique keys, the clock that stamps them, and the row-level security that
// decides what a caller sees and changes. Not thread-safe: the emulator
// holds one lock around each statement.

#include "tests/support/cloud/schema.hpp"
#include "tests/support/cloud/values.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace mw::test::cloud {

// The emulator's clock: the system clock, moved or frozen on demand.
// Thread-safe.
class Clock {
 public:
  [[nodiscard]] Micros now() const;
  // Freezes the clock at `instant`.
  void set(Micros instant);
  // Moves the clock, frozen or not.
  void advance(std::chrono::microseconds by);
  // Follows the system clock again (keeping no offset).
  void follow_system();

 private:
  mutable std::mutex mutex_;
  std::optional<Micros> frozen_;
  Micros offset_ = 0;
};

// Who a request runs as.
struct Caller {
  enum class Role { anon, user, service };
  Role role = Role::anon;
  std::string user_id;
  std::string email;
  std::string session_id;

  [[nodiscard]] bool is_user() const { return role == Role::user; }
  [[nodiscard]] static Caller service() { return {.role = Role::service}; }
};

// One row: an object with every column of its table, in table order.
using Row = nlohmann::ordered_json;

// A committed row change, for the realtime feed.
struct Change {
  enum class Kind { insert, update, remove };
  const Table* table = nullptr;
  Kind kind = Kind::insert;
  Row old_row;  // update and remove
  Row new_row;  // insert and update
  Micros commit_time = 0;
};

class TableData {
 public:
  using Seq = std::uint64_t;

  explicit TableData(const Table& table);

  [[nodiscard]] const Table& table() const { return *table_; }
  // In insertion order.
  [[nodiscard]] const std::map<Seq, Row>& rows() const { return rows_; }

  // Adds a row; a row whose key values another row holds is refused with
  // the duplicate-key error and nothing changes.
  [[nodiscard]] std::expected<Seq, DbError> insert(Row row);
  // Replaces a row in place, with the same key check.
  [[nodiscard]] std::expected<void, DbError> replace(Seq seq, Row row);
  void erase(Seq seq);
  // Puts back a row erased from `seq`, for a statement that is undone.
  void restore(Seq seq, Row row);
  // The row whose single-column key `column` holds `value`: nothing found,
  // or no such key (the caller scans instead).
  [[nodiscard]] std::optional<std::optional<Seq>> lookup(const std::string& column, const Value& value) const;
  // The row that holds the same values of `key` as `probe`.
  [[nodiscard]] std::optional<Seq> find(const Table::Key& key, const Row& probe) const;

 private:
  [[nodiscard]] std::optional<std::string> key_text(std::size_t key, const Row& row) const;
  [[nodiscard]] std::optional<DbError> collision(const Row& row, std::optional<Seq> except) const;
  void index(Seq seq, const Row& row);
  void unindex(const Row& row);

  const Table* table_;
  std::vector<Table::Key> keys_;
  std::map<Seq, Row> rows_;
  std::vector<std::unordered_map<std::string, Seq>> index_;
  Seq next_ = 1;
};

class Database {
 public:
  explicit Database(const Clock& clock);

  [[nodiscard]] TableData& data(const Table& table);
  [[nodiscard]] const TableData& data(const Table& table) const;
  [[nodiscard]] const Clock& clock() const { return clock_; }

  // A full row from a body object: each sent value converted to its column's
  // type, every other column from its default. Unknown keys are refused
  // (PGRST204); NOT NULL is checked by `check_not_null`.
  [[nodiscard]] std::expected<Row, DbError> new_row(const Table& table, const nlohmann::json& object,
                                                    const Caller& caller) const;
  // The sent values of a body object, converted (for updates and merges).
  [[nodiscard]] std::expected<Row, DbError> sent_values(const Table& table, const nlohmann::json& object) const;
  [[nodiscard]] static std::optional<DbError> check_not_null(const Table& table, const Row& row);

  // Row-level security. `can_read` filters reads and realtime pushes;
  // `can_target` chooses the rows an update or delete may touch (USING);
  // `can_store` accepts a row an insert or update writes (WITH CHECK).
  // Each judges the database as it stands before the statement changes it.
  [[nodiscard]] bool can_read(const Table& table, const Row& row, const Caller& caller) const;
  [[nodiscard]] bool can_target(const Table& table, const Row& row, const Caller& caller, bool deleting) const;
  [[nodiscard]] bool can_store(const Table& table, const Row& row, const Caller& caller, bool updating) const;

  // The role a user holds in a team ("owner" for the team's owner_id even
  // without a membership row), or nothing.
  [[nodiscard]] std::optional<std::string> team_role(const std::string& team_id, const std::string& user_id) const;

 private:
  [[nodiscard]] bool member(const Value& team_id, const Caller& caller) const;
  [[nodiscard]] bool manager(const Value& team_id, const Caller& caller) const;
  [[nodiscard]] bool shared_with(const Value& note_id, const Caller& caller) const;
  [[nodiscard]] const Row* find_by_id(const char* table, const Value& id) const;

  const Clock& clock_;
  std::unordered_map<std::string, TableData> tables_;
};

// A value as Postgres prints it in error details ("t", "2025-03-01 12:00:00+00").
[[nodiscard]] std::string detail_text(ColumnType type, const Value& value);

}  // namespace mw::test::cloud
