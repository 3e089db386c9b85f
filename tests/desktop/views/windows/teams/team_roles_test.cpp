// What a team's page offers each user: by who is signed in, against the
// team's owner and the members as fetched.

#include "desktop/views/windows/teams/team_roles.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "desktop/models/teams.hpp"

namespace mw::test::team_roles_tests {

using models::TeamMember;
using models::TeamRole;
using views::teams::MemberOffer;
using views::teams::role_of;
using views::teams::team_offer;
using views::teams::TeamOffer;

// Checks the pure rules that turn a signed-in user, a team's owner id and a list of members into
// what the page offers. One table runs team_offer over each kind of user, with two helpers
// flattening the resulting flags into labels that are easy to compare. A second test puts role_of
// to lists with a repeated member, no match and ids that are not UUIDs. Nothing is shared between
// the tests but constant ids and one constant member list.
const std::string owner = "0190b1c2-aaaa-7bbb-8ccc-ddddeeeeffff";
// The same user as owner, differing in letter case alone; it stands in for the session's id
// against the lower-case id of the team.
const std::string owner_upper = "0190B1C2-AAAA-7BBB-8CCC-DDDDEEEEFFFF";
const std::string admin = "0190b1c2-1111-7222-8333-444455556666";
const std::string admin_upper = "0190B1C2-1111-7222-8333-444455556666";
const std::string other_admin = "0190b1c2-2222-7333-8444-555566667777";
const std::string plain = "0190b1c2-3333-7444-8555-666677778888";
const std::string outsider = "0190b1c2-4444-7555-8666-777788889999";

TeamMember member(const std::string& user_id, TeamRole role) {
  return TeamMember{.team_id = "team", .user_id = user_id, .role = role};
}

// The order matters: the expected rows are compared by position, so they read owner, admin, other
// admin, plain member.
const std::vector<TeamMember> everyone{member(owner, TeamRole::owner), member(admin, TeamRole::admin),
                                       member(other_admin, TeamRole::admin), member(plain, TeamRole::member)};

// The page-wide items offered, by their labels.
std::set<std::string> items(const TeamOffer& offer) {
  // A set, so the order of the checks below does not count, while an item too many fails just as
  // one missing does.
  std::set<std::string> offered;
  if (offer.can_edit_team) offered.insert("Edit Team");
  if (offer.can_invite) offered.insert("Invite Member");
  if (offer.can_leave) offered.insert("Leave Team");
  if (offer.can_delete_team) offered.insert("Delete Team");
  if (offer.can_create_workspace) offered.insert("Create Workspace");
  if (offer.sees_pending_invitations) offered.insert("Pending Invitations");
  return offered;
}

// Each row: "badge" for the owner, "controls" where remove and role change
// are offered (always both), "-" for neither.
std::vector<std::string> rows(const TeamOffer& offer) {
  std::vector<std::string> shown;
  for (const MemberOffer& row : offer.members) {
    // Checked on each row because the one label "controls" stands for both flags and could not
    // show them differing.
    EXPECT_EQ(row.can_remove, row.can_change_role);
    EXPECT_FALSE(row.is_team_owner && row.can_remove) << "the owner is never removed or demoted";
    // The badge is looked at first, so an owner's row reads "badge" whatever its other flags say.
    shown.emplace_back(row.is_team_owner ? "badge" : row.can_remove ? "controls" : "-");
  }
  return shown;
}

TEST(TeamRoles, EachUserIsOfferedWhatTheirRoleAllows) {
  // The owner is not offered Leave Team; an admin is, but gets neither Edit Team nor Delete Team.
  const std::set<std::string> owner_items{"Edit Team", "Invite Member", "Delete Team", "Create Workspace",
                                          "Pending Invitations"};
  const std::set<std::string> admin_items{"Invite Member", "Leave Team", "Create Workspace", "Pending Invitations"};
  struct Case {
    const char* what;
    std::optional<std::string> user;
    std::vector<TeamMember> members;
    std::optional<TeamRole> role;
    bool is_owner;
    bool is_manager;
    std::set<std::string> items;
    std::vector<std::string> rows;
  };
  // Ownership comes from the team's owner id and not from the list: an owner missing from the
  // members still has the owner's role and items, and the two rows left both read "controls" with
  // no badge. An admin must be found in the list, so with no members fetched the same admin has no
  // role. Whoever is not the owner is offered Leave Team, even when not signed in.
  const std::vector<Case> cases{
      {"not signed in", std::nullopt, everyone, std::nullopt, false, false, {"Leave Team"}, {"badge", "-", "-", "-"}},
      {"the owner",
       owner,
       everyone,
       TeamRole::owner,
       true,
       true,
       owner_items,
       {"badge", "controls", "controls", "controls"}},
      {"the owner, the session's id in upper case",
       owner_upper,
       everyone,
       TeamRole::owner,
       true,
       true,
       owner_items,
       {"badge", "controls", "controls", "controls"}},
      {"the owner, missing from the members",
       owner,
       {member(admin, TeamRole::admin), member(plain, TeamRole::member)},
       TeamRole::owner,
       true,
       true,
       owner_items,
       {"controls", "controls"}},
      {"an admin: every other member but the owner, other admins too",
       admin,
       everyone,
       TeamRole::admin,
       false,
       true,
       admin_items,
       {"badge", "-", "controls", "controls"}},
      {"an admin, the session's id in upper case",
       admin_upper,
       everyone,
       TeamRole::admin,
       false,
       true,
       admin_items,
       {"badge", "-", "controls", "controls"}},
      {"a plain member", plain, everyone, TeamRole::member, false, false, {"Leave Team"}, {"badge", "-", "-", "-"}},
      {"signed in, not a member",
       outsider,
       everyone,
       std::nullopt,
       false,
       false,
       {"Leave Team"},
       {"badge", "-", "-", "-"}},
      {"no members fetched", admin, {}, std::nullopt, false, false, {"Leave Team"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The team's owner id stays in lower case throughout; the cases vary the session's id, which
    // is how the upper-case rows test the comparison.
    const TeamOffer offer = team_offer(c.user, owner, c.members);
    EXPECT_EQ(offer.current_role, c.role);
    EXPECT_EQ(offer.is_owner, c.is_owner);
    EXPECT_EQ(offer.is_manager, c.is_manager);
    EXPECT_EQ(items(offer), c.items);
    EXPECT_EQ(rows(offer), c.rows);
  }
}

TEST(TeamRoles, ARoleIsTheFirstMatchingMembersAndNoneWithoutOne) {
  // Both entries are one user in two spellings. Looking up the upper-case id matches the second
  // entry exactly, yet the first one's role comes back, so case is ignored and the earliest match
  // wins.
  const std::vector<TeamMember> twice{member(admin, TeamRole::member), member(admin_upper, TeamRole::admin)};
  EXPECT_EQ(role_of(admin_upper, twice), TeamRole::member);
  EXPECT_EQ(role_of(plain, twice), std::nullopt);
  EXPECT_EQ(role_of(admin, {}), std::nullopt);
  // Ids that are not UUIDs compare as written.
  const std::vector<TeamMember> named{member("Someone", TeamRole::admin)};
  EXPECT_EQ(role_of("Someone", named), TeamRole::admin);
  // Folding case is for UUIDs alone: "someone" does not find "Someone".
  EXPECT_EQ(role_of("someone", named), std::nullopt);
}

}  // namespace mw::test::team_roles_tests
