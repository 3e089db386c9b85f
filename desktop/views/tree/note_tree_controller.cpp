/*
 * Drives the sidebar's note tree: it loads the notebook through the providers, keeps the flat
 * items beside the nested nodes built from them, and flattens those into the rows on show. Pin,
 * rename and move change the shown tree at once and then queue the notebook's call; create,
 * delete, alias, sync and reorder wait for the answer first. The queue runs one step at a time and
 * loads again after it empties if a reload is owed. Coroutines hold the controller through a
 * QPointer, and numbers taken before a call tell a stale answer from a current one.
 */
#include "desktop/views/tree/note_tree_controller.hpp"

#include <QVariantMap>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "desktop/state/bound.hpp"
#include "desktop/views/kit/qt_text.hpp"
#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/sheets/notes/note_alias_sheet.hpp"
#include "desktop/views/sheets/notes/note_display_preferences.hpp"
#include "desktop/views/sheets/notes/note_menu.hpp"
#include "desktop/views/sheets/notes/note_menu_model.hpp"
#include "desktop/views/sheets/rename_sheet_controller.hpp"
#include "desktop/views/tree/model/tree_confirmations.hpp"
#include "desktop/views/tree/model/tree_drops.hpp"
#include "desktop/views/tree/model/tree_item_names.hpp"
#include "desktop/views/tree/model/tree_reorder.hpp"
#include "desktop/views/tree/rows/row_fields.hpp"

namespace mw::views::tree {

using state::bound;

namespace {

// A finished task, for functions that return a task but sometimes have nothing to wait for.
QCoro::Task<void> already_done() { co_return; }

// Sets the note's pinned flag in `nodes` and below; answers whether it was
// found.
bool set_pinned_in(std::vector<TreeNode>& nodes, const std::string& note_id, bool is_pinned) {
  bool found = false;
  for (auto& node : nodes) {
    if (auto* row = std::get_if<models::TreeItem::NoteRow>(&node.item.value); row && row->note.id == note_id) {
      row->note.is_pinned = is_pinned;
      found = true;
    } else if (!node.children.empty()) {
      // The recursive call stands left of the ||, so it still runs after an earlier find and a
      // second node of the same note is set as well.
      found = set_pinned_in(node.children, note_id, is_pinned) || found;
    }
  }
  return found;
}

// Depth first, first match. The pointer reaches into `nodes` and is good only until they are
// changed or built again, which is why shown_note hands out a copy.
const models::Note* find_note_in(const std::vector<TreeNode>& nodes, const std::string& note_id) {
  for (const auto& node : nodes) {
    if (const auto* row = std::get_if<models::TreeItem::NoteRow>(&node.item.value); row && row->note.id == note_id) {
      return &row->note;
    }
    if (const auto* below = find_note_in(node.children, note_id)) return below;
  }
  return nullptr;
}

// A note as its row and its menu read it: the row's fields, and the
// display name and origin the menu's rows depend on.
QVariantMap tree_note_fields(const models::Note& note) {
  QVariantMap fields = note_row_fields(note);
  const QVariantMap menu_fields = sheets::note_menu_fields(note);
  for (auto each = menu_fields.begin(); each != menu_fields.end(); ++each) {
    // Where both maps have a key, the row's value stays.
    if (!fields.contains(each.key())) fields.insert(each.key(), each.value());
  }
  // A note without an alias has none, as in its row.
  if (!note.alias) fields.remove(QStringLiteral("alias"));
  return fields;
}

}  // namespace

// What the five calls of one full load answered.
struct NoteTreeController::LoadedTree {
  // Filled only after all five calls have succeeded, so commit does not have to deal with half a
  // load.
  models::Directory root;
  std::vector<models::TreeItem> items;
  std::vector<models::NoteTagAssociation> note_tags;
  std::vector<models::Tag> tags;
  std::vector<models::Workspace> workspaces;
};

// Without owner callbacks the note actions raise the controller's own sheets (see
// show_note_sheet), and view_info does nothing.
NoteTreeController::NoteTreeController(NoteTreeProviders providers, ShowFilename show_filename, QObject* parent)
    : NoteTreeController(providers, std::move(show_filename), TreeOwnerCallbacks{}, parent) {}

NoteTreeController::NoteTreeController(NoteTreeProviders providers, ShowFilename show_filename,
                                       TreeOwnerCallbacks callbacks, QObject* parent)
    : QObject(parent),
      providers_(providers),
      show_filename_(std::move(show_filename)),
      callbacks_(std::move(callbacks)),
      clock_(&platform::machine_clock()),
      model_(this),
      own_preferences_(std::make_unique<sheets::NoteDisplayPreferences>(nullptr, nullptr)),
      preferences_(own_preferences_.get()) {
  // The starting value notice_content compares with; it emits only when the answer differs from
  // this one.
  shown_content_ = content();
  // A sheet's flag lowered by the sheet itself lets go of its object.
  connect(this, &NoteTreeController::showingChanged, this, &NoteTreeController::drop_closed_sheets);
  // Create follows the name and the folder.
  connect(this, &NoteTreeController::newItemNameChanged, this, &NoteTreeController::createItemChanged);
  connect(this, &NoteTreeController::contextChanged, this, &NoteTreeController::createItemChanged);
  // What the rows read besides their fields changed with these.
  connect(this, &NoteTreeController::treeLoaded, this, &NoteTreeController::bump_caches_revision);
  connect(this, &NoteTreeController::noteSyncStateChanged, this, &NoteTreeController::bump_caches_revision);
}

NoteTreeController::~NoteTreeController() = default;

QCoro::Task<void> NoteTreeController::load_tree() {
  // Clears the error before any call is made, which is why drain_queue sets an owed message only
  // after the load has come back.
  set_error(std::nullopt);
  // Taking a new number makes the loads still under way stale: each compares its own number after
  // every wait. Once load 4 has started, load 3 stops at its next answer and changes nothing more.
  const std::uint64_t generation = ++load_generation_;
  return run_load(QPointer<NoteTreeController>(this), providers_, generation);
}

// The task is not awaited: a QCoro task starts running when it is called and carries on after its
// handle is dropped.
void NoteTreeController::reload() { load_tree(); }

// Works through `self` and its own copy of `providers`, because the controller may be gone when a
// call answers. The calls run one after another and their answers stay in local variables until
// the last one is in.
QCoro::Task<void> NoteTreeController::run_load(QPointer<NoteTreeController> self, NoteTreeProviders providers,
                                               std::uint64_t generation) {
  // Each answer is checked at once: a newer load makes this one's answers
  // stale, and a failure leaves everything shown as it was.

  auto root = co_await providers.notes.fetch_root_directory();
  if (!is_latest_load(self, generation)) co_return;
  if (!root) {
    self->load_failed(root.error());
    co_return;
  }
  auto items = co_await providers.notes.load_full_tree();
  if (!is_latest_load(self, generation)) co_return;
  if (!items) {
    self->load_failed(items.error());
    co_return;
  }
  auto note_tags = co_await providers.notes.all_note_tags();
  if (!is_latest_load(self, generation)) co_return;
  if (!note_tags) {
    self->load_failed(note_tags.error());
    co_return;
  }
  auto tags = co_await providers.filters.fetch_all_tags();
  if (!is_latest_load(self, generation)) co_return;
  if (!tags) {
    self->load_failed(tags.error());
    co_return;
  }
  auto workspaces = co_await providers.filters.fetch_all_workspaces();
  if (!is_latest_load(self, generation)) co_return;
  if (!workspaces) {
    self->load_failed(workspaces.error());
    co_return;
  }

  // Collected before the items are moved into the commit below.
  std::vector<std::string> note_ids;
  for (const auto& item : *items) {
    if (item.is_note()) note_ids.push_back(item.id());
  }
  self->commit(
      LoadedTree{std::move(*root), std::move(*items), std::move(*note_tags), std::move(*tags), std::move(*workspaces)});
  // The rows are shown; the notes' sync flags fill in behind them.
  run_sync_lookups(self, &providers.notes, generation, std::move(note_ids));

  // Applies the filter already set once more, because the load may have changed which notes its
  // workspace holds. Without a workspace this returns at once.
  co_await self->apply_filter(self->filter_);
  // A load overtaken here leaves the initial loading flag to the newer one, which lowers it when
  // it succeeds or fails.
  if (!is_latest_load(self, generation)) co_return;
  self->end_initial_loading();
}

// Also false once the controller is destroyed: a QPointer turns null with its object, and the &&
// then keeps the generation from being read.
bool NoteTreeController::is_latest_load(const QPointer<NoteTreeController>& self, std::uint64_t generation) {
  return self && self->load_generation_ == generation;
}

void NoteTreeController::load_failed(const models::MarblewickError& error) {
  set_error_text(kit::UserFriendlyError::message(error));
  end_initial_loading();
}

void NoteTreeController::commit(LoadedTree loaded) {
  std::unordered_map<std::string, std::vector<models::Tag>> note_tags;
  // Should a note id come twice, the later tags replace the earlier ones.
  for (auto& pair : loaded.note_tags) note_tags[pair.note_id] = std::move(pair.tags);

  std::unordered_map<std::string, bool> filename_prefs;
  std::unordered_map<std::string, bool> sync_states;
  for (const auto& item : loaded.items) {
    const auto* row = std::get_if<models::TreeItem::NoteRow>(&item.value);
    if (row == nullptr) continue;
    // Only notes with an alias get an entry, so filenamePreference answers an empty QVariant for
    // the others. With no show_filename_ function the entry is true.
    if (row->note.alias) filename_prefs[row->note.id] = !show_filename_ || show_filename_(row->note.id);
    // A flag known before stays until its lookup answers again; gone notes drop theirs.
    if (const auto known = sync_states_.find(row->note.id); known != sync_states_.end()) {
      sync_states.insert(*known);
    }
  }

  // Reads the items and the root of `loaded`, so it has to run before the two moves below.
  // Building with expanded_ keeps the folders open that the user had open.
  nodes_ = build_tree(loaded.items, loaded.root.id, expanded_, order_);
  root_ = std::move(loaded.root);
  items_ = std::move(loaded.items);
  note_tags_ = std::move(note_tags);
  filename_prefs_ = std::move(filename_prefs);
  sync_states_ = std::move(sync_states);
  all_tags_ = std::move(loaded.tags);
  all_workspaces_ = std::move(loaded.workspaces);
  // Both caches were made from the old items. They are filled again when next needed, by
  // start_move and sibling_notes.
  cached_all_directories_.clear();
  sibling_notes_cache_.clear();
  // Open folders have their children from this load: fetches still under
  // way are stale, and so are the failures.
  children_fetches_.clear();
  loading_.clear();
  failed_.clear();
  ++tree_epoch_;
  // Lets confirm_pin tell whether a load was committed while its own call was waiting.
  ++loads_committed_;
  // The notes' tags are new: a tag filter's cached answers are stale.
  filter_inputs_changed();

  // Comes before the rows are drawn and before treeLoaded goes out, so listeners find the filter,
  // the rows and the maps all from this load.
  refresh_active_filter(all_tags_, all_workspaces_);
  update_flattened_rows();
  emit treeLoaded();
}

// The filter carries its own copy of the workspace and the tag, so a new name or colour has to be
// brought over by id. A shared workspace is left alone, and a workspace or tag that is not in the
// lists keeps its last known name in the filter.
void NoteTreeController::refresh_active_filter(const std::vector<models::Tag>& tags,
                                               const std::vector<models::Workspace>& workspaces) {
  NoteFilter refreshed = filter_;
  bool changed = false;
  if (filter_.workspace && !filter_.workspace->is_shared && !workspaces.empty()) {
    for (const auto& workspace : workspaces) {
      if (workspace.id != filter_.workspace->id) continue;
      if (workspace.name != filter_.workspace->name || workspace.color != filter_.workspace->color) {
        refreshed.workspace = models::WorkspaceDisplayItem::from(workspace);
        changed = true;
      }
      break;
    }
  }
  if (filter_.tag && !tags.empty()) {
    for (const auto& tag : tags) {
      if (tag.id != filter_.tag->id) continue;
      if (tag.name != filter_.tag->name || tag.color != filter_.tag->color) {
        refreshed.tag = tag;
        changed = true;
      }
      break;
    }
  }
  // The load applies the filter next, so writing it is enough.
  if (changed) write_filter(std::move(refreshed));
}

// Each call takes a new generation, even for an unchanged filter, so an answer still on its way
// for an earlier call is dropped. A tag alone is decided from note_tags_ right here; only a
// workspace needs the provider and a second drawing of the rows.
QCoro::Task<void> NoteTreeController::apply_filter(NoteFilter filter) {
  const bool changed = write_filter(std::move(filter));
  const std::uint64_t generation = ++filter_generation_;
  if (!filter_.workspace) {
    // Rows just drawn for this filter (a load's) would come out the same.
    const bool redraw = changed || loading_filter_ || !workspace_note_ids_.empty();
    // Resets two of the values that `redraw` was worked out from, so the order of these lines
    // matters.
    set_filter_results({}, false);
    set_error(std::nullopt);
    if (redraw) update_flattened_rows();
    return already_done();
  }
  // While the loading flag is up, evaluate_note_filter lets each note through, so the former ids
  // passed on here are not consulted. They are replaced when run_filter has its answer.
  set_filter_results(workspace_note_ids_, true);
  update_flattened_rows();
  return run_filter(QPointer<NoteTreeController>(this), &providers_.workspaces, generation, filter_.workspace->id);
}

QCoro::Task<void> NoteTreeController::run_filter(QPointer<NoteTreeController> self,
                                                 state::WorkspaceDataProvider* workspaces, std::uint64_t generation,
                                                 std::string workspace_id) {
  auto ids = co_await workspaces->fetch_note_ids_in_workspace(std::move(workspace_id));
  // Another filter was applied meanwhile: its answer is the one that counts.
  if (!self || self->filter_generation_ != generation) co_return;
  if (!ids) {
    // An empty set with the loading flag down matches no note, so the former workspace's ids
    // cannot be taken for this one's.
    self->set_filter_results({}, false);
    self->update_flattened_rows();
    self->set_error_text(kit::UserFriendlyError::message(ids.error()));
    co_return;
  }
  self->set_filter_results(IdSet(ids->begin(), ids->end()), false);
  self->update_flattened_rows();
}

// Setting the same filter again asks the provider nothing. A load calls apply_filter itself and so
// does fetch the ids anew.
void NoteTreeController::set_active_filter(NoteFilter filter) {
  if (filter == filter_) return;
  apply_filter(std::move(filter));
}

// Stores and announces the filter but neither fetches nor draws; the answer tells apply_filter
// whether the rows may need redrawing.
bool NoteTreeController::write_filter(NoteFilter filter) {
  if (filter == filter_) return false;
  filter_ = std::move(filter);
  filter_inputs_changed();
  emit activeFilterChanged();
  return true;
}

void NoteTreeController::set_filter_results(IdSet ids, bool loading) {
  workspace_note_ids_ = std::move(ids);
  filter_inputs_changed();
  if (loading != loading_filter_) {
    loading_filter_ = loading;
    emit isLoadingFilterChanged();
  }
}

void NoteTreeController::set_search_text(const QString& text) {
  if (text == search_text_) return;
  search_text_ = text;
  emit searchTextChanged();
  update_flattened_rows();
  // Which folders are drawn open follows the search (isShownOpen).
  bump_caches_revision();
}

// Before a root is known the set is only kept, and the first commit builds its tree with it.
void NoteTreeController::set_expanded_directories(IdSet expanded) {
  expanded_ = std::move(expanded);
  if (root_) nodes_ = build_tree(items_, root_->id, expanded_, order_);
  update_flattened_rows();
  bump_caches_revision();
}

// Draws all rows anew from the nodes, the filter, the search and the folder states, so whoever
// changes one of these calls it afterwards. Without an active filter `passes` stays an empty
// function.
void NoteTreeController::update_flattened_rows() {
  NotePassesFilter passes;
  if (filter_.is_active()) passes = [this](const models::Note& note) { return note_matches_filter(note); };
  const std::string search = search_text_.toStdString();
  // A search looks in every folder, open or not, once the whole list is in.
  if (searches_whole_notebook()) {
    // Reads the flat items instead of the nodes, so a match can have a row while its folder has no
    // child nodes yet; select_node deals with that case.
    model_.set_rows(search_rows(items_, root_->id, search, order_, passes));
  } else {
    model_.set_rows(flatten_rows(nodes_, search, FolderStates{expanded_, loading_, failed_}, passes));
  }
  // Whether the content is "noMatches" depends on the row count, so this waits until the new rows
  // are in.
  notice_content();
}

// A note has to pass both parts. With notes a and b in the workspace and the tag on b and c, only
// b passes: a lacks the tag, and c is not in the workspace.
bool NoteTreeController::evaluate_note_filter(const models::Note& note) const {
  if (!filter_.is_active()) return true;
  if (filter_.workspace) {
    // Until the workspace's notes are known every note shows.
    if (loading_filter_) return true;
    if (!workspace_note_ids_.contains(note.id)) return false;
  }
  if (!filter_.tag) return true;
  const auto& tags = note_tags(note.id);
  for (const auto& tag : tags) {
    if (tag.id == filter_.tag->id) return true;
  }
  return false;
}

// Keeps each note's answer while the key stays the same, so that drawing again for a typed letter
// or an opened folder does not go through the tags again. A different key empties the whole cache.
bool NoteTreeController::note_matches_filter(const models::Note& note) {
  std::string key = current_filter_cache_key();
  if (key != filter_cache_key_) {
    filter_cache_.clear();
    filter_cache_key_ = std::move(key);
  }
  if (const auto cached = filter_cache_.find(note.id); cached != filter_cache_.end()) return cached->second;
  const bool passes = evaluate_note_filter(note);
  filter_cache_.emplace(note.id, passes);
  return passes;
}

// Example: workspace w1, no tag, loading done, 12 notes and a change count of 7 give
// "w1|none|0|12|7". Of the id set only the size goes in, so a swap of one note for another shows
// only through the change count.
std::string NoteTreeController::current_filter_cache_key() const {
  std::string key = filter_.workspace ? filter_.workspace->id : "none";
  key += '|';
  key += filter_.tag ? filter_.tag->id : "none";
  key += loading_filter_ ? "|1|" : "|0|";
  key += std::to_string(workspace_note_ids_.size());
  key += '|';
  key += std::to_string(filter_change_count_);
  return key;
}

// The shared empty vector makes it possible to return a reference for a note without tags. A
// reference to found tags ends when the next commit replaces note_tags_.
const std::vector<models::Tag>& NoteTreeController::note_tags(const std::string& note_id) const {
  static const std::vector<models::Tag> none;
  const auto found = note_tags_.find(note_id);
  return found == note_tags_.end() ? none : found->second;
}

// Nothing means the flag is not known, because no lookup has answered or the last one failed. That
// is different from false, which means sync is off.
std::optional<bool> NoteTreeController::note_sync_state(const std::string& note_id) const {
  const auto found = sync_states_.find(note_id);
  if (found == sync_states_.end()) return std::nullopt;
  return found->second;
}

void NoteTreeController::set_note_sync_state(const std::string& note_id, bool enabled) {
  sync_states_.insert_or_assign(note_id, enabled);
  emit noteSyncStateChanged(QString::fromStdString(note_id));
}

void NoteTreeController::forget_sync_state(const std::string& note_id) {
  // Tells listeners only when there was a flag to forget, so a failed lookup of an unknown note
  // causes no redraw.
  if (sync_states_.erase(note_id) > 0) emit noteSyncStateChanged(QString::fromStdString(note_id));
}

QCoro::Task<void> NoteTreeController::run_sync_lookups(QPointer<NoteTreeController> self,
                                                       state::NoteDataProvider* notes, std::uint64_t generation,
                                                       std::vector<std::string> note_ids) {
  // One after another, so that the notebook's other calls are not held up
  // behind thousands of these.
  for (auto& note_id : note_ids) {
    // A newer load ends this run; when that load commits, it starts a run over its own notes.
    if (!self || self->load_generation_ != generation) co_return;
    // Shared with look_up_sync_state, so that a note is not asked about twice at the same time.
    if (self->sync_lookups_.contains(note_id)) continue;
    self->sync_lookups_.insert(note_id);
    // The lines after this use `self` without a check, so they count on bound not resuming them
    // once the controller is gone. The other functions that await through bound do the same.
    auto enabled = co_await bound(self, notes->is_note_sync_enabled(note_id));
    self->sync_lookups_.erase(note_id);
    if (enabled) {
      self->set_note_sync_state(note_id, *enabled);
    } else {
      // A flag carried over from the previous load may no longer hold, so after a failure the note
      // goes back to unknown.
      self->forget_sync_state(note_id);
    }
  }
}

void NoteTreeController::look_up_sync_state(const std::string& note_id) {
  if (sync_states_.contains(note_id) || sync_lookups_.contains(note_id)) return;
  // Entered before the call starts: a second request for the same note made meanwhile stops at the
  // check above.
  sync_lookups_.insert(note_id);
  run_one_sync_lookup(QPointer<NoteTreeController>(this), &providers_.notes, note_id);
}

QCoro::Task<void> NoteTreeController::run_one_sync_lookup(QPointer<NoteTreeController> self,
                                                          state::NoteDataProvider* notes, std::string note_id) {
  auto enabled = co_await bound(self, notes->is_note_sync_enabled(note_id));
  self->sync_lookups_.erase(note_id);
  // A failure sets nothing. As the id has left sync_lookups_, the next request for the note may
  // ask again.
  if (enabled) self->set_note_sync_state(note_id, *enabled);
}

// Needs a note that lives outside nodes_, like the copy noteMenuAction passes: the update sorts
// the nodes again, and note.id is still read after it.
void NoteTreeController::toggle_pin(const models::Note& note) {
  const bool before = note.is_pinned;
  update_pinned_state(note.id, !before);
  // Taken after the flag is flipped, so that the toggle itself does not count when confirm_pin
  // asks whether the tree has changed since.
  const std::uint64_t mark = mark_tree_changed();
  enqueue_mutation([self = QPointer<NoteTreeController>(this), notes = &providers_.notes, note_id = note.id, before,
                    mark, loads = loads_committed_] { return confirm_pin(self, notes, note_id, before, mark, loads); });
}

QCoro::Task<void> NoteTreeController::confirm_pin(QPointer<NoteTreeController> self, state::NoteDataProvider* notes,
                                                  std::string note_id, bool before, std::uint64_t mark,
                                                  std::uint64_t loads_before) {
  auto pinned = co_await bound(self, notes->toggle_note_pin(note_id));
  if (pinned) {
    // The notebook's answer is what the tree keeps. A load meanwhile may
    // have read the flag from before the toggle.
    const bool reloaded = self->loads_committed_ != loads_before;
    // Example: an unpinned note is toggled and the notebook answers true. The tree shows true
    // already, so nothing is done, unless a load in between brought back false. A note no longer
    // in the nodes compares as different too; the update then finds nothing there to set.
    if (*pinned != !before || (reloaded && self->shown_pin_state(note_id) != *pinned)) {
      self->update_pinned_state(note_id, *pinned);
    }
    co_return;
  }
  const std::string message(kit::UserFriendlyError::message(pinned.error()));
  if (self->tree_changed_since(mark)) {
    // Undoing by hand could undo what changed since; the notebook says.
    self->reload_after_mutations(message);
    co_return;
  }
  // Nothing else has touched the tree since the toggle, so putting the old flag back restores what
  // was shown before.
  self->update_pinned_state(note_id, before);
  self->set_error_text(message);
}

void NoteTreeController::update_pinned_state(const std::string& note_id, bool is_pinned) {
  set_pinned_in(nodes_, note_id, is_pinned);
  // The cached items too, so that a folder built again from them shows it.
  for (auto& item : items_) {
    if (auto* row = std::get_if<models::TreeItem::NoteRow>(&item.value); row && row->note.id == note_id) {
      row->note.is_pinned = is_pinned;
    }
  }
  nodes_ = order_.sorted_nodes(std::move(nodes_));
  update_flattened_rows();
}

std::optional<bool> NoteTreeController::shown_pin_state(const std::string& note_id) const {
  const models::Note* note = find_note_in(nodes_, note_id);
  if (note == nullptr) return std::nullopt;
  return note->is_pinned;
}

// Steps run one at a time in the order they were queued, so a rename followed by a move reaches
// the notebook in that order. With no step running, the first one starts inside this call.
void NoteTreeController::enqueue_mutation(MutationStep step) {
  queue_.push_back(std::move(step));
  if (!queue_running_) drain_queue(QPointer<NoteTreeController>(this));
}

// Reloads owed at the same time become one, and only the last message is kept for it.
void NoteTreeController::reload_after_mutations(std::string message) {
  owed_reload_message_ = std::move(message);
  reload_after_mutations();
}

// Raises a flag instead of loading here: the steps still queued run first, and the load then reads
// what they wrote.
void NoteTreeController::reload_after_mutations() {
  reload_owed_ = true;
  if (!queue_running_) drain_queue(QPointer<NoteTreeController>(this));
}

QCoro::Task<void> NoteTreeController::drain_queue(QPointer<NoteTreeController> self) {
  self->queue_running_ = true;
  while (true) {
    while (!self->queue_.empty()) {
      // Taken off the queue before it runs, because new steps may be added at the back while this
      // one waits.
      MutationStep step = std::move(self->queue_.front());
      self->queue_.pop_front();
      co_await bound(self, step());
    }
    // The flag is lowered before the load starts, so a reload asked for during the load leads to
    // another round. Steps queued meanwhile run before that round's load.
    if (!std::exchange(self->reload_owed_, false)) break;
    auto message = std::exchange(self->owed_reload_message_, std::nullopt);
    co_await bound(self, self->load_tree());
    // Only now, since load_tree clears the error when it starts. If the load failed as well, this
    // message replaces the load's own.
    if (message) self->set_error_text(*message);
  }
  // There is no wait between the last look at the queue and this line, so a step cannot be added
  // in between and be left without a runner.
  self->queue_running_ = false;
}

// An unchanged error sends no signal. content() puts the error before everything else, so a
// changed one may change the content too.
void NoteTreeController::set_error(std::optional<QString> error) {
  if (error == error_) return;
  error_ = std::move(error);
  emit errorChanged();
  notice_content();
}

void NoteTreeController::set_error_text(std::string_view message) { set_error(kit::qt_text(message)); }

void NoteTreeController::end_initial_loading() {
  // Called at the end of each load, but only the first call that finds the flag up has an effect.
  if (!initial_loading_) return;
  initial_loading_ = false;
  emit isInitialLoadingChanged();
  notice_content();
}

// Shows a first level of rows before the full load is in. items_ stays empty on purpose:
// load_children takes that as the sign to fetch a folder's children from the provider. With no
// items to show, nothing changes and the initial loading goes on.
void NoteTreeController::show_initial_tree(models::Directory root, const std::vector<models::TreeItem>& items) {
  if (items.empty()) return;
  nodes_ = build_nodes(children_of(root.id, items), 0, IdSet{}, order_);
  root_ = std::move(root);
  update_flattened_rows();
  emit treeLoaded();
  end_initial_loading();
}

// Expansion.

void NoteTreeController::toggle_expansion(const std::string& folder_id) {
  if (const TreeNode* folder = find_folder_node(nodes_, folder_id)) open_or_close(*folder);
}

// Closing only forgets the open state and any fetch; opening also has to get the children. In both
// cases the revision is raised last, when the new state can be read.
void NoteTreeController::open_or_close(const TreeNode& folder) {
  if (!folder.item.is_directory()) return;
  if (expanded_.contains(folder.id)) {
    expanded_.erase(folder.id);
    // A fetch still under way answers a folder no longer open.
    children_fetches_.erase(folder.id);
    loading_.erase(folder.id);
    update_flattened_rows();
    bump_caches_revision();
    return;
  }
  expanded_.insert(folder.id);
  // Opening again is the retry after a failed fetch.
  failed_.erase(folder.id);
  // The rows follow once the children are in (from the cache, at once) or
  // being fetched, so the folder never shows as empty meanwhile.
  load_children(folder);
  bump_caches_revision();
}

// Takes the node by value, because set_children changes nodes_, where the caller's node may live,
// while folder.id is still in use. With the items cached the children are built and shown before
// this returns; otherwise the folder is marked as loading and fetch_children goes on.
QCoro::Task<void> NoteTreeController::load_children(TreeNode folder) {
  if (!folder.item.is_directory()) return already_done();
  if (!items_.empty()) {
    // Children sit one level deeper than their folder: for a folder at depth 2 they get depth 3.
    auto children = build_nodes(children_of(folder.id, items_), folder.depth + 1, expanded_, order_);
    // Subfolders left open keep showing their own children.
    attach_expanded_children(children, expanded_, children_by_parent_id(items_), order_);
    set_children(std::move(children), folder.id);
    return already_done();
  }
  loading_.insert(folder.id);
  // Tells two fetches for one folder apart. If it is opened, closed and opened again, fetches 4
  // and 5 may both answer, but the map holds 5, so the answer to 4 is dropped.
  const std::uint64_t fetch = ++children_fetch_count_;
  children_fetches_.insert_or_assign(folder.id, fetch);
  update_flattened_rows();
  return fetch_children(QPointer<NoteTreeController>(this), &providers_.notes, folder.id, folder.depth, fetch);
}

QCoro::Task<void> NoteTreeController::fetch_children(QPointer<NoteTreeController> self, state::NoteDataProvider* notes,
                                                     std::string folder_id, int depth, std::uint64_t fetch) {
  auto items = co_await bound(self, notes->tree(folder_id));
  // Closed since, loaded in full since, or fetched again since: this answer
  // is not the one to show.
  const auto latest = self->children_fetches_.find(folder_id);
  if (latest == self->children_fetches_.end() || latest->second != fetch) co_return;
  self->children_fetches_.erase(latest);
  self->loading_.erase(folder_id);
  if (!items) {
    // The folder stays in expanded_, so trying again takes two steps: closing it, then opening it,
    // which clears this mark.
    self->failed_.insert(folder_id);
    self->update_flattened_rows();
    co_return;
  }
  self->failed_.erase(folder_id);
  self->set_children(build_nodes(children_of(folder_id, *items), depth + 1, self->expanded_, self->order_), folder_id);
}

void NoteTreeController::set_children(std::vector<TreeNode> children, const std::string& folder_id) {
  set_children_of(nodes_, folder_id, children);
  update_flattened_rows();
}

// Selection.

void NoteTreeController::select_node(const std::string& node_id) {
  const TreeNode* found = find_node(nodes_, node_id);
  // A search match in a folder never opened: its folders open first.
  if (found == nullptr && open_folders_leading_to(node_id)) found = find_node(nodes_, node_id);
  if (found == nullptr) return;
  // A copy, since opening a folder below changes the nodes that `found` points into, and the
  // owner's callback may do so too.
  const TreeNode node = *found;
  // Only the mark is skipped for a node already selected. What follows still runs: a note goes to
  // the owner again, and a folder opens or closes.
  if (selected_ != node_id) {
    selected_ = node_id;
    emit selectedItemIdChanged();
    bump_caches_revision();
  }
  if (const auto* row = std::get_if<models::TreeItem::NoteRow>(&node.item.value)) {
    if (callbacks_.on_select_note) callbacks_.on_select_note(row->note);
  } else if (node.item.is_directory()) {
    open_or_close(node);
  }
}

// Climbs from the item's parent to the root by way of the cached items, and opens the folders it
// passed only after arriving there, so a false answer leaves expanded_ as it was. Example: for a
// note in B, with B in A and A in the root, it collects B and A and opens both.
bool NoteTreeController::open_folders_leading_to(const std::string& node_id) {
  if (!root_ || items_.empty()) return false;
  const auto item = std::ranges::find_if(items_, [&](const models::TreeItem& each) {
    return (each.is_note() || each.is_directory()) && each.id() == node_id;
  });
  if (item == items_.end()) return false;
  std::unordered_map<std::string, std::string> parent_of;
  for (const auto& each : items_) {
    if (!each.is_directory()) continue;
    if (auto parent = each.parent_directory_id()) parent_of.emplace(each.id(), std::move(*parent));
  }
  std::vector<std::string> folders;
  std::optional<std::string> at = item->parent_directory_id();
  // Up to the root; a loop of parents leads nowhere.
  while (at && *at != root_->id) {
    if (std::ranges::find(folders, *at) != folders.end()) return false;
    folders.push_back(*at);
    const auto parent = parent_of.find(*at);
    if (parent == parent_of.end()) return false;
    at = parent->second;
  }
  if (!at) return false;
  for (auto& folder : folders) expanded_.insert(std::move(folder));
  nodes_ = build_tree(items_, root_->id, expanded_, order_);
  update_flattened_rows();
  bump_caches_revision();
  return true;
}

// Moves the mark only: unlike select_node it neither hands the note to the owner nor opens a
// folder. No value clears the selection.
void NoteTreeController::show_selected(const std::optional<std::string>& node_id) {
  if (selected_ == node_id) return;
  selected_ = node_id;
  emit selectedItemIdChanged();
  bump_caches_revision();
}

// The keyboard.

namespace {

// Null for a row that holds something other than a node; the keyboard functions pass over such
// rows.
const TreeNode* node_of(const TreeRow& row) { return std::get_if<TreeNode>(&row.value); }

}  // namespace

void NoteTreeController::mark_selected(const std::string& node_id) { show_selected(node_id); }

// -1 also when something is selected but has no row now, for example inside a closed folder or
// hidden by the filter or the search.
int NoteTreeController::selectedRowIndex() const {
  if (!selected_) return -1;
  const auto& rows = flattened_rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (const TreeNode* node = node_of(rows[i]); node != nullptr && node->id == *selected_) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void NoteTreeController::step_selection(int step) {
  const int from = selectedRowIndex();
  if (from < 0) {
    select_from_end(step);
    return;
  }
  // Example: from row 3 with step -1 the search starts at row 2 and goes on upwards until it meets
  // a node. At the first or last node nothing is found and the selection stays.
  mark_first_node(from + step, step);
}

// Going down starts at the top row, going up at the bottom one. With no rows the start is -1 or 0,
// both out of range, and nothing is marked.
void NoteTreeController::select_from_end(int step) {
  mark_first_node(step > 0 ? 0 : static_cast<int>(flattened_rows().size()) - 1, step);
}

// `step` is the direction as well as the distance and must not be 0, or the loop would stay on a
// row without a node.
void NoteTreeController::mark_first_node(int at, int step) {
  const auto& rows = flattened_rows();
  const int count = static_cast<int>(rows.size());
  for (; at >= 0 && at < count; at += step) {
    if (const TreeNode* node = node_of(rows[static_cast<std::size_t>(at)])) {
      mark_selected(node->id);
      return;
    }
  }
}

void NoteTreeController::collapseOrSelectParent() {
  const int at = selectedRowIndex();
  if (at < 0) return;
  const auto& rows = flattened_rows();
  // node_of cannot be null here, since selectedRowIndex answers only rows that hold a node. The
  // copy is needed because closing the folder replaces the rows.
  const TreeNode node = *node_of(rows[static_cast<std::size_t>(at)]);
  if (node.item.is_directory() && expanded_.contains(node.id)) {
    open_or_close(node);
    return;
  }
  // The folder a row is in is the nearest row above it one level up.
  for (int i = at - 1; i >= 0; --i) {
    const TreeNode* above = node_of(rows[static_cast<std::size_t>(i)]);
    // Rows at the same or a greater depth are siblings and what lies below them. From a2 in folder
    // A at depth 0, with a1 between them at depth 1, the loop passes a1 and marks A. For a row at
    // the top level it finds nothing.
    if (above != nullptr && above->depth < node.depth) {
      mark_selected(above->id);
      return;
    }
  }
}

void NoteTreeController::expandOrSelectFirstChild() {
  const int at = selectedRowIndex();
  if (at < 0) return;
  const auto& rows = flattened_rows();
  const TreeNode node = *node_of(rows[static_cast<std::size_t>(at)]);
  if (!node.item.is_directory()) return;
  // The first press opens the folder and leaves the selection on it; only a press on an open
  // folder goes on to the child.
  if (!expanded_.contains(node.id)) {
    open_or_close(node);
    return;
  }
  const auto next = static_cast<std::size_t>(at) + 1;
  if (next < rows.size()) {
    // In an open folder without children the next row is a sibling or lies further out, so its
    // depth is not greater and the selection stays.
    if (const TreeNode* child = node_of(rows[next]); child != nullptr && child->depth > node.depth) {
      mark_selected(child->id);
    }
  }
}

void NoteTreeController::openSelected() {
  // The row check also ensures that selected_ holds a value before it is read.
  if (selectedRowIndex() >= 0) select_node(*selected_);
}

void NoteTreeController::confirmDeleteSelected() {
  if (selectedRowIndex() < 0) return;
  const TreeNode* node = find_node(nodes_, *selected_);
  if (node == nullptr) return;
  if (const auto* row = std::get_if<models::TreeItem::NoteRow>(&node->item.value)) {
    confirm_delete(models::TreeItem::note(row->note));
  } else if (const auto folder = node->item.as_directory()) {
    confirm_delete(models::TreeItem::directory(*folder));
  }
}

// In-place updates.

models::Date NoteTreeController::now() const {
  // Rounds down to whole microseconds, so a stamp does not lie ahead of the clock.
  return std::chrono::floor<std::chrono::microseconds>(clock_->wall_now());
}

// Nodes and items get the same name and the same stamp, so a tree built again from the items
// agrees with the one shown now. confirm_rename calls this with the old name to undo a rename.
void NoteTreeController::rename_in_tree(const std::string& id, const std::string& name, RenameTransform transform) {
  const models::Date stamp = now();
  nodes_ = rename_in_nodes(nodes_, id, name, transform, stamp, order_);
  rename_in_items(items_, id, name, transform, stamp);
  update_flattened_rows();
}

// Answers the folder the note was in, which confirm_move needs to put it back. An empty answer
// means nothing was moved, and move_now takes that as the item being gone.
std::optional<std::string> NoteTreeController::move_note_in_cache(const std::string& id,
                                                                  const std::string& to_directory) {
  auto previous = move_note_in_items(items_, id, to_directory);
  if (previous) rebuild_tree_from_cache();
  return previous;
}

std::optional<std::string> NoteTreeController::move_directory_in_cache(const std::string& id,
                                                                       const std::string& to_parent) {
  auto previous = move_directory_in_items(items_, id, to_parent);
  if (previous) rebuild_tree_from_cache();
  return previous;
}

void NoteTreeController::rebuild_tree_from_cache() {
  // A move changes which notes belong to a folder, so the cached sibling lists no longer hold.
  sibling_notes_cache_.clear();
  if (!root_) return;
  nodes_ = build_tree(items_, root_->id, expanded_, order_);
  update_flattened_rows();
}

// Menu actions.

void NoteTreeController::request_sync_toggle(const models::Note& note) {
  sync_confirmation_note_ = note;
  // Decided when the alert is raised and then kept, so the text and the later call agree. An
  // unknown state counts as off, and the alert then offers to turn sync on.
  sync_confirmation_new_state_ = !note_sync_state(note.id).value_or(false);
  emit contextChanged();
  set_showing(TreeSheet::sync_confirmation, true);
}

// An owner's callback takes the place of the sheet altogether: neither the context note nor the
// flag changes in that case.
void NoteTreeController::show_note_sheet(const TreeOwnerCallbacks::NoteAction& owner, TreeSheet sheet,
                                         const models::Note& note) {
  if (owner) {
    owner(note);
    return;
  }
  context_note_ = note;
  // Sent before the flag goes up, so the new note can be read by the time the sheet is shown. The
  // other functions that raise a sheet keep the same order.
  emit contextChanged();
  set_showing(sheet, true);
}

void NoteTreeController::show_tag_picker(const models::Note& note) {
  show_note_sheet(callbacks_.on_manage_tags, TreeSheet::tag_picker, note);
}

void NoteTreeController::show_workspace_picker(const models::Note& note) {
  show_note_sheet(callbacks_.on_manage_workspaces, TreeSheet::workspace_picker, note);
}

void NoteTreeController::show_share_to_team(const models::Note& note) {
  show_note_sheet(callbacks_.on_share_to_team, TreeSheet::share_to_team, note);
}

void NoteTreeController::show_version_history(const models::Note& note) {
  show_note_sheet(callbacks_.on_view_version_history, TreeSheet::version_history, note);
}

void NoteTreeController::show_alias_editor(const models::Note& note) {
  // Made only when no owner callback takes over, and before the flag goes up, so the sheet's
  // object exists when showingChanged is sent.
  if (!callbacks_.on_edit_alias) make_alias_sheet(note);
  show_note_sheet(callbacks_.on_edit_alias, TreeSheet::alias, note);
}

void NoteTreeController::view_info(const models::Note& note) {
  if (callbacks_.on_view_info) callbacks_.on_view_info(note);
}

void NoteTreeController::start_rename(const models::TreeItem& item) {
  context_item_ = item;
  // Comes before the flag, as the sheet reads this object. For an item that is neither a note nor
  // a folder it only removes the former one.
  make_rename_sheet(item);
  if (auto note = item.as_note()) {
    context_note_ = std::move(note);
    emit contextChanged();
    set_showing(TreeSheet::note_rename, true);
  } else if (auto folder = item.as_directory()) {
    context_directory_ = std::move(folder);
    emit contextChanged();
    set_showing(TreeSheet::directory_rename, true);
  } else {
    emit contextChanged();
  }
}

void NoteTreeController::start_move(const models::TreeItem& item) {
  context_item_ = item;
  move_item_ = item;
  // The folder list is kept between moves and made again only after a commit has cleared it.
  if (cached_all_directories_.empty()) {
    // From every cached folder, not only the levels opened so far.
    cached_all_directories_ = folders_by_name(items_, root_ ? std::string_view(root_->id) : std::string_view(), order_);
  }
  // A named string, because the view passed below has to stay good during the call. For a note no
  // id is passed, as only a folder can be its own destination.
  const std::string moved = item.is_directory() ? item.id() : std::string();
  move_directories_ = move_destinations(cached_all_directories_, root_,
                                        item.is_directory() ? std::optional<std::string_view>(moved) : std::nullopt);
  emit contextChanged();
  set_showing(TreeSheet::move, true);
}

void NoteTreeController::confirm_delete(const models::TreeItem& item) {
  context_item_ = item;
  // The alert acts on this item, whatever a later menu action records.
  delete_item_ = item;
  emit contextChanged();
  emit deleteAlertChanged();
  set_showing(TreeSheet::delete_confirmation, true);
}

// Without a folder the item goes into the root. Before a root is known the folder stays unset;
// can_create_item is then false and create_item_hint asks the user to wait.
void NoteTreeController::prepare_create(TreeSheet sheet, std::optional<std::string> folder_id) {
  if (!folder_id && root_) folder_id = root_->id;
  context_directory_id_ = std::move(folder_id);
  emit contextChanged();
  set_new_item_name(QString());
  set_showing(sheet, true);
}

void NoteTreeController::prepare_create_note(std::optional<std::string> folder_id) {
  prepare_create(TreeSheet::create_note, std::move(folder_id));
}

void NoteTreeController::prepare_create_folder(std::optional<std::string> folder_id) {
  prepare_create(TreeSheet::create_directory, std::move(folder_id));
}

void NoteTreeController::prepareCreateNote(const QString& folder_id) {
  // An empty text stands for no folder given, and prepare_create then picks the root.
  prepare_create_note(folder_id.isEmpty() ? std::nullopt : std::optional(folder_id.toStdString()));
}

void NoteTreeController::prepareCreateFolder(const QString& folder_id) {
  prepare_create_folder(folder_id.isEmpty() ? std::nullopt : std::optional(folder_id.toStdString()));
}

bool NoteTreeController::noteMenuAction(const QString& note_id, const QString& action, bool currently_enabled) {
  const auto chosen = sheets::note_menu_action_named(action.toStdString(), currently_enabled);
  // A copy of the note, which the actions need because some of them change the nodes it was found
  // in. An unknown action or a note that is gone answers false before anything has happened.
  const auto note = shown_note(note_id.toStdString());
  if (!chosen || !note) return false;
  using Kind = sheets::NoteMenuAction::Kind;
  switch (chosen->kind) {
    case Kind::TogglePin:
      toggle_pin(*note);
      break;
    case Kind::ToggleSync:
      request_sync_toggle(*note);
      break;
    case Kind::Tags:
      show_tag_picker(*note);
      break;
    case Kind::Workspaces:
      show_workspace_picker(*note);
      break;
    case Kind::ShareToTeam:
      show_share_to_team(*note);
      break;
    case Kind::VersionHistory:
      show_version_history(*note);
      break;
    case Kind::Info:
      view_info(*note);
      break;
    case Kind::Rename:
      start_rename(models::TreeItem::note(*note));
      break;
    case Kind::EditAlias:
      show_alias_editor(*note);
      break;
    case Kind::MoveTo:
      start_move(models::TreeItem::note(*note));
      break;
    case Kind::Delete:
      confirm_delete(models::TreeItem::note(*note));
      break;
  }
  return true;
}

bool NoteTreeController::folderMenuAction(const QString& folder_id, const QString& action) {
  const auto folder = shown_folder(folder_id.toStdString());
  if (!folder) return false;
  if (action == QStringLiteral("newNote")) {
    prepare_create_note(folder->id);
  } else if (action == QStringLiteral("newFolder")) {
    prepare_create_folder(folder->id);
  } else if (action == QStringLiteral("rename")) {
    start_rename(models::TreeItem::directory(*folder));
  } else if (action == QStringLiteral("moveTo")) {
    start_move(models::TreeItem::directory(*folder));
  } else if (action == QStringLiteral("delete")) {
    confirm_delete(models::TreeItem::directory(*folder));
  } else {
    return false;
  }
  return true;
}

std::optional<models::Note> NoteTreeController::shown_note(const std::string& note_id) const {
  // The nodes come first because after show_initial_tree they hold notes while items_ is still
  // empty. The items come next because a note found by a search may lie in a folder whose children
  // have no nodes yet.
  if (const models::Note* note = find_note_in(nodes_, note_id)) return *note;
  for (const auto& item : items_) {
    if (const auto* row = std::get_if<models::TreeItem::NoteRow>(&item.value); row && row->note.id == note_id) {
      return row->note;
    }
  }
  return std::nullopt;
}

// Looks in the nodes and then in the items, for the same reasons as shown_note, and answers a copy
// as well.
std::optional<models::Directory> NoteTreeController::shown_folder(const std::string& folder_id) const {
  if (const TreeNode* node = find_folder_node(nodes_, folder_id)) return node->item.as_directory();
  for (const auto& item : items_) {
    if (const auto* row = std::get_if<models::TreeItem::DirectoryRow>(&item.value);
        row && row->directory.id == folder_id) {
      return row->directory;
    }
  }
  return std::nullopt;
}

// The alias case leaves the switch and uses the return at the end, so that each path returns a
// flag. A new kind of sheet needs its own case here, or it would share the alias sheet's flag.
bool& NoteTreeController::showing_flag(TreeSheet sheet) {
  switch (sheet) {
    case TreeSheet::create_note:
      return showing_create_note_;
    case TreeSheet::create_directory:
      return showing_create_directory_;
    case TreeSheet::note_rename:
      return showing_note_rename_sheet_;
    case TreeSheet::directory_rename:
      return showing_directory_rename_sheet_;
    case TreeSheet::delete_confirmation:
      return showing_delete_confirmation_;
    case TreeSheet::sync_confirmation:
      return showing_sync_confirmation_;
    case TreeSheet::move:
      return showing_move_sheet_;
    case TreeSheet::tag_picker:
      return showing_tag_picker_;
    case TreeSheet::workspace_picker:
      return showing_workspace_picker_;
    case TreeSheet::version_history:
      return showing_version_history_;
    case TreeSheet::share_to_team:
      return showing_share_to_team_;
    case TreeSheet::alias:
      break;
  }
  return showing_alias_sheet_;
}

// The cast only borrows the switch above; the flag is read and not changed.
bool NoteTreeController::showing(TreeSheet sheet) const {
  return const_cast<NoteTreeController*>(this)->showing_flag(sheet);
}

void NoteTreeController::set_showing(TreeSheet sheet, bool shown) {
  bool& flag = showing_flag(sheet);
  if (flag == shown) return;
  flag = shown;
  // One signal serves all the sheets, so a listener has to read the flags to see which one
  // changed. drop_closed_sheets runs from here and therefore needs the new value to be stored
  // already.
  emit showingChanged();
}

void NoteTreeController::set_new_item_name(const QString& name) {
  if (name == new_item_name_) return;
  new_item_name_ = name;
  emit newItemNameChanged();
}

// What QML reads.

QVariant NoteTreeController::noteFields(const QString& note_id) const {
  const auto note = shown_note(note_id.toStdString());
  // An invalid QVariant reaches QML as undefined, which is how a missing note is told from one
  // with empty fields.
  return note ? QVariant(tree_note_fields(*note)) : QVariant();
}

QVariant NoteTreeController::folderFields(const QString& folder_id) const {
  const auto folder = shown_folder(folder_id.toStdString());
  return folder ? QVariant(directory_row_fields(*folder)) : QVariant();
}

QVariantList NoteTreeController::noteTags(const QString& note_id) const {
  return tag_row_fields(note_tags(note_id.toStdString()));
}

QVariant NoteTreeController::filenamePreference(const QString& note_id) const {
  const auto found = filename_prefs_.find(note_id.toStdString());
  return found == filename_prefs_.end() ? QVariant() : QVariant(found->second);
}

QVariant NoteTreeController::noteSyncState(const QString& note_id) const {
  const auto state = note_sync_state(note_id.toStdString());
  // Undefined in QML means not known yet, as opposed to false.
  return state ? QVariant(*state) : QVariant();
}

void NoteTreeController::clearWorkspaceFilter() { set_active_filter(NoteFilter{std::nullopt, filter_.tag}); }

void NoteTreeController::clearTagFilter() { set_active_filter(NoteFilter{filter_.workspace, std::nullopt}); }

QVariant NoteTreeController::filter_workspace() const {
  if (!filter_.workspace) return {};
  const auto& workspace = *filter_.workspace;
  QVariantMap chip{{QStringLiteral("id"), QString::fromStdString(workspace.id)},
                   {QStringLiteral("name"), QString::fromStdString(workspace.name)},
                   {QStringLiteral("isShared"), workspace.is_shared},
                   {QStringLiteral("icon"), kit::qt_text(workspace.system_icon())}};
  // Without a colour the key is left out, so QML reads undefined and not an empty text.
  if (workspace.color) chip.insert(QStringLiteral("color"), QString::fromStdString(*workspace.color));
  return chip;
}

QVariant NoteTreeController::filter_tag() const {
  if (!filter_.tag) return {};
  const auto& tag = *filter_.tag;
  // Uses the same keys as filter_workspace, so both chips can be read alike; a tag is not shared
  // and has a fixed icon.
  QVariantMap chip{{QStringLiteral("id"), QString::fromStdString(tag.id)},
                   {QStringLiteral("name"), QString::fromStdString(tag.name)},
                   {QStringLiteral("isShared"), false},
                   {QStringLiteral("icon"), QStringLiteral("tag.fill")}};
  if (tag.color) chip.insert(QStringLiteral("color"), QString::fromStdString(*tag.color));
  return chip;
}

// The order of the checks decides. An error comes before a list that is still there. With no nodes
// it is "blank" while the first load runs and "empty" once a root is known or that load has ended.
// "noMatches" needs a search text: a filter alone that leaves no rows still answers "list".
QString NoteTreeController::content() const {
  if (error_) return QStringLiteral("error");
  if (nodes_.empty()) return (root_ || !initial_loading_) ? QStringLiteral("empty") : QStringLiteral("blank");
  if (!search_text_.isEmpty() && model_.rowCount() == 0) return QStringLiteral("noMatches");
  return QStringLiteral("list");
}

// Run after changes to what content() reads, it compares with the last answer, so that many small
// changes send a signal only when the kind of content really differs.
void NoteTreeController::notice_content() {
  QString now_shown = content();
  if (now_shown == shown_content_) return;
  shown_content_ = std::move(now_shown);
  emit contentChanged();
}

// The number itself means nothing. A QML binding that reads it is evaluated again when it changes,
// and so are the function calls in that binding.
void NoteTreeController::bump_caches_revision() {
  ++caches_revision_;
  emit cachesRevisionChanged();
}

QVariant NoteTreeController::context_item_value() const {
  if (!context_item_) return {};
  QVariantMap fields;
  if (const auto note = context_item_->as_note()) fields = tree_note_fields(*note);
  if (const auto folder = context_item_->as_directory()) fields = directory_row_fields(*folder);
  // Looked up by the variant's index, so the names have to stand in the order of its alternatives.
  const auto kind = models::TreeItem::case_names[context_item_->value.index()];
  return QVariantMap{{QStringLiteral("id"), QString::fromStdString(context_item_->id())},
                     {QStringLiteral("kind"), kit::qt_text(kind)},
                     {QStringLiteral("fields"), fields}};
}

QVariant NoteTreeController::context_note_value() const {
  return context_note_ ? QVariant(tree_note_fields(*context_note_)) : QVariant();
}

QVariant NoteTreeController::context_directory_value() const {
  return context_directory_ ? QVariant(directory_row_fields(*context_directory_)) : QVariant();
}

QVariant NoteTreeController::context_directory_id_value() const {
  return context_directory_id_ ? QVariant(QString::fromStdString(*context_directory_id_)) : QVariant();
}

QVariant NoteTreeController::sync_confirmation_note_value() const {
  return sync_confirmation_note_ ? QVariant(tree_note_fields(*sync_confirmation_note_)) : QVariant();
}

QVariantList NoteTreeController::move_directories_value() const {
  QVariantList folders;
  folders.reserve(static_cast<qsizetype>(move_directories_.size()));
  for (const auto& folder : move_directories_) {
    QVariantMap fields = directory_row_fields(folder);
    // The path is put together from the cached folder list, which start_move fills before it
    // announces the new destinations.
    fields.insert(QStringLiteral("path"), QString::fromStdString(folder_path(folder, cached_all_directories_)));
    folders.append(fields);
  }
  return folders;
}

// The item actions.

namespace {

constexpr std::string_view gone_item_message = "This item is no longer in the notebook";
constexpr std::string_view no_folder_yet_message = "Please wait for notes to load";

std::string action_failure_text(const models::MarblewickError& error) {
  return std::string(kit::UserFriendlyError::message(error));
}

// The first note or folder with `id` among the cached items.
const models::TreeItem* cached_tree_item(const std::vector<models::TreeItem>& items, std::string_view id) {
  for (const auto& item : items) {
    if ((item.is_note() || item.is_directory()) && item.id() == id) return &item;
  }
  return nullptr;
}

}  // namespace

// The outcome is stored first because resume() runs the waiting coroutine right away, and that
// reads it. The waiter is taken out beforehand, so a second call would not resume it again. With
// nobody waiting yet the outcome is only stored.
void NoteTreeController::PendingSave::finish(state::ProviderResult<void> outcome) {
  result = std::move(outcome);
  if (auto resumed = std::exchange(waiter, nullptr)) resumed.resume();
}

// Renames.

void NoteTreeController::make_rename_sheet(const models::TreeItem& item) {
  if (rename_sheet_) rename_sheet_->deleteLater();
  rename_sheet_ = nullptr;
  const QPointer<NoteTreeController> self(this);
  if (auto note = item.as_note()) {
    // The id and the old name are those from when the sheet was opened; the old name is what a
    // failed rename goes back to.
    auto save = [self, id = note->id, old_name = note->name](std::string name) {
      return save_rename(self, false, id, old_name, std::move(name));
    };
    // The controller is the sheet's parent, so a sheet still open is deleted with it. The
    // callbacks go through `self` all the same, because a save under way may end later than that.
    rename_sheet_ = new sheets::RenameSheetController(
        *note, std::move(save),
        [self] {
          if (self) self->set_showing(TreeSheet::note_rename, false);
        },
        this);
  } else if (auto folder = item.as_directory()) {
    auto save = [self, id = folder->id, old_name = folder->name](std::string name) {
      return save_rename(self, true, id, old_name, std::move(name));
    };
    rename_sheet_ = new sheets::RenameSheetController(
        *folder, std::move(save),
        [self] {
          if (self) self->set_showing(TreeSheet::directory_rename, false);
        },
        this);
  }
  emit renameSheetChanged();
}

// Runs for the sheet while the call itself waits in the queue: this part renames the shown tree,
// queues confirm_rename and then waits on `pending` until that has finished it. Both sides share
// ownership of `pending`, so it lasts as long as either needs it.
QCoro::Task<state::ProviderResult<void>> NoteTreeController::save_rename(QPointer<NoteTreeController> self,
                                                                         bool is_folder, std::string id,
                                                                         std::string old_name, std::string new_name) {
  if (!self) co_return std::unexpected(models::MarblewickError{models::MarblewickErrorKind::internal, "closed"});
  // Shown at once; the notebook confirms in turn.
  self->rename_in_tree(id, new_name, is_folder ? &rename_folder_node : &rename_note_node);
  // Taken after the tree has the new name, so that confirm_rename sees only what others changed
  // later.
  const std::uint64_t mark = self->mark_tree_changed();
  auto pending = std::make_shared<PendingSave>();
  self->enqueue_mutation([self, notes = &self->providers_.notes, is_folder, id, old_name, new_name, mark, pending] {
    return confirm_rename(self, notes, is_folder, id, old_name, new_name, mark, pending);
  });
  // Holds a plain pointer, which stays good because the shared pointer above lives in this
  // coroutine until it returns.
  PendingSaveAwaiter done{pending.get()};
  auto outcome = co_await done;
  co_return outcome;
}

QCoro::Task<void> NoteTreeController::confirm_rename(QPointer<NoteTreeController> self, state::NoteDataProvider* notes,
                                                     bool is_folder, std::string id, std::string old_name,
                                                     std::string new_name, std::uint64_t mark,
                                                     std::shared_ptr<PendingSave> pending) {
  // Starts out as success, so the folder branch has only a failure to write down.
  state::ProviderResult<void> outcome;
  if (is_folder) {
    // Awaited without bound, unlike most calls here: `pending` has to be finished even when the
    // controller is gone, or the sheet's save would wait on. That is why `self` is checked further
    // down.
    auto renamed = co_await notes->rename_directory(id, new_name);
    if (!renamed) outcome = std::unexpected(renamed.error());
  } else {
    outcome = co_await notes->rename_note(id, new_name);
  }
  if (self && !outcome) {
    // The sheet shows the failure; the tree goes back to the old name, or
    // loads again when something else changed it since.
    if (self->tree_changed_since(mark)) {
      self->reload_after_mutations();
    } else {
      self->rename_in_tree(id, old_name, is_folder ? &rename_folder_node : &rename_note_node);
    }
  }
  // Comes last, so the tree is back at the old name, or its reload is arranged, before the sheet
  // hears of the failure.
  pending->finish(std::move(outcome));
}

// The alias.

void NoteTreeController::make_alias_sheet(const models::Note& note) {
  if (alias_sheet_) alias_sheet_->deleteLater();
  const QPointer<NoteTreeController> self(this);
  auto save = [self, id = note.id](std::optional<std::string> alias, bool show_filename) {
    return save_alias(self, id, std::move(alias), show_filename);
  };
  alias_sheet_ = new sheets::NoteAliasSheet(
      note, *preferences_, std::move(save),
      [self] {
        if (self) self->set_showing(TreeSheet::alias, false);
      },
      this);
  emit aliasSheetChanged();
}

// Unlike a rename, this changes nothing in the tree beforehand: the new alias shows up with the
// load that confirm_alias starts.
QCoro::Task<state::ProviderResult<void>> NoteTreeController::save_alias(QPointer<NoteTreeController> self,
                                                                        std::string note_id,
                                                                        std::optional<std::string> alias,
                                                                        bool show_filename) {
  if (!self) co_return std::unexpected(models::MarblewickError{models::MarblewickErrorKind::internal, "closed"});
  auto pending = std::make_shared<PendingSave>();
  self->enqueue_mutation([self, notes = &self->providers_.notes, note_id, alias, show_filename, pending] {
    return confirm_alias(self, notes, note_id, alias, show_filename, pending);
  });
  PendingSaveAwaiter done{pending.get()};
  auto outcome = co_await done;
  co_return outcome;
}

QCoro::Task<void> NoteTreeController::confirm_alias(QPointer<NoteTreeController> self, state::NoteDataProvider* notes,
                                                    std::string note_id, std::optional<std::string> alias,
                                                    bool show_filename, std::shared_ptr<PendingSave> pending) {
  auto saved = co_await notes->set_note_alias(note_id, alias);
  if (self && saved) {
    // Stored before the load, because commit asks show_filename_ about each note with an alias.
    self->preferences_->set_show_filename(show_filename, QString::fromStdString(note_id));
    co_await self->load_tree();
  }
  // Waits for the load, so that the tree has been loaded again by the time the sheet learns of its
  // success. It touches only `pending`, which this coroutine owns a share of, so it also works if
  // the controller went away during the load.
  pending->finish(std::move(saved));
}

// Runs on each showingChanged. Both rename flags have to be down before the rename sheet goes,
// since notes and folders share that one object.
void NoteTreeController::drop_closed_sheets() {
  if (rename_sheet_ && !showing_note_rename_sheet_ && !showing_directory_rename_sheet_) {
    // Not a plain delete: the sheet's own closing callback leads here through set_showing, so the
    // sheet may still be running on the stack.
    rename_sheet_->deleteLater();
    rename_sheet_ = nullptr;
    emit renameSheetChanged();
  }
  if (alias_sheet_ && !showing_alias_sheet_) {
    alias_sheet_->deleteLater();
    alias_sheet_ = nullptr;
    emit aliasSheetChanged();
  }
}

// Create.

bool NoteTreeController::can_create_item() const {
  // While false because of a missing folder, create_item_hint gives the reason; a blank name or a
  // call under way has no hint.
  return !is_creating_item_ && context_directory_id_.has_value() && !is_blank_name(new_item_name_.toStdString());
}

QString NoteTreeController::create_item_hint() const {
  return context_directory_id_ ? QString() : kit::qt_text(no_folder_yet_message);
}

void NoteTreeController::set_creating_item(bool creating) {
  if (creating == is_creating_item_) return;
  is_creating_item_ = creating;
  emit createItemChanged();
}

void NoteTreeController::set_create_item_error(std::optional<std::string> message) {
  if (message == create_item_error_) return;
  create_item_error_ = std::move(message);
  emit createItemChanged();
}

void NoteTreeController::resetCreateForm() {
  set_new_item_name(QString());
  set_create_item_error(std::nullopt);
  set_creating_item(false);
}

void NoteTreeController::dismissCreateSheet() {
  set_showing(TreeSheet::create_note, false);
  set_showing(TreeSheet::create_directory, false);
  resetCreateForm();
}

void NoteTreeController::createItem() {
  if (is_creating_item_) return;
  // The sheet that is up decides what is made, and with neither up nothing happens.
  const bool is_folder = showing_create_directory_;
  if (!is_folder && !showing_create_note_) return;
  // The folder can be missing when the sheet was opened before the root was known, as
  // prepare_create does not wait for it.
  if (!context_directory_id_) {
    set_create_item_error(std::string(no_folder_yet_message));
    return;
  }
  const std::string typed = new_item_name_.toStdString();
  if (is_blank_name(typed)) return;
  auto name = is_folder ? folder_name(typed) : note_file_name(typed);
  if (!name) {
    set_create_item_error(name.error().payload);
    return;
  }
  // Raised before the step is queued, because the queue may start it at once. A second click then
  // stops at the first check, even while the step waits behind others, so the item is not made
  // twice.
  set_creating_item(true);
  set_create_item_error(std::nullopt);
  // The folder and the name are copied into the step, so later changes to the form or the context
  // do not reach it.
  enqueue_mutation([self = QPointer<NoteTreeController>(this), notes = &providers_.notes, is_folder,
                    folder_id = *context_directory_id_,
                    made_name = std::move(*name)] { return run_create(self, notes, is_folder, folder_id, made_name); });
}

QCoro::Task<void> NoteTreeController::run_create(QPointer<NoteTreeController> self, state::NoteDataProvider* notes,
                                                 bool is_folder, std::string folder_id, std::string name) {
  std::optional<models::MarblewickError> failure;
  std::optional<models::Note> made_note;
  if (is_folder) {
    auto made = co_await bound(self, notes->create_directory(folder_id, name));
    if (!made) failure = made.error();
  } else {
    auto made = co_await bound(self, notes->create_note(folder_id, name, std::string()));
    if (made) {
      made_note = std::move(*made);
    } else {
      failure = made.error();
    }
  }
  if (failure) {
    // The sheet stays open with the name, to be put right.
    self->set_create_item_error(action_failure_text(*failure));
    self->set_creating_item(false);
    co_return;
  }
  if (made_note) {
    // Selected before the load, so the new note is marked as soon as its row appears. A new folder
    // leaves the selection as it was.
    self->selected_ = made_note->id;
    emit self->selectedItemIdChanged();
    self->bump_caches_revision();
    if (self->callbacks_.on_select_note) self->callbacks_.on_select_note(*made_note);
    // The owner's callback runs foreign code that may have destroyed the controller, so `self` is
    // looked at once more.
    if (!self) co_return;
  }
  self->dismissCreateSheet();
  co_await self->load_tree();
}

// Delete.

QString NoteTreeController::delete_alert_title() const {
  // This and the two texts below are worked out from delete_item_ at each reading, so
  // confirm_delete has to store the item before it emits deleteAlertChanged.
  return QString::fromStdString(delete_alert_texts(delete_item_).title);
}

QString NoteTreeController::delete_alert_message() const {
  return QString::fromStdString(delete_alert_texts(delete_item_).message);
}

QString NoteTreeController::delete_button_text() const {
  return QString::fromStdString(delete_alert_texts(delete_item_).button);
}

void NoteTreeController::confirmDelete() {
  set_showing(TreeSheet::delete_confirmation, false);
  if (!delete_item_) return;
  // The step takes a copy of the item, so an alert opened for something else while it waits does
  // not change what is deleted.
  enqueue_mutation([self = QPointer<NoteTreeController>(this), notes = &providers_.notes, item = *delete_item_] {
    return run_delete(self, notes, item);
  });
}

void NoteTreeController::cancelDelete() { set_showing(TreeSheet::delete_confirmation, false); }

QCoro::Task<void> NoteTreeController::run_delete(QPointer<NoteTreeController> self, state::NoteDataProvider* notes,
                                                 models::TreeItem item) {
  // Starts out as success: for an item that is neither a note nor a folder nothing is called, and
  // only the load follows.
  state::ProviderResult<void> deleted;
  if (item.is_note()) {
    deleted = co_await notes->delete_note(item.id());
  } else if (item.is_directory()) {
    deleted = co_await notes->delete_directory(item.id());
  }
  // The calls above are awaited without bound, so the check is made by hand here.
  if (!self) co_return;
  if (!deleted) {
    // Nothing was taken out of the tree, so nothing is put back.
    self->set_error_text(action_failure_text(deleted.error()));
    co_return;
  }
  co_await self->load_tree();
}

// Sync.

QString NoteTreeController::sync_alert_title() const {
  return QString::fromStdString(sync_alert_texts(sync_confirmation_note_, sync_confirmation_new_state_).title);
}

QString NoteTreeController::sync_alert_message() const {
  return QString::fromStdString(sync_alert_texts(sync_confirmation_note_, sync_confirmation_new_state_).message);
}

QString NoteTreeController::sync_button_text() const {
  return QString::fromStdString(sync_alert_texts(sync_confirmation_note_, sync_confirmation_new_state_).button);
}

void NoteTreeController::confirmSyncChange() {
  set_showing(TreeSheet::sync_confirmation, false);
  if (!sync_confirmation_note_) return;
  // The state the alert showed, not a toggle of whatever the notebook
  // holds by the time the call runs.
  enqueue_mutation([self = QPointer<NoteTreeController>(this), notes = &providers_.notes,
                    note_id = sync_confirmation_note_->id,
                    enabled = sync_confirmation_new_state_] { return run_sync_change(self, notes, note_id, enabled); });
}

void NoteTreeController::cancelSyncChange() {
  set_showing(TreeSheet::sync_confirmation, false);
  // Cleared at once on cancelling. After a confirmation the note stays until run_sync_change has
  // its answer.
  sync_confirmation_note_.reset();
  emit contextChanged();
}

QCoro::Task<void> NoteTreeController::run_sync_change(QPointer<NoteTreeController> self, state::NoteDataProvider* notes,
                                                      std::string note_id, bool enabled) {
  auto answered = co_await bound(self, notes->set_note_sync(note_id, enabled));
  if (answered) {
    // Keeps the state the notebook answered, which need not be the one asked for.
    self->set_note_sync_state(note_id, *answered);
  } else {
    self->set_error_text(action_failure_text(answered.error()));
  }
  // A newer alert, for this note or another, keeps its own.
  if (self->sync_confirmation_note_ && self->sync_confirmation_note_->id == note_id &&
      !self->showing_sync_confirmation_) {
    self->sync_confirmation_note_.reset();
    emit self->contextChanged();
  }
}

// Moves.

void NoteTreeController::set_drop_error(std::optional<std::string> message) {
  // Kept apart from error_, which content() puts in front of the list: a message here leaves the
  // tree in view.
  if (message == drop_error_) return;
  drop_error_ = std::move(message);
  emit dropErrorChanged();
}

void NoteTreeController::dismissDropError() { set_drop_error(std::nullopt); }

// Used when the cached items do not hold the item to be moved. The load brings the tree back in
// line with the notebook.
void NoteTreeController::item_missing() {
  set_drop_error(std::string(gone_item_message));
  reload_after_mutations();
}

void NoteTreeController::moveItemTo(const QString& folder_id) { move_item_to(folder_id.toStdString()); }

void NoteTreeController::move_item_to(const std::string& folder_id) {
  set_showing(TreeSheet::move, false);
  if (!move_item_) return;
  const models::TreeItem item = *move_item_;
  if (item.is_note()) {
    move_now(false, item.id(), folder_id, false, FailureChannel::tree_error);
  } else if (item.is_directory()) {
    // Asked before anything is changed, so a refused move leaves both the tree and the notebook as
    // they were.
    if (auto refused = folder_move_refusal(item.id(), folder_id, items_)) {
      set_drop_error(std::move(*refused));
      return;
    }
    move_now(true, item.id(), folder_id, false, FailureChannel::tree_error);
  }
}

// Moves the item in the cached items first, which redraws the tree, and queues the notebook's call
// after that. `channel` decides where a later failure is shown: in the drop alert or in the tree's
// error.
void NoteTreeController::move_now(bool is_folder, const std::string& id, const std::string& to, bool expand,
                                  FailureChannel channel) {
  auto previous = is_folder ? move_directory_in_cache(id, to) : move_note_in_cache(id, to);
  if (!previous) {
    item_missing();
    return;
  }
  // The move has already rebuilt the tree once, with the target still closed, so opening it takes
  // a second build.
  if (expand && !expanded_.contains(to)) {
    expanded_.insert(to);
    rebuild_tree_from_cache();
    bump_caches_revision();
  }
  const std::uint64_t mark = mark_tree_changed();
  // `from` is the folder the item came out of; confirm_move puts the item back there if the call
  // fails.
  enqueue_mutation([self = QPointer<NoteTreeController>(this), notes = &providers_.notes, is_folder, id, to,
                    from = std::move(*previous), mark,
                    channel] { return confirm_move(self, notes, is_folder, id, to, from, mark, channel); });
}

QCoro::Task<void> NoteTreeController::confirm_move(QPointer<NoteTreeController> self, state::NoteDataProvider* notes,
                                                   bool is_folder, std::string id, std::string to, std::string previous,
                                                   std::uint64_t mark, FailureChannel channel) {
  state::ProviderResult<void> moved;
  if (is_folder) {
    moved = co_await bound(self, notes->move_directory(id, to));
  } else {
    moved = co_await bound(self, notes->move_note(id, to));
  }
  if (moved) {
    co_await self->load_tree();
    co_return;
  }
  std::string message = action_failure_text(moved.error());
  if (self->tree_changed_since(mark)) {
    // Moving it back by hand could undo what changed since; the notebook
    // says where it is.
    if (channel == FailureChannel::drop_alert) {
      // load_tree clears only the tree's error, so the drop message can be set right away. The
      // message for the other channel has to travel with the reload, or the load would wipe it.
      self->set_drop_error(std::move(message));
      self->reload_after_mutations();
    } else {
      self->reload_after_mutations(std::move(message));
    }
    co_return;
  }
  if (is_folder) {
    // The same cached move in the other direction, with the tree built again from the items.
    self->move_directory_in_cache(id, previous);
  } else {
    self->move_note_in_cache(id, previous);
  }
  if (channel == FailureChannel::drop_alert) {
    self->set_drop_error(std::move(message));
  } else {
    self->set_error_text(message);
  }
}

// Drag and drop.

void NoteTreeController::dragStarted(const QString& node_id) { dragged_ = node_id.toStdString(); }

// A drag that ends without a drop here leaves nothing for a later drop to use.
void NoteTreeController::dragEnded() { dragged_.reset(); }

void NoteTreeController::set_drop_target(std::optional<std::string> row_id) {
  if (row_id == drop_target_) return;
  drop_target_ = std::move(row_id);
  emit dropTargetIdChanged();
}

void NoteTreeController::dropEntered(const QString& row_id) { set_drop_target(row_id.toStdString()); }

void NoteTreeController::dropExited(const QString& row_id) {
  // A row may report the leave after the next row has reported the enter. If b was entered before
  // a is left, the target is b by then and stays.
  if (drop_target_ == row_id.toStdString()) set_drop_target(std::nullopt);
}

bool NoteTreeController::canDrag(const QString& node_id) const {
  const std::string id = node_id.toStdString();
  // A pinned note cannot be dragged, while a folder can. An id that belongs to neither answers
  // false.
  if (const auto note = shown_note(id)) return !note->is_pinned;
  return shown_folder(id).has_value();
}

bool NoteTreeController::performDrop(const QString& text, const QString& row_id) {
  set_drop_target(std::nullopt);
  // Reads dragged_, so the decision has to be made before the drag is cleared below.
  const DropDecision decision = decide_drop(text.toStdString(), row_id.toStdString(), items_, dragged_);
  // Whatever the drop does, the drag is over.
  dragged_.reset();
  switch (decision.kind) {
    case DropKind::ignore:
      return false;
    case DropKind::refuse:
      set_drop_error(decision.message);
      break;
    case DropKind::move_note_to_folder:
      move_now(false, decision.node_id, decision.target_id, decision.expand_target, FailureChannel::drop_alert);
      break;
    case DropKind::move_folder_to_folder:
      move_now(true, decision.node_id, decision.target_id, decision.expand_target, FailureChannel::drop_alert);
      break;
    case DropKind::reorder_note:
      reorder_by_drop(decision.node_id, decision.target_id, decision.folder_id);
      break;
  }
  // True means the drop was dealt with, which includes a refusal shown to the user and a move that
  // found its item gone.
  return true;
}

// The lists are made on first use and kept per folder until a load or a cached move clears them.
// The reference points into that cache and ends with it.
const std::vector<models::Note>& NoteTreeController::sibling_notes(const std::string& folder_id) {
  if (const auto cached = sibling_notes_cache_.find(folder_id); cached != sibling_notes_cache_.end()) {
    return cached->second;
  }
  // Every note of the folder, whether its rows are shown or not, so that a
  // renumbering leaves none out.
  std::vector<models::Note> siblings;
  for (const auto& item : items_) {
    if (const auto* row = std::get_if<models::TreeItem::NoteRow>(&item.value);
        row && row->note.directory_id == folder_id) {
      siblings.push_back(row->note);
    }
  }
  return sibling_notes_cache_.emplace(folder_id, by_sort_order(std::move(siblings))).first->second;
}

void NoteTreeController::reorder_by_drop(const std::string& note_id, const std::string& before_id,
                                         const std::string& folder_id) {
  // The plan itself would not notice: it writes a position for the moved id even when that is not
  // among the siblings.
  if (cached_tree_item(items_, note_id) == nullptr) {
    item_missing();
    return;
  }
  // Example: with a at 0, b at 1000 and c at 2000, dropping c before b leaves a and b as the
  // others and gives the single write c at 500. Dropping b before a gives b at -1000. An empty
  // plan means the target is not among the folder's notes.
  ReorderPlan plan = plan_reorder(sibling_notes(folder_id), note_id, before_id);
  if (plan.writes.empty()) return;
  enqueue_mutation([self = QPointer<NoteTreeController>(this), notes = &providers_.notes,
                    writes = std::move(plan.writes)] { return write_reorder(self, notes, writes); });
}

QCoro::Task<void> NoteTreeController::write_reorder(QPointer<NoteTreeController> self, state::NoteDataProvider* notes,
                                                    std::vector<std::pair<std::string, std::int64_t>> writes) {
  bool any_written = false;
  // Written one by one, stopping at the first failure. `writes` was passed by value, so the
  // references into it stay good across the waits.
  for (const auto& [note_id, position] : writes) {
    auto written = co_await bound(self, notes->reorder_note(note_id, position));
    if (!written) {
      self->set_drop_error(action_failure_text(written.error()));
      // Part of a renumbering is in the notebook: it says where each note is.
      if (any_written) self->reload_after_mutations();
      co_return;
    }
    any_written = true;
  }
  // The shown order changes only with this load, since a reorder does not touch the cached items
  // beforehand.
  co_await self->load_tree();
}

}  // namespace mw::views::tree
