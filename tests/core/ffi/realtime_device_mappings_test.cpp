// Realtime rows of other devices' note paths mirrored through the C entry
// into a single-file notebook in a temporary home; this device's own rows
// skipped.

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/security/uuid.hpp"
#include "core/security/validation.hpp"
#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::test {
namespace {

using ffi::FfiErrorKind;

// Rows are judged by whose device they name. SetUp gives the notebook no device id of its own, so
// a test that needs the "own device" rule must call set_own_device() first.
class FfiRealtimeDeviceMappings : public BoundaryTest {
 protected:
  void SetUp() override {
    adopt_notebook(dir_ / "data");
    // The root's id has to be known before the note can be made, since the note is placed in that
    // folder.
    on_notebook([&](local::LocalBackend& notebook) { root_ = notebook.root_id(); });
    note_ = note_without_file(root_, "Plan");
  }

  Finished apply(std::string_view event_type, std::string_view payload) {
    return finish_void(mw_core_process_device_mapping_realtime_event(core(), text(event_type), text(payload)));
  }
  // A code of 0 only says that the call was not refused. Rows that are skipped or change nothing
  // give 0 too, so the tests also look at the stored path or at the log.
  void expect_applied(std::string_view event_type, std::string_view payload) {
    const Finished finished = apply(event_type, payload);
    EXPECT_EQ(finished.code, 0) << event_type << " " << payload << ": " << finished.error().display();
  }
  // `path_json` goes into the row as raw JSON, so a path must bring its own quotes, as in
  // R"("/moved/plan.md")", while a bare null gives a row without a path.
  std::string row(const std::string& device, std::string_view path_json) {
    return R"({"device_id":")" + device + R"(","note_id":")" + note_ + R"(","local_path":)" + std::string(path_json) +
           R"(,"last_synced":"2024-01-01"})";
  }
  // Empty when the notebook holds no path for this note on that device; a read that fails is
  // reported as a test failure of its own.
  std::optional<std::string> path_on(const std::string& device) {
    std::optional<std::string> path;
    on_notebook([&](local::LocalBackend& notebook) {
      auto read = notebook.fetch_note_path({.device_id = device, .note_id = note_});
      // ASSERT_ can only be used where nothing is returned, which holds in this lambda but not in
      // path_on() itself.
      ASSERT_TRUE(read) << read.error().display();
      path = *read;
    });
    return path;
  }
  void set_own_device(const std::string& id) {
    on_notebook([&](local::LocalBackend& notebook) { notebook.set_current_device_id(id); });
  }

  std::string root_;
  std::string note_;
  // Made anew for each test, so it never matches an id generated in the test body.
  const std::string other_ = security::generate_uuid_v7();
};

TEST_F(FfiRealtimeDeviceMappings, AnotherDevicesPathIsStoredReplacedAndRemoved) {
  // With an own id set, the comparison with the row's device really takes place, and the row must
  // pass it because the ids differ.
  set_own_device(security::generate_uuid_v7());
  LogCapture log;
  // An UPDATE of a pair not here yet stores it as an INSERT would.
  expect_applied("UPDATE", row(other_, R"("/elsewhere/plan.md")"));
  EXPECT_EQ(path_on(other_), "/elsewhere/plan.md");
  EXPECT_TRUE(log.has("debug Stored remote device mapping from realtime event device_id=" + other_ +
                      " note_id=" + note_));

  // The pair is already stored, so here an INSERT overwrites. Together with the UPDATE above, this
  // shows that both types store the row whether or not the pair exists.
  expect_applied("INSERT", row(other_, R"("/moved/plan.md")"));
  EXPECT_EQ(path_on(other_), "/moved/plan.md");

  // A DELETE goes by the two ids alone, so the row's path may be null.
  expect_applied("DELETE", row(other_, "null"));
  EXPECT_EQ(path_on(other_), std::nullopt);
  // A pair that is not there any more ends as the store ends it.
  expect_applied("DELETE", row(other_, "null"));
}

TEST_F(FfiRealtimeDeviceMappings, ARowWithoutAPathChangesNothingAndSaysNothing) {
  expect_applied("INSERT", row(other_, R"("/elsewhere/plan.md")"));
  // Started after the first row is stored, so that what storing it logs doesn't count against the
  // empty log wanted below.
  LogCapture log;
  for (const std::string_view event_type : {"INSERT", "UPDATE"}) {
    expect_applied(event_type, row(other_, "null"));
    // The key left out altogether must act just like the null in the line above.
    expect_applied(event_type, R"({"device_id":")" + other_ + R"(","note_id":")" + note_ + R"("})");
  }
  // A missing path is no request to forget the old one; only a DELETE removes it.
  EXPECT_EQ(path_on(other_), "/elsewhere/plan.md");
  EXPECT_TRUE(log.lines().empty()) << log.text();
}

// The cloud may spell this device's id in capitals: it is still its own.
TEST_F(FfiRealtimeDeviceMappings, ThisDevicesOwnRowsAreSkippedForEveryEventType) {
  const std::string own = security::generate_uuid_v7();
  // Applied before the notebook knows its device id, which is the way to get a path stored under
  // the id that later becomes its own.
  expect_applied("INSERT", row(own, R"("/here/plan.md")"));
  ASSERT_EQ(path_on(own), "/here/plan.md") << "without a device id no row is this device's own";

  set_own_device(own);
  // Gives the same id in capitals if it was generated in small letters, so the row and the
  // notebook spell one device in two ways. The cast to unsigned char is needed because toupper()
  // is undefined for negative values.
  const std::string shouted = security::ascii_lower(own) == own ? [&] {
    std::string upper = own;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
  }()
                                                                : own;
  for (const std::string_view event_type : {"INSERT", "UPDATE", "DELETE"}) {
    LogCapture log;
    expect_applied(event_type, row(shouted, R"("/there/plan.md")"));
    // The log repeats the id as the row spelled it, not as the notebook holds it.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"debug Skipping device mapping event from own device device_id=" +
                                                    shouted + " note_id=" + note_})
        << event_type;
  }
  // Had any of the three rows been applied, the path would now be "/there/plan.md" or gone.
  EXPECT_EQ(path_on(own), "/here/plan.md");
}

// Event types are compared with their case: "delete" is not "DELETE", so the stored path stays and
// the call still ends with 0.
TEST_F(FfiRealtimeDeviceMappings, AnUnknownEventTypeIsOneDebugLine) {
  expect_applied("INSERT", row(other_, R"("/elsewhere/plan.md")"));
  LogCapture log;
  expect_applied("delete", row(other_, "null"));
  EXPECT_EQ(path_on(other_), "/elsewhere/plan.md");
  EXPECT_EQ(log.lines(), std::vector<std::string>{"debug Unknown device_note_mappings realtime event type "
                                                  "event_type=delete"});
}

// Adopts no notebook, so the core has nowhere to store a row.
class FfiRealtimeDeviceMappingsWithoutNotebook : public BoundaryTest {};

TEST_F(FfiRealtimeDeviceMappingsWithoutNotebook, OnlyAnUnreadableRowIsRefused) {
  // A text cut short, a row without its note_id, and a whole row followed by a stray word: each is
  // refused while reading, before the notebook matters.
  for (const std::string_view payload : {"{", R"({"device_id":"d"})", R"({"device_id":"d","note_id":"n"} word)"}) {
    const Finished unreadable =
        finish_void(mw_core_process_device_mapping_realtime_event(core(), text("INSERT"), text(payload)));
    ASSERT_EQ(unreadable.code, 1) << payload;
    EXPECT_EQ(unreadable.error().kind, FfiErrorKind::InvalidInput) << payload;
    EXPECT_TRUE(unreadable.error().message.starts_with("Invalid device_note_mappings JSON payload: "));
  }
  const std::string row = R"({"device_id":")" + security::generate_uuid_v7() + R"(","note_id":")" +
                          security::generate_uuid_v7() + R"(","local_path":"/p.md"})";
  // A readable row is accepted without a notebook, even with an event type nobody knows. Folder
  // rows differ here: for them a missing notebook is an error.
  for (const std::string_view event_type : {"INSERT", "DELETE", "MOVE"}) {
    EXPECT_EQ(finish_void(mw_core_process_device_mapping_realtime_event(core(), text(event_type), text(row))).code, 0)
        << event_type;
  }
}

}  // namespace
}  // namespace mw::test
