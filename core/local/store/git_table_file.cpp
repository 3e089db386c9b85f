/*
 * Turns one SQLite table into the text of a table file and back. The first line of that text is a
 * JSON array of column definitions, and each later line is a JSON array with the cells of one row.
 * Writing goes through render_table, which takes the definitions from the schema and reads the
 * rows in a fixed order. Reading goes through load_table, which splits and checks the lines,
 * creates the table from the first and inserts the rest. Both ways pass the definitions through
 * normalize_column_definition, so one spelling is written and only a small known grammar reaches
 * SQL. Nothing is kept between calls, and load_table opens no transaction, so a failure midway
 * leaves the rows before it in the database.
 */
#include "core/local/store/git_table_file.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <optional>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "core/backend/operator_failures.hpp"
#include "core/local/store/sql/prepared.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/security/validation.hpp"

namespace mw::local::git_tables {

namespace {

using nlohmann::json;

// For failures SQLite did not report itself: both codes are the generic SQLITE_ERROR and the text
// says what is wrong. What the engine reports goes through engine_error with the connection
// instead.
Error storage_error(std::string message) {
  return Error::database(SqlError{SQLITE_ERROR, SQLITE_ERROR, std::string(git_storage_text) + std::move(message)});
}

using sql::engine_error;
using sql::prepare;
using sql::Prepared;

std::string upper(std::string_view word) {
  std::string out(word);
  // The cast matters: toupper is undefined for a negative char, which a byte above 127 can be.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Splits at runs of spaces only. A tab stays inside its word, so normalize_column_definition then
// refuses that word. The views point into `text`, which must outlive them.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    std::size_t end = at;
    while (end < text.size() && text[end] != ' ') ++end;
    // Nothing is left to add when the text ends in spaces.
    if (end > at) out.push_back(text.substr(at, end - at));
    at = end;
  }
  return out;
}

bool is_integer_literal(std::string_view word) {
  if (!word.empty() && word.front() == '-') word.remove_prefix(1);
  // Eighteen digits fit a 64-bit integer whatever they are, so no overflow check is needed. The
  // sign is not counted, and a lone "-" is refused because nothing follows it.
  return !word.empty() && word.size() <= 18 && std::ranges::all_of(word, [](char c) { return c >= '0' && c <= '9'; });
}

// A quoted word of letters, digits and "_": the only string defaults this
// system declares.
bool is_plain_string_literal(std::string_view word) {
  // The length test comes first because a single quote character would pass as both the opening
  // and the closing one. The empty literal '' is accepted.
  if (word.size() < 2 || word.front() != '\'' || word.back() != '\'') return false;
  const std::string_view inner = word.substr(1, word.size() - 2);
  return std::ranges::all_of(inner, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// The result is pasted into CREATE TABLE, so only these forms pass. The two function calls must
// match to the letter, keywords are accepted in either case and come back in capitals, and
// literals are kept as written.
std::optional<std::string> default_value(std::string_view word) {
  if (word == "(now())" || word == "(generate_uuid())") return std::string(word);
  const std::string keyword = upper(word);
  if (keyword == "TRUE" || keyword == "FALSE" || keyword == "NULL") return keyword;
  if (is_integer_literal(word) || is_plain_string_literal(word)) return std::string(word);
  return std::nullopt;
}

std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Read as unsigned, since a negative char shifted right would index outside the digits. The byte
  // 0xC3 gives 12 and 3, hence "c3".
  for (const unsigned char byte : bytes) {
    out += digits[byte >> 4];
    out += digits[byte & 0xf];
  }
  return out;
}

// The reverse of hex, and as strict: capitals, other characters and an odd length give nullopt.
// Empty text gives an empty string, which is a value and not a failure.
std::optional<std::string> unhex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = nibble(text[i]);
    const int low = nibble(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>((high << 4) | low);
  }
  return out;
}

// Text that is not UTF-8 and byte strings cannot be JSON strings; they are
// kept as tagged hexadecimal so that nothing is lost on the way.
json cell_json(sqlite3_stmt* statement, int column) {
  // Goes by the type of the stored value, not the column's declared one, because SQLite lets a
  // single cell differ from its column.
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
      return nullptr;
    case SQLITE_INTEGER:
      return sqlite3_column_int64(statement, column);
    case SQLITE_FLOAT:
      return sqlite3_column_double(statement, column);
    case SQLITE_BLOB: {
      // An empty blob comes back as a null pointer, hence the fallback to "". The pointer is
      // fetched before the length, since the fetch can convert the value and change its length.
      const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, column));
      const std::string_view bytes(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
      return json{{"blob_hex", hex(bytes)}};
    }
    default: {
      const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      const std::string_view text(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
      // The check must come before the value becomes a JSON string: dump throws on text that is
      // not UTF-8, which would end render_table with an exception instead of a Result.
      if (security::is_well_formed_utf8(text)) return std::string(text);
      return json{{"text_hex", hex(text)}};
    }
  }
}

// The reverse of cell_json. `index` counts from 1, as SQLite's parameters do. Booleans, nested
// arrays and objects other than the two tagged forms are refused, as cell_json writes none of
// them.
Result<void> bind_cell(sqlite3* db, sqlite3_stmt* statement, int index, const json& value) {
  int code = SQLITE_OK;
  if (value.is_null()) {
    code = sqlite3_bind_null(statement, index);
  } else if (value.is_number_integer()) {
    // The parser holds non-negative integers as unsigned, so 9223372036854775807 passes while
    // 9223372036854775808 is refused here instead of wrapping to a negative number.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
      return std::unexpected(Error::validation("integer out of range"));
    }
    code = sqlite3_bind_int64(statement, index, value.get<std::int64_t>());
  } else if (value.is_number_float()) {
    code = sqlite3_bind_double(statement, index, value.get<double>());
  } else if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once. The pointer of an empty std::string is
    // not null, so empty text is bound as empty text and not as NULL.
    code = sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } else if (value.is_object() && value.size() == 1 && (value.contains("text_hex") || value.contains("blob_hex"))) {
    const bool is_text = value.contains("text_hex");
    const json& field = is_text ? value["text_hex"] : value["blob_hex"];
    const auto bytes = field.is_string() ? unhex(field.get_ref<const std::string&>()) : std::nullopt;
    if (!bytes) return std::unexpected(Error::validation("malformed hexadecimal value"));
    // The copy is needed here: `bytes` is gone when this function returns, before the statement is
    // stepped.
    code = is_text ? sqlite3_bind_text64(statement, index, bytes->data(), bytes->size(), SQLITE_TRANSIENT, SQLITE_UTF8)
                   : sqlite3_bind_blob64(statement, index, bytes->data(), bytes->size(), SQLITE_TRANSIENT);
  } else {
    return std::unexpected(Error::validation("unsupported value of type " + std::string(value.type_name())));
  }
  if (code != SQLITE_OK) return std::unexpected(engine_error(db));
  return {};
}

// The definitions inside "CREATE TABLE name (...)": split at the commas
// outside parentheses and quotes.
std::vector<std::string> split_definitions(std::string_view create) {
  std::vector<std::string> out;
  // The outermost pair is the first "(" and the last ")", so a definition ending in DEFAULT
  // (now()) keeps its own parentheses. Text without such a pair gives an empty list, which
  // column_definitions reports as a table without columns.
  const std::size_t open = create.find('(');
  const std::size_t close = create.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return out;
  const std::string_view body = create.substr(open + 1, close - open - 1);
  int depth = 0;
  bool in_quote = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    // A doubled quote inside a literal flips this twice and leaves it as it was.
    if (c == '\'') in_quote = !in_quote;
    if (in_quote) continue;
    if (c == '(') ++depth;
    if (c == ')') --depth;
    // In "id UUID, at TIMESTAMP DEFAULT (now())" the one comma is at depth 0, which gives two
    // definitions.
    if (c == ',' && depth == 0) {
      out.emplace_back(body.substr(start, i - start));
      start = i + 1;
    }
  }
  // The last definition has no comma after it. An empty body therefore gives one empty definition,
  // which normalize_column_definition refuses.
  out.emplace_back(body.substr(start));
  for (std::string& definition : out) {
    const auto first = definition.find_first_not_of(" \t\n");
    const auto last = definition.find_last_not_of(" \t\n");
    definition = first == std::string::npos ? std::string() : definition.substr(first, last - first + 1);
  }
  return out;
}

}  // namespace

// Used for column names too. With no dot, slash, space or quote allowed, a name that passes can
// serve as a file name and as one word of a definition.
bool is_table_name(std::string_view name) noexcept {
  if (name.empty() || name.size() > 128) return false;
  const auto head = static_cast<unsigned char>(name.front());
  if (!std::isalpha(head) && head != '_') return false;
  return std::ranges::all_of(name, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::string file_name(std::string_view table) { return std::string(table) + std::string(extension); }

// Undoes file_name. A name with another ending, or whose stem is no table name (the bare extension
// included), gives nullopt.
std::optional<std::string> table_of_file(std::string_view name) {
  if (!name.ends_with(extension)) return std::nullopt;
  name.remove_suffix(extension.size());
  if (!is_table_name(name)) return std::nullopt;
  return std::string(name);
}

// Rebuilds the definition word by word with single spaces, and capitals for type and constraints:
// "id  uuid primary key" becomes "id UUID PRIMARY KEY". The column's name keeps its case. Applying
// it again changes nothing. load_table relies on this form to find the name and the key. A
// table-wide PRIMARY KEY (a, b) is refused, since KEY is then read as a type.
Result<std::string> normalize_column_definition(std::string_view definition) {
  auto refuse = [&](std::string_view why) {
    return std::unexpected(Error::validation(fmt::format("column definition '{}' {}", definition, why)));
  };
  const std::vector<std::string_view> parts = words(definition);
  if (parts.size() < 2) return refuse("needs a name and a type");
  if (!is_table_name(parts[0])) return refuse("has an unsupported column name");
  static constexpr std::array types = {"TEXT", "UUID", "INTEGER", "BOOLEAN", "TIMESTAMP", "REAL", "BLOB"};
  const std::string type = upper(parts[1]);
  if (std::ranges::find(types, type) == types.end()) return refuse("has an unsupported type");
  std::string out = std::string(parts[0]) + " " + type;
  for (std::size_t i = 2; i < parts.size(); ++i) {
    const std::string word = upper(parts[i]);
    // Empty at the last word, so a lone NOT or PRIMARY falls through to the refusal.
    const std::string next = i + 1 < parts.size() ? upper(parts[i + 1]) : std::string();
    if ((word == "PRIMARY" && next == "KEY") || (word == "NOT" && next == "NULL")) {
      out += " " + word + " " + next;
      ++i;
    } else if (word == "NULL" || word == "UNIQUE") {
      out += " " + word;
    } else if (word == "DEFAULT" && i + 1 < parts.size()) {
      // Takes the word as written, not the capitals in `next`, which would change a quoted default
      // such as 'draft'.
      const auto value = default_value(parts[i + 1]);
      if (!value) return refuse("has an unsupported default");
      out += " DEFAULT " + *value;
      ++i;
    } else {
      return refuse("has an unsupported constraint");
    }
  }
  return out;
}

Result<std::vector<std::string>> user_tables(sqlite3* db) {
  auto statement = prepare(db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name");
  if (!statement) return std::unexpected(std::move(statement.error()));
  std::vector<std::string> tables;
  while (sqlite3_step(statement->get()) == SQLITE_ROW) {
    std::string name = reinterpret_cast<const char*>(sqlite3_column_text(statement->get(), 0));
    // SQLite's own tables are passed over, and so, without an error, is a table whose name could
    // not be a file name.
    if (name.starts_with("sqlite_") || !is_table_name(name)) continue;
    tables.push_back(std::move(name));
  }
  return tables;
}

// Only this list leaves memory_only_table out; render_table would write it if asked, so code that
// writes files should take its tables from here.
Result<std::vector<std::string>> stored_tables(sqlite3* db) {
  auto tables = user_tables(db);
  if (tables) std::erase(*tables, memory_only_table);
  return tables;
}

Result<std::vector<std::string>> column_definitions(sqlite3* db, std::string_view table) {
  auto statement = prepare(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?");
  if (!statement) return std::unexpected(std::move(statement.error()));
  sqlite3_bind_text64(statement->get(), 1, table.data(), table.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (sqlite3_step(statement->get()) != SQLITE_ROW)
    return std::unexpected(storage_error("no table " + std::string(table)));
  const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(statement->get(), 0));
  std::vector<std::string> definitions;
  for (const std::string& definition : split_definitions(sql ? sql : "")) {
    auto normalized = normalize_column_definition(definition);
    if (!normalized) return std::unexpected(std::move(normalized.error()));
    definitions.push_back(std::move(*normalized));
  }
  if (definitions.empty()) return std::unexpected(storage_error("table " + std::string(table) + " has no columns"));
  return definitions;
}

// The key columns in key order; every column when the table has no key.
Result<std::string> sort_order(sqlite3* db, std::string_view table) {
  auto statement = prepare(db, "SELECT name, pk FROM pragma_table_info(?) ORDER BY cid");
  if (!statement) return std::unexpected(std::move(statement.error()));
  sqlite3_bind_text64(statement->get(), 1, table.data(), table.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  std::vector<std::pair<int, std::string>> key;
  std::vector<std::string> all;
  while (sqlite3_step(statement->get()) == SQLITE_ROW) {
    std::string name = reinterpret_cast<const char*>(sqlite3_column_text(statement->get(), 0));
    const int position = sqlite3_column_int(statement->get(), 1);
    // pk is 0 outside the key and otherwise the column's place in it, counted from 1, which need
    // not follow the column order. Sorting the pairs puts the key in its own order.
    if (position > 0) key.emplace_back(position, name);
    all.push_back(std::move(name));
  }
  std::ranges::sort(key);
  std::vector<std::string> columns;
  if (key.empty()) {
    columns = std::move(all);
  } else {
    for (auto& [position, name] : key) columns.push_back(std::move(name));
  }
  std::string out;
  for (const std::string& column : columns) {
    if (!out.empty()) out += ", ";
    out += sql::quote_identifier(column);
  }
  return out;
}

// Definitions cannot be bound as parameters, so each is normalized before it joins the SQL. A
// table of that name already there makes the statement fail. The count returned is never 0, which
// load_table depends on.
Result<std::size_t> create_table(sqlite3* db, std::string_view table, const std::vector<std::string>& definitions) {
  std::string create = "CREATE TABLE " + sql::quote_identifier(table) + " (";
  for (std::size_t i = 0; i < definitions.size(); ++i) {
    auto normalized = normalize_column_definition(definitions[i]);
    if (!normalized) return std::unexpected(std::move(normalized.error()));
    if (i > 0) create += ", ";
    create += *normalized;
  }
  if (definitions.empty()) return std::unexpected(Error::validation("no columns"));
  create += ")";
  if (sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    return std::unexpected(engine_error(db));
  }
  return definitions.size();
}

// A table with two columns and one row gives ["id UUID PRIMARY KEY","name TEXT"] and then
// ["a1","x"], each ended by a newline. Newlines inside a text are escaped by dump, so a row stays
// on one line. The fixed order keeps the file from changing with the order of inserts. An empty
// table gives its first line alone.
Result<std::string> render_table(sqlite3* db, std::string_view table) {
  auto definitions = column_definitions(db, table);
  if (!definitions) return std::unexpected(std::move(definitions.error()));
  auto order = sort_order(db, table);
  if (!order) return std::unexpected(std::move(order.error()));
  std::string out = json(*definitions).dump() + "\n";
  auto statement = prepare(db, "SELECT * FROM " + sql::quote_identifier(table) + " ORDER BY " + *order);
  if (!statement) return std::unexpected(std::move(statement.error()));
  const int columns = sqlite3_column_count(statement->get());
  for (;;) {
    const int step = sqlite3_step(statement->get());
    if (step == SQLITE_DONE) break;
    // Anything but a row or the end is an error; taken for the end, it would give a file that
    // lacks rows.
    if (step != SQLITE_ROW) return std::unexpected(engine_error(db));
    json row = json::array();
    for (int column = 0; column < columns; ++column) row.push_back(cell_json(statement->get(), column));
    out += row.dump();
    out += '\n';
  }
  return out;
}

namespace {

// A row is an array of cells, a cell at most an object of one text (the
// hexadecimal forms): nothing in a table file nests deeper. The parsed
// value is walked by recursion later (dump, comparison), so a deeper line,
// which only a crafted push holds, is refused on its bytes before parsing.
constexpr std::size_t deepest_line = 2;

// Counts brackets outside strings only. A row with a cell {"text_hex":"ff"} reaches depth 2 and
// passes; a third open bracket is refused at once.
bool nests_deeper_than_a_row(std::string_view line) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : line) {
    if (in_string) {
      // An escape covers just the next character, so an escaped quote does not end the string,
      // while a quote after an escaped backslash does.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest_line) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

Result<std::vector<TableLine>> read_table_lines(std::string_view text, std::string_view label) {
  std::vector<TableLine> lines;
  std::size_t line_number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // The last line may lack its newline.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++line_number;
    if (line.empty()) continue;
    if (nests_deeper_than_a_row(line)) {
      return std::unexpected(
          storage_error(fmt::format("{} line {}: nested deeper than a row can be", label, line_number)));
    }
    // With exceptions turned off, malformed text comes back as a discarded value, tested next.
    json value = json::parse(line, nullptr, false);
    if (value.is_discarded() || !value.is_array()) {
      return std::unexpected(storage_error(fmt::format("{} line {}: not a JSON array", label, line_number)));
    }
    lines.push_back({line_number, std::move(value)});
  }
  return lines;
}

Result<void> load_table(sqlite3* db, std::string_view table, std::string_view text, std::string_view label) {
  auto at_line = [&](std::size_t line, const Error& error) {
    return storage_error(fmt::format("{} line {}: {}", label, line, error.display()));
  };
  if (!is_table_name(table)) return std::unexpected(storage_error(fmt::format("{}: unsupported table name", label)));
  auto lines = read_table_lines(text, label);
  if (!lines) return std::unexpected(std::move(lines.error()));
  std::size_t columns = 0;
  Prepared insert;
  for (const auto& [line_number, value] : *lines) {
    // 0 means the definitions have not been read yet, so the first line that is not blank is taken
    // for them.
    if (columns == 0) {
      std::vector<std::string> definitions;
      for (const json& definition : value) {
        if (!definition.is_string())
          return std::unexpected(at_line(line_number, Error::validation("column definition is not a text")));
        definitions.push_back(definition.get<std::string>());
      }
      auto created = create_table(db, table, definitions);
      if (!created) return std::unexpected(at_line(line_number, created.error()));
      columns = *created;
      std::string placeholders;
      for (std::size_t i = 0; i < columns; ++i) placeholders += i == 0 ? "?" : ", ?";
      // A later row of one key replaces the earlier; a row alike in another
      // unique column (a tag's name) must fail, not replace a row of its own.
      std::string key;
      std::string updates;
      for (const std::string& definition : definitions) {
        // `definitions` still holds the file's spelling. Only in the normalized form does the name
        // end at the first space and the key read " PRIMARY KEY"; no default can contain that
        // text, since defaults hold no spaces.
        auto normalized = normalize_column_definition(definition);
        if (!normalized) return std::unexpected(at_line(line_number, normalized.error()));
        const std::string column = sql::quote_identifier(normalized->substr(0, normalized->find(' ')));
        if (normalized->find(" PRIMARY KEY") != std::string::npos) key += (key.empty() ? "" : ", ") + column;
        updates += (updates.empty() ? "" : ", ") + column + " = excluded." + column;
      }
      // For id as key and name as second column this adds ON CONFLICT (id) DO UPDATE SET id =
      // excluded.id, name = excluded.name. Without a key it is a plain insert, and repeated rows
      // are each kept.
      const std::string upsert = key.empty() ? "" : " ON CONFLICT (" + key + ") DO UPDATE SET " + updates;
      auto prepared = prepare(
          db, "INSERT INTO " + sql::quote_identifier(table) + " VALUES (" + placeholders + ")" + upsert);
      if (!prepared) return std::unexpected(at_line(line_number, prepared.error()));
      insert = std::move(*prepared);
      continue;
    }
    // Must come before the cells are bound: indexing a constant JSON array past its end is
    // undefined.
    if (value.size() != columns) {
      return std::unexpected(storage_error(
          fmt::format("{} line {}: {} values for {} columns", label, line_number, value.size(), columns)));
    }
    for (std::size_t i = 0; i < columns; ++i) {
      if (auto bound = bind_cell(db, insert.get(), static_cast<int>(i) + 1, value[i]); !bound) {
        return std::unexpected(at_line(line_number, bound.error()));
      }
    }
    const int step = sqlite3_step(insert.get());
    // SQLite refuses to bind to a statement that was stepped and not reset, so this has to happen
    // before the next row. The outcome of the step is kept first.
    sqlite3_reset(insert.get());
    sqlite3_clear_bindings(insert.get());
    if (step != SQLITE_DONE) return std::unexpected(at_line(line_number, engine_error(db)));
  }
  // Reached with empty or blank text. Definitions without rows are fine and give an empty table.
  if (columns == 0) return std::unexpected(storage_error(fmt::format("{}: no column definitions", label)));
  return {};
}

}  // namespace mw::local::git_tables
