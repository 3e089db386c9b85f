#pragma once

// The text form in which the git-repository storage keeps each table: one
// file per table, a first line with the column definitions as a JSON array
// of texts, then one JSON array per row, rows sorted by key. Line-based, so
// git diffs and merges work row by row.
//
// The files come from whoever can push to the repository, so nothing in
// them reaches SQL as text: table names must be plain identifiers, column
// definitions are parsed against the small grammar this system writes and
// rebuilt from their parts, and row values are bound.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error/error.hpp"

struct sqlite3;

namespace mw::local::git_tables {

// The tree directory holding the table files, and their extension.
inline constexpr std::string_view directory = ".marblewick-db";
inline constexpr std::string_view extension = ".jsonl";
// Kept in memory only: the log is this process's own.
inline constexpr std::string_view memory_only_table = "Log";

// An ASCII identifier: a letter or "_", then letters, digits and "_".
[[nodiscard]] bool is_table_name(std::string_view name) noexcept;

// The table's file name ("Note.jsonl"), and the table a file name stands
// for (nothing for any other file).
[[nodiscard]] std::string file_name(std::string_view table);
[[nodiscard]] std::optional<std::string> table_of_file(std::string_view name);

// Checks one column definition ("id UUID PRIMARY KEY NOT NULL DEFAULT
// (generate_uuid())") and gives it back rebuilt from its parts; Validation
// names what is not accepted.
[[nodiscard]] Result<std::string> normalize_column_definition(std::string_view definition);

// Every table of the database but the engine's own, by name (sorted); names
// that are not plain identifiers are left out.
[[nodiscard]] Result<std::vector<std::string>> user_tables(sqlite3* db);

// The tables kept in files, by name (sorted): the user tables but the
// memory-only one.
[[nodiscard]] Result<std::vector<std::string>> stored_tables(sqlite3* db);

// The table's column definitions as normalize_column_definition gives
// them, in column order.
[[nodiscard]] Result<std::vector<std::string>> column_definitions(sqlite3* db, std::string_view table);

// The ORDER BY list of the table's file rows: its key columns in key order,
// every column when it has no key.
[[nodiscard]] Result<std::string> sort_order(sqlite3* db, std::string_view table);

// Creates the table from column definitions read from a file, each checked
// and rebuilt by normalize_column_definition; answers the number of columns.
// Validation names a definition that is not accepted.
[[nodiscard]] Result<std::size_t> create_table(sqlite3* db, std::string_view table,
                                               const std::vector<std::string>& definitions);

// The table's file text.
[[nodiscard]] Result<std::string> render_table(sqlite3* db, std::string_view table);

// One non-empty line of a table file: its number (from 1) and its JSON array.
struct TableLine {
  std::size_t number = 0;
  nlohmann::json value;
};

// The file's non-empty lines, in order. Fails with a Database error "git
// storage: {label} line {n}: nested deeper than a row can be" for the first
// line that nests arrays and objects more than two deep (told from its
// bytes, before any parse), or "...: not a JSON array" for one that is not
// one.
[[nodiscard]] Result<std::vector<TableLine>> read_table_lines(std::string_view text, std::string_view label);

// Creates the table from a file text and fills it. A row given twice under
// one primary key keeps the later one (a file merged by hand may hold both;
// pulls merge rows so that none does, see git_table_merge.hpp); two rows
// alike in another unique column fail, naming the line, since neither may
// silently replace the other.
// `label` names the file in error texts.
[[nodiscard]] Result<void> load_table(sqlite3* db, std::string_view table, std::string_view text,
                                      std::string_view label);

}  // namespace mw::local::git_tables
