// Two devices of one user on the hosted-backend emulator: the App holds
// one, the test edits a note through the other, and the App's main loop
// shows the change and queues the follow-up.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/tui_cloud/cloud_app_fixture.hpp"

namespace mw::tui::testing {
namespace {

using RealtimeCloudTest = CloudAppFixture;

TEST_F(RealtimeCloudTest, AnotherDevicesEditShowsAndQueuesOneUpdate) {
  ASSERT_TRUE(device_b);
  App& a = open_cloud_app();
  ASSERT_TRUE(a.realtime_enabled) << status().value_or("");
  auto* other = device_b.get();
  // Written after the App loaded its versions, so it knows none of this note.
  auto note = other->add_note({.directory_id = other->root_id(), .name = "Plan"});
  ASSERT_TRUE(note) << note.error().display();

  // The edit may come before the channel is joined and be missed: edit
  // again until one arrives.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::vector<TuiAction> updates;
  int edits = 0;
  std::string seen;
  while (updates.empty() && std::chrono::steady_clock::now() < deadline) {
    ASSERT_TRUE(other->update_note_content({.note_id = note->id, .content = "edit " + std::to_string(++edits)}));
    for (int i = 0; i < 50 && updates.empty(); ++i) {
      a.poll_realtime();
      for (auto& action : take_queued()) {
        seen += std::string(name(action.kind)) + " ";
        if (action.kind == TuiActionKind::UpdateNoteFromRemote) updates.push_back(std::move(action));
      }
      if (updates.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ASSERT_EQ(updates.size(), 1u) << seen << " status " << status().value_or("-") << " edits " << edits;
  EXPECT_EQ(status(), "Note updated remotely: Plan");
  const auto& update = updates[0].get<payload::ThreeTexts>();
  EXPECT_EQ(update.first, note->id);
  EXPECT_EQ(update.second, "Plan");
  EXPECT_TRUE(update.third.starts_with("edit ")) << update.third;
  EXPECT_EQ(a.realtime_status.state, RealtimeStatus::State::Connected);
}

}  // namespace
}  // namespace mw::tui::testing
