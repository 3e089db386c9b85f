/*
 * Runs two upkeep jobs against a recording HTTP client: deleting expired agent notifications in
 * the cloud and sending resolved conflicts there. A test queues the answers first, then calls the
 * job, then checks the recorded requests and the returned value or the captured log. The conflict
 * tests add a local database in memory, which supplies the rows, and a manual clock, which makes
 * the sent timestamp exact. Log capture has to begin before the job runs, because the conflict job
 * reports its outcome through the log and not through a return value.
 */
#include "core/daemon/maintenance.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/support/log_capture.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/recording_http_client.hpp"

namespace mw::daemon {
namespace {

class Maintenance : public ::testing::Test {
 protected:
  Maintenance()
      : http_(std::make_shared<test::RecordingHttpClient>()),
        client_(supabase::SupabaseClient::create("http://127.0.0.1:9", "anon", {.http = http_})) {}

  // Declared before client_, which is built from it: members are initialised in the order of
  // declaration. Both hold the same recorder, so answers queued here reach the client.
  std::shared_ptr<test::RecordingHttpClient> http_;
  std::unique_ptr<supabase::SupabaseClient> client_;
};

TEST_F(Maintenance, TheCleanUpAnswerIsOneIntegerAndRefusalsAreErrors) {
  struct Case {
    long status;
    std::string body;
    std::optional<std::int64_t> deleted;
    // Just the start of the message: after "invalid response: " comes detail that the test leaves
    // open.
    std::string error;
  };
  // White space around the number is accepted, so " 3\n" gives 3. A quoted "3" is a string and "3
  // 4" has a second value, so both are refused despite status 200.
  const std::vector<Case> cases = {
      {200, "0", 0, ""},
      {200, " 3\n", 3, ""},
      {401, "", std::nullopt, "supabase: authentication rejected"},
      {500, "", std::nullopt, "supabase: cleanup notifications RPC failed: 500 Internal Server Error"},
      {200, "\"3\"", std::nullopt, "invalid response: "},
      {200, "3 4", std::nullopt, "invalid response: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body + " / " + std::to_string(c.status));
    // Queued before the call that uses it up, one answer for each case.
    http_->answer({.status = c.status, .body = c.body});
    auto deleted = cleanup_expired_agent_notifications(*client_);
    if (c.deleted) {
      ASSERT_TRUE(deleted) << deleted.error();
      EXPECT_EQ(*deleted, *c.deleted);
    } else {
      ASSERT_FALSE(deleted);
      EXPECT_TRUE(deleted.error().display().starts_with(c.error)) << deleted.error();
    }
  }
  const auto sent = http_->sent();
  ASSERT_FALSE(sent.empty());
  // The request does not depend on the answer, so the first of the recorded ones stands for them
  // all.
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].url, "http://127.0.0.1:9/rest/v1/rpc/cleanup_expired_agent_notifications");
  EXPECT_EQ(sent[0].body, "{}");
}

class ResolvedConflicts : public Maintenance {
 protected:
  ResolvedConflicts() : local_(local::Db::memory().value()) {}

  // A null `resolution` becomes an unquoted SQL NULL, the row of a conflict marked resolved with
  // no strategy. The values are pasted between single quotes, so they must not contain one. A
  // failed ASSERT leaves this helper but not the test that called it.
  void insert(const std::string& id, bool resolved, const char* resolution) {
    const std::string text = resolution ? "'" + std::string(resolution) + "'" : "NULL";
    ASSERT_TRUE(local_.db().storage().execute_sql(
        "INSERT INTO Conflict (id, note_id, base_version, local_version, remote_version, resolved, resolution) "
        "VALUES ('" + id + "', '0190d3a4-0000-7000-8000-00000000000a', 1, 2, 3, " + (resolved ? "1" : "0") + ", " +
        text + ")"));
  }

  local::LocalBackend local_;
  test::ManualClock clock_;
};

TEST_F(ResolvedConflicts, EachResolvedConflictWithAResolutionIsPatchedAndTheOthersAreSkipped) {
  const std::string good = "0190d3a4-0000-7000-8000-000000000001";
  insert(good, true, "keep_local");
  insert("0190d3a4-0000-7000-8000-000000000002", true, nullptr);
  // The id is turned down before anything is sent: a single request is recorded below, and this
  // row still gets its own warning.
  insert("not-a-uuid", true, "keep_remote");
  insert("0190d3a4-0000-7000-8000-000000000004", false, nullptr);
  // The 250 ms come back as ".250" in resolved_at, which shows that the time is taken from the
  // clock passed in.
  clock_.advance(std::chrono::milliseconds(250));
  http_->answer({.status = 204});
  test::LogCapture log;
  sync_resolved_conflicts_to_cloud(local_, *client_, clock_);

  const auto sent = http_->sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "PATCH");
  EXPECT_EQ(sent[0].url, "http://127.0.0.1:9/rest/v1/conflicts?id=eq." + good);
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  EXPECT_EQ(sent[0].body,
            R"({"resolved":true,"resolution":"keep_local","resolved_at":"2026-01-01T00:00:00.250+00:00"})");
  const std::string text = log.text();
  EXPECT_NE(text.find("warning Resolved conflict missing resolution strategy, skipping "
                      "conflict_id=0190d3a4-0000-7000-8000-000000000002"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("warning Failed to sync conflict resolution to cloud conflict_id=not-a-uuid"),
            std::string::npos);
  // The total counts the three resolved rows, including the two that could not be sent. The
  // unresolved fourth is not part of it.
  EXPECT_NE(text.find("info Synced conflict resolutions to cloud synced=1 total=3"), std::string::npos) << text;
}

TEST_F(ResolvedConflicts, ARefusedUpdateIsAWarningAndTheNextConflictFollows) {
  insert("0190d3a4-0000-7000-8000-000000000001", true, "keep_local");
  insert("0190d3a4-0000-7000-8000-000000000002", true, "merged");
  // Answers are handed out in order: 401 to the first conflict and 500 to the second, so two
  // requests prove that the first refusal did not end the loop.
  http_->answer({.status = 401});
  http_->answer({.status = 500});
  test::LogCapture log;
  sync_resolved_conflicts_to_cloud(local_, *client_, clock_);
  EXPECT_EQ(http_->sent().size(), 2u);
  const std::string text = log.text();
  EXPECT_NE(text.find("error=supabase: authentication rejected"), std::string::npos) << text;
  EXPECT_NE(text.find("error=supabase: sync conflict resolution failed: 500 Internal Server Error"),
            std::string::npos)
      << text;
  // With nothing synced the summary line is left out, rather than written with synced=0.
  EXPECT_EQ(text.find("Synced conflict resolutions"), std::string::npos);
}

}  // namespace
}  // namespace mw::daemon
