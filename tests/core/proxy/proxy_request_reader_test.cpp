// The server's reading of a request body: the envelope in every accepted
// shape, each argument form, and the exact refusal with its path and
// position. Argument cases run twice: with "method" first, read straight
// from the text, and with "data" first, read once the method is known.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/proxy/proxy_request.hpp"
#include "tests/core/proxy/wire_order.hpp"

namespace mw::proxy {
namespace {

// The request, or the error's text form.
std::string outcome(std::string_view body) {
  // The result becomes text, so one string comparison covers the verdict, the path, the wording
  // and the position. The returned string is an owned copy, so a caller may pass a body built as a
  // temporary.
  auto read = ProxyRequest::deserialize(body);
  if (!read) return read.error().to_string();
  std::ostringstream out;
  // The "ok " prefix marks an accepted request, so its printed form can't be mistaken for an
  // error's text. Two requests count as equal when operator<< prints them alike; no field is
  // compared directly.
  out << "ok " << *read;
  return out.str();
}

// Builds the expected side of a comparison with outcome(). The prefix and the streaming must stay
// the same in both functions, or each case that expects an accepted request fails.
std::string accepted(const ProxyRequest& request) {
  std::ostringstream out;
  out << "ok " << request;
  return out.str();
}

// One row of a table for run(). All five members are strings filled by position, so swapping two
// of them still compiles; direct comes before held here and in refused().
struct ArgumentCase {
  std::string name;
  // Pasted between quotes into the body without escaping, so it must be a name that needs no JSON
  // escapes. The data member is pasted raw and brings its own quotes or brackets.
  std::string method;
  std::string data;    // JSON text of the arguments
  std::string direct;  // outcome of {"method":M,"data":D}
  std::string held;    // outcome of {"data":D,"method":M}
};

// Both orders give this request.
ArgumentCase ok(std::string name, std::string method, std::string data, const ProxyRequest& request) {
  // The expected text is rendered twice from the same request, so a case built here demands that
  // key order makes no difference. Where one order accepts and the other refuses, use refused()
  // with accepted() as one of its texts.
  return {std::move(name), std::move(method), std::move(data), accepted(request), accepted(request)};
}
// Takes the two outcomes separately because they rarely match: an argument error met with "method"
// first carries a path that starts at "data", while the held reading gives no path, and often
// another column.
ArgumentCase refused(std::string name, std::string method, std::string data, std::string direct, std::string held) {
  return {std::move(name), std::move(method), std::move(data), std::move(direct), std::move(held)};
}

// Checks each row in both key orders. EXPECT_EQ doesn't stop the test, so one wrong row still lets
// the other order and the later rows run.
void run(const std::vector<ArgumentCase>& cases) {
  for (const ArgumentCase& c : cases) {
    // All rows share the two assertions below, so a failure's line number can't tell which row
    // broke; the trace adds the row's name to the message.
    SCOPED_TRACE(c.name);
    // The text before the arguments is 20 characters plus the method's length, which is how to
    // work out a direct column. For FetchDirectory (14) the arguments start at column 35, so the
    // "}" of an empty object stands at column 36, where its missing field is reported.
    EXPECT_EQ(outcome(R"({"method":")" + c.method + R"(","data":)" + c.data + "}"), c.direct);
    // A held refusal is reported where the method's closing quote ends, at 20 plus the lengths of
    // method and data, wherever the fault lies inside the data. With FetchDirectory and {} that is
    // 20 + 14 + 2 = 36. The last character of the data has the same column in the direct body, so
    // the two columns agree when the direct reading fails there, and differ when it fails earlier.
    EXPECT_EQ(outcome(R"({"data":)" + c.data + R"(,"method":")" + c.method + R"("})"), c.held);
  }
}

TEST(ProxyRequestReader, ArgumentObjects) {
  // A repeated key is refused once its name is read, before its value. In the row "a key twice"
  // the second name ends at character 34 of the data, so the direct column is 34 + 34 = 68, and
  // the held one is 20 + 14 + 39 = 73. That is why a second value of the wrong type still gives
  // the duplicate error, while a wrong first value is reported before the repeat is seen.
  run({
      ok("the client's arguments", "FetchDirectory", R"({"directory_id":"d1"})", {ops::FetchDirectory{"d1"}}),
      refused("no arguments", "FetchDirectory", "{}", "data: missing field `directory_id` at line 1 column 36",
              "missing field `directory_id` at line 1 column 36"),
      ok("an optional argument left out", "SetCurrentDeviceId", "{}", {SetCurrentDeviceId{}}),
      ok("an optional argument null", "SetCurrentDeviceId", R"({"device_id":null})", {SetCurrentDeviceId{}}),
      ok("an optional argument given", "SetCurrentDeviceId", R"({"device_id":"dev"})", {SetCurrentDeviceId{"dev"}}),
      refused("a key twice", "FetchDirectory", R"({"directory_id":"a","directory_id":"b"})",
              "data: duplicate field `directory_id` at line 1 column 68",
              "duplicate field `directory_id` at line 1 column 73"),
      refused("a key twice, the first of the wrong type", "FetchDirectory", R"({"directory_id":5,"directory_id":"b"})",
              "data.directory_id: invalid type: integer `5`, expected a string at line 1 column 51",
              "invalid type: integer `5`, expected a string at line 1 column 71"),
      refused("a key twice, the second of the wrong type", "FetchDirectory", R"({"directory_id":"a","directory_id":5})",
              "data: duplicate field `directory_id` at line 1 column 68",
              "duplicate field `directory_id` at line 1 column 71"),
      ok("other keys skipped", "FetchDirectory", R"({"Directory_id":[1,{}],"directory_id":"d1","method":"x"})",
         {ops::FetchDirectory{"d1"}}),
      refused("only other keys", "FetchDirectory", R"({"Directory_id":"d1","method":"x"})",
              "data: missing field `directory_id` at line 1 column 68",
              "missing field `directory_id` at line 1 column 68"),
      refused("an array of the arguments", "FetchDirectory", R"(["d1"])",
              "data: invalid type: sequence, expected struct variant ProxyRequest::FetchDirectory at line 1 column 35",
              "invalid type: sequence, expected struct variant ProxyRequest::FetchDirectory at line 1 column 40"),
      refused("an empty array", "FetchDirectory", "[]",
              "data: invalid type: sequence, expected struct variant ProxyRequest::FetchDirectory at line 1 column 36",
              "invalid type: sequence, expected struct variant ProxyRequest::FetchDirectory at line 1 column 36"),
      refused("null", "FetchDirectory", "null",
              "data: invalid type: null, expected struct variant ProxyRequest::FetchDirectory at line 1 column 38",
              "invalid type: null, expected struct variant ProxyRequest::FetchDirectory at line 1 column 38"),
      refused(
          "a text", "FetchDirectory", R"("d1")",
          "data: invalid type: string \"d1\", expected struct variant ProxyRequest::FetchDirectory at line 1 column 38",
          "invalid type: string \"d1\", expected struct variant ProxyRequest::FetchDirectory at line 1 column 38"),
      refused(
          "a number", "FetchDirectory", "5",
          "data: invalid type: integer `5`, expected struct variant ProxyRequest::FetchDirectory at line 1 column 35",
          "invalid type: integer `5`, expected struct variant ProxyRequest::FetchDirectory at line 1 column 35"),
      refused("a number for a text", "FetchDirectory", R"({"directory_id":7})",
              "data.directory_id: invalid type: integer `7`, expected a string at line 1 column 51",
              "invalid type: integer `7`, expected a string at line 1 column 52"),
      ok("an escaped key", "FetchNoteContent", R"({"note\u005fid":"n"})", {ops::FetchNoteContent{"n"}}),
      ok("texts as they are", "AddNote", R"({"directory_id":"","name":"  Plan  "})",
         {ops::AddNote{.directory_id = "", .name = "  Plan  "}}),
      ok("only the id to change", "UpdateSharedWorkspace", R"({"workspace_id":"w"})",
         {ops::UpdateSharedWorkspace{.workspace_id = "w"}}),
      ok("an alias left out", "UpdateNoteAlias", R"({"note_id":"n"})", {ops::UpdateNoteAlias{.note_id = "n"}}),
      ok("any resolution text", "ResolveConflict", R"({"conflict_id":"c","resolution":""})",
         {ResolveConflict{.conflict_id = "c", .resolution = ""}}),
  });
}

// A method without arguments accepts null as its data and refuses even an empty object or array.
// Leaving "data" out altogether is tested with the envelopes, since run() writes that key into
// each body.
TEST(ProxyRequestReader, VariantsWithoutArguments) {
  // An empty container is reported at its closing bracket and a filled one at its opening bracket.
  // Sync has 4 letters, so the data starts at column 25: {} fails directly at 26, and {"a":1} at
  // 25. Held, the same two give 26 and 31, because only the data's length counts there.
  run({
      ok("null for a unit", "Sync", "null", {Sync{}}),
      refused("an empty object for a unit", "Sync", "{}",
              "data: invalid type: map, expected unit variant ProxyRequest::Sync at line 1 column 26",
              "invalid type: map, expected unit variant ProxyRequest::Sync at line 1 column 26"),
      refused("an object for a unit", "Sync", R"({"a":1})",
              "data: invalid type: map, expected unit variant ProxyRequest::Sync at line 1 column 25",
              "invalid type: map, expected unit variant ProxyRequest::Sync at line 1 column 31"),
      refused("an empty array for a unit", "RootId", "[]",
              "data: invalid type: sequence, expected unit variant ProxyRequest::RootId at line 1 column 28",
              "invalid type: sequence, expected unit variant ProxyRequest::RootId at line 1 column 28"),
      refused("false for a unit", "RootId", "false",
              "data: invalid type: boolean `false`, expected unit variant ProxyRequest::RootId at line 1 column 31",
              "invalid type: boolean `false`, expected unit variant ProxyRequest::RootId at line 1 column 31"),
  });
}

// When several arguments are missing, one is named, chosen by a fixed order of the fields and not
// by what the text contains. DiffNoteVersions with only note_id names from_version, still does so
// when to_version is given, and names to_version once from_version is there. A missing send_email
// is refused too, not read as false.
TEST(ProxyRequestReader, OptionalArgumentsAndTheMissingOne) {
  // A null still counts as the key having been given: device_id as null and then as "d" is a
  // duplicate, so the reader has to track presence apart from the value. That body also lacks
  // note_id and content, yet the duplicate wins, because missing fields are looked for only when
  // the object ends.
  run({
      ok("device left out", "CreateNoteVersion", R"({"note_id":"n","content":"c"})",
         {ops::CreateNoteVersion{.note_id = "n", .content = "c"}}),
      ok("device null", "CreateNoteVersion", R"({"note_id":"n","content":"c","device_id":null})",
         {ops::CreateNoteVersion{.note_id = "n", .content = "c"}}),
      ok("device given", "CreateNoteVersion", R"({"note_id":"n","content":"c","device_id":"d"})",
         {ops::CreateNoteVersion{.note_id = "n", .content = "c", .device_id = "d"}}),
      refused("device twice, first null", "CreateNoteVersion", R"({"device_id":null,"device_id":"d"})",
              "data: duplicate field `device_id` at line 1 column 66",
              "duplicate field `device_id` at line 1 column 71"),
      refused("only the content", "CreateNoteVersion", R"({"content":"c"})",
              "data: missing field `note_id` at line 1 column 52", "missing field `note_id` at line 1 column 52"),
      refused("only the note", "DiffNoteVersions", R"({"note_id":"n"})",
              "data: missing field `from_version` at line 1 column 51",
              "missing field `from_version` at line 1 column 51"),
      refused("the note and the last version", "DiffNoteVersions", R"({"note_id":"n","to_version":2})",
              "data: missing field `from_version` at line 1 column 66",
              "missing field `from_version` at line 1 column 66"),
      refused("the note and the first version", "DiffNoteVersions", R"({"note_id":"n","from_version":1})",
              "data: missing field `to_version` at line 1 column 68", "missing field `to_version` at line 1 column 68"),
      refused("team and description", "CreateSharedWorkspace", R"({"team_id":"t","description":"x"})",
              "data: missing field `name` at line 1 column 74", "missing field `name` at line 1 column 74"),
      refused("only the architecture", "FetchLatestRelease", R"({"arch":"x86_64"})",
              "data: missing field `platform` at line 1 column 55", "missing field `platform` at line 1 column 55"),
      refused("no send flag", "InviteToTeam", R"({"team_id":"t","email":"e"})",
              "data: missing field `send_email` at line 1 column 59", "missing field `send_email` at line 1 column 59"),
  });
}

// Sets the borders of i64 and the kinds of value that aren't converted: a whole float such as 3.0,
// digits in a text, and 1 or "true" for a boolean are all refused. The refused ReorderNote rows
// leave out note_id on purpose of the order of checks: the bad value is met before the object
// ends, so it is reported instead of the missing field.
TEST(ProxyRequestReader, IntegersAndBooleans) {
  // The wording depends on how the number parses. 9223372036854775808 is one past INT64_MAX but
  // fits in u64, so it is an integer with an invalid value. 18446744073709551616 is one past the
  // largest u64, so it is read as a floating point number and has an invalid type, printed in
  // short form as 1.8446744073709552e19.
  run({
      ok("the smallest i64", "ReorderNote", R"({"note_id":"n","sort_order":-9223372036854775808})",
         {ops::ReorderNote{.note_id = "n", .sort_order = INT64_MIN}}),
      ok("the largest i64", "ReorderNote", R"({"note_id":"n","sort_order":9223372036854775807})",
         {ops::ReorderNote{.note_id = "n", .sort_order = INT64_MAX}}),
      refused("one past the largest", "ReorderNote", R"({"sort_order":9223372036854775808})",
              "data.sort_order: invalid value: integer `9223372036854775808`, expected i64 at line 1 column 64",
              "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 65"),
      refused("beyond u64", "ReorderNote", R"({"sort_order":18446744073709551616})",
              "data.sort_order: invalid type: floating point `1.8446744073709552e19`, expected i64 at line 1 column 65",
              "invalid type: floating point `1.8446744073709552e19`, expected i64 at line 1 column 66"),
      refused("a whole float", "ReorderNote", R"({"sort_order":3.0})",
              "data.sort_order: invalid type: floating point `3.0`, expected i64 at line 1 column 48",
              "invalid type: floating point `3.0`, expected i64 at line 1 column 49"),
      refused("a large float", "ReorderNote", R"({"sort_order":1e21})",
              "data.sort_order: invalid type: floating point `1e21`, expected i64 at line 1 column 49",
              "invalid type: floating point `1e21`, expected i64 at line 1 column 50"),
      refused("a small float", "ReorderNote", R"({"sort_order":1.2e-7})",
              "data.sort_order: invalid type: floating point `1.2e-7`, expected i64 at line 1 column 51",
              "invalid type: floating point `1.2e-7`, expected i64 at line 1 column 52"),
      refused("a fraction", "ReorderNote", R"({"sort_order":0.001})",
              "data.sort_order: invalid type: floating point `0.001`, expected i64 at line 1 column 50",
              "invalid type: floating point `0.001`, expected i64 at line 1 column 51"),
      refused("digits in a text", "ReorderNote", R"({"sort_order":"5"})",
              "data.sort_order: invalid type: string \"5\", expected i64 at line 1 column 48",
              "invalid type: string \"5\", expected i64 at line 1 column 49"),
      refused("true as a text", "SetNoteSync", R"({"note_id":"n","sync":"true"})",
              "data.sync: invalid type: string \"true\", expected a boolean at line 1 column 59",
              "invalid type: string \"true\", expected a boolean at line 1 column 60"),
      refused("one for true", "SetNoteSync", R"({"note_id":"n","sync":1})",
              "data.sync: invalid type: integer `1`, expected a boolean at line 1 column 54",
              "invalid type: integer `1`, expected a boolean at line 1 column 55"),
  });
}

TEST(ProxyRequestReader, OriginsAndRoles) {
  // An unfinished object: each case appends the origin's value and the closing brace. The fragment
  // is 69 characters long and AddNoteWithId has 13, so the value starts at column 20 + 13 + 69 + 1
  // = 103. A change to any key or value here moves the columns expected below.
  const std::string note = R"({"note_id":"n","directory_id":"d","name":"x","sort_order":0,"origin":)";
  // Leaves sort_order out although the body sends 0, so the rows that expect this request rely on
  // the member's default printing the same as 0.
  const ProxyRequest discovered{
      ops::AddNoteWithId{.note_id = "n", .directory_id = "d", .name = "x", .origin = NoteOrigin::Discovered}};
  // Works like the fragment above, with the role's value to be appended. It is 36 characters long
  // and UpdateMemberRole has 16, which puts the value at column 73.
  const std::string member = R"({"team_id":"t","user_id":"u","role":)";
  const ProxyRequest admin{ops::UpdateMemberRole{.team_id = "t", .user_id = "u", .role = TeamRole::Admin}};
  // Here the two orders can differ in verdict, not just in position. {"discovered":{}} and
  // {"admin":{}} are refused when read straight from the text but accepted when held, so those
  // rows mix a refusal with accepted(). Other wrong shapes are refused both ways in different
  // words: a number is "expected value" directly and "expected string or map" when held. Names are
  // case-sensitive, and the accepted spelling is tomlconfig, without an underscore.
  run({
      ok("origin by name", "AddNoteWithId", note + R"("discovered"})", discovered),
      ok("origin as a key with null", "AddNoteWithId", note + R"({"discovered":null}})", discovered),
      refused("origin as a key with an empty object", "AddNoteWithId", note + R"({"discovered":{}}})",
              "data.origin: invalid type: map, expected unit at line 1 column 116", accepted(discovered)),
      refused("origin with a capital", "AddNoteWithId", note + R"("Created"})",
              "data.origin: unknown variant `Created`, expected one of `created`, `discovered`, `tomlconfig` at line 1 "
              "column 111",
              "unknown variant `Created`, expected one of `created`, `discovered`, `tomlconfig` at line 1 column 112"),
      refused(
          "origin as the stored text", "AddNoteWithId", note + R"("toml_config"})",
          "data.origin: unknown variant `toml_config`, expected one of `created`, `discovered`, `tomlconfig` at line 1 "
          "column 115",
          "unknown variant `toml_config`, expected one of `created`, `discovered`, `tomlconfig` at line 1 column 116"),
      refused("origin as an empty object", "AddNoteWithId", note + "{}}",
              "data.origin: expected value at line 1 column 104",
              "invalid value: map, expected map with a single key at line 1 column 105"),
      refused("origin as two keys", "AddNoteWithId", note + R"({"created":null,"discovered":null}})",
              "data.origin: expected value at line 1 column 117",
              "invalid value: map, expected map with a single key at line 1 column 137"),
      refused("origin as a key with a number", "AddNoteWithId", note + R"({"created":1}})",
              "data.origin: invalid type: integer `1`, expected unit at line 1 column 114",
              "invalid type: integer `1`, expected unit at line 1 column 116"),
      refused("origin as a number", "AddNoteWithId", note + "0}", "data.origin: expected value at line 1 column 103",
              "invalid type: integer `0`, expected string or map at line 1 column 104"),
      refused("origin as null", "AddNoteWithId", note + "null}", "data.origin: expected value at line 1 column 103",
              "invalid type: null, expected string or map at line 1 column 107"),
      ok("role by name", "UpdateMemberRole", member + R"("admin"})", admin),
      ok("role as a key with null", "UpdateMemberRole", member + R"({"admin":null}})", admin),
      refused("role as a key with an empty object", "UpdateMemberRole", member + R"({"admin":{}}})",
              "data.role: invalid type: map, expected unit at line 1 column 81", accepted(admin)),
      refused("role with a capital", "UpdateMemberRole", member + R"("Admin"})",
              "data.role: unknown variant `Admin`, expected one of `owner`, `admin`, `member` at line 1 column 79",
              "unknown variant `Admin`, expected one of `owner`, `admin`, `member` at line 1 column 80"),
      refused("role as an empty object", "UpdateMemberRole", member + "{}}",
              "data.role: expected value at line 1 column 74",
              "invalid value: map, expected map with a single key at line 1 column 75"),
      refused("role as two keys", "UpdateMemberRole", member + R"({"admin":null,"owner":null}})",
              "data.role: expected value at line 1 column 85",
              "invalid value: map, expected map with a single key at line 1 column 100"),
      refused("role as a key with a text", "UpdateMemberRole", member + R"({"admin":"x"}})",
              "data.role: invalid type: string \"x\", expected unit at line 1 column 84",
              "invalid type: string \"x\", expected unit at line 1 column 86"),
      refused("role as a number", "UpdateMemberRole", member + "1}", "data.role: expected value at line 1 column 73",
              "invalid type: integer `1`, expected string or map at line 1 column 74"),
  });
}

TEST(ProxyRequestReader, Settings) {
  // Puts the settings last, so that only the outer brace follows them. The text before them is 32
  // characters long and the method name has 16, so they start at column 69; null therefore ends at
  // 72 directly and is reported at 73 when held.
  const auto save = [](std::string settings) { return R"({"sync_enabled":true,"settings":)" + settings + "}"; };
  // Gives an array of count nulls, with a comma before each one but the first: values(2) is
  // [null,null]. The length is 5 * count + 1, so sixteen nulls take 81 characters and end at
  // column 68 + 81 = 149.
  const auto values = [](std::size_t count) {
    std::string out = "[";
    for (std::size_t i = 0; i < count; ++i) out += i ? ",null" : "null";
    return out + "]";
  };
  // The shared result for an empty object, for foreign keys only and for seventeen nulls, which
  // shows that each setting may be absent or null. The sync flag lies outside the settings and is
  // required.
  const ProxyRequest nothing_set{ops::SaveUserSettings{.sync_enabled = true}};
  // Settings may also come as an array, by position, with exactly 17 elements. With eighteen, the
  // direct reading stops after the seventeenth and reports trailing characters at the next null,
  // column 155, without knowing the total; the held reading has the whole array and says length
  // 18. Array paths count from zero, so the fifth value is data.settings[4]. Sizes are u16: 65535
  // passes and 65536 doesn't.
  run({
      ok("no settings given", "SaveUserSettings", save("{}"), nothing_set),
      ok("other keys", "SaveUserSettings", save(R"({"font":[1,{"a":null}]})"), nothing_set),
      ok("seventeen nulls", "SaveUserSettings", save(values(17)), nothing_set),
      ok("sizes at the bounds", "SaveUserSettings", save(R"({"terminal_size":0,"autosave_duration":65535})"),
         {ops::SaveUserSettings{.settings = {.terminal_size = 0, .autosave_duration = 65535}, .sync_enabled = true}}),
      refused("settings null", "SaveUserSettings", save("null"),
              "data.settings: invalid type: null, expected struct UserSettings at line 1 column 72",
              "invalid type: null, expected struct UserSettings at line 1 column 73"),
      refused("a theme twice, first null", "SaveUserSettings", save(R"({"theme":null,"theme":"dark"})"),
              "data.settings: duplicate field `theme` at line 1 column 89",
              "duplicate field `theme` at line 1 column 98"),
      refused("a size too large", "SaveUserSettings", save(R"({"terminal_size":65536})"),
              "data.settings.terminal_size: invalid value: integer `65536`, expected u16 at line 1 column 90",
              "invalid value: integer `65536`, expected u16 at line 1 column 92"),
      refused("a size far too large", "SaveUserSettings", save(R"({"terminal_size":70000})"),
              "data.settings.terminal_size: invalid value: integer `70000`, expected u16 at line 1 column 90",
              "invalid value: integer `70000`, expected u16 at line 1 column 92"),
      refused("a negative size", "SaveUserSettings", save(R"({"terminal_size":-1})"),
              "data.settings.terminal_size: invalid value: integer `-1`, expected u16 at line 1 column 87",
              "invalid value: integer `-1`, expected u16 at line 1 column 89"),
      refused("a whole float for a size", "SaveUserSettings", save(R"({"terminal_size":24.0})"),
              "data.settings.terminal_size: invalid type: floating point `24.0`, expected u16 at line 1 column 89",
              "invalid type: floating point `24.0`, expected u16 at line 1 column 91"),
      refused("settings as an empty array", "SaveUserSettings", save("[]"),
              "data.settings: invalid length 0, expected struct UserSettings with 17 elements at line 1 column 70",
              "invalid length 0, expected struct UserSettings with 17 elements at line 1 column 71"),
      refused("sixteen values", "SaveUserSettings", save(values(16)),
              "data.settings: invalid length 16, expected struct UserSettings with 17 elements at line 1 column 149",
              "invalid length 16, expected struct UserSettings with 17 elements at line 1 column 150"),
      refused("eighteen values", "SaveUserSettings", save(values(18)),
              "data.settings: trailing characters at line 1 column 155",
              "invalid length 18, expected 17 elements in sequence at line 1 column 160"),
      refused("a bad value in the array", "SaveUserSettings", save(R"([null,null,null,null,5])"),
              "data.settings[4]: invalid type: integer `5`, expected a string at line 1 column 90",
              "invalid type: integer `5`, expected a string at line 1 column 92"),
      refused("no sync flag", "SaveUserSettings", R"({"settings":{}})",
              "data: missing field `sync_enabled` at line 1 column 51",
              "missing field `sync_enabled` at line 1 column 51"),
  });
}

// Whole bodies: the envelope's shapes, keys and refusals.
TEST(ProxyRequestReader, Envelopes) {
  // Nested arrays, so deep(2) is [[]]. The envelope itself uses up one level: 126 arrays inside it
  // make 127 and pass, while 127 make 128 and exceed the limit. Skipped keys count as well, and
  // the error falls on the bracket that goes too deep: 21 characters before it plus 127 give
  // column 148.
  const auto deep = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // Each pair is a whole body and its outcome. Only "method" and "data" are refused when repeated;
  // the foreign key "x" may appear twice. The array form needs both elements, even for RootId,
  // whereas the object form may drop "data" for a method without arguments. Held data is checked
  // as soon as the method is read: with {} held for Sync the error is at column 26, the end of the
  // name, though another key follows. Columns restart after a newline, and an empty body is at
  // column 0.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"data":{"directory_id":"d1"},"method":"FetchDirectory"})", accepted({ops::FetchDirectory{"d1"}})},
      {R"({"method":"RootId"})", accepted({RootId{}})},
      {R"({"method":"RootId","data":null})", accepted({RootId{}})},
      {R"(["RootId",null])", accepted({RootId{}})},
      {R"( [ "FetchDirectory" , {"directory_id":"d1"} ] )", accepted({ops::FetchDirectory{"d1"}})},
      {R"({"method":{"RootId":null}})", accepted({RootId{}})},
      {R"({"x":1,"method":"Sync","x":[{}],"y":null})", accepted({Sync{}})},
      {"{\"method\":\"Sync\",\"x\":" + deep(126) + "}", accepted({Sync{}})},
      {"{\"method\":\"Sync\",\"x\":" + deep(127) + "}", "x: recursion limit exceeded at line 1 column 148"},
      {"{\"data\":" + deep(127) + ",\"method\":\"Sync\"}", "data: recursion limit exceeded at line 1 column 135"},
      {R"({"method":"RootId","data":{}})",
       "data: invalid type: map, expected unit variant ProxyRequest::RootId at line 1 column 28"},
      {R"(["RootId"])", "invalid length 1, expected adjacently tagged enum ProxyRequest at line 1 column 10"},
      {R"([])", "invalid length 0, expected adjacently tagged enum ProxyRequest at line 1 column 2"},
      {R"([0,null])", "[0]: invalid type: integer `0`, expected variant identifier at line 1 column 2"},
      {R"(["rootId",null])", "[0]: " + test::unknown_method("rootId") + " at line 1 column 9"},
      {R"(["RootId",null,1])", "trailing characters at line 1 column 16"},
      {R"(["FetchDirectory",["d1"]])",
       "[1]: invalid type: sequence, expected struct variant ProxyRequest::FetchDirectory at line 1 column 19"},
      {R"({"method":{"RootId":1}})", "method: invalid type: integer `1`, expected unit at line 1 column 21"},
      {R"({"method":{}})", "method: expected value at line 1 column 12"},
      {R"({"method":{"RootId":null,"Sync":null}})", "method: expected value at line 1 column 24"},
      {R"({"method":0})", "method: expected value at line 1 column 11"},
      {R"({"method":null})", "method: expected value at line 1 column 11"},
      {R"({"method":"rootId"})", "method: " + test::unknown_method("rootId") + " at line 1 column 18"},
      {R"({"method":"RootId "})", "method: " + test::unknown_method("RootId ") + " at line 1 column 19"},
      {R"({"method":"FetchDirectory"})", "missing field `data` at line 1 column 27"},
      {R"({"method":"Sync","method":"Sync"})", "duplicate field `method` at line 1 column 25"},
      {R"({"method":"Sync","data":null,"data":null})", "duplicate field `data` at line 1 column 35"},
      {R"({"method":"FetchDirectory","data":{"directory_id":"d1"},"method":"Sync"})",
       "duplicate field `method` at line 1 column 64"},
      {R"({"data":null})", "missing field `method` at line 1 column 13"},
      {R"({"data":null,"data":null})", "duplicate field `data` at line 1 column 19"},
      {R"({"data":null,"method":"Sync","data":null})", "duplicate field `data` at line 1 column 35"},
      {R"({"data":{},"method":"Sync","x":1})",
       "invalid type: map, expected unit variant ProxyRequest::Sync at line 1 column 26"},
      {R"({"data":{"a":tru},"method":"Sync"})", "data: expected ident at line 1 column 17"},
      {R"({"data":{},"method":"Nope"})", "method: " + test::unknown_method("Nope") + " at line 1 column 26"},
      {R"({})", "missing field `method` at line 1 column 2"},
      {R"("Sync")", "invalid type: string \"Sync\", expected adjacently tagged enum ProxyRequest at line 1 column 6"},
      {R"(null)", "invalid type: null, expected adjacently tagged enum ProxyRequest at line 1 column 4"},
      {R"(5)", "invalid type: integer `5`, expected adjacently tagged enum ProxyRequest at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {" \n ", "EOF while parsing a value at line 2 column 1"},
      {R"({"method":"Sync"} x)", "trailing characters at line 1 column 19"},
      {R"({"method":"Sync"}{})", "trailing characters at line 1 column 18"},
      {R"({"method":"Sync")", "EOF while parsing an object at line 1 column 16"},
      {"{\n  \"method\": \"AddNote\",\n  \"data\": {\"name\": \"x\"}\n}",
       "data: missing field `directory_id` at line 3 column 23"},
  };
  // There is no name to trace in these cases, so the body is added to the failure message to
  // identify the one that broke.
  for (const auto& [body, expected] : cases) EXPECT_EQ(outcome(body), expected) << body;
}

}  // namespace
}  // namespace mw::proxy
