/*
 * Stands in for the team service with no backend behind it. Each override turns its arguments into
 * one line of text, appends that line to a shared call log, and then answers from public fields
 * the test filled beforehand. Nothing links the operations to each other: a create, update or
 * delete leaves the prepared answers as they were, so a later fetch still gives what the test set.
 * No override awaits anything, and a QCoro task starts running when it is called, so the log entry
 * and the answer are both settled before the caller awaits. Answers and failures must therefore be
 * set before the call they are meant for.
 */
#pragma once

// The team service as the provider tests give it: every call recorded with
// its arguments, in the order asked, and answered with what the test set
// (or with the failure it chose, for every call or for one operation).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>

#include "desktop/models/error.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/services/cloud_failure.hpp"
#include "desktop/services/teams/team_service.hpp"

namespace mw::test {

// A list that was never filled is answered as a successful empty list, not as a failure.
class RecordingTeams final : public services::TeamService {
 public:
  // "<operation>" and its arguments, one space apart: an absent optional as
  // "<none>", a role by its name.
  std::vector<std::string> calls;
  // The answer of every call, when set.
  std::optional<services::CloudFailure> failure;
  // The answer of one operation (by its name), when set.
  std::map<std::string, services::CloudFailure, std::less<>> failing;

  std::vector<models::Team> teams;
  // One value answers both create_team and fetch_team, whatever name or id was asked for.
  models::Team team;
  models::TeamWithMembers team_with_members;
  std::vector<models::TeamMember> members;
  // The answer of invite_member; it is not added to either list of invitations below.
  models::TeamInvitation invitation;
  std::vector<models::TeamInvitation> team_invitations;
  std::vector<models::TeamInvitation> my_invitations;
  models::InvitationAcceptResult accepted;
  // By team id; a team missing here shares none.
  std::map<std::string, std::vector<models::SharedWorkspace>> shared_by_team;
  // Answers both the creation and the fetch of a single workspace, and is independent of the lists
  // kept by team id.
  models::SharedWorkspace shared_workspace;
  // The ids and the notes are two separate answers; a test that reads both has to keep them in
  // step itself.
  std::vector<std::string> shared_note_ids;
  std::vector<models::Note> shared_notes;
  // Given for every note id, with no look at which workspaces hold the note.
  std::vector<models::SharedWorkspace> shared_for_note;

  // The calls that were `operation`.
  [[nodiscard]] std::vector<std::string> calls_of(std::string_view operation) const {
    std::vector<std::string> found;
    for (const auto& call : calls) {
      // The space after the name keeps operations apart whose names begin alike: "fetch_team"
      // finds "fetch_team t1" but neither "fetch_teams" nor "fetch_team_with_members t1". The
      // plain equality is for calls without arguments, which are recorded with no space at all.
      if (call == operation || call.starts_with(std::string(operation) + " ")) found.push_back(call);
    }
    return found;
  }

  QCoro::Task<services::CloudResult<models::Team>> create_team(std::string name,
                                                               std::optional<std::string> description) override {
    // The given name and description only reach the log; the team answered is the prepared one, so
    // a test that expects them back must set them there.
    co_return answered("create_team", {name, shown(description)}, team);
  }
  QCoro::Task<services::CloudResult<models::Team>> fetch_team(std::string id) override {
    co_return answered("fetch_team", {id}, team);
  }
  QCoro::Task<services::CloudResult<std::vector<models::Team>>> fetch_teams() override {
    co_return answered("fetch_teams", {}, teams);
  }
  QCoro::Task<services::CloudResult<void>> update_team(std::string id, std::optional<std::string> name,
                                                       std::optional<std::string> description) override {
    co_return answered_void("update_team", {id, shown(name), shown(description)});
  }
  QCoro::Task<services::CloudResult<void>> delete_team(std::string id) override {
    co_return answered_void("delete_team", {id});
  }
  QCoro::Task<services::CloudResult<std::vector<models::TeamMember>>> fetch_members(std::string team_id) override {
    co_return answered("fetch_members", {team_id}, members);
  }
  QCoro::Task<services::CloudResult<models::TeamWithMembers>> fetch_team_with_members(std::string team_id) override {
    co_return answered("fetch_team_with_members", {team_id}, team_with_members);
  }
  QCoro::Task<services::CloudResult<void>> remove_member(std::string team_id, std::string user_id) override {
    co_return answered_void("remove_member", {team_id, user_id});
  }
  QCoro::Task<services::CloudResult<void>> update_member_role(std::string team_id, std::string user_id,
                                                              models::TeamRole role) override {
    // Recorded for example as "update_member_role t1 u2 admin".
    co_return answered_void("update_member_role", {team_id, user_id, role_name(role)});
  }
  QCoro::Task<services::CloudResult<void>> leave_team(std::string team_id) override {
    co_return answered_void("leave_team", {team_id});
  }

  QCoro::Task<services::CloudResult<models::TeamInvitation>> invite_member(std::string team_id, std::string email,
                                                                           models::TeamRole role) override {
    co_return answered("invite_member", {team_id, email, role_name(role)}, invitation);
  }
  QCoro::Task<services::CloudResult<std::vector<models::TeamInvitation>>> fetch_invitations(
      std::string team_id) override {
    co_return answered("fetch_invitations", {team_id}, team_invitations);
  }
  QCoro::Task<services::CloudResult<std::vector<models::TeamInvitation>>> fetch_my_invitations() override {
    co_return answered("fetch_my_invitations", {}, my_invitations);
  }
  QCoro::Task<services::CloudResult<models::InvitationAcceptResult>> accept_invitation(std::string id) override {
    co_return answered("accept_invitation", {id}, accepted);
  }
  QCoro::Task<services::CloudResult<void>> decline_invitation(std::string id) override {
    co_return answered_void("decline_invitation", {id});
  }
  QCoro::Task<services::CloudResult<void>> cancel_invitation(std::string id) override {
    co_return answered_void("cancel_invitation", {id});
  }

  QCoro::Task<services::CloudResult<models::SharedWorkspace>> create_shared_workspace(
      std::string team_id, std::string name, std::optional<std::string> description, std::optional<std::string> color,
      std::optional<std::string> icon) override {
    co_return answered("create_shared_workspace", {team_id, name, shown(description), shown(color), shown(icon)},
                       shared_workspace);
  }
  QCoro::Task<services::CloudResult<std::vector<models::SharedWorkspace>>> fetch_shared_workspaces(
      std::string team_id) override {
    std::vector<models::SharedWorkspace> listed;
    // Looked up with find, since indexing the map would add an empty entry for each unknown team.
    // The list is chosen before the failure is considered, but a failure that is set still
    // replaces it.
    if (auto found = shared_by_team.find(team_id); found != shared_by_team.end()) listed = found->second;
    co_return answered("fetch_shared_workspaces", {team_id}, listed);
  }
  QCoro::Task<services::CloudResult<models::SharedWorkspace>> fetch_shared_workspace(std::string id) override {
    co_return answered("fetch_shared_workspace", {id}, shared_workspace);
  }
  QCoro::Task<services::CloudResult<void>> update_shared_workspace(std::string id, std::optional<std::string> name,
                                                                   std::optional<std::string> description,
                                                                   std::optional<std::string> color,
                                                                   std::optional<std::string> icon) override {
    co_return answered_void("update_shared_workspace",
                            {id, shown(name), shown(description), shown(color), shown(icon)});
  }
  QCoro::Task<services::CloudResult<void>> delete_shared_workspace(std::string id) override {
    co_return answered_void("delete_shared_workspace", {id});
  }
  QCoro::Task<services::CloudResult<void>> add_note_to_shared_workspace(std::string workspace_id,
                                                                        std::string note_id) override {
    co_return answered_void("add_note_to_shared_workspace", {workspace_id, note_id});
  }
  QCoro::Task<services::CloudResult<void>> remove_note_from_shared_workspace(std::string workspace_id,
                                                                             std::string note_id) override {
    co_return answered_void("remove_note_from_shared_workspace", {workspace_id, note_id});
  }
  QCoro::Task<services::CloudResult<std::vector<std::string>>> fetch_shared_workspace_note_ids(
      std::string workspace_id) override {
    co_return answered("fetch_shared_workspace_note_ids", {workspace_id}, shared_note_ids);
  }
  QCoro::Task<services::CloudResult<std::vector<models::Note>>> fetch_shared_workspace_notes(
      std::string workspace_id) override {
    co_return answered("fetch_shared_workspace_notes", {workspace_id}, shared_notes);
  }
  QCoro::Task<services::CloudResult<std::vector<models::SharedWorkspace>>> fetch_shared_workspaces_for_note(
      std::string note_id) override {
    co_return answered("fetch_shared_workspaces_for_note", {note_id}, shared_for_note);
  }

 private:
  // An empty text stays empty and so can be told from an absent one.
  static std::string shown(const std::optional<std::string>& value) { return value.value_or("<none>"); }
  static std::string role_name(models::TeamRole role) {
    switch (role) {
      case models::TeamRole::owner:
        return "owner";
      case models::TeamRole::admin:
        return "admin";
      case models::TeamRole::member:
        return "member";
    }
    // Reached only by a value outside the listed roles; a role added to the enum needs its own
    // case above or it is recorded with this text.
    return "<unknown role>";
  }

  void record(std::string_view operation, const std::vector<std::string>& arguments) {
    std::string call(operation);
    for (const auto& argument : arguments) call += " " + argument;
    calls.push_back(std::move(call));
  }
  [[nodiscard]] std::optional<services::CloudFailure> failure_of(std::string_view operation) const {
    // The general failure wins over one set for the operation. Both are returned as copies, so
    // they stay in force for later calls until the test clears them.
    if (failure) return failure;
    if (auto found = failing.find(operation); found != failing.end()) return found->second;
    return std::nullopt;
  }

  // A copy of the answer: the task's return takes what it is given.
  template <class T>
  services::CloudResult<T> answered(std::string_view operation, const std::vector<std::string>& arguments,
                                    const T& answer) {
    // Recorded before the failure is looked up, so a call that fails is in the log as well.
    record(operation, arguments);
    if (auto failed = failure_of(operation)) return std::unexpected(std::move(*failed));
    // The stored answer is left intact and can be given again on the next call.
    return T(answer);
  }
  // Kept apart from the template because there is no void value to copy; the order of recording
  // and failing must match it.
  services::CloudResult<void> answered_void(std::string_view operation, const std::vector<std::string>& arguments) {
    record(operation, arguments);
    if (auto failed = failure_of(operation)) return std::unexpected(std::move(*failed));
    // An empty result of a void operation means success.
    return {};
  }
};

}  // namespace mw::test
