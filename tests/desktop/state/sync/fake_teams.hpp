/*
 * Answers the team service's calls from memory, so a state under test can read teams with no cloud
 * behind it. A test fills the public fields, directly or through add_team, and the two reads look
 * them up afresh at every call, so a change made between two calls shows in the second. A failure
 * that is set goes before the data and stays until the test takes it out. The reads and the helper
 * behind the other operations write to one log before they answer, so refused calls are in it too.
 */
#pragma once

// The teams service as the state's tests give it: the user's teams and each
// team's shared workspaces as the test set them, or the failure the test
// chose for either read. Every other operation answers that it is not
// faked here, so a state that starts using one shows up at once.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>

#include "desktop/models/error.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/services/cloud_failure.hpp"
#include "desktop/services/teams/team_service.hpp"

namespace mw::test {

// A failure of the application's own kind, as the services report one.
inline services::CloudFailure team_failure(models::MarblewickErrorKind kind, std::string text = {}) {
  // The text is taken by value and moved on; left out, it gives an error with an empty text. The
  // two values go in by position, so they must follow the order of the error's members.
  return services::CloudFailure::of(models::MarblewickError{kind, std::move(text)});
}

// None of these coroutines holds a co_await: each runs from its first line to its answer without a
// pause, so the data cannot change in the middle of a call. The fields have no lock and belong to
// the thread that runs the tasks.
class FakeTeams final : public services::TeamService {
 public:
  // Answered in the order added, with no check for duplicates.
  std::vector<models::Team> teams;
  // By team id; a team missing here has none.
  std::map<std::string, std::vector<models::SharedWorkspace>> shared_workspaces;
  // The answer of fetch_teams instead of the teams.
  std::optional<services::CloudFailure> teams_failure;
  // By team id: the answer of fetch_shared_workspaces for that team.
  std::map<std::string, services::CloudFailure> shared_failures;
  // "fetch_teams", "fetch_shared_workspaces <team id>", and the name of
  // every operation that is not faked, in the order asked.
  std::vector<std::string> calls;

  // A team of the user and the workspaces it shares.
  void add_team(const std::string& team_id, const std::string& name, std::vector<std::string> workspace_names) {
    // Team "t1" gets the owner "owner-t1". A second call with the same id lists a second team
    // under it.
    teams.push_back(models::Team{.id = team_id, .name = name, .owner_id = "owner-" + team_id});
    // operator[] makes the list when the team has none yet, so a team added without workspaces
    // still gets an entry, an empty one. A later call for the same id appends to the same list.
    auto& listed = shared_workspaces[team_id];
    // Counts from 1 within one call: team "t1" with "Plans" and "Drafts" gets "t1-shared-1" and
    // "t1-shared-2". Another call for "t1" starts at 1 again and repeats those ids, so name a
    // team's workspaces in one call.
    int n = 0;
    for (auto& workspace : workspace_names) {
      listed.push_back(models::SharedWorkspace{.id = team_id + "-shared-" + std::to_string(++n),
                                               .team_id = team_id,
                                               .name = std::move(workspace),
                                               .description = "shared by " + name});
    }
  }

  QCoro::Task<services::CloudResult<std::vector<models::Team>>> fetch_teams() override {
    // Logged before the failure is looked at, so a read that fails is counted as well.
    calls.emplace_back("fetch_teams");
    if (teams_failure) {
      // Copied, not moved out of the field: the same failure must answer the next call too.
      services::CloudFailure failure = *teams_failure;
      co_return std::unexpected(std::move(failure));
    }
    // A copy: the task's return takes what it is given.
    std::vector<models::Team> answer = teams;
    co_return answer;
  }
  QCoro::Task<services::CloudResult<std::vector<models::SharedWorkspace>>> fetch_shared_workspaces(
      std::string team_id) override {
    // The id is part of the entry, as in "fetch_shared_workspaces t1", so a test can tell which
    // team was asked about.
    calls.push_back("fetch_shared_workspaces " + team_id);
    // The failure is looked up by team, so one team can fail while another answers. A team with
    // both a failure and workspaces fails.
    if (auto failing = shared_failures.find(team_id); failing != shared_failures.end()) {
      services::CloudFailure failure = failing->second;
      co_return std::unexpected(std::move(failure));
    }
    // Stays empty for an id that is not in the map: that is a successful answer without
    // workspaces, not an error, even when no such team was added.
    std::vector<models::SharedWorkspace> answer;
    if (auto found = shared_workspaces.find(team_id); found != shared_workspaces.end()) answer = found->second;
    co_return answer;
  }

  // From here on the parameters have no names, as the answer does not depend on them. not_faked
  // returns a bare unexpected, which converts to the result type of each of these operations, void
  // included.
  QCoro::Task<services::CloudResult<models::Team>> create_team(std::string, std::optional<std::string>) override {
    co_return not_faked("create_team");
  }
  QCoro::Task<services::CloudResult<models::Team>> fetch_team(std::string) override {
    co_return not_faked("fetch_team");
  }
  QCoro::Task<services::CloudResult<void>> update_team(std::string, std::optional<std::string>,
                                                       std::optional<std::string>) override {
    co_return not_faked("update_team");
  }
  QCoro::Task<services::CloudResult<void>> delete_team(std::string) override { co_return not_faked("delete_team"); }
  QCoro::Task<services::CloudResult<std::vector<models::TeamMember>>> fetch_members(std::string) override {
    co_return not_faked("fetch_members");
  }
  QCoro::Task<services::CloudResult<models::TeamWithMembers>> fetch_team_with_members(std::string) override {
    co_return not_faked("fetch_team_with_members");
  }
  QCoro::Task<services::CloudResult<void>> remove_member(std::string, std::string) override {
    co_return not_faked("remove_member");
  }
  QCoro::Task<services::CloudResult<void>> update_member_role(std::string, std::string, models::TeamRole) override {
    co_return not_faked("update_member_role");
  }
  QCoro::Task<services::CloudResult<void>> leave_team(std::string) override { co_return not_faked("leave_team"); }

  QCoro::Task<services::CloudResult<models::TeamInvitation>> invite_member(std::string, std::string,
                                                                           models::TeamRole) override {
    co_return not_faked("invite_member");
  }
  QCoro::Task<services::CloudResult<std::vector<models::TeamInvitation>>> fetch_invitations(std::string) override {
    co_return not_faked("fetch_invitations");
  }
  QCoro::Task<services::CloudResult<std::vector<models::TeamInvitation>>> fetch_my_invitations() override {
    co_return not_faked("fetch_my_invitations");
  }
  QCoro::Task<services::CloudResult<models::InvitationAcceptResult>> accept_invitation(std::string) override {
    co_return not_faked("accept_invitation");
  }
  QCoro::Task<services::CloudResult<void>> decline_invitation(std::string) override {
    co_return not_faked("decline_invitation");
  }
  QCoro::Task<services::CloudResult<void>> cancel_invitation(std::string) override {
    co_return not_faked("cancel_invitation");
  }

  QCoro::Task<services::CloudResult<models::SharedWorkspace>> create_shared_workspace(
      std::string, std::string, std::optional<std::string>, std::optional<std::string>,
      std::optional<std::string>) override {
    co_return not_faked("create_shared_workspace");
  }
  QCoro::Task<services::CloudResult<models::SharedWorkspace>> fetch_shared_workspace(std::string) override {
    co_return not_faked("fetch_shared_workspace");
  }
  QCoro::Task<services::CloudResult<void>> update_shared_workspace(std::string, std::optional<std::string>,
                                                                   std::optional<std::string>,
                                                                   std::optional<std::string>,
                                                                   std::optional<std::string>) override {
    co_return not_faked("update_shared_workspace");
  }
  QCoro::Task<services::CloudResult<void>> delete_shared_workspace(std::string) override {
    co_return not_faked("delete_shared_workspace");
  }
  QCoro::Task<services::CloudResult<void>> add_note_to_shared_workspace(std::string, std::string) override {
    co_return not_faked("add_note_to_shared_workspace");
  }
  QCoro::Task<services::CloudResult<void>> remove_note_from_shared_workspace(std::string, std::string) override {
    co_return not_faked("remove_note_from_shared_workspace");
  }
  QCoro::Task<services::CloudResult<std::vector<std::string>>> fetch_shared_workspace_note_ids(std::string) override {
    co_return not_faked("fetch_shared_workspace_note_ids");
  }
  QCoro::Task<services::CloudResult<std::vector<models::Note>>> fetch_shared_workspace_notes(std::string) override {
    co_return not_faked("fetch_shared_workspace_notes");
  }
  QCoro::Task<services::CloudResult<std::vector<models::SharedWorkspace>>> fetch_shared_workspaces_for_note(
      std::string) override {
    co_return not_faked("fetch_shared_workspaces_for_note");
  }

 private:
  // Logs the operation and builds its refusal in one step, so an override cannot refuse without
  // leaving a trace in the log.
  std::unexpected<services::CloudFailure> not_faked(std::string_view operation) {
    // The name goes in without arguments, such as "leave_team". emplace_back builds the string
    // from the view; push_back would not convert it.
    calls.emplace_back(operation);
    // An ordinary failure, not an exception or an abort: the caller gets it the way it gets a
    // failure from the cloud, and the test goes on.
    return std::unexpected(team_failure(models::MarblewickErrorKind::notSupported,
                                        "the test's teams service does not fake " + std::string(operation)));
  }
};

}  // namespace mw::test
