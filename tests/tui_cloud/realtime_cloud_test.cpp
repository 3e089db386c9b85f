// Two devices of one user on the hosted-backend emulator: the App holds
// one, the test edits a note through the other, and the App's main loop
// shows the change and queues the follow-up.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/net/curl_http_client.hpp"
#include "core/supabase/client.hpp"
#include "tests/support/cloud/emulator.hpp"
#include "tests/tui/app/app_fixture.hpp"

namespace mw::tui::testing {
namespace {

constexpr const char* kEmail = "a@example.com";
constexpr const char* kPassword = "passphrase123";

std::unique_ptr<supabase::SupabaseClient> device(test::cloud::CloudEmulator& emulator, std::string id) {
  auto client = supabase::SupabaseClient::connect(
      emulator.base_url(), emulator.anon_key(), kEmail, SecretString(kPassword),
      supabase::ClientSeams{.http = std::make_shared<net::CurlHttpClient>(),
                            .realtime = {.timings = supabase::realtime::RealtimeTimings::scaled(100)}});
  EXPECT_TRUE(client) << client.error().display();
  if (!client) return nullptr;
  (*client)->set_current_device_id(std::move(id));
  return std::move(*client);
}

using RealtimeCloudTest = AppFixture;

TEST_F(RealtimeCloudTest, AnotherDevicesEditShowsAndQueuesOneUpdate) {
  test::cloud::CloudEmulator emulator;
  emulator.auth().add_user(kEmail, kPassword);
  auto other = device(emulator, "device-b");
  auto mine = device(emulator, "device-a");
  ASSERT_TRUE(other && mine);
  auto s = services();
  s.openers.supabase = [&](EntryEvent::OpenSupabase) -> state::OpenedBackend { return std::move(mine); };
  App& a = make({}, std::move(s));
  a.handle_dispatch_action(mw::Event(EntryEvent::OpenSupabase{emulator.base_url(), emulator.anon_key(), kEmail, {}}));
  ASSERT_TRUE(a.realtime_enabled) << status().value_or("");
  (void)take_queued();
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
  ASSERT_EQ(updates[0].payload.texts.size(), 3u);
  EXPECT_EQ(updates[0].payload.texts[0], note->id);
  EXPECT_EQ(updates[0].payload.texts[1], "Plan");
  EXPECT_TRUE(updates[0].payload.texts[2].starts_with("edit ")) << updates[0].payload.texts[2];
  EXPECT_EQ(a.realtime_status.state, RealtimeStatus::State::Connected);
}

}  // namespace
}  // namespace mw::tui::testing
