// Shared workspaces and the notes linked into them, on the emulated hosted
// backend: a owns a team that b belongs to; c is outside it. Then the whole
// way through: a team, an invitation, a workspace with a note, a transfer.

#include <gtest/gtest.h>

#include "tests/core/supabase/team_fixture.hpp"

namespace mw::supabase {
namespace {

using test_support::CoreTeam;
using test_support::TeamCloud;
using testing::upper_case;

// Runs the shared-workspace calls of several signed-in clients against one emulator and checks
// both the results and the raw requests. The fixture writes b's membership straight into the
// emulator's table, so its tests start with a team of two. A test clears the journal with
// forget_requests, makes its calls and reads sent() or steps(), where index 0 is the first table
// request since the clearing. answer_once puts a chosen reply in place of one request's own
// answer. The last test starts from TeamCloud instead, with no team, and builds everything through
// the clients.
class SharedWorkspaces : public CoreTeam {
 protected:
  // The base class has already made the accounts and the team by the time this body runs, so
  // team_id and b_id are set.
  SharedWorkspaces() {
    emulator.seed("team_members",
                  nlohmann::json::array({{{"team_id", team_id}, {"user_id", b_id}, {"role", "member"}}}));
  }
  // ASSERT macros cannot be used in a function that returns a value, so a failed creation is
  // recorded with EXPECT and an empty workspace is returned.
  SharedWorkspaceData workspace(std::string name) {
    auto made = a->create_shared_workspace({.team_id = team_id, .name = std::move(name)});
    EXPECT_TRUE(made) << made.error().display();
    return made ? *made : SharedWorkspaceData{};
  }
  // A note of a's, live or tombstoned.
  std::string note_of_a(std::string name, bool deleted = false) {
    // The note goes into a's own root directory; b can reach it only once it is linked into a
    // workspace.
    auto note = a->add_note({.directory_id = a->root_id(), .name = std::move(name)});
    EXPECT_TRUE(note) << note.error().display();
    if (deleted) {
      EXPECT_TRUE(a->soft_delete_note(note->id));
    }
    return note ? note->id : "";
  }
};

TEST_F(SharedWorkspaces, BodiesCarryOnlyTheValuesGiven) {
  // Building the fixture has already sent table requests, such as the one for the team, so without
  // this sent()[0] would be one of those.
  forget_requests();
  auto plain = a->create_shared_workspace({.team_id = team_id, .name = "Plans"});
  ASSERT_TRUE(plain) << plain.error().display();
  // Description, color and icon are left out when not given, not sent as null. "created_by" is
  // filled in from the session, not by the caller.
  EXPECT_EQ(sent()[0].body, R"({"team_id":")" + team_id + R"(","name":"Plans","created_by":")" + a_id + R"("})");
  EXPECT_EQ(plain->created_by, a_id);
  EXPECT_EQ(plain->description, std::nullopt);

  forget_requests();
  auto full = a->create_shared_workspace(
      {.team_id = team_id, .name = "Docs", .description = "d", .color = "#ff0000", .icon = "book"});
  ASSERT_TRUE(full) << full.error().display();
  EXPECT_EQ(sent()[0].body, R"({"team_id":")" + team_id +
                                R"(","name":"Docs","description":"d","color":"#ff0000","icon":"book","created_by":")" +
                                a_id + R"("})");

  // Signed out: no "created_by", and the server refuses.
  forget_requests();
  EXPECT_FALSE(signed_out()->create_shared_workspace({.team_id = team_id, .name = "X"}));
  EXPECT_EQ(sent()[0].body, R"({"team_id":")" + team_id + R"(","name":"X"})");
  // A team that is no UUID is still sent; the server's answer decides.
  EXPECT_EQ(a->create_shared_workspace({.team_id = "nope", .name = "X"}).error().display(),
            "supabase: create shared workspace failed: 400 Bad Request");
  // A success status with no row in it is still an error, since the caller is promised the created
  // workspace.
  answer_once("POST", "shared_workspaces", 201, "[]");
  EXPECT_EQ(a->create_shared_workspace({.team_id = team_id, .name = "X"}).error().display(),
            "supabase: no workspace returned");

  forget_requests();
  // An empty name is a value and is sent, while an unset one is left out. The id is given in upper
  // case but goes into the query in lower case.
  auto renamed = a->update_shared_workspace({.workspace_id = upper_case(plain->id), .name = "", .icon = "pin"});
  ASSERT_TRUE(renamed) << renamed.error().display();
  EXPECT_EQ(renamed->name, "");
  EXPECT_EQ(renamed->icon, "pin");
  EXPECT_EQ(sent()[0].query, "id=eq." + plain->id);
  EXPECT_EQ(sent()[0].body, R"({"name":"","icon":"pin"})");
  // Nothing to change is "{}", which changes no row here.
  forget_requests();
  // The message repeats the id as the caller wrote it, not in the lower-case form used in the
  // query.
  EXPECT_EQ(a->update_shared_workspace({.workspace_id = upper_case(plain->id)}).error().display(),
            "shared workspace not found: " + upper_case(plain->id));
  EXPECT_EQ(sent()[0].body, "{}");
}

TEST_F(SharedWorkspaces, ListsAreTheServersRowsInItsOrder) {
  // Made in reverse alphabetical order so that the two listings differ: the team's listing asks
  // for no order and gives Zeta first, the user's asks for name.asc and gives Alpha first.
  const SharedWorkspaceData zeta = workspace("Zeta");
  const SharedWorkspaceData alpha = workspace("Alpha");
  forget_requests();
  EXPECT_EQ(b->fetch_team_shared_workspaces({.team_id = upper_case(team_id)}).value(),
            (std::vector<SharedWorkspaceData>{zeta, alpha}));
  EXPECT_EQ(sent()[0].query, "team_id=eq." + team_id);
  forget_requests();
  EXPECT_EQ(b->fetch_user_shared_workspaces({}).value(), (std::vector<SharedWorkspaceData>{alpha, zeta}));
  EXPECT_EQ(sent()[0].query, "order=name.asc");
  EXPECT_EQ(b->fetch_shared_workspace({.workspace_id = upper_case(zeta.id)}).value(), zeta);

  // Outside the team: nothing to see, and nothing found.
  auto c = signed_in("c@example.com");
  // Rows hidden from c make a listing empty but successful, whereas asking for one workspace by id
  // has to report that it was not found.
  EXPECT_TRUE(c->fetch_user_shared_workspaces({})->empty());
  EXPECT_EQ(c->fetch_shared_workspace({.workspace_id = upper_case(zeta.id)}).error().display(),
            "shared workspace not found: " + upper_case(zeta.id));
  forget_requests();
  // Ids that go into a query filter are checked first, so "x" fails without any request being
  // sent.
  EXPECT_EQ(c->fetch_team_shared_workspaces({.team_id = "x"}).error().kind(), ErrorKind::Validation);
  EXPECT_EQ(c->delete_shared_workspace({.workspace_id = "x"}).error().kind(), ErrorKind::Validation);
  EXPECT_TRUE(sent().empty());

  ASSERT_TRUE(a->delete_shared_workspace({.workspace_id = zeta.id}));
  // Deleting again succeeds although no row is left to delete, so a repeated delete does no harm.
  // Only Alpha remains.
  ASSERT_TRUE(a->delete_shared_workspace({.workspace_id = zeta.id}));
  EXPECT_EQ(rows("shared_workspaces").size(), 1u);
  answer_once("GET", "shared_workspaces", 401);
  EXPECT_EQ(a->fetch_user_shared_workspaces({}).error().display(), "supabase: authentication rejected");
}

TEST_F(SharedWorkspaces, LinkedNotesAreReadInOneRequest) {
  const SharedWorkspaceData shared = workspace("Plans");
  forget_requests();
  EXPECT_TRUE(b->fetch_shared_workspace_notes({.workspace_id = shared.id})->empty());
  // A workspace's id serves here as a note id: it is a well-formed UUID that no link mentions.
  EXPECT_TRUE(b->fetch_note_shared_workspaces({.note_id = shared.id})->empty());
  // Both calls start from the link table. With no links found, the notes are not asked for at all.
  EXPECT_EQ(steps(), (std::vector<std::string>{"GET shared_workspace_notes", "GET shared_workspace_notes"}));

  const std::string live = note_of_a("live");
  const std::string gone = note_of_a("gone", true);
  forget_requests();
  ASSERT_TRUE(a->add_note_to_shared_workspace({.workspace_id = shared.id, .note_id = live}));
  EXPECT_EQ(sent()[0].body,
            R"({"workspace_id":")" + shared.id + R"(","note_id":")" + live + R"(","added_by":")" + a_id + R"("})");
  // Linking a tombstoned note is accepted; it is the reading side that leaves it out.
  ASSERT_TRUE(a->add_note_to_shared_workspace({.workspace_id = shared.id, .note_id = gone}));

  // b reads a's live note through the workspace; the tombstoned one is left out.
  forget_requests();
  auto notes = b->fetch_shared_workspace_notes({.workspace_id = upper_case(shared.id)});
  ASSERT_TRUE(notes) << notes.error().display();
  ASSERT_EQ(notes->size(), 1u);
  EXPECT_EQ((*notes)[0].id, live);
  EXPECT_EQ((*notes)[0].name, "live");
  EXPECT_EQ(sent()[0].query, "workspace_id=eq." + shared.id);
  // The read takes two steps: the links give the note ids, then one request fetches all those
  // notes together. The tombstone filter is part of that second query, so the server drops the
  // deleted note.
  EXPECT_EQ(sent()[1].query, "id=in.(" + live + "," + gone + ")&deleted_at=is.null");
  EXPECT_EQ(b->fetch_note_shared_workspaces({.note_id = upper_case(live)}).value(),
            std::vector<SharedWorkspaceData>{shared});

  // A note linked twice goes into the list twice; a stored id that is no
  // UUID fails before the second request, and so does a row without its id.
  answer_once("GET", "shared_workspace_notes", 200,
              R"([{"note_id":")" + upper_case(live) + R"("},{"note_id":")" + live + R"("}])");
  forget_requests();
  // Both spellings become the same lower-case id and both stay in the query, but a filter picks a
  // row at most once, so one note comes back.
  ASSERT_EQ(b->fetch_shared_workspace_notes({.workspace_id = shared.id})->size(), 1u);
  EXPECT_EQ(sent()[1].query, "id=in.(" + live + "," + live + ")&deleted_at=is.null");
  // Two equal replies are queued because each answers one request: the first goes to the notes
  // call, the second to the workspaces call below.
  for (const char* table_reply : {R"([{"note_id":"n-1"}])", R"([{"note_id":"n-1"}])"}) {
    answer_once("GET", "shared_workspace_notes", 200, table_reply);
  }
  forget_requests();
  EXPECT_EQ(b->fetch_shared_workspace_notes({.workspace_id = shared.id}).error().kind(), ErrorKind::Validation);
  // The same row fails in another way here: this call does not get the data it needs from it, so
  // the reply counts as undecodable, not as a bad id.
  EXPECT_EQ(b->fetch_note_shared_workspaces({.note_id = live}).error().kind(), ErrorKind::Network);
  EXPECT_EQ(steps(), (std::vector<std::string>{"GET shared_workspace_notes", "GET shared_workspace_notes"}));
  // This time the links are read normally and only the second request is refused. The call then
  // fails as a whole and gives no partial list.
  answer_once("GET", "notes", 401);
  EXPECT_EQ(b->fetch_shared_workspace_notes({.workspace_id = shared.id}).error().display(),
            "supabase: authentication rejected");

  forget_requests();
  ASSERT_TRUE(
      a->remove_note_from_shared_workspace({.workspace_id = upper_case(shared.id), .note_id = upper_case(gone)}));
  // Removing a link that is already gone succeeds too. The filter names both workspace and note,
  // so the link to the live note is the one row left.
  ASSERT_TRUE(a->remove_note_from_shared_workspace({.workspace_id = shared.id, .note_id = gone}));
  EXPECT_EQ(sent()[0].query, "workspace_id=eq." + shared.id + "&note_id=eq." + gone);
  EXPECT_EQ(rows("shared_workspace_notes").size(), 1u);
  // Removal puts its ids into a query filter and checks them beforehand, unlike adding, which
  // sends them in the body and leaves the verdict to the server.
  EXPECT_EQ(a->remove_note_from_shared_workspace({.workspace_id = shared.id, .note_id = "x"}).error().kind(),
            ErrorKind::Validation);

  // Outsiders may not link; ids that are no UUIDs are still sent.
  auto c = signed_in("c@example.com");
  EXPECT_EQ(c->add_note_to_shared_workspace({.workspace_id = shared.id, .note_id = live}).error().display(),
            "supabase: add note to shared workspace failed: 403 Forbidden");
  forget_requests();
  // Without a session there is no user id to record, so "added_by" is missing from the body.
  EXPECT_FALSE(signed_out()->add_note_to_shared_workspace({.workspace_id = "w", .note_id = "n"}));
  EXPECT_EQ(sent()[0].body, R"({"workspace_id":"w","note_id":"n"})");
}

// Two users on one backend, from a new team to a handed-over one.
TEST_F(TeamCloud, ATeamIsSharedFromInvitationToHandover) {
  // The accounts have to exist before signed_in, which logs in with their password.
  const std::string a_id = add_user("owner@example.com");
  const std::string b_id = add_user("second@example.com");
  auto a = signed_in("owner@example.com");
  auto b = signed_in("second@example.com");

  const TeamData team = a->create_team({.name = "Research", .description = "papers"}).value();
  // The address is written in mixed case, yet the invitation must reach the account registered in
  // lower case.
  const TeamInvitation invitation = a->invite_to_team({.team_id = team.id, .email = "Second@Example.com"}).value();
  const auto waiting = b->fetch_user_invitations({}).value();
  ASSERT_EQ(waiting.size(), 1u);
  ASSERT_TRUE(waiting[0].token);
  // b takes the token from its own list of invitations, so nothing has to be passed over from a's
  // client.
  const InvitationAcceptResult joined =
      b->accept_invitation({.token = std::string(waiting[0].token->expose())}).value();
  EXPECT_EQ(joined.team, team);
  EXPECT_EQ(joined.membership.role, TeamRole::Member);
  EXPECT_EQ(invitation.id, waiting[0].id);

  // Plain pointers, since a unique_ptr cannot be copied into the list; a and b go on owning the
  // clients. Both users must see the same team and the same members, the owner first.
  for (SupabaseClient* user : {a.get(), b.get()}) {
    EXPECT_EQ(user->fetch_user_teams({}).value(), std::vector<TeamData>{team});
    const TeamWithMembers both = user->fetch_team_with_members({.team_id = team.id}).value();
    ASSERT_EQ(both.members.size(), 2u);
    EXPECT_EQ(both.members[0].user_id, a_id);
    EXPECT_EQ(both.members[1].user_id, b_id);
  }

  const SharedWorkspaceData shared =
      a->create_shared_workspace({.team_id = team.id, .name = "Reading list", .icon = "book"}).value();
  const Note note = a->add_note({.directory_id = a->root_id(), .name = "To read"}).value();
  ASSERT_TRUE(a->add_note_to_shared_workspace({.workspace_id = shared.id, .note_id = note.id}));
  // Both members get the same answers from either direction: from workspace to note and from note
  // to workspace.
  for (SupabaseClient* user : {a.get(), b.get()}) {
    EXPECT_EQ(user->fetch_user_shared_workspaces({}).value(), std::vector<SharedWorkspaceData>{shared});
    const auto notes = user->fetch_shared_workspace_notes({.workspace_id = shared.id}).value();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].id, note.id);
    EXPECT_EQ(user->fetch_note_shared_workspaces({.note_id = note.id}).value(),
              std::vector<SharedWorkspaceData>{shared});
  }

  ASSERT_TRUE(a->transfer_team_ownership({.team_id = team.id, .new_owner_id = b_id}));
  EXPECT_EQ(b->fetch_team({.team_id = team.id})->owner_id, b_id);
  // The transfer changes two memberships: the former owner stays in the team as an admin, and b,
  // second in the list as before, becomes the owner.
  const auto members = a->fetch_team_members({.team_id = team.id}).value();
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].role, TeamRole::Admin);
  EXPECT_EQ(members[1].role, TeamRole::Owner);
  // The new owner's rules now hold: the old one cannot hand it back.
  EXPECT_EQ(a->transfer_team_ownership({.team_id = team.id, .new_owner_id = a_id}).error().display(),
            "permission denied: Only the team owner can transfer ownership");
}

}  // namespace
}  // namespace mw::supabase
