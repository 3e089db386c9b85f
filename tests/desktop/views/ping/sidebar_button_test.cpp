// The sidebar's "Pings" button: the badge up to 99, then "99+", and the
// accessible text with the full count.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <string>

#include "desktop/views/windows/ping/sidebar_button.hpp"

namespace mw::test {
namespace sidebar_button_tests {

using views::ping::PingSidebarButton;

// Feeds counts to the sidebar button and checks the badge, the accessible text, the click action
// and the change signal, with no manager or service behind it.
TEST(PingSidebarButton, TheBadgeStopsAt99AndTheAccessibleTextCarriesTheFullCount) {
  struct Case {
    int count;
    bool badge;
    std::string badge_text;
    std::string accessible;
  };
  for (const auto& c : {Case{0, false, "", "Pings"}, Case{1, true, "1", "Pings, 1 pending"},
                        Case{99, true, "99", "Pings, 99 pending"}, Case{100, true, "99+", "Pings, 100 pending"},
                        Case{250, true, "99+", "Pings, 250 pending"}, Case{1000, true, "99+", "Pings, 1000 pending"}}) {
    // A new button for each case, so no count carries over; 99 and 100 sit on either side of the
    // cut-off.
    PingSidebarButton button({});
    button.set_pending_count(c.count);
    EXPECT_EQ(button.badge_visible(), c.badge) << c.count;
    EXPECT_EQ(button.badge_text().toStdString(), c.badge_text) << c.count;
    EXPECT_EQ(button.accessible_text().toStdString(), c.accessible) << c.count;
  }
}

TEST(PingSidebarButton, AClickCallsTheActionOnceAndACountChangeIsAnnounced) {
  int opened = 0;
  PingSidebarButton button([&opened] { ++opened; });
  EXPECT_EQ(button.label(), "Pings");
  button.click();
  EXPECT_EQ(opened, 1);

  QSignalSpy changes(&button, &PingSidebarButton::pendingCountChanged);
  button.set_pending_count(3);
  // The same value again on purpose: the setter must compare before it emits, or the spy would
  // count two.
  button.set_pending_count(3);
  EXPECT_EQ(changes.count(), 1) << "an unchanged count is not announced again";
  // Read by property name, the way a QML binding would reach it, so renaming the property fails
  // here.
  EXPECT_EQ(button.property("badgeText").toString(), "3");
}

}  // namespace sidebar_button_tests
}  // namespace mw::test
