#pragma once

// Tags and workspaces over the core, for the tag and workspace views and
// the note list's filter. A change is made in the notebook first, the
// published list it shows reloaded, and only then told to the cloud in the
// background. A team's shared workspace is never the core's: its note
// links go to the team service, with nothing changed here and nothing
// pushed. Owned by AppState, which publishes the lists and pushes.

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop/bridge/call_error.hpp"
#include "desktop/state/list_loads.hpp"
#include "desktop/state/providers/label_providers.hpp"
#include "desktop/state/sync/label_orders.hpp"
#include "desktop/state/sync/sync_status.hpp"

namespace mw::bridge {
class MarblewickCore;
}
namespace mw::services {
class TeamService;
}

namespace mw::state {

class NotebookIndex;

class Labels final : public QObject,
                     public TagDataProvider,
                     public WorkspaceDataProvider,
                     public FilterDataProvider {
  Q_OBJECT

 public:
  // One of the published lists' loads.
  using Reload = QCoro::Task<bridge::CoreResult<void>> (ListLoads::*)();

  struct Parts {
    bridge::MarblewickCore& core;
    // Read at each call: the state attaches its team service after it is
    // built. Null without the cloud.
    services::TeamService* const& teams;
    // Whether the cloud session is connected; signed out there are no
    // shared workspaces to show.
    const SyncStatus& sync_status;
    // The workspaces as last loaded, which say which ones are shared.
    const NotebookIndex& index;
    // The published lists reloaded (the workspaces' also reloads the index).
    ListLoads& loads;
    // The local workspaces, then the shared ones of the user's teams.
    std::function<QCoro::Task<bridge::CoreResult<std::vector<models::WorkspaceDisplayItem>>>()> workspace_items;
    // A tag's or workspace's change, and a note's link or unlink, told to
    // the cloud in order (the link's note pushed after it).
    LabelOrders& orders;
  };

  // The parts outlive this one.
  explicit Labels(Parts parts, QObject* parent = nullptr);

  Labels(const Labels&) = delete;
  Labels& operator=(const Labels&) = delete;

  ProviderTask<std::vector<models::Tag>> fetch_all_tags() override;
  ProviderTask<std::vector<models::Tag>> fetch_tags_for_note(std::string note_id) override;
  ProviderTask<models::Tag> create_tag(std::string name, std::optional<std::string> color) override;
  ProviderTask<void> update_tag(std::string id, std::string name, std::optional<std::string> color,
                                std::optional<std::string> icon) override;
  ProviderTask<void> delete_tag(std::string id) override;
  ProviderTask<void> add_tag(std::string note_id, std::string tag_id) override;
  ProviderTask<void> remove_tag(std::string note_id, std::string tag_id) override;
  ProviderTask<std::vector<models::Workspace>> fetch_all_workspaces() override;
  ProviderTask<std::vector<models::WorkspaceDisplayItem>> fetch_workspace_items() override;
  ProviderTask<std::vector<models::Workspace>> fetch_workspaces_for_note(std::string note_id) override;
  ProviderTask<std::vector<models::WorkspaceDisplayItem>> fetch_workspace_items_for_note(std::string note_id) override;
  ProviderTask<models::Workspace> create_workspace(std::string name, std::optional<std::string> description,
                                                   std::optional<std::string> color,
                                                   std::optional<std::string> icon) override;
  ProviderTask<void> update_workspace(std::string id, std::string name, std::optional<std::string> description,
                                      std::optional<std::string> color, std::optional<std::string> icon) override;
  ProviderTask<void> delete_workspace(std::string id) override;
  ProviderTask<void> add_workspace(std::string note_id, std::string workspace_id) override;
  ProviderTask<void> remove_workspace(std::string note_id, std::string workspace_id) override;
  ProviderTask<std::vector<std::string>> fetch_note_ids_in_workspace(std::string workspace_id) override;

  // Whether the workspace list shows the id as a team's shared workspace.
  [[nodiscard]] bool is_shared_workspace(const std::string& id) const;

 private:
  // Whether the workspace is a team's shared one; an id still unknown
  // after one reload is refused.
  ProviderTask<bool> workspace_is_shared(std::string workspace_id);
  // The list that shows the label reloaded, then the label's push.
  ProviderTask<void> reload_then_push(const Reload& reload, LabelOrder order);

  Parts parts_;
};

}  // namespace mw::state
