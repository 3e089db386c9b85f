#pragma once

// A daemon's cloud sync against the emulator: this user's client with its
// device registered, a second device of the same user (where "another
// device" edits), the daemon's configuration directory (its notes folder
// and sync_state.db) and a watch root of the user's own, both in the test's
// home, and the context the sync functions take.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/sync/sync_context.hpp"
#include "tests/core/supabase/cloud_fixture.hpp"
#include "tests/support/files.hpp"

namespace mw::sync::testing {

namespace fs = std::filesystem;

class CloudSync : public supabase::testing::SignedInCloud {
 protected:
  void SetUp() override {
    SignedInCloud::SetUp();
    auto device = client->register_device({.name = "laptop", .platform = "linux"});
    ASSERT_TRUE(device) << device.error().display();
    device_id = device->id;
    fs::create_directories(config_dir);
    fs::create_directories(projects);
    roots = {config_dir / "notes", projects};
    fs::create_directories(roots[0]);
    auto opened = SyncBaseStore::open(config_dir);
    ASSERT_TRUE(opened) << opened.error().display();
    bases = std::move(*opened);
    other_device = connect_again();
    ASSERT_TRUE(other_device);
  }

  SyncContext context() {
    return SyncContext{.client = *client,
                       .allowed_roots = roots,
                       .debouncer = debouncer,
                       .bases = *bases,
                       .config_dir = config_dir,
                       .removals = removals,
                       .paths = paths};
  }

  // A note made in the cloud by the other device, with its content.
  Note cloud_note(const std::string& name, const std::string& content) {
    auto note = other_device->add_note({.directory_id = other_device->root_id(), .name = name});
    EXPECT_TRUE(note) << note.error().display();
    if (!note) return {};
    if (!content.empty()) {
      auto saved = other_device->update_note_content_versioned(
          {.note_id = note->id, .content = content, .expected_version = note->version_number, .content_hash = {}});
      EXPECT_TRUE(saved) << saved.error().display();
    }
    auto all = other_device->fetch_all_notes();
    EXPECT_TRUE(all) << all.error().display();
    for (const auto& listed : all.value_or(std::vector<Note>{})) {
      if (listed.id == note->id) return listed;
    }
    return *note;
  }

  // This device's mapping of a note to `path`, as its registration left it.
  void map(const std::string& note_id, const fs::path& path) {
    auto mapped = client->set_note_path({.device_id = device_id, .note_id = note_id, .local_path = path.string()});
    ASSERT_TRUE(mapped) << mapped.error().display();
  }

  // A note file as this device would hold it.
  static std::string note_file(const std::string& note_id, const std::string& body) {
    return "---\nmarblewick:\n  enabled: true\n  id: " + note_id + "\n---\n" + body;
  }

  fs::path config_dir = home / ".marblewick";
  platform::UserPaths paths = platform::UserPaths::at_home(home.path());
  fs::path projects = home / "projects";
  std::vector<fs::path> roots;
  std::string device_id;
  std::unique_ptr<SyncBaseStore> bases;
  watcher::SharedDebouncer debouncer{watcher::default_debounce_window};
  // Removals wait on the fixture's clock, which the test moves.
  PendingRemovals removals{removal_grace_period, clock};
  std::unique_ptr<supabase::SupabaseClient> other_device;
};

}  // namespace mw::sync::testing
