/*
 * Runs a SQL storage that keeps each table in a CSV file of its own, first through whole
 * statements and then through the record reader and writer alone. Many tests fill one storage, let
 * its scope end and open a second on the same directory, so the rows compared come from the files
 * and not from memory. Others write the files by hand first, to tell faults that stop the opening
 * from those that stop just the statement reading the table. File contents are compared byte for
 * byte, so quoting, line ends and header text are all part of the format held fixed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/local/store/csv_table_file.hpp"
#include "core/local/store/storage.hpp"
#include "tests/support/files.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::local {
namespace {

namespace fs = std::filesystem;
using test::mode_of;
using test::read_file;
using test::write_file;

using Fields = std::vector<std::optional<std::string>>;


// The storages are locals of the test bodies, so they end before the members here, the clock and
// the temporary directory among them.
class CsvStorageTest : public ::testing::Test {
 protected:
  // Expects the opening to work; a test of a refused opening calls Storage::csv itself and looks
  // at the error.
  Storage open() {
    auto storage = Storage::csv(dir_, clock_);
    EXPECT_TRUE(storage) << storage.error();
    return std::move(*storage);
  }
  // ASSERT_TRUE returns from this helper only: after a failed statement the test is marked failed
  // but goes on with its next line.
  static void run(Storage& storage, std::string_view sql) {
    auto done = storage.execute_sql(sql);
    ASSERT_TRUE(done) << sql << ": " << done.error();
  }
  // Every row of `sql`, NULL as none.
  static std::vector<Fields> rows(Storage& storage, std::string_view sql) {
    // A failed statement, or one that gives no rows, is recorded as a failure and returned as an
    // empty list, so the caller's comparison can still run.
    auto result = storage.execute_sql(sql);
    EXPECT_TRUE(result && result->rows()) << sql;
    std::vector<Fields> out;
    if (!result || !result->rows()) return out;
    for (const auto& row : result->rows()->rows) {
      Fields fields;
      for (const auto& cell : row) {
        // The kind decides, not the text, so an empty text and NULL stay apart. Other cells give
        // their text alone, which is why the queries on numbers below cast to TEXT first.
        fields.push_back(cell.kind == sql::ValueKind::Null ? std::nullopt : std::optional<std::string>(cell.text));
      }
      out.push_back(std::move(fields));
    }
    return out;
  }

  test::TempDir temp_;
  // Two levels that do not exist yet, so opening has to create both. It must stay below temp_,
  // since its initial value is built from that member.
  fs::path dir_ = temp_ / "store" / "nested";
  test::ManualClock clock_;
};

TEST_F(CsvStorageTest, TextsWithCommasQuotesAndLineBreaksAndNullSurviveReopening) {
  // Listed in key order, to match the ORDER BY below. Each value can break a careless format: a
  // separator, quotes, both kinds of line break, empty against NULL, and blanks at the ends.
  const std::vector<Fields> stored = {
      {"a", "plain"},
      {"b", "comma, and \"quotes\""},
      {"c", "two\r\nlines\nand a bare LF"},
      {"d", ""},
      {"e", std::nullopt},
      {"f", " spaces kept "},
  };
  {
    Storage storage = open();
    run(storage, "CREATE TABLE config (key TEXT PRIMARY KEY, value TEXT)");
    for (const Fields& row : stored) {
      // Bound parameters carry the line breaks and quotes as they are, so the test depends on the
      // file format and not on SQL literals. A missing value has to be passed as an explicit NULL.
      auto inserted = storage.execute({.text = "INSERT INTO config (key, value) VALUES (?, ?)",
                                       .params = {*row[0], row[1] ? sql::Value(*row[1]) : sql::Value(nullptr)}});
      ASSERT_TRUE(inserted) << inserted.error();
    }
  }
  Storage storage = open();
  EXPECT_EQ(rows(storage, "SELECT key, value FROM config ORDER BY key"), stored);
  // The empty text is quoted, NULL is an empty field; records end in CRLF.
  EXPECT_EQ(read_file(dir_ / "config.csv"),
            "key TEXT PRIMARY KEY,value TEXT\r\n"
            "a,plain\r\n"
            "b,\"comma, and \"\"quotes\"\"\"\r\n"
            "c,\"two\r\nlines\nand a bare LF\"\r\n"
            "d,\"\"\r\n"
            "e,\r\n"
            "f, spaces kept \r\n");
}

TEST_F(CsvStorageTest, DirectoryIsOwnerOnlyAndFilesAre0600WhateverTheCreationMask) {
  // With a mask of 0 nothing is taken off the modes asked for, so a file created as 0666 would
  // show as 0666. The mask belongs to the whole process and is put back before the checks.
  const mode_t old_mask = ::umask(0);
  {
    Storage storage = open();
    // The insert names only message, so timestamp takes its default. Nothing advances the clock
    // here, so the time in the file is the one the manual clock starts with.
    run(storage, "CREATE TABLE logs (timestamp TIMESTAMP DEFAULT (now()), message TEXT)");
    run(storage, "INSERT INTO logs (message) VALUES ('started')");
  }
  ::umask(old_mask);
  EXPECT_EQ(mode_of(temp_ / "store"), 0700u);
  EXPECT_EQ(mode_of(dir_), 0700u);
  EXPECT_EQ(mode_of(dir_ / "logs.csv"), 0600u);
  // The default is the storage's clock.
  EXPECT_EQ(read_file(dir_ / "logs.csv"),
            "timestamp TIMESTAMP DEFAULT (now()),message TEXT\r\n2026-01-01T00:00:00.000000000Z,started\r\n");
}

TEST_F(CsvStorageTest, NumbersComeBackThroughTheDeclaredType) {
  {
    Storage storage = open();
    run(storage, "CREATE TABLE counts (name TEXT PRIMARY KEY, n INTEGER, x REAL, label TEXT)");
    // A CSV field is bare text, so the column's type has to turn it back into a value: -42 into an
    // integer, 0.1 into a real. '007' must stay text, as a number it would lose its zeros.
    run(storage, "INSERT INTO counts VALUES ('a', -42, 0.1, '007')");
  }
  Storage storage = open();
  // Comparing x with 0.1 inside the engine checks the exact value, which a printed form could
  // round.
  EXPECT_EQ(rows(storage,
                 "SELECT typeof(n), CAST(n AS TEXT), typeof(x), CAST(x = 0.1 AS TEXT), typeof(label), label "
                 "FROM counts"),
            (std::vector<Fields>{{"integer", "-42", "real", "1", "text", "007"}}));
}

// The engine reads "1e999" as an infinity but writes one as "Inf", which
// no declared type reads back as a number.
TEST_F(CsvStorageTest, InfinitiesComeBackAsInfinities) {
  {
    Storage storage = open();
    run(storage, "CREATE TABLE limits (name TEXT PRIMARY KEY, x REAL, n INTEGER)");
    // 1e999 is beyond the largest double, about 1.8e308, so it is read as an infinity. An INTEGER
    // column cannot hold that as an integer and keeps a real, hence "real" for n as well.
    run(storage, "INSERT INTO limits VALUES ('high', 1e999, 1e999), ('low', -1e999, -1e999)");
  }
  // The written form is a number that is again out of range, so reading 9.0e+999 overflows to the
  // same infinity, with the sign kept.
  EXPECT_EQ(read_file(dir_ / "limits.csv"),
            "name TEXT PRIMARY KEY,x REAL,n INTEGER\r\nhigh,9.0e+999,9.0e+999\r\nlow,-9.0e+999,-9.0e+999\r\n");
  Storage storage = open();
  // Printing is avoided here too. x = n shows that both columns hold the same value, and the two
  // comparisons with 1e308 tell the signs apart: 1 and 0 for high, 0 and 1 for low.
  EXPECT_EQ(rows(storage,
                 "SELECT name, typeof(x), typeof(n), CAST(x = n AS TEXT), CAST(x > 1e308 AS TEXT), "
                 "CAST(x < -1e308 AS TEXT) FROM limits ORDER BY name"),
            (std::vector<Fields>{{"high", "real", "real", "1", "1", "0"}, {"low", "real", "real", "1", "0", "1"}}));
}

// Only the tables a statement reads or writes are read from their files, so
// a damaged (or large) table costs nothing to a statement on another one.
TEST_F(CsvStorageTest, AStatementReadsOnlyTheFilesOfItsTables) {
  fs::create_directories(dir_);
  write_file(dir_ / "config.csv", "key TEXT PRIMARY KEY,value TEXT NOT NULL\r\nlast_theme,dark\r\n");
  // The header is well formed and the only record is broken, so the opening succeeds and the fault
  // waits for a statement that reads this table.
  write_file(dir_ / "logs.csv", "timestamp TIMESTAMP,message TEXT\r\n\"unclosed\r\n");
  Storage storage = open();
  EXPECT_EQ(rows(storage, "SELECT value FROM config WHERE key = 'last_theme'"), (std::vector<Fields>{{"dark"}}));
  // A write to config must also leave logs unread; its file is compared below to show that the
  // damaged bytes are untouched.
  run(storage, "UPDATE config SET value = 'light' WHERE key = 'last_theme'");
  auto logs = storage.execute_sql("SELECT count(*) FROM logs");
  ASSERT_FALSE(logs);
  EXPECT_NE(logs.error().display().find("logs.csv line 2: a quoted field is not closed"), std::string::npos)
      << logs.error();
  EXPECT_EQ(read_file(dir_ / "logs.csv"), "timestamp TIMESTAMP,message TEXT\r\n\"unclosed\r\n");
  EXPECT_EQ(read_file(dir_ / "config.csv"), "key TEXT PRIMARY KEY,value TEXT NOT NULL\r\nlast_theme,light\r\n");
}

TEST_F(CsvStorageTest, HeadersAreCheckedAsTheGitStorageChecksItsOwn) {
  fs::create_directories(dir_);
  // Headers, unlike records, are read when the storage opens, so one bad header refuses the whole
  // opening and not just statements on config.
  write_file(dir_ / "config.csv", "key TEXT PRIMARY KEY,value TEXT REFERENCES other\r\n");
  auto refused = Storage::csv(dir_, clock_);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().display().find("config.csv line 1: "), std::string::npos) << refused.error();
  EXPECT_NE(refused.error().display().find("has an unsupported constraint"), std::string::npos) << refused.error();

  // Files that name no table are not the storage's.
  write_file(dir_ / "config.csv", "key TEXT PRIMARY KEY\r\n");
  // The stray quote would be a fault if this file were read, so the successful opening shows that
  // it is passed over for its name.
  write_file(dir_ / "not a table.csv", "garbage\"\r\n");
  write_file(dir_ / "data.redb", "other files of the directory");
  Storage storage = open();
  EXPECT_EQ(rows(storage, "SELECT name FROM sqlite_master WHERE type = 'table'"), (std::vector<Fields>{{"config"}}));
}

TEST_F(CsvStorageTest, ARecordWithTheWrongNumberOfFieldsFailsTheStatementThatReadsIt) {
  fs::create_directories(dir_);
  write_file(dir_ / "config.csv", "key TEXT PRIMARY KEY,value TEXT\r\na,1\r\nb\r\n");
  Storage storage = open();
  auto read = storage.execute_sql("SELECT * FROM config");
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().display().find("config.csv line 3: 1 values for 2 columns"), std::string::npos)
      << read.error();
}

TEST_F(CsvStorageTest, AWriteWhoseFileCannotBeWrittenIsRolledBack) {
  {
    Storage storage = open();
    run(storage, "CREATE TABLE config (key TEXT PRIMARY KEY, value TEXT)");
    run(storage, "INSERT INTO config VALUES ('kept', 'yes')");
    // A directory in the file's place refuses the replacement.
    fs::rename(dir_ / "config.csv", temp_ / "config.csv");
    // Renaming a file over a directory fails, and so does opening the directory for writing, so
    // the table cannot reach its path.
    fs::create_directory(dir_ / "config.csv");
    EXPECT_FALSE(storage.execute_sql("INSERT INTO config VALUES ('lost', 'no')"));
    // Asked of the same storage: the rows in memory must go back to what the file last held, or
    // later statements would see a row that was never stored.
    EXPECT_EQ(rows(storage, "SELECT key FROM config"), (std::vector<Fields>{{"kept"}}));
  }
  // The remove works only on an empty directory and throws otherwise, so the refused write must
  // have left nothing inside it.
  fs::remove(dir_ / "config.csv");
  fs::rename(temp_ / "config.csv", dir_ / "config.csv");
  Storage storage = open();
  EXPECT_EQ(rows(storage, "SELECT key FROM config"), (std::vector<Fields>{{"kept"}}));
}

// A rollback must not take away rows that were read inside the
// transaction: they are read before it begins.
TEST_F(CsvStorageTest, TransactionsWriteOnCommitAndKeepStoredRowsOnRollback) {
  {
    Storage storage = open();
    run(storage, "CREATE TABLE config (key TEXT PRIMARY KEY, value TEXT)");
    run(storage, "INSERT INTO config VALUES ('a', '1')");
  }
  {
    // A fresh storage, so row 'a' exists only on disk when BEGIN runs and the insert is the first
    // statement to need the table.
    Storage storage = open();
    run(storage, "BEGIN");
    run(storage, "INSERT INTO config VALUES ('b', '2')");
    run(storage, "ROLLBACK");
    // This write comes after the rollback. Had the rollback taken 'a' out of memory, the file
    // could now be written without it.
    run(storage, "INSERT INTO config VALUES ('c', '3')");
    // The whole transaction goes in as one text, while the one above was sent statement by
    // statement.
    run(storage, "BEGIN; INSERT INTO config VALUES ('d', '4'); COMMIT");
  }
  Storage storage = open();
  EXPECT_EQ(rows(storage, "SELECT key FROM config ORDER BY key"), (std::vector<Fields>{{"a"}, {"c"}, {"d"}}));
}

TEST_F(CsvStorageTest, CreatingAndDroppingATableWritesAndRemovesItsFile) {
  Storage storage = open();
  // The file appears with the table, before any row: a header alone. Repeating the statement must
  // not disturb it, and the drop must still find it.
  run(storage, "CREATE TABLE IF NOT EXISTS notes (id TEXT PRIMARY KEY)");
  EXPECT_EQ(read_file(dir_ / "notes.csv"), "id TEXT PRIMARY KEY\r\n");
  run(storage, "CREATE TABLE IF NOT EXISTS notes (id TEXT PRIMARY KEY)");
  run(storage, "DROP TABLE notes");
  EXPECT_FALSE(fs::exists(dir_ / "notes.csv"));
}

TEST(CsvRecords, ReadingFollowsRfc4180AndKeepsNullApartFromTheEmptyText) {
  using csv_tables::Record;
  const struct {
    std::string text;
    std::vector<Record> records;
  } cases[] = {
      {"", {}},
      {"a,b\r\n", {{1, {"a", "b"}}}},
      {"a,b", {{1, {"a", "b"}}}},
      {"a,,\"\"\n", {{1, {"a", std::nullopt, ""}}}},
      {"\"x\"\"y\",\"1\n2\"\r\nnext\r\n", {{1, {"x\"y", "1\n2"}}, {3, {"next"}}}},
      {"a\n\nb\n", {{1, {"a"}}, {2, {std::nullopt}}, {3, {"b"}}}},
      {"a\rb\r\n", {{1, {"a\rb"}}}},
  };
  for (const auto& c : cases) {
    auto records = csv_tables::read_records(c.text, "t.csv");
    ASSERT_TRUE(records) << c.text << ": " << records.error();
    EXPECT_EQ(*records, c.records) << c.text;
  }
  // A quote may open a field only at its start, and after the closing quote nothing but a
  // separator or an end may follow.
  const struct {
    std::string text;
    std::string error;
  } faults[] = {
      {"a,b\"c\r\n", "t.csv line 1: a quote inside a field without quotes"},
      {"ok\r\n\"a\"b\r\n", "t.csv line 2: text after a closing quote"},
      {"a\n\"open\n", "t.csv line 2: a quoted field is not closed"},
  };
  // One fault refuses the whole text: the good record "ok" before the broken line is not returned.
  for (const auto& f : faults) {
    auto records = csv_tables::read_records(f.text, "t.csv");
    ASSERT_FALSE(records) << f.text;
    EXPECT_EQ(records.error().display(), "sqlite: csv storage: " + f.error) << f.text;
  }
}

TEST(CsvRecords, WritingQuotesOnlyWhatNeedsIt) {
  // NULL is written as nothing and the empty text as a quoted pair, the same distinction the
  // reader makes. A quote inside a field is doubled.
  EXPECT_EQ(csv_tables::render_record({"a", std::nullopt, "", "x,y", "say \"hi\"", "1\n2"}),
            "a,,\"\",\"x,y\",\"say \"\"hi\"\"\",\"1\n2\"\r\n");
}

}  // namespace
}  // namespace mw::local
