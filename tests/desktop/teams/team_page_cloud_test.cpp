// The team page over the application state of each of two users, Ada and
// Bob, both signed in to the hosted backend's emulator at once with the real
// team service: what one does on the page is what the other's page and the
// cloud's tables then hold, and what the cloud refuses reaches the page's
// Error alert and changes nothing.

#include <gtest/gtest.h>

#include <QPointer>
#include <QString>
#include <QTest>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <unicode/locid.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/teams.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/providers/canonical_uuid.hpp"
#include "desktop/views/kit/view_timers.hpp"
#include "desktop/views/windows/teams/invitation_dates.hpp"
#include "desktop/views/windows/teams/invite_member_sheet_controller.hpp"
#include "desktop/views/windows/teams/member_role_sheet_controller.hpp"
#include "desktop/views/windows/teams/team_detail_controller.hpp"
#include "tests/desktop/teams/team_cloud_fixture.hpp"

namespace mw::test {
namespace team_page_cloud {

using team_cloud::Who;
using views::teams::TeamDetailController;

// How long a page may take to hear back from the emulator on a busy machine;
// each wait ends as soon as its condition holds.
constexpr int answer_ms = 30'000;

class TeamPageCloudTest : public team_cloud::TwoNotebooks {
 protected:
  // The user's page for `team`, as the Teams window opens it.
  std::unique_ptr<TeamDetailController> page(Who who, const models::Team& team) {
    state::AppState& state = state_of(who);
    return std::make_unique<TeamDetailController>(
        state.teams(), state.teams(), timers_, clock_, team,
        views::teams::TeamDetailOptions{
            .on_team_updated = {},
            .on_team_removed = [this](const std::string& id) { removed_.push_back(id); },
            .on_close = [this] { ++closed_; },
            .dates = views::teams::InvitationDates(icu::Locale::getUS(), "UTC"),
        });
  }

  // The page shown, or refreshed, and its load over without a failure.
  static void load(TeamDetailController& page) {
    page.load();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.is_loading(); }, answer_ms)) << "the load never ended";
    ASSERT_TRUE(page.error().isEmpty()) << page.error().toStdString();
  }

  // The member's row on the page; an empty map when it is not listed.
  [[nodiscard]] QVariantMap row_of(const TeamDetailController& page, Who who) const {
    for (const QVariant& row : page.member_rows()) {
      const QVariantMap map = row.toMap();
      if (state::canonical_uuid(map.value("userId").toString().toStdString()) == cloud_id_of(who)) return map;
    }
    return {};
  }

  // The member's role as the cloud's team_members table holds it; none
  // without a row.
  std::optional<std::string> role_in_cloud(const models::Team& team, const std::string& user_id) {
    for (const auto& row : emulator_.rows("team_members")) {
      if (row["team_id"] == team.id && row["user_id"] == user_id) return row["role"].get<std::string>();
    }
    return std::nullopt;
  }

  // The role picked on the member's row and saved; the sheet has closed.
  static void change_role(TeamDetailController& page, const QString& user_id, const QString& role) {
    page.openRoleSheet(user_id);
    const QPointer<views::teams::MemberRoleSheetController> sheet = page.role_sheet_controller();
    ASSERT_NE(sheet, nullptr) << "the row offers no role change";
    sheet->pick(role);
    ASSERT_TRUE(sheet->can_save());
    sheet->save();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.show_role_sheet() || sheet->has_error(); }, answer_ms));
    ASSERT_FALSE(page.show_role_sheet()) << "refused: " << sheet->error_message().toStdString();
  }

  // Ada's team "Crew", made through her state.
  models::Team new_team() {
    auto created = wait(ada_->teams().create_team("Crew", std::nullopt));
    EXPECT_TRUE(created) << created.error().description();
    return created ? std::move(*created) : models::Team{};
  }

  // Bob invited on Ada's page, his invitation accepted through his own
  // state, and Ada's page shown again.
  void bob_joins(TeamDetailController& ada_page, const models::Team& team) {
    ada_page.openInvite();
    ASSERT_TRUE(ada_page.show_invite());
    ada_page.invite_sheet_controller()->set_email(" bob@example.com ");
    ada_page.invite_sheet_controller()->invite();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ada_page.pending_invitations().empty() || ada_page.show_error_alert(); },
                                answer_ms));
    ASSERT_FALSE(ada_page.show_error_alert()) << ada_page.error_alert_message().toStdString();
    ASSERT_EQ(ada_page.pending_invitations().size(), 1U);
    EXPECT_EQ(ada_page.pending_invitations().front().email, "bob@example.com");
    EXPECT_TRUE(ada_page.invite_sheet_controller()->email().isEmpty()) << "cleared once it was sent";

    auto invitations = wait(bob_->teams().fetch_pending_invitations());
    ASSERT_TRUE(invitations) << invitations.error().description();
    ASSERT_EQ(invitations->size(), 1U);
    EXPECT_EQ(invitations->front().team_id, team.id);
    auto joined = wait(bob_->teams().accept_invitation(invitations->front().id));
    ASSERT_TRUE(joined) << joined.error().description();

    ASSERT_NO_FATAL_FAILURE(load(ada_page));
    ASSERT_FALSE(row_of(ada_page, Who::invitee).isEmpty()) << "Bob is listed";
    EXPECT_TRUE(ada_page.pending_invitations().empty()) << "his invitation was answered";
  }

  // Bob's page for the team as his Teams window lists it.
  std::unique_ptr<TeamDetailController> bob_page(const models::Team& team) {
    auto teams = wait(bob_->teams().fetch_teams());
    EXPECT_TRUE(teams) << teams.error().description();
    if (!teams) return nullptr;
    for (const auto& listed : *teams) {
      if (listed.id == team.id) return page(Who::invitee, listed);
    }
    ADD_FAILURE() << "Bob's teams do not list the team";
    return nullptr;
  }

  kit::QtViewTimers timers_;
  std::vector<std::string> removed_;
  int closed_ = 0;
};

// Ada, whose id the core prints in upper case, owns the team: she invites
// Bob and makes him admin on her page, cannot leave her own team, and
// demotes him again; Bob's own page then offers him nothing against her,
// and asking all the same leaves her a member.
TEST_F(TeamPageCloudTest, TheOwnerPromotesAndDemotesBobCannotLeaveAndStaysAMember) {
  const models::Team team = new_team();
  ASSERT_FALSE(team.id.empty());
  auto ada_page = page(Who::owner, team);
  ASSERT_NO_FATAL_FAILURE(load(*ada_page));
  EXPECT_EQ(ada_page->current_user_id().toStdString(), cloud_id_of(Who::owner));
  EXPECT_TRUE(ada_page->is_owner()) << "the upper-case session id names the owner";
  EXPECT_TRUE(ada_page->can_invite());
  EXPECT_FALSE(ada_page->can_leave());
  ASSERT_NO_FATAL_FAILURE(bob_joins(*ada_page, team));

  const QVariantMap bob_row = row_of(*ada_page, Who::invitee);
  EXPECT_EQ(bob_row.value("role").toString(), "member");
  EXPECT_EQ(bob_row.value("shortId").toString().toStdString(), cloud_id_of(Who::invitee).substr(0, 8));
  EXPECT_TRUE(bob_row.value("canChangeRole").toBool());
  EXPECT_TRUE(row_of(*ada_page, Who::owner).value("isOwner").toBool());
  const QString bob = bob_row.value("userId").toString();

  ASSERT_NO_FATAL_FAILURE(change_role(*ada_page, bob, "admin"));
  EXPECT_EQ(role_in_cloud(team, cloud_id_of(Who::invitee)), "admin");
  EXPECT_EQ(row_of(*ada_page, Who::invitee).value("roleName").toString(), "Admin");

  // Not offered to the owner; asked all the same, the cloud refuses it.
  ada_page->askLeave();
  ASSERT_TRUE(ada_page->show_leave_alert());
  ada_page->confirmLeave();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ada_page->show_error_alert(); }, answer_ms));
  EXPECT_EQ(ada_page->error_alert_message(),
            "Validation error: Team owner cannot leave the team. Transfer ownership or delete the team.");
  EXPECT_EQ(role_in_cloud(team, cloud_id_of(Who::owner)), "owner");
  EXPECT_TRUE(removed_.empty()) << "the team was not reported gone";
  EXPECT_EQ(closed_, 0) << "the page stays";
  EXPECT_FALSE(row_of(*ada_page, Who::owner).isEmpty());
  ada_page->dismissError();
  EXPECT_FALSE(ada_page->show_error_alert());

  ASSERT_NO_FATAL_FAILURE(change_role(*ada_page, bob, "member"));
  EXPECT_EQ(role_in_cloud(team, cloud_id_of(Who::invitee)), "member");
  EXPECT_EQ(row_of(*ada_page, Who::invitee).value("roleName").toString(), "Member");

  auto bobs_page = bob_page(team);
  ASSERT_TRUE(bobs_page);
  ASSERT_NO_FATAL_FAILURE(load(*bobs_page));
  EXPECT_EQ(bobs_page->current_user_id().toStdString(), cloud_id_of(Who::invitee));
  EXPECT_FALSE(bobs_page->is_manager());
  EXPECT_FALSE(bobs_page->can_invite());
  EXPECT_TRUE(bobs_page->can_leave());
  EXPECT_TRUE(bobs_page->pending_invitations().empty());
  const QVariantMap ada_row = row_of(*bobs_page, Who::owner);
  EXPECT_TRUE(ada_row.value("isOwner").toBool());
  EXPECT_FALSE(ada_row.value("canRemove").toBool());
  EXPECT_FALSE(ada_row.value("canChangeRole").toBool());

  bobs_page->askRemoveMember(ada_row.value("userId").toString());
  ASSERT_TRUE(bobs_page->show_remove_member_alert());
  EXPECT_EQ(bobs_page->remove_member_short_id().toStdString(), cloud_id_of(Who::owner).substr(0, 8));
  wait(bobs_page->confirm_remove_member_task());
  EXPECT_EQ(role_in_cloud(team, cloud_id_of(Who::owner)), "owner");
  EXPECT_FALSE(row_of(*bobs_page, Who::owner).isEmpty()) << "the page assumed a removal";
  ASSERT_NO_FATAL_FAILURE(load(*bobs_page));
  EXPECT_FALSE(row_of(*bobs_page, Who::owner).isEmpty());
  EXPECT_TRUE(removed_.empty());
}

// Bob's page still shows him as admin when Ada demotes him: what it offers
// is what it last read, and the cloud, not the page, has the last word. His
// removal of Cleo is refused, the refusal is in his Error alert, and Cleo is
// still a member.
TEST_F(TeamPageCloudTest, ARemovalByAMemberDemotedSinceThePageLoadedIsRefusedInTheErrorAlert) {
  const models::Team team = new_team();
  ASSERT_FALSE(team.id.empty());
  auto ada_page = page(Who::owner, team);
  ASSERT_NO_FATAL_FAILURE(load(*ada_page));
  ASSERT_NO_FATAL_FAILURE(bob_joins(*ada_page, team));
  const QString bob = row_of(*ada_page, Who::invitee).value("userId").toString();
  ASSERT_NO_FATAL_FAILURE(change_role(*ada_page, bob, "admin"));
  // A third member, whose membership the cloud holds as any other.
  const std::string cleo = emulator_.auth().add_user("cleo@example.com", team_cloud::password);
  emulator_.seed("team_members",
                 nlohmann::json::array({{{"team_id", team.id}, {"user_id", cleo}, {"role", "member"}}}));

  auto bobs_page = bob_page(team);
  ASSERT_TRUE(bobs_page);
  ASSERT_NO_FATAL_FAILURE(load(*bobs_page));
  ASSERT_TRUE(bobs_page->is_manager());
  QVariantMap cleo_row;
  for (const QVariant& row : bobs_page->member_rows()) {
    if (state::canonical_uuid(row.toMap().value("userId").toString().toStdString()) == cleo) {
      cleo_row = row.toMap();
    }
  }
  ASSERT_FALSE(cleo_row.isEmpty());
  ASSERT_TRUE(cleo_row.value("canRemove").toBool());

  ASSERT_NO_FATAL_FAILURE(change_role(*ada_page, bob, "member"));
  ASSERT_EQ(role_in_cloud(team, cloud_id_of(Who::invitee)), "member");

  const auto listed = bobs_page->member_rows().size();
  bobs_page->askRemoveMember(cleo_row.value("userId").toString());
  ASSERT_TRUE(bobs_page->show_remove_member_alert());
  bobs_page->confirmRemoveMember();
  ASSERT_TRUE(QTest::qWaitFor([&] { return bobs_page->show_error_alert(); }, answer_ms));
  EXPECT_EQ(bobs_page->error_alert_message(), "Not found: Team member not found or you don't have permission");
  EXPECT_EQ(role_in_cloud(team, cleo), "member");
  EXPECT_EQ(bobs_page->member_rows().size(), listed) << "the page assumed a removal";
}

}  // namespace team_page_cloud
}  // namespace mw::test
