/*
 * Turns a SQLite table into CSV text and back. On the way out, render_table gets the column
 * definitions and row order from the git storage helpers, then passes the header and the rows
 * through render_record. On the way in, read_records splits the text with a small state machine
 * and load_rows inserts the records after the header into a table that must already exist. Both
 * directions depend on NULL being written as nothing and empty text as "", so the quoting rule and
 * the parser have to change together. No state is kept between calls.
 */
#include "core/local/store/csv_table_file.hpp"

#include <sqlite3.h>

#include <cmath>
#include <memory>

#include <fmt/core.h>

#include "core/local/store/git_table_file.hpp"
#include "core/local/store/sql/prepared.hpp"
#include "core/local/store/sql/statement.hpp"

namespace mw::local::csv_tables {

namespace {

Error storage_error(std::string message) {
  return Error::database(SqlError{SQLITE_ERROR, SQLITE_ERROR, "csv storage: " + std::move(message)});
}

using sql::engine_error;
using sql::prepare;
using sql::Prepared;

// Empty text needs quotes because without them it would be read back as NULL.
bool needs_quotes(std::string_view text) {
  return text.empty() || text.find_first_of(",\"\r\n") != std::string_view::npos;
}

}  // namespace

std::string file_name(std::string_view table) { return std::string(table) + std::string(extension); }

std::optional<std::string> table_of_file(std::string_view name) {
  // The match is case-sensitive: "config.csv" gives "config", while "config.CSV" gives nothing.
  if (!name.ends_with(extension)) return std::nullopt;
  name.remove_suffix(extension.size());
  if (!git_tables::is_table_name(name)) return std::nullopt;
  return std::string(name);
}

Result<std::vector<Record>> read_records(std::string_view text, std::string_view label, bool first_only) {
  enum class State { FieldStart, Unquoted, Quoted, AfterQuote };
  std::vector<Record> records;
  Record record{.line = 1, .fields = {}};
  std::string field;
  bool quoted = false;
  std::size_t line = 1;
  std::size_t quote_line = 1;  // where the open quoted field began
  State state = State::FieldStart;
  auto fail = [&](std::string_view what) {
    return std::unexpected(storage_error(fmt::format("{} line {}: {}", label, line, what)));
  };
  auto end_field = [&] {
    // The flag tells "" from a bare empty field, since both leave `field` empty: a,,"" yields the
    // text a, NULL and the empty text.
    if (quoted || !field.empty()) {
      record.fields.emplace_back(std::move(field));
    } else {
      record.fields.emplace_back(std::nullopt);
    }
    // The string may have been moved from, so it is cleared to a known empty state before the next
    // field.
    field.clear();
    quoted = false;
  };
  // The length of the record terminator at `at` (CRLF or LF), 0 for none.
  auto terminator = [&](std::size_t at) -> std::size_t {
    if (text[at] == '\n') return 1;
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') return 2;
    return 0;
  };
  std::size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    // Inside quotes, commas and line breaks are data, so this state is handled before the
    // separator checks below.
    if (state == State::Quoted) {
      // A doubled quote stands for one quote character: "a""b" is read as a"b. It must be tested
      // before the single quote that closes the field.
      if (c == '"' && at + 1 < text.size() && text[at + 1] == '"') {
        field += '"';
        at += 2;
      } else if (c == '"') {
        state = State::AfterQuote;
        ++at;
      } else {
        // Counting only the LF makes a quoted CRLF advance the line by one.
        if (c == '\n') ++line;
        field += c;
        ++at;
      }
      continue;
    }
    if (state == State::FieldStart && c == '"') {
      quoted = true;
      quote_line = line;
      state = State::Quoted;
      ++at;
      continue;
    }
    if (c == ',') {
      end_field();
      state = State::FieldStart;
      ++at;
      continue;
    }
    // An empty line becomes a record with one NULL field, which is how render_record writes a
    // one-column row holding NULL. A CR without an LF is no terminator and stays in an unquoted
    // field as data.
    if (const std::size_t end = terminator(at); end > 0) {
      end_field();
      records.push_back(std::move(record));
      // The text after the first record is not checked at all here.
      if (first_only) return records;
      at += end;
      ++line;
      record = Record{.line = line, .fields = {}};
      state = State::FieldStart;
      continue;
    }
    if (state == State::AfterQuote) return fail("text after a closing quote");
    if (c == '"') return fail("a quote inside a field without quotes");
    state = State::Unquoted;
    field += c;
    ++at;
  }
  if (state == State::Quoted) {
    // `line` has moved past the breaks inside the open field, so the error points back to where
    // the quote began.
    line = quote_line;
    return fail("a quoted field is not closed");
  }
  // A text that ends without a terminator ends its last record all the same.
  if (state != State::FieldStart || !record.fields.empty()) {
    end_field();
    records.push_back(std::move(record));
  }
  return records;
}

std::string render_record(const std::vector<std::optional<std::string>>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    if (!fields[i]) continue;
    const std::string& text = *fields[i];
    if (!needs_quotes(text)) {
      out += text;
      continue;
    }
    out += '"';
    for (const char c : text) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += "\r\n";
  return out;
}

Result<std::string> render_table(sqlite3* db, std::string_view table) {
  auto definitions = git_tables::column_definitions(db, table);
  if (!definitions) return std::unexpected(std::move(definitions.error()));
  auto order = git_tables::sort_order(db, table);
  if (!order) return std::unexpected(std::move(order.error()));
  // The header goes through the same quoting as the rows, so a definition containing a comma stays
  // one field.
  std::string out = render_record({definitions->begin(), definitions->end()});
  auto statement = prepare(db, "SELECT * FROM " + sql::quote_identifier(table) + " ORDER BY " + *order);
  if (!statement) return std::unexpected(std::move(statement.error()));
  const int columns = sqlite3_column_count(statement->get());
  // One buffer serves all rows; every column is assigned or reset before the row is rendered, so
  // no value carries over.
  std::vector<std::optional<std::string>> fields(static_cast<std::size_t>(columns));
  for (;;) {
    const int step = sqlite3_step(statement->get());
    if (step == SQLITE_DONE) break;
    if (step != SQLITE_ROW) return std::unexpected(engine_error(db));
    for (int column = 0; column < columns; ++column) {
      auto& field = fields[static_cast<std::size_t>(column)];
      // The switch follows the type of the stored value, which in SQLite can differ from row to
      // row within a column.
      switch (sqlite3_column_type(statement->get(), column)) {
        case SQLITE_NULL:
          field.reset();
          break;
        case SQLITE_INTEGER:
          field = std::to_string(sqlite3_column_int64(statement->get(), column));
          break;
        case SQLITE_FLOAT: {
          // An infinity has no decimal form: it is written as SQLite quotes
          // it, which the declared type reads back as that infinity.
          const double value = sqlite3_column_double(statement->get(), column);
          // For finite values "{}" gives the shortest decimal that reads back as the same double,
          // such as 0.1.
          field = std::isinf(value) ? std::string(value < 0 ? "-9.0e+999" : "9.0e+999") : fmt::format("{}", value);
          break;
        }
        case SQLITE_BLOB:
          return std::unexpected(storage_error(fmt::format("table {} column {} holds a byte string, which a CSV file "
                                                           "cannot keep",
                                                           table, sqlite3_column_name(statement->get(), column))));
        default: {
          const auto* data = static_cast<const char*>(sqlite3_column_blob(statement->get(), column));
          // A null pointer here means empty text, not NULL. The explicit length keeps zero bytes
          // inside the text.
          field = std::string(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(statement->get(), column)));
        }
      }
    }
    out += render_record(fields);
  }
  return out;
}

Result<void> load_rows(sqlite3* db, std::string_view table, const std::vector<Record>& records,
                       std::string_view label) {
  if (records.empty()) return std::unexpected(storage_error(fmt::format("{}: no column definitions", label)));
  const std::size_t columns = records.front().fields.size();
  std::string placeholders;
  // Three columns give "?, ?, ?".
  for (std::size_t i = 0; i < columns; ++i) placeholders += i == 0 ? "?" : ", ?";
  // REPLACE acts on a conflict with any unique constraint of the table, not just its primary key.
  auto insert = prepare(db, "INSERT OR REPLACE INTO " + sql::quote_identifier(table) + " VALUES (" + placeholders + ")");
  if (!insert) return std::unexpected(std::move(insert.error()));
  // Record 0 is the header. No transaction is opened here, so rows inserted before a failure
  // remain unless the caller undoes them.
  for (std::size_t r = 1; r < records.size(); ++r) {
    const Record& record = records[r];
    // Checked before binding, because the loop below indexes fields by the header's count. An
    // empty line in a two-column file fails here with 1 value for 2 columns.
    if (record.fields.size() != columns) {
      return std::unexpected(storage_error(
          fmt::format("{} line {}: {} values for {} columns", label, record.line, record.fields.size(), columns)));
    }
    for (std::size_t i = 0; i < columns; ++i) {
      const auto& field = record.fields[i];
      const int index = static_cast<int>(i) + 1;
      // Every value is bound as text and the column's affinity converts it: "42" becomes an
      // integer in an INTEGER column and stays text in a TEXT one.
      const int code = field ? sqlite3_bind_text64(insert->get(), index, field->data(), field->size(),
                                                   SQLITE_TRANSIENT, SQLITE_UTF8)
                             : sqlite3_bind_null(insert->get(), index);
      if (code != SQLITE_OK) return std::unexpected(engine_error(db));
    }
    const int step = sqlite3_step(insert->get());
    // The statement has to be reset before it accepts new bindings, so the step's result is saved
    // first and examined afterwards.
    sqlite3_reset(insert->get());
    sqlite3_clear_bindings(insert->get());
    if (step != SQLITE_DONE) {
      return std::unexpected(storage_error(fmt::format("{} line {}: {}", label, record.line, sqlite3_errmsg(db))));
    }
  }
  return {};
}

}  // namespace mw::local::csv_tables
