// The Invite Member sheet: which addresses may be sent, and that neither
// Invite nor Return sends one that may not.

#include "desktop/views/windows/teams/invite_member_sheet_controller.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace mw::test::invite_member_sheet_tests {

using views::teams::InviteMemberSheetController;
using views::teams::is_valid_email;

TEST(InviteMemberSheet, AnAddressIsWorthSendingByItsShapeAlone) {
  struct Case {
    const char* text;
    bool valid;
  };
  for (const Case& c : {
           Case{"a@b.co", true},
           // Runs of at signs or full stops count as one.
           Case{"a@@b.co", true},
           Case{"a@b..co", true},
           Case{"a@b", false},
           Case{"a@.b.", false},
           // Spaces and tabs around it are not part of it.
           Case{" a@b.co ", true},
           Case{"\ta@b.co\t", true},
           Case{"New.Person@Example.COM", true},
           Case{"", false},
           Case{"   ", false},
           Case{"@b.co", false},
           Case{"a@", false},
           Case{"a@b@c.co", false},
           Case{"ab.co", false},
           Case{"a@.co", false},
       }) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_valid_email(QString::fromUtf8(c.text)), c.valid);
  }
}

TEST(InviteMemberSheet, InviteAndReturnSendOnlyAnAddressWorthSending) {
  int invited = 0;
  int dismissed = 0;
  InviteMemberSheetController sheet([&] { ++invited; }, [&] { ++dismissed; });
  QSignalSpy disabled_changes(&sheet, &InviteMemberSheetController::inviteDisabledChanged);
  EXPECT_TRUE(sheet.is_invite_disabled());

  sheet.set_email(QStringLiteral("a@b"));
  sheet.invite();
  EXPECT_EQ(invited, 0);
  EXPECT_EQ(disabled_changes.count(), 0);

  sheet.set_email(QStringLiteral("a@b.co"));
  EXPECT_FALSE(sheet.is_invite_disabled());
  EXPECT_EQ(disabled_changes.count(), 1);
  sheet.invite();
  EXPECT_EQ(invited, 1);

  // Cancel always closes; what was typed is the page's to keep or clear.
  sheet.cancel();
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(sheet.email(), QStringLiteral("a@b.co"));
}

}  // namespace mw::test::invite_member_sheet_tests
