#pragma once

// A shared-workspace provider that notes the arguments of every creation
// and deletion, exactly as the view passed them, and hands each call on to
// another provider (the in-memory fake), whose answers come back as they
// are. The fake trims names itself, so only this tells what a view sent.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/models/note.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/state/providers/team_providers.hpp"

namespace mw::test {

struct SentCreation {
  std::string team_id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<std::string> icon;
  friend bool operator==(const SentCreation&, const SentCreation&) = default;
};

class RecordingSharedWorkspaceProvider final : public state::SharedWorkspaceDataProvider {
 public:
  // `inner` outlives this.
  explicit RecordingSharedWorkspaceProvider(state::SharedWorkspaceDataProvider& inner) : inner_(inner) {}

  std::vector<SentCreation> creations;
  // Workspace ids, in the order the deletions were asked.
  std::vector<std::string> deletions;

  state::ProviderTask<std::vector<models::SharedWorkspace>> fetch_shared_workspaces(std::string team_id) override {
    return inner_.fetch_shared_workspaces(std::move(team_id));
  }
  state::ProviderTask<models::SharedWorkspace> create_shared_workspace(std::string team_id, std::string name,
                                                                       std::optional<std::string> description,
                                                                       std::optional<std::string> color,
                                                                       std::optional<std::string> icon) override {
    creations.push_back(SentCreation{team_id, name, description, color, icon});
    return inner_.create_shared_workspace(std::move(team_id), std::move(name), std::move(description), std::move(color),
                                          std::move(icon));
  }
  state::ProviderTask<void> delete_shared_workspace(std::string id) override {
    deletions.push_back(id);
    return inner_.delete_shared_workspace(std::move(id));
  }
  state::ProviderTask<std::vector<models::Note>> fetch_notes_in_shared_workspace(
      std::string shared_workspace_id) override {
    return inner_.fetch_notes_in_shared_workspace(std::move(shared_workspace_id));
  }
  state::ProviderTask<void> add_note_to_shared_workspace(std::string shared_workspace_id,
                                                         std::string note_id) override {
    return inner_.add_note_to_shared_workspace(std::move(shared_workspace_id), std::move(note_id));
  }
  state::ProviderTask<void> remove_note_from_shared_workspace(std::string shared_workspace_id,
                                                              std::string note_id) override {
    return inner_.remove_note_from_shared_workspace(std::move(shared_workspace_id), std::move(note_id));
  }
  state::ProviderTask<std::vector<models::Team>> fetch_teams() override { return inner_.fetch_teams(); }
  state::ProviderTask<std::vector<models::Note>> fetch_all_notes() override { return inner_.fetch_all_notes(); }
  state::ProviderTask<bool> is_note_sealed_in_cloud(std::string note_id) override {
    return inner_.is_note_sealed_in_cloud(std::move(note_id));
  }

 private:
  state::SharedWorkspaceDataProvider& inner_;
};

}  // namespace mw::test
