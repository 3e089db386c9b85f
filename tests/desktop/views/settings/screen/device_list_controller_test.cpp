// The device management screen over the settings screen and the fake
// device service: its three states, this machine's row, "Last seen" in
// American English against a clock moved by hand, and the removal with
// its confirmation and its error.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "desktop/views/settings/screen/device_list_controller.hpp"
#include "tests/desktop/views/settings/screen/settings_screen_fixture.hpp"

namespace mw::views::settings {
namespace device_list_tests {

using namespace std::chrono_literals;
using models::MarblewickErrorKind;
using test::device;
using test::error;
using test::finish;

// The base supplies the fake services, the clock and the settings screen; the helpers here turn
// rows and devices into plain id lists, so one comparison checks content, order and duplicates.
class DeviceListTest : public test::SettingsScreenFixture {
 protected:
  // The clock is read at the call, so a stamp stays fixed when the clock moves later. The cast
  // brings the clock's time to microseconds before the span is taken off.
  [[nodiscard]] models::Date ago(std::chrono::microseconds span) const {
    return std::chrono::time_point_cast<std::chrono::microseconds>(clock_.wall_now()) - span;
  }

  static std::vector<std::string> ids(const DeviceListController& list) {
    std::vector<std::string> listed;
    for (const QVariant& row : list.device_rows()) listed.push_back(row.toMap().value("id").toString().toStdString());
    return listed;
  }
  static std::vector<std::string> ids(const std::vector<models::Device>& devices) {
    std::vector<std::string> listed;
    for (const models::Device& listed_device : devices) listed.push_back(listed_device.id);
    return listed;
  }
};

TEST_F(DeviceListTest, LoadingUntilTheScreenHasLoadedThenEmptyOrTheList) {
  // The hold must come before load_data(), and so must the device: the fake copies its list when
  // fetch_devices is called, not when it is released. Finishing before the release would wait on a
  // call that cannot end.
  services_.hold("fetch_devices");
  services_.listed_devices = {device("d1", "Laptop")};
  auto settings = screen();
  DeviceListController list(*settings);
  EXPECT_EQ(list.display_state(), "loading");
  auto loading = settings->load_data();
  services_.release("fetch_devices");
  finish(std::move(loading));
  EXPECT_EQ(list.display_state(), "list");
  EXPECT_EQ(ids(list), (std::vector<std::string>{"d1"}));

  // A second load that answers with nothing gives "empty", not "loading": once loaded, an empty
  // list is a result of its own.
  services_.listed_devices.clear();
  finish(settings->load_data());
  EXPECT_EQ(list.display_state(), "empty");
  EXPECT_TRUE(list.device_rows().isEmpty());
}

// Devices passed in at construction count as loaded, so no fetch is needed. The device is
// forgotten on the settings screen, and the list's state follows without being told.
TEST_F(DeviceListTest, KnownDevicesListAtOnceAndTheLastOneGoneLeavesItEmpty) {
  auto settings = screen({.initial_devices = {device("d1", "Laptop")}});
  DeviceListController list(*settings);
  EXPECT_EQ(list.display_state(), "list");
  settings->forget_device("d1");
  EXPECT_EQ(list.display_state(), "empty");
}

TEST_F(DeviceListTest, OnlyTheRowWithThisMachinesExactIdIsThisDeviceAndOffersNoRemoval) {
  auto settings = screen({.initial_devices = {device("D2", "Look-alike", "linux"), device("d2", "This One", "linux"),
                                              device("d3", "Phone", "iOS")}});
  DeviceListController list(*settings);
  // Rows are read afresh on each call, so the same controller can be checked again after this
  // machine's id changes.
  const auto marks = [&list] {
    std::vector<std::pair<bool, bool>> listed;
    for (const QVariant& row : list.device_rows()) {
      const QVariantMap map = row.toMap();
      listed.emplace_back(map.value("isCurrent").toBool(), map.value("canRemove").toBool());
    }
    return listed;
  };
  services_.this_device_id = "d2";
  EXPECT_EQ(marks(), (std::vector<std::pair<bool, bool>>{{false, true}, {true, false}, {false, true}}));
  // A request for this machine's own device is refused at the start: no alert opens and no device
  // is remembered for a later confirmation.
  list.requestRemove("d2");
  EXPECT_FALSE(list.show_remove_alert());
  EXPECT_FALSE(list.has_device_to_remove());

  // Without a known id no row is marked as this device, so all three can be removed, "d2"
  // included.
  services_.this_device_id.reset();
  EXPECT_EQ(marks(), (std::vector<std::pair<bool, bool>>{{false, true}, {false, true}, {false, true}}));

  const QVariantMap phone = list.device_rows().at(2).toMap();
  EXPECT_EQ(phone.value("symbol").toString(), "iphone");
  EXPECT_EQ(phone.value("removeLabel").toString(), "Remove device Phone");
}

TEST_F(DeviceListTest, LastSeenIsWrittenRelativeToTheClockWithNamedDays) {
  // Moved before the stamps are made, since ago() counts back from the clock's present time. Three
  // hours back then still falls on the same day, while 24 hours back falls on the day before.
  clock_.advance(12h);
  auto settings =
      screen({.initial_devices = {device("d1", "Laptop", "linux", ago(24h)), device("d2", "Phone", "ios", ago(3h)),
                                  device("d3", "Tablet", "linux", std::nullopt)}});
  DeviceListController list(*settings);
  std::vector<QString> seen;
  for (const QVariant& row : list.device_rows()) seen.push_back(row.toMap().value("lastSeen").toString());
  EXPECT_EQ(seen, (std::vector<QString>{"Last seen yesterday", "Last seen 3 hours ago", "Last seen unknown"}));

  // Read again a day later, the phone's three hours are yesterday.
  clock_.advance(24h);
  // The stamp is now 3 + 24 = 27 hours old. Nothing was reloaded, so the wording is worked out
  // when the rows are read.
  EXPECT_EQ(list.device_rows().at(1).toMap().value("lastSeen").toString(), "Last seen yesterday");
}

TEST_F(DeviceListTest, CancelClearsTheChosenDeviceAndItsMessage) {
  auto settings = screen({.initial_devices = {device("d1", "Laptop"), device("d3", "Old Phone", "ios")}});
  DeviceListController list(*settings);
  EXPECT_EQ(list.remove_alert_message(), QString());
  list.requestRemove("d3");
  EXPECT_TRUE(list.show_remove_alert());
  EXPECT_EQ(list.remove_alert_message(), QStringLiteral("Remove \"Old Phone\" from your account?"));
  list.cancelRemove();
  EXPECT_FALSE(list.show_remove_alert());
  EXPECT_FALSE(list.has_device_to_remove());
  EXPECT_EQ(list.remove_alert_message(), QString());
  // "Remove" without a chosen device does nothing.
  list.confirmRemove();
  // No recorded call means neither the cancelled request nor the empty confirmation reached the
  // service.
  EXPECT_TRUE(services_.calls.empty());
  EXPECT_EQ(settings->device_count(), 2);
}

// "d3" is held twice, so d1, d3, d2, d3 must become d1, d2 after a single delete_device call. No
// fetch is recorded either: the screens drop the entries themselves rather than loading the list
// again.
TEST_F(DeviceListTest, ARemovalDropsEveryEntryWithItsIdFromBothScreensKeepingTheOrder) {
  const std::vector<models::Device> held{device("d1", "Laptop"), device("d3", "Old Phone", "ios"),
                                         device("d2", "Desktop"), device("d3", "Old Phone", "ios")};
  services_.listed_devices = held;
  auto settings = screen({.initial_devices = held});
  DeviceListController list(*settings);
  list.requestRemove("d3");
  // With no hold set, the removal has run to its end by the time this returns, so the checks can
  // follow directly.
  list.confirmRemove();
  EXPECT_FALSE(list.show_remove_alert());
  EXPECT_EQ(services_.calls, (std::vector<std::string>{"delete_device"}));
  EXPECT_EQ(ids(settings->devices()), (std::vector<std::string>{"d1", "d2"}));
  EXPECT_EQ(ids(list), (std::vector<std::string>{"d1", "d2"}));
  EXPECT_EQ(ids(services_.listed_devices), (std::vector<std::string>{"d1", "d2"}));
  EXPECT_FALSE(list.show_device_remove_error());
}

TEST_F(DeviceListTest, AFailedRemovalShowsTheKitsSentenceAndKeepsTheDevice) {
  auto settings = screen({.initial_devices = {device("d1", "Laptop"), device("d3", "Old Phone", "ios")}});
  DeviceListController list(*settings);
  // Before any failure the message is already the general sentence; a specific error replaces it
  // below.
  EXPECT_EQ(list.device_remove_error_message(), QStringLiteral("Failed to remove device."));
  services_.fail_next("delete_device", error(MarblewickErrorKind::permissionDenied, "row-level security"));
  // Called directly rather than through the alert, because it returns a task the test can finish.
  // The service's own text, "row-level security", must not reach the user: the sentence is chosen
  // from the error's kind.
  finish(list.remove_device(settings->devices().at(1)));
  EXPECT_TRUE(list.show_device_remove_error());
  EXPECT_EQ(list.device_remove_error_message(), QStringLiteral("You don't have permission to perform this action."));
  EXPECT_EQ(ids(settings->devices()), (std::vector<std::string>{"d1", "d3"}));
}

TEST_F(DeviceListTest, ARemovalThatEndsAfterTheListWasLeftStillReachesTheSettingsScreen) {
  auto settings = screen({.initial_devices = {device("d1", "Laptop"), device("d3", "Old Phone", "ios")}});
  services_.hold("delete_device");
  auto list = std::make_unique<DeviceListController>(*settings);
  list->requestRemove("d3");
  list->confirmRemove();
  // The list is destroyed while its deletion is still held. When the release resumes the call, the
  // result must reach the settings screen, which outlives the list, without touching the list
  // itself.
  list.reset();
  services_.release("delete_device");
  EXPECT_EQ(ids(settings->devices()), (std::vector<std::string>{"d1"}));
}

// The page becomes the new list's parent and so deletes it. As the page is declared after the
// screen, it is destroyed first, taking its list away before the screen that list reads from.
TEST_F(DeviceListTest, TheScreenMakesEachDeviceListForThePageThatAsks) {
  auto settings = screen({.initial_devices = {device("d1", "Laptop")}});
  QObject page;
  QObject* made = settings->newDeviceList(&page);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->parent(), &page);
  EXPECT_EQ(made->property("displayState").toString(), "list");
  // The first list is still alive here, so a different address proves that a new one was made
  // rather than the old one handed out again.
  EXPECT_NE(settings->newDeviceList(nullptr), made);
}

}  // namespace device_list_tests
}  // namespace mw::views::settings
