// The kit gallery's settings screen as the application wires it, over a
// notebook in a temporary home and no cloud: the screen's controller goes
// with the page that asked for it, the application becoming active loads
// the account, and a file-name change is announced once as the
// application's display signal.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "desktop/app/settings_screen_gallery.hpp"
#include "desktop/views/settings/screen/settings_controller.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/support/fake_url_opener.hpp"

namespace mw::shell {
namespace {

using views::settings::SettingsController;

class SettingsScreenGalleryTest : public test::StateHome {
 protected:
  void SetUp() override { start_up(); }

  [[nodiscard]] std::unique_ptr<SettingsScreenGallery> gallery() {
    return std::make_unique<SettingsScreenGallery>(SettingsScreenGalleryParts{
        .state = *state_, .preferences = &preferences_, .announcements = signals_, .url_opener = opener_});
  }

  QSettings preferences_{QString::fromStdString((home() / "desktop.ini").string()), QSettings::IniFormat};
  AppSignals signals_;
  test::FakeUrlOpener opener_;
};

TEST_F(SettingsScreenGalleryTest, TheControllerGoesWithThePageThatAskedForIt) {
  auto host = gallery();
  auto page = std::make_unique<QObject>();
  QPointer<QObject> controller = host->newScreen(page.get());
  ASSERT_NE(qobject_cast<SettingsController*>(controller.data()), nullptr);
  page.reset();
  EXPECT_TRUE(controller.isNull());
}

TEST_F(SettingsScreenGalleryTest, BecomingActiveAgainLoadsTheAccount) {
  auto host = gallery();
  QObject page;
  auto* controller = qobject_cast<SettingsController*>(host->newScreen(&page));
  ASSERT_NE(controller, nullptr);
  ASSERT_FALSE(controller->has_loaded());
  // As the platform tells it: away, then back.
  emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_FALSE(controller->has_loaded());
  emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_TRUE(QTest::qWaitFor([controller] { return controller->has_loaded(); }, 30000));
}

TEST_F(SettingsScreenGalleryTest, AFileNameChangeIsAnnouncedOnceAndStored) {
  auto host = gallery();
  QObject page;
  auto* controller = qobject_cast<SettingsController*>(host->newScreen(&page));
  ASSERT_NE(controller, nullptr);
  QSignalSpy announced(&signals_, &AppSignals::noteDisplayPreferenceDidChange);
  controller->set_show_file_name(!controller->show_file_name());
  ASSERT_EQ(announced.count(), 1);
  EXPECT_TRUE(announced.at(0).at(0).toString().isEmpty()) << "no one note";
  QSettings reader(preferences_.fileName(), QSettings::IniFormat);
  EXPECT_EQ(reader.value("showFileName").toBool(), controller->show_file_name());
}

}  // namespace
}  // namespace mw::shell
