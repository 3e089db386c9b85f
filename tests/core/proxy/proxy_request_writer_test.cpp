// The request list and its wire form: the variants in wire order, the exact
// text the writer produces, and every variant read back from what it wrote.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/proxy/proxy_request.hpp"
#include "tests/core/proxy/request_samples.hpp"
#include "tests/core/proxy/wire_order.hpp"

namespace mw::proxy {
namespace {

// Pins the JSON text of a proxy request and checks that reading undoes writing. The first test
// ties the variant names to test::wire_order, the next ones compare serialize() with literal text,
// and the last sends a sample of each variant through serialize() and back through deserialize().
// That round trip walks by index, so the variant list, wire_order and the samples have to agree on
// one order.
TEST(ProxyRequestList, FollowsTheWireOrder) {
  // ASSERT rather than EXPECT, because the loop indexes method_names by the size of wire_order;
  // with unequal lengths it could read past the end.
  ASSERT_EQ(ProxyRequest::variant_count, test::wire_order.size());
  for (std::size_t i = 0; i < test::wire_order.size(); ++i) {
    EXPECT_EQ(ProxyRequest::method_names[i], test::wire_order[i]) << i;
  }
}

TEST(ProxyRequestWriter, VariantsWithoutArgumentsWriteTheMethodAlone) {
  // An array, not a vector, which would copy them: a copy of a request
  // compiles the variant's copy for all its hundred alternatives, a few
  // hundred MB of this compile.
  const ProxyRequest units[] = {
      {RootId{}},
      {Sync{}},
      {ops::FetchTags{}},
      {ops::FetchWorkspaces{}},
      {ops::FetchAllNoteTags{}},
      {ops::FetchAllNoteWorkspaces{}},
      {SupportsVersionHistory{}},
      {CurrentDeviceId{}},
      {ops::FetchDevices{}},
      {ops::FetchUnresolvedConflicts{}},
      {ops::FetchUserTeams{}},
      {ops::FetchUserInvitations{}},
      {ops::FetchUserSharedWorkspaces{}},
      {ops::FetchUserSettings{}},
  };
  // Proves that the list above is complete. Each method name is sent without data, and the number
  // of names that still read has to equal the 14 entries of units. A new variant that reads
  // without data therefore has to be added to units, and one that needs arguments must go on
  // failing when they are left out.
  std::size_t without_data = 0;
  for (std::string_view name : ProxyRequest::method_names) {
    const auto read = ProxyRequest::deserialize(R"({"method":")" + std::string(name) + R"("})");
    without_data += read.has_value() ? 1 : 0;
  }
  EXPECT_EQ(without_data, std::size(units));
  for (const ProxyRequest& request : units) {
    EXPECT_EQ(request.serialize(), R"({"method":")" + std::string(request.method()) + R"("})");
  }
  EXPECT_EQ(ProxyRequest{Sync{}}.serialize(), R"({"method":"Sync"})");
  EXPECT_EQ(ProxyRequest{RootId{}}.serialize(), R"({"method":"RootId"})");
}

TEST(ProxyRequestWriter, WritesArgumentsInCatalogueOrder) {
  struct Case {
    ProxyRequest request;
    std::string text;
  };
  // Empty optionals are written as null and keep their keys, so UpdateNoteAlias without an alias
  // gives "alias":null. The 64-bit limits come out with all their digits.
  // UpdateNoteContentVersioned is given a content_hash, but its text ends after expected_version:
  // that field does not go on the wire.
  const Case cases[] = {
      {{ops::FetchDirectories{.parent_id = "abc"}}, R"({"method":"FetchDirectories","data":{"parent_id":"abc"}})"},
      {{ops::AddNoteWithId{.note_id = "n",
                           .directory_id = "d",
                           .name = "x",
                           .origin = NoteOrigin::TomlConfig,
                           .sort_order = INT64_MIN}},
       R"({"method":"AddNoteWithId","data":{"note_id":"n","directory_id":"d","name":"x","origin":"tomlconfig",)"
       R"("sort_order":-9223372036854775808}})"},
      {{ops::ReorderDirectory{.directory_id = "d", .sort_order = INT64_MAX}},
       R"({"method":"ReorderDirectory","data":{"directory_id":"d","sort_order":9223372036854775807}})"},
      {{ops::UpdateNoteAlias{.note_id = "n"}}, R"({"method":"UpdateNoteAlias","data":{"note_id":"n","alias":null}})"},
      {{ops::UpdateSharedWorkspace{.workspace_id = "w"}},
       R"({"method":"UpdateSharedWorkspace","data":{"workspace_id":"w","name":null,"description":null,)"
       R"("color":null,"icon":null}})"},
      {{ops::UpdateMemberRole{.team_id = "t", .user_id = "u", .role = TeamRole::Admin}},
       R"({"method":"UpdateMemberRole","data":{"team_id":"t","user_id":"u","role":"admin"}})"},
      {{SetCurrentDeviceId{}}, R"({"method":"SetCurrentDeviceId","data":{"device_id":null}})"},
      {{ops::UpdateNoteContentVersioned{.note_id = "n", .content = "", .expected_version = 3, .content_hash = "h"}},
       R"({"method":"UpdateNoteContentVersioned","data":{"note_id":"n","content":"","expected_version":3}})"},
  };
  for (const auto& [request, text] : cases) EXPECT_EQ(request.serialize(), text);
}

TEST(ProxyRequestWriter, EscapesTextsAndKeepsTheRestRaw) {
  const ProxyRequest request{ops::UpdateNoteContent{
      .note_id = "n", .content = std::string("\"\\\n\t\x01\x1f/\x7f caf\xc3\xa9 \xf0\x9f\x98\x80")}};
  EXPECT_EQ(request.serialize(),
            "{\"method\":\"UpdateNoteContent\",\"data\":{\"note_id\":\"n\",\"content\":"
            "\"\\\"\\\\\\n\\t\\u0001\\u001f/\x7f caf\xc3\xa9 \xf0\x9f\x98\x80\"}}");
}

TEST(ProxyRequestWriter, WritesAllSeventeenSettings) {
  // Three of the settings have a value; the rest must appear as null, in a fixed order.
  // autosave_enabled = false shows that a present false is kept apart from an absent value, and
  // sync_enabled stands beside the settings object, not in it.
  const ProxyRequest request{ops::SaveUserSettings{
      .settings = {.theme = "dark", .terminal_size = 65535, .autosave_enabled = false}, .sync_enabled = true}};
  EXPECT_EQ(request.serialize(),
            R"({"method":"SaveUserSettings","data":{"settings":{"theme":"dark","show_line_numbers":null,)"
            R"("show_editor_toolbar":null,"auto_sync":null,"git_remote":null,"git_branch":null,)"
            R"("terminal_enabled":null,"terminal_position":null,"terminal_size":65535,)"
            R"("excluded_directories":null,"excluded_extensions":null,"excluded_patterns":null,)"
            R"("note_display_mode":null,"discovery_default_path":null,"discovery_show_all_files":null,)"
            R"("autosave_enabled":false,"autosave_duration":null},"sync_enabled":true}})");
}

TEST(ProxyRequestWriter, ClientWritesTheResolutionByName) {
  const std::vector<std::pair<ConflictResolution, std::string>> cases = {
      {ConflictResolution::KeepLocal, "KeepLocal"},
      {ConflictResolution::KeepRemote, "KeepRemote"},
      {ConflictResolution::AutoMerge, "AutoMerge"},
  };
  for (const auto& [resolution, name] : cases) {
    const ProxyRequest request{ResolveConflict::from({.conflict_id = "c", .resolution = resolution})};
    EXPECT_EQ(request.serialize(),
              R"({"method":"ResolveConflict","data":{"conflict_id":"c","resolution":")" + name + R"("}})");
  }
}

TEST(ProxyRequestWriter, AppendsToTheBuffer) {
  std::string out = "body:";
  // This overload adds to the end of the string and keeps what is already there.
  ProxyRequest{Sync{}}.serialize(out);
  EXPECT_EQ(out, R"(body:{"method":"Sync"})");
}

// The "data" text of a written request, empty when it has none.
std::string data_of(const std::string& body, std::string_view method) {
  const std::string head = R"({"method":")" + std::string(method) + R"(")";
  EXPECT_TRUE(body.starts_with(head)) << body;
  // Only the closing brace follows the head when there are no arguments: for Sync the head has 16
  // characters and the body 17.
  if (body.size() == head.size() + 1) return "";
  EXPECT_TRUE(body.substr(head.size()).starts_with(R"(,"data":)")) << body;
  // The 8 characters skipped are ,"data": and the 9 taken off the length are those plus the
  // closing brace of the request.
  return body.substr(head.size() + 8, body.size() - head.size() - 9);
}

TEST(ProxyRequestRoundTrip, EveryVariantReadsBackAsWritten) {
  for (const bool present : {true, false}) {
    ASSERT_EQ(ProxyRequest::variant_count, test::wire_order.size());
    for (std::size_t i = 0; i < ProxyRequest::variant_count; ++i) {
      const ProxyRequest request = mw::test::request_sample(i, present);
      SCOPED_TRACE(std::string(test::wire_order[i]) + (present ? " with optional values" : " without"));
      EXPECT_EQ(request.request.index(), i);
      EXPECT_EQ(request.method(), test::wire_order[i]);
      const std::string body = request.serialize();
      const std::string data = data_of(body, request.method());
      // The arguments are the record's own JSON form, byte for byte.
      if (const auto record = mw::test::record_json(request)) {
        EXPECT_EQ(data, *record);
      }

      const auto direct = ProxyRequest::deserialize(body);
      ASSERT_TRUE(direct) << direct.error().to_string() << "\n" << body;
      EXPECT_EQ(*direct, request);
      const std::string method = R"("method":")" + std::string(request.method()) + '"';
      // The object with data first and the array form need something in the data position, so a
      // variant without arguments gets null: Sync is read from {"data":null,"method":"Sync"} and
      // from ["Sync",null].
      const std::string given = data.empty() ? "null" : data;
      const std::string held = R"({"data":)" + given + "," + method + "}";
      const auto buffered = ProxyRequest::deserialize(held);
      ASSERT_TRUE(buffered) << buffered.error().to_string() << "\n" << held;
      EXPECT_EQ(*buffered, request);
      const auto array = ProxyRequest::deserialize("[\"" + std::string(request.method()) + "\"," + given + "]");
      ASSERT_TRUE(array) << array.error().to_string();
      EXPECT_EQ(*array, request);
    }
  }
}

}  // namespace
}  // namespace mw::proxy
