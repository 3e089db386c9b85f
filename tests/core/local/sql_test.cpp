// Statement execution on a real SQLite database, the statement builder and
// the row decoder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.hpp"

#include "core/local/store/sql/connection.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"

namespace mw::local::sql {
namespace {

// The one field is a plain string, not an optional, so a NULL cell is a decoding error for this
// record and not an empty name.
struct NameRow {
  std::string name;
};
MW_RECORD(NameRow, MW_FIELD(name));

// Takes one field of each plain kind beside an optional one, so a query can put a wrong kind in a
// chosen field by aliasing another column to its name.
struct MixedRow {
  std::string id;
  std::int64_t count = 0;
  bool flag = false;
  std::optional<std::string> note;
};
MW_RECORD(MixedRow, MW_FIELD(id), MW_FIELD(count), MW_FIELD(flag), MW_FIELD(note));

// Uuid fields accept only text that parses as a UUID. The optional one also takes NULL, which the
// tests below read as nullopt.
struct IdRow {
  Uuid id;
  std::optional<Uuid> other;
};
MW_RECORD(IdRow, MW_FIELD(id), MW_FIELD(other));

// The defaulted equality lets a test compare whole vectors of records, so two decoding paths can
// be held against each other field by field.
struct StampedRow {
  std::string id;
  std::optional<std::string> name;
  std::int64_t count = 0;
  bool flag = false;
  std::string at;
  bool operator==(const StampedRow&) const = default;
};
MW_RECORD(StampedRow, MW_FIELD(id), MW_FIELD(name), MW_FIELD(count), MW_FIELD(flag), MW_FIELD(at));

// Each test gets its own in-memory database with an empty table t, so no rows carry over from one
// test to the next. If SetUp fails fatally, GoogleTest does not run the test body, and db() is not
// reached with an empty optional.
class SqlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Connection::open_memory();
    ASSERT_TRUE(opened) << opened.error();
    db_.emplace(std::move(*opened));
    // The declared types matter beyond storage: the same 1 reads as a Boolean from flag and as an
    // integer from count. There is no key and no NOT NULL, so tests may insert partial rows, and
    // NULL where they need it.
    ASSERT_TRUE(db().execute_sql("CREATE TABLE t (id UUID, name TEXT, count INTEGER, flag BOOLEAN, at TIMESTAMP)"));
  }
  Connection& db() { return *db_; }
  // Needs table t to exist. An aggregate without GROUP BY gives exactly one row even for an empty
  // table, so the first cell is there to read.
  std::int64_t count_rows() {
    auto result = db().execute_sql("SELECT count(*) AS n FROM t");
    return result->rows()->rows.at(0).at(0).integer;
  }
  std::optional<Connection> db_;
};

TEST_F(SqlTest, SeveralStatementsRunInOrderAndAnswerTheFirst) {
  auto result = db().execute_sql("INSERT INTO t (name) VALUES ('a'); INSERT INTO t (name) VALUES ('b'), ('c')");
  ASSERT_TRUE(result) << result.error();
  // The first INSERT adds one row and the second adds two. A count of 1 shows that the answer
  // belongs to the first statement, and 3 rows in the table show that both ran.
  EXPECT_EQ(result->changed(), 1u);
  EXPECT_EQ(count_rows(), 3);
}

TEST_F(SqlTest, ARunTimeFailureKeepsTheStatementsBeforeIt) {
  // NOT NULL is needed here: SQLite lets NULL into a primary key that is not INTEGER, and the
  // second statement below would then succeed.
  ASSERT_TRUE(db().execute_sql("CREATE TABLE u (k TEXT PRIMARY KEY NOT NULL)"));
  // Both statements compile, and the NULL is found only when the second one runs. The row of the
  // first stays, so the text as a whole is not one transaction that rolls back.
  auto result = db().execute_sql("INSERT INTO t (name) VALUES ('kept'); INSERT INTO u VALUES (NULL)");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), ErrorKind::Database);
  EXPECT_EQ(count_rows(), 1);
}

TEST_F(SqlTest, ASyntaxErrorAnywhereRunsNothing) {
  // The first statement is valid by itself. That it leaves no row shows that the whole text is
  // checked before any of it runs.
  auto result = db().execute_sql("INSERT INTO t (name) VALUES ('x'); INSERT INTO t VALUES (;");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), ErrorKind::Database);
  EXPECT_NE(result.error().display().find("sqlite: "), std::string::npos);
  EXPECT_EQ(count_rows(), 0);
}

TEST_F(SqlTest, ATextWithoutStatementsIsRefused) {
  // SQLite compiles each of these to no statement at all, without a syntax error, so the refusal
  // comes as a backend error and not as one from the database.
  for (const char* text : {"", "   ", "-- only a comment"}) {
    auto result = db().execute_sql(text);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error().display(), "backend: no result from SQL execution");
  }
}

TEST_F(SqlTest, ValuesAreBoundNeverSpliced) {
  // Pasted between quotes, this text would end the literal and drop t. It goes through an INSERT
  // and a WHERE and must come back byte for byte.
  const std::string hostile = "x'); DROP TABLE t; --";
  ASSERT_TRUE(db().execute(insert_into("t").columns({"name", "count", "flag"}).values({hostile, std::int64_t{7}, true}).build()));
  auto result = db().execute(select({"name", "count", "flag"}).from("t").where(eq("name", hostile)).build());
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(result->rows()->rows.size(), 1u);
  EXPECT_EQ(result->rows()->rows[0][0].text, hostile);
  // SQLite stores true as the integer 1. The Boolean kind comes back because the column is
  // declared BOOLEAN.
  EXPECT_EQ(result->rows()->rows[0][2].kind, ValueKind::Boolean);
  // Identifiers cannot be bound, so they are quoted, and a quote inside one is doubled: a"b
  // becomes "a""b". The compared value and the limit both become placeholders.
  EXPECT_EQ(select({"a\"b"}).from("T").where(eq("c", 1)).limit(2).build().text,
            R"(SELECT "a""b" FROM "T" WHERE "c" = ? LIMIT ?)");
}

TEST_F(SqlTest, InListsTravelAsOneBoundArray) {
  ASSERT_TRUE(db().execute_sql("INSERT INTO t (name) VALUES ('a'), ('b'), ('c')"));
  // Two of the three listed names exist, which gives 2 rows. Had the last entry become part of the
  // SQL, its OR 1=1 would have let all three rows through.
  auto result = db().execute(select({"name"}).from("t").where(in("name", {"a", "c", "') OR 1=1 --"})).build());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->rows()->rows.size(), 2u);
}

TEST_F(SqlTest, NotEqualKeepsEveryOtherRow) {
  ASSERT_TRUE(db().execute_sql("INSERT INTO t (name) VALUES ('a'), ('b'), ('c')"));
  const Statement statement = select({"name"}).from("t").where(not_equal("name", "b")).build();
  EXPECT_EQ(statement.text, R"(SELECT "name" FROM "t" WHERE "name" <> ?)");
  auto result = db().execute(statement);
  ASSERT_TRUE(result) << result.error();
  // With 'b' left out of three rows, two remain. They are compared in insertion order, as the
  // statement has no ORDER BY and reads the table from its start.
  ASSERT_EQ(result->rows()->rows.size(), 2u);
  EXPECT_EQ(result->rows()->rows[0][0].text, "a");
  EXPECT_EQ(result->rows()->rows[1][0].text, "c");
}

TEST_F(SqlTest, SqlFunctionsExistOnEveryConnection) {
  // SQLite's built-in lower() changes ASCII letters only, so the Ä shows that the connection has
  // its own. The dotted capital İ becomes two code points, an i and a combining dot above.
  auto result = db().execute_sql("SELECT now() AS at, generate_uuid() AS id, lower('ÄRGER Straße İ') AS low");
  ASSERT_TRUE(result) << result.error();
  const auto& row = result->rows()->rows.at(0);
  // The text now() makes must have the stored form the renderer accepts, or timestamps written by
  // SQL could not be shown.
  EXPECT_TRUE(render_stored_timestamp(row[0].text).has_value()) << row[0].text;
  // 32 hex digits and 4 hyphens make 36. Index 14 is the first digit of the third group (8 + 1 + 4
  // + 1), which holds the UUID version; 4 means random.
  EXPECT_EQ(row[1].text.size(), 36u);
  EXPECT_EQ(row[1].text[14], '4');
  EXPECT_EQ(row[2].text, "ärger straße i̇");
}

TEST_F(SqlTest, DecoderFailuresHaveTheirExactTexts) {
  // Without rows, fields are not matched with columns.
  auto none = db().execute_sql("SELECT id FROM t");
  EXPECT_TRUE(decode_rows<NameRow>(*none)->empty());
  EXPECT_EQ(decode_one<NameRow>(*none).error(), "not found");

  // The checks below lean on these two rows: the first has an upper-case id and a NULL name, the
  // second has a name and count 4.
  ASSERT_TRUE(db().execute_sql("INSERT INTO t (id, name, count, flag) VALUES ('AB-1', NULL, 3, 1), ('ab-2', 'x', 4, 0)"));
  EXPECT_EQ(decode_rows<NameRow>(*db().execute_sql("SELECT id FROM t")).error(),
            "missing column for field 'name': name");
  // Labels are compared with their case, so Name does not serve the field name, although SQLite
  // itself would treat the two as the same column.
  EXPECT_EQ(decode_rows<NameRow>(*db().execute_sql("SELECT name AS Name FROM t")).error(),
            "missing column for field 'name': name");
  // The first row's name is NULL and the field is not optional, so decoding stops at that row.
  EXPECT_EQ(decode_rows<NameRow>(*db().execute_sql("SELECT name FROM t")).error(),
            "null not allowed for field 'name' at column 'name'");
  // The literal gives a good name for both rows, so nothing fails before the row count is looked
  // at.
  EXPECT_EQ(decode_one<NameRow>(*db().execute_sql("SELECT 'y' AS name FROM t")).error(), "more than one row: 2");
  // A bad second row wins over the row count.
  EXPECT_EQ(decode_one<NameRow>(*db().execute_sql("SELECT CASE WHEN count = 4 THEN 5 ELSE 'z' END AS name FROM t"))
                .error(),
            "type mismatch: expected text, got i64");
  // An alias keeps the declared type of its column: flag read as count is still a Boolean and is
  // not turned into the integer 1.
  EXPECT_EQ(decode_rows<MixedRow>(*db().execute_sql("SELECT id, flag AS count, flag, name AS note FROM t")).error(),
            "type mismatch: expected i64, got bool");
  // The WHERE leaves out the row with the NULL name. Otherwise its NULL would be met first in the
  // flag field, and the error would be about null and not about the type.
  EXPECT_EQ(decode_rows<MixedRow>(*db().execute_sql("SELECT id, count, name AS flag, name AS note FROM t "
                                                    "WHERE name IS NOT NULL"))
                .error(),
            "type mismatch: expected bool, got text");
  // A DELETE answers with a number of changes and not with rows, so there is nothing to decode.
  // WHERE 0 matches no row, which keeps both rows for the checks below.
  EXPECT_EQ(decode_rows<NameRow>(*db().execute_sql("DELETE FROM t WHERE 0")).error(), "not a select payload");

  auto mixed = decode_rows<MixedRow>(*db().execute_sql("SELECT id, count, flag, name AS note FROM t"));
  ASSERT_TRUE(mixed) << mixed.error();
  EXPECT_EQ((*mixed)[0].id, "ab-1");  // UUID columns read lower-case
  EXPECT_EQ((*mixed)[0].note, std::nullopt);
  EXPECT_TRUE((*mixed)[0].flag);
  EXPECT_EQ((*mixed)[1].note, "x");
  // The store's helper wraps the decoder's plain text in an Error, which puts the kind in front:
  // "not found" becomes "row conversion: not found".
  EXPECT_EQ(one_row_of<NameRow>(*none).error().display(), "row conversion: not found");
}

TEST_F(SqlTest, IdsReadFromRowsAreCheckedAndCanonical) {
  // One id is in upper case and the other in braces. Both are accepted spellings and must read as
  // the bare lower-case form, so that ids can be compared as text.
  ASSERT_TRUE(
      db().execute_sql("INSERT INTO t (id, name) VALUES ('550E8400-E29B-41D4-A716-446655440000', "
                       "'{6f1c1a0e-4b7d-4c39-9d1e-2a7b3c4d5e6f}')"));
  // The second id comes from a TEXT column. The field's type asks for the check, not the declared
  // type of the column.
  auto read = decode_one<IdRow>(*db().execute_sql("SELECT id, name AS other FROM t"));
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->id, "550e8400-e29b-41d4-a716-446655440000");
  ASSERT_TRUE(read->other);
  EXPECT_EQ(*read->other, "6f1c1a0e-4b7d-4c39-9d1e-2a7b3c4d5e6f");

  auto absent = decode_one<IdRow>(*db().execute_sql("SELECT id, NULL AS other FROM t"));
  ASSERT_TRUE(absent) << absent.error();
  EXPECT_EQ(absent->other, std::nullopt);

  // The doubled quote is SQL's way to write one quote, so the stored name is x'; DROP TABLE t; --.
  // The error below shows that text unchanged.
  ASSERT_TRUE(db().execute_sql("UPDATE t SET name = 'x''; DROP TABLE t; --'"));
  EXPECT_EQ(decode_one<IdRow>(*db().execute_sql("SELECT id, name AS other FROM t")).error(),
            "invalid stored UUID: x'; DROP TABLE t; --");
  // In a UNION the labels come from the first SELECT, which gives no rows here, and the row from
  // the second. The decoder thus finds a column named other that holds the integer 7.
  EXPECT_EQ(decode_one<IdRow>(*db().execute_sql("SELECT id, count AS other FROM t WHERE 0 UNION ALL "
                                                "SELECT id, 7 FROM t"))
                .error(),
            "type mismatch: expected uuid, got i64");
}

TEST_F(SqlTest, TimestampsReadAsUtcTextWithTheShortestExactFraction) {
  // The stored form has nine fraction digits. Zeros are dropped in groups of three, so .070000000
  // is shown as .070 and not as .07, and a fraction of zero goes together with its dot.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2024-05-06T07:08:09.000000000Z", "2024-05-06T07:08:09Z"},
      {"2024-05-06T07:08:09.070000000Z", "2024-05-06T07:08:09.070Z"},
      {"2024-05-06T07:08:09.123456000Z", "2024-05-06T07:08:09.123456Z"},
      {"2024-05-06T07:08:09.123456789Z", "2024-05-06T07:08:09.123456789Z"},
  };
  for (const auto& [stored, shown] : cases) {
    EXPECT_EQ(render_stored_timestamp(stored), shown);
  }
  // A space for the T, no fraction and no Z: a text outside the stored form gives nullopt and not
  // a guess.
  EXPECT_EQ(render_stored_timestamp("2024-05-06 07:08:09"), std::nullopt);
}

// Rows decoded as the engine hands them over give the records, and the
// failures, of the row decoder over copied cells.
TEST_F(SqlTest, RowsDecodedAsTheyAreReadAnswerAsTheRowDecoder) {
  // The first row fills every column. The second has a NULL name and a negative count, so a query
  // can be fine for one row and fail at the other.
  ASSERT_TRUE(db().execute_sql(
      "INSERT INTO t (id, name, count, flag, at) VALUES "
      "('0190C3D2-5A1E-7000-8000-00000000000A', 'Ärger', 3, 1, '2024-05-06T07:08:09.070000000Z'), "
      "('ab-2', NULL, -4, 0, '2024-05-06T07:08:09.000000000Z')"));
  // After a plain select and an empty one, these put a value of another type or shape in a field,
  // and the last leaves out the column at. No outcome is written down for any of them: the decoder
  // over copied cells sets what is expected.
  const std::vector<std::string> texts = {
      "SELECT id, name, count, flag, at FROM t",
      "SELECT id, name, count, flag, at FROM t WHERE 0",
      "SELECT id, name, count, flag, 'yesterday' AS at FROM t",
      "SELECT id, name, count, flag, name AS at FROM t",
      "SELECT id, name, flag AS count, flag, at FROM t",
      "SELECT id, name, count, name AS flag, at FROM t",
      "SELECT count AS id, name, count, flag, at FROM t",
      "SELECT id, name, count, flag, 1.5 AS at FROM t",
      "SELECT id, x'00ff' AS name, count, flag, at FROM t",
      "SELECT id, name, count, flag FROM t",
  };
  for (const std::string& text : texts) {
    const Statement statement{text, {}};
    auto copied = db().execute(statement);
    ASSERT_TRUE(copied) << copied.error();
    auto expected = rows_of<StampedRow>(*copied);
    RecordSink<StampedRow> sink;
    // The run itself must succeed even where a row does not decode. The sink keeps the decoding
    // error, and take() hands it out in place of the records.
    ASSERT_TRUE(db().execute_each(statement, sink)) << text;
    auto read = std::move(sink).take();
    ASSERT_EQ(read.has_value(), expected.has_value()) << text;
    if (expected) {
      EXPECT_EQ(*read, *expected) << text;
    } else {
      EXPECT_EQ(read.error().display(), expected.error().display()) << text;
    }
  }
}

// A sink that runs the statement it is reading again, from inside the run,
// as an observer's own queries may: each run has a statement of its own.
class RerunningSink final : public RowSink {
 public:
  // Both arguments are kept as references, so the connection and the statement must outlive the
  // sink.
  RerunningSink(Connection& db, const Statement& statement) : db_(db), statement_(statement) {}
  // The outer row's text is copied out of the view before the inner run starts. The inner run
  // fills a sink of another type, so each outer row starts one full inner run, and the last one's
  // result is what the members hold at the end.
  bool row(const RowView& row) override {
    outer_.emplace_back(row.text(0));
    if (depth_ == 0) {
      ++depth_;
      RecordSink<NameRow> inner;
      inner_ok_ = db_.execute_each(statement_, inner).has_value();
      auto names = std::move(inner).take();
      if (names) inner_count_ = names->size();
      --depth_;
    }
    return true;
  }
  Connection& db_;
  const Statement& statement_;
  std::vector<std::string> outer_;
  int depth_ = 0;
  bool inner_ok_ = false;
  std::size_t inner_count_ = 0;
};

TEST_F(SqlTest, AStatementRunAgainFromInsideItsOwnRunAnswersBothRuns) {
  ASSERT_TRUE(db().execute_sql("INSERT INTO t (id, name) VALUES ('a', 'first'), ('b', 'second'), ('c', 'third')"));
  // No stored name equals 'none', so all three rows pass, and ORDER BY fixes their order for the
  // comparison below.
  const Statement statement{"SELECT name FROM t WHERE name <> ? ORDER BY name", {std::string("none")}};
  // Kept by the first run, then found again by the outer one.
  ASSERT_TRUE(db().execute(statement));
  RerunningSink sink(db(), statement);
  ASSERT_TRUE(db().execute_each(statement, sink));
  EXPECT_EQ(sink.outer_, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_TRUE(sink.inner_ok_);
  EXPECT_EQ(sink.inner_count_, 3U);
  // The kept statement is at rest again, with none of the last values.
  auto again = db().execute(Statement{statement.text, {std::string("second")}});
  ASSERT_TRUE(again) << again.error();
  auto names = rows_of<NameRow>(*again);
  ASSERT_TRUE(names) << names.error();
  // Leaving out 'second' gives two of three rows. If 'none' were still bound from the earlier
  // runs, there would be three.
  ASSERT_EQ(names->size(), 2U);
  EXPECT_EQ((*names)[1].name, "third");
}

// The kinds of the cells of each row a run hands over.
class KindsSink final : public RowSink {
 public:
  bool row(const RowView& row) override {
    // The view writes one kind per column into memory the caller provides, so the vector must have
    // its full size before the call.
    std::vector<ValueKind> kinds(static_cast<std::size_t>(row.columns()));
    row.kinds(kinds.data());
    rows_.push_back(std::move(kinds));
    return true;
  }
  std::vector<std::vector<ValueKind>> rows_;
};

// A kept statement answers for the table as it is now, on its first run
// after the schema changed and on every one after.
TEST_F(SqlTest, AKeptStatementFollowsTheSchema) {
  ASSERT_TRUE(db().execute_sql("CREATE TABLE u (a BOOLEAN)"));
  ASSERT_TRUE(db().execute_sql("INSERT INTO u VALUES (1)"));
  // The star makes the number and types of the columns depend on the table at the time of the run.
  // This same text runs against three shapes of u.
  const Statement all{"SELECT * FROM u", {}};
  auto before = db().execute(all);
  ASSERT_TRUE(before) << before.error();
  EXPECT_EQ(before->rows()->rows.at(0).at(0).kind, ValueKind::Boolean);
  ASSERT_TRUE(db().execute_sql("DROP TABLE u"));
  // The new table has the old name, another type for a and one column more, so a label, a kind or
  // a column count left from before would show.
  ASSERT_TRUE(db().execute_sql("CREATE TABLE u (a INTEGER, b TIMESTAMP)"));
  ASSERT_TRUE(db().execute_sql("INSERT INTO u VALUES (1, '2024-05-06T07:08:09.000000000Z')"));
  for (int run = 0; run < 2; ++run) {
    auto after = db().execute(all);
    ASSERT_TRUE(after) << after.error();
    EXPECT_EQ(after->rows()->labels, (std::vector<std::string>{"a", "b"})) << run;
    ASSERT_EQ(after->rows()->rows.size(), 1U);
    ASSERT_EQ(after->rows()->rows[0].size(), 2U) << run;
    EXPECT_EQ(after->rows()->rows[0][0].kind, ValueKind::Integer) << run;
    EXPECT_EQ(after->rows()->rows[0][1].kind, ValueKind::Timestamp) << run;
    auto none = db().execute(Statement{"SELECT * FROM u WHERE 0", {}});
    ASSERT_TRUE(none) << none.error();
    // The labels must be there without any row, so they come from the statement and not from
    // cells.
    EXPECT_EQ(none->rows()->labels, (std::vector<std::string>{"a", "b"})) << run;
    EXPECT_TRUE(none->rows()->rows.empty());
  }
  ASSERT_TRUE(db().execute_sql("DROP TABLE u"));
  ASSERT_TRUE(db().execute_sql("CREATE TABLE u (a UUID)"));
  // 'x' is no UUID, yet its kind is Uuid: the kind follows the column's declaration, and the text
  // is checked only when it is decoded into a field.
  ASSERT_TRUE(db().execute_sql("INSERT INTO u VALUES ('x')"));
  for (int run = 0; run < 2; ++run) {
    KindsSink sink;
    ASSERT_TRUE(db().execute_each(all, sink));
    EXPECT_EQ(sink.rows_, (std::vector<std::vector<ValueKind>>{{ValueKind::Uuid}})) << run;
  }
}

// A bound text is read where the caller holds it while its statement runs,
// and the kept statement holds on to none of it once the run is over.
TEST_F(SqlTest, BoundTextsServeTheirOwnRunOnly) {
  ASSERT_TRUE(
      db().execute_sql("INSERT INTO t (id, name, count, flag) VALUES ('a', 'first', 3, 1), ('b', 'second', 4, 0)"));
  const KeptText text("SELECT id, count, flag, ? AS note FROM t WHERE name = ? AND count < ? AND flag = ?");
  // The length puts the characters on the heap and not inside the string object, so the bound view
  // points at separately allocated memory.
  std::string note = "a note longer than any short string";
  std::string name = "first";
  // The values follow the order of the question marks: note, name, 10, true. They refer to the two
  // strings above, which must stay unchanged until the run ends. Row a passes, with count 3 below
  // 10 and flag set; row b fails on its name.
  const ValueRef params[] = {note, name, std::int64_t{10}, true};
  RecordSink<MixedRow> sink;
  ASSERT_TRUE(db().execute_each(text, params, sink));
  auto rows = std::move(sink).take();
  ASSERT_TRUE(rows) << rows.error();
  ASSERT_EQ(rows->size(), 1U);
  EXPECT_EQ((*rows)[0].id, "a");
  EXPECT_EQ((*rows)[0].count, 3);
  EXPECT_TRUE((*rows)[0].flag);
  EXPECT_EQ((*rows)[0].note, note);

  // Run again without values, the statement answers NULL, not what the
  // texts of the runs before have since become.
  const KeptText echo("SELECT ? AS name");
  Statement held{echo.text(), {std::string("a text the statement holds for its run")}};
  auto by_statement = db().execute(held);
  ASSERT_TRUE(by_statement) << by_statement.error();
  EXPECT_EQ(by_statement->rows()->rows.at(0).at(0).text, "a text the statement holds for its run");
  std::string caller = "a text the caller holds for the run";
  const ValueRef view[] = {caller};
  RecordSink<NameRow> by_view;
  ASSERT_TRUE(db().execute_each(echo, view, by_view));
  auto names = std::move(by_view).take();
  ASSERT_TRUE(names) << names.error();
  EXPECT_EQ(names->at(0).name, caller);
  // Both new texts are shorter than the old ones and fit the memory the strings already have. A
  // statement still pointing there would answer the new words, where NULL is expected.
  std::get<std::string>(held.params[0]).assign("changed after the run, in place");
  caller.assign("changed after the run, in place");
  for (const bool kept : {false, true}) {
    KindsSink unbound;
    // One round runs a Statement with no values, the other the KeptText with none. SQLite reads a
    // parameter without a value as NULL.
    ASSERT_TRUE(kept ? db().execute_each(echo, {}, unbound) : db().execute_each(Statement{echo.text(), {}}, unbound));
    EXPECT_EQ(unbound.rows_, (std::vector<std::vector<ValueKind>>{{ValueKind::Null}})) << kept;
  }
  // An empty view is an empty text, whatever it points at.
  const ValueRef empty[] = {std::string_view{}};
  // A default string_view has a null data pointer, and SQLite binds a null text pointer as NULL.
  // The Text kind shows that the empty view is told apart from a missing value.
  KindsSink blank;
  ASSERT_TRUE(db().execute_each(echo, empty, blank));
  EXPECT_EQ(blank.rows_, (std::vector<std::vector<ValueKind>>{{ValueKind::Text}}));
}

TEST(SqlReader, AReaderSeesWhatIsCommittedHasTheFunctionsAndRefusesWrites) {
  test::TempDir dir;
  const std::filesystem::path file = dir / "reader.db";
  // An empty file counts as an empty SQLite database, so open_file gets a file that is already
  // there.
  std::ofstream(file).close();
  // The writers stay open to the end of the test. The shared memory database with its table t is
  // therefore still alive when another one is opened below.
  std::vector<Connection> writers;
  for (const bool shared_memory : {false, true}) {
    auto opened = shared_memory ? Connection::open_shared_memory() : Connection::open_file(file);
    ASSERT_TRUE(opened) << opened.error();
    writers.push_back(std::move(*opened));
  }
  for (Connection& writer : writers) {
    ASSERT_TRUE(writer.execute_sql("CREATE TABLE t (name TEXT)"));
    // The reader is opened before the row is inserted, so finding the row shows that it reads new
    // commits and not the state at its opening.
    auto reader = writer.open_reader();
    ASSERT_TRUE(reader) << reader.error();
    ASSERT_TRUE(writer.execute_sql("INSERT INTO t VALUES ('first')"));
    auto seen = reader->execute(select({"name"}).from("t").build());
    ASSERT_TRUE(seen) << seen.error();
    ASSERT_EQ(seen->rows()->rows.size(), 1u);
    EXPECT_EQ(seen->rows()->rows[0][0].text, "first");
    // SQL functions belong to one connection in SQLite, so the reader needs its own registration
    // and does not get them from the writer.
    auto low = reader->execute_sql("SELECT lower('ÄRGER') AS low, length(now()) AS at, length(generate_uuid()) AS id");
    ASSERT_TRUE(low) << low.error();
    EXPECT_EQ(low->rows()->rows[0][0].text, "ärger");
    EXPECT_EQ(low->rows()->rows[0][2].integer, 36);
    // Adding rows, removing them and changing the schema are each tried. The writer's count of 1
    // afterwards shows that none of them got through.
    for (const char* write : {"INSERT INTO t VALUES ('second')", "DELETE FROM t", "CREATE TABLE u (x)"}) {
      auto refused = reader->execute_sql(write);
      ASSERT_FALSE(refused) << write;
      EXPECT_EQ(refused.error().kind(), ErrorKind::Database);
    }
    auto count = writer.execute_sql("SELECT count(*) AS n FROM t");
    EXPECT_EQ(count->rows()->rows[0][0].integer, 1);
  }
  // Two shared memory databases are two databases.
  auto other = Connection::open_shared_memory();
  ASSERT_TRUE(other) << other.error();
  // The select fails because t does not exist here, although the first shared memory database,
  // still open, has one.
  EXPECT_FALSE(other->execute_sql("SELECT name FROM t"));
  // A private memory database has no second connection.
  auto alone = Connection::open_memory();
  ASSERT_TRUE(alone) << alone.error();
  EXPECT_FALSE(alone->open_reader());
}

}  // namespace
}  // namespace mw::local::sql
