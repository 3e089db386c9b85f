/*
 * Runs the two ways of forgetting the current device's path for a note through one table, so both
 * must send the back end the same single request and may differ only in the error given when there
 * is no device. A recording back end takes the place of a real store, made fresh for each case so
 * that its call list starts empty. The last test covers how a realtime processor merges lists of
 * version pairs into its map.
 */
#include "core/notefiles/note_service.hpp"

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <string>

#include "core/sync/realtime.hpp"
#include "tests/support/recording_backend.hpp"

namespace mw {
namespace {

using Removal = std::function<Result<void>(CoreBackend&, std::string_view)>;

// The missing-device error is held per entry because the two removals report it with different
// kinds and texts; a failure of the back end must read alike from both.
struct RemovalCase {
  const char* name;
  Removal remove;
  ErrorKind missing_device_kind;
  std::string missing_device_display;
};

const RemovalCase removal_cases[] = {
    {"NoteService::remove_note_mapping",
     [](CoreBackend& backend, std::string_view id) { return NoteService(backend).remove_note_mapping(id); },
     ErrorKind::DeviceNotFound, "device not found: no device registered"},
    {"remove_device_mapping",
     [](CoreBackend& backend, std::string_view id) { return remove_device_mapping(backend, id); },
     ErrorKind::InvalidState, "invalid state: No device ID"},
};

TEST(NoteServiceMapping, WithoutACurrentDeviceNothingIsAsked) {
  for (const RemovalCase& c : removal_cases) {
    SCOPED_TRACE(c.name);
    test::RecordingBackend backend;
    const auto result = c.remove(backend, "note-1");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), c.missing_device_kind);
    EXPECT_EQ(result.error().display(), c.missing_device_display);
    EXPECT_TRUE(backend.calls.empty());
  }
}

TEST(NoteServiceMapping, RemovesTheCurrentDevicesPath) {
  for (const RemovalCase& c : removal_cases) {
    SCOPED_TRACE(c.name);
    test::RecordingBackend backend;
    backend.device_id = "device-7";
    ASSERT_TRUE(c.remove(backend, "note-1").has_value());
    ASSERT_EQ(backend.calls.size(), 1u);
    EXPECT_EQ(backend.calls[0].operation, "remove_note_path");
    // The cast by value throws when another request type was recorded, so this checks the type as
    // well as the fields.
    EXPECT_EQ(std::any_cast<ops::RemoveNotePath>(backend.calls[0].request),
              (ops::RemoveNotePath{.device_id = "device-7", .note_id = "note-1"}));
  }
}

TEST(NoteServiceMapping, TheBackEndsFailureComesBackUnchanged) {
  for (const RemovalCase& c : removal_cases) {
    SCOPED_TRACE(c.name);
    test::RecordingBackend backend;
    backend.device_id = "device-7";
    backend.fail = true;
    const auto result = c.remove(backend, "note-without-mapping");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display(), "not found: remove_note_path");
    EXPECT_EQ(backend.calls.size(), 1u);
  }
}

TEST(RealtimeVersions, LaterPairsWinAndOtherEntriesStay) {
  RealtimeEventProcessor processor;
  EXPECT_TRUE(processor.versions.empty());
  processor.initialize_versions({{"a", 3}, {"a", 5}});
  EXPECT_EQ(processor.versions, (std::unordered_map<std::string, std::int64_t>{{"a", 5}}));
  processor.initialize_versions({{"b", 1}});
  EXPECT_EQ(processor.versions, (std::unordered_map<std::string, std::int64_t>{{"a", 5}, {"b", 1}}));
  // The newest pair wins even when lower: -2 replaces 1, so no maximum is taken. The empty list
  // after it clears nothing.
  processor.initialize_versions({{"b", -2}, {"c", 0}});
  processor.initialize_versions({});
  EXPECT_EQ(processor.versions, (std::unordered_map<std::string, std::int64_t>{{"a", 5}, {"b", -2}, {"c", 0}}));
}

}  // namespace
}  // namespace mw
