// The device register and each device's note paths as the application calls
// them: through the C entries, on a single-file notebook in a temporary
// home, with real files, missing files and dangling links for the
// reconciliation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/local/store/sql/statement.hpp"
#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiDevice;
using ffi::FfiErrorKind;
using ffi::FfiNoteMapping;
using ffi::FfiReconciliationResult;

constexpr std::string_view long_past = "2001-02-03T04:05:06.000000000Z";

class Devices : public BoundaryTest {
 protected:
  void SetUp() override {
    adopt_notebook(dir_ / "data");
    on_notebook([&](local::LocalBackend& notebook) {
      root_ = notebook.root_id();
      this_device_ = notebook.current_device_id().value_or("");
    });
    ASSERT_FALSE(this_device_.empty());
    fs::create_directories(dir_ / "files");
  }

  Finished register_device(std::string_view name, std::string_view platform) {
    return finish_buffer(mw_core_register_device(core(), text(name), text(platform)));
  }
  FfiDevice registered(std::string_view name, std::string_view platform) {
    const Finished finished = register_device(name, platform);
    EXPECT_EQ(finished.code, 0) << name << ": " << finished.error().display();
    return finished.value<FfiDevice>();
  }
  Finished get_device(std::string_view id) { return finish_buffer(mw_core_get_device(core(), text(id))); }
  std::vector<FfiDevice> devices() {
    const Finished finished = finish_buffer(mw_core_get_devices(core()));
    EXPECT_EQ(finished.code, 0) << finished.error().display();
    return finished.value<std::vector<FfiDevice>>();
  }
  std::vector<FfiNoteMapping> mappings(std::string_view device_id) {
    const Finished finished = finish_buffer(mw_core_get_device_mappings(core(), text(device_id)));
    EXPECT_EQ(finished.code, 0) << finished.error().display();
    return finished.value<std::vector<FfiNoteMapping>>();
  }
  Finished note_path(std::string_view device_id, std::string_view note_id) {
    return finish_buffer(mw_core_get_note_path(core(), text(device_id), text(note_id)));
  }
  void set_path(std::string_view device_id, std::string_view note_id, const std::string& path) {
    const Finished finished = finish_void(mw_core_set_note_path(core(), text(device_id), text(note_id), text(path)));
    ASSERT_EQ(finished.code, 0) << path << ": " << finished.error().display();
  }
  Finished reconcile() { return finish_buffer(mw_core_reconcile_orphaned_mappings(core())); }

  std::string current_device() {
    std::string id;
    on_notebook([&](local::LocalBackend& notebook) { id = notebook.current_device_id().value_or(""); });
    return id;
  }

  std::string note_named(const std::string& name) { return note_without_file(root_, name); }

  void set_column_long_past(const std::string& table, const std::string& column, std::string_view key,
                            std::string_view id) {
    on_notebook([&](local::LocalBackend& notebook) {
      auto done = notebook.db().storage().execute(local::sql::update(table)
                                                      .set(column, std::string(long_past))
                                                      .where(local::sql::eq(std::string(key), std::string(id)))
                                                      .build());
      ASSERT_TRUE(done) << done.error().display();
    });
  }

  std::string root_;
  std::string this_device_;
};

TEST_F(Devices, ANewNameMakesANewDeviceThatBecomesThisMachines) {
  const FfiDevice made = registered("Laptop", "linux");
  EXPECT_TRUE(is_uuid_v7(made.id)) << made.id;
  EXPECT_EQ(made.name, "Laptop");
  EXPECT_EQ(made.platform, "linux");
  EXPECT_EQ(current_device(), made.id);
  const Finished read = get_device(made.id);
  ASSERT_EQ(read.code, 0) << read.error().display();
  EXPECT_EQ(read.value<FfiDevice>(), made);
  EXPECT_EQ(devices().size(), 2U);  // this machine's from the opening, and the new one
}

// Registering a known name again answers the device as it was before the
// call and marks it seen now; its platform stays the first one given.
TEST_F(Devices, ANameRegisteredTwiceIsOneDeviceSeenAgain) {
  const FfiDevice first = registered("Desk", "linux");
  set_column_long_past("Device", "last_seen", "id", first.id);
  const std::string before = get_device(first.id).value<FfiDevice>().last_seen;

  registered("Other", "linux");
  const FfiDevice again = registered("Desk", "macos");
  EXPECT_EQ(again.id, first.id);
  EXPECT_EQ(again.platform, "linux");
  EXPECT_EQ(again.last_seen, before);
  EXPECT_EQ(current_device(), first.id);
  const FfiDevice stored = get_device(first.id).value<FfiDevice>();
  EXPECT_GT(stored.last_seen, before);
  EXPECT_EQ(devices().size(), 3U);
}

TEST_F(Devices, TouchingMarksTheDeviceSeenAndAnUnknownOneChangesNothing) {
  set_column_long_past("Device", "last_seen", "id", this_device_);
  const std::string before = get_device(this_device_).value<FfiDevice>().last_seen;
  ASSERT_EQ(finish_void(mw_core_touch_device(core(), text(this_device_))).code, 0);
  EXPECT_GT(get_device(this_device_).value<FfiDevice>().last_seen, before);

  const auto all = devices();
  ASSERT_EQ(finish_void(mw_core_touch_device(core(), text(unknown_id))).code, 0);
  ASSERT_EQ(finish_void(mw_core_remove_device(core(), text(unknown_id))).code, 0);
  EXPECT_EQ(devices().size(), all.size());
  expect_failure(get_device(unknown_id), FfiErrorKind::DatabaseError, "device not found: " + std::string(unknown_id));
}

struct DeviceTextCase {
  std::string what;
  std::string name;
  std::string platform;
  std::optional<std::string> refusal;  // none: registered
};

TEST_F(Devices, NamesAndPlatformsAreChecked) {
  const std::string hundred(100, 'n');
  const DeviceTextCase cases[] = {
      {"a name of 100 bytes", hundred, "linux", std::nullopt},
      {"a name of 101 bytes", hundred + "n", "linux",
       "validation error: device name exceeds maximum length of 100 characters (got 101)"},
      {"a name of blanks", "   ", "linux", "validation error: device name cannot be empty"},
      {"a name with a control character", "Desk\x01", "linux",
       "validation error: device name contains invalid control characters"},
      {"a platform of 50 bytes", "Fifty", std::string(50, 'p'), std::nullopt},
      {"a platform of 51 bytes", "Fifty-one", std::string(51, 'p'),
       "validation error: platform exceeds maximum length of 50 characters (got 51)"},
      {"an empty platform", "Empty", "", "validation error: platform cannot be empty"},
      {"the name judged first", "", std::string(51, 'p'), "validation error: device name cannot be empty"},
  };
  for (const DeviceTextCase& c : cases) {
    const Finished finished = register_device(c.name, c.platform);
    if (c.refusal) {
      expect_failure(finished, FfiErrorKind::InvalidInput, *c.refusal, c.what);
    } else {
      ASSERT_EQ(finished.code, 0) << c.what << ": " << finished.error().display();
      EXPECT_EQ(finished.value<FfiDevice>().name, c.name) << c.what;
    }
  }
  // Only the accepted ones were stored, and a refusal left this machine's
  // device as the last accepted one made it.
  EXPECT_EQ(devices().size(), 3U);
  EXPECT_EQ(get_device(current_device()).value<FfiDevice>().name, "Fifty");
}

TEST_F(Devices, IdsThatAreNoUuidsAreRefusedDeviceFirst) {
  const std::string note = note_named("Note");
  const std::string bad = "not-a-uuid";
  const std::pair<std::string, Finished> calls[] = {
      {"get_device", get_device(bad)},
      {"touch_device", finish_void(mw_core_touch_device(core(), text(bad)))},
      {"remove_device", finish_void(mw_core_remove_device(core(), text(bad)))},
      {"get_device_mappings", finish_buffer(mw_core_get_device_mappings(core(), text(bad)))},
      {"get_note_path", note_path(bad, "also-bad")},
      {"set_note_path", finish_void(mw_core_set_note_path(core(), text(bad), text("also-bad"), text("/p")))},
      {"remove_note_path", finish_void(mw_core_remove_note_path(core(), text(bad), text("also-bad")))},
  };
  for (const auto& [method, finished] : calls) {
    expect_failure(finished, FfiErrorKind::InvalidInput, invalid_uuid_text(bad), method);
  }
  expect_failure(note_path(this_device_, bad), FfiErrorKind::InvalidInput, invalid_uuid_text(bad), "note id");
  expect_failure(finish_void(mw_core_set_note_path(core(), text(this_device_), text(bad), text("/p"))),
                 FfiErrorKind::InvalidInput, invalid_uuid_text(bad), "note id");
  EXPECT_TRUE(mappings(this_device_).empty());
  EXPECT_EQ(note_path(this_device_, note).value<std::optional<std::string>>(), std::nullopt);
}

// A second path for a pair replaces the first: one mapping, stored anew.
TEST_F(Devices, SettingAPathReplacesThePairsMapping) {
  const std::string note = note_named("Moved");
  set_path(this_device_, note, "/first/place.md");
  set_column_long_past("DeviceNoteMapping", "last_synced", "note_id", note);
  const std::string first_synced = mappings(this_device_).at(0).last_synced;

  set_path(this_device_, note, "/second/place.md");
  const auto stored = mappings(this_device_);
  ASSERT_EQ(stored.size(), 1U);
  EXPECT_EQ(stored[0].device_id, this_device_);
  EXPECT_EQ(stored[0].note_id, note);
  EXPECT_EQ(stored[0].local_path, "/second/place.md");
  EXPECT_GT(stored[0].last_synced, first_synced);
  const Finished path = note_path(this_device_, note);
  ASSERT_EQ(path.code, 0) << path.error().display();
  EXPECT_EQ(path.value<std::optional<std::string>>(), "/second/place.md");
}

TEST_F(Devices, PathsBelongToOneDeviceAndARemovedPairHasNone) {
  const std::string note = note_named("Shared");
  set_path(this_device_, note, "/here.md");
  set_path(unknown_id, note, "/there.md");
  EXPECT_EQ(note_path(unknown_id, note).value<std::optional<std::string>>(), "/there.md");

  ASSERT_EQ(finish_void(mw_core_remove_note_path(core(), text(this_device_), text(note))).code, 0);
  EXPECT_EQ(note_path(this_device_, note).value<std::optional<std::string>>(), std::nullopt);
  EXPECT_EQ(mappings(unknown_id).size(), 1U);
  // A pair without a mapping is removed again without complaint.
  EXPECT_EQ(finish_void(mw_core_remove_note_path(core(), text(this_device_), text(note))).code, 0);
}

TEST_F(Devices, RemovingThisMachinesDeviceStopsReconciliationUntilOneIsRegistered) {
  const std::string note = note_named("Kept");
  set_path(this_device_, note, (dir_ / "files" / "gone.md").string());
  ASSERT_EQ(finish_void(mw_core_remove_device(core(), text(this_device_))).code, 0);
  EXPECT_TRUE(mappings(this_device_).empty());
  expect_failure(get_device(this_device_), FfiErrorKind::DatabaseError, "device not found: " + this_device_);
  EXPECT_EQ(current_device(), "");
  for (int attempt = 0; attempt < 2; ++attempt) {
    expect_failure(reconcile(), FfiErrorKind::DatabaseError,
                   "backend: no device registered - cannot reconcile mappings");
  }

  const FfiDevice again = registered("Returned", "linux");
  const Finished after = reconcile();
  ASSERT_EQ(after.code, 0) << after.error().display();
  EXPECT_EQ(after.value<FfiReconciliationResult>(), FfiReconciliationResult{});
  EXPECT_EQ(current_device(), again.id);
}

TEST_F(Devices, ReconcilingWithoutMappingsFindsNothing) {
  const Finished finished = reconcile();
  ASSERT_EQ(finished.code, 0) << finished.error().display();
  EXPECT_EQ(finished.value<FfiReconciliationResult>(), FfiReconciliationResult{});
}

// Of this machine's paths, those that name nothing any more go; a link
// counts by what it points at. Other devices' paths are never looked at.
TEST_F(Devices, ReconcilingDropsThisMachinesPathsThatNameNothing) {
  const fs::path there = dir_ / "files" / "there.md";
  write_file(there, "# There\n");
  const fs::path missing = dir_ / "files" / "missing.md";
  const fs::path dangling = dir_ / "files" / "dangling.md";
  fs::create_symlink(dir_ / "files" / "nowhere.md", dangling);

  const std::string present = note_named("Present");
  const std::string lost = note_named("Lost");
  const std::string linked = note_named("Linked");
  set_path(this_device_, present, there.string());
  set_path(this_device_, lost, missing.string());
  set_path(this_device_, linked, dangling.string());
  set_path(unknown_id, lost, missing.string());

  const Finished finished = reconcile();
  ASSERT_EQ(finished.code, 0) << finished.error().display();
  auto result = finished.value<FfiReconciliationResult>();
  EXPECT_EQ(result.valid_count, 1U);
  EXPECT_EQ(result.cleaned_count, 2U);
  EXPECT_TRUE(result.errors.empty());
  std::sort(result.orphaned_mappings.begin(), result.orphaned_mappings.end(),
            [](const auto& a, const auto& b) { return a.note_name < b.note_name; });
  EXPECT_EQ(result.orphaned_mappings, (std::vector<ffi::FfiOrphanedMappingInfo>{
                                          {.note_id = linked, .local_path = dangling.string(), .note_name = "Linked"},
                                          {.note_id = lost, .local_path = missing.string(), .note_name = "Lost"},
                                      }));

  const auto left = mappings(this_device_);
  ASSERT_EQ(left.size(), 1U);
  EXPECT_EQ(left[0].note_id, present);
  const auto others = mappings(unknown_id);
  ASSERT_EQ(others.size(), 1U);
  EXPECT_EQ(others[0].local_path, missing.string());
  // The notes themselves and the file that was there stay.
  EXPECT_EQ(read_file(there), "# There\n");
  EXPECT_TRUE(fs::is_symlink(dangling));
}

TEST_F(Devices, ADroppedPathOfANoteWithoutARowIsListedAsUnknown) {
  const std::string missing = (dir_ / "files" / "never.md").string();
  set_path(this_device_, other_unknown_id, missing);
  const Finished finished = reconcile();
  ASSERT_EQ(finished.code, 0) << finished.error().display();
  const auto result = finished.value<FfiReconciliationResult>();
  ASSERT_EQ(result.orphaned_mappings.size(), 1U);
  EXPECT_EQ(result.orphaned_mappings[0].note_id, other_unknown_id);
  EXPECT_EQ(result.orphaned_mappings[0].local_path, missing);
  EXPECT_EQ(result.orphaned_mappings[0].note_name, "Unknown");
}

}  // namespace
}  // namespace mw::test
