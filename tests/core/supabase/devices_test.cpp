// The hosted device register and each device's note paths, on the emulator.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/security/uuid.hpp"
#include "core/security/validation.hpp"
#include "core/supabase/devices.hpp"
#include "tests/core/supabase/cloud_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::supabase {
namespace {

using testing::SignedInCloud;
using testing::upper_case;

// Drives the client's device calls against the emulator and checks the stored rows, the requests
// behind them and the log. Registration lists the devices first, touches a matching row or inserts
// a new one, and makes the result the client's current device. Removing a device deletes its note
// paths before the device itself, and setting a path deletes the old row before inserting the new
// one. Both are several requests and no transaction, so many tests refuse a later step and check
// what is put back.
class CloudDevices : public SignedInCloud {
 public:
  // A failure is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
  // value; the test then goes on with an empty DeviceData.
  DeviceData registered(std::string name = "laptop", std::string platform = "linux") {
    auto device = client->register_device({.name = std::move(name), .platform = std::move(platform)});
    EXPECT_TRUE(device) << device.error().display();
    return device.value_or(DeviceData{});
  }
  void set_path(const std::string& device, const std::string& note, const std::string& path) {
    auto set = client->set_note_path({.device_id = device, .note_id = note, .local_path = path});
    // ASSERT leaves this helper alone and not the calling test, which runs on after a failure
    // here.
    ASSERT_TRUE(set) << set.error().display();
  }
  // Reads the emulator's table directly, so the result does not depend on the client's own
  // listing. The paths are sorted because rows written back need not keep their place. The id is
  // compared as text and must be spelled as it was stored.
  std::vector<std::string> stored_paths(const std::string& device_id) {
    std::vector<std::string> paths;
    for (const auto& row : emulator.rows("device_note_mappings")) {
      if (row["device_id"] == device_id) paths.push_back(row["local_path"]);
    }
    std::ranges::sort(paths);
    return paths;
  }
};

TEST_F(CloudDevices, NameAndPlatformAreCheckedBeforeAnyRequest) {
  struct Case {
    std::string name;
    std::string platform;
    std::string error;  // empty: accepted
  };
  // The limits are tried from both sides for the name: 100 characters pass and 101 do not. A name
  // of blanks counts as empty. Tab and line break are allowed among the control characters, while
  // the bell is refused. The platform with the null byte needs its length of 6 spelled out, or the
  // string would end after "li".
  const std::vector<Case> cases{
      {"   ", "linux", "validation error: device name cannot be empty"},
      {std::string(100, 'n'), "linux", ""},
      {std::string(101, 'n'), "linux", "validation error: device name exceeds maximum length of 100 characters (got 101)"},
      {"p", std::string(51, 'p'), "validation error: platform exceeds maximum length of 50 characters (got 51)"},
      {"tab\there", "linux", ""},
      {"line\nbreak", "linux", ""},
      {"bell\x07", "linux", "validation error: device name contains invalid control characters"},
      {"nul", std::string("li\0nux", 6), "validation error: platform contains null byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each case, as accepted names do send requests and the journal keeps growing.
    const auto before = emulator.journal().requests().size();
    auto device = client->register_device({.name = c.name, .platform = c.platform});
    if (c.error.empty()) {
      ASSERT_TRUE(device) << device.error().display();
      EXPECT_EQ(device->name, c.name);
    } else {
      ASSERT_FALSE(device);
      EXPECT_EQ(device.error().display(), c.error);
      EXPECT_EQ(emulator.journal().requests().size(), before);
    }
  }
}

TEST_F(CloudDevices, AMachineRegistersOncePerNameAndPlatform) {
  const DeviceData first = registered("laptop ", "linux");
  EXPECT_EQ(first.name, "laptop ");  // kept as given, blank included
  EXPECT_EQ(client->current_device_id(), first.id);
  // The body is compared as a whole: the client chooses the id itself and sends neither last_seen
  // nor created_at.
  const auto insert = nlohmann::json::parse(requests_to("POST", "devices").front().body);
  EXPECT_EQ(insert, nlohmann::json({{"id", first.id}, {"name", "laptop "}, {"platform", "linux"}, {"user_id", user_id()}}));
  EXPECT_TRUE(security::validate_uuid(first.id));

  // A second client of the same machine finds the row and touches it; the
  // answer is the row as listed, with the last_seen from before the touch.
  clock.advance(std::chrono::hours(2));
  // A new client has no current device yet; it finds the row by name and platform and takes over
  // its id.
  auto other = connect_again();
  auto again = other->register_device({.name = "laptop ", .platform = "linux"});
  ASSERT_TRUE(again) << again.error().display();
  EXPECT_EQ(again->id, first.id);
  EXPECT_EQ(again->last_seen, first.last_seen);
  EXPECT_EQ(other->current_device_id(), first.id);
  ASSERT_EQ(requests_to("PATCH", "devices").size(), 1u);
  EXPECT_EQ(requests_to("PATCH", "devices").front().raw_query, "id=eq." + first.id);
  // Two hours after the fixture's midnight: the time of the touch comes from the clock that was
  // just advanced.
  EXPECT_EQ(nlohmann::json::parse(requests_to("PATCH", "devices").front().body)["last_seen"],
            "2026-01-01T02:00:00+00:00");
  // The row did change, though the answer of the registration still showed the old time.
  EXPECT_NE(client->fetch_device({.device_id = first.id})->last_seen, first.last_seen);

  // Case and white space count: these are other devices.
  EXPECT_NE(registered("laptop", "linux").id, first.id);
  EXPECT_NE(registered("laptop ", "Linux").id, first.id);
  // The first device and the two variants; the second client's registration added no row.
  EXPECT_EQ(emulator.rows("devices").size(), 3u);
  EXPECT_EQ(client->fetch_devices({})->size(), 3u);
}

TEST(PickMatchingDevice, TakesTheLatestSeenOfTheSameNameAndPlatform) {
  // Platform and created_at are the same for each device, which leaves last_seen to decide between
  // those of one name.
  auto device = [](std::string id, std::string last_seen, std::string name = "laptop") {
    return DeviceData{
        .id = std::move(id), .name = std::move(name), .platform = "linux", .last_seen = std::move(last_seen),
        .created_at = "2025-01-01T00:00:00+00:00"};
  };
  struct Case {
    std::string label;
    std::vector<DeviceData> devices;
    std::optional<std::string> picked;
  };
  // Times are compared as instants, not as text. 13:30 at +02:00 is 11:30 UTC, and a time without
  // an offset is read as UTC, so b at 12:00 is the later one although a has the larger hour.
  // "yesterday" would sort after "1999" as text, yet loses because it cannot be read as a time.
  const std::vector<Case> cases{
      {"an hour apart",
       {device("a", "2025-03-01T13:00:00+00:00"), device("b", "2025-03-01T12:00:00+00:00")},
       "a"},
      {"offsets applied",
       {device("a", "2025-03-01T13:30:00+02:00"), device("b", "2025-03-01 12:00:00")},
       "b"},
      {"an unreadable time loses to any readable one",
       {device("a", "yesterday"), device("b", "1999-01-01 00:00:00+00")},
       "b"},
      {"equal in every part: the later in the list", {device("a", "x"), device("a", "x")}, "a"},
      {"other names never match", {device("a", "2025-03-01T13:00:00Z", "Laptop")}, std::nullopt},
      {"none listed", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto picked = pick_matching_device(c.devices, "laptop", "linux");
    // Reduces the pick to its id, so that "nothing picked" can be compared in the same line as a
    // match.
    EXPECT_EQ(picked.transform([](const DeviceData& d) { return d.id; }), c.picked);
  }
}

TEST_F(CloudDevices, AnInsertRefusedWith409AdoptsTheRowThatWonIt) {
  const DeviceData mine = registered();
  // The first listing misses the row another registration just made; the
  // insert then meets the unique key, and the next listing shows the row.
  emulator.add_fault({.method = "GET", .path = "/rest/v1/devices", .nth = 1, .status = 200, .body = "[]"});
  // The faked empty listing hides the row from this client once, which sends it on to the insert
  // and its 409.
  auto other = connect_again();
  auto adopted = other->register_device({.name = "laptop", .platform = "linux"});
  ASSERT_TRUE(adopted) << adopted.error().display();
  EXPECT_EQ(adopted->id, mine.id);
  EXPECT_EQ(other->current_device_id(), mine.id);
  EXPECT_EQ(emulator.rows("devices").size(), 1u);
  // The listing right after the 409 already shows the row, so the client has no reason to wait and
  // look again.
  EXPECT_TRUE(sleeper.waits().empty());
}

TEST_F(CloudDevices, ARefusedInsertFailsWithItsStatusAndKeepsTheCurrentDevice) {
  // A value that no registration would produce, so that any change to the current device shows.
  client->set_current_device_id("kept");
  struct Case {
    int status;
    std::size_t listings;
    std::string error;
  };
  // After a 409 the row is looked for again. The three listings are the one before the insert, one
  // straight after the refusal and one after the wait; when the row still does not show, the 409
  // itself is reported. A 500 ends the registration at once, after the single listing before the
  // insert.
  for (const Case& c : {Case{409, 3, "supabase: register device failed: 409 Conflict"},
                        Case{500, 1, "supabase: register device failed: 500 Internal Server Error"}}) {
    SCOPED_TRACE(c.status);
    emulator.journal().clear();
    // The recorded waits add up over the rounds, so each round counts from here.
    const auto waited = sleeper.waits().size();
    answer_next("POST", "devices", c.status);
    auto device = client->register_device({.name = "laptop", .platform = "linux"});
    ASSERT_FALSE(device);
    EXPECT_EQ(device.error().display(), c.error);
    EXPECT_EQ(requests_to("GET", "devices").size(), c.listings);
    // The insert is not repeated in either case; after a conflict the client looks for the row
    // instead.
    EXPECT_EQ(requests_to("POST", "devices").size(), 1u);
    EXPECT_EQ(client->current_device_id(), "kept");
    // Only the 409 waits, once, for the row to show.
    const auto waits = sleeper.waits();
    EXPECT_EQ(waits.size() - waited, c.status == 409 ? 1u : 0u);
    if (c.status == 409) {
      EXPECT_EQ(waits.back(), std::chrono::milliseconds(200));
    }
  }
}

TEST_F(CloudDevices, FetchDeviceQueriesTheCanonicalIdAndNamesTheOneGiven) {
  const DeviceData device = registered();
  EXPECT_EQ(client->fetch_device({.device_id = upper_case(device.id)})->id, device.id);
  // The id was given in upper case and is queried in lower case, the form in which it was
  // generated.
  EXPECT_EQ(requests_to("GET", "devices").back().raw_query, "id=eq." + device.id);
  const std::string missing = upper_case(security::generate_uuid_v7());
  // The message repeats the id in the caller's spelling and not the one that was queried.
  EXPECT_EQ(client->fetch_device({.device_id = missing}).error().display(), "device not found: " + missing);
  // An id that is no UUID is a validation error, which callers can tell from a device that does
  // not exist.
  EXPECT_EQ(client->fetch_device({.device_id = "nope"}).error().kind(), ErrorKind::Validation);
  EXPECT_EQ(client->touch_device({.device_id = "nope"}).error().kind(), ErrorKind::Validation);
}

TEST_F(CloudDevices, RemovingADeviceTakesItsPathsAndForgetsOnlyTheSameCurrentId) {
  // The row is found whatever the case of the id, but the current id is compared as text. Removing
  // the current device by its upper-case id therefore deletes the row and leaves the current id
  // set.
  struct Case {
    std::string label;
    bool remove_current;
    bool spelled_upper;
    bool current_kept;
  };
  for (const Case& c : {Case{"the current device", true, false, false},
                        Case{"the current device in upper case", true, true, true},
                        Case{"another device", false, false, true}}) {
    SCOPED_TRACE(c.label);
    const DeviceData current = registered("current-" + c.label);
    const DeviceData other = registered("other-" + c.label);
    // Registering makes a device current, so after the second registration the current one is
    // "other" and has to be set back.
    client->set_current_device_id(current.id);
    const DeviceData& gone = c.remove_current ? current : other;
    // A random note id will do: the path is stored without a note behind it.
    set_path(gone.id, security::generate_uuid_v7(), "/notes/" + c.label);
    ASSERT_TRUE(client->remove_device({.device_id = c.spelled_upper ? upper_case(gone.id) : gone.id}));
    EXPECT_EQ(client->fetch_device({.device_id = gone.id}).error().kind(), ErrorKind::DeviceNotFound);
    EXPECT_TRUE(client->fetch_device_mappings({.device_id = gone.id})->empty());
    EXPECT_EQ(client->current_device_id(), c.current_kept ? std::optional(current.id) : std::nullopt);
  }
}

TEST_F(CloudDevices, ARefusedDeviceDeleteWritesEveryPathBack) {
  // The first round writes all paths back; in the second one of the write-backs is refused as
  // well.
  for (const bool second_write_back_fails : {false, true}) {
    SCOPED_TRACE(second_write_back_fails);
    const DeviceData device = registered(second_write_back_fails ? "failing" : "plain");
    for (const char* path : {"/a.md", "/b.md", "/c.md"}) set_path(device.id, security::generate_uuid_v7(), path);
    answer_next("DELETE", "devices", 409);
    if (second_write_back_fails) {
      // Added after the three set_path calls, so the second POST it sees is the write-back of
      // /b.md.
      emulator.add_fault({.method = "POST", .path = "/rest/v1/device_note_mappings", .nth = 2, .status = 500});
    }
    // Started once the rows are set up and renewed in each round, so the text holds the log of
    // this one removal.
    test::LogCapture log;
    auto removed = client->remove_device({.device_id = device.id});
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().display(), "supabase: remove device: delete device failed: 409 Conflict");
    // /c.md is back even when /b.md was refused: a failed write-back does not stop the ones after
    // it.
    const std::vector<std::string> back = second_write_back_fails ? std::vector<std::string>{"/a.md", "/c.md"}
                                                                  : std::vector<std::string>{"/a.md", "/b.md", "/c.md"};
    EXPECT_EQ(stored_paths(device.id), back);
    const std::string text = log.text();
    // The number is that of the paths to be put back, and it reads 3 in both rounds; a refused
    // write-back is logged in a line of its own.
    EXPECT_NE(text.find("warning remove_device: rolled back 3 mapping(s) after device delete failed"),
              std::string::npos)
        << text;
    // Checks both directions at once: the error line must be there in the failing round and absent
    // in the plain one.
    EXPECT_EQ(text.find("error remove_device: mapping rollback failed with status: 500 Internal Server Error") !=
                  std::string::npos,
              second_write_back_fails)
        << text;
    EXPECT_TRUE(client->fetch_device({.device_id = device.id}));
  }
}

TEST_F(CloudDevices, ARemovalStopsAtARefusedMappingsDeleteOrWithoutPathsWritesNothingBack) {
  const DeviceData device = registered();
  answer_next("DELETE", "device_note_mappings", 403);
  EXPECT_EQ(client->remove_device({.device_id = device.id}).error().display(),
            "supabase: remove device: delete mappings failed: 403 Forbidden");
  // With its paths still stored the device must stay, so the second delete is not even sent.
  EXPECT_TRUE(requests_to("DELETE", "devices").empty());

  answer_next("DELETE", "devices", 409);
  test::LogCapture log;
  EXPECT_EQ(client->remove_device({.device_id = device.id}).error().display(),
            "supabase: remove device: delete device failed: 409 Conflict");
  // The device has no paths, so after the refused delete there is nothing to write back and
  // nothing to log.
  EXPECT_TRUE(requests_to("POST", "device_note_mappings").empty());
  EXPECT_EQ(log.text(), "");
}

TEST_F(CloudDevices, ANotePathIsReplacedAndARefusedInsertRestoresOnlyAPreviousOne) {
  const DeviceData device = registered();
  const std::string note = security::generate_uuid_v7();
  // A note without a path is a successful answer holding no value, not an error.
  EXPECT_EQ(client->fetch_note_path({.device_id = device.id, .note_id = note}).value(), std::nullopt);
  // Filters take the canonical ids, the row the ids as given.
  set_path(upper_case(device.id), note, "/old.md");
  // The delete comes before the insert even when no path was set, so replacing and setting for the
  // first time take the same way.
  EXPECT_EQ(requests_to("DELETE", "device_note_mappings").back().raw_query, "device_id=eq." + device.id + "&note_id=eq." + note);
  EXPECT_EQ(nlohmann::json::parse(requests_to("POST", "device_note_mappings").back().body),
            nlohmann::json(
                {{"device_id", upper_case(device.id)}, {"note_id", note}, {"local_path", "/old.md"}, {"user_id", user_id()}}));
  set_path(device.id, note, "/new.md");
  EXPECT_EQ(client->fetch_note_path({.device_id = device.id, .note_id = note}).value(), "/new.md");

  struct Case {
    std::string label;
    bool has_previous;
  };
  for (const Case& c : {Case{"with a previous path", true}, Case{"without one", false}}) {
    SCOPED_TRACE(c.label);
    // The note from above still has /new.md to go back to; a fresh id has nothing.
    const std::string target = c.has_previous ? note : security::generate_uuid_v7();
    const auto posts = requests_to("POST", "device_note_mappings").size();
    // Refuses the next POST alone. The delete before it has gone through by then, and the POST
    // that restores the old path is answered normally.
    answer_next("POST", "device_note_mappings", 409);
    test::LogCapture log;
    auto set = client->set_note_path({.device_id = device.id, .note_id = target, .local_path = "/refused.md"});
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error().display(), "supabase: set note path: insert failed: 409 Conflict");
    // Two POSTs are the refused insert and the restoring one. Without a previous path there is
    // just the refused one, and the note stays without a path.
    EXPECT_EQ(requests_to("POST", "device_note_mappings").size() - posts, c.has_previous ? 2u : 1u);
    EXPECT_EQ(client->fetch_note_path({.device_id = device.id, .note_id = target}).value(),
              c.has_previous ? std::optional<std::string>("/new.md") : std::nullopt);
    EXPECT_EQ(log.text(), c.has_previous ? "warning set_note_path: rolled back to previous path: /new.md\n" : "");
  }

  // A refused delete ends the call before the insert, with its own message.
  answer_next("DELETE", "device_note_mappings", 403);
  EXPECT_EQ(client->set_note_path({.device_id = device.id, .note_id = note, .local_path = "/x.md"}).error().display(),
            "supabase: set note path: delete existing mapping failed: 403 Forbidden");
  ASSERT_TRUE(client->remove_note_path({.device_id = device.id, .note_id = note}));
  // Removing a path that is already gone succeeds, so callers may repeat the call.
  ASSERT_TRUE(client->remove_note_path({.device_id = device.id, .note_id = note}));
  EXPECT_TRUE(client->fetch_device_mappings({.device_id = device.id})->empty());
  EXPECT_EQ(client->fetch_note_path({.device_id = "x", .note_id = note}).error().kind(), ErrorKind::Validation);
}

}  // namespace
}  // namespace mw::supabase

namespace mw::supabase {
namespace {

TEST_F(CloudDevices, TheNotesOnADeviceFollowItsPathsAndSkipWhatCannotBeRead) {
  const DeviceData device = registered();
  std::vector<std::string> ids;
  for (const char* name : {"first", "second", "third"}) {
    auto note = client->add_note({.directory_id = root(), .name = name});
    ASSERT_TRUE(note) << note.error().display();
    ids.push_back(note->id);
    set_path(device.id, note->id, std::string("/") + name + ".md");
  }
  // Uses EXPECT and value_or because the lambda returns a value: a failed fetch is recorded and
  // gives an empty list.
  auto names = [&]() {
    std::vector<std::string> out;
    auto notes = client->fetch_notes_on_device({.device_id = device.id});
    EXPECT_TRUE(notes) << notes.error().display();
    for (const auto& note : notes.value_or(std::vector<Note>{})) out.push_back(note.name);
    return out;
  };
  // The notes come back in the order in which their paths were set.
  EXPECT_EQ(names(), (std::vector<std::string>{"first", "second", "third"}));
  // The second read refused: that note is skipped, the third still read.
  emulator.journal().clear();
  // Each note is read with a GET of its own, so the second one is the read of "second". The call
  // as a whole still succeeds without it.
  emulator.add_fault({.method = "GET", .path = "/rest/v1/notes", .nth = 2, .status = 500});
  EXPECT_EQ(names(), (std::vector<std::string>{"first", "third"}));
  EXPECT_EQ(requests_to("GET", "notes").size(), 3u);
  // A removed note is left out.
  ASSERT_TRUE(client->remove_note({.note_id = ids[1]}));
  // Sets the path again after the removal, so the mapping is there for certain and the note is
  // missing because it was removed, not for want of a path.
  set_path(device.id, ids[1], "/second.md");
  EXPECT_EQ(names(), (std::vector<std::string>{"first", "third"}));
  // A device id that is well-formed but unknown gives an empty list and no error.
  EXPECT_TRUE(client->fetch_notes_on_device({.device_id = security::generate_uuid_v7()})->empty());
}

}  // namespace
}  // namespace mw::supabase
