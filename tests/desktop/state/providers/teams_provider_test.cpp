// The team and shared-workspace views' requests, handed by the state's
// teams part to the team service: each reaches it once with the view's
// arguments in their order, its answer and its error come back as they
// are, and without a team service every request says the cloud is not set
// up. The signed-in user's id comes from the core's session.

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/security/secret_string.hpp"
#include "desktop/state/app_state.hpp"
#include "tests/desktop/state/providers/recording_teams.hpp"
#include "tests/desktop/state/sealed_note.hpp"
#include "tests/desktop/state/sync/sync_home.hpp"

namespace mw::test {
namespace teams_provider_test {

using state::ProviderResult;

// One requirement: what the service is to record, and a run that answers
// whether the view got exactly what the service gave.
struct ForwardCase {
  // The label given to SCOPED_TRACE, so that a failure inside the loops below names the request it
  // came from.
  std::string name;
  std::string recorded;
  // Makes the request and has three outcomes: an error when the request was refused, false when an
  // answer came back but differs from the fake's, true when it matches. The tests depend on the
  // difference between an error and false.
  std::function<ProviderResult<bool>(state::Teams&, const RecordingTeams&)> run;
};

// Waited answers are compared whole with the field of the fake they should have come from. T and
// Answer are separate types, so the fake's field need not have the exact type the request answers
// with, as long as the two compare.
template <class T, class Answer>
ProviderResult<bool> same_answer(ProviderResult<T> got, const Answer& answer) {
  // The error is handed on untouched, since the error tests compare it with the one the service
  // was told to give.
  if (!got) return std::unexpected(got.error());
  return *got == answer;
}
// The counterpart of same_answer for requests that answer with nothing: success alone counts as a
// match.
ProviderResult<bool> done(ProviderResult<void> got) {
  if (!got) return std::unexpected(got.error());
  return true;
}

// Three tests run this one list: with answers, with failures and without a service. A request
// added here is therefore held to all three rules at once. Each entry's recorded text and its call
// must be changed together.
std::vector<ForwardCase> forward_cases() {
  return {
      {"the teams", "fetch_teams",
       [](state::Teams& s, const RecordingTeams& t) {
         // The cast asks through the team views' interface. The last case asks the same through
         // the shared-workspace views' interface, and both must end in the same single service
         // call.
         return same_answer(wait(static_cast<state::TeamDataProvider&>(s).fetch_teams()), t.teams);
       }},
      {"a team with its members", "fetch_team_with_members team-1",
       [](state::Teams& s, const RecordingTeams& t) {
         return same_answer(wait(s.fetch_team_with_members("team-1")), t.team_with_members);
       }},
      {"a new team", "create_team Writers Poets",
       [](state::Teams& s, const RecordingTeams& t) {
         return same_answer(wait(s.create_team("Writers", "Poets")), t.team);
       }},
      {"a team renamed", "update_team team-1 Renamed <none>",
       [](state::Teams& s, const RecordingTeams&) {
         // The name and the description are separate optionals: the one not given must arrive as
         // absent, not as an empty text.
         return done(wait(s.update_team("team-1", "Renamed", std::nullopt)));
       }},
      {"a team updated with nothing to change", "update_team team-1 <none> <none>",
       [](state::Teams& s, const RecordingTeams&) {
         // With both optionals absent the request still goes out. Nothing on the way may decide
         // that there is nothing to do and answer by itself.
         return done(wait(s.update_team("team-1", std::nullopt, std::nullopt)));
       }},
      {"a team deleted", "delete_team team-1",
       [](state::Teams& s, const RecordingTeams&) { return done(wait(s.delete_team("team-1"))); }},
      {"the user's invitations", "fetch_my_invitations",
       [](state::Teams& s, const RecordingTeams& t) {
         // The view's name for this request differs from the service's: fetch_pending_invitations
         // here is fetch_my_invitations there. It is a different list from a single team's
         // invitations, which are asked for further down.
         return same_answer(wait(s.fetch_pending_invitations()), t.my_invitations);
       }},
      {"an invitation accepted", "accept_invitation inv-1",
       [](state::Teams& s, const RecordingTeams& t) {
         return same_answer(wait(s.accept_invitation("inv-1")), t.accepted);
       }},
      {"an invitation declined", "decline_invitation inv-2",
       [](state::Teams& s, const RecordingTeams&) { return done(wait(s.decline_invitation("inv-2"))); }},
      {"a team's members", "fetch_members team-1",
       [](state::Teams& s, const RecordingTeams& t) {
         return same_answer(wait(s.fetch_members("team-1")), t.members);
       }},
      {"a member invited", "invite_member team-1 b@example.com admin",
       [](state::Teams& s, const RecordingTeams& t) {
         // The role is recorded as a word, so the enumerator admin must show up as "admin" at the
         // end of the line.
         return same_answer(wait(s.invite_member("team-1", "b@example.com", models::TeamRole::admin)), t.invitation);
       }},
      {"a team's invitations", "fetch_invitations team-1",
       [](state::Teams& s, const RecordingTeams& t) {
         return same_answer(wait(s.fetch_team_invitations("team-1")), t.team_invitations);
       }},
      {"an invitation cancelled", "cancel_invitation inv-3",
       [](state::Teams& s, const RecordingTeams&) { return done(wait(s.cancel_invitation("inv-3"))); }},
      {"a team left", "leave_team team-2",
       [](state::Teams& s, const RecordingTeams&) { return done(wait(s.leave_team("team-2"))); }},
      {"a member removed", "remove_member team-1 user-2",
       [](state::Teams& s, const RecordingTeams&) { return done(wait(s.remove_member("team-1", "user-2"))); }},
      {"a member's role changed", "update_member_role team-1 user-2 member",
       [](state::Teams& s, const RecordingTeams&) {
         return done(wait(s.update_member_role("team-1", "user-2", models::TeamRole::member)));
       }},
      {"a team's shared workspaces", "fetch_shared_workspaces team-1",
       [](state::Teams& s, const RecordingTeams& t) {
         // at() throws when the team has no entry, so this case needs the "team-1" list that the
         // fixture's constructor fills in.
         return same_answer(wait(s.fetch_shared_workspaces("team-1")), t.shared_by_team.at("team-1"));
       }},
      {"a shared workspace made", "create_shared_workspace team-1 Plans <none> #00ff00 folder",
       [](state::Teams& s, const RecordingTeams& t) {
         return same_answer(wait(s.create_shared_workspace("team-1", "Plans", std::nullopt, "#00ff00", "folder")),
                            t.shared_workspace);
       }},
      {"a shared workspace deleted", "delete_shared_workspace shared-1",
       [](state::Teams& s, const RecordingTeams&) { return done(wait(s.delete_shared_workspace("shared-1"))); }},
      {"a shared workspace's notes", "fetch_shared_workspace_notes shared-1",
       [](state::Teams& s, const RecordingTeams& t) {
         return same_answer(wait(s.fetch_notes_in_shared_workspace("shared-1")), t.shared_notes);
       }},
      {"a note shared, the workspace first", "add_note_to_shared_workspace shared-1 note-1",
       [](state::Teams& s, const RecordingTeams&) {
         // Both ids are plain strings, so only the recorded order tells whether workspace and note
         // were exchanged. The test makes no note-1 in the notebook, and the request must still be
         // handed on; the refusal is for notes the cloud holds sealed.
         return done(wait(s.add_note_to_shared_workspace("shared-1", "note-1")));
       }},
      {"a note unshared, the workspace first", "remove_note_from_shared_workspace shared-1 note-1",
       [](state::Teams& s, const RecordingTeams&) {
         return done(wait(s.remove_note_from_shared_workspace("shared-1", "note-1")));
       }},
      {"the teams, as the shared-workspace views ask", "fetch_teams",
       [](state::Teams& s, const RecordingTeams& t) {
         return same_answer(wait(static_cast<state::SharedWorkspaceDataProvider&>(s).fetch_teams()), t.teams);
       }},
  };
}

// Puts a recording team service with prepared answers under the application state. A test picks
// its session itself by calling start_signed_out or start_signed_in, after the constructor has set
// teams_.
class TeamsProviderTest : public SyncHome {
 protected:
  // GoogleTest builds a new fixture for each test, so a failure or an answer changed in one test
  // does not reach the next.
  TeamsProviderTest() {
    const auto stamp = models::parse_date("2026-03-01T10:00:00.000Z");
    const models::Team writers{.id = "team-1",
                               .name = "Writers",
                               .description = "Poets",
                               .owner_id = "user-1",
                               .created_at = stamp,
                               .updated_at = stamp};
    const models::TeamMember owner{
        .team_id = "team-1", .user_id = "user-1", .role = models::TeamRole::owner, .joined_at = stamp};
    // No role is given, so this member has the model's default one, while the owner above has his
    // set explicitly.
    const models::TeamMember member{.team_id = "team-1", .user_id = "user-2", .joined_at = stamp};
    const models::TeamInvitation invited{.id = "inv-1",
                                         .team_id = "team-1",
                                         .email = "b@example.com",
                                         .invited_by = "user-1",
                                         .role = models::TeamRole::admin,
                                         .expires_at = stamp,
                                         .created_at = stamp};
    const models::SharedWorkspace plans{.id = "shared-1",
                                        .team_id = "team-1",
                                        .name = "Plans",
                                        .color = "#00ff00",
                                        .icon = "folder",
                                        .created_by = "user-1",
                                        .created_at = stamp,
                                        .updated_at = stamp};
    // The second team leaves its description and dates unset, so the comparison also covers a team
    // with missing fields.
    teams_fake_.teams = {writers, models::Team{.id = "team-2", .name = "Readers", .owner_id = "user-3"}};
    teams_fake_.team = writers;
    teams_fake_.team_with_members = {.team = writers, .members = {owner, member}};
    teams_fake_.members = {owner, member};
    teams_fake_.invitation = invited;
    teams_fake_.team_invitations = {invited};
    // Deliberately unlike team_invitations in id, team and address: if the two invitation requests
    // were mixed up, the answers would not compare equal.
    teams_fake_.my_invitations = {models::TeamInvitation{.id = "inv-9", .team_id = "team-3", .email = email}};
    teams_fake_.accepted = {.team = writers, .membership = member};
    teams_fake_.shared_by_team["team-1"] = {plans};
    teams_fake_.shared_workspace = plans;
    teams_fake_.shared_notes = {models::Note{.id = "note-1", .name = "Shared plan"}};
    // The state gets a pointer to the fixture's own fake. That lets a test read calls and set
    // failure while the state is using it.
    teams_ = &teams_fake_;
  }

  // The note refused with its reason, the vault open and then locked, and
  // told sealed in the cloud; the service never asked.
  void expect_refused_locked_and_unlocked(const std::string& note_id) {
    // Unlocked comes first because the callers have just set up the vault and left it open. The
    // second pass locks it, and nothing here opens it again.
    for (const bool locked : {false, true}) {
      SCOPED_TRACE(locked ? "vault locked" : "vault unlocked");
      if (locked) {
        ASSERT_TRUE(wait(state_->vault().lock()));
      }
      const auto got = wait(state_->teams().add_note_to_shared_workspace("shared-1", note_id));
      ASSERT_FALSE(got) << "shared a note no teammate can read";
      EXPECT_EQ(got.error().description(), state::sealed_note_not_shared);
      // The separate question must agree with the refusal in both vault states, and it has to
      // succeed with the vault locked too, without the key being at hand.
      const auto told = wait(state_->teams().is_note_sealed_in_cloud(note_id));
      ASSERT_TRUE(told) << told.error().description();
      EXPECT_TRUE(*told);
    }
    // Looked at once after both passes. The callers empty the log just before, so any entry would
    // come from the four requests above.
    EXPECT_TRUE(teams_fake_.calls.empty()) << ::testing::PrintToString(teams_fake_.calls);
  }

  RecordingTeams teams_fake_;
};

// The state is signed out, yet the requests are handed on: having a team service is what counts
// here, not a session.
TEST_F(TeamsProviderTest, EachRequestReachesTheServiceOnceWithItsArgumentsAndGetsItsAnswer) {
  start_signed_out();
  for (const auto& forwarded : forward_cases()) {
    SCOPED_TRACE(forwarded.name);
    // Empties the log so that it holds this request alone, without the earlier cases' calls.
    teams_fake_.calls.clear();
    const auto got = forwarded.run(state_->teams(), teams_fake_);
    // An error ends the whole loop, while a wrong answer below is noted and the remaining cases
    // still run.
    ASSERT_TRUE(got) << got.error().description();
    EXPECT_TRUE(*got) << "the view gets the service's answer as it is";
    // Comparing the whole log checks several things at once: the right method, the order of the
    // arguments, one call and no second one, and no extra request such as reading the teams again
    // after a change.
    EXPECT_EQ(teams_fake_.calls, std::vector<std::string>{forwarded.recorded});
  }
}

TEST_F(TeamsProviderTest, TheServicesErrorReachesTheViewUnchanged) {
  start_signed_out();
  struct Failure {
    std::string name;
    services::CloudFailure failure;
  };
  // Three different kinds, the last with an empty message, so that neither the kind nor the text
  // can be replaced on the way without a mismatch.
  const std::vector<Failure> failures = {
      {"its own refusal",
       services::CloudFailure::of(models::MarblewickError{models::MarblewickErrorKind::notFound,
                                                          "Pending invitation not found or already handled"})},
      {"a refused session", services::CloudFailure::of(
                                models::MarblewickError{models::MarblewickErrorKind::authentication, "Not logged in"})},
      {"no cloud client",
       services::CloudFailure::of(models::MarblewickError{models::MarblewickErrorKind::notInitialized, {}})},
  };
  for (const auto& failing : failures) {
    // Stays set for the whole inner loop, so every request of the list meets this failure.
    teams_fake_.failure = failing.failure;
    for (const auto& forwarded : forward_cases()) {
      SCOPED_TRACE(failing.name + ": " + forwarded.name);
      teams_fake_.calls.clear();
      const auto got = forwarded.run(state_->teams(), teams_fake_);
      // Must stop here if there is an answer, because reading error() from a result that holds a
      // value is undefined.
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), failing.failure.to_error());
      EXPECT_EQ(teams_fake_.calls, std::vector<std::string>{forwarded.recorded}) << "asked once, never again";
    }
  }
}

// Without the cloud nobody is signed in to it: never "not initialized"
// while the notebook is open.
TEST_F(TeamsProviderTest, WithoutATeamServiceEveryRequestIsNotLoggedIn) {
  // Has to come before start_signed_in, while the state has not been started with the fake.
  teams_ = nullptr;
  // Signed in on purpose: the missing service must then be the reason for the error, not a missing
  // session.
  start_signed_in();
  for (const auto& forwarded : forward_cases()) {
    SCOPED_TRACE(forwarded.name);
    const auto got = forwarded.run(state_->teams(), teams_fake_);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().kind, models::MarblewickErrorKind::authentication);
    // The description is the kind's prefix followed by the message, so the wording the user sees
    // is fixed here as well as the kind.
    EXPECT_EQ(got.error().description(), "Authentication error: Not logged in");
  }
  EXPECT_TRUE(teams_fake_.calls.empty());
}

// Teammates read a shared note's text from the cloud: a sealed one is
// refused, said so, and the service is never asked.
TEST_F(TeamsProviderTest, ASealedNoteIsRefusedAndNeverHandedToTheService) {
  start_signed_out();
  // The vault must exist before seal_note can seal anything, and it is open from here until the
  // helper locks it.
  ASSERT_TRUE(wait(state_->vault().setup_encryption(SecretString("a long vault passphrase"))));
  auto made = wait(state_->create_untitled_note(root_id()));
  ASSERT_TRUE(made) << made.error().description();
  ASSERT_TRUE(seal_note(*state_, made->id, "# Sealed\n\nthe plan\n"));
  // Leaves out whatever the preparation may have asked of the service, so the helper's check of an
  // empty log speaks for the sharing alone.
  teams_fake_.calls.clear();

  expect_refused_locked_and_unlocked(made->id);
}

// A note this device held before another device sealed it is held locked
// here: refused the same way.
TEST_F(TeamsProviderTest, ANoteSealedOnAnotherDeviceIsRefusedToo) {
  const models::Note note = note_sealed_by_b();
  // note_sealed_by_b returns a note, so a failed check inside it cannot end this test. Stopping
  // here keeps a half-made note from giving a misleading result.
  ASSERT_FALSE(HasFailure());
  start_signed_in();
  teams_fake_.calls.clear();

  const auto got = wait(state_->teams().add_note_to_shared_workspace("shared-1", note.id));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().description(), state::sealed_note_not_shared);
  EXPECT_TRUE(teams_fake_.calls.empty()) << ::testing::PrintToString(teams_fake_.calls);
}

// On the device that holds the account's key a note's own record is plain
// (its file is this machine's), yet the cloud holds it sealed: the core's
// one answer refuses it all the same, with the vault open or locked.
TEST_F(TeamsProviderTest, ANoteTheCloudHoldsSealedIsRefusedOnTheKeysOwnDevice) {
  start_signed_in();
  ASSERT_TRUE(wait(state_->vault().setup_encryption(SecretString("a long vault passphrase"))));
  auto made = wait(state_->create_untitled_note(root_id()));
  ASSERT_TRUE(made) << made.error().description();
  // This is what sets the case apart: a check of the record's own flag would let the note through,
  // so the refusal must come from what the cloud holds.
  EXPECT_FALSE(made->is_encrypted) << "the record here is plain";
  teams_fake_.calls.clear();

  expect_refused_locked_and_unlocked(made->id);
}

// What changes the user's teams or invitations is told, so that every count
// of them (Settings → Teams) follows at once; a read or a refusal is not.
TEST_F(TeamsProviderTest, AnAcceptanceOrAnyChangeOfTheUsersTeamsIsTold) {
  start_signed_out();
  // The spy counts emissions from its construction on, so it is set up after the start and before
  // the first request.
  QSignalSpy told(&state_->teams(), &state::Teams::teamsChanged);
  ASSERT_TRUE(wait(state_->teams().fetch_pending_invitations()));
  ASSERT_TRUE(wait(state_->teams().fetch_teams()));
  EXPECT_EQ(told.count(), 0);
  ASSERT_TRUE(wait(state_->teams().accept_invitation("inv-1")));
  EXPECT_EQ(told.count(), 1);
  ASSERT_TRUE(wait(state_->teams().decline_invitation("inv-2")));
  ASSERT_TRUE(wait(state_->teams().leave_team("team-2")));
  ASSERT_TRUE(wait(state_->teams().create_team("Writers", "Poets")));
  ASSERT_TRUE(wait(state_->teams().delete_team("team-1")));
  // One for the acceptance and one each for declining, leaving, creating and deleting: 1 + 4 = 5.
  // A change told twice would show as a higher count.
  EXPECT_EQ(told.count(), 5);
  // From here on the fake refuses, which makes the same acceptance that was told above fail
  // without a signal.
  teams_fake_.failure =
      services::CloudFailure::of(models::MarblewickError{models::MarblewickErrorKind::notFound, "gone"});
  EXPECT_FALSE(wait(state_->teams().accept_invitation("inv-1")));
  EXPECT_EQ(told.count(), 5) << "a refused acceptance changed nothing";
}

TEST_F(TeamsProviderTest, TheCurrentUserIsTheSessionsUserAndNoneWhenNotConnected) {
  start_signed_out();
  teams_fake_.calls.clear();
  auto signed_out = wait(state_->teams().current_user_id());
  ASSERT_TRUE(signed_out) << signed_out.error().description();
  // Being signed out is a successful answer without an id, not an error, so a view can tell it
  // from a failed request.
  EXPECT_EQ(*signed_out, std::nullopt);

  connect_state();
  const std::string user_id = sign_in().user_id;
  // An empty id would make the comparison below meaningless.
  ASSERT_FALSE(user_id.empty());
  auto signed_in = wait(state_->teams().current_user_id());
  ASSERT_TRUE(signed_in) << signed_in.error().description();
  EXPECT_EQ(*signed_in, std::optional<std::string>(user_id));

  // The application's own view of the connection decides, not a session
  // the core still holds.
  state_->set_is_supabase_connected(false);
  // Only the flag was changed and nobody signed out, so the absent id can come from the flag
  // alone.
  auto disconnected = wait(state_->teams().current_user_id());
  ASSERT_TRUE(disconnected) << disconnected.error().description();
  EXPECT_EQ(*disconnected, std::nullopt);
  EXPECT_TRUE(teams_fake_.calls.empty()) << "the user's id is the session's, not the team service's";
}

}  // namespace teams_provider_test
}  // namespace mw::test
