// The settings screen over the application's real account services with
// no cloud client configured: each service's refusal reaches the user as
// the screen words it, and the bug report sheet shows the error's own
// description, "marblewick has not been initialized".

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/daemon/daemon_token_storage.hpp"
#include "desktop/services/auth_service.hpp"
#include "desktop/services/client_manager.hpp"
#include "desktop/services/feedback_service.hpp"
#include "desktop/services/network_worker.hpp"
#include "desktop/views/settings/screen/device_list_controller.hpp"
#include "desktop/views/settings/screen/settings_services.hpp"
#include "tests/desktop/views/settings/screen/settings_screen_fixture.hpp"
#include "tests/support/manual_sleeper.hpp"

namespace mw::views::settings {
namespace settings_services_tests {

using test::device;
using test::finish;

constexpr const char* still_loading = "The app is still loading. Please wait a moment and try again.";

class UnconfiguredServicesTest : public test::SettingsScreenFixture {
 protected:
  std::unique_ptr<SettingsController> real_screen(SettingsScreenInputs inputs = {}) {
    SettingsScreenParts fakes = parts();
    return std::make_unique<SettingsController>(
        SettingsScreenParts{.sync = sync_,
                            .auth = real_,
                            .devices = real_,
                            .feedback = real_,
                            .store = fakes.store,
                            .themes = themes_,
                            .announce_display_change = fakes.announce_display_change,
                            .url_opener = opener_,
                            .product_site = product_site_,
                            .dates = fakes.dates,
                            .on_sign_out = fakes.on_sign_out},
        std::move(inputs));
  }

  test::ManualSleeper sleeper_{clock_};
  services::NetworkWorker worker_;
  services::SupabaseClientManager manager_{
      std::make_unique<DaemonTokenStorage>(nullptr, dir_.path()),
      services::ManagerSeams{.clock = &clock_, .sleeper = &sleeper_, .worker = &worker_}};
  services::AuthService auth_{manager_};
  services::FeedbackService feedback_{manager_};
  // No device service: the application has none without the cloud.
  CloudSettingsServices real_{&auth_, nullptr, &feedback_};
};

TEST_F(UnconfiguredServicesTest, TheServicesKnowNoUserNoDeviceAndRefuseEveryCall) {
  EXPECT_FALSE(finish(real_.current_user()));
  EXPECT_FALSE(real_.current_device_id());
  const auto kind_of = [](const state::ProviderResult<void>& result) {
    return result ? std::string("ok") : std::string(models::case_name(result.error().kind));
  };
  EXPECT_EQ(kind_of(finish(real_.sign_out())), "notInitialized");
  EXPECT_EQ(kind_of(finish(real_.delete_device("d1"))), "notInitialized");
  EXPECT_EQ(kind_of(finish(real_.send_bug_report("ada@example.com", "Crash", "It stopped.", std::nullopt))),
            "notInitialized");
  auto listed = finish(real_.fetch_devices());
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().kind, models::MarblewickErrorKind::notInitialized);
  // The machine's description needs no cloud.
  EXPECT_NE(real_.device_information().find("Platform: Linux"), std::string::npos);
}

TEST_F(UnconfiguredServicesTest, TheScreenWordsEachRefusalAndTheSheetShowsItsDescription) {
  auto settings = real_screen();
  finish(settings->load_data());
  EXPECT_TRUE(settings->show_load_error_alert());
  EXPECT_EQ(settings->load_error_message(), QString::fromUtf8(still_loading));
  EXPECT_FALSE(settings->has_user_email());

  settings->set_show_load_error_alert(false);
  finish(settings->sign_out());
  EXPECT_TRUE(settings->show_load_error_alert());
  EXPECT_EQ(settings->load_error_message(), QString::fromUtf8(still_loading));
  EXPECT_EQ(signed_out_, 0);

  settings->set_show_bug_report(true);
  kit::BugReportSheetModel* sheet = settings->bug_report_model();
  ASSERT_NE(sheet, nullptr);
  EXPECT_NE(sheet->preview().indexOf(QStringLiteral("Platform: Linux")), -1);
  sheet->set_email("ada@example.com");
  sheet->set_subject("Crash");
  sheet->set_description("It stopped.");
  finish(sheet->send_report());
  EXPECT_EQ(sheet->error_message(), QStringLiteral("marblewick has not been initialized"));
  EXPECT_TRUE(settings->show_bug_report());
}

TEST_F(UnconfiguredServicesTest, ARemovalWithoutACloudClientKeepsTheDevice) {
  auto settings = real_screen({.initial_devices = {device("d1", "Laptop"), device("d2", "Phone", "ios")}});
  DeviceListController list(*settings);
  list.requestRemove("d2");
  list.confirmRemove();
  EXPECT_TRUE(list.show_device_remove_error());
  EXPECT_EQ(list.device_remove_error_message(), QString::fromUtf8(still_loading));
  EXPECT_EQ(settings->device_count(), 2);
}

}  // namespace settings_services_tests
}  // namespace mw::views::settings
