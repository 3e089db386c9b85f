// A team's page over in-memory providers: what a load asks and keeps, who
// is offered what, and what each action sends, shows and leaves behind.

#include "desktop/views/windows/teams/team_detail_controller.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/views/windows/teams/invitation_dates.hpp"
#include "desktop/views/windows/teams/invite_member_sheet_controller.hpp"
#include "desktop/views/windows/teams/member_role_sheet_controller.hpp"
#include "desktop/views/windows/teams/team_edit_sheet_controller.hpp"
#include "desktop/views/windows/teams/teams_controller.hpp"
#include "tests/desktop/teams/fake_team_provider.hpp"
#include "tests/desktop/views/kit/manual_view_timers.hpp"
#include "tests/desktop/views/windows/teams/fake_shared_workspaces.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test::team_detail_tests {

using models::MarblewickError;
using models::MarblewickErrorKind;
using models::Team;
using models::TeamRole;
using views::teams::InvitationDates;
using views::teams::TeamDetailController;
using views::teams::TeamDetailOptions;
using views::teams::TeamsController;
using views::teams::TeamsOptions;

using namespace std::chrono_literals;

// The cloud writes ids in lower case; the owner's session prints its in
// upper case.
const std::string owner_id = "0190b1c2-aaaa-7bbb-8ccc-ddddeeeeffff";
// It differs from `owner_id` in letter case alone, so a test that signs in with it passes only if
// the page compares ids without regard to case.
const std::string owner_session = "0190B1C2-AAAA-7BBB-8CCC-DDDDEEEEFFFF";
// The ids differ within their first eight characters, because the short ids on the page and the
// addresses from `email_of` are both cut from that part.
const std::string admin_id = "5d41402a-1111-7222-8333-444455556666";
const std::string plain_id = "9e107d9d-3333-7444-8555-666677778888";
const std::string newcomer_id = "e4d909c2-4444-7555-8666-777788889999";

const MarblewickError offline{MarblewickErrorKind::network, "offline"};

// Expected messages are built from the same error value that was injected, so the tests pin that
// the page passes the text on, not how it is worded.
std::string described(const MarblewickError& error) { return error.description(); }

std::string email_of(const std::string& id) { return id.substr(0, 8) + "@example.com"; }

// Keeps the page's order, so comparing the result with a list checks the order of the members as
// well as who they are.
std::vector<std::string> user_ids(const TeamDetailController& page) {
  std::vector<std::string> ids;
  for (const auto& member : page.members()) ids.push_back(member.user_id);
  return ids;
}

// Returns the first row whose value under `key` reads as `value`, or an empty map when there is
// none. Every lookup in an empty map reads as false or empty, so a check that a flag is false
// should stand beside one for a non-empty value, which proves that the row was found.
QVariantMap row_of(const QVariantList& rows, const char* key, const std::string& value) {
  for (const QVariant& row : rows) {
    if (row.toMap().value(key).toString().toStdString() == value) return row.toMap();
  }
  return {};
}

class TeamDetailTest : public ::testing::Test {
 protected:
  // Adding the team also makes the owner its first member, so the page lists owner, admin, plain
  // member in that order. Tests rely on that order, one of them by index.
  void SetUp() override {
    team = provider.add_team("Design", owner_id, "Our team");
    provider.add_member(team.id, admin_id, TeamRole::admin);
    provider.add_member(team.id, plain_id, TeamRole::member);
    workspace = workspaces.add_workspace(team.id, "Roadmap");
  }

  void TearDown() override {
    // Nothing is left waiting when the test ends.
    for (const char* operation : {"fetch_members", "fetch_team_invitations", "invite_member", "remove_member"}) {
      provider.release(operation);
    }
    // The releases come before the reset, so that a load or action still held by a test ends while
    // its page exists.
    workspaces.release("fetch_shared_workspaces");
    page.reset();
  }

  // Counts exact names in the team provider's log. The workspaces fake keeps a log of its own, and
  // `open_as` empties both, so after it the count covers only what the test itself set off.
  [[nodiscard]] std::size_t calls_of(std::string_view operation) const {
    return static_cast<std::size_t>(std::ranges::count(provider.calls, operation));
  }

  void sign_in_as(const std::string& id) { provider.sign_in(id, email_of(id)); }

  // Makes a page without loading it, which lets a test look at the state before the first load or
  // arrange a failure for it. A test that needs another team assigns `team` before calling this.
  std::unique_ptr<TeamDetailController> make() {
    // The callbacks only record what they are given in the fixture, where tests read it back. The
    // fixed locale and time zone keep the expected date texts the same on every machine.
    TeamDetailOptions options{.on_team_updated = [this](Team updated) { updates.push_back(std::move(updated)); },
                              .on_team_removed = [this](const std::string& id) { removed.push_back(id); },
                              .on_close = [this] { ++closed; },
                              .dates = InvitationDates(icu::Locale("en_US"), "UTC")};
    return std::make_unique<TeamDetailController>(provider, workspaces, timers, clock, team, std::move(options));
  }

  // Signed in as `id`, the page made and loaded, every call forgotten.
  void open_as(const std::string& id) {
    // The sign-in has to come before the load, because who is signed in decides whether the
    // invitations are fetched at all.
    sign_in_as(id);
    page = make();
    QCoro::waitFor(page->load_task());
    // A failed ASSERT here leaves only this helper, not the test that called it, so the first
    // failure reported is the one to read.
    ASSERT_TRUE(page->has_loaded());
    ASSERT_TRUE(page->error().isEmpty()) << page->error().toStdString();
    // Only the logs are emptied; the stored teams, members and workspaces stay. Tests can then
    // compare a whole log with the calls of a single action.
    provider.calls.clear();
    workspaces.calls.clear();
  }

  // The order of these members matters. The clock comes first because the timers and both fakes
  // are built on it, and the page comes last so that it is destroyed before everything it was
  // given.
  ManualClock clock;
  ManualViewTimers timers{clock};
  FakeTeamDataProvider provider{clock};
  FakeSharedWorkspaces workspaces{clock};
  Team team;
  models::SharedWorkspace workspace;
  std::vector<Team> updates;
  std::vector<std::string> removed;
  // A count rather than a flag, so that a page closing twice would be noticed.
  int closed = 0;
  std::unique_ptr<TeamDetailController> page;
};

// ---- Load ------------------------------------------------------------------

TEST_F(TeamDetailTest, ALoadAsksMembersAndWorkspacesTogetherAndInvitationsOnlyForAManager) {
  struct Case {
    const char* what;
    // Empty stands for nobody signed in, which is a different case from a user who is merely no
    // manager.
    std::optional<std::string> session;
    bool asks_invitations;
  };
  for (const Case& c :
       {Case{"the owner, its session in upper case", owner_session, true}, Case{"an admin", admin_id, true},
        Case{"a plain member", plain_id, false}, Case{"nobody signed in", std::nullopt, false}}) {
    SCOPED_TRACE(c.what);
    provider.calls.clear();
    workspaces.calls.clear();
    if (c.session) {
      sign_in_as(*c.session);
    } else {
      provider.sign_out();
    }
    page = make();
    // A page that has not been told to load already reads as loading, while `has_loaded` stays
    // false until a load has ended.
    EXPECT_TRUE(page->is_loading());
    EXPECT_FALSE(page->has_loaded());

    // The hold must be in place before `load()`, which then returns with the members call still
    // waiting. Without it the whole load would be over before the checks between could look.
    provider.hold("fetch_members");
    page->load();
    // The workspaces are asked while the members are still on their way.
    EXPECT_EQ(provider.waiting("fetch_members"), 1U);
    EXPECT_EQ(workspaces.calls, (std::vector<std::string>{"fetch_shared_workspaces"}));
    EXPECT_TRUE(page->is_loading());
    // The release carries the load through to its end before returning, which is why the checks
    // below need no wait.
    provider.release("fetch_members");

    // Counted only after the release, because the user's role is read from the members just
    // fetched. For the owner this matches the upper-case session id against the lower-case member
    // id.
    EXPECT_EQ(calls_of("fetch_team_invitations"), c.asks_invitations ? 1U : 0U);
    EXPECT_FALSE(page->is_loading());
    EXPECT_TRUE(page->has_loaded());
  }
}

TEST_F(TeamDetailTest, AFirstFailureGivesTheErrorViewALaterOneTheAlertOverTheOldLists) {
  sign_in_as(admin_id);
  page = make();
  // Fails the next call of that name only, so the retry further down succeeds with nothing to
  // undo.
  provider.fail_next("fetch_members", offline);
  QCoro::waitFor(page->load_task());
  EXPECT_TRUE(page->show_error_view());
  EXPECT_EQ(page->error_view_message().toStdString(), described(offline));
  EXPECT_FALSE(page->show_error_alert());
  // `has_loaded` means that a load has ended, not that it succeeded.
  EXPECT_TRUE(page->has_loaded());
  EXPECT_TRUE(page->members().empty());

  // Retry: the text goes as the load starts, and the list comes.
  provider.hold("fetch_members");
  page->load();
  // Checked while the members are held, which shows that the old error goes at the start of the
  // load and not when its answer arrives.
  EXPECT_TRUE(page->error().isEmpty());
  EXPECT_FALSE(page->show_error_view());
  EXPECT_TRUE(page->is_loading());
  provider.release("fetch_members");
  EXPECT_EQ(user_ids(*page), (std::vector<std::string>{owner_id, admin_id, plain_id}));
  EXPECT_FALSE(page->show_error_view());

  // A refresh failing in any of its steps keeps what is shown.
  struct Case {
    const char* what;
    bool workspaces_fail;
    const char* operation;
  };
  // Each pass lets a different step fail, so the lists have to stay whole even when the other
  // steps have already brought new data.
  for (const Case& c : {Case{"members", false, "fetch_members"}, Case{"workspaces", true, "fetch_shared_workspaces"},
                        Case{"invitations", false, "fetch_team_invitations"}}) {
    SCOPED_TRACE(c.what);
    // All three stores gain an entry before the refresh, so a partial write would show. When the
    // workspaces fail, for example, the members call has four members to give, yet the page must
    // go on showing its three.
    provider.add_member(team.id, newcomer_id, TeamRole::member);
    workspaces.add_workspace(team.id, std::string("More ") + c.what);
    provider.add_invitation(team.id, std::string(c.what) + "@example.com", TeamRole::admin, clock.wall_now() + 48h);
    const auto members_before = page->members();
    const auto workspaces_before = page->workspaces();
    const auto invitations_before = page->pending_invitations();
    if (c.workspaces_fail) {
      workspaces.fail_next(c.operation, offline);
    } else {
      provider.fail_next(c.operation, offline);
    }
    QCoro::waitFor(page->load_task());
    EXPECT_TRUE(page->show_error_alert());
    EXPECT_EQ(page->error_alert_message().toStdString(), described(offline));
    EXPECT_FALSE(page->show_error_view());
    EXPECT_EQ(page->members(), members_before);
    EXPECT_EQ(page->workspaces(), workspaces_before);
    EXPECT_EQ(page->pending_invitations(), invitations_before);
    page->dismissError();
    EXPECT_FALSE(page->show_error_alert());
    // The newcomer leaves the store so that the next pass can add it again. The workspaces and
    // invitations may pile up, since `c.what` gives each pass its own names.
    provider.remove_member(team.id, newcomer_id);
  }
}

TEST_F(TeamDetailTest, AFailureAfterALoadThatFoundNoMembersShowsBothTheErrorViewAndTheAlert) {
  // A team the backend no longer has: no members, and no error for that.
  team = Team{.id = "5f4dcc3b-0000-7000-8000-000000000000", .name = "Gone", .owner_id = owner_id};
  sign_in_as(admin_id);
  page = make();
  QCoro::waitFor(page->load_task());
  ASSERT_TRUE(page->members().empty());
  ASSERT_TRUE(page->show_no_workspaces());
  provider.fail_next("fetch_members", offline);
  QCoro::waitFor(page->load_task());
  // The error view goes with an error over an empty member list, and the alert with an error after
  // an earlier load ended. Here both hold; after a failed first load only the view does.
  EXPECT_TRUE(page->show_error_view());
  EXPECT_TRUE(page->show_error_alert());
}

TEST_F(TeamDetailTest, ALoadOvertakenByANewerOneLeavesTheNewerLists) {
  open_as(admin_id);
  // Both wait on the workspaces; the first saw the members as they were.
  workspaces.hold("fetch_shared_workspaces");
  page->load();
  // Added between the two loads, so the first has fetched three members and the second fetches
  // four. The final list tells which of them was kept.
  provider.add_member(team.id, newcomer_id, TeamRole::member);
  page->load();
  // One release answers both waiting loads. Four members afterwards mean that the older answer of
  // three did not replace the newer one.
  workspaces.release("fetch_shared_workspaces");
  EXPECT_EQ(user_ids(*page), (std::vector<std::string>{owner_id, admin_id, plain_id, newcomer_id}));
  EXPECT_FALSE(page->is_loading());

  // The older one ending last writes nothing: here it waits on the
  // invitations, which the newer one, for a user demoted meanwhile, skips.
  provider.hold("fetch_team_invitations");
  page->load();
  provider.remove_member(team.id, newcomer_id);
  // Adding someone who is already a member changes the role in place: the order checked at the end
  // is the same as before. The newer load thus finds a plain member and ends without reaching the
  // held invitations call.
  provider.add_member(team.id, admin_id, TeamRole::member);
  QCoro::waitFor(page->load_task());
  EXPECT_FALSE(page->is_manager());
  // The older load now ends with four members and the user as an admin. If it wrote its result,
  // the newcomer and the manager's rights would both come back.
  provider.release("fetch_team_invitations");
  EXPECT_EQ(user_ids(*page), (std::vector<std::string>{owner_id, admin_id, plain_id}));
  EXPECT_FALSE(page->is_manager());
  EXPECT_FALSE(page->is_loading());
}

// ---- What is shown ---------------------------------------------------------

TEST_F(TeamDetailTest, RowsNameMembersByTheStartOfTheirIdAndCarryWhatTheUserMayDo) {
  // The clock is turned back three days so that the invitation expires at that earlier moment.
  // With the clock at Jan 1, 2026 that is Dec 29, 2025, already past when the page loads.
  clock.advance(-72h);
  const auto past = provider.add_invitation(team.id, "late@example.com", TeamRole::admin, clock.wall_now());
  clock.advance(72h);
  workspaces.add_workspace(team.id, "Mint", "Fresh", "#6EE7B7", "leaf");
  open_as(admin_id);

  EXPECT_EQ(page->members_header(), QStringLiteral("Members (3)"));
  EXPECT_EQ(page->created_text(), QStringLiteral("Jan 1, 2026"));
  EXPECT_EQ(page->team_description(), QStringLiteral("Our team"));

  const QVariantMap owner_row = row_of(page->member_rows(), "userId", owner_id);
  EXPECT_EQ(owner_row.value("shortId"), QStringLiteral("0190b1c2"));
  EXPECT_EQ(owner_row.value("roleName"), QStringLiteral("Owner"));
  EXPECT_EQ(owner_row.value("joinedText"), QStringLiteral("Joined Jan 1, 2026"));
  EXPECT_TRUE(owner_row.value("isOwner").toBool());
  // Even an admin may not remove the owner, while the plain member's row below offers both removal
  // and a change of role to the same user.
  EXPECT_FALSE(owner_row.value("canRemove").toBool());
  const QVariantMap own_row = row_of(page->member_rows(), "userId", admin_id);
  EXPECT_EQ(own_row.value("roleName"), QStringLiteral("Admin"));
  // Being a manager does not let users change their own role.
  EXPECT_FALSE(own_row.value("canChangeRole").toBool());
  const QVariantMap plain_row = row_of(page->member_rows(), "userId", plain_id);
  EXPECT_EQ(plain_row.value("shortId"), QStringLiteral("9e107d9d"));
  EXPECT_EQ(plain_row.value("role"), QStringLiteral("member"));
  EXPECT_TRUE(plain_row.value("canRemove").toBool());
  EXPECT_TRUE(plain_row.value("canChangeRole").toBool());
  EXPECT_FALSE(plain_row.value("isOwner").toBool());

  // Past its expiry it still reads as pending until answered.
  const QVariantMap invitation = row_of(page->invitation_rows(), "id", past.id);
  EXPECT_EQ(invitation.value("email"), QStringLiteral("late@example.com"));
  EXPECT_EQ(invitation.value("invitedAsText"), QStringLiteral("Invited as Admin"));
  EXPECT_EQ(invitation.value("expiresText"), QStringLiteral("Expires Dec 29, 2025"));
  EXPECT_TRUE(page->show_pending_invitations());

  // "Roadmap" was added with a name only, so its row shows the fallback icon and has both flags
  // off. "Mint" was given all of these and shows its own.
  const QVariantMap plain_workspace = row_of(page->workspace_rows(), "name", "Roadmap");
  EXPECT_EQ(plain_workspace.value("icon"), QStringLiteral("folder.fill"));
  EXPECT_FALSE(plain_workspace.value("hasColor").toBool());
  EXPECT_FALSE(plain_workspace.value("hasDescription").toBool());
  const QVariantMap mint = row_of(page->workspace_rows(), "name", "Mint");
  EXPECT_EQ(mint.value("icon"), QStringLiteral("leaf"));
  EXPECT_EQ(mint.value("color"), QStringLiteral("#6EE7B7"));
  EXPECT_EQ(mint.value("description"), QStringLiteral("Fresh"));
}

TEST_F(TeamDetailTest, NoWorkspacesTextOnlyOnceALoadEndedAndNoPendingSectionWithoutInvitations) {
  workspaces.delete_shared_workspace(workspace.id);
  sign_in_as(owner_session);
  page = make();
  // The list is empty at this point too, but before a load has ended that says nothing about the
  // team, so the text must wait.
  EXPECT_FALSE(page->show_no_workspaces());
  QCoro::waitFor(page->load_task());
  EXPECT_TRUE(page->show_no_workspaces());
  // With the user confirmed as a manager, the hidden section below can only come from there being
  // no invitations, not from a missing right to see them.
  EXPECT_TRUE(page->is_manager());
  EXPECT_FALSE(page->show_pending_invitations());
}

// ---- Invite ----------------------------------------------------------------

TEST_F(TeamDetailTest, InviteSendsTheTrimmedAddressAsAMemberThenFetchesTheInvitationsAgain) {
  open_as(owner_session);
  auto* sheet = page->invite_sheet_controller();
  page->openInvite();
  ASSERT_TRUE(page->show_invite());
  // Blanks on both sides, spaces before and a tab after, have to go before the address is sent;
  // the stored address below has neither.
  sheet->set_email(QStringLiteral("  new@example.com\t"));
  ASSERT_FALSE(sheet->is_invite_disabled());
  sheet->invite();

  EXPECT_FALSE(page->show_invite());
  // The whole log is compared, so this also checks that an invite does not fetch the members
  // again.
  EXPECT_EQ(provider.calls, (std::vector<std::string>{"invite_member", "fetch_team_invitations"}));
  const auto stored = provider.stored_invitations();
  ASSERT_EQ(stored.size(), 1U);
  EXPECT_EQ(stored[0].email, "new@example.com");
  EXPECT_EQ(stored[0].role, TeamRole::member);
  EXPECT_EQ(row_of(page->invitation_rows(), "id", stored[0].id).value("invitedAsText"),
            QStringLiteral("Invited as Member"));
  EXPECT_TRUE(sheet->email().isEmpty());
}

TEST_F(TeamDetailTest, ARefusedInviteKeepsTheAddressAndShowsWhy) {
  open_as(owner_session);
  auto* sheet = page->invite_sheet_controller();
  page->openInvite();
  // The owner's own address: the service refuses it.
  sheet->set_email(QString::fromStdString(email_of(owner_session)));
  sheet->invite();
  // After a refusal the invitations are not fetched again, since nothing was stored.
  EXPECT_EQ(provider.calls, (std::vector<std::string>{"invite_member"}));
  EXPECT_TRUE(page->show_error_alert());
  EXPECT_EQ(page->error_alert_message(), QStringLiteral("Validation error: You cannot invite yourself to a team"));
  EXPECT_EQ(sheet->email().toStdString(), email_of(owner_session));
  EXPECT_TRUE(page->pending_invitations().empty());

  // Opened again, it is still there to be mended.
  page->openInvite();
  EXPECT_EQ(sheet->email().toStdString(), email_of(owner_session));
  // Cancel drops it.
  sheet->cancel();
  EXPECT_FALSE(page->show_invite());
  EXPECT_TRUE(sheet->email().isEmpty());
}

TEST_F(TeamDetailTest, AnInviteIsNeverSentByANonManagerNorWhileTheAddressMayNotBe) {
  open_as(plain_id);
  auto* sheet = page->invite_sheet_controller();
  page->openInvite();
  sheet->set_email(QStringLiteral("new@example.com"));
  sheet->invite();
  // The page itself holds the invite back for a plain member, so the service is not asked. The
  // typed address stays in the sheet.
  EXPECT_EQ(calls_of("invite_member"), 0U);
  EXPECT_EQ(sheet->email(), QStringLiteral("new@example.com"));

  open_as(admin_id);
  // `open_as` has put a new page in place of the old one, so the sheet has to be taken from the
  // new page before it is used.
  sheet = page->invite_sheet_controller();
  page->openInvite();
  // The domain has no dot, and the sheet does not take that for an address. An admin is signed in
  // now, so the address is the only thing that stops the invite.
  sheet->set_email(QStringLiteral("new@example"));
  sheet->invite();
  EXPECT_TRUE(page->show_invite());
  EXPECT_EQ(calls_of("invite_member"), 0U);
}

// ---- Roles -----------------------------------------------------------------

TEST_F(TeamDetailTest, TheRoleSheetChangesTheRoleShownOnlyOnceTheServiceAccepted) {
  open_as(owner_session);
  page->openRoleSheet(QString::fromStdString(admin_id));
  auto* sheet = page->role_sheet_controller();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->member_short_id(), QStringLiteral("5d41402a"));
  EXPECT_EQ(sheet->selected_role(), QStringLiteral("admin"));

  // Set before the save so that the first attempt fails; the second then runs on the same sheet
  // with no new setup.
  provider.fail_next("update_member_role", offline);
  sheet->pick(QStringLiteral("member"));
  QCoro::waitFor(sheet->save_task());
  EXPECT_EQ(sheet->error_message().toStdString(), described(offline));
  EXPECT_EQ(row_of(page->member_rows(), "userId", admin_id).value("role"), QStringLiteral("admin"));
  // A failed save is reported inside the sheet, so the page's own alert must stay away.
  EXPECT_FALSE(page->show_error_alert());
  EXPECT_EQ(page->role_sheet_controller(), sheet);

  // The role picked before is still selected after the failure, so saving again is enough.
  QCoro::waitFor(sheet->save_task());
  EXPECT_EQ(row_of(page->member_rows(), "userId", admin_id).value("roleName"), QStringLiteral("Member"));
  // Index 1 is the admin, whom `SetUp` adds straight after the owner.
  EXPECT_EQ(provider.stored_members(team.id)[1].role, TeamRole::member);
  EXPECT_FALSE(page->show_role_sheet());
  // The page has let go of the sheet by now, so `sheet` must not be used past this point.
  EXPECT_EQ(page->role_sheet_controller(), nullptr);
}

// ---- Remove, cancel ----------------------------------------------------------

TEST_F(TeamDetailTest, RemovingAMemberIsAskedFirstAndShownOnlyOnceDone) {
  struct Case {
    const char* what;
    std::string acting;
    std::string removing;
    // Whether the confirmed removal reaches the service at all. When it does, `refusal` holds the
    // text expected back, and null means that the member goes.
    bool asked;
    const char* refusal;  // none: removed
  };
  for (const Case& c : {
           Case{"an admin removes a member", admin_id, plain_id, true, nullptr},
           Case{"the owner is never asked for", admin_id, owner_id, false, nullptr},
           // A page from before the user was demoted still offers it.
           Case{"a plain member is refused", plain_id, admin_id, true,
                "Not found: Team member not found or you don't have permission"},
       }) {
    SCOPED_TRACE(c.what);
    // The first pass really removes this member, so each pass puts them back. Where they are still
    // in the team, this leaves the list as it was.
    provider.add_member(team.id, plain_id, TeamRole::member);
    open_as(c.acting);
    const auto before = page->members();
    page->askRemoveMember(QString::fromStdString(c.removing));
    // The question opens for the owner as well; what holds that removal back comes at the
    // confirmation. The page does not check there whether the acting user may remove anyone, so
    // the third case gets its answer from the service.
    EXPECT_TRUE(page->show_remove_member_alert());
    EXPECT_EQ(page->remove_member_short_id().toStdString(), c.removing.substr(0, 8));
    EXPECT_EQ(page->remove_member_message(),
              QStringLiteral("This member will lose access to all shared content in this team."));
    QCoro::waitFor(page->confirm_remove_member_task());
    // The question closes whatever the outcome, be it removed, refused or never sent.
    EXPECT_FALSE(page->show_remove_member_alert());
    EXPECT_TRUE(page->remove_member_short_id().isEmpty());
    EXPECT_EQ(calls_of("remove_member"), c.asked ? 1U : 0U);
    if (!c.asked) {
      EXPECT_EQ(page->members(), before);
    } else if (c.refusal != nullptr) {
      EXPECT_TRUE(page->show_error_alert());
      EXPECT_EQ(page->error_alert_message(), QString::fromUtf8(c.refusal));
      EXPECT_EQ(page->members(), before);
    } else {
      const auto ids = user_ids(*page);
      EXPECT_EQ(std::ranges::count(ids, c.removing), 0);
      // Exactly one row goes, so three members become two.
      EXPECT_EQ(ids.size(), before.size() - 1);
      EXPECT_FALSE(page->show_error_alert());
    }
  }
}

TEST_F(TeamDetailTest, RemoveCancelledSendsNothing) {
  open_as(admin_id);
  page->askRemoveMember(QString::fromStdString(plain_id));
  page->cancelRemoveMember();
  EXPECT_FALSE(page->show_remove_member_alert());
  // Cancelling forgets the chosen member, so a confirmation that still arrives has nobody to
  // remove and sends nothing.
  QCoro::waitFor(page->confirm_remove_member_task());
  EXPECT_EQ(calls_of("remove_member"), 0U);
}

TEST_F(TeamDetailTest, CancellingAnInvitationNamesItsAddressAndDropsItsRowOnceDone) {
  const auto invitation =
      provider.add_invitation(team.id, "guest@example.com", TeamRole::member, clock.wall_now() + 48h);
  open_as(admin_id);
  page->askCancelInvitation(QString::fromStdString(invitation.id));
  EXPECT_TRUE(page->show_cancel_invitation_alert());
  EXPECT_EQ(page->cancel_invitation_message(), QStringLiteral("Cancel the pending invitation to guest@example.com?"));
  page->keepInvitation();
  EXPECT_FALSE(page->show_cancel_invitation_alert());
  EXPECT_TRUE(page->cancel_invitation_message().isEmpty());
  EXPECT_EQ(calls_of("cancel_invitation"), 0U);

  page->askCancelInvitation(QString::fromStdString(invitation.id));
  provider.fail_next("cancel_invitation", offline);
  QCoro::waitFor(page->confirm_cancel_invitation_task());
  EXPECT_TRUE(page->show_error_alert());
  // The row stays while the service has not agreed. The failed confirmation has used up the
  // question, so the test asks again before its second try.
  EXPECT_EQ(page->pending_invitations().size(), 1U);

  page->askCancelInvitation(QString::fromStdString(invitation.id));
  QCoro::waitFor(page->confirm_cancel_invitation_task());
  EXPECT_TRUE(page->pending_invitations().empty());
  EXPECT_FALSE(page->show_pending_invitations());
  // The failed attempt counts as a call too: one that failed and one that went through.
  EXPECT_EQ(calls_of("cancel_invitation"), 2U);
  // The row is dropped from the list at hand, whereas sending an invite fetches the invitations
  // again.
  EXPECT_EQ(calls_of("fetch_team_invitations"), 0U);
}

// ---- Leave and delete --------------------------------------------------------

TEST_F(TeamDetailTest, LeavingOrDeletingReportsTheTeamOnceThenClosesThePage) {
  struct Case {
    const char* what;
    std::string session;
    bool delete_team;
    const char* operation;
  };
  for (const Case& c : {Case{"an admin leaves", admin_id, false, "leave_team"},
                        Case{"the owner deletes", owner_session, true, "delete_team"}}) {
    SCOPED_TRACE(c.what);
    // Both passes share one fixture, so the records of the first are cleared and each pass gets a
    // new team to leave or delete.
    removed.clear();
    closed = 0;
    team = provider.add_team("Another", owner_id);
    provider.add_member(team.id, admin_id, TeamRole::admin);
    open_as(c.session);
    // Made after `open_as`, because that call creates the page whose signal is watched.
    QSignalSpy close_requests(page.get(), &TeamDetailController::closeRequested);
    if (c.delete_team) {
      page->askDeleteTeam();
      EXPECT_EQ(page->delete_team_message(),
                QStringLiteral("This will permanently delete \"Another\" and all shared workspaces. "
                               "This action cannot be undone."));
      QCoro::waitFor(page->confirm_delete_team_task());
      EXPECT_FALSE(page->show_delete_team_alert());
    } else {
      page->askLeave();
      EXPECT_TRUE(page->show_leave_alert());
      QCoro::waitFor(page->confirm_leave_task());
      EXPECT_FALSE(page->show_leave_alert());
    }
    EXPECT_EQ(provider.calls, (std::vector<std::string>{c.operation}));
    // The team is reported before the timers run, so the listener knows it is gone while the page
    // is still open.
    EXPECT_EQ(removed, (std::vector<std::string>{team.id}));
    // Closed on the next turn, not inside the answer.
    EXPECT_EQ(closed, 0);
    // Runs the close that the page put off. The callback and the signal must each come exactly
    // once.
    timers.run_due();
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(close_requests.count(), 1);
    EXPECT_FALSE(page->show_error_alert());
  }
}

TEST_F(TeamDetailTest, ARefusedLeaveLeavesThePageOpenWithTheAlert) {
  open_as(owner_session);
  // The page never offers it to the owner; the service refuses it too.
  EXPECT_FALSE(page->can_leave());
  // Confirming without asking first still sends the call, so the refusal seen here is the
  // service's own.
  QCoro::waitFor(page->confirm_leave_task());
  EXPECT_EQ(
      page->error_alert_message(),
      QStringLiteral("Validation error: Team owner cannot leave the team. Transfer ownership or delete the team."));
  EXPECT_TRUE(page->show_error_alert());
  // A close would only come with the next turn. Without running the timers, `closed` would be 0
  // even if the page had wrongly asked to close.
  timers.run_due();
  EXPECT_TRUE(removed.empty());
  EXPECT_EQ(closed, 0);
}

// ---- Edit --------------------------------------------------------------------

TEST_F(TeamDetailTest, AnEditRenamesThePageAndHandsOnTheTeamAsSaved) {
  open_as(owner_session);
  page->openEditTeam();
  auto* sheet = page->edit_sheet_controller();
  ASSERT_NE(sheet, nullptr);
  // Moves the time on so that the creation and update times differ; otherwise the two checks below
  // could not tell a mixed-up field.
  clock.advance(5min);
  sheet->set_name(QStringLiteral("Design Studio"));
  QCoro::waitFor(sheet->save_task());
  EXPECT_EQ(page->team_name(), QStringLiteral("Design Studio"));
  EXPECT_FALSE(page->show_edit_team());
  ASSERT_EQ(updates.size(), 1U);
  EXPECT_EQ(updates[0].id, team.id);
  EXPECT_EQ(updates[0].name, "Design Studio");
  // Fields that the sheet does not edit must come through unchanged in the team that is handed on.
  EXPECT_EQ(updates[0].owner_id, team.owner_id);
  EXPECT_EQ(updates[0].created_at, team.created_at);
  // The update time is kept in whole microseconds, so the clock's finer reading is cut down before
  // the two are compared.
  EXPECT_EQ(updates[0].updated_at, std::chrono::floor<std::chrono::microseconds>(clock.wall_now()));
  EXPECT_TRUE(page->delete_team_message().contains(QStringLiteral("\"Design Studio\"")));

  // Only the owner edits.
  open_as(admin_id);
  // An admin counts as a manager for invitations and members, yet the call has no effect here.
  page->openEditTeam();
  EXPECT_FALSE(page->show_edit_team());
}

// ---- From the teams screen ---------------------------------------------------

TEST_F(TeamDetailTest, TheTeamsScreenOpensAPageForAListedTeamAndFollowsWhatItChanges) {
  sign_in_as(owner_session);
  // Builds a teams screen that lists just `team`, with or without a workspaces provider, since the
  // screen gives out team pages only when it has one.
  auto make_teams = [&](state::SharedWorkspaceDataProvider* shared) {
    TeamsOptions options{.initial_teams = {team},
                         .on_dismiss = {},
                         .expiry_dates = InvitationDates(icu::Locale("en_US"), "UTC"),
                         .shared_workspaces = shared};
    return std::make_unique<TeamsController>(provider, timers, clock, std::move(options));
  };
  auto without = make_teams(nullptr);
  EXPECT_EQ(without->newTeamDetail(QString::fromStdString(team.id), nullptr), nullptr);

  auto teams = make_teams(&workspaces);
  // An id that is not in the screen's list gives no page, even with the provider there.
  EXPECT_EQ(teams->newTeamDetail(QStringLiteral("5f4dcc3b-0000-7000-8000-000000000000"), nullptr), nullptr);
  auto* detail = qobject_cast<TeamDetailController*>(teams->newTeamDetail(QString::fromStdString(team.id), nullptr));
  ASSERT_NE(detail, nullptr);
  // No parent was passed, so the screen becomes the parent. By Qt's rules it then deletes the
  // page, and the test must not.
  EXPECT_EQ(detail->parent(), teams.get());
  QCoro::waitFor(detail->load_task());

  detail->openEditTeam();
  detail->edit_sheet_controller()->set_name(QStringLiteral("Renamed"));
  QCoro::waitFor(detail->edit_sheet_controller()->save_task());
  ASSERT_EQ(teams->teams().size(), 1U);
  EXPECT_EQ(teams->teams()[0].name, "Renamed");

  // The list is empty as soon as the deletion is done, before the page's delayed close has run.
  QCoro::waitFor(detail->confirm_delete_team_task());
  EXPECT_TRUE(teams->teams().empty());
  // Runs the delayed close while the screen and its page still exist, rather than leaving it
  // waiting when the test ends.
  timers.run_due();
}

}  // namespace mw::test::team_detail_tests
