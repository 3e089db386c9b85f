// The Change Role sheet: the pick it starts on, when Save may be pressed,
// and what a refused and an accepted change leave behind.

#include "desktop/views/windows/teams/member_role_sheet_controller.hpp"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <QVariantMap>

#include <coroutine>
#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/error.hpp"
#include "desktop/models/teams.hpp"

namespace mw::test::member_role_sheet_tests {

using models::MarblewickError;
using models::MarblewickErrorKind;
using models::TeamMember;
using models::TeamRole;
using views::teams::MemberRoleSheetController;

// Drives the role sheet against a scripted host. The controller gets two callbacks, one that asks
// for the role change and one that dismisses, and both write to a single events list, so the tests
// check order as well as content. The change is a coroutine with a gate in it: when holding is set
// before save, it stops there, the test can look at the sheet mid-save, and let_go runs the rest
// on the same thread. The verdict in answer is read after the gate, not when the change is asked.
const std::string user_id = "0190b1c2-1111-7222-8333-444455556666";

// The host's side: each change recorded, answered when the test says.
class Host {
 public:
  // With holding false, await_ready is true and the change runs straight through, so save has
  // finished by the time it returns. There is room for one waiter: a second change held at the
  // same time would overwrite the first handle.
  struct Gate {
    Host* host;
    [[nodiscard]] bool await_ready() const noexcept { return !host->holding; }
    void await_suspend(std::coroutine_handle<> waiter) const noexcept { host->waiter = waiter; }
    void await_resume() const noexcept {}
  };

  // The request is recorded before the gate, so a held change already shows in events while its
  // answer is still open.
  QCoro::Task<state::ProviderResult<void>> change(TeamRole role) {
    events.push_back(std::string("change to ") + std::string(to_text(role)));
    // Taken at the moment of asking, which is how a test can tell that an old error was cleared
    // before the request and not after its answer.
    if (sheet != nullptr) error_when_asked.push_back(sheet->has_error());
    co_await Gate{this};
    if (answer) co_return state::ProviderResult<void>{};
    co_return std::unexpected(
        MarblewickError{MarblewickErrorKind::permissionDenied, "Only owners and admins can change roles"});
  }
  // Lowering holding first lets later changes pass the gate. The handle is emptied before the
  // resume because the coroutine may run to its end there, after which the old handle must not be
  // used again.
  void let_go() {
    holding = false;
    if (waiter) std::exchange(waiter, {}).resume();
  }

  std::unique_ptr<MemberRoleSheetController> open(TeamRole role) {
    auto made = std::make_unique<MemberRoleSheetController>(
        TeamMember{.team_id = "team", .user_id = user_id, .role = role},
        [this](TeamRole picked) { return change(picked); }, [this] { events.emplace_back("dismiss"); });
    // A plain pointer beside the caller's owning one. The callbacks capture this host, so it has
    // to outlive the sheet; the tests declare the host first for that.
    sheet = made.get();
    return made;
  }

  std::vector<std::string> events;
  std::vector<bool> error_when_asked;
  bool answer = true;
  bool holding = false;
  std::coroutine_handle<> waiter;
  MemberRoleSheetController* sheet = nullptr;
};

TEST(MemberRoleSheet, OpensOnTheMembersRoleAndSavesOnlyAnotherOne) {
  struct Case {
    const char* what;
    TeamRole role;
    const char* starts_on;
    // Picks in order, each with whether Save is then enabled.
    std::vector<std::pair<const char*, bool>> picks;
  };
  for (const Case& c : {
           Case{"an admin", TeamRole::admin, "admin", {{"member", true}, {"admin", false}}},
           Case{"a member", TeamRole::member, "member", {{"admin", true}, {"member", false}}},
           // Neither option is marked; either enables Save.
           Case{"the owner", TeamRole::owner, "owner", {{"admin", true}, {"member", true}}},
           // Only the two options can be picked.
           Case{"no such role", TeamRole::admin, "admin", {{"owner", false}, {"boss", false}}},
       }) {
    SCOPED_TRACE(c.what);
    Host host;
    auto sheet = host.open(c.role);
    EXPECT_EQ(sheet->selected_role(), QString::fromLatin1(c.starts_on));
    EXPECT_FALSE(sheet->can_save());
    // The first group of user_id, the eight characters before its first dash.
    EXPECT_EQ(sheet->member_short_id(), QStringLiteral("0190b1c2"));
    // The picks act on one sheet in turn. For the admin, "member" differs from the starting role
    // and enables Save, then "admin" returns to it and disables Save again.
    for (const auto& [pick, enabled] : c.picks) {
      sheet->pick(QString::fromLatin1(pick));
      EXPECT_EQ(sheet->can_save(), enabled) << pick;
    }
  }
}

TEST(MemberRoleSheet, SaveWithTheRoleUnchangedDoesNothing) {
  Host host;
  auto sheet = host.open(TeamRole::admin);
  // Called directly, past the disabled button, so the check has to sit in save itself.
  sheet->save();
  EXPECT_TRUE(host.events.empty());
  EXPECT_FALSE(sheet->is_saving());
}

TEST(MemberRoleSheet, OffersAdminThenMemberWithTheirDescriptions) {
  Host host;
  auto sheet = host.open(TeamRole::member);
  const QVariantList options = sheet->options();
  ASSERT_EQ(options.size(), 2);
  EXPECT_EQ(options[0].toMap().value("role"), QStringLiteral("admin"));
  EXPECT_EQ(options[0].toMap().value("title"), QStringLiteral("Admin"));
  EXPECT_EQ(options[0].toMap().value("accessibleName"), QStringLiteral("Admin: Can manage team members and settings"));
  EXPECT_EQ(options[1].toMap().value("role"), QStringLiteral("member"));
  EXPECT_EQ(options[1].toMap().value("description"), QStringLiteral("Can view and edit shared content"));
}

TEST(MemberRoleSheet, ARefusalShowsInPlaceKeepsThePickAndSavingAgainClearsItFirst) {
  Host host;
  auto sheet = host.open(TeamRole::admin);
  sheet->pick(QStringLiteral("member"));
  host.answer = false;
  host.holding = true;
  sheet->save();
  // In flight: neither button, and Escape does nothing.
  EXPECT_TRUE(sheet->is_saving());
  EXPECT_FALSE(sheet->can_save());
  EXPECT_FALSE(sheet->can_cancel());
  EXPECT_EQ(sheet->save_title(), QStringLiteral("Saving..."));
  sheet->cancel();
  sheet->save();
  EXPECT_EQ(host.events, (std::vector<std::string>{"change to member"}));
  host.let_go();

  EXPECT_EQ(sheet->error_message(), QStringLiteral("Permission denied: Only owners and admins can change roles"));
  EXPECT_FALSE(sheet->is_saving());
  EXPECT_EQ(sheet->selected_role(), QStringLiteral("member"));
  EXPECT_TRUE(sheet->can_save());
  EXPECT_EQ(sheet->save_title(), QStringLiteral("Save"));

  host.answer = true;
  sheet->save();
  // One entry for each request. The second is false although the first was refused, so the
  // refusal's text was gone before the host was asked again.
  EXPECT_EQ(host.error_when_asked, (std::vector<bool>{false, false}));
  EXPECT_EQ(host.events, (std::vector<std::string>{"change to member", "change to member", "dismiss"}));
}

TEST(MemberRoleSheet, AnAcceptedChangeIsSentOnceThenTheSheetAsksToBeDismissed) {
  Host host;
  auto sheet = host.open(TeamRole::member);
  sheet->pick(QStringLiteral("admin"));
  sheet->save();
  EXPECT_EQ(host.events, (std::vector<std::string>{"change to admin", "dismiss"}));
  // On its way out: stays disabled.
  EXPECT_TRUE(sheet->is_saving());
  EXPECT_FALSE(sheet->can_cancel());
}

}  // namespace mw::test::member_role_sheet_tests
