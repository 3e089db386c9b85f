// The Edit Team sheet over the in-memory team provider: which names it
// refuses, what it sends for the description, and what a failed or a
// repeated save leaves.

#include "desktop/views/windows/teams/team_edit_sheet_controller.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/models/teams.hpp"
#include "tests/desktop/teams/fake_team_provider.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test::team_edit_sheet_tests {

using views::teams::TeamEditSheetController;

// Drives the sheet's controller through a fixture whose save callback notes the name and
// description it was handed and then passes them to an in-memory provider, so a test can set what
// was sent beside what was stored. A second callback counts dismissals. Each test types through
// the setters, starts a save with save_task, and either waits it out or holds "update_team" to
// look at the sheet while the save is still running. The fixture's sheet and any made later share
// the one stored team, the sent list and the dismissal count.
const std::string owner = "0190b1c2-aaaa-7bbb-8ccc-ddddeeeeffff";

struct Sent {
  std::string name;
  std::optional<std::string> description;
};

class TeamEditSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    provider.sign_in(owner, "owner@example.com");
    team = provider.add_team("Design", owner, "Pixels");
    sheet = make_sheet();
  }
  void TearDown() override {
    // Lets a save still held by the test go on before the sheet it belongs to is destroyed.
    provider.release("update_team");
    sheet.reset();
  }

  // Saves through the provider, noting what the sheet handed on.
  std::unique_ptr<TeamEditSheetController> make_sheet() {
    return std::make_unique<TeamEditSheetController>(
        team,
        [this](std::string name, std::optional<std::string> description) {
          // Noted before the provider is asked, so a save that then fails is in the list as well;
          // it copies because the next line moves both values away.
          sent.push_back(Sent{name, description});
          return provider.update_team(team.id, std::move(name), std::move(description));
        },
        [this] { ++dismissed; });
  }

  // The front is the team under test, since SetUp adds the single one these tests use; it needs at
  // least one stored team.
  [[nodiscard]] const models::Team& stored() const { return provider.stored_teams().front(); }

  ManualClock clock;
  // Built on the clock, so the clock has to be declared before it.
  FakeTeamDataProvider provider{clock};
  models::Team team;
  std::vector<Sent> sent;
  int dismissed = 0;
  // Declared last and so destroyed first: its callbacks capture the fixture and reach for sent,
  // provider and dismissed.
  std::unique_ptr<TeamEditSheetController> sheet;
};

TEST_F(TeamEditSheetTest, StartsOnTheTeamAsItIs) {
  EXPECT_EQ(sheet->name(), "Design");
  EXPECT_EQ(sheet->description(), "Pixels");
  EXPECT_TRUE(sheet->can_save());
  EXPECT_EQ(sheet->save_title(), "Save");
  EXPECT_FALSE(sheet->has_error());

  // Both callbacks are empty, which does here because the test neither saves nor cancels this
  // sheet.
  TeamEditSheetController bare(models::Team{.id = "t", .name = "Bare"}, {}, {});
  EXPECT_EQ(bare.description(), "") << "no description reads as empty";
}

TEST_F(TeamEditSheetTest, ANameOfSpacesAndTabsCannotBeSaved) {
  for (const char* blank : {"", "   ", "\t", " \t \t "}) {
    SCOPED_TRACE(testing::PrintToString(blank));
    sheet->set_name(QString::fromUtf8(blank));
    EXPECT_FALSE(sheet->can_save());
    // A refused save still gives a task that ends by itself, so waiting on it returns with no call
    // made and the saving flag down.
    QCoro::waitFor(sheet->save_task());
    EXPECT_TRUE(provider.calls.empty());
    EXPECT_FALSE(sheet->is_saving());
  }
  // Attached after the blank names, so it counts just the step from a name that cannot be saved to
  // one that can.
  QSignalSpy can_save(sheet.get(), &TeamEditSheetController::canSaveChanged);
  sheet->set_name(QStringLiteral("\tBrand  "));
  EXPECT_TRUE(sheet->can_save());
  EXPECT_EQ(can_save.count(), 1);
  QCoro::waitFor(sheet->save_task());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].name, "Brand") << "sent trimmed";
  EXPECT_EQ(stored().name, "Brand");
  EXPECT_EQ(dismissed, 1);
}

TEST_F(TeamEditSheetTest, TheDescriptionIsSentTrimmedOfBlanksAndAsNoneWhenBlank) {
  struct Case {
    const char* typed;
    std::optional<std::string> sent;
  };
  // Blank means spaces and tabs here: " \t  " goes out as no description at all, while two
  // newlines are neither trimmed nor taken for blank and go out as typed.
  const std::vector<Case> cases{
      {"", std::nullopt},
      {" \t  ", std::nullopt},
      {"\n\n", "\n\n"},
      {"\t Logos and colours  ", "Logos and colours"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed));
    sent.clear();
    // Each case needs its own sheet, because one that has saved stays in its saving state. All of
    // them start from the team as SetUp copied it, hence the name "Design" every time.
    auto fresh = make_sheet();
    fresh->set_description(QString::fromUtf8(c.typed));
    QCoro::waitFor(fresh->save_task());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "Design");
    EXPECT_EQ(sent[0].description, c.sent);
  }
  // The cases save over one another, so the store ends with the last one's description.
  EXPECT_EQ(stored().description, "Logos and colours");
  EXPECT_EQ(dismissed, static_cast<int>(cases.size()));
}

TEST_F(TeamEditSheetTest, AFailedSaveKeepsWhatWasTypedAndSaysWhy) {
  const models::MarblewickError refused{models::MarblewickErrorKind::permissionDenied, "only owners"};
  sheet->set_name(QStringLiteral("Brand"));
  sheet->set_description(QStringLiteral("Logos"));
  // Fails one call and no more, so the retry further down gets through with the same typed values.
  provider.fail_next("update_team", refused);
  QCoro::waitFor(sheet->save_task());

  EXPECT_EQ(sheet->error_message(), QString::fromStdString(refused.description()));
  EXPECT_TRUE(sheet->has_error());
  EXPECT_FALSE(sheet->is_saving());
  EXPECT_TRUE(sheet->can_save());
  EXPECT_EQ(sheet->save_title(), "Save");
  EXPECT_EQ(sheet->name(), "Brand");
  EXPECT_EQ(sheet->description(), "Logos");
  EXPECT_EQ(dismissed, 0);
  EXPECT_EQ(stored().name, "Design");

  // The next try starts without the old failure.
  provider.hold("update_team");
  // The task runs at once as far as the held call, which lets the next line see that the old error
  // goes when the save starts and not when it succeeds.
  auto retry = sheet->save_task();
  EXPECT_FALSE(sheet->has_error());
  provider.release("update_team");
  QCoro::waitFor(std::move(retry));
  EXPECT_EQ(dismissed, 1);
  EXPECT_EQ(stored().name, "Brand");
}

TEST_F(TeamEditSheetTest, SavingTwiceSendsOnceAndStaysSavingUntilDismissed) {
  provider.hold("update_team");
  auto first = sheet->save_task();
  EXPECT_TRUE(sheet->is_saving());
  EXPECT_FALSE(sheet->can_save());
  EXPECT_EQ(sheet->save_title(), "Saving...");
  // This save finds the first one running and ends without reaching the provider, as the single
  // recorded call shows.
  auto second = sheet->save_task();
  sheet->cancel();
  EXPECT_EQ(dismissed, 0) << "Cancel waits for the save";
  EXPECT_EQ(provider.calls, std::vector<std::string>{"update_team"});

  provider.release("update_team");
  QCoro::waitFor(std::move(first));
  QCoro::waitFor(std::move(second));
  EXPECT_EQ(provider.calls, std::vector<std::string>{"update_team"});
  EXPECT_EQ(dismissed, 1);
  // A good save leaves the saving flag up after the dismissal; a failed one takes it down so the
  // user can try again.
  EXPECT_TRUE(sheet->is_saving()) << "on its way out";
}

TEST_F(TeamEditSheetTest, CancelDismissesWithoutSending) {
  sheet->set_name(QStringLiteral("Brand"));
  sheet->cancel();
  EXPECT_EQ(dismissed, 1);
  EXPECT_TRUE(provider.calls.empty());
}

}  // namespace mw::test::team_edit_sheet_tests
