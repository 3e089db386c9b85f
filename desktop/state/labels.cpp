/*
 * Carries tag and workspace changes to the core first, then queues an order for the cloud,
 * stopping at the first failure. Creating, updating and deleting a label go through
 * reload_then_push, which refreshes the published list in between; linking a note queues its order
 * without a reload. Calls that link a note to a workspace, or list a workspace's notes, first ask
 * workspace_is_shared and then use either the team service or the core, never both. Each coroutine
 * takes a QPointer to this object before it suspends and hands it to bound with a state_gone
 * error, because the object may be destroyed during the wait.
 */
#include "desktop/state/labels.hpp"

#include <QPointer>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/convert/notebook.hpp"
#include "desktop/bridge/core.hpp"
#include "desktop/services/teams/team_service.hpp"
#include "desktop/services/workspaces/workspace_records.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/converted_rows.hpp"
#include "desktop/state/log.hpp"
#include "desktop/state/notebook_index.hpp"
#include "desktop/state/providers/provider_support.hpp"

namespace mw::state {
namespace {

// Carries no text of its own: core_error_message has a fixed sentence for this kind.
models::MarblewickError labels_no_team_service() { return {models::MarblewickErrorKind::notInitialized, {}}; }

models::MarblewickError labels_unknown_workspace(const std::string& id) {
  return {models::MarblewickErrorKind::notFound, "No workspace with id " + id};
}

}  // namespace

Labels::Labels(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {}

// False means either a workspace of this notebook or an id the index does not hold. A caller that
// must tell these apart uses workspace_is_shared, which settles unknown ids first.
bool Labels::is_shared_workspace(const std::string& id) const {
  const std::optional<models::WorkspaceDisplayItem> found = parts_.index.workspace(id);
  return found && found->is_shared;
}

// An id the display map does not hold may be one the map has not caught up
// with (a workspace shared since the last load): the map is reloaded once,
// and an id still unknown is refused, so that no link to a workspace that
// exists nowhere is made.
ProviderTask<bool> Labels::workspace_is_shared(std::string workspace_id) {
  QPointer<Labels> self(this);
  // A known id is answered without a reload. For an unknown "w9" the workspaces are loaded and the
  // index is asked again; if it is still missing, the caller gets notFound with "No workspace with
  // id w9".
  if (!parts_.index.workspace(workspace_id)) {
    auto reloaded = co_await bound(self, parts_.loads.load_workspaces(), std::unexpected(state_gone()));
    // A failed load is returned as it is, not as an unknown id: nothing has been learned about the
    // workspace yet.
    if (!reloaded) co_return std::unexpected(provider_error(reloaded.error()));
    if (!parts_.index.workspace(workspace_id)) co_return std::unexpected(labels_unknown_workspace(workspace_id));
  }
  // Nothing suspends between the lookup and this answer, so false here means a workspace that is
  // held and not shared.
  co_return is_shared_workspace(workspace_id);
}

// The list shows the change before the cloud hears of it, and a failed
// reload is the call's failure, with nothing pushed.
ProviderTask<void> Labels::reload_then_push(const Reload& reload, LabelOrder order) {
  QPointer<Labels> self(this);
  // `reload` points to a member of ListLoads, which lets tags and workspaces share this path. It
  // is a reference parameter of a coroutine, and callers pass a temporary: that lives only because
  // they await the task in the same expression that creates it. A task stored and awaited later
  // would read a dead reference.
  auto reloaded = co_await bound(self, (parts_.loads.*reload)(), std::unexpected(state_gone()));
  if (!reloaded) co_return std::unexpected(provider_error(reloaded.error()));
  parts_.orders.push(std::move(order));
  co_return ProviderResult<void>{};
}

// ---- tags ----

ProviderTask<std::vector<models::Tag>> Labels::fetch_all_tags() {
  QPointer<Labels> self(this);
  // Asks the core itself, so the answer does not depend on when the published list was last
  // loaded.
  auto listed = co_await bound(self, parts_.core.list_tags(), std::unexpected(state_gone()));
  if (!listed) co_return std::unexpected(provider_error(listed.error()));
  co_return converted_rows(*listed);
}

ProviderTask<std::vector<models::Tag>> Labels::fetch_tags_for_note(std::string note_id) {
  QPointer<Labels> self(this);
  auto listed = co_await bound(self, parts_.core.get_note_tags(note_id), std::unexpected(state_gone()));
  if (!listed) co_return std::unexpected(provider_error(listed.error()));
  co_return converted_rows(*listed);
}

ProviderTask<models::Tag> Labels::create_tag(std::string name, std::optional<std::string> color) {
  QPointer<Labels> self(this);
  auto created = co_await bound(self, parts_.core.create_tag(name, std::nullopt, color, std::nullopt),
                                std::unexpected(state_gone()));
  if (!created) co_return std::unexpected(provider_error(created.error()));
  models::Tag tag = bridge::to_model(*created);
  // The id comes from the record the core returned, so the order can be built only after the
  // creation succeeded.
  LabelOrder order{LabelOrder::Kind::push_tag, tag.id};
  auto pushed =
      co_await bound(self, reload_then_push(&ListLoads::load_tags, std::move(order)), std::unexpected(state_gone()));
  // The core already holds the tag at this point: a failed reload reports an error without undoing
  // the creation, and no push is queued. The error came out of this class's own call already
  // converted, so it is passed on without provider_error.
  if (!pushed) co_return std::unexpected(std::move(pushed.error()));
  co_return tag;
}

ProviderTask<void> Labels::update_tag(std::string id, std::string name, std::optional<std::string> color,
                                      std::optional<std::string> icon) {
  QPointer<Labels> self(this);
  // No description: the stored one stays as it is.
  auto updated = co_await bound(self, parts_.core.update_tag(id, name, std::nullopt, color, icon),
                                std::unexpected(state_gone()));
  if (!updated) co_return std::unexpected(provider_error(updated.error()));
  LabelOrder order{LabelOrder::Kind::push_tag, id};
  co_return co_await bound(self, reload_then_push(&ListLoads::load_tags, std::move(order)),
                           std::unexpected(state_gone()));
}

ProviderTask<void> Labels::delete_tag(std::string id) {
  QPointer<Labels> self(this);
  auto deleted = co_await bound(self, parts_.core.delete_tag(id), std::unexpected(state_gone()));
  if (!deleted) co_return std::unexpected(provider_error(deleted.error()));
  // The core's row is gone by now, so the order names the tag by its id alone, which is why the id
  // is kept beyond the deletion.
  LabelOrder order{LabelOrder::Kind::delete_tag, id};
  co_return co_await bound(self, reload_then_push(&ListLoads::load_tags, std::move(order)),
                           std::unexpected(state_gone()));
}

ProviderTask<void> Labels::add_tag(std::string note_id, std::string tag_id) {
  QPointer<Labels> self(this);
  auto linked = co_await bound(self, parts_.core.add_note_tag(note_id, tag_id), std::unexpected(state_gone()));
  if (!linked) co_return std::unexpected(provider_error(linked.error()));
  // Queued only once the core has accepted the link, so a refused link never reaches the orders.
  // No list is reloaded here.
  parts_.orders.push_link(LabelLink::add_tag, note_id, tag_id);
  co_return ProviderResult<void>{};
}

ProviderTask<void> Labels::remove_tag(std::string note_id, std::string tag_id) {
  QPointer<Labels> self(this);
  auto unlinked = co_await bound(self, parts_.core.remove_note_tag(note_id, tag_id), std::unexpected(state_gone()));
  if (!unlinked) co_return std::unexpected(provider_error(unlinked.error()));
  // The counterpart of add_tag's order: a link the core failed to remove queues nothing.
  parts_.orders.push_link(LabelLink::remove_tag, note_id, tag_id);
  co_return ProviderResult<void>{};
}

// ---- workspaces ----

ProviderTask<std::vector<models::Workspace>> Labels::fetch_all_workspaces() {
  QPointer<Labels> self(this);
  auto listed = co_await bound(self, parts_.core.list_workspaces(), std::unexpected(state_gone()));
  if (!listed) co_return std::unexpected(provider_error(listed.error()));
  co_return converted_rows(*listed);
}

ProviderTask<std::vector<models::WorkspaceDisplayItem>> Labels::fetch_workspace_items() {
  QPointer<Labels> self(this);
  // Goes through the function given in the parts, not straight to the core, and yields display
  // items where fetch_all_workspaces yields plain workspaces.
  auto listed = co_await bound(self, parts_.workspace_items(), std::unexpected(state_gone()));
  if (!listed) co_return std::unexpected(provider_error(listed.error()));
  std::vector<models::WorkspaceDisplayItem> items = std::move(*listed);
  co_return items;
}

ProviderTask<std::vector<models::Workspace>> Labels::fetch_workspaces_for_note(std::string note_id) {
  QPointer<Labels> self(this);
  auto listed = co_await bound(self, parts_.core.get_note_workspaces(note_id), std::unexpected(state_gone()));
  if (!listed) co_return std::unexpected(provider_error(listed.error()));
  co_return converted_rows(*listed);
}

ProviderTask<std::vector<models::WorkspaceDisplayItem>> Labels::fetch_workspace_items_for_note(std::string note_id) {
  QPointer<Labels> self(this);
  auto local = co_await bound(self, parts_.core.get_note_workspaces(note_id), std::unexpected(state_gone()));
  if (!local) co_return std::unexpected(provider_error(local.error()));
  std::vector<models::WorkspaceDisplayItem> items;
  items.reserve(local->size());
  // The notebook's own workspaces are collected first, so they lead the list and are there to
  // return whatever happens to the shared ones.
  for (const auto& workspace : *local) items.push_back(models::WorkspaceDisplayItem::from(bridge::to_model(workspace)));

  // The shared ones are the cloud's to say; without a session there are
  // none to show, which is no failure.
  services::TeamService* teams = parts_.teams;
  if (teams == nullptr || !parts_.sync_status.connected()) co_return items;
  auto shared = co_await bound(self, teams->fetch_shared_workspaces_for_note(note_id), std::unexpected(state_gone()));
  // A failed cloud read is logged and the local items are returned as a success. The caller
  // therefore cannot tell from the result that shared workspaces are absent because of a failure.
  if (!shared) {
    app_state_log().warn("Could not read the shared workspaces of note {}: {}", note_id,
                         shared.error().to_error().description());
    co_return items;
  }
  for (const auto& workspace : *shared) items.push_back(services::workspaces::display_item(workspace));
  co_return items;
}

ProviderTask<models::Workspace> Labels::create_workspace(std::string name, std::optional<std::string> description,
                                                         std::optional<std::string> color,
                                                         std::optional<std::string> icon) {
  QPointer<Labels> self(this);
  // Runs in create_tag's order: core, list, then push. Creating, updating and deleting a workspace
  // have no branch to the team service; only links and the listing of notes do.
  auto created = co_await bound(self, parts_.core.create_workspace(name, description, color, icon),
                                std::unexpected(state_gone()));
  if (!created) co_return std::unexpected(provider_error(created.error()));
  models::Workspace workspace = bridge::to_model(*created);
  LabelOrder order{LabelOrder::Kind::push_workspace, workspace.id};
  auto pushed = co_await bound(self, reload_then_push(&ListLoads::load_workspaces, std::move(order)),
                               std::unexpected(state_gone()));
  if (!pushed) co_return std::unexpected(std::move(pushed.error()));
  co_return workspace;
}

ProviderTask<void> Labels::update_workspace(std::string id, std::string name, std::optional<std::string> description,
                                            std::optional<std::string> color, std::optional<std::string> icon) {
  QPointer<Labels> self(this);
  // Unlike update_tag, this hands the description on as the caller gave it, an empty optional
  // included.
  auto updated = co_await bound(self, parts_.core.update_workspace(id, name, description, color, icon),
                                std::unexpected(state_gone()));
  if (!updated) co_return std::unexpected(provider_error(updated.error()));
  LabelOrder order{LabelOrder::Kind::push_workspace, id};
  co_return co_await bound(self, reload_then_push(&ListLoads::load_workspaces, std::move(order)),
                           std::unexpected(state_gone()));
}

ProviderTask<void> Labels::delete_workspace(std::string id) {
  QPointer<Labels> self(this);
  auto deleted = co_await bound(self, parts_.core.delete_workspace(id), std::unexpected(state_gone()));
  if (!deleted) co_return std::unexpected(provider_error(deleted.error()));
  // Queued under the id after the core's deletion and the reload; if either fails, no deletion is
  // ordered.
  LabelOrder order{LabelOrder::Kind::delete_workspace, id};
  co_return co_await bound(self, reload_then_push(&ListLoads::load_workspaces, std::move(order)),
                           std::unexpected(state_gone()));
}

ProviderTask<void> Labels::add_workspace(std::string note_id, std::string workspace_id) {
  QPointer<Labels> self(this);
  // Must be settled before anything is written, since the answer decides who keeps the link. An
  // unknown id ends the call here.
  auto shared = co_await bound(self, workspace_is_shared(workspace_id), std::unexpected(state_gone()));
  if (!shared) co_return std::unexpected(std::move(shared.error()));
  if (*shared) {
    services::TeamService* teams = parts_.teams;
    // The index can hold a shared workspace while no team service is there. The call then fails
    // and does not fall back to the core, which would record the link as a local one.
    if (teams == nullptr) co_return std::unexpected(labels_no_team_service());
    // The team service takes the workspace before the note, the core below the note before the
    // workspace. All are strings, so a swapped pair would still compile.
    auto added =
        co_await bound(self, teams->add_note_to_shared_workspace(workspace_id, note_id), std::unexpected(state_gone()));
    if (!added) co_return std::unexpected(provider_error(added.error()));
    // A shared link ends with the service's answer: the core is not written and no link order is
    // queued.
    co_return ProviderResult<void>{};
  }
  auto linked =
      co_await bound(self, parts_.core.add_note_workspace(note_id, workspace_id), std::unexpected(state_gone()));
  if (!linked) co_return std::unexpected(provider_error(linked.error()));
  // Only links the core keeps need an order, and only after it has stored them.
  parts_.orders.push_link(LabelLink::add_workspace, note_id, workspace_id);
  co_return ProviderResult<void>{};
}

ProviderTask<void> Labels::remove_workspace(std::string note_id, std::string workspace_id) {
  QPointer<Labels> self(this);
  auto shared = co_await bound(self, workspace_is_shared(workspace_id), std::unexpected(state_gone()));
  if (!shared) co_return std::unexpected(std::move(shared.error()));
  // Removal must take the same branch as add_workspace, because a shared link was never written to
  // the core and could not be removed there.
  if (*shared) {
    services::TeamService* teams = parts_.teams;
    if (teams == nullptr) co_return std::unexpected(labels_no_team_service());
    auto removed = co_await bound(self, teams->remove_note_from_shared_workspace(workspace_id, note_id),
                                  std::unexpected(state_gone()));
    if (!removed) co_return std::unexpected(provider_error(removed.error()));
    co_return ProviderResult<void>{};
  }
  auto unlinked =
      co_await bound(self, parts_.core.remove_note_workspace(note_id, workspace_id), std::unexpected(state_gone()));
  if (!unlinked) co_return std::unexpected(provider_error(unlinked.error()));
  // As with adding, the order follows the core's success.
  parts_.orders.push_link(LabelLink::remove_workspace, note_id, workspace_id);
  co_return ProviderResult<void>{};
}

ProviderTask<std::vector<std::string>> Labels::fetch_note_ids_in_workspace(std::string workspace_id) {
  QPointer<Labels> self(this);
  auto shared = co_await bound(self, workspace_is_shared(workspace_id), std::unexpected(state_gone()));
  if (!shared) co_return std::unexpected(std::move(shared.error()));
  if (*shared) {
    services::TeamService* teams = parts_.teams;
    if (teams == nullptr) co_return std::unexpected(labels_no_team_service());
    // May name notes this notebook does not hold.
    auto fetched =
        co_await bound(self, teams->fetch_shared_workspace_note_ids(workspace_id), std::unexpected(state_gone()));
    if (!fetched) co_return std::unexpected(provider_error(fetched.error()));
    std::vector<std::string> shared_ids = std::move(*fetched);
    co_return shared_ids;
  }
  // The core returns whole notes for a local workspace, and only their ids are kept, in its order.
  // A workspace without notes gives an empty list, not an error.
  auto notes = co_await bound(self, parts_.core.get_workspace_notes(workspace_id), std::unexpected(state_gone()));
  if (!notes) co_return std::unexpected(provider_error(notes.error()));
  std::vector<std::string> ids;
  ids.reserve(notes->size());
  for (const auto& note : *notes) ids.push_back(note.id);
  co_return ids;
}

}  // namespace mw::state
