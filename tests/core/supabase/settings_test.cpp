// The user's synced settings against the emulator.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/core/supabase/cloud_fixture.hpp"

namespace mw::supabase {
namespace {

using testing::bodies;
using testing::expect_error;
using testing::queries;

// Checks that user settings are saved through one remote procedure call, read back as a table row,
// and that odd replies are judged as they should be. The first test works on the emulator's own
// stored rows and compares the exact body sent. The other two go through tables of cases, each
// putting a chosen status and body in place of the next reply with answer_next before calling the
// client.
class CloudSettings : public testing::SignedInCloud {};

TEST_F(CloudSettings, SavedSettingsComeBackAsTheUsersRow) {
  // There are two layers here: the outer result says whether the call worked, the inner optional
  // whether a row exists. A user who never saved gets success with nothing inside.
  auto none = client->fetch_user_settings({});
  ASSERT_TRUE(none) << none.error().display();
  EXPECT_FALSE(none->has_value());

  // A duration of 0 is a real value and must be sent as 0, apart from the unset fields, which go
  // out as null.
  const UserSettings settings{.theme = "dark", .terminal_size = 120, .autosave_duration = 0};
  ASSERT_TRUE(client->save_user_settings({.settings = settings, .sync_enabled = false}));
  const auto sent_body = bodies(emulator, "POST", "/rest/v1/rpc/upsert_user_settings").at(0);
  // Unset fields are written out as null, not dropped, and the text comparison fixes their order
  // too.
  EXPECT_EQ(sent_body,
            R"({"p_settings":{"theme":"dark","show_line_numbers":null,"show_editor_toolbar":null,"auto_sync":null,)"
            R"("git_remote":null,"git_branch":null,"terminal_enabled":null,"terminal_position":null,)"
            R"("terminal_size":120,"excluded_directories":null,"excluded_extensions":null,"excluded_patterns":null,)"
            R"("note_display_mode":null,"discovery_default_path":null,"discovery_show_all_files":null,)"
            R"("autosave_enabled":null,"autosave_duration":0},"p_sync_enabled":false})");

  auto stored = client->fetch_user_settings({});
  ASSERT_TRUE(stored) << stored.error().display();
  ASSERT_TRUE(stored->has_value());
  EXPECT_EQ((*stored)->settings, settings);
  EXPECT_FALSE((*stored)->sync_enabled);
  EXPECT_EQ((*stored)->user_id, *client->user_id());
  // The query has no filter on the user, so keeping users apart rests with the server's row rules,
  // which the second user below puts to the test.
  EXPECT_EQ(queries(emulator, "GET", "/rest/v1/user_settings").back(), "select=*");

  // Another user sees nothing of it.
  auto other = sign_in("b@example.com")->fetch_user_settings({});
  ASSERT_TRUE(other) << other.error().display();
  EXPECT_FALSE(other->has_value());
}

TEST_F(CloudSettings, AFetchJudgesItsReply) {
  const std::string row = R"({"user_id":"u1","settings":{"theme":"light"},"sync_enabled":true,"updated_at":"t"})";
  // Besides plain success the cases cover two rows, where the first wins, a row without
  // "sync_enabled", text after the closing bracket, and a bare object where an array is expected.
  // The last two of these are rejected even though they begin as valid JSON.
  const struct {
    int status;
    std::string body;
    std::string want;  // the first row's user, "none", or the error
  } cases[] = {
      {200, "[]", "none"},
      {200, "[" + row + "," + R"({"user_id":"u2","settings":{},"sync_enabled":false,"updated_at":"t"})" + "]", "u1"},
      {200, R"([{"user_id":"u1","settings":{},"updated_at":"t"}])", "network"},
      {200, "[" + row + "] x", "network"},
      {200, row, "network"},
      {500, "", "supabase: fetch user settings failed: 500 Internal Server Error"},
      {401, "", "supabase: authentication rejected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    answer_next("GET", "user_settings", c.status, c.body);
    auto fetched = client->fetch_user_settings({});
    // `want` doubles as a selector: "none" and the error texts are picked out first, and whatever
    // remains is taken as a user id.
    if (c.want == "none") {
      ASSERT_TRUE(fetched) << fetched.error().display();
      EXPECT_FALSE(fetched->has_value());
    } else if (c.want == "network" || c.want.starts_with("supabase")) {
      ASSERT_FALSE(fetched);
      expect_error(fetched.error(), c.want);
    } else {
      ASSERT_TRUE(fetched) << fetched.error().display();
      EXPECT_EQ((*fetched)->user_id, c.want);
      EXPECT_EQ((*fetched)->settings.theme, "light");
    }
  }
}

TEST_F(CloudSettings, ASaveJudgesItsReplyByStatusAlone) {
  // A success status is enough, even with a body that is not JSON, since nothing in the reply is
  // read. 599 has no standard reason phrase and shows the placeholder used in its place.
  const struct {
    int status;
    std::string body;
    std::string error;  // empty: success
  } cases[] = {
      {204, "", ""},
      {200, "not json at all", ""},
      {401, "", "supabase: authentication rejected"},
      {409, "", "supabase: save user settings failed: 409 Conflict"},
      {599, "", "supabase: save user settings failed: 599 <unknown status code>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    answer_next("POST", "rpc/upsert_user_settings", c.status, c.body);
    auto saved = client->save_user_settings({.settings = {}, .sync_enabled = true});
    if (c.error.empty()) {
      EXPECT_TRUE(saved) << saved.error().display();
    } else {
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error().display(), c.error);
    }
  }
  // Each case above sent the same default settings, so the last recorded body stands for them all.
  // The count makes sure the 17 keys are present, as an empty object would pass the null check
  // below unnoticed.
  const auto all_null = nlohmann::json::parse(bodies(emulator, "POST", "/rest/v1/rpc/upsert_user_settings").back());
  EXPECT_EQ(all_null["p_settings"].size(), 17u);
  for (const auto& [key, value] : all_null["p_settings"].items()) EXPECT_TRUE(value.is_null()) << key;
  EXPECT_EQ(all_null["p_sync_enabled"], true);
}

}  // namespace
}  // namespace mw::supabase
