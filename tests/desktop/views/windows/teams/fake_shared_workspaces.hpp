#pragma once

// The shared-workspace provider as the team page's tests give it: the
// workspaces of each team in memory, every call recorded, any one call made
// to fail, and the calls of an operation held until the test lets them go
// (resumed inline, oldest first, each answering against what the fake holds
// then). An unheld call answers at once, inside the call. One thread.

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/clock.hpp"
#include "core/security/uuid.hpp"
#include "desktop/models/error.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/state/providers/team_providers.hpp"

namespace mw::test {

class FakeSharedWorkspaces final : public state::SharedWorkspaceDataProvider {
 public:
  explicit FakeSharedWorkspaces(const platform::Clock& clock) : clock_(clock) {}
  FakeSharedWorkspaces(const FakeSharedWorkspaces&) = delete;
  FakeSharedWorkspaces& operator=(const FakeSharedWorkspaces&) = delete;

  // The operations asked, by their names in the interface, in call order.
  std::vector<std::string> calls;

  models::SharedWorkspace add_workspace(std::string team_id, std::string name,
                                        std::optional<std::string> description = {},
                                        std::optional<std::string> color = {}, std::optional<std::string> icon = {}) {
    models::SharedWorkspace workspace{.id = security::generate_uuid_v4(),
                                      .team_id = std::move(team_id),
                                      .name = std::move(name),
                                      .description = std::move(description),
                                      .color = std::move(color),
                                      .icon = std::move(icon),
                                      .created_at = now(),
                                      .updated_at = now()};
    workspaces_.push_back(workspace);
    return workspace;
  }

  // The next call of `operation` fails with `error`, once.
  void fail_next(std::string operation, models::MarblewickError error) {
    failures_[std::move(operation)].push_back(std::move(error));
  }
  void hold(std::string operation) { held_.insert(std::move(operation)); }
  void release(const std::string& operation) {
    held_.erase(operation);
    auto found = waiting_.find(operation);
    if (found == waiting_.end()) return;
    std::deque<std::coroutine_handle<>> waiters = std::move(found->second);
    waiting_.erase(found);
    for (auto waiter : waiters) waiter.resume();
  }
  [[nodiscard]] std::size_t waiting(const std::string& operation) const {
    auto found = waiting_.find(operation);
    return found == waiting_.end() ? 0 : found->second.size();
  }

  state::ProviderTask<std::vector<models::SharedWorkspace>> fetch_shared_workspaces(std::string team_id) override {
    auto failure = begin("fetch_shared_workspaces");
    co_await Gate{this, "fetch_shared_workspaces"};
    if (failure) co_return std::unexpected(std::move(*failure));
    std::vector<models::SharedWorkspace> found;
    for (const auto& workspace : workspaces_) {
      if (workspace.team_id == team_id) found.push_back(workspace);
    }
    co_return found;
  }

  state::ProviderTask<models::SharedWorkspace> create_shared_workspace(std::string team_id, std::string name,
                                                                       std::optional<std::string> description,
                                                                       std::optional<std::string> color,
                                                                       std::optional<std::string> icon) override {
    auto failure = begin("create_shared_workspace");
    co_await Gate{this, "create_shared_workspace"};
    if (failure) co_return std::unexpected(std::move(*failure));
    co_return add_workspace(std::move(team_id), std::move(name), std::move(description), std::move(color),
                            std::move(icon));
  }

  state::ProviderTask<void> delete_shared_workspace(std::string id) override {
    auto failure = begin("delete_shared_workspace");
    co_await Gate{this, "delete_shared_workspace"};
    if (failure) co_return std::unexpected(std::move(*failure));
    std::erase_if(workspaces_, [&](const models::SharedWorkspace& workspace) { return workspace.id == id; });
    co_return state::ProviderResult<void>{};
  }

  // The page reads no notes; these answer as an empty notebook.
  state::ProviderTask<std::vector<models::Note>> fetch_notes_in_shared_workspace(std::string /*id*/) override {
    calls.emplace_back("fetch_notes_in_shared_workspace");
    co_return std::vector<models::Note>{};
  }
  state::ProviderTask<void> add_note_to_shared_workspace(std::string /*workspace*/, std::string /*note*/) override {
    calls.emplace_back("add_note_to_shared_workspace");
    co_return state::ProviderResult<void>{};
  }
  state::ProviderTask<void> remove_note_from_shared_workspace(std::string /*workspace*/,
                                                              std::string /*note*/) override {
    calls.emplace_back("remove_note_from_shared_workspace");
    co_return state::ProviderResult<void>{};
  }
  state::ProviderTask<std::vector<models::Team>> fetch_teams() override {
    calls.emplace_back("fetch_teams");
    co_return std::vector<models::Team>{};
  }
  // The core's answer, not recorded: a note put in `sealed_in_cloud` is
  // sealed in the cloud.
  std::set<std::string> sealed_in_cloud;
  state::ProviderTask<bool> is_note_sealed_in_cloud(std::string note_id) override {
    co_return sealed_in_cloud.contains(note_id);
  }
  state::ProviderTask<std::vector<models::Note>> fetch_all_notes() override {
    calls.emplace_back("fetch_all_notes");
    co_return std::vector<models::Note>{};
  }

 private:
  struct Gate {
    FakeSharedWorkspaces* fake;
    const char* operation;
    [[nodiscard]] bool await_ready() const { return !fake->held_.contains(operation); }
    void await_suspend(std::coroutine_handle<> waiter) const { fake->waiting_[operation].push_back(waiter); }
    void await_resume() const noexcept {}
  };

  // The call recorded, and its failure taken when it is asked.
  std::optional<models::MarblewickError> begin(const std::string& operation) {
    calls.push_back(operation);
    auto found = failures_.find(operation);
    if (found == failures_.end() || found->second.empty()) return std::nullopt;
    auto failure = std::move(found->second.front());
    found->second.pop_front();
    return failure;
  }

  [[nodiscard]] models::Date now() const { return std::chrono::floor<std::chrono::microseconds>(clock_.wall_now()); }

  const platform::Clock& clock_;
  std::vector<models::SharedWorkspace> workspaces_;
  std::map<std::string, std::deque<models::MarblewickError>, std::less<>> failures_;
  std::set<std::string, std::less<>> held_;
  std::map<std::string, std::deque<std::coroutine_handle<>>, std::less<>> waiting_;
};

}  // namespace mw::test
