/*
 * Turns builder calls into SQL text plus the values to bind. Conditions are fragments that carry
 * their own parameters; the builders keep them beside columns and assignments, and build() writes
 * the clauses from left to right, adding each value as its placeholder is written. That shared
 * order alone ties the nth value to the nth placeholder, since none is numbered. build() is const
 * and fills a fresh Statement, so a builder can be built again.
 */
#include "core/local/store/sql/statement.hpp"

#include <nlohmann/json.hpp>

namespace mw::local::sql {

namespace {

// Call this where the clause stands in the text, after an UPDATE's assignments and before a LIMIT,
// because the condition's values go behind those already present. Without a condition the
// statement is unfiltered.
void append_where(Statement& out, const std::optional<Condition>& where) {
  if (!where) return;
  out.text += " WHERE ";
  out.text += where->text;
  out.params.insert(out.params.end(), where->params.begin(), where->params.end());
}

void append_assigned(Statement& out, const Assigned& value) {
  if (value.now) {
    // The call is part of the text and has no placeholder, so a value pushed here would shift all
    // later ones.
    out.text += "now()";
    return;
  }
  out.text += '?';
  out.params.push_back(value.value);
}

}  // namespace

std::string quote_identifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// A null value matches no row, since a comparison with NULL is never true in SQL; is_null tests
// for that.
Condition eq(std::string_view column, Value value) {
  return Condition{quote_identifier(column) + " = ?", {std::move(value)}};
}

Condition not_equal(std::string_view column, Value value) {
  return Condition{quote_identifier(column) + " <> ?", {std::move(value)}};
}

Condition is_null(std::string_view column) { return Condition{quote_identifier(column) + " IS NULL", {}}; }

Condition less_than(std::string_view column, Value value) {
  return Condition{quote_identifier(column) + " < ?", {std::move(value)}};
}

Condition eq_ignoring_case(std::string_view column, Value value) {
  return Condition{"lower(" + quote_identifier(column) + ") = lower(?)", {std::move(value)}};
}

Condition like_ignoring_case(std::string_view column, Value pattern) {
  return Condition{"lower(" + quote_identifier(column) + ") LIKE lower(?)", {std::move(pattern)}};
}

// The prefix is bound twice, for its length and for the comparison: "ab" compares the column's
// first 2 characters with "ab".
Condition starts_with(std::string_view column, const std::string& prefix) {
  // LIKE would take "%" and "_" in the prefix as wildcards.
  return Condition{"substr(" + quote_identifier(column) + ", 1, length(?)) = ?", {prefix, prefix}};
}

// One placeholder serves a list of any length, so the text does not vary with it. An empty list
// becomes [] and matches nothing.
Condition in(std::string_view column, const std::vector<std::string>& values) {
  // The replace handler substitutes invalid UTF-8, where the default one would throw.
  return Condition{quote_identifier(column) + " IN (SELECT value FROM json_each(?))",
                   {nlohmann::json(values).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)}};
}

Condition all_of(std::vector<Condition> conditions) {
  Condition out;
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    if (i) out.text += " AND ";
    // Parentheses keep an OR inside one condition from mixing with the joining AND.
    out.text += '(' + conditions[i].text + ')';
    out.params.insert(out.params.end(), conditions[i].params.begin(), conditions[i].params.end());
  }
  // With nothing to join, a constant true keeps the WHERE clause valid and filters nothing.
  if (conditions.empty()) out.text = "1";
  return out;
}

Select& Select::from(std::string_view table) {
  table_ = table;
  return *this;
}

// A second call replaces the first condition; all_of joins several.
Select& Select::where(Condition condition) {
  where_ = std::move(condition);
  return *this;
}

Select& Select::order_by(std::string_view column, bool descending) {
  order_.emplace_back(std::string(column), descending);
  return *this;
}

Select& Select::limit(std::int64_t rows) {
  limit_ = rows;
  return *this;
}

Statement Select::build() const {
  Statement out;
  out.text = "SELECT ";
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (i) out.text += ", ";
    out.text += quote_identifier(columns_[i]);
  }
  out.text += " FROM " + quote_identifier(table_);
  append_where(out, where_);
  for (std::size_t i = 0; i < order_.size(); ++i) {
    out.text += i ? ", " : " ORDER BY ";
    out.text += quote_identifier(order_[i].first);
    if (order_[i].second) out.text += " DESC";
  }
  // Comes last in text and values alike: eq("n", 7) with limit(5) binds 7, then 5.
  if (limit_) {
    out.text += " LIMIT ?";
    out.params.emplace_back(*limit_);
  }
  return out;
}

Insert& Insert::columns(std::vector<std::string> names) {
  columns_ = std::move(names);
  return *this;
}

// Each call adds one row, whose values must match the columns in number and order.
Insert& Insert::values(std::vector<Assigned> row) {
  rows_.push_back(std::move(row));
  return *this;
}

Statement Insert::build() const {
  Statement out;
  out.text = "INSERT INTO " + quote_identifier(table_) + " (";
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (i) out.text += ", ";
    out.text += quote_identifier(columns_[i]);
  }
  out.text += ") VALUES ";
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    if (r) out.text += ", ";
    out.text += '(';
    for (std::size_t i = 0; i < rows_[r].size(); ++i) {
      if (i) out.text += ", ";
      append_assigned(out, rows_[r][i]);
    }
    out.text += ')';
  }
  return out;
}

Update& Update::set(std::string_view column, Assigned value) {
  assignments_.emplace_back(std::string(column), std::move(value));
  return *this;
}

Update& Update::where(Condition condition) {
  where_ = std::move(condition);
  return *this;
}

Statement Update::build() const {
  Statement out;
  out.text = "UPDATE " + quote_identifier(table_) + " SET ";
  for (std::size_t i = 0; i < assignments_.size(); ++i) {
    if (i) out.text += ", ";
    out.text += quote_identifier(assignments_[i].first) + " = ";
    append_assigned(out, assignments_[i].second);
  }
  append_where(out, where_);
  return out;
}

Delete& Delete::where(Condition condition) {
  where_ = std::move(condition);
  return *this;
}

Statement Delete::build() const {
  Statement out;
  out.text = "DELETE FROM " + quote_identifier(table_);
  append_where(out, where_);
  return out;
}

Statement create_table(std::string_view table, std::initializer_list<std::string_view> definitions,
                       bool if_not_exists) {
  Statement out;
  out.text = "CREATE TABLE ";
  if (if_not_exists) out.text += "IF NOT EXISTS ";
  out.text += quote_identifier(table) + " (";
  bool first = true;
  for (std::string_view definition : definitions) {
    if (!first) out.text += ", ";
    first = false;
    // Written unquoted, since a definition holds more than a name.
    out.text += definition;
  }
  out.text += ')';
  return out;
}

}  // namespace mw::local::sql
