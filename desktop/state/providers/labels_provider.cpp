// Tags, workspaces and the note details sheet over the core. A change is
// made in the notebook first, the published list it shows reloaded, and
// only then told to the cloud in the background. A team's shared
// workspace is never the core's: its note links go to the team service,
// with nothing changed here and nothing pushed.

#include <QPointer>

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/convert/notebook.hpp"
#include "desktop/services/teams/team_service.hpp"
#include "desktop/services/workspaces/workspace_records.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/converted_rows.hpp"
#include "desktop/state/log.hpp"
#include "desktop/state/providers/provider_support.hpp"

namespace mw::state {
namespace {

// For calls on a shared workspace when `options_.cloud.teams` is null. The message is empty, so
// the kind alone tells the caller what happened.
models::MarblewickError labels_no_team_service() { return {models::MarblewickErrorKind::notInitialized, {}}; }

// Given only once a reload has also failed to bring the id in; an index that is merely behind does
// not lead here.
models::MarblewickError labels_unknown_workspace(const std::string& id) {
  return {models::MarblewickErrorKind::notFound, "No workspace with id " + id};
}

// Whether the workspace is a team's shared one. An id the display map does
// not hold may be one the map has not caught up with (a workspace shared
// since the last load): the map is reloaded once, and an id still unknown
// is refused, so that no link to a workspace that exists nowhere is made.
QCoro::Task<ProviderResult<bool>> labels_workspace_is_shared(QPointer<AppState> self, std::string workspace_id) {
  // `self` is read here before any null check, so a caller must pass a live one. The callers below
  // make it from `this` just before the call, and a QCoro task starts running at once.
  if (!self->notebook_index().workspace(workspace_id)) {
    auto reloaded = co_await bound(self, self->load_workspaces(), std::unexpected(state_gone()));
    // Without a fresh index the id cannot be told apart as local or shared, so a failed load fails
    // the call and neither the core nor the team service is asked to link anything.
    if (!reloaded) co_return std::unexpected(provider_error(reloaded.error()));
    if (!self->notebook_index().workspace(workspace_id)) {
      co_return std::unexpected(labels_unknown_workspace(workspace_id));
    }
  }
  // Read from the index as it is now, after any reload. An id shared since the last load gives
  // none at the first lookup, is found at the second, and answers true here.
  co_return self->is_shared_workspace(workspace_id);
}

// Names the link in the log line of a failed push. The strings are literals, so the pointer stays
// valid for as long as the caller wants it.
const char* labels_link_name(AppState::LabelLink link) {
  switch (link) {
    case AppState::LabelLink::add_tag:
      return "Tag link";
    case AppState::LabelLink::remove_tag:
      return "Tag unlink";
    case AppState::LabelLink::add_workspace:
      return "Workspace link";
    case AppState::LabelLink::remove_workspace:
      return "Workspace unlink";
  }
  // Reached only by a value that none of the cases names.
  return "Label link";
}

}  // namespace

namespace labels_provider_steps {

// The list that shows the label reloaded, then the label's push: the list
// shows the change before the cloud hears of it, and a failed reload is the
// call's failure, with nothing pushed.
QCoro::Task<ProviderResult<void>> reload_then_push_label(QPointer<AppState> self,
                                                         QCoro::Task<bridge::CoreResult<void>> (AppState::*reload)(),
                                                         LabelOrder order) {
  // `reload` is `load_tags` or `load_workspaces`, passed as a member pointer so that both kinds of
  // label share these steps. `self` is dereferenced before the first wait and must not be null at
  // the call.
  auto reloaded = co_await bound(self, ((*self).*reload)(), std::unexpected(state_gone()));
  if (!reloaded) co_return std::unexpected(provider_error(reloaded.error()));
  // Not awaited: the success returned below means that the notebook and the published list are up
  // to date, and says nothing yet about the cloud.
  self->push_label(std::move(order));
  co_return ProviderResult<void>{};
}

}  // namespace labels_provider_steps

using labels_provider_steps::reload_then_push_label;

// ---- tags ----

ProviderTask<std::vector<models::Tag>> AppState::fetch_all_tags() {
  // The pattern of every call here that waits: the QPointer turns null if the AppState is
  // destroyed during the wait, and the last argument of `bound` is the answer for that case.
  // Members are not to be touched after a wait until its result has been checked.
  QPointer<AppState> self(this);
  auto listed = co_await bound(self, core_.list_tags(), std::unexpected(state_gone()));
  if (!listed) co_return std::unexpected(provider_error(listed.error()));
  // The rows come from the core at each call, so the answer does not depend on `load_tags` having
  // run.
  co_return converted_rows(*listed);
}

ProviderTask<std::vector<models::Tag>> AppState::fetch_tags_for_note(std::string note_id) {
  QPointer<AppState> self(this);
  auto listed = co_await bound(self, core_.get_note_tags(note_id), std::unexpected(state_gone()));
  if (!listed) co_return std::unexpected(provider_error(listed.error()));
  co_return converted_rows(*listed);
}

ProviderTask<models::Tag> AppState::create_tag(std::string name, std::optional<std::string> color) {
  QPointer<AppState> self(this);
  // The core gets neither a description nor an icon for a new tag; an icon can follow through
  // `update_tag`.
  auto created =
      co_await bound(self, core_.create_tag(name, std::nullopt, color, std::nullopt), std::unexpected(state_gone()));
  if (!created) co_return std::unexpected(provider_error(created.error()));
  // Converted before the order is made, because the order needs the id that the core gave the tag.
  models::Tag tag = bridge::to_model(*created);
  LabelOrder order{LabelOrder::Kind::push_tag, tag.id};
  auto pushed = co_await reload_then_push_label(self, &AppState::load_tags, std::move(order));
  // The tag is already in the notebook when this error is returned: a caller must not take it to
  // mean that nothing was created.
  if (!pushed) co_return std::unexpected(std::move(pushed.error()));
  co_return tag;
}

ProviderTask<void> AppState::update_tag(std::string id, std::string name, std::optional<std::string> color,
                                        std::optional<std::string> icon) {
  QPointer<AppState> self(this);
  // No description: the stored one stays as it is.
  auto updated =
      co_await bound(self, core_.update_tag(id, name, std::nullopt, color, icon), std::unexpected(state_gone()));
  if (!updated) co_return std::unexpected(provider_error(updated.error()));
  // The same kind of order as for a new tag; it carries the id alone, not the changed fields.
  LabelOrder order{LabelOrder::Kind::push_tag, id};
  auto pushed = co_await reload_then_push_label(self, &AppState::load_tags, std::move(order));
  if (!pushed) co_return std::unexpected(std::move(pushed.error()));
  co_return ProviderResult<void>{};
}

ProviderTask<void> AppState::delete_tag(std::string id) {
  QPointer<AppState> self(this);
  auto deleted = co_await bound(self, core_.delete_tag(id), std::unexpected(state_gone()));
  if (!deleted) co_return std::unexpected(provider_error(deleted.error()));
  // The row has left the notebook by now, so the deletion has a kind of its own and names the tag
  // by id only.
  LabelOrder order{LabelOrder::Kind::delete_tag, id};
  auto pushed = co_await reload_then_push_label(self, &AppState::load_tags, std::move(order));
  if (!pushed) co_return std::unexpected(std::move(pushed.error()));
  co_return ProviderResult<void>{};
}

ProviderTask<void> AppState::add_tag(std::string note_id, std::string tag_id) {
  QPointer<AppState> self(this);
  auto linked = co_await bound(self, core_.add_note_tag(note_id, tag_id), std::unexpected(state_gone()));
  if (!linked) co_return std::unexpected(provider_error(linked.error()));
  // A link changes no tag, so no list is reloaded. The push is started and not awaited, and a
  // failure of it never reaches the caller.
  start_label_link_push(LabelLink::add_tag, note_id, tag_id);
  co_return ProviderResult<void>{};
}

ProviderTask<void> AppState::remove_tag(std::string note_id, std::string tag_id) {
  QPointer<AppState> self(this);
  auto unlinked = co_await bound(self, core_.remove_note_tag(note_id, tag_id), std::unexpected(state_gone()));
  // A link the core could not remove is not reported to the cloud as removed, which keeps the
  // cloud from running ahead of the notebook.
  if (!unlinked) co_return std::unexpected(provider_error(unlinked.error()));
  start_label_link_push(LabelLink::remove_tag, note_id, tag_id);
  co_return ProviderResult<void>{};
}

// ---- workspaces ----

ProviderTask<std::vector<models::Workspace>> AppState::fetch_all_workspaces() {
  QPointer<AppState> self(this);
  auto listed = co_await bound(self, core_.list_workspaces(), std::unexpected(state_gone()));
  if (!listed) co_return std::unexpected(provider_error(listed.error()));
  co_return converted_rows(*listed);
}

ProviderTask<std::vector<models::WorkspaceDisplayItem>> AppState::fetch_workspace_items() {
  QPointer<AppState> self(this);
  auto listed = co_await bound(self, list_workspaces_for_current_user(), std::unexpected(state_gone()));
  if (!listed) co_return std::unexpected(provider_error(listed.error()));
  std::vector<models::WorkspaceDisplayItem> items = std::move(*listed);
  co_return items;
}

ProviderTask<std::vector<models::Workspace>> AppState::fetch_workspaces_for_note(std::string note_id) {
  QPointer<AppState> self(this);
  auto listed = co_await bound(self, core_.get_note_workspaces(note_id), std::unexpected(state_gone()));
  if (!listed) co_return std::unexpected(provider_error(listed.error()));
  co_return converted_rows(*listed);
}

// The two sources are not equal: a failure to read the local workspaces fails the call, while a
// failure to read the shared ones only leaves them out of the list.
ProviderTask<std::vector<models::WorkspaceDisplayItem>> AppState::fetch_workspace_items_for_note(std::string note_id) {
  QPointer<AppState> self(this);
  auto local = co_await bound(self, core_.get_note_workspaces(note_id), std::unexpected(state_gone()));
  if (!local) co_return std::unexpected(provider_error(local.error()));
  std::vector<models::WorkspaceDisplayItem> items;
  items.reserve(local->size());
  for (const auto& workspace : *local) items.push_back(models::WorkspaceDisplayItem::from(bridge::to_model(workspace)));

  // The shared ones are the cloud's to say; without a session there are
  // none to show, which is no failure.
  services::TeamService* teams = options_.cloud.teams;
  // Checked after the local read, so it is the connection at this moment that counts, not the one
  // when the call began.
  if (teams == nullptr || !is_supabase_connected_) co_return items;
  auto shared = co_await bound(self, teams->fetch_shared_workspaces_for_note(note_id), std::unexpected(state_gone()));
  if (!shared) {
    app_state_log().warn("Could not read the shared workspaces of note {}: {}", note_id,
                         shared.error().to_error().description());
    // Still a success, with the local workspaces only; the log line above is the one trace that
    // the shared ones are missing.
    co_return items;
  }
  // Appended after the local ones, which keeps the order the sheet is promised.
  for (const auto& workspace : *shared) items.push_back(services::workspaces::display_item(workspace));
  co_return items;
}

ProviderTask<models::Workspace> AppState::create_workspace(std::string name, std::optional<std::string> description,
                                                           std::optional<std::string> color,
                                                           std::optional<std::string> icon) {
  QPointer<AppState> self(this);
  // Unlike `create_tag`, all the optional fields are handed on, so a new workspace can have its
  // description and icon from the start.
  auto created =
      co_await bound(self, core_.create_workspace(name, description, color, icon), std::unexpected(state_gone()));
  if (!created) co_return std::unexpected(provider_error(created.error()));
  models::Workspace workspace = bridge::to_model(*created);
  LabelOrder order{LabelOrder::Kind::push_workspace, workspace.id};
  auto pushed = co_await reload_then_push_label(self, &AppState::load_workspaces, std::move(order));
  if (!pushed) co_return std::unexpected(std::move(pushed.error()));
  co_return workspace;
}

ProviderTask<void> AppState::update_workspace(std::string id, std::string name, std::optional<std::string> description,
                                              std::optional<std::string> color, std::optional<std::string> icon) {
  QPointer<AppState> self(this);
  // The description goes to the core as the caller gave it, even when it is none; `update_tag` by
  // contrast has no description to give.
  auto updated =
      co_await bound(self, core_.update_workspace(id, name, description, color, icon), std::unexpected(state_gone()));
  if (!updated) co_return std::unexpected(provider_error(updated.error()));
  LabelOrder order{LabelOrder::Kind::push_workspace, id};
  auto pushed = co_await reload_then_push_label(self, &AppState::load_workspaces, std::move(order));
  if (!pushed) co_return std::unexpected(std::move(pushed.error()));
  co_return ProviderResult<void>{};
}

ProviderTask<void> AppState::delete_workspace(std::string id) {
  QPointer<AppState> self(this);
  auto deleted = co_await bound(self, core_.delete_workspace(id), std::unexpected(state_gone()));
  if (!deleted) co_return std::unexpected(provider_error(deleted.error()));
  // Made only after the core has deleted the workspace: a refused deletion returns above, with no
  // reload and no order.
  LabelOrder order{LabelOrder::Kind::delete_workspace, id};
  auto pushed = co_await reload_then_push_label(self, &AppState::load_workspaces, std::move(order));
  if (!pushed) co_return std::unexpected(std::move(pushed.error()));
  co_return ProviderResult<void>{};
}

ProviderTask<void> AppState::add_workspace(std::string note_id, std::string workspace_id) {
  QPointer<AppState> self(this);
  // Decided before anything is written, since the id alone does not show whether the link belongs
  // to the core or to the team service. An unknown id ends the call here.
  auto shared = co_await bound(self, labels_workspace_is_shared(self, workspace_id), std::unexpected(state_gone()));
  if (!shared) co_return std::unexpected(std::move(shared.error()));
  if (*shared) {
    services::TeamService* teams = options_.cloud.teams;
    if (teams == nullptr) co_return std::unexpected(labels_no_team_service());
    // The team service takes the workspace first and the note second, the core call below the note
    // first. Both are strings, so a swap would compile and link the wrong ids.
    auto added =
        co_await bound(self, teams->add_note_to_shared_workspace(workspace_id, note_id), std::unexpected(state_gone()));
    if (!added) co_return std::unexpected(provider_error(added.error()));
    co_return ProviderResult<void>{};
  }
  auto linked = co_await bound(self, core_.add_note_workspace(note_id, workspace_id), std::unexpected(state_gone()));
  if (!linked) co_return std::unexpected(provider_error(linked.error()));
  // Reached only for a local workspace, after the core has recorded the link.
  start_label_link_push(LabelLink::add_workspace, note_id, workspace_id);
  co_return ProviderResult<void>{};
}

ProviderTask<void> AppState::remove_workspace(std::string note_id, std::string workspace_id) {
  QPointer<AppState> self(this);
  // Removal makes the same choice as `add_workspace`, so that a link is taken away from the side
  // that holds it.
  auto shared = co_await bound(self, labels_workspace_is_shared(self, workspace_id), std::unexpected(state_gone()));
  if (!shared) co_return std::unexpected(std::move(shared.error()));
  if (*shared) {
    services::TeamService* teams = options_.cloud.teams;
    if (teams == nullptr) co_return std::unexpected(labels_no_team_service());
    auto removed = co_await bound(self, teams->remove_note_from_shared_workspace(workspace_id, note_id),
                                  std::unexpected(state_gone()));
    if (!removed) co_return std::unexpected(provider_error(removed.error()));
    co_return ProviderResult<void>{};
  }
  auto unlinked =
      co_await bound(self, core_.remove_note_workspace(note_id, workspace_id), std::unexpected(state_gone()));
  if (!unlinked) co_return std::unexpected(provider_error(unlinked.error()));
  // Only the link is pushed as removed; the workspace itself stays, and its list is not reloaded.
  start_label_link_push(LabelLink::remove_workspace, note_id, workspace_id);
  co_return ProviderResult<void>{};
}

ProviderTask<std::vector<std::string>> AppState::fetch_note_ids_in_workspace(std::string workspace_id) {
  QPointer<AppState> self(this);
  // Asked for a read as well: an unknown workspace gives notFound here, not an empty list that
  // would look like a workspace without notes.
  auto shared = co_await bound(self, labels_workspace_is_shared(self, workspace_id), std::unexpected(state_gone()));
  if (!shared) co_return std::unexpected(std::move(shared.error()));
  if (*shared) {
    services::TeamService* teams = options_.cloud.teams;
    if (teams == nullptr) co_return std::unexpected(labels_no_team_service());
    // May name notes this notebook does not hold.
    auto fetched =
        co_await bound(self, teams->fetch_shared_workspace_note_ids(workspace_id), std::unexpected(state_gone()));
    if (!fetched) co_return std::unexpected(provider_error(fetched.error()));
    std::vector<std::string> shared_ids = std::move(*fetched);
    co_return shared_ids;
  }
  // The core answers with whole notes, of which only the ids are kept, in the core's order. A
  // workspace without notes gives an empty list.
  auto notes = co_await bound(self, core_.get_workspace_notes(workspace_id), std::unexpected(state_gone()));
  if (!notes) co_return std::unexpected(provider_error(notes.error()));
  std::vector<std::string> ids;
  ids.reserve(notes->size());
  for (const auto& note : *notes) ids.push_back(note.id);
  co_return ids;
}

// ---- the note details ----

ProviderTask<std::optional<models::Directory>> AppState::fetch_directory(std::string id) {
  // A folder the index holds is answered without asking the core, and is as recent as the index's
  // last load.
  if (std::optional<models::Directory> cached = notebook_index_.folder(id)) {
    co_return cached;
  }
  QPointer<AppState> self(this);
  auto root = co_await bound(self, core_.get_root_directory(), std::unexpected(state_gone()));
  if (!root) co_return std::unexpected(provider_error(root.error()));
  // The root is compared on its own first, which also spares reading the whole tree when it is the
  // folder asked for.
  if (root->id == id) co_return std::optional<models::Directory>(bridge::to_model(*root));
  auto items = co_await bound(self, core_.get_tree(root->id), std::unexpected(state_gone()));
  if (!items) co_return std::unexpected(provider_error(items.error()));
  for (const auto& item : *items) {
    // Null for a row that is not a folder, such as a note, which is then passed over.
    const auto* directory = std::get_if<ffi::FfiTreeItem::Directory>(&item.value);
    if (directory != nullptr && directory->directory.id == id) {
      co_return std::optional<models::Directory>(bridge::to_model(directory->directory));
    }
  }
  // A success that holds nothing: a caller can tell "no such folder" from a read that failed.
  co_return std::optional<models::Directory>{};
}

ProviderTask<std::optional<std::string>> AppState::note_path(std::string note_id) {
  // Paths are recorded per device: before this one is registered there is
  // none to ask for.
  if (!settings_cache_.device_id()) co_return std::optional<std::string>{};
  // A copy of its own, so the id used for the request does not hang on the settings cache while
  // the call waits.
  const std::string device_id = *settings_cache_.device_id();
  QPointer<AppState> self(this);
  auto path = co_await bound(self, core_.get_note_path(device_id, note_id), std::unexpected(state_gone()));
  if (!path) co_return std::unexpected(provider_error(path.error()));
  std::optional<std::string> recorded = std::move(*path);
  co_return recorded;
}

// False for an id the index does not hold as well as for a local one, which is why
// `labels_workspace_is_shared` makes sure the id is known before it asks.
bool AppState::is_shared_workspace(const std::string& id) const {
  const std::optional<models::WorkspaceDisplayItem> found = notebook_index_.workspace(id);
  return found && found->is_shared;
}

// Sends the link now, or lets it wait while an order for the same label is running. Called after
// the notebook holds the change.
void AppState::start_label_link_push(LabelLink link, const std::string& note_id, const std::string& label_id) {
  // A link made while pushing is not possible is not put in the queue here; the change stays in
  // the notebook.
  if (!can_push()) return;
  const bool tag = link == LabelLink::add_tag || link == LabelLink::remove_tag;
  // The key only serves to look the label up, and a removal uses the push kind too:
  // `remove_workspace` on "w1" looks under push_workspace and "w1". Nothing is ordered by making
  // it.
  const std::string label =
      label_key(LabelOrder{tag ? LabelOrder::Kind::push_tag : LabelOrder::Kind::push_workspace, label_id});
  // The generation of the moment the link was made, whenever it is sent.
  WaitingLabelLink waiting{
      .link = link, .note_id = note_id, .label_id = label_id, .generation = sync_session_.generation()};
  // The label's own order is under way, so the link is parked under the label's key and does not
  // overtake it.
  if (label_orders_.is_running(label)) {
    label_orders_.wait_link(label, std::move(waiting));
    return;
  }
  send_label_link(std::move(waiting));
}

// The links are started in the order they are taken, but none waits for the one before it to
// finish.
void AppState::send_label_links_waiting_for(const std::string& label) {
  for (auto& link : label_orders_.take_waiting_links(label)) send_label_link(std::move(link));
}

// The lambda captures nothing and takes `self` and the link as parameters: those are copied into
// the coroutine's frame, while captures would go with the temporary lambda at the first wait. The
// task is not kept and runs on by itself.
void AppState::send_label_link(WaitingLabelLink link) {
  // The note follows its link whatever the link's push gave.
  [](QPointer<AppState> self, WaitingLabelLink sent_link) -> QCoro::Task<void> {
    // Holds the failure instead of returning it, so that each case goes on to the note's sync at
    // the end.
    std::optional<bridge::CallError> failure;
    // Both references point into the parameter `sent_link`, which lives in the coroutine's frame,
    // and so hold across every wait below.
    const std::string& note = sent_link.note_id;
    const std::string& label = sent_link.label_id;
    switch (sent_link.link) {
      case LabelLink::add_tag: {
        auto sent = co_await bound(self, self->core_.sync_note_tag_to_cloud(note, label));
        if (!sent) failure = std::move(sent.error());
        break;
      }
      // Removals have core calls of their own; the note and the label are named in the same order
      // as for adding.
      case LabelLink::remove_tag: {
        auto sent = co_await bound(self, self->core_.sync_note_tag_removal_to_cloud(note, label));
        if (!sent) failure = std::move(sent.error());
        break;
      }
      case LabelLink::add_workspace: {
        auto sent = co_await bound(self, self->core_.sync_note_workspace_to_cloud(note, label));
        if (!sent) failure = std::move(sent.error());
        break;
      }
      case LabelLink::remove_workspace: {
        auto sent = co_await bound(self, self->core_.sync_note_workspace_removal_to_cloud(note, label));
        if (!sent) failure = std::move(sent.error());
        break;
      }
    }
    // Only logged, as the call that made the link has already returned its success and nobody is
    // waiting for this result.
    if (failure) {
      app_state_log().debug("{} push failed for note {} and label {}: {}", labels_link_name(sent_link.link), note,
                            label, bridge::to_model(*failure).description());
    }
    // Uses the generation stored with the link, not the current one. A link made in generation 3
    // that waited until the session was at 4 still passes 3.
    co_await self->sync_note_to_cloud(note, sent_link.generation);
  }(QPointer<AppState>(this), std::move(link));
}

}  // namespace mw::state
