#pragma once

// The shared-workspace provider as view tests give it: an in-memory backend
// over a team fake, whose teams and memberships decide who may see and
// change a team's workspaces, keeping the contract the application state
// keeps over the cloud (the team service's checks, kinds and texts, and the
// backend's rule that any member of the team may read and make its
// workspaces and put notes into them or take them out, while only a
// workspace's maker or the team's owner and admins may delete one). Every call is
// recorded, any one call can be made to fail, and the calls of an operation
// can be held until the test lets them go, as with the team fake.
//
// One session for both fakes, as in the application: sign in through this
// fake, which signs the team fake in too. `fetch_teams` is the team fake's
// answer (the team fake records that call as well).
//
// The notes a workspace lists are the hosted notes the test put in the
// backend (`add_hosted_note`), in the order put there, those deleted or
// with sync off left out. Use it on one thread.

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/platform/clock.hpp"
#include "core/security/uuid.hpp"
#include "core/security/validation.hpp"
#include "desktop/models/error.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/state/providers/canonical_uuid.hpp"
#include "desktop/state/providers/team_providers.hpp"
#include "tests/desktop/teams/fake_team_provider.hpp"
#include "tests/desktop/teams/scripted_calls.hpp"

namespace mw::test {

class FakeSharedWorkspaceProvider final : public state::SharedWorkspaceDataProvider, public ScriptedCalls {
 public:
  // `teams` and `clock` outlive the fake.
  FakeSharedWorkspaceProvider(FakeTeamDataProvider& teams, const platform::Clock& clock)
      : teams_(teams), clock_(clock) {}
  FakeSharedWorkspaceProvider(const FakeSharedWorkspaceProvider&) = delete;
  FakeSharedWorkspaceProvider& operator=(const FakeSharedWorkspaceProvider&) = delete;

  // ---- the test's side ------------------------------------------------------

  void sign_in(std::string user_id, std::string email) {
    teams_.sign_in(user_id, std::move(email));
    user_id_ = std::move(user_id);
  }
  void sign_out() {
    teams_.sign_out();
    user_id_.reset();
  }

  // A workspace as the backend holds it, the fields as given.
  models::SharedWorkspace add_workspace(std::string team_id, std::string name,
                                        std::optional<std::string> color = std::nullopt,
                                        std::optional<std::string> icon = std::nullopt,
                                        std::optional<std::string> created_by = std::nullopt) {
    models::SharedWorkspace workspace{.id = security::generate_uuid_v4(),
                                      .team_id = std::move(team_id),
                                      .name = std::move(name),
                                      .description = std::nullopt,
                                      .color = std::move(color),
                                      .icon = std::move(icon),
                                      .created_by = std::move(created_by),
                                      .created_at = now(),
                                      .updated_at = now()};
    workspaces_.push_back(workspace);
    return workspace;
  }
  // A note as the cloud holds it; the workspaces list it only when it is
  // not deleted and has sync on.
  void add_hosted_note(models::Note note) { notes_.push_back(std::move(note)); }
  // A note put into a workspace, past every check.
  void add_link(std::string workspace_id, std::string note_id) {
    links_.push_back(Link{.workspace_id = std::move(workspace_id), .note_id = std::move(note_id)});
  }

  // What the backend holds: every workspace in the order made, and the
  // note ids put into one, in the order put.
  [[nodiscard]] const std::vector<models::SharedWorkspace>& stored_workspaces() const { return workspaces_; }
  [[nodiscard]] std::vector<std::string> stored_note_ids(std::string_view workspace_id) const {
    std::vector<std::string> ids;
    for (const auto& link : links_) {
      if (same_id(link.workspace_id, workspace_id)) ids.push_back(link.note_id);
    }
    return ids;
  }

  // ---- the provider ---------------------------------------------------------

  state::ProviderTask<std::vector<models::SharedWorkspace>> fetch_shared_workspaces(std::string team_id) override {
    return run<std::vector<models::SharedWorkspace>>(
        "fetch_shared_workspaces", [this, team_id]() -> state::ProviderResult<std::vector<models::SharedWorkspace>> {
          if (!user_id_) return not_logged_in();
          std::vector<models::SharedWorkspace> found;
          if (!is_member(team_id)) return found;
          for (const auto& workspace : workspaces_) {
            if (same_id(workspace.team_id, team_id)) found.push_back(workspace);
          }
          std::ranges::stable_sort(found, {}, &models::SharedWorkspace::name);
          return found;
        });
  }

  state::ProviderTask<models::SharedWorkspace> create_shared_workspace(std::string team_id, std::string name,
                                                                       std::optional<std::string> description,
                                                                       std::optional<std::string> color,
                                                                       std::optional<std::string> icon) override {
    return run<models::SharedWorkspace>(
        "create_shared_workspace",
        [this, team_id, name, description, color, icon]() -> state::ProviderResult<models::SharedWorkspace> {
          const std::string_view trimmed = security::trim_white_space(name);
          if (trimmed.empty()) return refusal(Kind::validation, "Workspace name cannot be empty");
          if (!user_id_) return not_logged_in();
          if (!is_member(team_id))
            return refusal(Kind::permissionDenied, "Cannot create shared workspace: access denied");
          auto workspace = add_workspace(written_id(team_id), std::string(trimmed), color, icon, written_id(*user_id_));
          workspace.description = kept_description(description);
          workspaces_.back().description = workspace.description;
          return workspace;
        });
  }

  state::ProviderTask<void> delete_shared_workspace(std::string id) override {
    return run<void>("delete_shared_workspace", [this, id]() -> state::ProviderResult<void> {
      if (!user_id_) return not_logged_in();
      const models::SharedWorkspace* workspace = visible_workspace(id);
      if (workspace == nullptr || !may_delete(*workspace))
        return refusal(Kind::notFound, "Shared workspace not found or you don't have permission");
      const std::string found = workspace->id;
      std::erase_if(links_, [&](const Link& link) { return same_id(link.workspace_id, found); });
      std::erase_if(workspaces_, [&](const models::SharedWorkspace& w) { return w.id == found; });
      return {};
    });
  }

  state::ProviderTask<std::vector<models::Note>> fetch_notes_in_shared_workspace(
      std::string shared_workspace_id) override {
    return run<std::vector<models::Note>>(
        "fetch_notes_in_shared_workspace",
        [this, shared_workspace_id]() -> state::ProviderResult<std::vector<models::Note>> {
          if (!user_id_) return not_logged_in();
          std::vector<models::Note> found;
          if (visible_workspace(shared_workspace_id) == nullptr) return found;
          const auto ids = stored_note_ids(shared_workspace_id);
          for (const auto& note : notes_) {
            const bool linked = std::ranges::any_of(ids, [&](const std::string& id) { return same_id(id, note.id); });
            if (linked && note.sync && !note.is_deleted()) found.push_back(note);
          }
          return found;
        });
  }

  state::ProviderTask<void> add_note_to_shared_workspace(std::string shared_workspace_id,
                                                         std::string note_id) override {
    return run<void>(
        "add_note_to_shared_workspace", [this, shared_workspace_id, note_id]() -> state::ProviderResult<void> {
          if (!user_id_) return not_logged_in();
          if (visible_workspace(shared_workspace_id) == nullptr) {
            return refusal(Kind::permissionDenied, "new row violates row-level security policy");
          }
          if (link_of(shared_workspace_id, note_id) != links_.end()) {
            return refusal(Kind::conflict,
                           "duplicate key value violates unique constraint \"shared_workspace_notes_pkey\"");
          }
          add_link(written_id(shared_workspace_id), written_id(note_id));
          return {};
        });
  }

  state::ProviderTask<void> remove_note_from_shared_workspace(std::string shared_workspace_id,
                                                              std::string note_id) override {
    return run<void>(
        "remove_note_from_shared_workspace", [this, shared_workspace_id, note_id]() -> state::ProviderResult<void> {
          if (!user_id_) return not_logged_in();
          auto link = link_of(shared_workspace_id, note_id);
          if (link == links_.end() || visible_workspace(shared_workspace_id) == nullptr) {
            return refusal(Kind::notFound, "Note is not in this shared workspace or you don't have permission");
          }
          links_.erase(link);
          return {};
        });
  }

  state::ProviderTask<std::vector<models::Team>> fetch_teams() override {
    calls.emplace_back("fetch_teams");
    std::optional<models::MarblewickError> failure = take_failure("fetch_teams");
    co_await gate("fetch_teams");
    if (failure) co_return std::unexpected(std::move(*failure));
    co_return co_await teams_.fetch_teams();
  }

  // The core's answer, not recorded: a note put in `sealed_in_cloud` is
  // sealed in the cloud.
  std::set<std::string> sealed_in_cloud;
  state::ProviderTask<bool> is_note_sealed_in_cloud(std::string note_id) override {
    co_return sealed_in_cloud.contains(note_id);
  }

  // Not asked by any view; the notebook's notes are the core's.
  state::ProviderTask<std::vector<models::Note>> fetch_all_notes() override {
    return run<std::vector<models::Note>>("fetch_all_notes",
                                          [this]() -> state::ProviderResult<std::vector<models::Note>> {
                                            std::vector<models::Note> found;
                                            for (const auto& note : notes_) {
                                              if (!note.is_deleted()) found.push_back(note);
                                            }
                                            return found;
                                          });
  }

 private:
  using Kind = models::MarblewickErrorKind;

  struct Link {
    std::string workspace_id;
    std::string note_id;
  };
  static std::unexpected<models::MarblewickError> refusal(Kind kind, std::string message) {
    return std::unexpected(models::MarblewickError{kind, std::move(message)});
  }
  static std::unexpected<models::MarblewickError> not_logged_in() {
    return refusal(Kind::authentication, "Not logged in");
  }

  static bool same_id(std::string_view a, std::string_view b) {
    auto left = state::canonical_uuid(a);
    auto right = state::canonical_uuid(b);
    if (left && right) return *left == *right;
    return a == b;
  }
  static std::string written_id(const std::string& id) { return state::canonical_uuid(id).value_or(id); }

  static std::optional<std::string> kept_description(const std::optional<std::string>& description) {
    if (!description) return std::nullopt;
    const std::string_view trimmed = security::trim_white_space(*description);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
  }

  [[nodiscard]] models::Date now() const { return std::chrono::floor<std::chrono::microseconds>(clock_.wall_now()); }

  // Any role in the team, or its owner's.
  [[nodiscard]] bool is_member(std::string_view team_id) const {
    if (!user_id_) return false;
    const auto& teams = teams_.stored_teams();
    auto team = std::ranges::find_if(teams, [&](const models::Team& t) { return same_id(t.id, team_id); });
    if (team == teams.end()) return false;
    if (same_id(team->owner_id, *user_id_)) return true;
    return std::ranges::any_of(teams_.stored_members(team->id),
                               [&](const models::TeamMember& member) { return same_id(member.user_id, *user_id_); });
  }
  // Its maker, or the team's owner or an admin.
  [[nodiscard]] bool may_delete(const models::SharedWorkspace& workspace) const {
    if (workspace.created_by && same_id(*workspace.created_by, *user_id_)) return true;
    const auto& teams = teams_.stored_teams();
    auto team = std::ranges::find_if(teams, [&](const models::Team& t) { return same_id(t.id, workspace.team_id); });
    if (team == teams.end()) return false;
    if (same_id(team->owner_id, *user_id_)) return true;
    return std::ranges::any_of(teams_.stored_members(team->id), [&](const models::TeamMember& member) {
      return same_id(member.user_id, *user_id_) &&
             (member.role == models::TeamRole::owner || member.role == models::TeamRole::admin);
    });
  }
  const models::SharedWorkspace* visible_workspace(std::string_view id) const {
    auto found = std::ranges::find_if(workspaces_, [&](const models::SharedWorkspace& w) { return same_id(w.id, id); });
    if (found == workspaces_.end() || !is_member(found->team_id)) return nullptr;
    return &*found;
  }
  std::vector<Link>::iterator link_of(std::string_view workspace_id, std::string_view note_id) {
    return std::ranges::find_if(links_, [&](const Link& link) {
      return same_id(link.workspace_id, workspace_id) && same_id(link.note_id, note_id);
    });
  }

  FakeTeamDataProvider& teams_;
  const platform::Clock& clock_;
  std::optional<std::string> user_id_;
  std::vector<models::SharedWorkspace> workspaces_;
  std::vector<Link> links_;
  std::vector<models::Note> notes_;
};

}  // namespace mw::test
