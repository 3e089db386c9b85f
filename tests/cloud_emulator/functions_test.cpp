/*
 * Exercises the emulator's server-side functions over HTTP: the remote procedures under
 * /rest/v1/rpc and the handlers under /functions/v1. A test puts rows in place with emulator.seed
 * or makes accounts with user(), then posts with that user's token, or with an empty token for an
 * anonymous caller. The reply is checked first, and often the stored state behind it as well, read
 * through emulator.rows or a GET. Where ownership matters, rows of a second user are seeded too,
 * so a function that ignored the caller would give a different count or remove too much.
 */
#include "tests/cloud_emulator/fixture.hpp"

namespace mw::test::cloud {
namespace {

class FunctionsTest : public EmulatorTest {
 protected:
  // Platform, arch and channel must stay equal to what latest() asks for, or the lookup would find
  // none of these rows. Only version, date and the yanked flag vary between releases.
  nlohmann::json release(const std::string& version, const std::string& released_at, bool yanked = false) {
    return {{"version", version},
            {"platform", "linux"},
            {"arch", "x86_64"},
            {"channel", "stable"},
            {"download_url", "https://example.com/" + version},
            {"checksum_sha256", "00"},
            {"signature_ed25519", "00"},
            {"is_yanked", yanked},
            {"released_at", released_at}};
  }
  // Answers the raw reply rather than parsed JSON, because the tests also look at the literal body
  // "null" and at a 404.
  RawReply latest() {
    return post("/rest/v1/rpc/get_latest_release", "",
                {{"p_platform", "linux"}, {"p_arch", "x86_64"}, {"p_channel", "stable"}});
  }
  // Reads the code from the emulator's own record of what it sent, which is how a test learns it
  // without a mailbox. The first match in the list wins, so a test that sends two codes of one
  // type to one address can't choose between them. Without a match the answer is an empty string.
  std::string sent_code(const std::string& email, const std::string& type) {
    for (const auto& code : emulator.sent_codes()) {
      if (code.email == email && code.verification_type == type) return code.code;
    }
    return {};
  }
  // The type given here must be repeated to sent_code and in the verify-otp body, since a code
  // belongs to an address and a type together.
  RawReply send_otp(const std::string& email, const std::string& type) {
    return post("/functions/v1/send-otp", "", {{"email", email}, {"verification_type", type}});
  }
};

TEST_F(FunctionsTest, LatestReleaseIsNullAnObjectOrWhatAReplacedHandlerSays) {
  // No release is seeded yet, and the answer is still a JSON body, the bare word null, so it is
  // compared as text.
  EXPECT_EQ(latest().body, "null");
  // The newest row, 1.2.0 of March, is yanked and must be passed over; of the other two, 1.1.0 of
  // February beats 1.0.0 of January. json::array is spelled out because nlohmann may turn a plain
  // brace list into an object when its elements look like key and value pairs.
  emulator.seed("app_releases", nlohmann::json::array({release("1.0.0", "2025-01-01T00:00:00Z"),
                                                       release("1.1.0", "2025-02-01T00:00:00Z"),
                                                       release("1.2.0", "2025-03-01T00:00:00Z", true)}));
  const auto reply = latest();
  ASSERT_EQ(reply.status, 200) << reply.body;
  EXPECT_EQ(reply.json()["version"], "1.1.0");

  // The seeded rows have arch x86_64, yet a null p_arch still finds them: null leaves the
  // architecture open instead of matching nothing.
  const auto yanked = post("/rest/v1/rpc/check_version_yanked", "",
                           {{"p_version", "1.2.0"}, {"p_platform", "linux"}, {"p_arch", nullptr}});
  EXPECT_EQ(yanked.body, "true");
  EXPECT_EQ(post("/rest/v1/rpc/check_version_yanked", "",
                 {{"p_version", "1.1.0"}, {"p_platform", "linux"}, {"p_arch", nullptr}})
                .body,
            "false");

  // From here on the built-in lookup is replaced for this emulator, so latest() answers 404
  // although the releases are still in the table. It has to come after the checks of the real
  // lookup.
  emulator.set_rpc("get_latest_release", [](const Call&) { return Statement{Reply::empty(404), {}}; });
  EXPECT_EQ(latest().status, 404);
  // PGRST202 is the code PostgREST gives when it finds no function of that name, and a client may
  // tell it apart from other failures.
  EXPECT_EQ(post("/rest/v1/rpc/nope", "", nlohmann::json::object()).json()["code"], "PGRST202");
}

TEST_F(FunctionsTest, UserSettingsAreUpsertedForTheCallerOnly) {
  const Tokens a = user("a@example.com");
  const auto anon =
      post("/rest/v1/rpc/upsert_user_settings", "", {{"p_settings", {{"x", 1}}}, {"p_sync_enabled", true}});
  EXPECT_EQ(anon.status, 401);
  // The first round stores x = 1 with sync on, the second x = 2 with sync off. Both answer 204, so
  // the reply doesn't tell an insert from an update; the single row read back below does.
  for (const int x : {1, 2}) {
    EXPECT_EQ(post("/rest/v1/rpc/upsert_user_settings", a.access_token,
                   {{"p_settings", {{"x", x}}}, {"p_sync_enabled", x == 1}})
                  .status,
              204);
  }
  const auto rows = call("GET", "/rest/v1/user_settings", a.access_token).json();
  // Two rows here would mean the second call inserted again; none would mean the row isn't visible
  // to its owner. The check also guards the rows[0] reads that follow.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["user_id"], a.user_id);
  EXPECT_EQ(rows[0]["settings"], nlohmann::json({{"x", 2}}));
  EXPECT_EQ(rows[0]["sync_enabled"], false);
}

TEST_F(FunctionsTest, ADevicesMappingsAreClearedForTheCallerOnly) {
  const Tokens a = user("a@example.com");
  const Tokens b = user("b@example.com");
  // Both users' mappings carry this same device id, so user_id alone separates them. A clear that
  // went by device only would count 3 instead of 2.
  const std::string device = "0190d3a4-4444-7000-8000-000000000001";
  emulator.seed("device_note_mappings", nlohmann::json::array({{{"device_id", device},
                                                                {"note_id", "0190d3a4-4444-7000-8000-00000000000a"},
                                                                {"user_id", a.user_id},
                                                                {"local_path", "/a.md"}},
                                                               {{"device_id", device},
                                                                {"note_id", "0190d3a4-4444-7000-8000-00000000000b"},
                                                                {"user_id", a.user_id},
                                                                {"local_path", "/b.md"}},
                                                               {{"device_id", device},
                                                                {"note_id", "0190d3a4-4444-7000-8000-00000000000c"},
                                                                {"user_id", b.user_id},
                                                                {"local_path", "/c.md"}}}));
  EXPECT_EQ(post("/rest/v1/rpc/clear_device_mappings", "", {{"p_device_id", device}}).status, 401);
  // This id would add a second filter if it were pasted into a query string. It must be refused as
  // a malformed id, and it runs before the real clear so that any row it removed would show in the
  // count of 2.
  EXPECT_EQ(post("/rest/v1/rpc/clear_device_mappings", a.access_token, {{"p_device_id", "x&user_id=neq.0"}}).status,
            400);
  const auto cleared = post("/rest/v1/rpc/clear_device_mappings", a.access_token, {{"p_device_id", device}});
  ASSERT_EQ(cleared.status, 200) << cleared.body;
  // The body is the number of deleted rows as bare JSON text: /a.md and /b.md.
  EXPECT_EQ(cleared.body, "2");
  // emulator.rows shows the table across users, which a GET with the caller's token would not, so
  // the other user's surviving row can be seen.
  ASSERT_EQ(emulator.rows("device_note_mappings").size(), 1u);
  EXPECT_EQ(emulator.rows("device_note_mappings")[0]["user_id"], b.user_id);
}

TEST_F(FunctionsTest, DevicesAreDeregisteredByIdOrByPlatformAndNameForTheCallerOnly) {
  const Tokens a = user("a@example.com");
  const Tokens b = user("b@example.com");
  const std::string laptop = "0190d3a4-6666-7000-8000-000000000001";
  const std::string desk = "0190d3a4-6666-7000-8000-000000000002";
  const std::string theirs = "0190d3a4-6666-7000-8000-000000000003";
  // The other user's device has the same name and platform as the caller's laptop, so only its id
  // and owner set it apart.
  emulator.seed("devices", nlohmann::json::array(
                               {{{"id", laptop}, {"user_id", a.user_id}, {"name", "laptop"}, {"platform", "linux"}},
                                {{"id", desk}, {"user_id", a.user_id}, {"name", "desk & co"}, {"platform", "linux"}},
                                {{"id", theirs}, {"user_id", b.user_id}, {"name", "laptop"}, {"platform", "linux"}}}));
  emulator.seed("device_note_mappings", nlohmann::json::array({{{"device_id", laptop},
                                                                {"note_id", "0190d3a4-6666-7000-8000-00000000000a"},
                                                                {"user_id", a.user_id},
                                                                {"local_path", "/a.md"}}}));
  // Reads the table anew at each call, so it reflects the removals made up to that point.
  const auto remaining = [&] {
    std::vector<std::string> ids;
    for (const auto& row : emulator.rows("devices")) ids.push_back(row["id"].get<std::string>());
    return ids;
  };

  EXPECT_EQ(post("/rest/v1/rpc/deregister_device", "", {{"p_device_id", laptop}}).status, 401);
  // The answer is a plain false and not an error, the same as for a device that is already gone,
  // so the caller can't learn from it that the id exists.
  EXPECT_EQ(post("/rest/v1/rpc/deregister_device", a.access_token, {{"p_device_id", theirs}}).body, "false")
      << "another user's device is not the caller's to remove";
  EXPECT_EQ(post("/rest/v1/rpc/deregister_device", a.access_token, {{"p_device_id", laptop}}).body, "true");
  EXPECT_TRUE(emulator.rows("device_note_mappings").empty()) << "its note paths go with it";
  // Removing the same device again finds nothing and says false, so repeating a request does no
  // harm.
  EXPECT_EQ(post("/rest/v1/rpc/deregister_device", a.access_token, {{"p_device_id", laptop}}).body, "false");

  // The name is a value: its "&" starts no other filter.
  EXPECT_EQ(post("/rest/v1/rpc/deregister_device_by_info", a.access_token,
                 {{"p_platform", "linux"}, {"p_device_name", "desk"}})
                .body,
            "false");
  // The same name in full, with its spaces and "&", does match, which shows that the refusal above
  // came from comparing the whole name.
  EXPECT_EQ(post("/rest/v1/rpc/deregister_device_by_info", a.access_token,
                 {{"p_platform", "linux"}, {"p_device_name", "desk & co"}})
                .body,
            "true");
  EXPECT_EQ(remaining(), std::vector<std::string>{theirs});
}

TEST_F(FunctionsTest, OrphanedDevicesAreTheCallersOnesUnseenForTheGivenDays) {
  const Tokens a = user("a@example.com");
  const Tokens b = user("b@example.com");
  // The clock is pinned so that the day counts are fixed whenever the test runs.
  emulator.clock().set(parse_timestamp("2026-03-31T12:00:00Z").value());
  emulator.seed("devices", nlohmann::json::array({{{"id", "0190d3a4-5555-7000-8000-000000000001"},
                                                   {"user_id", a.user_id},
                                                   {"name", "old laptop"},
                                                   {"platform", "linux"},
                                                   {"last_seen", "2026-01-01T12:00:00Z"}},
                                                  {{"id", "0190d3a4-5555-7000-8000-000000000002"},
                                                   {"user_id", a.user_id},
                                                   {"name", "desk"},
                                                   {"platform", "linux"},
                                                   {"last_seen", "2026-03-30T12:00:00Z"}},
                                                  {{"id", "0190d3a4-5555-7000-8000-000000000003"},
                                                   {"user_id", b.user_id},
                                                   {"name", "theirs"},
                                                   {"platform", "linux"},
                                                   {"last_seen", "2025-01-01T12:00:00Z"}}}));
  EXPECT_EQ(post("/rest/v1/rpc/get_orphaned_devices", a.access_token, {{"p_days_inactive", "30"}}).status, 400)
      << "the number of days is an integer";
  // With a limit of 30 days, "old laptop" at 89 days qualifies and "desk" at 1 day does not. The
  // third device has been unseen for over a year but belongs to the other user.
  const auto orphaned = post("/rest/v1/rpc/get_orphaned_devices", a.access_token, {{"p_days_inactive", 30}});
  ASSERT_EQ(orphaned.status, 200) << orphaned.body;
  const auto rows = orphaned.json();
  ASSERT_EQ(rows.size(), 1u) << orphaned.body;
  // The reply uses its own keys: the seeded name comes back as device_name.
  EXPECT_EQ(rows[0]["device_name"], "old laptop");
  // From 1 January to 31 March 2026, both at noon, is 30 + 28 + 31 = 89 days.
  EXPECT_EQ(rows[0]["days_inactive"], 89);
  EXPECT_EQ(rows[0]["platform"], "linux");
  EXPECT_TRUE(rows[0]["last_active_at"].is_string());
}

TEST_F(FunctionsTest, NotificationsAreCreatedReadAndCleanedUp) {
  // Not const, because the session has to be replaced after the clock moves.
  Tokens a = user("a@example.com");
  EXPECT_EQ(post("/functions/v1/create-agent-notification", "", {{"message", "hi"}}).status, 401);
  const auto created = post("/functions/v1/create-agent-notification", a.access_token,
                            {{"message", "Deploy?"}, {"options", {"Yes", "No"}}});
  ASSERT_EQ(created.status, 200) << created.body;
  EXPECT_EQ(created.json()["status"], "pending");
  const std::string id = created.json()["notification_id"];
  const auto row = call("GET", "/rest/v1/agent_notifications?id=eq." + id, a.access_token).json();
  ASSERT_EQ(row.size(), 1u);
  EXPECT_EQ(row[0]["options"], nlohmann::json({"Yes", "No"}));
  EXPECT_EQ(row[0]["user_id"], a.user_id);

  // 25 hours outlast both the first notification and the session that made it.
  emulator.clock().advance(std::chrono::hours(25));
  a = user("a@example.com");  // the first session's token has expired
  // A second, unexpired notification gives the cleanup something it must spare; with expired rows
  // alone, a cleanup that deleted everything would pass too.
  ASSERT_EQ(post("/functions/v1/create-agent-notification", a.access_token, {{"message", "fresh"}}).status, 200);
  const auto cleaned =
      post("/rest/v1/rpc/cleanup_expired_agent_notifications", a.access_token, nlohmann::json::object());
  EXPECT_EQ(cleaned.status, 200) << cleaned.body;
  EXPECT_EQ(cleaned.body, "1");
  EXPECT_EQ(column(call("GET", "/rest/v1/agent_notifications", a.access_token), "message"),
            std::vector<std::string>{"fresh"});
}

TEST_F(FunctionsTest, SignUpCodesAreCheckedAndCreateTheAccount) {
  // With no code sent yet the answer is 404 NOT_FOUND, which differs from the 400 INVALID_OTP for
  // a wrong guess further down.
  const auto none = post("/functions/v1/verify-otp", "",
                         {{"email", "n@example.com"}, {"otp", "123456"}, {"verification_type", "signup"}});
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(none.json()["code"], "NOT_FOUND");

  ASSERT_EQ(send_otp("n@example.com", "signup").status, 200);
  const std::string code = sent_code("n@example.com", "signup");
  ASSERT_EQ(code.size(), 6u);
  // The code isn't known beforehand, so the wrong one is picked to differ from it: "111111" if the
  // code happens to be "000000", otherwise "000000".
  const std::string wrong = code == "000000" ? "111111" : "000000";
  const nlohmann::json attempt{
      {"email", "n@example.com"}, {"otp", wrong}, {"password", "passphrase123"}, {"verification_type", "signup"}};
  const auto refused = post("/functions/v1/verify-otp", "", attempt);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.json()["code"], "INVALID_OTP");

  // Only the code changes from the refused attempt. That it now succeeds shows that one wrong
  // guess doesn't use up the code.
  auto right = attempt;
  right["otp"] = code;
  const auto verified = post("/functions/v1/verify-otp", "", right);
  ASSERT_EQ(verified.status, 200) << verified.body;
  EXPECT_TRUE(verified.json()["pending_token"].is_string());
  // The password travelled in the verify request, so being able to sign in with it proves that
  // verifying created the account.
  EXPECT_TRUE(emulator.auth().sign_in("n@example.com", "passphrase123").has_value());
}

TEST_F(FunctionsTest, TooManyWrongCodesEndTheCode) {
  ASSERT_EQ(send_otp("n@example.com", "signup").status, 200);
  const std::string code = sent_code("n@example.com", "signup");
  const nlohmann::json attempt{{"email", "n@example.com"},
                               {"otp", code == "000000" ? "111111" : "000000"},
                               {"password", "passphrase123"},
                               {"verification_type", "signup"}};
  RawReply last;
  // Each round overwrites the reply, so only the fifth is checked: that one must already say
  // MAX_ATTEMPTS.
  for (int i = 0; i < 5; ++i) last = post("/functions/v1/verify-otp", "", attempt);
  EXPECT_EQ(last.json()["code"], "MAX_ATTEMPTS");
  // The sixth try finds no code at all, as if none had been sent, so the right code would not help
  // any more either.
  EXPECT_EQ(post("/functions/v1/verify-otp", "", attempt).json()["code"], "NOT_FOUND");
}

TEST_F(FunctionsTest, AResetCodeOpensASession) {
  const Tokens a = user("a@example.com");
  ASSERT_EQ(send_otp("a@example.com", "password_reset").status, 200);
  // Unlike sign-up, no password is sent here. The reply carries an access token, and the new
  // password is set with it in a separate request.
  const auto reply = post("/functions/v1/verify-otp", "",
                          {{"email", "a@example.com"},
                           {"otp", sent_code("a@example.com", "password_reset")},
                           {"verification_type", "password_reset"}});
  ASSERT_EQ(reply.status, 200) << reply.body;
  // The id must be the existing account's, so the reset opened a session for it and made no new
  // user.
  EXPECT_EQ(reply.json()["user"]["id"], a.user_id);
  EXPECT_EQ(call("PUT", "/auth/v1/user", reply.json()["access_token"], R"({"password":"a-new-passphrase"})").status,
            200);
  EXPECT_TRUE(emulator.auth().sign_in("a@example.com", "a-new-passphrase").has_value());
}

TEST_F(FunctionsTest, BugReportsAreKeptAndIncompleteOnesRefused) {
  EXPECT_EQ(post("/functions/v1/send-bug-report", "", {{"email", "a@example.com"}, {"subject", "s"}}).status, 400);
  const nlohmann::json report{{"email", "a@example.com"}, {"subject", "Crash"}, {"description", "on save"}};
  EXPECT_EQ(post("/functions/v1/send-bug-report", "", report).status, 200);
  // Exactly one report is kept: the one refused above for its missing description left nothing
  // behind.
  ASSERT_EQ(emulator.bug_reports().size(), 1u);
  EXPECT_EQ(emulator.bug_reports()[0], report);
}

}  // namespace
}  // namespace mw::test::cloud
