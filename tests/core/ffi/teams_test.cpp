// Teams, invitations and shared workspaces through the C entries: the
// notebook keeps none, so every call is refused, after the two empty-field
// checks and the notebook guard.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ffi/conversions.hpp"
#include "core/security/secret_string.hpp"
#include "tests/core/ffi/boundary_fixture.hpp"

namespace mw::test {
namespace {

using ffi::FfiErrorKind;
using ffi::FfiTeamRole;

// Well-formed ids that no test creates anything for. other_id serves in turn as a member, an
// invitation and a shared workspace.
constexpr std::string_view team_id = "01890f3c-0000-7000-8000-0000000000f1";
constexpr std::string_view other_id = "01890f3c-0000-7000-8000-0000000000f2";

// Named strings and not literals in the table, because TeamCall keeps pointers to them. They
// outlive the tables built in the tests.
const std::string teams_refused = "todo: teams require cloud backend";
const std::string shared_workspaces_refused = "todo: shared workspaces require cloud backend";

// One row of the table: the name for failure messages, the refusal expected once a notebook is
// open, and the call itself. The call is wrapped in a function so that it starts when the loop
// reaches it, not while the table is being built. refusal is not owned.
struct TeamCall {
  std::string method;
  const std::string* refusal;
  std::function<Finished()> run;
};

// Each test goes through the C entries on a core that either has no notebook or has a local one.
// The table from every_call() serves both states, and the helpers below it send the three calls
// whose required text is empty.
class Teams : public BoundaryTest {
 protected:
  // Every method once, with well-formed arguments.
  std::vector<TeamCall> every_call() {
    // The lambdas copy these locals, so the returned table stays usable after this function ends.
    // They also hold this, so it must not outlive the fixture. core() is evaluated when a call
    // runs.
    const std::string id(team_id);
    const std::string other(other_id);
    // One present and one absent optional, so that both forms cross the boundary in the update and
    // create calls.
    const std::optional<std::string> some = "Named";
    const std::optional<std::string> none;
    const std::string* teams = &teams_refused;
    const std::string* shared = &shared_workspaces_refused;
    return {
        {"create_team", teams,
         [=, this] { return finish_buffer(mw_core_create_team(core(), text("Crew"), value(some))); }},
        {"get_team", teams, [=, this] { return finish_buffer(mw_core_get_team(core(), text(id))); }},
        {"get_team_with_members", teams,
         [=, this] { return finish_buffer(mw_core_get_team_with_members(core(), text(id))); }},
        {"get_user_teams", teams, [this] { return finish_buffer(mw_core_get_user_teams(core())); }},
        {"update_team", teams,
         [=, this] { return finish_buffer(mw_core_update_team(core(), text(id), value(some), value(none))); }},
        {"delete_team", teams, [=, this] { return finish_void(mw_core_delete_team(core(), text(id))); }},
        {"get_team_members", teams, [=, this] { return finish_buffer(mw_core_get_team_members(core(), text(id))); }},
        {"remove_team_member", teams,
         [=, this] { return finish_void(mw_core_remove_team_member(core(), text(id), text(other))); }},
        {"leave_team", teams, [=, this] { return finish_void(mw_core_leave_team(core(), text(id))); }},
        {"update_member_role", teams,
         [=, this] {
           return finish_buffer(mw_core_update_member_role(core(), text(id), text(other), value(FfiTeamRole::Admin)));
         }},
        {"transfer_team_ownership", teams,
         [=, this] { return finish_void(mw_core_transfer_team_ownership(core(), text(id), text(other))); }},
        {"invite_to_team", teams,
         [=, this] { return finish_buffer(mw_core_invite_to_team(core(), text(id), text("a@example.com"), 1)); }},
        {"get_team_invitations", teams,
         [=, this] { return finish_buffer(mw_core_get_team_invitations(core(), text(id))); }},
        {"get_user_invitations", teams, [this] { return finish_buffer(mw_core_get_user_invitations(core())); }},
        {"accept_invitation", teams,
         [this] { return finish_buffer(mw_core_accept_invitation(core(), text("invitation-token"))); }},
        {"decline_invitation", teams,
         [this] { return finish_void(mw_core_decline_invitation(core(), text("invitation-token"))); }},
        {"decline_invitation_by_id", teams,
         [=, this] { return finish_void(mw_core_decline_invitation_by_id(core(), text(other))); }},
        {"cancel_invitation", teams, [=, this] { return finish_void(mw_core_cancel_invitation(core(), text(other))); }},
        {"create_shared_workspace", shared,
         [=, this] {
           // The name has to be non-empty here: with an empty one the call would stop at the field
           // check and never reach the refusal.
           return finish_buffer(
               mw_core_create_shared_workspace(core(), text(id), text("Shared"), value(some), value(none), value(none)));
         }},
        {"get_shared_workspace", shared,
         [=, this] { return finish_buffer(mw_core_get_shared_workspace(core(), text(other))); }},
        {"get_team_shared_workspaces", shared,
         [=, this] { return finish_buffer(mw_core_get_team_shared_workspaces(core(), text(id))); }},
        {"update_shared_workspace", shared,
         [=, this] {
           // Two values present and two absent, in turn, so a partial update meets the same
           // refusal.
           return finish_buffer(mw_core_update_shared_workspace(core(), text(other), value(some), value(none),
                                                                value(some), value(none)));
         }},
        {"delete_shared_workspace", shared,
         [=, this] { return finish_void(mw_core_delete_shared_workspace(core(), text(other))); }},
        {"add_note_to_shared_workspace", shared,
         [=, this] { return finish_void(mw_core_add_note_to_shared_workspace(core(), text(other), text(id))); }},
        {"remove_note_from_shared_workspace", shared,
         [=, this] { return finish_void(mw_core_remove_note_from_shared_workspace(core(), text(other), text(id))); }},
        {"get_shared_workspace_notes", shared,
         [=, this] { return finish_buffer(mw_core_get_shared_workspace_notes(core(), text(other))); }},
        {"get_note_shared_workspaces", shared,
         [=, this] { return finish_buffer(mw_core_get_note_shared_workspaces(core(), text(id))); }},
    };
  }

  // every_call() sends "Crew" in the same place and gets past the field check.
  Finished team_without_name() {
    return finish_buffer(mw_core_create_team(core(), text(""), value(std::optional<std::string>())));
  }
  // The team id is well formed, so the empty address is what gets refused.
  Finished invite_without_email() {
    return finish_buffer(mw_core_invite_to_team(core(), text(team_id), text(""), 0));
  }
  // Like the row in every_call(), but with an empty name.
  Finished shared_workspace_without_name() {
    const std::optional<std::string> none;
    return finish_buffer(
        mw_core_create_shared_workspace(core(), text(team_id), text(""), value(none), value(none), value(none)));
  }
  // Run with and without a notebook, and the answer must be the same both times. That fixes the
  // order: field checks first, then the notebook guard, then the refusal.
  void expect_missing_fields_refused_first() {
    expect_failure(team_without_name(), FfiErrorKind::InvalidInput, "missing required field", "create_team");
    expect_failure(invite_without_email(), FfiErrorKind::InvalidInput, "missing required field", "invite_to_team");
    expect_failure(shared_workspace_without_name(), FfiErrorKind::InvalidInput, "missing required field",
                   "create_shared_workspace");
  }
};

TEST_F(Teams, WithoutANotebookEveryCallIsNotInitializedButAnEmptyRequiredFieldComesFirst) {
  const std::vector<TeamCall> calls = every_call();
  // Eighteen calls on teams and invitations and nine on shared workspaces. The count makes a row
  // lost from the table fail the test instead of passing unseen, so it has to be changed along
  // with the table.
  ASSERT_EQ(calls.size(), 27U);
  for (const TeamCall& call : calls) {
    const Finished finished = call.run();
    // Stops here on any other code, because only a failed call has an error to decode on the next
    // line.
    ASSERT_EQ(finished.code, 1) << call.method;
    EXPECT_EQ(finished.error(), ffi::FfiError::not_initialized()) << call.method;
  }
  // Still no notebook at this point, yet these three answer InvalidInput and not NotInitialized.
  expect_missing_fields_refused_first();
}

TEST_F(Teams, WithANotebookEveryCallIsRefusedAsNeedingTheCloud) {
  adopt_notebook(dir_ / "data");
  // A real note, so that its shared workspaces are refused for what they
  // are, not for a missing note.
  std::string root;
  on_notebook([&](local::LocalBackend& notebook) { root = notebook.root_id(); });
  // The note needs a directory, so the root is fetched first.
  const std::string note_id = note_without_file(root, "Plan");
  const Finished of_note = finish_buffer(mw_core_get_note_shared_workspaces(core(), text(note_id)));
  expect_failure(of_note, FfiErrorKind::DatabaseError, shared_workspaces_refused, "an existing note");

  // The table's own row for a note's shared workspaces passes team_id, which names no note made
  // here. It gets the same refusal as the real note above, so the answer does not depend on
  // whether the note exists.
  for (const TeamCall& call : every_call()) {
    expect_failure(call.run(), FfiErrorKind::DatabaseError, *call.refusal, call.method);
  }
  // With a notebook open the empty fields are still named first, ahead of the refusal that the
  // full calls get.
  expect_missing_fields_refused_first();
  // The refusal is not the notebook's word on malformed ids.
  expect_failure(finish_buffer(mw_core_get_team(core(), text(""))), FfiErrorKind::DatabaseError, teams_refused,
                 "an empty team id");
}

// every_call() sends Admin only. Going through all three roles shows that none of them, Owner
// included, gets an answer of its own before the refusal.
TEST_F(Teams, TheRefusalDoesNotDependOnTheRole) {
  adopt_notebook(dir_ / "data");
  for (const FfiTeamRole role : {FfiTeamRole::Owner, FfiTeamRole::Admin, FfiTeamRole::Member}) {
    const Finished finished =
        finish_buffer(mw_core_update_member_role(core(), text(team_id), text(other_id), value(role)));
    expect_failure(finished, FfiErrorKind::DatabaseError, teams_refused, "a role");
  }
}

// Needs no core and no notebook, since it calls the conversions directly. Roles are checked in
// both directions, invitation statuses only towards the FFI side.
TEST(TeamRecords, RolesAndStatusesKeepTheirMemberAndTheTokenStaysBehind) {
  for (const auto& [core_role, ffi_role] : std::vector<std::pair<TeamRole, FfiTeamRole>>{
           {TeamRole::Owner, FfiTeamRole::Owner},
           {TeamRole::Admin, FfiTeamRole::Admin},
           {TeamRole::Member, FfiTeamRole::Member},
       }) {
    // The pairs are written out by name, so a conversion that mixed up two members would fail here
    // even if both enumerations had the same size.
    EXPECT_EQ(ffi::to_ffi(core_role), ffi_role);
    EXPECT_EQ(ffi::from_ffi(ffi_role), core_role);
  }
  for (const auto& [core_status, ffi_status] : std::vector<std::pair<InvitationStatus, ffi::FfiInvitationStatus>>{
           {InvitationStatus::Pending, ffi::FfiInvitationStatus::Pending},
           {InvitationStatus::Accepted, ffi::FfiInvitationStatus::Accepted},
           {InvitationStatus::Declined, ffi::FfiInvitationStatus::Declined},
           {InvitationStatus::Expired, ffi::FfiInvitationStatus::Expired},
       }) {
    EXPECT_EQ(ffi::to_ffi(core_status), ffi_status);
  }

  // The values differ from field to field, so two swapped fields would show in the comparison. The
  // token is the only one that contains the word "secret", which the last check looks for.
  TeamInvitation invitation{.id = "i1",
                            .team_id = "t1",
                            .email = "a@example.com",
                            .token = SecretString("the-invitee's-secret"),
                            .invited_by = "u1",
                            .role = TeamRole::Admin,
                            .status = InvitationStatus::Declined,
                            .expires_at = "2026-02-01T00:00:00Z",
                            .created_at = "2026-01-01T00:00:00Z",
                            .responded_at = "2026-01-02T00:00:00Z"};
  // The invitation is handed over with std::move and not read again.
  const ffi::FfiTeamInvitation converted = ffi::to_ffi(std::move(invitation));
  // The expected record names no token. This comparison covers the fields that cross, and the
  // search of the bytes below covers the one that must not.
  EXPECT_EQ(converted, (ffi::FfiTeamInvitation{.id = "i1",
                                               .team_id = "t1",
                                               .email = "a@example.com",
                                               .role = FfiTeamRole::Admin,
                                               .status = ffi::FfiInvitationStatus::Declined,
                                               .invited_by = "u1",
                                               .expires_at = "2026-02-01T00:00:00Z",
                                               .created_at = "2026-01-01T00:00:00Z",
                                               .responded_at = "2026-01-02T00:00:00Z"}));
  // Looks at the serialised form because that is what would leave through the C boundary.
  auto bytes = ffi::write_whole(converted);
  ASSERT_TRUE(bytes) << bytes.error();
  // Strings are written as their plain bytes after a length, so a token copied into any text field
  // would be found by this search.
  EXPECT_EQ(bytes->find("secret"), std::string::npos);
}

}  // namespace
}  // namespace mw::test
