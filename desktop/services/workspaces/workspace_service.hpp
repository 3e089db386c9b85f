#pragma once

// The user's workspaces in Marblewick Cloud (the "workspaces" table), which
// notes they group ("note_workspaces"), and the shared workspaces of the
// user's teams ("shared_workspaces"), so that both kinds can be listed as
// one.
//
// Every operation builds its requests afresh with the client the manager
// holds (notInitialized without one) and returns the models, never the
// rows. Reads and writes that may land twice harmlessly run through the
// manager's `with_retry` (a refused session repaired once, network
// failures tried again after 1, 2 and 4 s); creating a workspace is
// repaired but never sent again after a network failure, since the first
// insert may have landed; the name lookup and `fetch_workspaces_without_retry`
// are sent once. Which rows a request sees and may change is the backend's
// to decide: no request names the user. Nothing is logged.
//
// The service keeps nothing between calls. Use it on the GUI thread.

#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>

#include "desktop/models/labels.hpp"
#include "desktop/models/teams.hpp"
#include "desktop/services/client_manager.hpp"

namespace mw::services {

class WorkspaceService {
 public:
  // Outlives the service.
  explicit WorkspaceService(SupabaseClientManager& manager);

  // Every workspace, by name.
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::Workspace>>> fetch_workspaces();
  // A fetch error of "workspace" when there is no such workspace.
  [[nodiscard]] QCoro::Task<CloudResult<models::Workspace>> fetch_workspace(std::string id);
  // A live workspace whose name is `name` with letter case ignored; the
  // name is taken literally, so "%" finds only a workspace named "%". Of
  // several, the first the backend gives.
  [[nodiscard]] QCoro::Task<CloudResult<std::optional<models::Workspace>>> fetch_workspace_named(std::string name);

  // The values as given; what is absent is left out. A failed insert is a
  // write error of "workspace" "create".
  [[nodiscard]] QCoro::Task<CloudResult<models::Workspace>> create_workspace(std::string name,
                                                                             std::optional<std::string> description,
                                                                             std::optional<std::string> color,
                                                                             std::optional<std::string> icon);
  // Sets the name and, where given, the description, colour and icon (what
  // is not given stays as stored; an empty text is written) with the time
  // of each run. notFound when no row was changed: the workspace is gone or
  // the user may not change it.
  [[nodiscard]] QCoro::Task<CloudResult<void>> update_workspace(std::string id, std::string name,
                                                                std::optional<std::string> description,
                                                                std::optional<std::string> color,
                                                                std::optional<std::string> icon);
  // Only the workspace's row: what becomes of its notes' links is the
  // backend's. notFound when no row was removed.
  [[nodiscard]] QCoro::Task<CloudResult<void>> delete_workspace(std::string id);

  // The notes the workspace groups, in the backend's order.
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<std::string>>> fetch_note_ids(std::string workspace_id);
  // The note's workspaces in the backend's order; a link whose workspace
  // cannot be read yields nothing.
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::Workspace>>> fetch_workspaces_for_note(std::string note_id);
  // Links the note to the workspace; a link already there is written again.
  [[nodiscard]] QCoro::Task<CloudResult<void>> add_note(std::string note_id, std::string workspace_id);
  // notFound when there was no such link to remove.
  [[nodiscard]] QCoro::Task<CloudResult<void>> remove_note(std::string note_id, std::string workspace_id);
  // Each note linked to a workspace that could be read, with those
  // workspaces in link order; notes in the order first seen. A link to a
  // workspace that was not returned is left out, and so is a note that has
  // only such links.
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::NoteWorkspaceAssociation>>> fetch_all_note_workspaces();
  // `fetch_workspaces`, sent once.
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::Workspace>>> fetch_workspaces_without_retry();
  // The shared workspaces the backend lets the user see, by name; a time
  // that does not read becomes now.
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::SharedWorkspace>>> fetch_shared_workspace_records();

  // The personal and shared workspaces, fetched at once, each retried on
  // its own, as one list sorted by name with letter case ignored; of equal
  // names the personal workspace comes first. The personal failure wins:
  // the shared fetch is then stopped and awaited. No partial list.
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::WorkspaceDisplayItem>>> fetch_workspace_items();

 private:
  [[nodiscard]] QCoro::Task<CloudResult<std::vector<models::SharedWorkspace>>> shared_workspaces_until(
      std::stop_token stop);

  SupabaseClientManager& manager_;
};

}  // namespace mw::services
