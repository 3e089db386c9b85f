// The client's reading of an answer body: the envelope and the result in
// every accepted shape, the value of each kind, and the exact failure with
// its line and column. Every result case runs three ways: "type" before
// "value" (read straight from the text), "value" before "type" (the value
// held until its kind is known) and "data" before "status" (the whole
// result held); the held ways differ only where the cases say.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/proxy/proxy_response.hpp"

namespace mw::proxy {
namespace {

// The answer read from `body`, or the failure's text form.
std::string response_outcome(std::string_view body) {
  // Both outcomes become one string, so a table can list answers and failures in the same column.
  // The "ok " in front marks an answer, and run() relies on it to tell the two apart; a failure's
  // text ends with its line and column.
  auto read = ProxyResponse::deserialize(body);
  if (!read) return read.error().to_string();
  std::ostringstream out;
  out << "ok " << *read;
  return out.str();
}

// Prints an expected answer the way response_outcome() prints one it has read, so comparing the
// strings compares the answers. A difference shows only in what operator<< prints. The "ok "
// prefix has to stay the same in both functions.
std::string accepted(const ProxyResponse& response) {
  std::ostringstream out;
  out << "ok " << response;
  return out.str();
}

ProxyResponse ok(ResultPayload payload) { return {ProxyResponse::Ok{std::move(payload)}}; }

// Position of a failure reported at the last character of a body. Columns count from 1, so the
// last column is the size: {"data":5,"status":"Err"} has 25 characters and fails at column 25.
// This holds only for a body on one line.
std::string at_end(const std::string& body) { return " at line 1 column " + std::to_string(body.size()); }

// The JSON twin of sample_note(); change both together. Its is_encrypted is false, a field that
// sample_note() leaves at its default. The length of this text also enters an expected column in
// ListAndMapKinds.
const std::string note_json =
    R"({"id":"n1","directory_id":"d","name":"Plan","created_at":"t0","updated_at":"t1","version_number":2,)"
    R"("is_encrypted":false})";

Note sample_note() {
  Note note;
  note.id = "n1";
  note.directory_id = "d";
  note.name = "Plan";
  note.created_at = "t0";
  note.updated_at = "t1";
  note.version_number = 2;
  return note;
}

TagData sample_tag(std::string id) {
  TagData tag;
  tag.id = std::move(id);
  tag.name = "t";
  tag.created_at = "c";
  tag.updated_at = "u";
  return tag;
}
const std::string tag_json = R"({"id":"g1","name":"t","created_at":"c","updated_at":"u"})";

// ---- the envelope -------------------------------------------------------------

TEST(ProxyResponseReader, EnvelopeBodies) {
  const std::string unit = accepted(ok({result::Unit{}}));
  // The columns tell where each check happens. A repeated key fails at its closing quote, before
  // its value is read: in {"status":"Ok","status": the second key ends at column 23. A missing key
  // is known only at the closing brace, column 15 for {"status":"Ok"}. Wrong content fails on
  // itself when status came first, column 24 for the 5 in {"status":"Err","data":5}, but at the
  // end of the body, column 25, when data came first and had to be held.
  const struct {
    std::string body;
    std::string expected;
  } cases[] = {
      {R"({"status":"Ok","data":{"type":"Unit"}})", unit},
      {R"({"data":{"type":"Unit"},"status":"Ok"})", unit},
      {" \n{ \"status\" : \"Ok\" ,\t\"data\" : { \"type\" : \"Unit\" } }\r\n ", unit},
      {R"({"version":2,"status":"Ok","x":[{"status":1}],"data":{"type":"Unit"},"data2":null})", unit},
      {R"({"st\u0061tus":"Ok","d\u0061ta":{"typ\u0065":"Unit"}})", unit},
      {R"({"status":{"Ok":null},"data":{"type":{"Unit":null}}})", unit},
      {R"(["Ok",{"type":"Unit"}])", unit},
      {R"(["Ok",["Unit",null]])", unit},
      {R"({"status":"Err","data":"Resource not found"})", accepted({ProxyResponse::Err{"Resource not found"}})},
      {R"({"data":"Resource not found","status":"Err"})", accepted({ProxyResponse::Err{"Resource not found"}})},
      {R"({"status":"Err","data":""})", accepted({ProxyResponse::Err{""}})},
      {R"({"status":"Err","data":"line\nquote \" caf\u00e9"})", accepted({ProxyResponse::Err{"line\nquote \" caf\xc3\xa9"}})},
      {R"(["Err","no"])", accepted({ProxyResponse::Err{"no"}})},
      // Missing and repeated keys.
      {R"({"status":"Ok"})", "missing field `data` at line 1 column 15"},
      {R"({"status":"Err"})", "missing field `data` at line 1 column 16"},
      {R"({"data":"x"})", "missing field `status` at line 1 column 12"},
      {"{}", "missing field `status` at line 1 column 2"},
      {R"({"other":1})", "missing field `status` at line 1 column 11"},
      {R"({"Status":"Ok","data":{"type":"Unit"}})", "missing field `status` at line 1 column 38"},
      {R"({"status":"Ok","status":"Ok","data":{"type":"Unit"}})", "duplicate field `status` at line 1 column 23"},
      {R"({"data":1,"data":2,"status":"Ok"})", "duplicate field `data` at line 1 column 16"},
      {R"({"status":"Ok","data":{"type":"Unit"},"status":"Ok"})", "duplicate field `status` at line 1 column 46"},
      {R"({"status":"Ok","data":{"type":"Unit"},"data":5})", "duplicate field `data` at line 1 column 44"},
      {R"({"data":{"type":"Unit"},"status":"Ok","data":5})", "duplicate field `data` at line 1 column 44"},
      // The tag.
      {R"({"status":"ok","data":{"type":"Unit"}})", "unknown variant `ok`, expected `Ok` or `Err` at line 1 column 14"},
      {R"({"status":"Ok ","data":{"type":"Unit"}})", "unknown variant `Ok `, expected `Ok` or `Err` at line 1 column 15"},
      {R"({"status":0,"data":{"type":"Unit"}})", "expected value at line 1 column 11"},
      {R"({"status":null,"data":{"type":"Unit"}})", "expected value at line 1 column 11"},
      {R"({"status":{"Ok":1},"data":{"type":"Unit"}})", "invalid type: integer `1`, expected unit at line 1 column 17"},
      {R"({"status":{"Ok":null,"Err":null},"data":{"type":"Unit"}})", "expected value at line 1 column 20"},
      {R"({"status":{"Ok":{}},"data":{"type":"Unit"}})", "invalid type: map, expected unit at line 1 column 16"},
      // The content of each outcome.
      {R"({"status":"Err","data":null})", "invalid type: null, expected a string at line 1 column 27"},
      {R"({"status":"Err","data":5})", "invalid type: integer `5`, expected a string at line 1 column 24"},
      {R"({"data":5,"status":"Err"})", "invalid type: integer `5`, expected a string at line 1 column 25"},
      {R"({"status":"Ok","data":"Unit"})",
       "invalid type: string \"Unit\", expected adjacently tagged enum ResultPayload at line 1 column 28"},
      {R"({"status":"Ok","data":null})",
       "invalid type: null, expected adjacently tagged enum ResultPayload at line 1 column 26"},
      // The whole body.
      {"5", "invalid type: integer `5`, expected adjacently tagged enum ProxyResponse at line 1 column 1"},
      {"null", "invalid type: null, expected adjacently tagged enum ProxyResponse at line 1 column 4"},
      {R"("Ok")", "invalid type: string \"Ok\", expected adjacently tagged enum ProxyResponse at line 1 column 4"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"  \n", "EOF while parsing a value at line 2 column 0"},
      {R"({"status":"Ok","data":{"type":"Unit"})", "EOF while parsing an object at line 1 column 37"},
      {R"({"status":"Ok","data":{"type":"Unit"}} )", unit},
      {R"({"status":"Ok","data":{"type":"Unit"}}})", "trailing characters at line 1 column 39"},
      {R"({"status":"Ok","data":{"type":"Unit"}} {})", "trailing characters at line 1 column 40"},
      // The old externally tagged shape is no answer.
      {R"({"Ok":"Unit"})", "missing field `status` at line 1 column 13"},
      {R"({"Ok":{"Unit":null}})", "missing field `status` at line 1 column 20"},
      // The array form.
      {"[]", "invalid length 0, expected adjacently tagged enum ProxyResponse at line 1 column 2"},
      {R"(["Ok"])", "invalid length 1, expected adjacently tagged enum ProxyResponse at line 1 column 6"},
      {R"(["Ok",["Unit",null],3])", "trailing characters at line 1 column 21"},
      {R"(["Ok",["Unit",null],])", "trailing comma at line 1 column 21"},
      {R"([{"Ok":null},["Unit",null]])", "invalid type: map, expected variant identifier at line 1 column 1"},
      {R"([0,["Unit",null]])", "invalid type: integer `0`, expected variant identifier at line 1 column 2"},
      {R"(["Fine",1])", "unknown variant `Fine`, expected `Ok` or `Err` at line 1 column 7"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(response_outcome(c.body), c.expected) << c.body;
  }
}

// 127 arrays and objects open at once are read; one more is refused, on the
// text and while a value is held.
TEST(ProxyResponseReader, NestingLimit) {
  const auto deep = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  const auto in_other_key = [&](int levels) {
    return R"({"status":"Ok","data":{"type":"Unit"},"x":)" + deep(levels) + "}";
  };
  // The envelope and the payload are both open around the arrays here, so 125 levels reach the
  // limit of 127; in_other_key has only the envelope around them and reaches it with 126.
  const auto held = [&](int levels) { return R"({"data":{"x":)" + deep(levels) + R"(,"type":"Unit"},"status":"Ok"})"; };
  EXPECT_EQ(response_outcome(in_other_key(126)), accepted(ok({result::Unit{}})));
  EXPECT_EQ(response_outcome(held(125)), accepted(ok({result::Unit{}})));
  // The failure stands on the bracket that opens level 128. The text before the arrays has 42
  // characters here and 13 in held(), which gives 42 + 127 = 169 and 13 + 126 = 139.
  EXPECT_EQ(response_outcome(in_other_key(127)), "recursion limit exceeded at line 1 column 169");
  EXPECT_EQ(response_outcome(held(126)), "recursion limit exceeded at line 1 column 139");
}

// ---- results, read three ways ----------------------------------------------------

struct ResultCase {
  std::string name;
  std::string type;                  // the "type" value, JSON text
  std::optional<std::string> value;  // the "value", JSON text; none: no "value" key
  std::string direct;                // the outcome of {"status":"Ok","data":{"type":T,"value":V}}
  // The failure's message when the value or the whole result is held,
  // positioned past the closing brace of the object that holds it; empty:
  // the answer of `direct`, or its message when it is a failure.
  std::string held_message = {};
};

ResultCase gives(std::string name, std::string type, std::optional<std::string> value, ResultPayload payload) {
  return {std::move(name), std::move(type), std::move(value), accepted(ok(std::move(payload)))};
}
// direct carries its position, held_message must not, since run() works that out from the bodies
// it builds. Give held_message only where the held reading words the failure differently, as for
// an array with too many elements.
ResultCase fails(std::string name, std::string type, std::optional<std::string> value, std::string direct,
                 std::string held_message = {}) {
  return {std::move(name), std::move(type), std::move(value), std::move(direct), std::move(held_message)};
}

// The message of a failure's text form, without its position.
std::string message_of(const std::string& failure) { return failure.substr(0, failure.rfind(" at line ")); }

// Only the direct form takes its position from the case; for the two held forms it is the length
// of the body up to the brace at which the held value is judged. An unknown kind name breaks that
// rule, because it fails at the name itself even behind a held value, so such cases have their own
// table in KindNames.
void run(const std::vector<ResultCase>& cases) {
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a value the key is left out altogether, comma included, which makes type_first and
    // value_first the same text.
    const std::string value_entry = c.value ? R"("value":)" + *c.value : "";
    const std::string type_first = R"({"type":)" + c.type + (c.value ? "," + value_entry : "") + "}";
    const std::string value_first = "{" + (c.value ? value_entry + "," : "") + R"("type":)" + c.type + "}";

    const std::string direct = R"({"status":"Ok","data":)" + type_first + "}";
    EXPECT_EQ(response_outcome(direct), c.direct) << direct;

    const bool succeeds = c.direct.starts_with("ok ");
    const std::string held_message = !c.held_message.empty() ? c.held_message : message_of(c.direct);
    // The value held: the failure stands behind the payload's closing brace.
    const std::string held_value = R"({"status":"Ok","data":)" + value_first;
    // held_value lacks the envelope's brace, so its length is the column of the payload's brace.
    // For a Unit with value 0 it is {"status":"Ok","data":{"value":0,"type":"Unit"}, 47
    // characters, and the failure is at column 47 although the 0 itself stands at column 32.
    EXPECT_EQ(response_outcome(held_value + "}"), succeeds ? c.direct : held_message + at_end(held_value))
        << held_value;
    // The whole result held: behind the envelope's closing brace.
    const std::string held_result = R"({"data":)" + type_first + R"(,"status":"Ok"})";
    // status is the last key here, so the whole body counts: the same Unit case gives
    // {"data":{"type":"Unit","value":0},"status":"Ok"} and fails at its 48th and last character.
    EXPECT_EQ(response_outcome(held_result), succeeds ? c.direct : held_message + at_end(held_result)) << held_result;
  }
}

// The column at which the value of a `{"status":"Ok","data":{"type":T,"value":` body starts.
constexpr std::size_t value_column(std::string_view type) { return 45 - 6 + type.size(); }

// type is the JSON text with its quotes, because they count. With "Unit", 6 characters, 45
// characters stand before the value, so offset 1 is column 46, the value's first character, and
// offset 0 is the colon. With "OptionalPath", 14 characters, the value begins at column 54. The
// sum fits only one-line bodies with type before value.
std::string at(std::string_view type, std::size_t offset) {
  return " at line 1 column " + std::to_string(value_column(type) + offset);
}

TEST(ProxyResponseReader, ResultEnvelope) {
  // A 0 fails at its own column and a filled object or array at its opening bracket, while {} is
  // read to its end first and fails at offset 2. Without a value there is nothing to count from,
  // so the column is written out: {"status":"Ok","data":{"type":"Text"} ends at 37, the brace at
  // which the value turns out to be missing.
  run({
      gives("unit without a value", R"("Unit")", std::nullopt, {result::Unit{}}),
      gives("unit with null", R"("Unit")", "null", {result::Unit{}}),
      gives("the kind as a one-key object", R"({"Text":null})", R"("hello")", {result::Text{"hello"}}),
      fails("unit with a number", R"("Unit")", "0",
            "invalid type: integer `0`, expected unit variant ResultPayload::Unit" + at("\"Unit\"", 1)),
      fails("unit with an empty object", R"("Unit")", "{}",
            "invalid type: map, expected unit variant ResultPayload::Unit" + at("\"Unit\"", 2)),
      fails("unit with an object, judged at its brace", R"("Unit")", R"({"a":[1,2]})",
            "invalid type: map, expected unit variant ResultPayload::Unit" + at("\"Unit\"", 1)),
      fails("unit with an array", R"("Unit")", "[1]",
            "invalid type: sequence, expected unit variant ResultPayload::Unit" + at("\"Unit\"", 1)),
      fails("a text without a value", R"("Text")", std::nullopt, "missing field `value` at line 1 column 37"),
      fails("a note without a value", R"("Note")", std::nullopt, "missing field `value` at line 1 column 37"),
  });
}

// A kind's name is read where it stands, in every order; only inside a
// held result does a number or a one-key object give another message.
TEST(ProxyResponseReader, KindNames) {
  // The order of these names is also the index of each kind: Id is 0, Note 3, Bool 13 and
  // SyncDelta 39. ResultArrays uses these indexes, so a kind put in the middle changes its
  // expectations too.
  const std::string unknown =
      "unknown variant `unit`, expected one of `Id`, `Directory`, `Directories`, `Note`, `Notes`, `Text`, `Unit`, "
      "`Tag`, `Tags`, `AllNoteTags`, `AllNoteWorkspaces`, `Workspace`, `Workspaces`, `Bool`, `NoteVersions`, "
      "`NoteVersionData`, `VersionDiffData`, `Device`, `Devices`, `NoteMappings`, `OptionalPath`, "
      "`OptionalDeviceId`, `UpdateResultData`, `ConflictData`, `Conflicts`, `VersionNumber`, `Team`, `Teams`, "
      "`TeamWithMembersData`, `TeamMembers`, `TeamMemberData`, `Invitation`, `Invitations`, `InvitationAccept`, "
      "`SharedWorkspace`, `SharedWorkspaces`, `OptionalAppRelease`, `OptionalDeviceVersion`, "
      "`OptionalUserSettings`, `SyncDelta`";
  // A wrong name fails where it ends, even with the value held in front of it: column 49 in the
  // second body, not the brace behind. With data before status the kind is held as well, so the
  // failure moves to the end of the envelope. The wording can change too: 13 read from the text
  // gives "expected value", while a held 13 is named as an integer. It is not taken as the index
  // of Bool here; that works only in a held array.
  const struct {
    std::string body;
    std::string expected;
  } cases[] = {
      {R"({"status":"Ok","data":{"type":"unit","value":null}})", unknown + " at line 1 column 36"},
      {R"({"status":"Ok","data":{"value":null,"type":"unit"}})", unknown + " at line 1 column 49"},
      {R"({"data":{"type":"unit","value":null},"status":"Ok"})", unknown + " at line 1 column 51"},
      {R"({"status":"Ok","data":{"type":"Note ","value":null}})",
       "unknown variant `Note `, expected one of" + unknown.substr(unknown.find(" `Id`")) + " at line 1 column 37"},
      {R"({"status":"Ok","data":{"type":13,"value":true}})", "expected value at line 1 column 31"},
      {R"({"status":"Ok","data":{"value":true,"type":13}})", "expected value at line 1 column 44"},
      {R"({"data":{"type":13,"value":true},"status":"Ok"})",
       "invalid type: integer `13`, expected string or map at line 1 column 47"},
      {R"({"status":"Ok","data":{"type":{"Unit":0},"value":null}})",
       "invalid type: integer `0`, expected unit at line 1 column 39"},
      {R"({"status":"Ok","data":{"value":null,"type":{"Unit":0}}})",
       "invalid type: integer `0`, expected unit at line 1 column 52"},
      {R"({"data":{"type":{"Unit":0},"value":null},"status":"Ok"})",
       "invalid type: integer `0`, expected unit at line 1 column 55"},
      // Inside a held result the one-key object may also hold {}.
      {R"({"data":{"type":{"Unit":{}}},"status":"Ok"})", accepted(ok({result::Unit{}}))},
      {R"({"status":"Ok","data":{"type":{"Unit":{}}}})", "invalid type: map, expected unit at line 1 column 38"},
  };
  for (const auto& c : cases) EXPECT_EQ(response_outcome(c.body), c.expected) << c.body;
}

TEST(ProxyResponseReader, OptionalKindsWithoutAValue) {
  // These kinds read a missing value key and a null alike, as an empty optional, where Text and
  // Note fail with a missing field. An empty string is still a value, so "" gives a path with no
  // characters and not an absent one. A wrong type does not count as absent: 5 fails as it would
  // for a plain string.
  run({
      gives("no path", R"("OptionalPath")", std::nullopt, {result::OptionalPath{}}),
      gives("a null path", R"("OptionalPath")", "null", {result::OptionalPath{}}),
      gives("an empty path is a path", R"("OptionalPath")", R"("")", {result::OptionalPath{""}}),
      gives("no device id", R"("OptionalDeviceId")", std::nullopt, {result::OptionalDeviceId{}}),
      gives("a device id", R"("OptionalDeviceId")", R"("dev")", {result::OptionalDeviceId{"dev"}}),
      gives("no release", R"("OptionalAppRelease")", std::nullopt, {result::OptionalAppRelease{}}),
      gives("a null release", R"("OptionalAppRelease")", " null ", {result::OptionalAppRelease{}}),
      gives("no device version", R"("OptionalDeviceVersion")", std::nullopt, {result::OptionalDeviceVersion{}}),
      gives("a null device version", R"("OptionalDeviceVersion")", "null", {result::OptionalDeviceVersion{}}),
      gives("no settings", R"("OptionalUserSettings")", std::nullopt, {result::OptionalUserSettings{}}),
      gives("null settings", R"("OptionalUserSettings")", "null", {result::OptionalUserSettings{}}),
      fails("a path that is a number", R"("OptionalPath")", "5",
            "invalid type: integer `5`, expected a string" + at("\"OptionalPath\"", 1)),
  });
}

TEST(ProxyResponseReader, ScalarKinds) {
  // A scalar's failure is placed at its last character: the 19 digits of 9223372036854775808, one
  // above the largest i64, give offset 19, and 1.0 gives 3. Whole-valued fractions and quoted
  // numbers are refused, not converted. An id is kept as the text given, even when empty, so code
  // that uses it can't count on a UUID.
  run({
      gives("an id that is no UUID", R"("Id")", R"("not-a-uuid")", {result::Id{"not-a-uuid"}}),
      gives("an empty id", R"("Id")", R"("")", {result::Id{""}}),
      gives("a text with escapes", R"("Text")", R"("a\nb\u00e9")", {result::Text{"a\nb\xc3\xa9"}}),
      fails("a text that is null", R"("Text")", "null", "invalid type: null, expected a string" + at("\"Text\"", 4)),
      gives("true", R"("Bool")", "true", {result::Bool{true}}),
      fails("a boolean as a number", R"("Bool")", "1",
            "invalid type: integer `1`, expected a boolean" + at("\"Bool\"", 1)),
      gives("the largest version number", R"("VersionNumber")", "9223372036854775807",
            {result::VersionNumber{INT64_MAX}}),
      gives("the smallest version number", R"("VersionNumber")", "-9223372036854775808",
            {result::VersionNumber{INT64_MIN}}),
      fails("a version number above i64", R"("VersionNumber")", "9223372036854775808",
            "invalid value: integer `9223372036854775808`, expected i64" + at("\"VersionNumber\"", 19)),
      fails("a version number with a fraction", R"("VersionNumber")", "1.0",
            "invalid type: floating point `1.0`, expected i64" + at("\"VersionNumber\"", 3)),
      fails("a version number as a text", R"("VersionNumber")", R"("5")",
            "invalid type: string \"5\", expected i64" + at("\"VersionNumber\"", 3)),
  });
}

TEST(ProxyResponseReader, ListAndMapKinds) {
  // A key given twice is no error in these maps, unlike a repeated field of a record: the second
  // list replaces the first. n1 is sent with g1 and then with g2, and only g2 is left.
  result::AllNoteTags::Value later;
  later["n1"] = {sample_tag("g2")};
  result::AllNoteTags::Value with_empty;
  with_empty["n1"] = {};
  with_empty["n2"] = {sample_tag("g1")};
  // A broken element is reported where it ends inside the list. With note_json of N characters,
  // the opening bracket, two notes and two commas take 2N + 3 and the {} two more, hence 2N + 5.
  // The wrong kind of container, {} for a list or [] for a map, fails at offset 0, the colon
  // before it, so the column does not count its opening bracket.
  run({
      gives("no devices", R"("Devices")", "[]", {result::Devices{}}),
      gives("no notes", R"("Notes")", "[]", {result::Notes{}}),
      gives("notes", R"("Notes")", "[" + note_json + "," + note_json + "]",
            {result::Notes{{std::vector<Note>{sample_note(), sample_note()}}}}),
      fails("a third note that is broken", R"("Notes")", "[" + note_json + "," + note_json + ",{}]",
            "missing field `id`" + at("\"Notes\"", 2 * note_json.size() + 5)),
      fails("a note that is null in a list", R"("Notes")", "[null]",
            "invalid type: null, expected struct Note" + at("\"Notes\"", 5)),
      fails("a list that is null", R"("Tags")", "null", "invalid type: null, expected a sequence" + at("\"Tags\"", 4)),
      fails("a list that is an object", R"("Tags")", "{}", "invalid type: map, expected a sequence" + at("\"Tags\"", 0)),
      gives("an empty map", R"("AllNoteTags")", "{}", {result::AllNoteTags{}}),
      gives("a note with no tags keeps its key", R"("AllNoteTags")", R"({"n1":[],"n2":[)" + tag_json + "]}",
            {result::AllNoteTags{with_empty}}),
      gives("a note named twice: the later list wins", R"("AllNoteTags")",
            R"({"n1":[)" + tag_json + R"(],"n1":[{"id":"g2","name":"t","created_at":"c","updated_at":"u"}]})",
            {result::AllNoteTags{later}}),
      gives("workspaces by note", R"("AllNoteWorkspaces")", R"({"n\u0031":[]})",
            {result::AllNoteWorkspaces{{result::AllNoteWorkspaces::Value{{"n1", {}}}}}}),
      fails("a map that is a list", R"("AllNoteWorkspaces")", "[]",
            "invalid type: sequence, expected a map" + at("\"AllNoteWorkspaces\"", 0)),
      fails("a map entry that is no list", R"("AllNoteTags")", R"({"n1":5})",
            "invalid type: integer `5`, expected a sequence" + at("\"AllNoteTags\"", 7)),
  });
}

TEST(ProxyResponseReader, RecordKinds) {
  VersionDiff diff{.from_version = 1, .to_version = 2, .diff = "d", .additions = 3, .deletions = 4};
  // No device is set here: a version without the device_id key and one with null both have to read
  // to this record.
  NoteVersion version;
  version.id = "v";
  version.note_id = "n";
  version.version_number = 1;
  version.content = "c";
  version.created_at = "t";
  TeamData team;
  team.id = "t";
  team.name = "n";
  team.owner_id = "o";
  team.created_at = "c";
  team.updated_at = "u";
  // Its length N sets the offsets below: {"team": takes 8 characters, so the closing brace without
  // members is at N + 9 and the end of a second "team" key at N + 15.
  const std::string team_json = R"({"id":"t","name":"n","owner_id":"o","created_at":"c","updated_at":"u"})";
  // Left without its closing brace, so that a case can close it at once or add further keys first.
  const std::string version_json = R"({"id":"v","note_id":"n","version_number":1,"content":"c","created_at":"t")";
  // An array with too few elements fails at its closing bracket, offset 5 for [1,2]. With too
  // many, reading from the text stops at the sixth element, offset 14, while a held array is
  // complete and its message can give the length 6; hence the held_message of that case. Unknown
  // keys such as size are skipped, but a repeated team is refused. additions is read as usize, so
  // -1 fails although it is an integer.
  run({
      gives("a note", R"("Note")", note_json, {result::Note{sample_note()}}),
      fails("a note missing its first key", R"("Note")", "{}", "missing field `id`" + at("\"Note\"", 2)),
      fails("null for a note", R"("Note")", "null", "invalid type: null, expected struct Note" + at("\"Note\"", 4)),
      gives("a version diff as an array", R"("VersionDiffData")", R"([1,2,"d",3,4])", {result::VersionDiffData{diff}}),
      fails("a version diff too short", R"("VersionDiffData")", "[1,2]",
            "invalid length 2, expected struct VersionDiff with 5 elements" + at("\"VersionDiffData\"", 5)),
      fails("a version diff too long", R"("VersionDiffData")", R"([1,2,"d",3,4,5])",
            "trailing characters" + at("\"VersionDiffData\"", 14), "invalid length 6, expected 5 elements in sequence"),
      fails("negative additions", R"("VersionDiffData")",
            R"({"from_version":1,"to_version":2,"diff":"d","additions":-1,"deletions":0})",
            "invalid value: integer `-1`, expected usize" + at("\"VersionDiffData\"", 58)),
      gives("a version without a device", R"("NoteVersionData")", version_json + "}", {result::NoteVersionData{version}}),
      gives("a version with a null device and another key", R"("NoteVersionData")",
            version_json + R"(,"device_id":null,"size":[1]})", {result::NoteVersionData{version}}),
      fails("a version without content", R"("NoteVersionData")",
            R"({"id":"v","note_id":"n","version_number":1,"created_at":"t"})",
            "missing field `content`" + at("\"NoteVersionData\"", 60)),
      gives("a team with members", R"("TeamWithMembersData")", R"({"team":)" + team_json + R"(,"members":[]})",
            {result::TeamWithMembersData{TeamWithMembers{team, {}}}}),
      fails("a team given twice", R"("TeamWithMembersData")",
            R"({"team":)" + team_json + R"(,"team":)" + team_json + "}",
            "duplicate field `team`" + at("\"TeamWithMembersData\"", team_json.size() + 15)),
      fails("a team without members", R"("TeamWithMembersData")", R"({"team":)" + team_json + "}",
            "missing field `members`" + at("\"TeamWithMembersData\"", team_json.size() + 9)),
  });
}

TEST(ProxyResponseReader, UpdateResults) {
  const auto success = [](std::int64_t version) {
    return ResultPayload{result::UpdateResultData{UpdateResult{UpdateResult::Success{version}}}};
  };
  const std::string type = R"("UpdateResultData")";
  // The outcome is the single key of an object. After one key and its content the text reader
  // wants the closing brace, so with two keys it stops behind [7], offset 14, and says only
  // "expected value"; a held value has the whole map and can ask for a single key. A bare name is
  // recognised but refused at its closing quote, since both outcomes carry content.
  run({
      gives("a success as an object", type, R"({"Success":{"new_version":7}})", success(7)),
      gives("a success as an array", type, R"({"Success":[7]})", success(7)),
      fails("a success without its version", type, R"({"Success":{}})",
            "missing field `new_version`" + at(type, 13)),
      fails("an unknown outcome", type, R"({"success":1})",
            "unknown variant `success`, expected `Success` or `Conflict`" + at(type, 10)),
      fails("a bare outcome name", type, R"("Success")",
            "invalid type: unit variant, expected struct variant" + at(type, 9)),
      fails("a bare conflict", type, R"("Conflict")",
            "invalid type: unit variant, expected newtype variant" + at(type, 10)),
      fails("both outcomes", type, R"({"Success":[7],"Conflict":{}})", "expected value" + at(type, 14),
            "invalid value: map, expected map with a single key"),
      fails("no outcome", type, "{}", "expected value" + at(type, 2), "invalid value: map, expected map with a single key"),
      fails("neither text nor object", type, "5", "expected value" + at(type, 1),
            "invalid type: integer `5`, expected string or map"),
      fails("a success that is a number", type, R"({"Success":5})",
            "invalid type: integer `5`, expected struct variant UpdateResult::Success" + at(type, 12),
            "invalid type: integer `5`, expected struct variant"),
      fails("a success too long", type, R"({"Success":[7,8]})", "trailing characters" + at(type, 15),
            "invalid length 2, expected 1 element in sequence"),
      fails("a success empty", type, R"({"Success":[]})",
            "invalid length 0, expected struct variant UpdateResult::Success with 1 element" + at(type, 13)),
  });
}

// A held value's failure stands behind the value of the tag that came after
// it: past the brace when the tag closes the object, else past the white
// space after the tag.
TEST(ProxyResponseReader, HeldFailuresStandBehindTheTag) {
  const struct {
    std::string body;
    std::string expected;
  } cases[] = {
      {R"({"status":"Ok","data":{"value":{},"type":"Note"}})", "missing field `id` at line 1 column 48"},
      {R"({"status":"Ok","data":{"value":{},"type":"Note"  ,"x":1}})", "missing field `id` at line 1 column 49"},
      {"{\"status\":\"Ok\",\"data\":{\"value\":{},\"type\":\"Note\"\n  }}", "missing field `id` at line 2 column 3"},
      {R"({"data":{"value":{},"type":"Note"},"status":"Ok","x":1})", "missing field `id` at line 1 column 48"},
      {R"({"data":5,"status":"Err"  })", "invalid type: integer `5`, expected a string at line 1 column 27"},
      // A syntax failure inside a held value is found where it stands.
      {R"({"status":"Ok","data":{"value":[1,,"type":"Notes"}})", "expected value at line 1 column 35"},
  };
  for (const auto& c : cases) EXPECT_EQ(response_outcome(c.body), c.expected) << c.body;
}

// The payload's array form, and a kind's index, which only a held array takes.
TEST(ProxyResponseReader, ResultArrays) {
  const std::string note = accepted(ok({result::Note{sample_note()}}));
  // In a held array 3 selects Note, 13 Bool and 39 the last kind; the null behind 39 then fails as
  // a SyncDelta, which shows that the index was accepted. 40 is one past the end. With status
  // first the same [13,true] is refused at the 13, column 25, because the text reader wants a
  // name. An extra element is found at column 36 in the text, while the held array reports its
  // length, 3.
  const struct {
    std::string body;
    std::string expected;
  } cases[] = {
      {R"({"status":"Ok","data":["Note",)" + note_json + "]}", note},
      {R"({"data":["Note",)" + note_json + R"(],"status":"Ok"})", note},
      {R"({"data":[3,)" + note_json + R"(],"status":"Ok"})", note},
      {R"({"data":[13,true],"status":"Ok"})", accepted(ok({result::Bool{true}}))},
      {R"({"data":[39,null],"status":"Ok"})",
       "invalid type: null, expected struct SyncDelta at line 1 column 32"},
      {R"({"data":[40,true],"status":"Ok"})",
       "invalid value: integer `40`, expected variant index 0 <= i < 40 at line 1 column 32"},
      {R"({"data":[-1,true],"status":"Ok"})",
       "invalid type: integer `-1`, expected variant identifier at line 1 column 32"},
      {R"({"status":"Ok","data":[13,true]})", "invalid type: integer `13`, expected variant identifier at line 1 column 25"},
      {R"({"status":"Ok","data":[3,)" + note_json + "]}", "invalid type: integer `3`, expected variant identifier at line 1 column 24"},
      {R"({"status":"Ok","data":[]})", "invalid length 0, expected adjacently tagged enum ResultPayload at line 1 column 24"},
      {R"({"status":"Ok","data":["Bool"]})",
       "invalid length 1, expected adjacently tagged enum ResultPayload at line 1 column 30"},
      {R"({"data":[],"status":"Ok"})", "invalid length 0, expected adjacently tagged enum ResultPayload at line 1 column 25"},
      {R"({"data":["Bool"],"status":"Ok"})",
       "invalid length 1, expected adjacently tagged enum ResultPayload at line 1 column 31"},
      {R"({"status":"Ok","data":["Bool",true,1]})", "trailing characters at line 1 column 36"},
      {R"({"data":["Bool",true,1],"status":"Ok"})",
       "invalid length 3, expected 2 elements in sequence at line 1 column 38"},
      {R"(["Ok",["Text","T"]])", accepted(ok({result::Text{"T"}}))},
      {R"(["Ok",["Text","T"],3])", "trailing characters at line 1 column 20"},
  };
  for (const auto& c : cases) EXPECT_EQ(response_outcome(c.body), c.expected) << c.body;
}

}  // namespace
}  // namespace mw::proxy
