// The Teams window over an in-memory team provider: what it lists and when,
// which answers it keeps, and what creating, editing, deleting and
// answering invitations send and leave behind.

#include "desktop/views/windows/teams/teams_controller.hpp"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/views/windows/teams/invitation_dates.hpp"
#include "desktop/views/windows/teams/team_detail_controller.hpp"
#include "desktop/views/windows/teams/team_edit_sheet_controller.hpp"
#include "tests/desktop/teams/fake_shared_workspace_provider.hpp"
#include "tests/desktop/teams/fake_team_provider.hpp"
#include "tests/desktop/views/kit/manual_view_timers.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test::teams_controller_tests {

using models::MarblewickError;
using models::MarblewickErrorKind;
using models::Team;
using models::TeamInvitation;
using models::TeamRole;
using views::teams::InvitationDates;
using views::teams::TeamEditSheetController;
using views::teams::TeamsController;
using views::teams::TeamsOptions;

using namespace std::chrono_literals;

// The session writes the user's id in upper case, the cloud the owner's in
// lower case.
const std::string me_upper = "0190B1C2-AAAA-7BBB-8CCC-DDDDEEEEFFFF";
// The form the controller reports as current_user_id, even when the session signed in with the
// upper-case one.
const std::string me = "0190b1c2-aaaa-7bbb-8ccc-ddddeeeeffff";
const std::string someone_else = "0190b1c2-1111-7222-8333-444455556666";
const std::string my_email = "me@example.com";

// Two errors with different texts, so a test can tell which failure reached the screen.
const MarblewickError offline{MarblewickErrorKind::network, "offline"};
const MarblewickError refused{MarblewickErrorKind::permissionDenied, "not yours"};

// The text the controller and the sheet are expected to show for an error, built from the same
// description() so no wording is repeated in the tests.
QString described(const MarblewickError& error) { return QString::fromStdString(error.description()); }

// Names in the order the rows are listed, so comparing them checks the position as well as the
// presence of a team.
std::vector<std::string> names_of(const TeamsController& teams) {
  std::vector<std::string> names;
  for (const QVariant& row : teams.team_rows()) names.push_back(row.toMap().value("name").toString().toStdString());
  return names;
}

std::vector<std::string> invitation_ids_of(const TeamsController& teams) {
  std::vector<std::string> ids;
  for (const QVariant& row : teams.invitation_rows()) ids.push_back(row.toMap().value("id").toString().toStdString());
  return ids;
}

// Gives the first row of that name. With no such row the map is empty and its values read as false
// or blank.
QVariantMap team_row_named(const TeamsController& teams, const QString& name) {
  for (const QVariant& row : teams.team_rows()) {
    if (row.toMap().value("name").toString() == name) return row.toMap();
  }
  return {};
}

// Cuts the clock's time down to the microseconds a models::Date is made from here, so a date
// worked out in a test can equal one the code under test took from the same clock.
models::Date date_of(platform::Clock::Time time) { return std::chrono::floor<std::chrono::microseconds>(time); }

// Owned by someone else unless told otherwise, so such a row is not the user's to manage by
// default.
Team listed_team(std::string id, std::string name, std::string owner_id = someone_else) {
  return Team{.id = std::move(id), .name = std::move(name), .owner_id = std::move(owner_id)};
}

// The role is left at its default, which the rows show as "member". The team id "t" is a
// placeholder that no test adds to the provider.
TeamInvitation listed_invitation(std::string id, models::Date expires_at) {
  return TeamInvitation{.id = std::move(id), .team_id = "t", .email = my_email, .expires_at = expires_at};
}

// Holds a manual clock, manual timers and an in-memory provider, over which each test makes its
// own controller with make or load_fresh. Time moves only when a test advances it, and provider
// calls are recorded by operation name in the order they were made, so tests can check both when
// something is asked and that nothing else was.
class TeamsControllerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Nothing is left waiting when the test ends.
    for (const char* operation : {"fetch_teams", "create_team"}) provider.release(operation);
    // Comes after the release, so a held load or create can run on while its controller still
    // exists.
    teams.reset();
  }

  [[nodiscard]] std::size_t calls_of(std::string_view operation) const {
    return static_cast<std::size_t>(std::ranges::count(provider.calls, operation));
  }

  std::unique_ptr<TeamsController> make(std::vector<Team> initial_teams = {},
                                        std::vector<TeamInvitation> initial_invitations = {}) {
    // The locale and time zone are fixed, so the expiry texts do not depend on the machine running
    // the tests.
    TeamsOptions options{.initial_teams = std::move(initial_teams),
                         .initial_invitations = std::move(initial_invitations),
                         .is_embedded = false,
                         .on_dismiss = [this] { ++dismissed; },
                         .expiry_dates = InvitationDates(icu::Locale("en_US"), "UTC")};
    return std::make_unique<TeamsController>(provider, timers, clock, std::move(options));
  }

  // Made and loaded, every call forgotten.
  void load_fresh() {
    // Sign in and fill the provider before calling this, since the load picks up what is there at
    // that moment. Clearing the calls afterwards means that a later check such as "delete_team
    // alone" sees just what the test itself set off.
    teams = make();
    QCoro::waitFor(teams->load_task());
    ASSERT_TRUE(teams->has_loaded());
    ASSERT_TRUE(teams->error().isEmpty()) << teams->error().toStdString();
    provider.calls.clear();
  }

  // The clock's present time in the form the models use; it moves on with clock.advance.
  models::Date now() const { return date_of(clock.wall_now()); }

  // The timers and the provider are built on the clock, so it is declared first. The controller
  // comes last and is destroyed first, as it is built on all three.
  ManualClock clock;
  ManualViewTimers timers{clock};
  FakeTeamDataProvider provider{clock};
  int dismissed = 0;
  std::unique_ptr<TeamsController> teams;
};

// ---- Load ------------------------------------------------------------------

TEST_F(TeamsControllerTest, ListsHandedInShowAtOnceAndALoadStillRuns) {
  struct Case {
    const char* what;
    bool with_team;
    bool with_invitation;
  };
  for (const Case& c : {Case{"both", true, true}, Case{"teams alone", true, false},
                        Case{"invitations alone", false, true}, Case{"neither", false, false}}) {
    SCOPED_TRACE(c.what);
    // Drops the three calls of the case before, which would otherwise break the check that making
    // a controller asks nothing.
    provider.calls.clear();
    std::vector<Team> initial_teams;
    if (c.with_team) initial_teams.push_back(listed_team("t-1", "Handed In"));
    std::vector<TeamInvitation> initial_invitations;
    if (c.with_invitation) initial_invitations.push_back(listed_invitation("i-1", now() + 48h));

    teams = make(initial_teams, initial_invitations);
    const bool any = c.with_team || c.with_invitation;
    // One list with something in it is enough: with an invitation alone the window already counts
    // as loaded and not empty.
    EXPECT_EQ(teams->has_loaded(), any) << "nothing to wait for when something was handed in";
    EXPECT_EQ(teams->is_empty(), !any);
    EXPECT_EQ(teams->team_rows().size(), c.with_team ? 1 : 0);
    EXPECT_EQ(teams->invitation_rows().size(), c.with_invitation ? 1 : 0);
    EXPECT_TRUE(provider.calls.empty()) << "nothing is asked before the window shows";

    provider.sign_in(me, my_email);
    QCoro::waitFor(teams->load_task());
    EXPECT_TRUE(teams->has_loaded());
    // Teams, pending invitations and the current user, one call each. With the provider empty
    // there are no invitations, so no team names are looked up.
    EXPECT_EQ(provider.calls.size(), 3u) << "the showing still asks the provider";
    EXPECT_TRUE(teams->is_empty()) << "the provider holds nothing: its answer replaces what was handed in";
  }
}

TEST_F(TeamsControllerTest, TeamsInvitationsAndTheUserAreAskedBeforeAnyAnswers) {
  provider.sign_in(me, my_email);
  const Team design = provider.add_team("Design", me, "Pixels");
  // The user is invited to Ops but not a member of it, which is why one team is listed below and
  // not two.
  provider.add_invitation(provider.add_team("Ops", someone_else).id, my_email, TeamRole::admin, clock.wall_now() + 72h);
  teams = make();
  QSignalSpy loaded(teams.get(), &TeamsController::hasLoadedChanged);

  // Just the first of the three calls is held. If the load waited for each answer before asking
  // the next question, the other two names would be missing from the recorded calls.
  provider.hold("fetch_teams");
  auto loading = teams->load_task();
  EXPECT_EQ(provider.calls, (std::vector<std::string>{"fetch_teams", "fetch_pending_invitations", "current_user_id"}));
  EXPECT_FALSE(teams->has_loaded());

  provider.release("fetch_teams");
  QCoro::waitFor(std::move(loading));
  EXPECT_TRUE(teams->has_loaded());
  // The loaded flag changes once, when the answers are in, and not once for each answer.
  EXPECT_EQ(loaded.count(), 1);
  EXPECT_FALSE(teams->is_empty());
  EXPECT_EQ(teams->current_user_id(), QString::fromStdString(me));

  ASSERT_EQ(teams->team_rows().size(), 1);
  const QVariantMap row = teams->team_rows()[0].toMap();
  EXPECT_EQ(row.value("id").toString().toStdString(), design.id);
  EXPECT_EQ(row.value("name").toString(), "Design");
  EXPECT_EQ(row.value("description").toString(), "Pixels");
  ASSERT_EQ(teams->invitation_rows().size(), 1);
  EXPECT_EQ(teams->invitation_rows()[0].toMap().value("role").toString(), "admin");
}

// The invitee may read the team it is invited to, though not its members:
// each invitation names its team, asked once per team; one whose team
// cannot be read shows no name.
TEST_F(TeamsControllerTest, EachInvitationNamesTheTeamItIsTo) {
  provider.sign_in(me, my_email);
  const std::string ops = provider.add_team("Ops", someone_else).id;
  provider.add_invitation(ops, my_email, TeamRole::member, clock.wall_now() + 72h);
  provider.add_invitation(ops, my_email, TeamRole::admin, clock.wall_now() + 48h);
  // No team with this id is in the provider, so looking it up fails. The invitation still has to
  // be listed, with a blank name, and the load must not fail over it.
  provider.add_invitation("7a1c9e4e-0000-4000-8000-000000000001", my_email, TeamRole::member,
                          clock.wall_now() + 24h);
  teams = make();
  QCoro::waitFor(teams->load_task());

  // Counts rows by team name, so the result does not hang on the order of the invitations.
  std::map<QString, int> named;
  for (const QVariant& row : teams->invitation_rows()) ++named[row.toMap().value("teamName").toString()];
  EXPECT_EQ(named, (std::map<QString, int>{{"Ops", 2}, {"", 1}}));
  // Three invitations to two different teams make two lookups: the second one to Ops uses the name
  // already fetched, and the unknown team is tried once.
  EXPECT_EQ(std::ranges::count(provider.calls, std::string("fetch_team_with_members")), 2);
}

TEST_F(TeamsControllerTest, AFailedInvitationsStepKeepsTheNewTeamsAndTheOldInvitations) {
  provider.sign_in(me, my_email);
  provider.add_team("Fresh", me);
  // What is handed in differs from what the provider holds, so the names show which lists the load
  // replaced: "Fresh" can come only from the provider and "i-old" only from here.
  teams = make({listed_team("t-old", "Stale")}, {listed_invitation("i-old", now() + 48h)});
  QSignalSpy alert(teams.get(), &TeamsController::showErrorAlertChanged);

  // All three questions are asked, but the answers are applied in order: teams, invitations, user.
  // A failure at the second keeps what the first brought and leaves the third out.
  provider.fail_next("fetch_pending_invitations", offline);
  QCoro::waitFor(teams->load_task());

  EXPECT_EQ(names_of(*teams), std::vector<std::string>{"Fresh"});
  EXPECT_EQ(invitation_ids_of(*teams), std::vector<std::string>{"i-old"});
  EXPECT_EQ(teams->current_user_id(), "") << "the user is applied after the invitations";
  // Already true because of the lists handed in; the failed load does not take it back.
  EXPECT_TRUE(teams->has_loaded());
  EXPECT_EQ(teams->error(), described(offline));
  EXPECT_TRUE(teams->show_error_alert());
  EXPECT_EQ(teams->error_alert_message(), described(offline));
  EXPECT_EQ(alert.count(), 1);

  // The next load starts clean.
  teams->set_show_error_alert(false);
  QCoro::waitFor(teams->load_task());
  EXPECT_TRUE(teams->error().isEmpty());
  // The provider holds no invitations, so the first load that succeeds finally clears the one
  // handed in.
  EXPECT_TRUE(teams->invitation_rows().isEmpty());
  EXPECT_EQ(teams->current_user_id(), QString::fromStdString(me));
}

TEST_F(TeamsControllerTest, AFailedTeamsStepChangesNothing) {
  provider.sign_in(me, my_email);
  provider.add_team("Fresh", me);
  teams = make({listed_team("t-old", "Stale")}, {listed_invitation("i-old", now() + 48h)});

  // Teams are the first answer to be applied, so a failure there stops the load before the
  // invitations or the user are touched, although the provider could have answered both.
  provider.fail_next("fetch_teams", offline);
  QCoro::waitFor(teams->load_task());

  EXPECT_EQ(names_of(*teams), std::vector<std::string>{"Stale"});
  EXPECT_EQ(invitation_ids_of(*teams), std::vector<std::string>{"i-old"});
  EXPECT_EQ(teams->current_user_id(), "");
  EXPECT_TRUE(teams->show_error_alert());
  EXPECT_EQ(teams->error_alert_message(), described(offline));
}

TEST_F(TeamsControllerTest, TheAlertWithoutAnErrorHasAFallbackSentence) {
  teams = make();
  // Nothing has failed on this controller, so there is no error text for the message to use.
  EXPECT_EQ(teams->error_alert_message(), "An unknown error occurred.");
}

// Holds each fetch_teams answer of the provider underneath, so the test
// decides which load hears back first.
class HeldTeamAnswers final : public state::TeamDataProvider {
 public:
  // Keeps a reference, so the provider underneath has to outlive this one.
  explicit HeldTeamAnswers(state::TeamDataProvider& inner) : inner_(inner) {}

  // Answers the held call of that index (0 is the first made).
  void answer(std::size_t index) {
    // A copy of the pointer, because resuming runs the load on inside this call and another fetch
    // made there could grow the vector and move its elements. An index for a call not yet made
    // throws from at().
    const std::shared_ptr<Held> held = held_.at(index);
    // Opened before the resume, so that a fetch which has not reached its wait yet finds it open
    // and goes straight through.
    held->open = true;
    if (held->waiter) held->waiter.resume();
  }
  void answer_all() {
    // The size is read again on each round, since an answer may lead to another held call. Those
    // already open are skipped because their stored handle has been used and must not be resumed a
    // second time.
    for (std::size_t index = 0; index < held_.size(); ++index) {
      if (!held_[index]->open) answer(index);
    }
  }

  state::ProviderTask<std::vector<Team>> fetch_teams() override {
    // The answer as the provider gives it now, heard when the test says.
    auto answered = co_await inner_.fetch_teams();
    held_.push_back(std::make_shared<Held>());
    // Named: a braced temporary awaited in place is destroyed twice by GCC.
    Wait wait{held_.back()};
    co_await wait;
    co_return answered;
  }

  // From here on each operation goes straight to the provider underneath; fetch_teams alone is
  // held.
  state::ProviderTask<std::optional<std::string>> current_user_id() override { return inner_.current_user_id(); }
  state::ProviderTask<models::TeamWithMembers> fetch_team_with_members(std::string id) override {
    return inner_.fetch_team_with_members(std::move(id));
  }
  state::ProviderTask<Team> create_team(std::string name, std::optional<std::string> description) override {
    return inner_.create_team(std::move(name), std::move(description));
  }
  state::ProviderTask<void> update_team(std::string id, std::optional<std::string> name,
                                        std::optional<std::string> description) override {
    return inner_.update_team(std::move(id), std::move(name), std::move(description));
  }
  state::ProviderTask<void> delete_team(std::string id) override { return inner_.delete_team(std::move(id)); }
  state::ProviderTask<std::vector<TeamInvitation>> fetch_pending_invitations() override {
    return inner_.fetch_pending_invitations();
  }
  state::ProviderTask<models::InvitationAcceptResult> accept_invitation(std::string id) override {
    return inner_.accept_invitation(std::move(id));
  }
  state::ProviderTask<void> decline_invitation(std::string id) override {
    return inner_.decline_invitation(std::move(id));
  }
  state::ProviderTask<std::vector<models::TeamMember>> fetch_members(std::string id) override {
    return inner_.fetch_members(std::move(id));
  }
  state::ProviderTask<TeamInvitation> invite_member(std::string id, std::string email, TeamRole role) override {
    return inner_.invite_member(std::move(id), std::move(email), role);
  }
  state::ProviderTask<std::vector<TeamInvitation>> fetch_team_invitations(std::string id) override {
    return inner_.fetch_team_invitations(std::move(id));
  }
  state::ProviderTask<void> cancel_invitation(std::string id) override {
    return inner_.cancel_invitation(std::move(id));
  }
  state::ProviderTask<void> leave_team(std::string id) override { return inner_.leave_team(std::move(id)); }
  state::ProviderTask<void> remove_member(std::string id, std::string user_id) override {
    return inner_.remove_member(std::move(id), std::move(user_id));
  }
  state::ProviderTask<void> update_member_role(std::string id, std::string user_id, TeamRole role) override {
    return inner_.update_member_role(std::move(id), std::move(user_id), role);
  }

 private:
  // Shared between the list, through which the test opens it, and the wait inside the coroutine,
  // so it lasts as long as either needs it.
  struct Held {
    bool open = false;
    std::coroutine_handle<> waiter;
  };
  struct Wait {
    std::shared_ptr<Held> held;
    // A call answered before it got here does not suspend at all.
    bool await_ready() const noexcept { return held->open; }
    // Leaves the coroutine suspended with its handle stored; it goes on when answer() resumes it.
    void await_suspend(std::coroutine_handle<> waiter) noexcept { held->waiter = waiter; }
    void await_resume() const noexcept {}
  };

  state::TeamDataProvider& inner_;
  // In the order the calls were made, and never shortened, so an index keeps meaning the same call
  // for the whole test: the third and fourth loads are 2 and 3.
  std::vector<std::shared_ptr<Held>> held_;
};

TEST_F(TeamsControllerTest, AnOlderLoadThatAnswersAfterANewerOneChangesNothing) {
  provider.sign_in(me, my_email);
  provider.add_team("First", me);
  HeldTeamAnswers held(provider);
  // Made directly over the holding provider and not with make(), which would use the fixture's
  // own. Declared after held, so it is destroyed before it.
  TeamsController late(held, timers, clock, TeamsOptions{.expiry_dates = InvitationDates(icu::Locale("en_US"), "UTC")});

  // This load's answer holds "First" alone and the newer one's holds both teams, so if the older
  // answer were applied late, "Second" would vanish from the list.
  auto older = late.load_task();
  provider.add_team("Second", me);
  auto newer = late.load_task();

  // Index 1 is the newer load's call, so it hears back first while the older one still waits.
  held.answer(1);
  QCoro::waitFor(std::move(newer));
  ASSERT_EQ(names_of(late), (std::vector<std::string>{"First", "Second"}));
  // Attached once the newer answer is in, so any signal it counts comes from an answer that should
  // have been dropped.
  QSignalSpy changed(&late, &TeamsController::teamsChanged);

  held.answer(0);
  // The older load's task still has to end, even though its answer is not used.
  QCoro::waitFor(std::move(older));
  EXPECT_EQ(names_of(late), (std::vector<std::string>{"First", "Second"})) << "the newest load wins";
  EXPECT_EQ(changed.count(), 0);

  // The other way round: the older answer first is dropped all the same.
  auto earlier = late.load_task();
  provider.add_team("Third", me);
  auto later = late.load_task();
  // Index 2 belongs to the earlier load of this second pair. It was overtaken when the later one
  // started, not when that one answered, so its answer is dropped although nothing newer has
  // arrived.
  held.answer(2);
  QCoro::waitFor(std::move(earlier));
  EXPECT_EQ(changed.count(), 0);
  held.answer(3);
  QCoro::waitFor(std::move(later));
  EXPECT_EQ(names_of(late), (std::vector<std::string>{"First", "Second", "Third"}));
  // Opens whatever a load might still be waiting on before the controller and the held provider
  // go.
  held.answer_all();
}

TEST_F(TeamsControllerTest, QuickTeamsChangedSignalsReloadOnceAfterTheLast) {
  provider.sign_in(me, my_email);
  load_fresh();
  provider.add_team("Elsewhere", me);

  // Each signal comes 100 ms after the one before and puts the reload off again, so 500 ms pass in
  // all without a call.
  for (int signal = 0; signal < 5; ++signal) {
    teams->teams_changed_elsewhere();
    timers.advance(100ms);
  }
  EXPECT_TRUE(provider.calls.empty()) << "still coming: nothing reloads yet";

  // The last signal is 100 ms old by now, so this makes 250 ms of quiet, by which time the reload
  // has to have run.
  timers.advance(150ms);
  // There is no task to wait on here: the timer starts the load inside advance(), and the
  // in-memory provider answers it on the spot.
  EXPECT_EQ(provider.calls, (std::vector<std::string>{"fetch_teams", "fetch_pending_invitations", "current_user_id"}));
  EXPECT_EQ(names_of(*teams), std::vector<std::string>{"Elsewhere"});

  timers.advance(1s);
  EXPECT_EQ(provider.calls.size(), 3u) << "one reload for the burst";
}

// The owner's open team page follows an invitation accepted elsewhere: the
// new member shows and the invitation goes, without the loading view in
// between and without the owner refreshing.
TEST_F(TeamsControllerTest, AnOpenTeamPageFollowsAnInvitationAcceptedElsewhere) {
  // A third user, neither the owner nor the one other tests call someone_else.
  const std::string friend_id = "0190b1c2-9999-7888-8777-666655554444";
  provider.sign_in(me, my_email);
  const Team design = provider.add_team("Design", me);
  const TeamInvitation invited =
      provider.add_invitation(design.id, "friend@example.com", TeamRole::member, clock.wall_now() + 72h);
  FakeSharedWorkspaceProvider workspaces{provider, clock};
  workspaces.sign_in(me, my_email);
  // Made by hand because make() passes no shared workspace provider.
  teams = std::make_unique<TeamsController>(
      provider, timers, clock,
      TeamsOptions{.expiry_dates = InvitationDates(icu::Locale("en_US"), "UTC"), .shared_workspaces = &workspaces});
  QCoro::waitFor(teams->load_task());
  auto* page = qobject_cast<views::teams::TeamDetailController*>(
      teams->newTeamDetail(QString::fromStdString(design.id), nullptr));
  ASSERT_NE(page, nullptr);
  QCoro::waitFor(page->load_task());
  // The owner counts as a member, so the page starts with one member and one pending invitation.
  ASSERT_EQ(page->members_header(), "Members (1)");
  ASSERT_EQ(page->pending_invitations().size(), 1U);

  // The invitee accepts on their own machine.
  provider.sign_in(friend_id, "friend@example.com");
  ASSERT_TRUE(QCoro::waitFor(provider.accept_invitation(invited.id)));
  // The provider has a single session, so the friend signed in on it to accept. The owner has to
  // be back before the signal below, or the reload would ask as the friend.
  provider.sign_in(me, my_email);

  // Stays true once set, so a loading view that came and went between two checks is still caught.
  bool loading_shown = false;
  QObject::connect(page, &views::teams::TeamDetailController::loadStateChanged, page,
                   [&] { loading_shown = loading_shown || page->is_loading(); });
  teams->teams_changed_elsewhere();
  // The quiet time after a signal, as for a burst: the reload starts from the timer and the open
  // page follows it.
  timers.advance(250ms);
  // The page's own fetch may need the event loop, so this runs it until the second member shows,
  // for at most five seconds of real time.
  ASSERT_TRUE(QTest::qWaitFor([&] { return page->members().size() == 2U; }, 5000)) << "the page stays as it was";
  EXPECT_EQ(page->members_header(), "Members (2)");
  EXPECT_TRUE(page->pending_invitations().empty());
  EXPECT_FALSE(page->is_loading());
  EXPECT_FALSE(loading_shown) << "the lists were swapped for the loading view";
}

TEST_F(TeamsControllerTest, OnlyTheOwnerMayManageWhateverCaseTheIdsAreWrittenIn) {
  provider.sign_in(me_upper, my_email);
  provider.add_team("Mine", me);
  const Team theirs = provider.add_team("Theirs", someone_else);
  // Being an admin gets the team listed but is not enough to manage it from this window; that
  // takes the owner.
  provider.add_member(theirs.id, me, TeamRole::admin);
  load_fresh();

  EXPECT_EQ(teams->current_user_id(), QString::fromStdString(me)) << "one canonical form";
  EXPECT_TRUE(team_row_named(*teams, "Mine").value("canManage").toBool());
  EXPECT_FALSE(team_row_named(*teams, "Theirs").value("canManage").toBool());

  // Signed out, nobody owns anything shown.
  teams = make({listed_team("t-1", "Kept", me)});
  // This new controller has not loaded, so it knows no user, although the provider is still signed
  // in. An unknown user must not match the owner, even on a team that is the user's own.
  EXPECT_EQ(teams->current_user_id(), "");
  EXPECT_FALSE(team_row_named(*teams, "Kept").value("canManage").toBool());
}

TEST_F(TeamsControllerTest, InvitationsTellHowSoonTheyExpire) {
  struct Case {
    const char* id;
    // Counted from the clock's reading when the invitations are made; a negative value is already
    // past.
    std::chrono::seconds from_now;
    bool expired;
    const char* text;
    const char* tone;
  };
  // The clock reads 1 January 2026, 00:00 UTC.
  const std::vector<Case> cases{
      {"past", -1s, true, "Expired", "expired"},
      {"hour", 1h, false, "Expires soon", "soon"},
      {"days", 48h, false, "Expires Jan 3, 2026", "later"},
  };
  std::vector<TeamInvitation> invitations;
  for (const Case& c : cases) invitations.push_back(listed_invitation(c.id, now() + c.from_now));
  teams = make({}, invitations);

  const QVariantList rows = teams->invitation_rows();
  // Checked first and fatally, because the loop below looks rows up by position and relies on them
  // being in the order handed in.
  ASSERT_EQ(rows.size(), static_cast<qsizetype>(cases.size()));
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const Case& c = cases[index];
    SCOPED_TRACE(c.id);
    const QVariantMap row = rows[static_cast<qsizetype>(index)].toMap();
    EXPECT_EQ(row.value("id").toString(), c.id);
    // The role the invitation has when none is set.
    EXPECT_EQ(row.value("role").toString(), "member");
    EXPECT_EQ(row.value("isExpired").toBool(), c.expired);
    EXPECT_EQ(row.value("expiryText").toString(), c.text);
    EXPECT_EQ(row.value("expiryTone").toString(), c.tone);
  }

  // A day and a half on, the clock is read again when asked.
  clock.advance(36h);
  EXPECT_EQ(teams->invitation_rows()[2].toMap().value("expiryText").toString(), "Expires Jan 3, 2026")
      << "unchanged until refreshed";
  QSignalSpy changed(teams.get(), &TeamsController::invitationsChanged);
  // Works the texts out again from the clock and signals once for the whole list, not once for
  // each invitation.
  teams->refreshExpiry();
  EXPECT_EQ(changed.count(), 1);
  // After 36 hours the one-hour invitation is 35 hours past its end, and the 48-hour one has 12
  // hours left, which now counts as soon.
  EXPECT_EQ(teams->invitation_rows()[1].toMap().value("expiryText").toString(), "Expired");
  EXPECT_EQ(teams->invitation_rows()[2].toMap().value("expiryText").toString(), "Expires soon");
}

// ---- Create ----------------------------------------------------------------

TEST_F(TeamsControllerTest, ANewTeamIsMadeFromTheTrimmedNameAndAddedAtTheEnd) {
  provider.sign_in(me, my_email);
  provider.add_team("Existing", me);
  load_fresh();

  teams->openCreateTeam();
  EXPECT_TRUE(teams->show_create_team());
  // The sheet opens with no name, so there is nothing to create yet.
  EXPECT_FALSE(teams->can_create_team());
  teams->set_new_team_name(QStringLiteral(" \t "));
  EXPECT_FALSE(teams->can_create_team()) << "spaces and tabs alone";
  // Newlines are trimmed here along with spaces and tabs, so this becomes "Apollo".
  teams->set_new_team_name(QStringLiteral(" \t Apollo \n"));
  EXPECT_TRUE(teams->can_create_team());

  QCoro::waitFor(teams->save_new_team_task());
  EXPECT_EQ(calls_of("create_team"), 1u);
  ASSERT_EQ(provider.stored_teams().size(), 2u);
  EXPECT_EQ(provider.stored_teams().back().name, "Apollo");
  // This sheet takes a name alone, so the team is stored with no description and not with an empty
  // one.
  EXPECT_EQ(provider.stored_teams().back().description, std::nullopt);
  EXPECT_EQ(names_of(*teams), (std::vector<std::string>{"Existing", "Apollo"}));
  // The new row is the user's to manage, as its owner is the signed-in user.
  EXPECT_TRUE(team_row_named(*teams, "Apollo").value("canManage").toBool());
  EXPECT_FALSE(teams->show_create_team());
  EXPECT_EQ(teams->new_team_name(), "");
  EXPECT_FALSE(teams->show_error_alert());
}

TEST_F(TeamsControllerTest, ABlankNameClosesTheSheetAndSendsNothing) {
  provider.sign_in(me, my_email);
  load_fresh();
  teams->openCreateTeam();
  // Saving does not rely on can_create_team having been asked: a name of blanks and newlines gets
  // this far, closes the sheet and makes no call.
  teams->set_new_team_name(QStringLiteral("\n \t\n"));
  QCoro::waitFor(teams->save_new_team_task());
  EXPECT_TRUE(provider.calls.empty());
  EXPECT_FALSE(teams->show_create_team());
  EXPECT_EQ(teams->new_team_name(), "");
}

TEST_F(TeamsControllerTest, AFailedCreateClosesTheSheetThenShowsTheError) {
  provider.sign_in(me, my_email);
  load_fresh();
  teams->openCreateTeam();
  teams->set_new_team_name(QStringLiteral("Apollo"));

  // Failing and holding are set together: the call waits first and fails when released, which
  // leaves room to look at the window before the error arrives.
  provider.fail_next("create_team", refused);
  provider.hold("create_team");
  auto creating = teams->save_new_team_task();
  EXPECT_FALSE(teams->show_create_team()) << "the sheet closes at once";
  EXPECT_EQ(teams->new_team_name(), "");
  // The error waits for the provider's answer, so it never shows while the create is still
  // running.
  EXPECT_FALSE(teams->show_error_alert());

  provider.release("create_team");
  QCoro::waitFor(std::move(creating));
  EXPECT_TRUE(teams->show_error_alert());
  EXPECT_EQ(teams->error_alert_message(), described(refused));
  EXPECT_TRUE(teams->team_rows().isEmpty());

  teams->dismissError();
  EXPECT_FALSE(teams->show_error_alert());
}

TEST_F(TeamsControllerTest, ASecondCreateWhileTheFirstRunsSendsNothing) {
  provider.sign_in(me, my_email);
  load_fresh();
  provider.hold("create_team");
  teams->openCreateTeam();
  teams->set_new_team_name(QStringLiteral("Apollo"));
  auto first = teams->save_new_team_task();
  // The first save closed the sheet and cleared the name, so both have to be done again. Without
  // that the second save would send nothing merely because its name was blank, and the test would
  // prove nothing about a create already running.
  teams->openCreateTeam();
  teams->set_new_team_name(QStringLiteral("Apollo"));
  auto second = teams->save_new_team_task();
  EXPECT_EQ(calls_of("create_team"), 1u);

  provider.release("create_team");
  QCoro::waitFor(std::move(first));
  // The refused save ends by itself, so waiting for it does not hang.
  QCoro::waitFor(std::move(second));
  EXPECT_EQ(calls_of("create_team"), 1u);
  EXPECT_EQ(provider.stored_teams().size(), 1u);
  EXPECT_EQ(names_of(*teams), std::vector<std::string>{"Apollo"});
}

TEST_F(TeamsControllerTest, CancellingTheNewTeamForgetsTheName) {
  teams = make();
  teams->openCreateTeam();
  teams->set_new_team_name(QStringLiteral("Half typed"));
  // Clears the name as well as closing the sheet, so "Half typed" is not there the next time it
  // opens.
  teams->cancelNewTeam();
  EXPECT_FALSE(teams->show_create_team());
  EXPECT_EQ(teams->new_team_name(), "");
  EXPECT_TRUE(provider.calls.empty());
}

// ---- Edit ------------------------------------------------------------------

TEST_F(TeamsControllerTest, ASavedEditReplacesTheTeamAndClosesTheSheet) {
  provider.sign_in(me, my_email);
  const Team original = provider.add_team("Design", me, "Pixels");
  // A second team after the edited one shows that the edit keeps its place: were it removed and
  // added again, the order would be "Other", "Brand".
  provider.add_team("Other", me);
  load_fresh();
  // A copy and not a reference, because saving replaces this entry and the old values are compared
  // further down.
  const Team listed = teams->teams()[0];

  teams->editTeam(QString::fromStdString(original.id));
  ASSERT_TRUE(teams->show_edit_team());
  // The sheet is handed out as a plain object, so it is cast back; the check that follows stops
  // the test if none is open.
  auto* sheet = qobject_cast<TeamEditSheetController*>(teams->edit_sheet());
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->name(), "Design");
  EXPECT_EQ(sheet->description(), "Pixels");
  // Turns null by itself when the sheet is destroyed, so it can still be asked after the raw
  // pointer has become useless.
  QPointer<TeamEditSheetController> watched(sheet);

  // Moves time on from when the team was made, so the new updated_at can be told from the old one.
  clock.advance(5min);
  sheet->set_name(QStringLiteral("Brand"));
  sheet->set_description(QStringLiteral("Logos"));
  QCoro::waitFor(sheet->save_task());

  // The update is the one call made: the list is changed from what was saved, without fetching the
  // teams again.
  EXPECT_EQ(provider.calls, std::vector<std::string>{"update_team"});
  ASSERT_EQ(provider.stored_teams().size(), 2u);
  EXPECT_EQ(provider.stored_teams()[0].id, original.id);
  EXPECT_EQ(provider.stored_teams()[0].name, "Brand");
  EXPECT_EQ(provider.stored_teams()[0].description, "Logos");

  EXPECT_EQ(names_of(*teams), (std::vector<std::string>{"Brand", "Other"})) << "in place";
  const Team& edited = teams->teams()[0];
  EXPECT_EQ(edited.id, listed.id);
  EXPECT_EQ(edited.owner_id, listed.owner_id);
  // Saving touches the name, the description and updated_at; the id, the owner and the creation
  // time stay as they were listed.
  EXPECT_EQ(edited.created_at, listed.created_at);
  EXPECT_EQ(edited.description, "Logos");
  EXPECT_EQ(edited.updated_at, now());

  EXPECT_FALSE(teams->show_edit_team());
  EXPECT_EQ(teams->edit_sheet(), nullptr);
  // A sheet given to deleteLater goes when its event is handled. The test runs no event loop of
  // its own at this point, so it delivers those events by hand.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(watched.isNull()) << "the sheet goes once its save has ended";
}

TEST_F(TeamsControllerTest, AFailedEditShowsOnTheSheetNotTheAlert) {
  provider.sign_in(me, my_email);
  const Team original = provider.add_team("Design", me);
  load_fresh();
  teams->editTeam(QString::fromStdString(original.id));
  auto* sheet = qobject_cast<TeamEditSheetController*>(teams->edit_sheet());
  ASSERT_NE(sheet, nullptr);

  sheet->set_name(QStringLiteral("Brand"));
  // The failed update leaves the sheet open with its message, so the user can try again, and the
  // window's own alert stays down.
  provider.fail_next("update_team", offline);
  QCoro::waitFor(sheet->save_task());

  EXPECT_EQ(sheet->error_message(), described(offline));
  EXPECT_FALSE(teams->show_error_alert());
  EXPECT_TRUE(teams->show_edit_team());
  EXPECT_EQ(names_of(*teams), std::vector<std::string>{"Design"});

  // The failed save is over, so Cancel works at once; while a save runs it does nothing.
  sheet->cancel();
  EXPECT_FALSE(teams->show_edit_team());
}

// ---- Delete ----------------------------------------------------------------

TEST_F(TeamsControllerTest, DeletingAsksFirstThenRemovesTheTeam) {
  provider.sign_in(me, my_email);
  // The tags in the name show that the message carries it letter for letter, neither escaped nor
  // stripped.
  const Team doomed = provider.add_team("Design <b>Ops</b>", me);
  provider.add_team("Kept", me);
  load_fresh();

  teams->askDeleteTeam(QString::fromStdString(doomed.id));
  EXPECT_TRUE(teams->show_delete_confirmation());
  EXPECT_EQ(teams->delete_message(),
            "This will permanently delete \"Design <b>Ops</b>\" and all shared workspaces. This action cannot be "
            "undone.");
  teams->cancelDelete();
  EXPECT_FALSE(teams->show_delete_confirmation());
  // Neither asking nor backing out reaches the provider.
  EXPECT_TRUE(provider.calls.empty());

  // Asked afresh, since backing out put the question away.
  teams->askDeleteTeam(QString::fromStdString(doomed.id));
  QCoro::waitFor(teams->confirm_delete_task());
  // The row is taken out of the list without fetching the teams again.
  EXPECT_EQ(provider.calls, std::vector<std::string>{"delete_team"});
  EXPECT_FALSE(teams->show_delete_confirmation());
  EXPECT_EQ(names_of(*teams), std::vector<std::string>{"Kept"});
}

TEST_F(TeamsControllerTest, AFailedDeleteKeepsTheTeamAndShowsTheError) {
  provider.sign_in(me, my_email);
  const Team kept = provider.add_team("Design", me);
  load_fresh();

  teams->askDeleteTeam(QString::fromStdString(kept.id));
  // After the failure the question is gone but the row stays, so the user reads the error and has
  // to ask again to retry.
  provider.fail_next("delete_team", refused);
  QCoro::waitFor(teams->confirm_delete_task());
  EXPECT_EQ(names_of(*teams), std::vector<std::string>{"Design"});
  EXPECT_TRUE(teams->show_error_alert());
  EXPECT_EQ(teams->error_alert_message(), described(refused));
  EXPECT_FALSE(teams->show_delete_confirmation());
}

// ---- Invitations -----------------------------------------------------------

TEST_F(TeamsControllerTest, AcceptingAnInvitationToAListedTeamAddsNoSecondRow) {
  provider.sign_in(me, my_email);
  const Team joined = provider.add_team("Joined", someone_else);
  // The user is already in Joined and is invited to it again, while Fresh is new to them; one load
  // sets up both cases.
  provider.add_member(joined.id, me, TeamRole::member);
  const Team fresh = provider.add_team("Fresh", someone_else);
  const TeamInvitation again = provider.add_invitation(joined.id, my_email, TeamRole::admin, clock.wall_now() + 72h);
  const TeamInvitation newcomer = provider.add_invitation(fresh.id, my_email, TeamRole::member, clock.wall_now() + 72h);
  load_fresh();
  ASSERT_EQ(names_of(*teams), std::vector<std::string>{"Joined"});

  // The team is already listed, so accepting takes the invitation away and leaves the list of
  // teams alone.
  QCoro::waitFor(teams->accept_invitation_task(QString::fromStdString(again.id)));
  EXPECT_EQ(names_of(*teams), std::vector<std::string>{"Joined"});
  EXPECT_EQ(invitation_ids_of(*teams), std::vector<std::string>{newcomer.id});

  QCoro::waitFor(teams->accept_invitation_task(QString::fromStdString(newcomer.id)));
  EXPECT_EQ(names_of(*teams), (std::vector<std::string>{"Joined", "Fresh"})) << "a new team goes at the end";
  EXPECT_TRUE(teams->invitation_rows().isEmpty());
}

TEST_F(TeamsControllerTest, AnAcceptedTeamListedInOtherCaseIsNotAddedTwice) {
  provider.sign_in(me, my_email);
  const Team joined = provider.add_team("Joined", someone_else);
  const TeamInvitation invitation =
      provider.add_invitation(joined.id, my_email, TeamRole::member, clock.wall_now() + 72h);
  // The same team id in the other case, as a second source might write it.
  std::string upper_id = joined.id;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : upper_id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // No load runs here, as it would replace the upper-case row with the provider's own spelling and
  // leave nothing to compare. If ids were matched as written, accepting would list "Joined" twice.
  teams = make({listed_team(upper_id, "Joined")}, {invitation});

  QCoro::waitFor(teams->accept_invitation_task(QString::fromStdString(invitation.id)));
  EXPECT_EQ(names_of(*teams), std::vector<std::string>{"Joined"});
  EXPECT_TRUE(teams->invitation_rows().isEmpty());
}

TEST_F(TeamsControllerTest, AFailedAnswerToAnInvitationChangesNoList) {
  provider.sign_in(me, my_email);
  const Team team = provider.add_team("Ops", someone_else);
  const TeamInvitation invitation =
      provider.add_invitation(team.id, my_email, TeamRole::member, clock.wall_now() + 72h);
  load_fresh();
  const QString id = QString::fromStdString(invitation.id);

  // Both answers have to fail in the same way, and the invitation left by the first round is the
  // one the second needs.
  for (const char* operation : {"accept_invitation", "decline_invitation"}) {
    SCOPED_TRACE(operation);
    // Put down before each round, so the alert checked below comes from that round's own failure.
    teams->set_show_error_alert(false);
    provider.fail_next(operation, offline);
    // Made a string so that the text is compared; two plain character pointers would compare by
    // address.
    if (std::string(operation) == "accept_invitation") {
      QCoro::waitFor(teams->accept_invitation_task(id));
    } else {
      QCoro::waitFor(teams->decline_invitation_task(id));
    }
    EXPECT_TRUE(teams->show_error_alert());
    EXPECT_EQ(teams->error_alert_message(), described(offline));
    // The invitation stays so the user can answer it again, and a failed accept must not list the
    // team either.
    EXPECT_EQ(invitation_ids_of(*teams), std::vector<std::string>{invitation.id});
    EXPECT_TRUE(teams->team_rows().isEmpty());
  }
}

TEST_F(TeamsControllerTest, DecliningRemovesTheInvitation) {
  provider.sign_in(me, my_email);
  const Team team = provider.add_team("Ops", someone_else);
  const TeamInvitation invitation =
      provider.add_invitation(team.id, my_email, TeamRole::member, clock.wall_now() + 72h);
  load_fresh();
  // Attached after the load, so it counts just the change the declined invitation makes.
  QSignalSpy emptiness(teams.get(), &TeamsController::isEmptyChanged);

  QCoro::waitFor(teams->decline_invitation_task(QString::fromStdString(invitation.id)));
  EXPECT_EQ(provider.calls, std::vector<std::string>{"decline_invitation"});
  EXPECT_TRUE(teams->invitation_rows().isEmpty());
  EXPECT_TRUE(teams->team_rows().isEmpty()) << "declining joins nothing";
  EXPECT_TRUE(teams->is_empty());
  // The last invitation goes and no team is listed, so the window turns empty, and says so once.
  EXPECT_EQ(emptiness.count(), 1);
}

TEST_F(TeamsControllerTest, DoneClosesThroughTheHost) {
  teams = make();
  // The controller closes nothing itself: it calls the on_dismiss it was given, which here counts.
  teams->done();
  EXPECT_EQ(dismissed, 1);
}

}  // namespace mw::test::teams_controller_tests
