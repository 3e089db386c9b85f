#pragma once

// The text form in which the CSV-file storage keeps each table: one RFC 4180
// file per table, named after it ("config.csv"), whose first record holds
// the column definitions (checked and rebuilt as the git storage's are) and
// each further record one row, in the order of the table's key.
//
// A field is a text or NULL: an empty field without quotes is NULL, a quoted
// one ("") the empty text, so the two never meet. Records end with CRLF;
// a bare LF is read as well. Texts are written as they are stored (bytes
// that are not UTF-8 included) and quoted when they are empty or hold a
// comma, a quote or a line break. Numbers are written in decimal and read
// back through the column's declared type, an infinity as SQLite quotes it
// ("9.0e+999", "-9.0e+999"). A byte string has no CSV form: a
// table holding one cannot be written.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"

struct sqlite3;

namespace mw::local::csv_tables {

inline constexpr std::string_view extension = ".csv";

// The table's file name ("config.csv"), and the table a file name stands
// for (nothing for any other file).
[[nodiscard]] std::string file_name(std::string_view table);
[[nodiscard]] std::optional<std::string> table_of_file(std::string_view name);

// One record: the line it starts on (from 1) and its fields, none for NULL.
struct Record {
  std::size_t line = 0;
  std::vector<std::optional<std::string>> fields;

  bool operator==(const Record&) const = default;
};

// Reads records from the start of `text`. With `first_only`, stops after the
// first one (the header of a file read in part). Database error "csv
// storage: {label} line {n}: ..." for a quote inside a field without quotes,
// text after a closing quote, or a quoted field left open.
[[nodiscard]] Result<std::vector<Record>> read_records(std::string_view text, std::string_view label,
                                                       bool first_only = false);

// One record as written: fields joined by commas, ending with CRLF.
[[nodiscard]] std::string render_record(const std::vector<std::optional<std::string>>& fields);

// The table's file text.
[[nodiscard]] Result<std::string> render_table(sqlite3* db, std::string_view table);

// Fills a table created from a file's header (`records` front) with the
// file's remaining records; a row given twice under one key keeps the later
// one. Database error "csv storage: {label} line {n}: ..." for a record with
// another number of fields than the header.
[[nodiscard]] Result<void> load_rows(sqlite3* db, std::string_view table, const std::vector<Record>& records,
                                     std::string_view label);

}  // namespace mw::local::csv_tables
