// The New Workspace sheet over the in-memory shared-workspace provider:
// what it starts on, which picks it takes, what a creation sends, and what
// a failed, a repeated or a cancelled one leaves.

#include "desktop/views/windows/teams/create_shared_workspace_sheet_controller.hpp"

#include <gtest/gtest.h>

#include <QPointer>
#include <QSignalSpy>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/models/label_palette.hpp"
#include "desktop/models/teams.hpp"
#include "tests/desktop/teams/fake_shared_workspace_provider.hpp"
#include "tests/desktop/teams/fake_team_provider.hpp"
#include "tests/desktop/views/windows/teams/recording_shared_workspace_provider.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test::create_workspace_sheet_tests {

using models::MarblewickError;
using models::MarblewickErrorKind;
using views::teams::CreateSharedWorkspaceSheetController;

// One id serves both as the signed-in account and as the member given to the team, so the
// creations come from somebody the team knows.
const std::string member_id = "0190b1c2-aaaa-7bbb-8ccc-ddddeeeeffff";

// A creation passes from the sheet through `recorder`, which keeps what was sent, to `workspaces`,
// which answers or holds it. The sheet's two callbacks write to `events` and `saved`, so a test
// can compare what went out with what the presenter heard.
class CreateWorkspaceSheetTest : public ::testing::Test {
 protected:
  // The team comes before the sheet, because `make_sheet()` reads `team.id` as it builds the
  // controller.
  void SetUp() override {
    workspaces.sign_in(member_id, "member@example.com");
    team = teams.add_team("Design", member_id);
    sheet = make_sheet();
  }
  // Should a test end with a creation still held, it is let go here while the sheet that waits for
  // it and the lists its callbacks write to still exist.
  void TearDown() override {
    workspaces.release("create_shared_workspace");
    sheet.reset();
  }

  // Notes in `events` what the presenter is told, in order.
  std::unique_ptr<CreateSharedWorkspaceSheetController> make_sheet() {
    // The callbacks capture the fixture, so the sheet must not outlive `events` and `saved`.
    return std::make_unique<CreateSharedWorkspaceSheetController>(
        recorder, team.id,
        [this](models::SharedWorkspace workspace) {
          events.emplace_back("save");
          saved.push_back(std::move(workspace));
        },
        [this] { events.emplace_back("dismiss"); });
  }

  // The order of these members matters: each fake is built on the ones above it. Destruction runs
  // the other way, so the sheet, declared last, goes before the providers and lists it uses.
  ManualClock clock;
  FakeTeamDataProvider teams{clock};
  FakeSharedWorkspaceProvider workspaces{teams, clock};
  RecordingSharedWorkspaceProvider recorder{workspaces};
  models::Team team;
  std::vector<std::string> events;
  std::vector<models::SharedWorkspace> saved;
  std::unique_ptr<CreateSharedWorkspaceSheetController> sheet;
};

TEST_F(CreateWorkspaceSheetTest, StartsEmptyOnMintAndTheFolderWithTheTenColoursAndSymbols) {
  EXPECT_EQ(sheet->name(), "");
  EXPECT_EQ(sheet->selected_color(), "#6EE7B7");
  EXPECT_EQ(sheet->selected_icon(), "folder.fill");
  EXPECT_FALSE(sheet->is_saving());
  EXPECT_FALSE(sheet->has_error());
  EXPECT_FALSE(sheet->can_create());
  EXPECT_EQ(sheet->create_title(), "Create");

  const QVariantList palette = sheet->palette();
  // An assertion that ends the test, since the loop below uses the sheet's indices on the shared
  // palette and must not run on a list of another length.
  ASSERT_EQ(palette.size(), 10);
  for (qsizetype i = 0; i < palette.size(); ++i) {
    const auto& shared = models::label_palette()[static_cast<std::size_t>(i)];
    EXPECT_EQ(palette[i].toMap().value("name").toString().toStdString(), shared.name);
    EXPECT_EQ(palette[i].toMap().value("hex").toString().toStdString(), shared.hex);
  }
  // The parentheses around the list keep the macro from taking its commas as argument separators.
  EXPECT_EQ(sheet->icons(), (QStringList{"folder.fill", "doc.fill", "book.fill", "star.fill", "heart.fill", "flag.fill",
                                         "tag.fill", "bookmark.fill", "tray.fill", "archivebox.fill"}));
}

TEST_F(CreateWorkspaceSheetTest, TakesOnlyColoursAndSymbolsOfItsLists) {
  // The spies start after the sheet is built, so they count the changes made by the picks below,
  // from zero.
  QSignalSpy colour_changes(sheet.get(), &CreateSharedWorkspaceSheetController::selectedColorChanged);
  QSignalSpy icon_changes(sheet.get(), &CreateSharedWorkspaceSheetController::selectedIconChanged);
  sheet->set_selected_color("#FDA4AF");
  sheet->set_selected_color("#7DD3FC");
  EXPECT_EQ(sheet->selected_color(), "#7DD3FC") << "Rose then Sky leaves Sky";
  sheet->set_selected_icon("heart.fill");
  EXPECT_EQ(colour_changes.count(), 2);
  EXPECT_EQ(icon_changes.count(), 1);

  // Not in the palette as listed, or not a symbol offered: the pick stays.
  for (const char* refused : {"#7dd3fc", "7DD3FC", "#7DD3FC ", "#123456", "", "Sky"}) {
    SCOPED_TRACE(refused);
    // The match is exact and on the hex value: a lower-case form, a missing hash, a trailing space
    // and the colour's name "Sky" are all turned down.
    sheet->set_selected_color(refused);
    EXPECT_EQ(sheet->selected_color(), "#7DD3FC");
  }
  for (const char* refused : {"folder", "Heart.fill", " star.fill", "trash", ""}) {
    SCOPED_TRACE(refused);
    sheet->set_selected_icon(refused);
    EXPECT_EQ(sheet->selected_icon(), "heart.fill");
  }
  // Still 2 and 1 after eleven refused picks: a refusal emits no change signal.
  EXPECT_EQ(colour_changes.count(), 2);
  EXPECT_EQ(icon_changes.count(), 1);
}

TEST_F(CreateWorkspaceSheetTest, ABlankNameCannotBeCreatedAndSendsNothing) {
  for (const char* blank : {"", "   ", "\t", " \t \t "}) {
    // Printed quoted and with tabs escaped, as a bare blank would not show in the trace.
    SCOPED_TRACE(testing::PrintToString(blank));
    sheet->set_name(blank);
    EXPECT_FALSE(sheet->can_create());
    // The task is started although `can_create()` is false, so the check has to hold inside the
    // creation too, not just on the button.
    QCoro::waitFor(sheet->create_task());
    EXPECT_FALSE(sheet->is_saving());
  }
  EXPECT_TRUE(recorder.creations.empty());
  EXPECT_TRUE(events.empty());

  // Line breaks are not blanks here: the service judges them.
  sheet->set_name("\n");
  EXPECT_TRUE(sheet->can_create());
}

TEST_F(CreateWorkspaceSheetTest, SendsTheNameWithoutEdgeBlanksThePicksAsListedAndNoDescription) {
  struct Case {
    const char* typed;
    const char* sent;
    const char* color;
    const char* icon;
  };
  // In the second case the tab and space at each end go, while the two spaces between "Design" and
  // "Docs" stay.
  for (const Case& c : {Case{"  a b\t", "a b", "#6EE7B7", "folder.fill"},
                        Case{"\t Design  Docs \t", "Design  Docs", "#7DD3FC", "heart.fill"},
                        Case{"Notes", "Notes", "#D1D5DB", "archivebox.fill"},
                        // Only spaces and tabs go; the line break stays for the service.
                        Case{" \nPlans ", "\nPlans", "#FDA4AF", "star.fill"}}) {
    SCOPED_TRACE(c.typed);
    recorder.creations.clear();
    events.clear();
    saved.clear();
    // Each case needs a new sheet, because one that has created successfully stays in its saving
    // state and takes no further creation.
    sheet = make_sheet();
    sheet->set_name(c.typed);
    sheet->set_selected_color(c.color);
    sheet->set_selected_icon(c.icon);
    QCoro::waitFor(sheet->create_task());

    // Checked with ASSERT, since `front()` on an empty vector is undefined.
    ASSERT_EQ(recorder.creations.size(), 1U);
    EXPECT_EQ(recorder.creations.front(), (SentCreation{team.id, c.sent, std::nullopt, c.color, c.icon}));
    EXPECT_EQ(events, (std::vector<std::string>{"save", "dismiss"}));
    ASSERT_EQ(saved.size(), 1U);
    // The provider is not cleared between cases, so the newest workspace is read from the back.
    EXPECT_EQ(saved.front(), workspaces.stored_workspaces().back()) << "the workspace as the provider returned it";
    EXPECT_EQ(saved.front().color, std::optional<std::string>(c.color));
    EXPECT_EQ(saved.front().icon, std::optional<std::string>(c.icon));
    EXPECT_EQ(saved.front().description, std::nullopt);
    // The sheet is on its way out: it stays off.
    EXPECT_TRUE(sheet->is_saving());
    EXPECT_FALSE(sheet->can_create());
    EXPECT_EQ(sheet->create_title(), "Creating...");
  }
}

TEST_F(CreateWorkspaceSheetTest, ThePicksSentAreThoseHeldWhenTheRequestGoesOut) {
  sheet->set_name("Roadmap");
  sheet->set_selected_color("#BEF264");
  // Held so that `create()` returns with the request unanswered, leaving time to change the picks.
  workspaces.hold("create_shared_workspace");
  sheet->create();
  // Picked while the request is on its way: it went with the earlier picks.
  sheet->set_selected_color("#C4B5FD");
  sheet->set_selected_icon("tray.fill");
  workspaces.release("create_shared_workspace");
  ASSERT_EQ(recorder.creations.size(), 1U);
  EXPECT_EQ(recorder.creations.front().color, std::optional<std::string>("#BEF264"));
  // No symbol was picked before `create()`, so the starting "folder.fill" went out and not the
  // later "tray.fill".
  EXPECT_EQ(recorder.creations.front().icon, std::optional<std::string>("folder.fill"));
}

TEST_F(CreateWorkspaceSheetTest, AFailureShowsItsTextKeepsThePicksAndTheNextCreateClearsIt) {
  const MarblewickError offline{MarblewickErrorKind::network, "offline"};
  sheet->set_name(" Roadmap ");
  sheet->set_selected_color("#F0ABFC");
  sheet->set_selected_icon("bookmark.fill");
  workspaces.fail_next("create_shared_workspace", offline);
  QCoro::waitFor(sheet->create_task());

  EXPECT_EQ(sheet->error_message().toStdString(), offline.description());
  EXPECT_TRUE(sheet->has_error());
  EXPECT_FALSE(sheet->is_saving());
  EXPECT_TRUE(sheet->can_create());
  EXPECT_EQ(sheet->create_title(), "Create");
  // The edge blanks are taken off what is sent; the field keeps the text as typed.
  EXPECT_EQ(sheet->name(), " Roadmap ");
  EXPECT_EQ(sheet->selected_color(), "#F0ABFC");
  EXPECT_EQ(sheet->selected_icon(), "bookmark.fill");
  EXPECT_TRUE(events.empty()) << "neither saved nor dismissed";

  // Typing and picking keep the text; only the next Create takes it away,
  // as it starts.
  sheet->set_name("Roadmaps");
  sheet->set_selected_icon("flag.fill");
  EXPECT_TRUE(sheet->has_error());
  // The hold lets the test see the sheet between the start of the creation and its answer.
  workspaces.hold("create_shared_workspace");
  sheet->create();
  EXPECT_FALSE(sheet->has_error());
  EXPECT_TRUE(sheet->is_saving());
  workspaces.release("create_shared_workspace");
  // The failed attempt counts as well: one failed and one successful creation make 2.
  EXPECT_EQ(recorder.creations.size(), 2U);
  EXPECT_EQ(events, (std::vector<std::string>{"save", "dismiss"}));
  EXPECT_EQ(workspaces.stored_workspaces().back().name, "Roadmaps");
}

TEST_F(CreateWorkspaceSheetTest, CreateTwiceSendsOnceAndCancelWaitsForTheAnswer) {
  sheet->set_name("Roadmap");
  workspaces.hold("create_shared_workspace");
  sheet->create();
  sheet->create();
  // The second `create()` never reached the provider; otherwise two calls would wait here.
  EXPECT_EQ(workspaces.waiting("create_shared_workspace"), 1U);
  EXPECT_FALSE(sheet->can_create());
  EXPECT_EQ(sheet->create_title(), "Creating...");
  sheet->cancel();
  EXPECT_TRUE(events.empty()) << "Cancel does nothing while a creation runs";

  workspaces.release("create_shared_workspace");
  EXPECT_EQ(recorder.creations.size(), 1U);
  EXPECT_EQ(workspaces.stored_workspaces().size(), 1U);
  // One "dismiss", from the creation: the earlier cancel was dropped, not kept for later.
  EXPECT_EQ(events, (std::vector<std::string>{"save", "dismiss"}));
}

TEST_F(CreateWorkspaceSheetTest, CancelOnlyDismisses) {
  sheet->set_name("Roadmap");
  sheet->cancel();
  EXPECT_EQ(events, (std::vector<std::string>{"dismiss"}));
  EXPECT_TRUE(recorder.creations.empty());

  // Without actions nothing is called, and a creation still goes out.
  CreateSharedWorkspaceSheetController bare(recorder, team.id, {}, {});
  bare.cancel();
  bare.set_name("Bare");
  QCoro::waitFor(bare.create_task());
  // The one creation is from `bare`, as the fixture's sheet was cancelled.
  EXPECT_EQ(recorder.creations.size(), 1U);
}

TEST_F(CreateWorkspaceSheetTest, ASheetGoneBeforeTheAnswerTellsNobody) {
  // Owned by a raw pointer so that the test chooses the moment of deletion, in the middle of a
  // request.
  auto* held = new CreateSharedWorkspaceSheetController(
      recorder, team.id, [&](models::SharedWorkspace) { events.emplace_back("save"); },
      [&] { events.emplace_back("dismiss"); });
  QPointer<CreateSharedWorkspaceSheetController> watched(held);
  held->set_name("Roadmap");
  workspaces.hold("create_shared_workspace");
  held->create();
  delete held;
  // The answer arrives with the controller already destroyed, so what resumes here must neither
  // touch it nor call its callbacks.
  workspaces.release("create_shared_workspace");
  EXPECT_TRUE(watched.isNull());
  EXPECT_TRUE(events.empty());
}

}  // namespace mw::test::create_workspace_sheet_tests
