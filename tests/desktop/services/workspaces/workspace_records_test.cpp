/*
 * Checks the plain data side of workspaces without any server: rows read from JSON, request bodies
 * written to it, and records turned into models. Reading is strict about required fields, while
 * dates stay text until a record is converted, where an unreadable one falls back to the clock.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "core/data/json/json.hpp"
#include "desktop/models/date.hpp"
#include "desktop/services/workspaces/workspace_records.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::services::workspaces {
namespace {

SharedWorkspaceRecord shared_row(std::string created_at, std::string updated_at) {
  return SharedWorkspaceRecord{.id = "w",
                               .team_id = "t",
                               .name = "plans",
                               .description = std::nullopt,
                               .color = std::nullopt,
                               .icon = std::nullopt,
                               .created_by = std::nullopt,
                               .created_at = std::move(created_at),
                               .updated_at = std::move(updated_at)};
}

TEST(WorkspaceRecordsTest, ASharedWorkspacesTimesReadWithOrWithoutAFractionAndAnUnreadableOneIsNow) {
  test::ManualClock clock;
  const auto converted = to_shared_workspace(shared_row("2025-01-01T12:00:00Z", "yesterday"), clock);
  EXPECT_EQ(converted.created_at, *models::read_date("2025-01-01T12:00:00.000Z"));
  // The wall time is cut to microseconds to match the precision of the model's dates.
  EXPECT_EQ(converted.updated_at, std::chrono::time_point_cast<std::chrono::microseconds>(clock.wall_now()));
  EXPECT_EQ(converted.team_id, "t");
}

TEST(WorkspaceRecordsTest, RowsAreReadStrictlyAndBodiesLeaveAbsentValuesOut) {
  EXPECT_TRUE(json::read<WorkspaceRecord>(R"({"id":"a","name":"b","extra":1,"color":null})"));
  EXPECT_FALSE(json::read<WorkspaceRecord>(R"({"id":"a"})"));
  // Null counts as absent, which suffices for an optional field such as color but not for a
  // required one.
  EXPECT_FALSE(json::read<WorkspaceRecord>(R"({"id":"a","name":null})"));
  EXPECT_FALSE(json::read<WorkspaceRecord>(R"({"id":"a","name":"b","icon":3})"));
  // Fails for the missing updated_at. The date "x" is no obstacle at this stage, being only text.
  EXPECT_FALSE(json::read<SharedWorkspaceRecord>(R"({"id":"a","team_id":"t","name":"b","created_at":"x"})"));

  EXPECT_EQ(json::to_string(CreateRequest{.name = "n"}), R"({"name":"n"})");
  EXPECT_EQ(json::to_string(UpdateRequest{.name = "n", .icon = "i", .updated_at = "now"}),
            R"({"name":"n","icon":"i","updated_at":"now"})");
  EXPECT_EQ(json::to_string(AssignmentRequest{.note_id = "a", .workspace_id = "b"}),
            R"({"note_id":"a","workspace_id":"b"})");
}

TEST(WorkspaceRecordsTest, LinksToUnknownWorkspacesAreSkippedAndNotesKeepFirstSeenOrder) {
  const std::vector<models::Workspace> known = {{"w1", "one", {}, {}, {}}, {"w2", "two", {}, {}, {}}};
  const std::vector<NoteWorkspaceRecord> links = {
      {"n2", "w2"}, {"n1", "gone"}, {"n3", "gone"}, {"n1", "w1"}, {"n2", "w1"}};
  const auto grouped = grouped_by_note(links, known);
  // n2 keeps its links' order, w2 before w1. n1 comes second although its first link is skipped,
  // and n3 drops out because no known workspace is left for it.
  EXPECT_EQ(grouped, (std::vector<models::NoteWorkspaceAssociation>{{"n2", {known[1], known[0]}}, {"n1", {known[0]}}}));
}

}  // namespace
}  // namespace mw::services::workspaces
