// Conflicts resolved in the notebook, marked resolved in the cloud through
// the C entry, against the hosted-backend emulator.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ffi/core.hpp"
#include "core/local/store/sql/statement.hpp"
#include "tests/core/ffi/cloud_boundary.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::test {
namespace {

using ffi::FfiErrorKind;

// Conflict rows are written into the notebook, matching rows are seeded in the emulator where a
// test reads them back, and the push runs through the C entry. A push is judged by three records:
// the number it returns, the requests in the emulator's journal and the captured log lines. The
// rows all belong to the one note SetUp makes. connect() has to come before cloud_conflict(),
// because the seeded row carries the user id that connect() stores. Journal entries and faults
// outlast a push, so a test that pushes more than once clears them in between.
constexpr std::string_view first_conflict = "01890f3c-0000-7000-8000-0000000000c1";
constexpr std::string_view second_conflict = "01890f3c-0000-7000-8000-0000000000c2";
constexpr std::string_view third_conflict = "01890f3c-0000-7000-8000-0000000000c3";

class FfiCloudConflictPush : public CloudBoundaryTest {
 protected:
  // The notebook has to be open before the note is made, since the note's parent is the root id
  // read from it.
  void SetUp() override {
    adopt_notebook(dir_ / "data");
    std::string root;
    on_notebook([&](local::LocalBackend& notebook) { root = notebook.root_id(); });
    note_ = note_without_file(root, "Plan");
  }

  // Keeps the id of the added user for cloud_conflict(); until this has run, user_id_ is empty.
  void connect() {
    user_id_ = emulator_.auth().add_user(cloud_email, cloud_password);
    core_->core->connect_cloud(signed_in_client(), std::string(cloud_email));
  }

  // A local conflict row of the test's note; no resolution text when none.
  void local_conflict(std::string_view id, bool resolved, std::optional<std::string_view> resolution) {
    on_notebook([&](local::LocalBackend& notebook) {
      std::vector<std::string> columns = {"id",      "note_id", "base_version", "local_version", "remote_version",
                                          "resolved"};
      std::vector<local::sql::Assigned> values = {std::string(id), note_,           std::int64_t{1},
                                                  std::int64_t{2}, std::int64_t{3}, resolved};
      // Name and value are appended as a pair so that both lists keep the same length and order.
      // Without a resolution the insert does not mention the column at all.
      if (resolution) {
        columns.emplace_back("resolution");
        values.emplace_back(std::string(*resolution));
      }
      auto inserted = notebook.db().storage().execute(
          local::sql::insert_into("Conflict").columns(columns).values(std::move(values)).build());
      ASSERT_TRUE(inserted) << inserted.error().display();
    });
  }
  // The same conflict open in the cloud.
  void cloud_conflict(std::string_view id) {
    // The row is seeded without a resolved value; a conflict that no push touches is later read
    // back as false.
    emulator_.seed("conflicts", nlohmann::json::array({{{"id", id},
                                                        {"note_id", note_},
                                                        {"user_id", user_id_},
                                                        {"base_version", 1},
                                                        {"local_version", 2},
                                                        {"remote_version", 3},
                                                        {"base_content", ""},
                                                        {"local_content", ""},
                                                        {"remote_content", ""}}}));
  }
  // Gives a null row when the cloud holds none with this id.
  cloud::Row cloud_row(std::string_view id) {
    for (auto& row : emulator_.rows("conflicts")) {
      if (row["id"] == id) return row;
    }
    return nullptr;
  }

  Finished push() { return finish_i64(mw_core_sync_resolved_conflicts_to_cloud(core())); }
  // Counts requests of any method whose path is exactly the conflicts table, so signing in and
  // traffic on other tables do not disturb the number.
  std::size_t conflict_requests() {
    std::size_t count = 0;
    for (const auto& entry : emulator_.journal().requests()) count += entry.path == "/rest/v1/conflicts" ? 1 : 0;
    return count;
  }

  std::string note_;
  std::string user_id_;
};

TEST_F(FfiCloudConflictPush, NoResolvedConflictIsZeroWithoutARequestConnectedOrNot) {
  // An open conflict is stored so that the zero comes from leaving it out, not from an empty
  // table.
  local_conflict(first_conflict, false, std::nullopt);
  // The unconnected round has to come first: both rounds share one core, and nothing here
  // disconnects it again.
  for (const bool connected : {false, true}) {
    SCOPED_TRACE(connected ? "connected" : "not connected");
    if (connected) connect();
    emulator_.journal().clear();
    LogCapture log;
    const Finished pushed = push();
    ASSERT_EQ(pushed.code, 0) << pushed.error().display();
    EXPECT_EQ(pushed.number, 0);
    EXPECT_EQ(conflict_requests(), 0U);
    // The debug line for a missing connection contains the word conflict too. Its absence in the
    // first round shows that having nothing resolved ends the call before that line is written.
    EXPECT_TRUE(log.lines_containing("conflict").empty()) << log.text();
  }
}

TEST_F(FfiCloudConflictPush, NotConnectedIsZeroAndTheDebugLineCountsTheResolvedOnes) {
  local_conflict(first_conflict, true, "KeepLocal");
  local_conflict(second_conflict, true, "KeepRemote");
  local_conflict(third_conflict, true, "AutoMerge");
  // The open fourth row must stay out of the count: the debug line says 3, not 4.
  local_conflict(unknown_id, false, std::nullopt);
  LogCapture log;
  const Finished pushed = push();
  ASSERT_EQ(pushed.code, 0) << pushed.error().display();
  EXPECT_EQ(pushed.number, 0);
  EXPECT_TRUE(log.has("debug Supabase not connected, skipping conflict resolution sync (3 conflicts)")) << log.text();
  EXPECT_EQ(conflict_requests(), 0U);
}

TEST_F(FfiCloudConflictPush, EachResolutionMarksTheCloudRowResolvedWithItsStrategyAndTheTime) {
  local_conflict(first_conflict, true, "KeepLocal");
  local_conflict(second_conflict, true, "AutoMerge");
  local_conflict(third_conflict, false, std::nullopt);
  connect();
  for (const auto id : {first_conflict, second_conflict, third_conflict}) cloud_conflict(id);
  LogCapture log;
  const Finished pushed = push();
  ASSERT_EQ(pushed.code, 0) << pushed.error().display();
  // Three rows are stored and one is still open, so two are sent.
  EXPECT_EQ(pushed.number, 2);
  EXPECT_EQ(cloud_row(first_conflict)["resolution"], "KeepLocal");
  EXPECT_EQ(cloud_row(second_conflict)["resolution"], "AutoMerge");
  EXPECT_EQ(cloud_row(first_conflict)["resolved"], true);
  EXPECT_EQ(cloud_row(third_conflict)["resolved"], false);
  for (const auto& entry : emulator_.journal().requests()) {
    if (entry.path != "/rest/v1/conflicts") continue;
    // This relies on each request to the table carrying a JSON body; an empty one would make parse
    // throw and fail the test.
    const auto body = nlohmann::json::parse(entry.body);
    EXPECT_TRUE(body["resolved_at"].get<std::string>().ends_with("+00:00")) << entry.body;
  }
  EXPECT_TRUE(log.has("info Synced conflict resolutions to cloud synced=2 total=2")) << log.text();

  // Nothing records what went up: a second call sends them all again.
  emulator_.journal().clear();
  const Finished again = push();
  ASSERT_EQ(again.code, 0) << again.error().display();
  EXPECT_EQ(again.number, 2);
  EXPECT_EQ(conflict_requests(), 2U);
}

TEST_F(FfiCloudConflictPush, ARefusedUpdateCountsOnlyTheAcceptedOnes) {
  struct Case {
    std::size_t refused_nth;  // 0: every update refused
    std::int64_t synced;
  };
  local_conflict(first_conflict, true, "KeepLocal");
  local_conflict(second_conflict, true, "KeepRemote");
  local_conflict(third_conflict, true, "AutoMerge");
  connect();
  // With the second of three updates refused, two get through; with all of them refused, none
  // does.
  for (const Case& c : {Case{2, 2}, Case{0, 0}}) {
    SCOPED_TRACE(c.refused_nth);
    // The first round's fault would otherwise still be in place beside the second one.
    emulator_.journal().clear_faults();
    emulator_.journal().clear();
    emulator_.add_fault({.method = "PATCH",
                         .path = "/rest/v1/conflicts",
                         .nth = c.refused_nth,
                         .kind = cloud::Fault::Kind::status,
                         .status = 401});
    LogCapture log;
    const Finished pushed = push();
    // Refused updates do not fail the call, not even when all three are refused; they show in the
    // number and the log.
    ASSERT_EQ(pushed.code, 0) << pushed.error().display();
    EXPECT_EQ(pushed.number, c.synced);
    // Three requests in both rounds: a refusal does not stop the updates after it.
    EXPECT_EQ(conflict_requests(), 3U);
    const auto refusals = log.lines_starting("warning Failed to sync conflict resolution to cloud conflict_id=");
    EXPECT_EQ(refusals.size(), c.synced == 0 ? 3U : 1U) << log.text();
    for (const auto& refusal : refusals) {
      EXPECT_TRUE(refusal.ends_with("error=supabase: authentication rejected")) << refusal;
    }
    // The comparison with a bool checks both ways: the line must be there in the first round and
    // missing in the second.
    EXPECT_EQ(log.has("info Synced conflict resolutions to cloud synced=2 total=3"), c.synced == 2) << log.text();
    // Matching the prefix alone also rules out a summary with other numbers, so a push that synced
    // nothing writes none.
    EXPECT_EQ(log.lines_starting("info Synced conflict resolutions").size(), c.synced > 0 ? 1U : 0U);
  }
}

TEST_F(FfiCloudConflictPush, AResolvedRowWithoutAKnownStrategyIsSkippedWithAWarning) {
  local_conflict(first_conflict, true, std::nullopt);
  // Any text can be stored locally. An unknown one fails validation and gets the general failure
  // warning, while a missing one has a warning of its own.
  local_conflict(second_conflict, true, "merged by hand");
  local_conflict(third_conflict, true, "KeepRemote");
  connect();
  LogCapture log;
  const Finished pushed = push();
  ASSERT_EQ(pushed.code, 0) << pushed.error().display();
  EXPECT_EQ(pushed.number, 1);
  // Of the three resolved rows neither the missing nor the unknown strategy reaches the cloud,
  // which leaves one request. The total in the summary line still counts all three.
  EXPECT_EQ(conflict_requests(), 1U);
  EXPECT_TRUE(log.has("warning Resolved conflict missing resolution strategy, skipping conflict_id=" +
                      std::string(first_conflict)))
      << log.text();
  EXPECT_TRUE(
      log.has("warning Failed to sync conflict resolution to cloud conflict_id=" + std::string(second_conflict) +
              " error=validation error: unknown conflict resolution: merged by hand"))
      << log.text();
  // A conflict the cloud holds no row of is still counted: the update
  // matched nothing, and that is no refusal.
  EXPECT_TRUE(log.has("info Synced conflict resolutions to cloud synced=1 total=3")) << log.text();
}

TEST_F(FfiCloudConflictPush, WithoutANotebookItIsNotInitialized) {
  MwCallStatus status{};
  mw_core_free(core_, &status);
  // The new core takes the fixture's slot, so the helpers below use a core that has no notebook.
  core_ = ffi::abi::new_handle(ffi::MarblewickCore::make(paths_));
  // Connecting first leaves the missing notebook as the reason for the error; a missing connection
  // alone gives code 0.
  connect();
  const Finished pushed = push();
  ASSERT_EQ(pushed.code, 1);
  EXPECT_EQ(pushed.error().kind, FfiErrorKind::NotInitialized);
  EXPECT_EQ(conflict_requests(), 0U);
}

}  // namespace
}  // namespace mw::test
