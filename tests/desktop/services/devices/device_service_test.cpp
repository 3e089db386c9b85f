/*
 * Drives DeviceService against an emulated cloud and checks both sides of a call: the result
 * handed back, and the requests and rows the emulator recorded. Calls are asynchronous, and `wait`
 * blocks until a result is there. Most tests register this machine early, because the current
 * device id decides what later calls may send. Tests that need a second machine build another
 * DeviceService over that machine's own manager and core, while both talk to the same emulator.
 * Time moves only by `advance`, which is what makes stamps and the order of devices predictable.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "desktop/services/auth_service.hpp"
#include "desktop/services/date_formatting.hpp"
#include "desktop/services/device_service.hpp"
#include "tests/desktop/services/core_homes.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::services {
namespace {

using namespace std::chrono_literals;
using Kind = models::MarblewickErrorKind;

constexpr std::string_view devices_path = "/rest/v1/devices";
constexpr std::string_view mappings_path = "/rest/v1/device_note_mappings";
constexpr std::string_view note_a = "0190d3a4-7777-7000-8000-00000000000a";
constexpr std::string_view note_b = "0190d3a4-7777-7000-8000-00000000000b";
// Well formed as a UUID but given to no row, so it passes a check of the id's form and then simply
// matches nothing.
constexpr std::string_view nobody = "0190d3a4-7777-7000-8000-000000000fff";

using test_support::wait;

// The result is tested first because error() may be read only on a failure. An assertion such as
// `removed_mine && *removed_mine` can also fail on a successful result that holds false; the text
// is then "succeeded".
template <class T>
std::string cloud_failure_text(const CloudResult<T>& result) {
  return result ? std::string("succeeded") : result.error().full_description;
}

// Adds one DeviceService for this machine to the shared fixture, with helpers that look at the
// emulator directly instead of trusting the service's own answers.
class DeviceServiceTest : public test_support::CoreHomesTest {
 protected:
  // Built on first use and kept, so that successive calls in a test go through the same object and
  // the current device id carries over between them.
  DeviceService& devices() {
    if (!devices_) devices_.emplace(*manager_, home().core);
    return *devices_;
  }
  // This machine registered as "workstation".
  models::Device registered() {
    auto device = wait(devices().register_device("workstation"));
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which compiles only in a
    // void function. After a failed registration the caller gets a default Device and runs on with
    // the failure recorded.
    EXPECT_TRUE(device) << cloud_failure_text(device);
    return device ? *device : models::Device{};
  }
  // The other machine, registered under the same host name.
  models::Device other_registered(DeviceService& service) {
    auto device = wait(service.register_device("workstation"));
    EXPECT_TRUE(device) << cloud_failure_text(device);
    return device ? *device : models::Device{};
  }
  // Reads the emulator's table, not the service. An id without a row gives null JSON, which is how
  // tests tell that a row has gone.
  nlohmann::json device_row(const std::string& id) {
    for (auto& row : emulator_.rows("devices")) {
      if (row["id"] == id) return row;
    }
    return nullptr;
  }
  // Counts over the whole test so far. To show that a call sent nothing, take the count before it
  // and compare afterwards.
  std::size_t sent(std::string_view method, std::string_view path) { return requests_to(method, path).size(); }

  // Stays empty in a test that never calls devices(), such as the one that builds its own service
  // over an unconfigured manager.
  std::optional<DeviceService> devices_;
};

TEST_F(DeviceServiceTest, ThisMachineIsTheDeviceTheCoreRegisters) {
  const models::Device device = registered();
  EXPECT_EQ(device.platform, "linux");
  // Only the prefix is compared: the stored name is the host name, a dash and a further part that
  // this test leaves open.
  EXPECT_TRUE(device.name.starts_with("workstation-")) << device.name;
  EXPECT_EQ(devices().current_device_id(), device.id);
  // The id the core stamps on what it pushes.
  auto cores = wait(home().core.sync_device_to_cloud());
  ASSERT_TRUE(cores) << cores.error().description();
  EXPECT_EQ(cores->id, device.id);

  // Registering again is the same row, not a second one.
  EXPECT_EQ(registered().id, device.id);
  EXPECT_EQ(emulator_.rows("devices").size(), 1U);
  // The row carries the fixture's user id although register_device was given nothing but a host
  // name.
  EXPECT_EQ(device_row(device.id)["user_id"], user_id_);
}

TEST_F(DeviceServiceTest, ASecondMachineWithTheSameHostNameIsASecondDevice) {
  const models::Device mine = registered();
  // Puts a minute between the two registrations. With equal last_seen stamps the newest-first
  // order checked below would be undecided.
  advance(60s);
  auto& other = other_machine();
  // A separate manager and core keep this machine's current id apart from the one devices()
  // reports.
  DeviceService theirs(*other.manager, other.home->core);
  const models::Device their_device = other_registered(theirs);
  EXPECT_NE(their_device.id, mine.id);
  EXPECT_EQ(theirs.current_device_id(), their_device.id);
  EXPECT_EQ(devices().current_device_id(), mine.id);

  // Both services must get the same two rows in the same order; which machine asks makes no
  // difference.
  for (auto* service : {&devices(), &theirs}) {
    auto listed = wait(service->get_devices());
    ASSERT_TRUE(listed) << cloud_failure_text(listed);
    ASSERT_EQ(listed->size(), 2U);
    // The most recently seen first.
    EXPECT_EQ((*listed)[0].id, their_device.id);
    EXPECT_EQ((*listed)[1].id, mine.id);
    for (const auto& device : *listed) {
      EXPECT_EQ(device.platform, "linux");
      // Both times are optionals, and an empty one would mean that the text in the row could not
      // be read as a time.
      EXPECT_TRUE(device.last_seen && device.created_at) << device.id;
    }
  }
  // The sorting is asked of the server, not done afterwards. PostgreSQL puts nulls first in a
  // descending order unless told otherwise, so without nullslast devices with no last_seen would
  // head the list.
  const auto lists = requests_to("GET", devices_path);
  ASSERT_FALSE(lists.empty());
  EXPECT_NE(lists.back().raw_query.find("order=last_seen.desc.nullslast"), std::string::npos)
      << lists.back().raw_query;
}

TEST_F(DeviceServiceTest, UnreadableTimesAreUnknownAndUnreadableRowsFailTheList) {
  // The fields common to the rows below, without braces, so that each body can add its own time
  // fields and close the object itself.
  const std::string row_base = R"("id":"0190d3a4-7777-7000-8000-000000000001","name":"desk","platform":"linux")";
  // The fault answers one GET with this body in place of the emulator's own rows, which is why the
  // loop further down adds a new one for each body.
  emulator_.add_fault({.method = "GET",
                       .path = std::string(devices_path),
                       .nth = 1,
                       .status = 200,
                       .headers = {{"Content-Type", "application/json"}},
                       .body = "[{" + row_base + R"(,"last_seen":"soon","created_at":"2024-03-05T10:00:00Z","push_token":null}])"});
  auto listed = wait(devices().get_devices());
  ASSERT_TRUE(listed) << cloud_failure_text(listed);
  ASSERT_EQ(listed->size(), 1U);
  // A text that is no time costs only its own field: "soon" leaves last_seen empty, while
  // created_at in the same row is still read.
  EXPECT_FALSE((*listed)[0].last_seen) << "never made into now";
  EXPECT_TRUE((*listed)[0].created_at);

  // A row without a platform, or with a time that is no text, reads as no list at all.
  const std::vector<std::string> unreadable = {
      R"([{"id":"x","name":"desk","last_seen":"2024-03-05T10:00:00Z","created_at":"2024-03-05T10:00:00Z"}])",
      "[{" + row_base + R"(,"last_seen":5,"created_at":"2024-03-05T10:00:00Z"}])"};
  // A wrong JSON type is treated more strictly than a wrong text: "soon" above gave an empty time,
  // whereas the number 5 here fails the whole list.
  for (const std::string& body : unreadable) {
    emulator_.add_fault({.method = "GET",
                         .path = std::string(devices_path),
                         .nth = 1,
                         .status = 200,
                         .headers = {{"Content-Type", "application/json"}},
                         .body = body});
    auto refused = wait(devices().get_devices());
    ASSERT_FALSE(refused) << body;
    EXPECT_NE(refused.error().localized_description.find("unreadable device rows"), std::string::npos)
        << refused.error().localized_description;
  }
}

TEST_F(DeviceServiceTest, OneDeviceIsExactlyOneRowAndTheCurrentOneNeedsAnId) {
  auto none = wait(devices().get_current_device());
  ASSERT_TRUE(none) << cloud_failure_text(none);
  // There are two layers here: the outer result succeeded and the inner optional is empty. Having
  // no current device is an answer, not an error.
  EXPECT_FALSE(*none);
  EXPECT_EQ(sent("GET", devices_path), 0U) << "nothing to ask without a current device";

  // Asking for a particular id is different: when no row matches, the call fails with notFound and
  // a message that repeats the id.
  auto missing = wait(devices().get_device(std::string(nobody)));
  ASSERT_FALSE(missing);
  ASSERT_TRUE(missing.error().app_error);
  EXPECT_EQ(*missing.error().app_error,
            (models::MarblewickError{Kind::notFound, "Device with ID '" + std::string(nobody) + "' not found"}));

  // An id that is no UUID never reaches the query.
  const std::size_t before = sent("GET", devices_path);
  // Placed in a query string as it is, the `&` would begin a second filter on user_id. The
  // unchanged count shows that the id is turned down before a request is built.
  EXPECT_FALSE(wait(devices().get_device("x&user_id=neq.0")));
  EXPECT_EQ(sent("GET", devices_path), before);

  const models::Device device = registered();
  auto current = wait(devices().get_current_device());
  ASSERT_TRUE(current && *current) << cloud_failure_text(current);
  EXPECT_EQ((*current)->id, device.id);
}

TEST_F(DeviceServiceTest, TouchingStampsThisMachineOnlyOnceRegistered) {
  // There is no row to stamp until this machine has an id, so the call fails locally and no PATCH
  // goes out.
  auto early = wait(devices().touch_device());
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().to_error().kind, Kind::notInitialized);
  EXPECT_EQ(sent("PATCH", devices_path), 0U);

  const models::Device device = registered();
  const auto seen_before = device_row(device.id)["last_seen"];
  // Moves the clock an hour on, so that the new stamp must differ from the one written at
  // registration.
  advance(3600s);
  ASSERT_TRUE(wait(devices().touch_device()));
  const auto patches = requests_to("PATCH", devices_path);
  // The count covers the whole test, so it also shows that registering sends no PATCH.
  ASSERT_EQ(patches.size(), 1U);
  // The expected text comes from the same clock through the same formatter, so exact equality
  // holds with no tolerance for elapsed time.
  EXPECT_EQ(nlohmann::json::parse(patches[0].body)["last_seen"], date_formatting::now_string(clock_));
  EXPECT_NE(device_row(device.id)["last_seen"], seen_before);
}

TEST_F(DeviceServiceTest, DeregisteringForgetsThisMachineOnlyWhenItsRowWent) {
  const models::Device mine = registered();
  auto& other = other_machine();
  DeviceService theirs(*other.manager, other.home->core);
  const models::Device their_device = other_registered(theirs);

  // Another device's row goes; this machine is still this machine.
  auto removed_theirs = wait(devices().deregister_device(their_device.id));
  ASSERT_TRUE(removed_theirs) << cloud_failure_text(removed_theirs);
  // The boolean tells whether a row was removed, apart from whether the call succeeded. Both have
  // to be checked.
  EXPECT_TRUE(*removed_theirs);
  EXPECT_EQ(devices().current_device_id(), mine.id);
  // A false answer keeps it too.
  auto nothing = wait(devices().deregister_device(std::string(nobody)));
  ASSERT_TRUE(nothing) << cloud_failure_text(nothing);
  EXPECT_FALSE(*nothing);
  EXPECT_EQ(devices().current_device_id(), mine.id);
  const auto calls = requests_to("POST", "/rest/v1/rpc/deregister_device");
  ASSERT_FALSE(calls.empty());
  // Comparing the whole parsed object shows that the id is the only argument sent, and that the
  // last call was the one for `nobody`.
  EXPECT_EQ(nlohmann::json::parse(calls.back().body), nlohmann::json({{"p_device_id", std::string(nobody)}}));

  auto removed_mine = wait(devices().deregister_current_device());
  ASSERT_TRUE(removed_mine && *removed_mine) << cloud_failure_text(removed_mine);
  // Both halves have to go together: the id held on this machine and the row in the cloud.
  EXPECT_FALSE(devices().current_device_id());
  EXPECT_TRUE(device_row(mine.id).is_null());
  // Earlier calls already used this endpoint, so the count is compared with its value here and not
  // with zero.
  const std::size_t before = sent("POST", "/rest/v1/rpc/deregister_device");
  auto again = wait(devices().deregister_current_device());
  ASSERT_TRUE(again) << cloud_failure_text(again);
  EXPECT_FALSE(*again);
  EXPECT_EQ(sent("POST", "/rest/v1/rpc/deregister_device"), before) << "nothing sent without a current device";
}

TEST_F(DeviceServiceTest, RemovingOrDeregisteringByInfoAffectsTheCurrentIdAsItShould) {
  const models::Device mine = registered();
  // By platform and name: the row goes, the id stays as it was.
  auto by_info = wait(devices().deregister_device_by_info("linux", mine.name));
  ASSERT_TRUE(by_info && *by_info) << cloud_failure_text(by_info);
  // The row removed was this machine's own, yet the id stays current, unlike after the removal by
  // id further down.
  EXPECT_EQ(devices().current_device_id(), mine.id);
  EXPECT_TRUE(emulator_.rows("devices").empty());

  // The row is gone by now, so a new registration is needed before removal by id can be tried.
  const models::Device again = registered();
  // Success here does not mean that a row was deleted; deregister_device answers false for the
  // same id. Since it is not the current id, the current one is kept.
  ASSERT_TRUE(wait(devices().remove_device(std::string(nobody)))) << "a row that is not there";
  EXPECT_EQ(devices().current_device_id(), again.id);
  ASSERT_TRUE(wait(devices().remove_device(again.id)));
  EXPECT_FALSE(devices().current_device_id());
  EXPECT_TRUE(emulator_.rows("devices").empty());
}

TEST_F(DeviceServiceTest, OnlyThisMachinesPushTokenIsStored) {
  auto& other = other_machine();
  DeviceService theirs(*other.manager, other.home->core);
  const models::Device their_device = other_registered(theirs);
  // Before this machine is known, the token goes to the device named.
  ASSERT_TRUE(wait(devices().update_device_push_token(their_device.id, "early-token")));
  EXPECT_EQ(device_row(their_device.id)["push_token"], "early-token");

  const models::Device mine = registered();
  {
    // Capturing inside this block ties the log text to the rejected call alone.
    test::LogCapture log;
    const std::size_t before = sent("PATCH", devices_path);
    // The rejected update still reports success. Only the log entry and the missing PATCH tell it
    // apart from one that was stored.
    ASSERT_TRUE(wait(devices().update_device_push_token(their_device.id, "stolen-token")));
    EXPECT_EQ(sent("PATCH", devices_path), before) << "nothing sent for another device";
    EXPECT_TRUE(log.has("error Rejecting push token update for non-current device " + their_device.id))
        << log.text();
  }
  EXPECT_EQ(device_row(their_device.id)["push_token"], "early-token");

  ASSERT_TRUE(wait(devices().update_device_push_token(mine.id, "my-token")));
  EXPECT_EQ(device_row(mine.id)["push_token"], "my-token");
  const auto seen = device_row(mine.id)["last_seen"];
  // If clearing the token also stamped last_seen, the minute passed here would show up in the
  // comparison at the end.
  advance(60s);
  ASSERT_TRUE(wait(devices().clear_device_push_token(mine.id)));
  const auto patches = requests_to("PATCH", devices_path);
  ASSERT_FALSE(patches.empty());
  // The null has to be written out: a PATCH leaves columns it does not name as they were, so
  // omitting the key would keep the old token.
  EXPECT_EQ(patches.back().body, R"({"push_token":null})");
  EXPECT_TRUE(device_row(mine.id)["push_token"].is_null());
  EXPECT_EQ(device_row(mine.id)["last_seen"], seen);
}

TEST_F(DeviceServiceTest, NotePathsAreThisMachinesOnly) {
  // A mapping belongs to a device and a note together, so without a registered device there is
  // nothing to file the path under.
  auto early = wait(devices().set_note_path(std::string(note_a), "/notes/a.md"));
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().to_error().kind, Kind::notInitialized);
  EXPECT_EQ(sent("POST", mappings_path), 0U);

  const models::Device mine = registered();
  ASSERT_TRUE(wait(devices().set_note_path(std::string(note_a), "/notes/a.md")));
  advance(60s);
  ASSERT_TRUE(wait(devices().set_note_path(std::string(note_a), "/notes/moved/a.md")));
  ASSERT_TRUE(wait(devices().set_note_path(std::string(note_b), "/notes/b.md")));
  const auto rows = emulator_.rows("device_note_mappings");
  // Three saves leave two rows, because the second save for note_a replaced its path instead of
  // adding a row.
  ASSERT_EQ(rows.size(), 2U) << "one row per device and note";

  auto path = wait(devices().get_note_path(std::string(note_a)));
  ASSERT_TRUE(path) << cloud_failure_text(path);
  EXPECT_EQ(*path, "/notes/moved/a.md");
  auto mappings = wait(devices().get_device_mappings());
  ASSERT_TRUE(mappings) << cloud_failure_text(mappings);
  ASSERT_EQ(mappings->size(), 2U);
  for (const auto& mapping : *mappings) {
    EXPECT_EQ(mapping.device_id, mine.id);
    if (mapping.note_id == note_a) {
      // The stored time keeps milliseconds, so the clock is floored to match. A minute passed
      // between the two saves of note_a, so equality also shows that moving the note renewed the
      // time.
      EXPECT_EQ(mapping.last_synced, std::chrono::floor<std::chrono::milliseconds>(clock_.wall_now()));
    }
  }

  ASSERT_TRUE(wait(devices().remove_note_path(std::string(note_a))));
  auto gone = wait(devices().get_note_path(std::string(note_a)));
  ASSERT_TRUE(gone) << cloud_failure_text(gone);
  // A path that was removed and one that never existed look the same to the caller: success with
  // an empty optional.
  EXPECT_FALSE(*gone);
  auto never = wait(devices().get_note_path(std::string(nobody)));
  ASSERT_TRUE(never) << cloud_failure_text(never);
  EXPECT_FALSE(*never);

  // Any device's paths can be cleared, this machine's included.
  auto cleared = wait(devices().clear_device_mappings(mine.id));
  ASSERT_TRUE(cleared) << cloud_failure_text(cleared);
  // The number of rows removed: note_a's mapping had already gone, which leaves note_b's.
  EXPECT_EQ(*cleared, 1);
  EXPECT_TRUE(emulator_.rows("device_note_mappings").empty());
}

TEST_F(DeviceServiceTest, OrphanedDevicesAreAskedForByAWholeNumberOfDays) {
  const models::Device mine = registered();
  // Forty days is past the limit of 30 asked for below, and as nothing else moves the clock,
  // days_inactive comes out as exactly 40.
  advance(std::chrono::hours(24 * 40));
  auto orphaned = wait(devices().get_orphaned_devices(30));
  ASSERT_TRUE(orphaned) << cloud_failure_text(orphaned);
  ASSERT_EQ(orphaned->size(), 1U);
  EXPECT_EQ((*orphaned)[0].device_id, mine.id);
  EXPECT_EQ((*orphaned)[0].device_name, mine.name);
  EXPECT_EQ((*orphaned)[0].platform, "linux");
  EXPECT_EQ((*orphaned)[0].days_inactive, 40);
  EXPECT_TRUE((*orphaned)[0].last_active_at);
  const auto calls = requests_to("POST", "/rest/v1/rpc/get_orphaned_devices");
  ASSERT_EQ(calls.size(), 1U);
  // Compared as text, so the count must go out as a bare integer, neither quoted nor written as
  // 30.0.
  EXPECT_EQ(calls[0].body, R"({"p_days_inactive":30})");

  // A count of days that comes back as text fails the call.
  emulator_.add_fault({.method = "POST",
                       .path = "/rest/v1/rpc/get_orphaned_devices",
                       .nth = 1,
                       .status = 200,
                       .headers = {{"Content-Type", "application/json"}},
                       .body = R"([{"device_id":"d","device_name":"n","platform":"linux",)"
                               R"("last_active_at":"2024-03-05T10:00:00Z","days_inactive":"40"}])"});
  EXPECT_FALSE(wait(devices().get_orphaned_devices(30)));
}

TEST_F(DeviceServiceTest, SigningOutDeregistersThisMachineFirst) {
  const models::Device mine = registered();
  // Signing out reaches the devices through this pointer. The row is the user's, so its removal
  // has to go out while the session still exists.
  AuthService auth(*manager_, &devices());
  ASSERT_TRUE(wait(auth.sign_out()));
  EXPECT_TRUE(device_row(mine.id).is_null());
  EXPECT_FALSE(devices().current_device_id());
  EXPECT_FALSE(auth.is_authenticated());
}

TEST_F(DeviceServiceTest, NothingIsSentWithoutAConfiguredClient) {
  // This manager is used just as constructed, with no configuring step, so it has no client to
  // send with. It shares the fixture's clock, sleeper and worker.
  SupabaseClientManager unconfigured(std::make_unique<DaemonTokenStorage>(nullptr, dir_.path()),
                                     ManagerSeams{.clock = &clock_, .sleeper = &sleeper_, .worker = &worker_});
  DeviceService service(unconfigured, home().core);
  // The fixture may have sent requests of its own already, so the total is compared with its value
  // at this point.
  const std::size_t before = emulator_.journal().requests().size();
  auto registration = wait(service.register_device("workstation"));
  ASSERT_FALSE(registration);
  EXPECT_EQ(registration.error().to_error().kind, Kind::notInitialized);
  auto listed = wait(service.get_devices());
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().to_error().kind, Kind::notInitialized);
  // This call names its device, so it needs no current one; notInitialized can therefore only come
  // from the missing client.
  auto cleared = wait(service.clear_device_mappings(std::string(nobody)));
  ASSERT_FALSE(cleared);
  EXPECT_EQ(cleared.error().to_error().kind, Kind::notInitialized);
  EXPECT_EQ(emulator_.journal().requests().size(), before);
  EXPECT_FALSE(service.current_device_id());
}

}  // namespace
}  // namespace mw::services
