// End to end over the emulator's realtime feed: a note made, edited,
// labelled and deleted on another device appears, changes and goes in this
// device's notes folder, under its id.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/metadata/frontmatter.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/sync/realtime_events.hpp"
#include "core/sync/syncing_notes.hpp"
#include "tests/core/sync/cloud_sync_fixture.hpp"

namespace mw::sync {
namespace {

namespace fs = std::filesystem;

// Edits are made through other_device, while client receives the feed and context() supplies what
// the handler needs to write files. The test thread is the one that polls and handles, so a file
// changes only while an event is being pumped.
class CloudToFiles : public testing::CloudSync {
 protected:
  // The set of syncing notes is not part of the fixture, so without this reset it would carry over
  // to the next test in the same process.
  void TearDown() override { reset_syncing_notes(); }

  // Hands every event that arrives to the handler, as the sync loop does,
  // until `done` holds or the deadline passes.
  template <class Done>
  bool pump_until(Done done) {
    // A steady clock keeps the deadline valid when the system time is changed during the run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      // A waiting event is handled at once and the condition checked again; the thread sleeps a
      // millisecond only when the feed had nothing.
      if (auto event = client->poll_realtime_event()) {
        handle_realtime_event(std::move(*event), context());
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    return true;
  }
  // A file that is absent, unreadable or not parsable gives nullopt, so a condition can be polled
  // before the file exists.
  static std::optional<ParsedDocument> read(const fs::path& path) {
    auto text = security::read_to_string_no_follow(path);
    if (!text) return std::nullopt;
    auto document = ParsedDocument::parse(*text);
    return document ? std::optional(std::move(*document)) : std::nullopt;
  }
};

TEST_F(CloudToFiles, ANoteFromAnotherDeviceAppearsChangesAndGoes) {
  ASSERT_TRUE(client->enable_realtime({}));
  ASSERT_TRUE(client->subscribe_all_user_tables({}));
  // The first edit waits for the subscription's confirmation, since a change made before it might
  // never arrive as an event.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (bool joined = false; !joined;) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "the channel was never confirmed";
    auto event = client->poll_realtime_event();
    if (!event) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    // The kind of event is read before the event is moved into the handler; the other order would
    // inspect a moved-from value.
    joined = std::holds_alternative<supabase::realtime::events::SubscriptionConfirmed>(event->variant());
    handle_realtime_event(std::move(*event), context());
  }

  auto note = other_device->add_note({.directory_id = other_device->root_id(), .name = "Road map"});
  ASSERT_TRUE(note) << note.error().display();
  const fs::path file = config_dir / "notes" / "Road map.md";
  ASSERT_TRUE(pump_until([&] { return file_note::file_carries_note_id(file, note->id); }));

  auto saved = other_device->update_note_content_versioned(
      {.note_id = note->id, .content = "# Road map\n\n- ship\n", .expected_version = note->version_number,
       .content_hash = {}});
  ASSERT_TRUE(saved) << saved.error().display();
  ASSERT_TRUE(pump_until([&] {
    auto document = read(file);
    return document && document->body == "# Road map\n\n- ship\n";
  }));

  auto tag = other_device->add_tag({.name = "plans"});
  ASSERT_TRUE(tag) << tag.error().display();
  ASSERT_TRUE(other_device->add_note_tag({.note_id = note->id, .tag_id = tag->id}));
  ASSERT_TRUE(pump_until([&] {
    auto document = read(file);
    return document && document->frontmatter &&
           document->frontmatter->marblewick.tags == std::vector<std::string>{"plans"};
  }));
  // The label was written by rewriting the file, so id and body are checked again to show that
  // both survived it.
  EXPECT_EQ(read(file)->marblewick_id(), note->id);
  EXPECT_EQ(read(file)->body, "# Road map\n\n- ship\n");

  auto removed = other_device->remove("notes", {{"id", "eq." + note->id}});
  ASSERT_TRUE(removed) << removed.error().display();
  ASSERT_TRUE(pump_until([&] { return !fs::exists(file); }));
  EXPECT_TRUE(test::entry_names(config_dir / "notes").empty());
}

}  // namespace
}  // namespace mw::sync
