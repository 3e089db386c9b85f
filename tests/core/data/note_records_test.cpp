// JSON forms of notes, directories, origins, tags, workspaces and their
// assignments, versions, devices and mappings, and the sync delta.

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/data/device.hpp"
#include "core/data/note.hpp"
#include "core/data/sync_delta.hpp"
#include "core/data/tag.hpp"
#include "core/data/version.hpp"
#include "tests/core/data/record_test_support.hpp"
#include "tests/support/log_capture.hpp"

namespace mw {
namespace {

using test::Case;
using test::ErrorText;
using test::Fields;
using test::fails;
using test::fails_syntax;
using test::writes;

// ---- notes -----------------------------------------------------------------

// Every field of a note, in declaration order, with values that tell the
// fields apart.
const Fields kNote = {
    {"id", R"("n-1")"},
    {"directory_id", R"("d-1")"},
    {"name", R"("Plan")"},
    {"created_at", R"("2025-03-01T09:30:05.250Z")"},
    {"updated_at", R"("2025-03-02T10:00:00Z")"},
    {"version_number", "3"},
    {"last_device_id", R"("dev-1")"},
    {"is_encrypted", "true"},
    {"encryption_version", "2"},
    {"alias", R"("plan")"},
    {"origin", R"("discovered")"},
    {"content_hash", R"("ab12")"},
    {"is_pinned", "true"},
    {"sort_order", "-4"},
    {"sync", "false"},
};

// Only the seven keys a note needs.
const Fields kNoteRequired = {
    {"id", R"("n-1")"},
    {"directory_id", R"("d-1")"},
    {"name", R"("Plan")"},
    {"created_at", R"("c")"},
    {"updated_at", R"("u")"},
    {"version_number", "1"},
    {"is_encrypted", "false"},
};

// kNoteRequired written back: fourteen keys, three of them null, no hash.
const Fields kNoteRequiredWritten = {
    {"id", R"("n-1")"},
    {"directory_id", R"("d-1")"},
    {"name", R"("Plan")"},
    {"created_at", R"("c")"},
    {"updated_at", R"("u")"},
    {"version_number", "1"},
    {"last_device_id", "null"},
    {"is_encrypted", "false"},
    {"encryption_version", "null"},
    {"alias", "null"},
    {"origin", R"("created")"},
    {"is_pinned", "false"},
    {"sort_order", "0"},
    {"sync", "true"},
};

// Shared tail of each unknown-variant message for an origin; a case puts the refused name in
// front, as in "unknown variant `Created`, " + kOriginList. The names are the JSON spellings, so
// the third is `tomlconfig` and not the `toml_config` that to_text gives. An enumerator added or
// renamed in the JSON form has to change here too.
const std::string kOriginList = "expected one of `created`, `discovered`, `tomlconfig`";

// Seven keys are required by name, yet the array form needs ten values. An array has no names, so
// last_device_id, encryption_version and alias must hold their places with null when absent. Only
// the tail after alias (origin, content_hash, is_pinned, sort_order, sync) may be cut off.
TEST(NoteRecord, SharesTheRecordForm) {
  test::check_shape<Note>({
      .name = "Note",
      .sample = kNote,
      .required = {"id", "directory_id", "name", "created_at", "updated_at", "version_number", "is_encrypted"},
      .array_min = 10,
  });
}

// Two kinds of field may be missing and they treat null differently. Optional ones
// (last_device_id, encryption_version, alias, content_hash) read null as absent. Defaulted ones
// (origin, is_pinned, sort_order, sync) take their default only when the key is missing; a null
// there is an error and does not fall back to the default.
TEST(NoteRecord, OptionalAndDefaultedFields) {
  // Missing keys, explicit nulls, unknown extra keys and an escaped key name must all end in this
  // one text, so those cases share it as their expected output.
  const std::string minimal = kNoteRequiredWritten.object();
  // The present-hash case spells its expected text out in full because the place of the key
  // matters: content_hash is written in declaration order, not where the input had it. The case
  // that drops both name and id shows the same order at work for failures: id is reported because
  // it is declared first, whichever was removed first.
  test::run_cases<Note>({
      {"seven required keys give absent optionals and the defaults", kNoteRequired.object(), writes(minimal)},
      {"explicit nulls read as absent",
       kNoteRequired.with("last_device_id", "null").with("encryption_version", "null").with("alias", "null")
           .with("content_hash", "null").object(),
       writes(minimal)},
      {"a present hash is written between origin and is_pinned", kNoteRequired.with("content_hash", R"("ff00")").object(),
       writes(R"({"id":"n-1","directory_id":"d-1","name":"Plan","created_at":"c","updated_at":"u",)"
              R"("version_number":1,"last_device_id":null,"is_encrypted":false,"encryption_version":null,)"
              R"("alias":null,"origin":"created","content_hash":"ff00","is_pinned":false,"sort_order":0,"sync":true})")},
      {"sync null fails", kNoteRequired.with("sync", "null").object(),
       fails("invalid type: null, expected a boolean", "sync")},
      {"is_pinned null fails", kNoteRequired.with("is_pinned", "null").object(),
       fails("invalid type: null, expected a boolean", "is_pinned")},
      {"sort_order null fails", kNoteRequired.with("sort_order", "null").object(),
       fails("invalid type: null, expected i64", "sort_order")},
      {"a required key given as null fails", kNoteRequired.with("name", "null").object(),
       fails("invalid type: null, expected a string", "name")},
      {"is_encrypted null fails", kNoteRequired.with("is_encrypted", "null").object(),
       fails("invalid type: null, expected a boolean", "is_encrypted")},
      {"without is_encrypted", kNoteRequired.without("is_encrypted").object(), fails("missing field `is_encrypted`")},
      {"without id and name the first missing is id", kNoteRequired.without("name").without("id").object(),
       fails("missing field `id`")},
      {"an optional integer still refuses a fraction", kNoteRequired.with("encryption_version", "2.5").object(),
       fails("invalid type: floating point `2.5`, expected i64", "encryption_version")},
      {"an optional text still refuses a number", kNoteRequired.with("alias", "7").object(),
       fails("invalid type: integer `7`, expected a string", "alias")},
      {"extra keys of a cloud row are skipped",
       kNoteRequired.plus("user_id", R"("u-1")").plus("deleted_at", R"("2025-01-01T00:00:00Z")").object(),
       writes(minimal)},
      {"a key written with an escape is the same key",
       kNoteRequired.without("id").plus("i\\u0064", R"("n-1")").object(), writes(minimal)},
  });
}

TEST(NoteRecord, RepeatedKeys) {
  test::run_cases<Note>({
      {"repeated after a null first value", kNoteRequired.front("alias", "null").plus("alias", R"("x")").object(),
       fails("duplicate field `alias`")},
      {"repeated hash after null", kNoteRequired.plus("content_hash", "null").plus("content_hash", R"("ab")").object(),
       fails("duplicate field `content_hash`")},
      {"repeated defaulted key with the same value", kNoteRequired.plus("sync", "true").plus("sync", "true").object(),
       fails("duplicate field `sync`")},
      {"repeated before its second value is read", kNoteRequired.plus("id", "5").object(),
       fails("duplicate field `id`")},
      {"repeated once escaped", kNoteRequired.plus("\\u0069d", R"("n-2")").object(), fails("duplicate field `id`")},
      {"a repeated unknown key is still skipped",
       kNoteRequired.plus("user_id", "1").plus("user_id", "2").object(), writes(kNoteRequiredWritten.object())},
  });
}

// The kind of failure depends on how the number was parsed, not only on its size.
// 9223372036854775808 is 2^63: it still fits an unsigned 64-bit integer, so it is an integer of
// invalid value. -9223372036854775809 fits no 64-bit integer, becomes a double and fails as an
// invalid type. Whole numbers written as 1.0 or 1e3 are doubles too and are refused, and -0 is
// read as the double -0.0.
TEST(NoteRecord, IntegerFields) {
  // n is the record to be read and w the text expected back. Both refer to const fixtures, so
  // with() yields a changed copy and no case affects the next one.
  const Fields& n = kNoteRequired;
  const Fields& w = kNoteRequiredWritten;
  test::run_cases<Note>({
      {"negative sort order", n.with("sort_order", "-12").object(), writes(w.with("sort_order", "-12").object())},
      {"smallest i64", n.with("version_number", "-9223372036854775808").object(),
       writes(w.with("version_number", "-9223372036854775808").object())},
      {"largest i64", n.with("version_number", "9223372036854775807").object(),
       writes(w.with("version_number", "9223372036854775807").object())},
      {"one above the largest i64", n.with("version_number", "9223372036854775808").object(),
       fails("invalid value: integer `9223372036854775808`, expected i64", "version_number")},
      {"one below the smallest i64", n.with("version_number", "-9223372036854775809").object(),
       fails("invalid type: floating point `-9.223372036854776e18`, expected i64", "version_number")},
      {"a fraction", n.with("sort_order", "2.5").object(),
       fails("invalid type: floating point `2.5`, expected i64", "sort_order")},
      {"a whole number written with a fraction", n.with("sort_order", "1.0").object(),
       fails("invalid type: floating point `1.0`, expected i64", "sort_order")},
      {"an exponent", n.with("sort_order", "1e3").object(),
       fails("invalid type: floating point `1000.0`, expected i64", "sort_order")},
      {"minus zero", n.with("sort_order", "-0").object(),
       fails("invalid type: floating point `-0.0`, expected i64", "sort_order")},
      {"a string of digits", n.with("sort_order", R"("5")").object(),
       fails("invalid type: string \"5\", expected i64", "sort_order")},
      {"a boolean", n.with("version_number", "true").object(),
       fails("invalid type: boolean `true`, expected i64", "version_number")},
  });
}

// Nothing is converted: the text "true" and the number 1 are not flags, and 5 is not a text. The
// message shows the value for numbers and strings, but only the kind (map, sequence) for objects
// and arrays.
TEST(NoteRecord, WrongTypesOfTextsAndFlags) {
  test::run_cases<Note>({
      {"a number for a text", kNoteRequired.with("id", "5").object(),
       fails("invalid type: integer `5`, expected a string", "id")},
      {"an object for a text", kNoteRequired.with("name", R"({"a":1})").object(),
       fails("invalid type: map, expected a string", "name")},
      {"an array for a text", kNoteRequired.with("name", "[]").object(),
       fails("invalid type: sequence, expected a string", "name")},
      {"a string for a flag", kNoteRequired.with("is_encrypted", R"("true")").object(),
       fails("invalid type: string \"true\", expected a boolean", "is_encrypted")},
      {"a number for a flag", kNoteRequired.with("sync", "1").object(),
       fails("invalid type: integer `1`, expected a boolean", "sync")},
  });
}

// An origin can be a plain string or an object with one entry whose name is the variant and whose
// value is null. Neither the database text form nor the display name is accepted in JSON, even
// though both come from the same enum.
TEST(NoteRecord, OriginForms) {
  const Fields& n = kNoteRequired;
  const Fields& w = kNoteRequiredWritten;
  // Where a case lists two expectations, the first is for reading straight from text and the
  // second for reading from an already parsed value. The paths differ in more than wording here:
  // `{"discovered":{}}` fails from text with "expected unit" but is accepted from the buffered
  // value, while an empty array in the same place fails on both. For null, numbers and arrays both
  // paths fail, the text path with a syntax error and the buffered one with a type error.
  test::run_cases<Note>({
      {"tomlconfig", n.with("origin", R"("tomlconfig")").object(), writes(w.with("origin", R"("tomlconfig")").object())},
      {"discovered", n.with("origin", R"("discovered")").object(), writes(w.with("origin", R"("discovered")").object())},
      {"the database text form is refused", n.with("origin", R"("toml_config")").object(),
       fails("unknown variant `toml_config`, " + kOriginList, "origin")},
      {"the display name is refused", n.with("origin", R"("Created")").object(),
       fails("unknown variant `Created`, " + kOriginList, "origin")},
      {"the empty text is refused", n.with("origin", R"("")").object(), fails("unknown variant ``, " + kOriginList, "origin")},
      {"one-entry object with null", n.with("origin", R"({"discovered":null})").object(),
       writes(w.with("origin", R"("discovered")").object())},
      {"one-entry object with an empty object", n.with("origin", R"({"discovered":{}})").object(),
       fails("invalid type: map, expected unit", "origin"), writes(w.with("origin", R"("discovered")").object())},
      {"one-entry object with an empty array", n.with("origin", R"({"discovered":[]})").object(),
       fails("invalid type: sequence, expected unit", "origin")},
      {"one-entry object with a value", n.with("origin", R"({"created":5})").object(),
       fails("invalid type: integer `5`, expected unit", "origin")},
      {"one-entry object with an unknown name", n.with("origin", R"({"imported":null})").object(),
       fails("unknown variant `imported`, " + kOriginList, "origin")},
      {"an empty object", n.with("origin", "{}").object(), fails_syntax("expected value", "origin"),
       fails("invalid value: map, expected map with a single key", "origin")},
      {"an object with two entries", n.with("origin", R"({"created":null,"discovered":null})").object(),
       fails_syntax("expected value", "origin"), fails("invalid value: map, expected map with a single key", "origin")},
      {"null", n.with("origin", "null").object(), fails_syntax("expected value", "origin"),
       fails("invalid type: null, expected string or map", "origin")},
      {"a number", n.with("origin", "1").object(), fails_syntax("expected value", "origin"),
       fails("invalid type: integer `1`, expected string or map", "origin")},
      {"an array", n.with("origin", R"(["created"])").object(), fails_syntax("expected value", "origin"),
       fails("invalid type: sequence, expected string or map", "origin")},
  });
}

// In the array form a value is known only by its place, so failures name a zero-based index
// instead of a key: [5] is version_number, [10] is origin and [12] is is_pinned. The prefix `ten`
// leaves its bracket open; each case that uses it adds further values and closes it.
TEST(NoteRecord, ArrayForm) {
  const Fields& w = kNoteRequiredWritten;
  // The first ten values, through alias.
  const std::string ten = R"(["n-1","d-1","Plan","c","u",1,null,false,null,null)";
  // Values after the prefix land on origin, content_hash, is_pinned, sort_order and sync in that
  // order. Nine values are too few although the missing one, alias, may be null; the message then
  // names the full 15, not the minimum of ten. With sixteen, the text path has finished the record
  // after the fifteenth and sees trailing characters, while the buffered path already knows the
  // length and reports 16. Null stays valid for content_hash but not for the defaulted fields
  // beside it.
  test::run_cases<Note>({
      {"ten values take the five defaults", ten + "]", writes(w.object())},
      {"eleven values", ten + R"(,"tomlconfig"])", writes(w.with("origin", R"("tomlconfig")").object())},
      {"a null hash in the array", ten + R"(,"created",null,true])", writes(w.with("is_pinned", "true").object())},
      {"fifteen values", ten + R"(,"created",null,false,-3,false])",
       writes(w.with("sort_order", "-3").with("sync", "false").object())},
      {"nine values", R"(["n-1","d-1","Plan","c","u",1,null,false,null])",
       fails("invalid length 9, expected struct Note with 15 elements")},
      {"an empty array", "[]", fails("invalid length 0, expected struct Note with 15 elements")},
      {"sixteen values", ten + R"(,"created",null,false,0,true,"extra"])", fails_syntax("trailing characters"),
       fails("invalid length 16, expected 15 elements in sequence")},
      {"a value of the wrong type names its position", R"(["n-1","d-1","Plan","c","u",2.5,null,false,null,null])",
       fails("invalid type: floating point `2.5`, expected i64", "[5]")},
      {"a null in place of a defaulted flag", ten + R"(,"created",null,null])",
       fails("invalid type: null, expected a boolean", "[12]")},
      {"a null origin", ten + ",null]", fails_syntax("expected value", "[10]"),
       fails("invalid type: null, expected string or map", "[10]")},
  });
}

// The case tables compare written text, where a mistake made alike in reading and in writing could
// cancel out. This test looks at the fields of the object itself, once with every key given and
// once with only the required ones.
TEST(NoteRecord, ReadValues) {
  const auto read = test::read_both<Note>(kNote.object());
  // ASSERT and not EXPECT, because the next line dereferences the result; the test must stop here
  // if there is no value.
  ASSERT_TRUE(read.has_value());
  const Note& note = *read;
  EXPECT_EQ(note.id, "n-1");
  // Comparing an optional directly with a value passes only when it holds one and that one is
  // equal, so no separate has_value() check is needed for this field, encryption_version and
  // content_hash.
  EXPECT_EQ(note.last_device_id, "dev-1");
  EXPECT_EQ(note.encryption_version, 2);
  EXPECT_EQ(note.origin, NoteOrigin::Discovered);
  EXPECT_EQ(note.content_hash, "ab12");
  EXPECT_TRUE(note.is_pinned);
  EXPECT_EQ(note.sort_order, -4);
  EXPECT_FALSE(note.sync);

  // With the minimal input, absent optionals must stay empty while defaulted fields get real
  // values. sync is the flag to watch: it defaults to true, whereas is_pinned defaults to false,
  // so a zero-filled Note would not match.
  const auto read_minimal = test::read_both<Note>(kNoteRequired.object());
  ASSERT_TRUE(read_minimal.has_value());
  const Note& minimal = *read_minimal;
  EXPECT_FALSE(minimal.last_device_id.has_value());
  EXPECT_FALSE(minimal.encryption_version.has_value());
  EXPECT_FALSE(minimal.alias.has_value());
  EXPECT_FALSE(minimal.content_hash.has_value());
  EXPECT_EQ(minimal.origin, NoteOrigin::Created);
  EXPECT_FALSE(minimal.is_pinned);
  EXPECT_EQ(minimal.sort_order, 0);
  EXPECT_TRUE(minimal.sync);
}

TEST(NoteRecord, TextsRoundTripWithEscapes) {
  const Fields& n = kNoteRequired;
  const Fields& w = kNoteRequiredWritten;
  test::run_cases<Note>({
      {"escapes are decoded and written back in compact form",
       n.with("name", R"("a\nb\t\"q\"\\ \u00e9 \ud83d\ude00 \/ \u0001")").object(),
       writes(w.with("name", "\"a\\nb\\t\\\"q\\\"\\\\ \u00e9 \U0001F600 / \\u0001\"").object())},
      {"an embedded NUL is kept", n.with("name", R"("a\u0000b")").object(),
       writes(w.with("name", R"("a\u0000b")").object())},
  });
}

// Writing must give a result for any bytes a field holds, including ones no JSON reader would have
// let in, so the Note is filled in by hand instead of being read.
TEST(NoteRecord, WritingNeverFails) {
  Note note;
  note.id = "n";
  // 0xff cannot occur in valid UTF-8. The space after it is needed: a hex escape takes every hex
  // digit that follows, so a `b` directly behind it would become part of the number.
  note.name = "bad \xff byte";
  // The explicit length 3 keeps the NUL and the y; built from the pointer alone, the string would
  // end after x.
  note.alias = std::string("x\0y", 3);
  std::string out;
  // The assignment sits inside the macro so that the text made under the no-throw check is the
  // same one the searches below look at.
  EXPECT_NO_THROW(out = json::to_string(note));
  // EF BF BD is the UTF-8 form of U+FFFD, the replacement character: one bad byte becomes one such
  // character and the text around it is kept. On failure the whole output is printed.
  EXPECT_NE(out.find("\"name\":\"bad \xEF\xBF\xBD byte\""), std::string::npos) << out;
  EXPECT_NE(out.find(R"("alias":"x\u0000y")"), std::string::npos) << out;
}

// Pins the complete message: path, cause, line and column. Reading stops at the first failure, so
// `{"id":5}` reports the wrong type and not the keys that are also missing.
TEST(NoteRecord, FailureTextsCarryTheirPosition) {
  // The column is the last byte consumed or the one looked at, depending on the failure. In
  // `{"id":5}` the digit is byte 7. A repeated key is reported at its closing quote, column 6 of
  // its line. In `{"sort_order":[1]}` the bracket is byte 15 but the failure says 14, the colon
  // before it. A missing field is reported at the closing brace, and empty input at column 0.
  test::check_error_texts<Note>({
      {R"({"id":5})", "id: invalid type: integer `5`, expected a string at line 1 column 7"},
      {"{}", "missing field `id` at line 1 column 2"},
      {"{\n  \"id\": \"a\",\n  \"id\": 1\n}", "duplicate field `id` at line 3 column 6"},
      // Columns count bytes: the two-byte letter moves the failure by two.
      {R"({"name":"é","id":5})", "id: invalid type: integer `5`, expected a string at line 1 column 19"},
      {R"({"origin":null})", "origin: expected value at line 1 column 11"},
      {R"({"sort_order":[1]})", "sort_order: invalid type: sequence, expected i64 at line 1 column 14"},
      {R"(["n","d","x","c","u",1,null,false,null])",
       "invalid length 9, expected struct Note with 15 elements at line 1 column 39"},
      {R"({"id":"a")", "EOF while parsing an object at line 1 column 9"},
      {"", "EOF while parsing a value at line 1 column 0"},
  });
  // Read on its own, an origin has no enclosing record, so the message starts with the cause and
  // no path. The quoted word takes bytes 1 to 9 and a space the tenth, which puts the x at column
  // 11.
  test::check_error_texts<NoteOrigin>({
      {R"("created" x)", "trailing characters at line 1 column 11"},
  });
}

// A path such as "x" can be given only when the fault is met while a record is being read. The
// buffered path fails during its parse, before any field is looked at, so its syntax failures
// carry no path. A complete note is still refused when more text follows it.
TEST(NoteRecord, MalformedTextFailsOnBothPaths) {
  // The text path meets the wrong value before the fault; the buffered path
  // must parse the whole value first.
  test::run_cases<Note>({
      {"a bad value before a trailing comma", R"({"id":5,})", fails("invalid type: integer `5`, expected a string", "id"),
       fails_syntax("trailing comma")},
      {"a valid note followed by more text", kNote.object() + " {}", fails_syntax("trailing characters"),
       fails_syntax("trailing characters")},
      {"cut off inside an unknown value", R"({"x":[1,2)", fails_syntax("EOF while parsing a list", "x"),
       fails_syntax("EOF while parsing a list")},
  });
}

// ---- directories -------------------------------------------------------------

const Fields kDirectory = {
    {"id", R"("d-2")"},
    {"parent_id", R"("d-1")"},
    {"name", R"("Projects")"},
    {"created_at", R"("2025-03-01T09:30:05Z")"},
    {"updated_at", R"("2025-03-01T09:31:00.5Z")"},
    {"sort_order", "7"},
};

// sort_order is the only field with a default and it comes last, so the five required keys and the
// five-value minimum of the array form are the same fields.
TEST(DirectoryRecord, SharesTheRecordForm) {
  test::check_shape<Directory>({
      .name = "Directory",
      .sample = kDirectory,
      .required = {"id", "parent_id", "name", "created_at", "updated_at"},
      .array_min = 5,
  });
}

// parent_id is required and may not be null, so a directory cannot mark itself as a root by
// leaving it out. A record whose parent_id equals its own id is read and written unchanged;
// reading does not compare the two.
TEST(DirectoryRecord, Cases) {
  // The sample holds 7, so a 0 in the output can only come from the default and not from a value
  // carried over.
  const std::string defaulted = kDirectory.with("sort_order", "0").object();
  test::run_cases<Directory>({
      {"without sort_order", kDirectory.without("sort_order").object(), writes(defaulted)},
      {"five values in the array form", kDirectory.array_of(5), writes(defaulted)},
      {"a null parent fails", kDirectory.with("parent_id", "null").object(),
       fails("invalid type: null, expected a string", "parent_id")},
      {"without parent_id", kDirectory.without("parent_id").object(), fails("missing field `parent_id`")},
      {"sort_order null fails", kDirectory.with("sort_order", "null").object(),
       fails("invalid type: null, expected i64", "sort_order")},
      {"a root whose parent is itself", kDirectory.with("parent_id", R"("d-2")").object(),
       writes(kDirectory.with("parent_id", R"("d-2")").object())},
  });
  // Each one-letter text with its comma takes four bytes, so five of them fill columns 2 to 21.
  // The sixth value is at 22 and the surplus seventh at 24, where the text path stops. In the
  // short array the closing bracket, byte 17, is where the length becomes known.
  test::check_error_texts<Directory>({
      {R"(["a","b","c","d","e",1,2])", "trailing characters at line 1 column 24"},
      {R"(["a","b","c","d"])", "invalid length 4, expected struct Directory with 6 elements at line 1 column 17"},
  });
}

// `depth` arrays nested inside one another.
std::string nested_arrays(int depth) { return std::string(static_cast<std::size_t>(depth), '[') + std::string(static_cast<std::size_t>(depth), ']'); }

// Depth counts even inside a value that is thrown away, so an unknown key cannot carry nesting
// past the limit. The pair of cases sits on either side of it: 1 + 126 = 127 is read and the key
// dropped, 1 + 127 = 128 fails.
TEST(DirectoryRecord, NestingLimitCountsSkippedValues) {
  // The record's own object is one level: 126 more make the 127 allowed.
  test::run_cases<Directory>({
      {"127 levels open at once", kDirectory.plus("x", nested_arrays(126)).object(), writes(kDirectory.object())},
      {"128 levels open at once", kDirectory.plus("x", nested_arrays(127)).object(),
       fails_syntax("recursion limit exceeded", "x"), fails_syntax("recursion limit exceeded")},
  });
}

// ---- note origins ------------------------------------------------------------

TEST(NoteOriginForms, JsonTextAndDisplayForms) {
  // One origin has three spellings. They agree up to letter case except for TomlConfig, which is
  // `tomlconfig` in JSON, `toml_config` as text and `TomlConfig` for display; that row is the one
  // that catches a mix-up between the forms.
  struct Row {
    NoteOrigin value;
    std::string json;
    std::string text;
    std::string display;
  };
  const Row rows[] = {
      {NoteOrigin::Created, R"("created")", "created", "Created"},
      {NoteOrigin::Discovered, R"("discovered")", "discovered", "Discovered"},
      {NoteOrigin::TomlConfig, R"("tomlconfig")", "toml_config", "TomlConfig"},
  };
  // from_str takes the text spelling and read_both the JSON one, so each row goes out and back
  // through both forms. The display name is only checked on the way out, because no reader accepts
  // it.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(json::to_string(row.value), row.json);
    EXPECT_EQ(to_text(row.value), row.text);
    EXPECT_EQ(display_name(row.value), row.display);
    EXPECT_EQ(from_str<NoteOrigin>(row.text), row.value);
    EXPECT_EQ(test::read_both<NoteOrigin>(row.json), row.value);
  }
  // An origin that nobody set must equal Created, the same value that a note without an origin key
  // gets.
  EXPECT_EQ(NoteOrigin{}, NoteOrigin::Created);
}

// The text form is matched exactly: no trimming, no folding of case, no empty text. `tomlconfig`
// is refused here just as `toml_config` is refused in JSON, so the two spellings cannot stand in
// for each other.
TEST(NoteOriginForms, ParsingTheTextForm) {
  const std::string refused[] = {"tomlconfig", "Discovered", "Created", "", " created", "created ", "CREATED"};
  for (const std::string& text : refused) {
    SCOPED_TRACE("text: '" + text + "'");
    const auto parsed = from_str<NoteOrigin>(text);
    // error() may be read only when there is no value, so the test has to stop here if a text was
    // accepted.
    ASSERT_FALSE(parsed.has_value());
    // The refused text is appended as it came, spaces included; for the empty text the message
    // ends right after the colon and space.
    EXPECT_EQ(parsed.error().display(), "validation error: unknown note origin: " + text);
  }
}

// The same rules as for an origin inside a note, but without a field path, since the value is the
// whole input. Null and numbers again fail differently on the two paths.
TEST(NoteOriginForms, ReadOnItsOwn) {
  test::run_cases<NoteOrigin>({
      {"json form", R"("tomlconfig")", writes(R"("tomlconfig")")},
      {"one-entry object", R"({"tomlconfig":null})", writes(R"("tomlconfig")")},
      {"text form refused", R"("toml_config")", fails("unknown variant `toml_config`, " + kOriginList)},
      {"null", "null", fails_syntax("expected value"), fails("invalid type: null, expected string or map")},
      {"a number", "5", fails_syntax("expected value"), fails("invalid type: integer `5`, expected string or map")},
  });
}

using test::LogCapture;

// Unlike from_str, this conversion has no failure result: a text it does not know becomes Created.
// The JSON spelling `tomlconfig` counts as unknown here too.
TEST(NoteOriginForms, StoredTextFallsBackToCreated) {
  // `warn` decides only whether the fallback is logged, not what it returns: `imported` gives
  // Created with either setting. `log` is the complete expected output, so an empty text means
  // that nothing may be logged.
  struct Row {
    std::string stored;
    bool warn;
    NoteOrigin origin;
    std::string log;
  };
  const Row rows[] = {
      {"toml_config", true, NoteOrigin::TomlConfig, ""},
      {"discovered", true, NoteOrigin::Discovered, ""},
      {"imported", true, NoteOrigin::Created, "warning unknown note origin value, defaulting to Created origin=imported\n"},
      {"tomlconfig", true, NoteOrigin::Created,
       "warning unknown note origin value, defaulting to Created origin=tomlconfig\n"},
      {"imported", false, NoteOrigin::Created, ""},
      {"", false, NoteOrigin::Created, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE("stored: '" + row.stored + "' warn: " + (row.warn ? "yes" : "no"));
    // Created inside the loop and before the call, so each row starts with an empty capture and
    // sees only its own messages.
    LogCapture capture;
    EXPECT_EQ(stored_note_origin(row.stored, row.warn), row.origin);
    EXPECT_EQ(capture.text(), row.log);
  }
}

// ---- tags, workspaces and assignments ----------------------------------------

const Fields kTag = {
    {"id", R"("t-1")"},
    {"name", R"("work")"},
    {"description", R"("Work notes")"},
    {"color", R"("#ff8800")"},
    {"icon", R"("briefcase")"},
    {"created_at", R"("2025-03-01T09:30:05Z")"},
    {"updated_at", R"("2025-03-02T09:30:05Z")"},
};

// Apart from its second key this matches kNoteWorkspace. That one key tells the two kinds of link
// apart, so the failure cases exchange it.
const Fields kNoteTag = {
    {"note_id", R"("n-1")"},
    {"tag_id", R"("t-1")"},
    {"assigned_at", R"("2025-03-01T09:30:05Z")"},
    {"updated_at", R"("2025-03-02T09:30:05Z")"},
};

// Keeps the same ids and times as kNoteTag where the keys agree, so a difference between the two
// link types can come only from workspace_id.
const Fields kNoteWorkspace = {
    {"note_id", R"("n-1")"},
    {"workspace_id", R"("w-1")"},
    {"assigned_at", R"("2025-03-01T09:30:05Z")"},
    {"updated_at", R"("2025-03-02T09:30:05Z")"},
};

// Tags and workspaces have the same fields and share one sample and one list of required keys.
// description, color and icon are optional but stand before the required timestamps, so an array
// cannot leave them out and no smaller array_min is given.
TEST(TagRecords, ShareTheRecordForm) {
  const std::vector<std::string> label_required = {"id", "name", "created_at", "updated_at"};
  test::check_shape<TagData>({.name = "TagData", .sample = kTag, .required = label_required});
  test::check_shape<WorkspaceData>({.name = "WorkspaceData", .sample = kTag, .required = label_required});
  test::check_shape<NoteTagAssignment>({
      .name = "NoteTagAssignment",
      .sample = kNoteTag,
      .required = {"note_id", "tag_id", "assigned_at", "updated_at"},
  });
  test::check_shape<NoteWorkspaceAssignment>({
      .name = "NoteWorkspaceAssignment",
      .sample = kNoteWorkspace,
      .required = {"note_id", "workspace_id", "assigned_at", "updated_at"},
  });
}

TEST(TagRecords, Cases) {
  // Absent optionals are dropped from the input here, while the expected text below keeps all
  // three keys as null in their usual places. This differs from a note's content_hash, which is
  // left out of the output when it is absent.
  const Fields four = kTag.without("description").without("color").without("icon");
  const std::string four_written =
      kTag.with("description", "null").with("color", "null").with("icon", "null").object();
  // front() puts a null description ahead of the one already in the sample, so the sample's own
  // value becomes the repeat. `alias` is a field of Note but not of TagData, so here it is skipped
  // like any unknown key.
  test::run_cases<TagData>({
      {"four required keys", four.object(), writes(four_written)},
      {"seven values with nulls", R"(["t-1","work",null,null,null,"2025-03-01T09:30:05Z","2025-03-02T09:30:05Z"])",
       writes(four_written)},
      {"six values", kTag.array_of(6), fails("invalid length 6, expected struct TagData with 7 elements")},
      {"an alias key is skipped", four.plus("alias", R"("w")").object(), writes(four_written)},
      {"without name and updated_at the first missing is name", kTag.without("updated_at").without("name").object(),
       fails("missing field `name`")},
      {"a null colour reads as absent", kTag.with("color", "null").object(), writes(kTag.with("color", "null").object())},
      {"description repeated after null", kTag.front("description", "null").object(),
       fails("duplicate field `description`")},
  });
  test::run_cases<WorkspaceData>({
      {"a workspace with only required keys", four.object(), writes(four_written)},
  });
}

// Sends one record from tag to text to workspace to text and back to tag. The text in the middle
// must equal the sample exactly, so the two types have to agree on key names, order and the
// treatment of optionals; a change to one of them alone breaks this.
TEST(TagRecords, TagAndWorkspaceReadEachOther) {
  const auto tag = test::read_both<TagData>(kTag.object());
  ASSERT_TRUE(tag.has_value());
  const auto workspace = test::read_both<WorkspaceData>(json::to_string(*tag));
  ASSERT_TRUE(workspace.has_value());
  EXPECT_EQ(json::to_string(*workspace), kTag.object());
  EXPECT_EQ(workspace->name, "work");
  EXPECT_EQ(workspace->icon, "briefcase");
  // Compares whole TagData values, so a field lost on the way through the workspace form would
  // show up here.
  EXPECT_EQ(test::read_both<TagData>(json::to_string(*workspace)), tag);
}

// The other link's key is merely unknown and gets skipped, so the failure is the missing key of
// the right type and not a complaint about the wrong one.
TEST(AssignmentRecords, Cases) {
  test::run_cases<NoteTagAssignment>({
      {"workspace_id instead of tag_id", kNoteTag.without("tag_id").plus("workspace_id", R"("w-1")").object(),
       fails("missing field `tag_id`")},
      {"without assigned_at", kNoteTag.without("assigned_at").object(), fails("missing field `assigned_at`")},
  });
  test::run_cases<NoteWorkspaceAssignment>({
      {"tag_id instead of workspace_id", kNoteWorkspace.without("workspace_id").plus("tag_id", R"("t-1")").object(),
       fails("missing field `workspace_id`")},
  });
}

// ---- versions ----------------------------------------------------------------

const Fields kVersion = {
    {"id", R"("v-1")"},
    {"note_id", R"("n-1")"},
    {"version_number", "4"},
    {"content", R"("# Plan\n- one\n")"},
    {"device_id", R"("dev-1")"},
    {"created_at", R"("2025-03-01T09:30:05.123Z")"},
    {"content_hash", R"("9f86d0")"},
};

// Carries content_size where kVersion carries content, and has no content_hash. Its other keys
// hold the same values as in kVersion.
const Fields kVersionInfo = {
    {"id", R"("v-1")"},
    {"note_id", R"("n-1")"},
    {"version_number", "4"},
    {"device_id", R"("dev-1")"},
    {"created_at", R"("2025-03-01T09:30:05.123Z")"},
    {"content_size", "14"},
};

// The diff has one line that starts with + and none that starts with -, which gives additions 1
// and deletions 0.
const Fields kDiff = {
    {"from_version", "1"},
    {"to_version", "3"},
    {"diff", R"(" a\n+b\n")"},
    {"additions", "1"},
    {"deletions", "0"},
};

// device_id is optional but stands before created_at, so NoteVersion needs six values in an array
// for its five required keys; only the trailing content_hash may be left off. In NoteVersionInfo a
// required field comes last, so its array has to be complete.
TEST(VersionRecords, ShareTheRecordForm) {
  test::check_shape<NoteVersion>({
      .name = "NoteVersion",
      .sample = kVersion,
      .required = {"id", "note_id", "version_number", "content", "created_at"},
      .array_min = 6,
  });
  test::check_shape<NoteVersionInfo>({
      .name = "NoteVersionInfo",
      .sample = kVersionInfo,
      .required = {"id", "note_id", "version_number", "created_at", "content_size"},
  });
  test::check_shape<VersionDiff>({
      .name = "VersionDiff",
      .sample = kDiff,
      .required = {"from_version", "to_version", "diff", "additions", "deletions"},
  });
}

// The two optionals are written differently when absent: device_id stays as null and content_hash
// disappears. A null hash in the input is therefore not written back.
TEST(VersionRecords, NoteVersionCases) {
  const std::string without_optionals = kVersion.with("device_id", "null").without("content_hash").object();
  test::run_cases<NoteVersion>({
      {"without device and hash", kVersion.without("device_id").without("content_hash").object(),
       writes(without_optionals)},
      {"a null hash is left out", kVersion.with("content_hash", "null").object(),
       writes(kVersion.without("content_hash").object())},
      {"six values", kVersion.array_of(6), writes(kVersion.without("content_hash").object())},
      {"five values", kVersion.array_of(5), fails("invalid length 5, expected struct NoteVersion with 7 elements")},
      {"content with every escape", kVersion.with("content", R"("\"\\\/\b\f\n\r\t\u001f")").object(),
       writes(kVersion.with("content", R"("\"\\/\b\f\n\r\t\u001f")").object())},
  });
}

// The bounds mirror those of the signed fields with the failures the other way round. -1 is still
// an integer and so an invalid value, while 18446744073709551616, which is 2^64, no longer fits an
// unsigned 64-bit integer, becomes a double and is an invalid type.
TEST(VersionRecords, UnsignedCounts) {
  const Fields& i = kVersionInfo;
  test::run_cases<NoteVersionInfo>({
      {"largest usize", i.with("content_size", "18446744073709551615").object(),
       writes(i.with("content_size", "18446744073709551615").object())},
      {"zero", i.with("content_size", "0").object(), writes(i.with("content_size", "0").object())},
      {"minus one", i.with("content_size", "-1").object(),
       fails("invalid value: integer `-1`, expected usize", "content_size")},
      {"one above the largest usize", i.with("content_size", "18446744073709551616").object(),
       fails("invalid type: floating point `1.8446744073709552e19`, expected usize", "content_size")},
      {"a string of digits", i.with("content_size", R"("14")").object(),
       fails("invalid type: string \"14\", expected usize", "content_size")},
      {"null", i.with("content_size", "null").object(), fails("invalid type: null, expected usize", "content_size")},
      {"five values", i.array_of(5), fails("invalid length 5, expected struct NoteVersionInfo with 6 elements")},
  });
  // Line counts are unsigned and version numbers signed, so -3 is refused for deletions while -1
  // passes for from_version. With two keys missing, the one declared first is reported, here
  // from_version, although diff was removed first.
  test::run_cases<VersionDiff>({
      {"a fraction", kDiff.with("additions", "1.0").object(),
       fails("invalid type: floating point `1.0`, expected usize", "additions")},
      {"negative deletions", kDiff.with("deletions", "-3").object(),
       fails("invalid value: integer `-3`, expected usize", "deletions")},
      {"negative version numbers are signed", kDiff.with("from_version", "-1").object(),
       writes(kDiff.with("from_version", "-1").object())},
      {"without from_version and diff", kDiff.without("diff").without("from_version").object(),
       fails("missing field `from_version`")},
  });
}

// ---- devices and mappings ----------------------------------------------------

const Fields kDevice = {
    {"id", R"("dev-1")"},
    {"name", R"("laptop")"},
    {"platform", R"("linux")"},
    {"last_seen", R"("2025-03-02T08:00:00Z")"},
    {"created_at", R"("2025-01-01T00:00:00Z")"},
};

// All four values are texts, so a value in the wrong place of the array form would pass the type
// checks; the tests rely on the values being distinct.
const Fields kMapping = {
    {"device_id", R"("dev-1")"},
    {"note_id", R"("n-1")"},
    {"local_path", R"("/home/ada/notes/plan.md")"},
    {"last_synced", R"("2025-03-02T08:00:00Z")"},
};

// Neither type has an optional or defaulted field, so every key is required and the array form
// needs every value.
TEST(DeviceRecords, ShareTheRecordForm) {
  test::check_shape<DeviceData>({
      .name = "DeviceData",
      .sample = kDevice,
      .required = {"id", "name", "platform", "last_seen", "created_at"},
  });
  test::check_shape<NoteMapping>({
      .name = "NoteMapping",
      .sample = kMapping,
      .required = {"device_id", "note_id", "local_path", "last_synced"},
  });
}

// platform is stored as free text: capitals, dashes and spaces come back unchanged and no list of
// known names is applied. It must still be a string, so null is refused.
TEST(DeviceRecords, Cases) {
  test::run_cases<DeviceData>({
      {"platform is any text", kDevice.with("platform", R"("MacOS-ARM64 Beta")").object(),
       writes(kDevice.with("platform", R"("MacOS-ARM64 Beta")").object())},
      {"a null platform fails", kDevice.with("platform", "null").object(),
       fails("invalid type: null, expected a string", "platform")},
      {"without last_seen", kDevice.without("last_seen").object(), fails("missing field `last_seen`")},
      {"four values", kDevice.array_of(4), fails("invalid length 4, expected struct DeviceData with 5 elements")},
  });
  // The complete array is read by position but written back as an object, so the array form exists
  // for input only. Of the two missing keys local_path is declared first and is the one reported.
  test::run_cases<NoteMapping>({
      {"four texts", kMapping.array(), writes(kMapping.object())},
      {"without local_path and last_synced", kMapping.without("last_synced").without("local_path").object(),
       fails("missing field `local_path`")},
      {"a user id is skipped", kMapping.plus("user_id", R"("u-1")").object(), writes(kMapping.object())},
  });
}

// ---- sync delta --------------------------------------------------------------

const std::string kDeltaNote = kNoteRequired.object();
// Differs from kDeltaNote by the defaults and nulls that writing adds, so a delta holding the
// short note must come back with this longer text.
const std::string kDeltaNoteWritten = kNoteRequiredWritten.object();

// Built from the record samples above when the program starts. Constants in one file are
// initialised in the order they are defined, so this has to stay below kNote, kDirectory, kTag,
// kNoteTag and kNoteWorkspace; above them it would read strings that do not exist yet.
const Fields kDelta = {
    {"changed_notes", "[" + kNote.object() + "]"},
    {"changed_directories", "[" + kDirectory.object() + "]"},
    {"deleted_note_ids", R"(["n-8","n-9"])"},
    {"deleted_directory_ids", R"(["d-8"])"},
    {"changed_tags", "[" + kTag.object() + "]"},
    {"changed_workspaces", "[" + kTag.with("id", R"("w-1")").object() + "]"},
    {"deleted_tag_ids", R"(["t-8"])"},
    {"deleted_workspace_ids", R"(["w-8"])"},
    {"changed_note_tags", "[" + kNoteTag.object() + "]"},
    {"changed_note_workspaces", "[" + kNoteWorkspace.object() + "]"},
    {"sync_timestamp", R"("2025-03-02T10:00:00.123456789Z")"},
};

// Base for the list cases, which replace one list at a time so that a failure can come only from
// that list. The empty lists are still spelled out because each key is required.
const Fields kEmptyDelta = {
    {"changed_notes", "[]"},           {"changed_directories", "[]"}, {"deleted_note_ids", "[]"},
    {"deleted_directory_ids", "[]"},   {"changed_tags", "[]"},        {"changed_workspaces", "[]"},
    {"deleted_tag_ids", "[]"},         {"deleted_workspace_ids", "[]"}, {"changed_note_tags", "[]"},
    {"changed_note_workspaces", "[]"}, {"sync_timestamp", R"("2025-03-02T10:00:00Z")"},
};

// An empty list must be sent as [] and not left out: the ten lists and the timestamp are all
// required and none has a default.
TEST(SyncDeltaRecord, SharesTheRecordForm) {
  test::check_shape<SyncDelta>({
      .name = "SyncDelta",
      .sample = kDelta,
      .required = {"changed_notes", "changed_directories", "deleted_note_ids", "deleted_directory_ids",
                   "changed_tags", "changed_workspaces", "deleted_tag_ids", "deleted_workspace_ids",
                   "changed_note_tags", "changed_note_workspaces", "sync_timestamp"},
  });
}

// Records inside a list follow the same rules as on their own, including defaults and the array
// form. A single bad element fails the whole delta; no partial result is kept. The order of
// elements is preserved.
TEST(SyncDeltaRecord, Lists) {
  const Fields& e = kEmptyDelta;
  // Paths grow from the outside in: list key, zero-based index, then field, as in
  // changed_notes[0].origin. If the delta itself is an array its keys become indexes too, so
  // [2][0] is the first entry of deleted_note_ids. A workspace object passes as a tag because both
  // have the same keys, but a workspace link among the note tags fails for want of tag_id.
  test::run_cases<SyncDelta>({
      {"all lists empty", e.object(), writes(e.object())},
      {"without changed_note_workspaces", e.without("changed_note_workspaces").object(),
       fails("missing field `changed_note_workspaces`")},
      {"a list given as null", e.with("deleted_tag_ids", "null").object(),
       fails("invalid type: null, expected a sequence", "deleted_tag_ids")},
      {"a list given as an object", e.with("deleted_tag_ids", "{}").object(),
       fails("invalid type: map, expected a sequence", "deleted_tag_ids")},
      {"a number in a list of ids", e.with("deleted_tag_ids", R"(["t-1",5])").object(),
       fails("invalid type: integer `5`, expected a string", "deleted_tag_ids[1]")},
      {"a note with only its required keys takes the defaults",
       e.with("changed_notes", "[" + kDeltaNote + "]").object(),
       writes(e.with("changed_notes", "[" + kDeltaNoteWritten + "]").object())},
      {"the notes keep their order", e.with("changed_notes", "[" + kNote.object() + "," + kDeltaNote + "]").object(),
       writes(e.with("changed_notes", "[" + kNote.object() + "," + kDeltaNoteWritten + "]").object())},
      {"a note without version_number fails the delta",
       e.with("changed_notes", "[" + kDeltaNote + "," + kNoteRequired.without("version_number").object() + "]")
           .object(),
       fails("missing field `version_number`", "changed_notes[1]")},
      {"a bad origin inside a note", e.with("changed_notes", "[" + kNote.with("origin", R"("toml_config")").object() + "]")
                                          .object(),
       fails("unknown variant `toml_config`, " + kOriginList, "changed_notes[0].origin")},
      {"a note in the array form inside a list", e.with("changed_notes", R"([["n","d","x","c","u",1,null,false,null]])")
                                                     .object(),
       fails("invalid length 9, expected struct Note with 15 elements", "changed_notes[0]")},
      {"workspace objects read as tags", e.with("changed_tags", "[" + kTag.with("id", R"("w-1")").object() + "]").object(),
       writes(e.with("changed_tags", "[" + kTag.with("id", R"("w-1")").object() + "]").object())},
      {"a directory with a null parent", e.with("changed_directories", "[" + kDirectory.with("parent_id", "null").object() + "]")
                                             .object(),
       fails("invalid type: null, expected a string", "changed_directories[0].parent_id")},
      {"a note-tag link naming a workspace",
       e.with("changed_note_tags", "[" + kNoteWorkspace.object() + "]").object(),
       fails("missing field `tag_id`", "changed_note_tags[0]")},
      {"a record in place of a list", e.with("changed_tags", kTag.object()).object(),
       fails("invalid type: map, expected a sequence", "changed_tags")},
      {"a text in place of a record in a list", e.with("changed_note_workspaces", R"(["w"])").object(),
       fails("invalid type: string \"w\", expected struct NoteWorkspaceAssignment", "changed_note_workspaces[0]")},
      {"eleven values in the array form", e.array(), writes(e.object())},
      {"ten values in the array form", e.array_of(10),
       fails("invalid length 10, expected struct SyncDelta with 11 elements")},
      {"a failure inside a list in the array form", e.with("deleted_note_ids", "[1]").array(),
       fails("invalid type: integer `1`, expected a string", "[2][0]")},
  });
}

TEST(SyncDeltaRecord, FailureTextsCarryTheirPosition) {
  test::check_error_texts<SyncDelta>({
      {"{\n  \"changed_notes\": [\n    {\"id\": \"x\"}\n  ]\n}",
       "changed_notes[0]: missing field `directory_id` at line 3 column 15"},
      {R"({"deleted_tag_ids":["a",5]})", "deleted_tag_ids[1]: invalid type: integer `5`, expected a string at line 1 column 25"},
  });
}

}  // namespace
}  // namespace mw
