// What the shared-workspace views may count on from their provider, the
// same for the views' test fake and for the application state over the
// cloud (the hosted backend's emulator, the real team service, two users:
// Ada owns the team, Bob joins it): names trimmed and never empty, colour
// and symbol kept as sent, a team's workspaces by name and only for its
// members, any member making and deleting them, and a workspace listing
// only the shared notes that sync, each note in it once.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/security/uuid.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/providers/canonical_uuid.hpp"
#include "tests/desktop/teams/fake_shared_workspace_provider.hpp"
#include "tests/desktop/teams/fake_team_provider.hpp"
#include "tests/desktop/teams/team_cloud_fixture.hpp"
#include "tests/support/manual_clock.hpp"

namespace mw::test {
namespace shared_workspace_contract {

using models::MarblewickError;
using Kind = models::MarblewickErrorKind;
using Role = models::TeamRole;

using team_cloud::emails;
using team_cloud::index_of;
using team_cloud::upper;
using team_cloud::Who;

// A note as the cloud holds it.
struct HostedNote {
  std::string name;
  // The defaults describe a note that a workspace lists: synced and not deleted. A test therefore
  // names just what differs, as in {.name = "Draft", .sync = false}. Designated initializers must
  // follow the order of these fields.
  bool sync = true;
  bool deleted = false;
};

// ---- the fake ---------------------------------------------------------------

class FakeBackend : public ::testing::Test {
 protected:
  // These two accessors, sign_in and hosted_note are what SharedWorkspaceContract calls on its
  // base, so AppStateBackend has to offer the same names and signatures.
  state::TeamDataProvider& team_provider() { return teams_; }
  state::SharedWorkspaceDataProvider& workspace_provider() { return fake_; }
  // index_of picks the same slot in ids_ and emails. The fake gets the id passed through upper
  // while ids_ keeps it as generated, one reason to compare ids by canonical_uuid where their
  // spelling may differ.
  void sign_in(Who who) { fake_.sign_in(upper(ids_.at(index_of(who))), emails.at(index_of(who))); }
  std::string hosted_note(Who owner, const HostedNote& note) {
    (void)owner;
    // The directory id is freshly generated and matches no directory set up here. The owner is
    // dropped because nothing in this note records one; the parameter keeps the signature equal to
    // AppStateBackend's, where it becomes the row's user_id.
    models::Note stored{
        .id = security::generate_uuid_v4(), .directory_id = security::generate_uuid_v4(), .name = note.name};
    stored.sync = note.sync;
    // A default Date is enough: the contract needs deleted_at to be set and never looks at the
    // time.
    if (note.deleted) stored.deleted_at = models::Date{};
    fake_.add_hosted_note(stored);
    return stored.id;
  }

 private:
  // Members are built in the order they are declared and destroyed in reverse, so the clock is
  // there before teams_, and both before fake_, whose constructor is handed them. Keep this order.
  ManualClock clock_;
  FakeTeamDataProvider teams_{clock_};
  FakeSharedWorkspaceProvider fake_{teams_, clock_};
  std::array<std::string, 2> ids_ = {security::generate_uuid_v4(), security::generate_uuid_v4()};
};

// ---- the application state over the emulator ------------------------------

class AppStateBackend : public team_cloud::TeamCloudHome {
 protected:
  void SetUp() override {
    // The state comes first because open_accounts takes it, and initialize runs once the accounts
    // are open. A fatal failure here makes GoogleTest skip the test body but still run TearDown.
    state_ = std::make_unique<state::AppState>(test_options());
    ASSERT_NO_FATAL_FAILURE(open_accounts(*state_));
    wait(state_->initialize());
    ASSERT_TRUE(state_->is_initialized()) << state_->error_message().value_or("no error");
  }
  void TearDown() override {
    // state_ is null if SetUp ended before making it, hence the check. The state is disconnected
    // while it still exists, then destroyed, and the accounts are closed last.
    if (state_) disconnect(*state_);
    state_.reset();
    close_accounts();
  }

  state::TeamDataProvider& team_provider() { return state_->teams(); }
  // The same object serves as both providers here, while FakeBackend has two, with the team fake
  // handed to the workspace fake.
  state::SharedWorkspaceDataProvider& workspace_provider() { return state_->teams(); }
  // One application state changes hands between the users, so whatever a test calls next goes out
  // as the user signed in last.
  void sign_in(Who who) { connect(*state_, who); }
  std::string hosted_note(Who owner, const HostedNote& note) {
    // The row goes straight into the emulator's table, past the application state, so Ada's side
    // needs no local note or upload and any mix of sync and deleted can be set up.
    const std::string id = security::generate_uuid_v4();
    nlohmann::json row = {{"id", id},
                          {"directory_id", security::generate_uuid_v4()},
                          {"user_id", cloud_id_of(owner)},
                          {"name", note.name},
                          {"sync", note.sync}};
    // The key is left out entirely for a note that is not deleted; the date itself is arbitrary.
    if (note.deleted) row["deleted_at"] = "2024-05-01T10:00:00Z";
    emulator_.seed("notes", nlohmann::json::array({row}));
    return id;
  }

 private:
  std::unique_ptr<state::AppState> state_;
};

// ---- the contract -----------------------------------------------------------

template <class Backend>
class SharedWorkspaceContract : public Backend {
 protected:
  // Backend is a template parameter, so its members are found only through this->; the same holds
  // inside the TYPED_TEST bodies.
  state::TeamDataProvider& teams() { return this->team_provider(); }
  state::SharedWorkspaceDataProvider& workspaces() { return this->workspace_provider(); }

  template <class T>
  T answered(state::ProviderTask<T>&& task) {
    // The qualification matters: a bare answered would find this member template, which hides the
    // free function, and call itself. The same goes for refused below.
    return team_cloud::answered(std::move(task));
  }
  template <class T>
  MarblewickError refused(state::ProviderTask<T>&& task) {
    return team_cloud::refused(std::move(task));
  }

  // Ada's team, Ada signed in.
  models::Team adas_team() {
    this->sign_in(Who::owner);
    return answered(teams().create_team("Crew", std::nullopt));
  }
  // Bob invited by Ada as a plain member and joined; Ada signed in again.
  void bob_joins(const models::Team& team) {
    // The invitation goes out as the current user, so Ada must be signed in on entry. Its id
    // carries over the switch to Bob, who has to be the one accepting. A test that wants to act as
    // Bob signs him in again afterwards.
    const auto invitation = answered(teams().invite_member(team.id, "bob@example.com", Role::member));
    this->sign_in(Who::invitee);
    answered(teams().accept_invitation(invitation.id));
    this->sign_in(Who::owner);
  }
  models::SharedWorkspace new_workspace(const models::Team& team, std::string name) {
    return answered(
        workspaces().create_shared_workspace(team.id, std::move(name), std::nullopt, std::nullopt, std::nullopt));
  }
  std::vector<std::string> workspace_names(const models::Team& team) {
    std::vector<std::string> names;
    // The names stay in the order the provider gave them, so callers comparing with a vector check
    // the sorting too.
    for (const auto& workspace : answered(workspaces().fetch_shared_workspaces(team.id))) {
      names.push_back(workspace.name);
    }
    return names;
  }
  std::vector<std::string> note_names(const models::SharedWorkspace& workspace) {
    std::vector<std::string> names;
    for (const auto& note : answered(workspaces().fetch_notes_in_shared_workspace(workspace.id))) {
      names.push_back(note.name);
    }
    // Sorted here, so the contract promises no order for the notes of a workspace.
    std::ranges::sort(names);
    return names;
  }
};

struct BackendNames {
  template <class T>
  static std::string GetName(int) {
    // GoogleTest puts this name into the suite's, as in SharedWorkspaceContract/Fake. Every type
    // but FakeBackend is called AppState, so a third backend needs a case of its own.
    return std::is_same_v<T, FakeBackend> ? "Fake" : "AppState";
  }
};

using Backends = ::testing::Types<FakeBackend, AppStateBackend>;
TYPED_TEST_SUITE(SharedWorkspaceContract, Backends, BackendNames);

TYPED_TEST(SharedWorkspaceContract, CreatingTrimsTheNameAndKeepsColourAndSymbolAsSent) {
  const auto team = this->adas_team();
  // Only the ends are trimmed: " \t Design Docs\t " becomes "Design Docs" with its inner space
  // kept, and the description " \n" trims to nothing and is stored as none.
  const auto created = this->answered(this->workspaces().create_shared_workspace(
      team.id, " \t Design Docs\t ", std::string(" \n"), std::string("#6EE7B7"), std::string("star.fill")));
  EXPECT_EQ(created.name, "Design Docs");
  EXPECT_EQ(created.description, std::nullopt) << "nothing but white space is no description";
  EXPECT_EQ(created.color, "#6EE7B7");
  EXPECT_EQ(created.icon, "star.fill");
  EXPECT_EQ(state::canonical_uuid(created.team_id), state::canonical_uuid(team.id));

  // Colour and symbol left out stay absent in the answer; the provider fills in no default.
  const auto plain = this->answered(this->workspaces().create_shared_workspace(
      team.id, "Plain", std::string("  Plans and sketches \n"), std::nullopt, std::nullopt));
  EXPECT_EQ(plain.description, "Plans and sketches");
  EXPECT_EQ(plain.color, std::nullopt);
  EXPECT_EQ(plain.icon, std::nullopt);

  const auto listed = this->answered(this->workspaces().fetch_shared_workspaces(team.id));
  ASSERT_EQ(listed.size(), 2U);
  EXPECT_EQ(listed.front().id, created.id);
  EXPECT_EQ(listed.front().name, "Design Docs");
  EXPECT_EQ(listed.front().color, "#6EE7B7");
  EXPECT_EQ(listed.front().icon, "star.fill");
}

TYPED_TEST(SharedWorkspaceContract, ANameOfWhiteSpaceAloneIsRefused) {
  const auto team = this->adas_team();
  for (const std::string name : {"", "   ", " \t\n\r\n "}) {
    SCOPED_TRACE(name);
    // Colour and symbol are the same kind of values accepted elsewhere, which leaves the name as
    // the reason for the refusal.
    const auto refusal = this->refused(this->workspaces().create_shared_workspace(
        team.id, name, std::nullopt, std::string("#6EE7B7"), std::string("folder.fill")));
    EXPECT_EQ(refusal, (MarblewickError{Kind::validation, "Workspace name cannot be empty"}));
    EXPECT_EQ(refusal.description(), "Validation error: Workspace name cannot be empty");
  }
  EXPECT_TRUE(this->workspace_names(team).empty()) << "nothing was made";
}

TYPED_TEST(SharedWorkspaceContract, ATeamsWorkspacesAreListedByNameToItsMembersOnly) {
  const auto team = this->adas_team();
  // Made in an order that is neither alphabetical nor its reverse, so listing by creation time in
  // either direction would fail the comparison below.
  for (const char* name : {"Roadmap", "Design", "Marketing"}) this->new_workspace(team, name);
  // Bob never joins this second team; it shows at the end that membership of one team opens no
  // other.
  const auto other = this->answered(this->teams().create_team("Band", std::nullopt));
  this->new_workspace(other, "Archive");
  EXPECT_EQ(this->workspace_names(team), (std::vector<std::string>{"Design", "Marketing", "Roadmap"}));

  this->sign_in(Who::invitee);
  // Listing as an outsider succeeds with nothing in it, whereas creating is refused. The wording
  // of that refusal is not part of the contract, so only a non-empty payload is asked for.
  EXPECT_TRUE(this->workspace_names(team).empty()) << "Bob is not in the team yet";
  EXPECT_TRUE(this->refused(this->workspaces().create_shared_workspace(team.id, "Mine", std::nullopt, std::nullopt,
                                                                       std::nullopt))
                  .payload.size() > 0);
  this->sign_in(Who::owner);
  this->bob_joins(team);
  this->sign_in(Who::invitee);
  EXPECT_EQ(this->workspace_names(team), (std::vector<std::string>{"Design", "Marketing", "Roadmap"}));
  EXPECT_TRUE(this->workspace_names(other).empty());
}

// Any member of the team makes workspaces; deleting one, which takes it
// from every member, is left to its maker and the team's owner and admins.
TYPED_TEST(SharedWorkspaceContract, AMemberMakesWorkspacesButDeletesOnlyTheirOwn) {
  // One error answers every refused deletion below: a workspace Bob cannot see, one he sees but
  // may not delete, one already deleted and an id that never existed.
  const MarblewickError missing{Kind::notFound, "Shared workspace not found or you don't have permission"};
  const auto team = this->adas_team();
  const auto adas = this->new_workspace(team, "Design");
  this->sign_in(Who::invitee);
  EXPECT_EQ(this->refused(this->workspaces().delete_shared_workspace(adas.id)), missing)
      << "outside the team Bob cannot see it";

  this->sign_in(Who::owner);
  this->bob_joins(team);
  this->sign_in(Who::invitee);
  const auto bobs = this->new_workspace(team, "Notes of Bob");
  EXPECT_EQ(state::canonical_uuid(bobs.team_id), state::canonical_uuid(team.id));
  // Bob makes two so that both permitted ways are covered: he deletes this one himself, and Ada as
  // owner deletes the other.
  const auto bobs_too = this->new_workspace(team, "Scratch");
  EXPECT_EQ(this->refused(this->workspaces().delete_shared_workspace(adas.id)), missing)
      << "a plain member may not delete another's workspace";
  this->answered(this->workspaces().delete_shared_workspace(bobs_too.id));
  EXPECT_EQ(this->workspace_names(team), (std::vector<std::string>{"Design", "Notes of Bob"}));

  this->sign_in(Who::owner);
  this->answered(this->workspaces().delete_shared_workspace(adas.id));
  EXPECT_EQ(this->refused(this->workspaces().delete_shared_workspace(adas.id)), missing);
  this->answered(this->workspaces().delete_shared_workspace(bobs.id));
  EXPECT_TRUE(this->workspace_names(team).empty()) << "the owner deletes a member's workspace";
  EXPECT_EQ(this->refused(this->workspaces().delete_shared_workspace(security::generate_uuid_v4())), missing);
}

TYPED_TEST(SharedWorkspaceContract, ANoteIsListedOnceWhileSharedAndOnlyWhenItSyncs) {
  const MarblewickError not_in{Kind::notFound, "Note is not in this shared workspace or you don't have permission"};
  const auto team = this->adas_team();
  this->bob_joins(team);
  const auto workspace = this->new_workspace(team, "Design");
  EXPECT_TRUE(this->note_names(workspace).empty());

  const auto plan = this->hosted_note(Who::owner, {.name = "Plan"});
  const auto draft = this->hosted_note(Who::owner, {.name = "Draft", .sync = false});
  const auto gone = this->hosted_note(Who::owner, {.name = "Gone", .deleted = true});
  // Adding succeeds for all three notes. The filter on sync and deletion applies when the
  // workspace is listed, not when a note is added.
  for (const auto& note : {plan, draft, gone}) {
    this->answered(this->workspaces().add_note_to_shared_workspace(workspace.id, note));
  }
  EXPECT_EQ(this->note_names(workspace), std::vector<std::string>{"Plan"}) << "a local-only or deleted note is not";
  // Only the kind is compared, since the message is the backend's own.
  const auto twice = this->refused(this->workspaces().add_note_to_shared_workspace(workspace.id, plan));
  EXPECT_EQ(twice.kind, Kind::conflict) << "the backend's refusal, as it came";
  EXPECT_EQ(this->note_names(workspace), std::vector<std::string>{"Plan"});

  this->sign_in(Who::invitee);
  EXPECT_EQ(this->note_names(workspace), std::vector<std::string>{"Plan"}) << "the team sees Ada's note";
  this->sign_in(Who::owner);
  this->answered(this->workspaces().remove_note_from_shared_workspace(workspace.id, plan));
  EXPECT_TRUE(this->note_names(workspace).empty());
  // Removing is not idempotent: the second removal of the same note is refused with notFound.
  EXPECT_EQ(this->refused(this->workspaces().remove_note_from_shared_workspace(workspace.id, plan)), not_in);
  this->sign_in(Who::invitee);
  EXPECT_TRUE(this->note_names(workspace).empty());
}

TYPED_TEST(SharedWorkspaceContract, TheTeamsAreTheTeamProvidersTeams) {
  const auto team = this->adas_team();
  const auto band = this->answered(this->teams().create_team("Band", std::nullopt));
  this->bob_joins(team);
  for (const Who who : {Who::owner, Who::invitee}) {
    this->sign_in(who);
    auto ids = [](const std::vector<models::Team>& teams) {
      std::vector<std::string> found;
      // Ids are sorted so that the order of teams does not matter, but they are compared as plain
      // strings, so both providers must spell them alike.
      for (const auto& t : teams) found.push_back(t.id);
      std::ranges::sort(found);
      return found;
    };
    const auto listed = ids(this->answered(this->workspaces().fetch_teams()));
    EXPECT_EQ(listed, ids(this->answered(this->teams().fetch_teams())));
    // Band has Ada alone in it, so it counts once for her and not at all for Bob, while the shared
    // team counts once for each.
    EXPECT_EQ(std::ranges::count(listed, band.id), who == Who::owner ? 1 : 0);
    EXPECT_EQ(std::ranges::count(listed, team.id), 1);
  }
}

}  // namespace shared_workspace_contract
}  // namespace mw::test
