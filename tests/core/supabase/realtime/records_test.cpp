// Row images of the change feed read into the sixteen records.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>

#include "core/data/json/json.hpp"
#include "core/supabase/realtime/changes.hpp"
#include "tests/core/supabase/realtime/sample_rows.hpp"

namespace mw::supabase::realtime {
namespace {

using test_support::kept_text;
using test_support::sample_row;

// The decoder's error for `text`, or "" when it decodes.
template <class R>
std::string error_of(std::string_view text) {
  // The text is parsed before it reaches the decoder, so the decoder sees a JSON value whose
  // object keys iterate in sorted order, not in the order they were written. The order of reported
  // faults rests on this.
  auto row = decode_row<R>(kept_text(std::string(text)).to_json());
  // Success maps to the empty string, so a table of cases can expect "" for a row that decodes and
  // a message for one that does not.
  return row ? "" : row.error().message;
}

template <class R>
std::string error_of_json(const nlohmann::json& image) {
  // The image goes through its text form, so built rows and literal texts take the same path in
  // error_of. A whole float such as 3.0 is dumped as "3.0" and stays a float.
  return error_of<R>(image.dump());
}

// The sample row of `table` with `key` set to the JSON text `value`, or
// removed when `value` is empty.
nlohmann::json note_with(std::string_view key, std::string_view value) {
  // The row is a fresh copy of the full notes image, so the one key changed here is the only thing
  // a case can fail on.
  nlohmann::json row = sample_row("notes");
  if (value.empty()) {
    // An empty string is not valid JSON text, which leaves it free to mean "no such key". A key
    // that is present with a null is a different case and is written as "null".
    row.erase(std::string(key));
  } else {
    row[std::string(key)] = nlohmann::json::parse(value);
  }
  return row;
}

TEST(RealtimeRecords, ANoteRowDecodesEveryField) {
  auto full = decode_row<NoteRecord>(sample_row("notes"));
  // ASSERT stops the test here, because the lines below dereference the result and may only do so
  // when it holds a record.
  ASSERT_TRUE(full) << full.error().message;
  EXPECT_EQ(full->id, "n1");
  EXPECT_EQ(full->content, "# Plan");
  EXPECT_EQ(full->version_number, 4);
  EXPECT_EQ(full->last_device_id, "v1");
  // The sample sends this column as null, which reads as an empty optional, just as a missing key
  // does further down.
  EXPECT_FALSE(full->encryption_version);
  EXPECT_EQ(full->origin, "toml_config");
  EXPECT_EQ(full->updated_at, "2026-01-02T00:00:00Z");
  // The pin follows to whoever applies the change; a row without it or
  // the sync flag leaves both unknown, not false.
  EXPECT_EQ(full->is_pinned, true);
  // The sample has no such key. EXPECT_FALSE on an optional asks whether it is empty, so an
  // optional that held false would fail here.
  EXPECT_FALSE(full->sync);

  // These five columns may be absent altogether. All of them go at once, and the row must still
  // decode with each one empty.
  nlohmann::json bare = sample_row("notes");
  for (const char* key : {"content", "last_device_id", "encryption_version", "alias", "is_pinned"}) bare.erase(key);
  auto without = decode_row<NoteRecord>(bare);
  ASSERT_TRUE(without) << without.error().message;
  EXPECT_FALSE(without->content || without->last_device_id || without->encryption_version || without->alias ||
               without->is_pinned);
  // Writing the record back must leave out the key of an unknown pin, not write it as null or
  // false, so the name must not occur anywhere in the text.
  EXPECT_EQ(json::to_string(*without).find("is_pinned"), std::string::npos);

  // Of a key given twice, the last counts; texts stay exactly as sent.
  auto repeated = decode_row<NoteRecord>(
      kept_text(R"({"id":"a","id":"not-a-uuid","directory_id":"d","user_id":"u","name":"","version_number":-1,)"
                R"("is_encrypted":true,"encryption_version":2,"origin":"","created_at":"yesterday","updated_at":"u"})")
          .to_json());
  ASSERT_TRUE(repeated) << repeated.error().message;
  // The id is plain text to the decoder: the last of the two wins and nothing checks that it is a
  // UUID. In the same way "yesterday" passes as a creation time and -1 as a version number.
  EXPECT_EQ(repeated->id, "not-a-uuid");
  EXPECT_EQ(repeated->name, "");
  EXPECT_EQ(repeated->version_number, -1);
  EXPECT_EQ(repeated->encryption_version, 2);
  EXPECT_EQ(repeated->created_at, "yesterday");
}

TEST(RealtimeRecords, TestEachValueAgainstItsType) {
  struct Case {
    const char* key;
    const char* value;  // JSON text; "" removes the key
    const char* error;  // "" when the row decodes
  };
  // The integer cases sit on the edges of the 64-bit range: 9223372036854775808 is 2^63, one above
  // the largest value, and is refused, while -2^63 is the smallest value and decodes. A null is
  // accepted for the optional content but refused for the required name. An origin that is not in
  // the sample, "tomlconfig", decodes, as the field takes free text.
  const Case cases[] = {
      // 64-bit signed integers
      {"version_number", "3.0", "invalid type: floating point `3.0`, expected i64"},
      {"version_number", R"("3")", R"(invalid type: string "3", expected i64)"},
      {"version_number", "9223372036854775808", "invalid value: integer `9223372036854775808`, expected i64"},
      {"version_number", "-9223372036854775808", ""},
      {"version_number", "-1", ""},
      {"version_number", "null", "invalid type: null, expected i64"},
      {"encryption_version", "2", ""},
      {"encryption_version", R"("2")", R"(invalid type: string "2", expected i64)"},
      // booleans
      {"is_encrypted", R"("false")", R"(invalid type: string "false", expected a boolean)"},
      {"is_encrypted", "0", "invalid type: integer `0`, expected a boolean"},
      {"is_encrypted", "null", "invalid type: null, expected a boolean"},
      // texts, required and optional
      {"name", "null", "invalid type: null, expected a string"},
      {"origin", "null", "invalid type: null, expected a string"},
      {"origin", "", "missing field `origin`"},
      {"origin", R"("tomlconfig")", ""},
      {"content", "null", ""},
      {"content", "{}", "invalid type: map, expected a string"},
      {"alias", "[]", "invalid type: sequence, expected a string"},
      {"user_id", "", "missing field `user_id`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value);
    // EXPECT lets the loop go on after a failure, and the trace above names the key and value that
    // failed, since the message alone does not name the key of a wrong type.
    EXPECT_EQ(error_of_json<NoteRecord>(note_with(c.key, c.value)), c.error);
  }
}

TEST(RealtimeRecords, ReportTheFirstFaultInKeyOrderThenTheFirstMissingField) {
  // Two passes are visible in these cases. Values present are checked first, in sorted key order;
  // only when they all fit is the first absent required field reported, in the record's own order.
  // With id and name given, that is directory_id. Key names match by exact case, so "ID" counts as
  // an unknown key and id is still missing.
  const std::pair<const char*, const char*> cases[] = {
      {"{}", "missing field `id`"},
      {R"({"id":"n","name":"x"})", "missing field `directory_id`"},
      {R"({"ID":"n","directory_id":"d","user_id":"u","name":"x","version_number":1,"is_encrypted":false,)"
       R"("origin":"o","created_at":"c","updated_at":"u"})",
       "missing field `id`"},
      // "created_at" sorts before "version_number", whatever the text's order.
      {R"({"version_number":"3","created_at":5})", "invalid type: integer `5`, expected a string"},
      // A value of the wrong kind comes before any missing field.
      {R"({"id":"n","version_number":"3"})", R"(invalid type: string "3", expected i64)"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(error_of<NoteRecord>(text), error) << text;

  // The id is missing too, but the number in name is reported, since a wrong type goes before a
  // missing field.
  EXPECT_EQ(error_of<TagRecord>(R"({"name":5,"user_id":"u"})"), "invalid type: integer `5`, expected a string");
  // The message does not name the key, so the two wrong values differ: 6 shows that color was
  // checked before name, although name is written first. The next line works the same way, with
  // assigned_at before tag_id.
  EXPECT_EQ(error_of<TagRecord>(R"({"name":5,"color":6})"), "invalid type: integer `6`, expected a string");
  EXPECT_EQ(error_of<NoteTagRecord>(R"({"tag_id":1,"assigned_at":2})"), "invalid type: integer `2`, expected a string");
  EXPECT_EQ(error_of<FileMirrorRecord>(R"({"enabled":"true"})"), R"(invalid type: string "true", expected a boolean)");
  // Adding a wrong created_at moves the report away from enabled, because "created_at" sorts
  // first.
  EXPECT_EQ(error_of<FileMirrorRecord>(R"({"enabled":"true","created_at":1})"),
            "invalid type: integer `1`, expected a string");
}

TEST(RealtimeRecords, HoldTheirOwnRules) {
  using Check = std::function<std::string()>;
  // Both helpers edit a fresh sample row, so no case sees the change of another. The cases below
  // hold them by reference, so they must stay declared before the table and in the same scope.
  auto without = [](const char* table, std::initializer_list<const char*> keys) {
    nlohmann::json row = sample_row(table);
    for (const char* key : keys) row.erase(key);
    return row;
  };
  auto with = [](const char* table, const char* key, const char* value) {
    nlohmann::json row = sample_row(table);
    row[key] = nlohmann::json::parse(value);
    return row;
  };
  // Each check is stored as a function and runs in the loop below, where its name is attached to a
  // failure. An error of "" means that the row must decode. The token case expects "integer"
  // without the 7, unlike the color case, which shows its `1`: a wrong value in the token field is
  // kept out of the message.
  const std::tuple<const char*, Check, const char*> cases[] = {
      {"version content null", [&] { return error_of_json<NoteVersionRecord>(with("note_versions", "content", "null")); },
       "invalid type: null, expected a string"},
      {"version without device", [&] { return error_of_json<NoteVersionRecord>(without("note_versions", {"device_id"})); },
       ""},
      {"conflict without base", [&] { return error_of_json<ConflictRecord>(without("conflicts", {"base_version"})); },
       "missing field `base_version`"},
      {"conflict resolved text", [&] { return error_of_json<ConflictRecord>(with("conflicts", "resolved", R"("true")")); },
       R"(invalid type: string "true", expected a boolean)"},
      {"directory parent null", [&] { return error_of_json<DirectoryRecord>(with("directories", "parent_id", "null")); },
       "invalid type: null, expected a string"},
      {"tag without labels", [&] { return error_of_json<TagRecord>(without("tags", {"description", "color", "icon"})); },
       ""},
      {"tag icon boolean", [&] { return error_of_json<TagRecord>(with("tags", "icon", "true")); },
       "invalid type: boolean `true`, expected a string"},
      {"tag only id", [&] { return error_of<TagRecord>(R"({"id":"t"})"); }, "missing field `user_id`"},
      {"link assigned null", [&] { return error_of_json<NoteTagRecord>(with("note_tags", "assigned_at", "null")); },
       "invalid type: null, expected a string"},
      {"workspace link by tag", [&] { return error_of<NoteWorkspaceRecord>(R"({"note_id":"n","tag_id":"t","assigned_at":"a"})"); },
       "missing field `workspace_id`"},
      {"device name null", [&] { return error_of_json<DeviceRecord>(with("devices", "name", "null")); },
       "invalid type: null, expected a string"},
      {"mapping synced null", [&] { return error_of_json<DeviceNoteMappingRecord>(with("device_note_mappings", "last_synced", "null")); },
       "invalid type: null, expected a string"},
      {"mapping without path", [&] { return error_of<DeviceNoteMappingRecord>(R"({"device_id":"d","note_id":"n"})"); },
       "missing field `local_path`"},
      {"mirror enabled 1", [&] { return error_of_json<FileMirrorRecord>(with("file_mirrors", "enabled", "1")); },
       "invalid type: integer `1`, expected a boolean"},
      {"mirror without enabled", [&] { return error_of_json<FileMirrorRecord>(without("file_mirrors", {"enabled", "created_at"})); },
       "missing field `enabled`"},
      {"member role null", [&] { return error_of_json<TeamMemberRecord>(with("team_members", "role", "null")); },
       "invalid type: null, expected a string"},
      {"invitation without email and status", [&] { return error_of_json<TeamInvitationRecord>(without("team_invitations", {"status", "email"})); },
       "missing field `email`"},
      {"invitation token number", [&] { return error_of_json<TeamInvitationRecord>(with("team_invitations", "token", "7")); },
       "invalid type: integer, expected a string"},
      {"shared color number", [&] { return error_of_json<SharedWorkspaceRecord>(with("shared_workspaces", "color", "1")); },
       "invalid type: integer `1`, expected a string"},
      {"shared note camel key", [&] {
         nlohmann::json row = without("shared_workspace_notes", {"workspace_id"});
         // The camel-case key is added in place of the erased one, so the row holds the right
         // value under a name the record does not match. It is ignored like any unknown column,
         // and the field counts as missing.
         row["workspaceId"] = "sw1";
         return error_of_json<SharedWorkspaceNoteRecord>(row);
       },
       "missing field `workspace_id`"},
  };
  for (const auto& [name, check, error] : cases) EXPECT_EQ(check(), error) << name;

  auto mirror = decode_row<FileMirrorRecord>(sample_row("file_mirrors"));
  ASSERT_TRUE(mirror);
  // The two columns differ on purpose in the sample: null gives an empty optional, while "" gives
  // a text of length zero. Merging the two would lose that difference.
  EXPECT_FALSE(mirror->last_synced);
  EXPECT_EQ(mirror->last_error, "");
  auto member = decode_row<TeamMemberRecord>(sample_row("team_members"));
  ASSERT_TRUE(member);
  EXPECT_EQ(member->role, "viewer");
  auto invitation = decode_row<TeamInvitationRecord>(sample_row("team_invitations"));
  ASSERT_TRUE(invitation);
  // The token is optional, so its presence is asserted before it is dereferenced. Its text is
  // reached only through expose().
  ASSERT_TRUE(invitation->token);
  EXPECT_EQ(invitation->token->expose(), "tok-secret-1");
  EXPECT_EQ(invitation->status, "revoked");
}

// Every record, by its shape: the array form of all fields in declaration
// order, one too few or too many, and values that are no row at all.
template <class R>
void check_shapes(const char* table) {
  // The trace tells which table failed, as all of them share these lines. A failed ASSERT returns
  // from this function only, so the remaining tables are still checked.
  SCOPED_TRACE(table);
  using Info = json::RecordInfo<R>;
  const std::string name(Info::desc.name);
  const nlohmann::json row = sample_row(table);
  nlohmann::json array = nlohmann::json::array();
  // The array follows the order of the record's field names, not that of the JSON object. A field
  // the sample lacks, such as sync in notes, becomes null to hold its position, so it must be one
  // that accepts null.
  for (std::string_view key : Info::names) array.push_back(row.value(std::string(key), nlohmann::json()));

  auto from_object = decode_row<R>(row);
  auto from_array = decode_row<R>(array);
  ASSERT_TRUE(from_object) << from_object.error().message;
  ASSERT_TRUE(from_array) << from_array.error().message;
  // Both forms must give the same record, which also proves that a null in the array and an absent
  // key in the object end up alike.
  EXPECT_EQ(json::debug_string(*from_array), json::debug_string(*from_object));

  // Columns added later come last and may be left off; one element
  // fewer than the others is too short.
  const std::size_t n = Info::size;
  // Only defaulted fields at the very end can be left off, so the count walks back from the last
  // field and stops at the first one without the flag. With 5 fields of which the last 2 are
  // defaulted, required becomes 3; a defaulted field in the middle still counts.
  std::size_t required = n;
  while (required > 0 && (Info::flags[required - 1] & json::defaulted) != 0) --required;
  nlohmann::json older = array;
  older.erase(older.begin() + static_cast<std::ptrdiff_t>(required), older.end());
  EXPECT_TRUE(decode_row<R>(older)) << "the array form without the later columns";
  nlohmann::json shorter = older;
  // This needs at least one field that is not defaulted, otherwise older is empty and has no last
  // element to erase.
  shorter.erase(shorter.end() - 1);
  // The message gives the length found but the full field count as expected. With 5 fields and 3
  // required, it says length 2 and 5 elements.
  EXPECT_EQ(error_of_json<R>(shorter),
            "invalid length " + std::to_string(required - 1) + ", expected struct " + name + " with " +
                std::to_string(n) + " elements");
  // Unknown columns are ignored in the object form, but an array has no names to tell them by, so
  // one element beyond the last field is refused.
  nlohmann::json longer = array;
  longer.push_back("extra");
  EXPECT_EQ(error_of_json<R>(longer), "invalid length " + std::to_string(n + 1) + ", expected fewer elements in array");
  EXPECT_EQ(error_of<R>("null"), "invalid type: null, expected struct " + name);
  EXPECT_EQ(error_of<R>("12"), "invalid type: integer `12`, expected struct " + name);
  // A text in place of a row is not shown: it may be the row.
  EXPECT_EQ(error_of<R>(R"("id,name")"), "invalid type: string, expected struct " + name);
}

TEST(RealtimeRecords, ReadTheArrayFormAndRefuseOtherShapes) {
  // Each record is paired with its table by hand. A new record needs a line here and a branch in
  // sample_row, since a table without a branch yields an empty object and fails at the first
  // ASSERT.
  check_shapes<NoteRecord>("notes");
  check_shapes<NoteVersionRecord>("note_versions");
  check_shapes<ConflictRecord>("conflicts");
  check_shapes<DirectoryRecord>("directories");
  check_shapes<TagRecord>("tags");
  check_shapes<WorkspaceRecord>("workspaces");
  check_shapes<NoteTagRecord>("note_tags");
  check_shapes<NoteWorkspaceRecord>("note_workspaces");
  check_shapes<DeviceRecord>("devices");
  check_shapes<DeviceNoteMappingRecord>("device_note_mappings");
  check_shapes<FileMirrorRecord>("file_mirrors");
  check_shapes<TeamRecord>("teams");
  check_shapes<TeamMemberRecord>("team_members");
  check_shapes<TeamInvitationRecord>("team_invitations");
  check_shapes<SharedWorkspaceRecord>("shared_workspaces");
  check_shapes<SharedWorkspaceNoteRecord>("shared_workspace_notes");
}

}  // namespace
}  // namespace mw::supabase::realtime
