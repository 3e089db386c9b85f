#pragma once

// The statement builder: renders SQL text with `?` placeholders and quoted
// identifiers, and carries the values to bind. Values never enter the text.
//
//   auto statement = sql::select({"id", "name"}).from("Device").where(sql::eq("name", name)).build();
//   auto statement = sql::update("Device").set("last_seen", sql::now()).where(sql::eq("id", id)).build();

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/local/store/sql/value.hpp"
#include "core/security/canonical_uuid.hpp"

namespace mw::local::sql {

// A complete statement: its text and the values for its placeholders, in order.
struct Statement {
  std::string text;
  std::vector<Value> params;
};

// The text of a statement that runs over and over, built once (a static):
// hashed once here, so that a run neither copies it nor hashes it again to
// find its prepared form.
class KeptText {
 public:
  explicit KeptText(std::string text) : text_(std::move(text)), hash_(std::hash<std::string_view>{}(text_)) {}
  [[nodiscard]] const std::string& text() const noexcept { return text_; }
  [[nodiscard]] std::size_t hash() const noexcept { return hash_; }

 private:
  std::string text_;
  std::size_t hash_;
};

// An identifier in double quotes, inner quotes doubled.
[[nodiscard]] std::string quote_identifier(std::string_view name);

// A WHERE condition.
struct Condition {
  std::string text;
  std::vector<Value> params;
};

[[nodiscard]] Condition eq(std::string_view column, Value value);
[[nodiscard]] Condition not_equal(std::string_view column, Value value);
[[nodiscard]] Condition is_null(std::string_view column);
[[nodiscard]] Condition less_than(std::string_view column, Value value);
// The column equals `value` once both are lower-cased by the connection's
// Unicode-aware lower().
[[nodiscard]] Condition eq_ignoring_case(std::string_view column, Value value);
// The column's text matches the LIKE `pattern` ("%" any run of characters,
// "_" any one character) once both are lower-cased by the connection's
// Unicode-aware lower().
[[nodiscard]] Condition like_ignoring_case(std::string_view column, Value pattern);
// The column's text begins with `prefix`, compared character for character:
// no character of the prefix is a pattern ("%" and "_" are themselves).
[[nodiscard]] Condition starts_with(std::string_view column, const std::string& prefix);
// The column's value is one of `values`, passed as one bound JSON array.
[[nodiscard]] Condition in(std::string_view column, const std::vector<std::string>& values);
[[nodiscard]] Condition all_of(std::vector<Condition> conditions);

// The value of an assignment or insert: a bound value, or the current time.
struct Assigned {
  // Implicit by design: `.values({id, name, 0})`.
  Assigned(Value v) : value(std::move(v)) {}
  Assigned(std::string text) : value(std::move(text)) {}
  Assigned(const char* text) : value(std::string(text)) {}
  Assigned(const Uuid& id) : value(id.text()) {}
  Assigned(std::int64_t number) : value(number) {}
  Assigned(bool flag) : value(flag) {}
  Assigned(std::nullptr_t) : value(nullptr) {}
  static Assigned current_time() {
    Assigned a(nullptr);
    a.now = true;
    return a;
  }
  Value value;
  bool now = false;
};
[[nodiscard]] inline Assigned now() { return Assigned::current_time(); }
// A text, or NULL for none.
[[nodiscard]] inline Assigned nullable(const std::optional<std::string>& text) {
  return text ? Assigned(*text) : Assigned(nullptr);
}

class Select {
 public:
  explicit Select(std::vector<std::string> columns) : columns_(std::move(columns)) {}
  Select& from(std::string_view table);
  Select& where(Condition condition);
  Select& order_by(std::string_view column, bool descending = false);
  Select& limit(std::int64_t rows);
  [[nodiscard]] Statement build() const;

 private:
  std::vector<std::string> columns_;
  std::string table_;
  std::optional<Condition> where_;
  std::vector<std::pair<std::string, bool>> order_;
  std::optional<std::int64_t> limit_;
};

class Insert {
 public:
  explicit Insert(std::string_view table) : table_(table) {}
  Insert& columns(std::vector<std::string> names);
  Insert& values(std::vector<Assigned> row);
  [[nodiscard]] Statement build() const;

 private:
  std::string table_;
  std::vector<std::string> columns_;
  std::vector<std::vector<Assigned>> rows_;
};

class Update {
 public:
  explicit Update(std::string_view table) : table_(table) {}
  Update& set(std::string_view column, Assigned value);
  Update& where(Condition condition);
  [[nodiscard]] Statement build() const;

 private:
  std::string table_;
  std::vector<std::pair<std::string, Assigned>> assignments_;
  std::optional<Condition> where_;
};

class Delete {
 public:
  explicit Delete(std::string_view table) : table_(table) {}
  Delete& where(Condition condition);
  [[nodiscard]] Statement build() const;

 private:
  std::string table_;
  std::optional<Condition> where_;
};

// CREATE TABLE with column definitions given as trusted literal texts of the
// schema (never user input).
[[nodiscard]] Statement create_table(std::string_view table, std::initializer_list<std::string_view> definitions,
                                     bool if_not_exists = true);

[[nodiscard]] inline Select select(std::vector<std::string> columns) { return Select(std::move(columns)); }
[[nodiscard]] inline Insert insert_into(std::string_view table) { return Insert(table); }
[[nodiscard]] inline Update update(std::string_view table) { return Update(table); }
[[nodiscard]] inline Delete delete_from(std::string_view table) { return Delete(table); }

}  // namespace mw::local::sql
