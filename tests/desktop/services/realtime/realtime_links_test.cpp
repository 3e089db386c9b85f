#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/desktop/services/realtime/realtime_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::services::test_support {
namespace {

std::string tag_link(const realtime::NoteTagChange& change) { return change.note_id + "+" + change.tag_id; }

LinkHandlers<realtime::NoteWorkspaceChange> calls_for_workspaces(Calls& calls) {
  return calls.links<realtime::NoteWorkspaceChange>(
      [](const realtime::NoteWorkspaceChange& change) { return change.note_id + "+" + change.workspace_id; });
}

class RealtimeLinkTest : public RealtimeFeedTest {
 protected:
  void SetUp() override {
    RealtimeFeedTest::SetUp();
    note_ = seed_note("Plan");
    emulator_.seed("tags", json::array({{{"name", "work"}, {"user_id", user_id_}}}));
    tag_ = emulator_.rows("tags").back()["id"].get<std::string>();
  }
  void link() {
    send_as_second_device("POST", "/rest/v1/note_tags", {{"note_id", note_}, {"tag_id", tag_}, {"user_id", user_id_}});
  }
  void unlink() { send_as_second_device("DELETE", "/rest/v1/note_tags?note_id=eq." + note_ + "&tag_id=eq." + tag_); }

  std::string note_;
  std::string tag_;
};

TEST_F(RealtimeLinkTest, ALinkMadeOnAnotherDeviceReachesItsHandlerOnce) {
  Calls calls;
  ASSERT_TRUE(wait(service().subscribe_to_note_tags(calls.links<realtime::NoteTagChange>(tag_link))));
  link();
  ASSERT_TRUE(until([&] { return !calls.seen.empty(); }));
  settle();
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"insert:" + note_ + "+" + tag_}));
  EXPECT_FALSE(calls.off_gui_thread);

  const auto join = join_for("note_tags");
  ASSERT_TRUE(join);
  std::vector<std::string> events;
  for (const auto& entry : (*join)["payload"]["config"]["postgres_changes"]) events.push_back(entry["event"]);
  EXPECT_EQ(events, (std::vector<std::string>{"INSERT", "DELETE"})) << "links change by insert and delete alone";
}

TEST_F(RealtimeLinkTest, ALinkMadeRemovedAndMadeAgainWithinTheMinuteIsThreeChanges) {
  Calls calls;
  ASSERT_TRUE(wait(service().subscribe_to_note_tags(calls.links<realtime::NoteTagChange>(tag_link))));
  link();
  advance(std::chrono::seconds(1));
  unlink();
  advance(std::chrono::seconds(1));
  link();
  ASSERT_TRUE(until([&] { return calls.seen.size() == 3; })) << calls.seen.size();
  const std::string pair = note_ + "+" + tag_;
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"insert:" + pair, "delete:" + pair, "insert:" + pair}));
}

TEST_F(RealtimeLinkTest, TheSameChangeTwiceIsDeliveredOnce) {
  Calls calls;
  ASSERT_TRUE(wait(service().subscribe_to_note_tags(calls.links<realtime::NoteTagChange>(tag_link))));
  const json row = {{"note_id", "n1"}, {"tag_id", "t1"}};
  push_change("note_tags", "INSERT", row, json::object(), "2026-01-01T00:00:01Z");
  push_change("note_tags", "INSERT", row, json::object(), "2026-01-01T00:00:01Z");
  push_change("note_tags", "DELETE", nullptr, row, "2026-01-01T00:00:02Z");
  ASSERT_TRUE(until([&] { return calls.seen.size() == 2; }));
  settle();
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"insert:n1+t1", "delete:n1+t1"}));
}

TEST_F(RealtimeLinkTest, ADeleteWithoutTextIdsIsLoggedAndNotDelivered) {
  test::LogCapture log;
  Calls calls;
  ASSERT_TRUE(wait(service().subscribe_to_note_tags(calls.links<realtime::NoteTagChange>(tag_link))));
  push_change("note_tags", "DELETE", nullptr, {{"note_id", 1}, {"tag_id", 2}});
  push_change("note_tags", "DELETE", nullptr, {{"note_id", "n1"}});
  push_change("note_tags", "INSERT", {{"note_id", "n1"}}, json::object());
  push_change("note_tags", "INSERT", {{"note_id", "n1"}, {"tag_id", "t1"}}, json::object());
  ASSERT_TRUE(until([&] { return !calls.seen.empty(); }));
  settle();
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"insert:n1+t1"}));
  EXPECT_EQ(log.count("error Failed to extract IDs from note-tag delete"), 2U) << log.text();
  EXPECT_EQ(log.lines_starting("error Failed to decode note-tag insert: ").size(), 1U) << log.text();
}

TEST_F(RealtimeLinkTest, ASharedWorkspacesNoteNamesTheWorkspaceFirst) {
  Calls calls;
  ASSERT_TRUE(wait(service().subscribe_to_shared_workspace_notes(calls.links<realtime::SharedWorkspaceNoteChange>(
      [](const realtime::SharedWorkspaceNoteChange& change) { return change.workspace_id + "/" + change.note_id; }))));
  push_change("shared_workspace_notes", "INSERT",
              {{"workspace_id", "w1"}, {"note_id", "n1"}, {"added_by", "someone"}, {"added_at", realtime_stamp}},
              json::object());
  ASSERT_TRUE(until([&] { return !calls.seen.empty(); }));
  EXPECT_EQ(calls.seen, (std::vector<std::string>{"insert:w1/n1"}));
}

TEST_F(RealtimeLinkTest, OpeningALinkFeedAgainLeavesOneChannel) {
  Calls first;
  Calls second;
  ASSERT_TRUE(wait(service().subscribe_to_note_workspaces(calls_for_workspaces(first))));
  ASSERT_TRUE(wait(service().subscribe_to_note_workspaces(calls_for_workspaces(second))));
  EXPECT_EQ(client_frames("phx_leave").size(), 1U);
  EXPECT_EQ(wait(service().status()).channels, (std::vector<std::string>{"note_workspaces"}));
  push_change("note_workspaces", "INSERT", {{"note_id", "n1"}, {"workspace_id", "w1"}}, json::object());
  ASSERT_TRUE(until([&] { return !second.seen.empty(); }));
  settle();
  EXPECT_TRUE(first.seen.empty());
}

}  // namespace
}  // namespace mw::services::test_support
