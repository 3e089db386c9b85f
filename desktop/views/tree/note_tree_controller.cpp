#include "desktop/views/tree/note_tree_controller.hpp"

#include <QVariantMap>

#include <chrono>
#include <string_view>
#include <utility>

#include "desktop/views/kit/user_friendly_error.hpp"
#include "desktop/views/sheets/notes/note_menu.hpp"
#include "desktop/views/sheets/notes/note_menu_model.hpp"
#include "desktop/views/tree/rows/row_fields.hpp"

namespace mw::views::tree {
namespace {

QString tree_text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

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
      found = set_pinned_in(node.children, note_id, is_pinned) || found;
    }
  }
  return found;
}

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
    if (!fields.contains(each.key())) fields.insert(each.key(), each.value());
  }
  // A note without an alias has none, as in its row.
  if (!note.alias) fields.remove(QStringLiteral("alias"));
  return fields;
}

}  // namespace

// What the five calls of one full load answered.
struct NoteTreeController::LoadedTree {
  models::Directory root;
  std::vector<models::TreeItem> items;
  std::vector<models::NoteTagAssociation> note_tags;
  std::vector<models::Tag> tags;
  std::vector<models::Workspace> workspaces;
};

NoteTreeController::NoteTreeController(NoteTreeProviders providers, ShowFilename show_filename, QObject* parent)
    : NoteTreeController(providers, std::move(show_filename), TreeOwnerCallbacks{}, parent) {}

NoteTreeController::NoteTreeController(NoteTreeProviders providers, ShowFilename show_filename,
                                       TreeOwnerCallbacks callbacks, QObject* parent)
    : QObject(parent),
      providers_(providers),
      show_filename_(std::move(show_filename)),
      callbacks_(std::move(callbacks)),
      clock_(&platform::machine_clock()),
      model_(this) {
  shown_content_ = content();
  // What the rows read besides their fields changed with these.
  connect(this, &NoteTreeController::treeLoaded, this, &NoteTreeController::bump_caches_revision);
  connect(this, &NoteTreeController::noteSyncStateChanged, this, &NoteTreeController::bump_caches_revision);
}

NoteTreeController::~NoteTreeController() = default;

QCoro::Task<void> NoteTreeController::load_tree() {
  set_error(std::nullopt);
  const std::uint64_t generation = ++load_generation_;
  return run_load(QPointer<NoteTreeController>(this), providers_, generation);
}

void NoteTreeController::reload() { load_tree(); }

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

  std::vector<std::string> note_ids;
  for (const auto& item : *items) {
    if (item.is_note()) note_ids.push_back(item.id());
  }
  self->commit(
      LoadedTree{std::move(*root), std::move(*items), std::move(*note_tags), std::move(*tags), std::move(*workspaces)});
  // The rows are shown; the notes' sync flags fill in behind them.
  run_sync_lookups(self, &providers.notes, generation, std::move(note_ids));

  co_await self->apply_filter(self->filter_);
  if (!is_latest_load(self, generation)) co_return;
  self->end_initial_loading();
}

bool NoteTreeController::is_latest_load(const QPointer<NoteTreeController>& self, std::uint64_t generation) {
  return self && self->load_generation_ == generation;
}

void NoteTreeController::load_failed(const models::MarblewickError& error) {
  set_error_text(kit::UserFriendlyError::message(error));
  end_initial_loading();
}

void NoteTreeController::commit(LoadedTree loaded) {
  std::unordered_map<std::string, std::vector<models::Tag>> note_tags;
  for (auto& pair : loaded.note_tags) note_tags[pair.note_id] = std::move(pair.tags);

  std::unordered_map<std::string, bool> filename_prefs;
  std::unordered_map<std::string, bool> sync_states;
  for (const auto& item : loaded.items) {
    const auto* row = std::get_if<models::TreeItem::NoteRow>(&item.value);
    if (row == nullptr) continue;
    if (row->note.alias) filename_prefs[row->note.id] = !show_filename_ || show_filename_(row->note.id);
    // A flag known before stays until its lookup answers again; gone notes drop theirs.
    if (const auto known = sync_states_.find(row->note.id); known != sync_states_.end()) {
      sync_states.insert(*known);
    }
  }

  nodes_ = build_tree(loaded.items, loaded.root.id, expanded_, order_);
  root_ = std::move(loaded.root);
  items_ = std::move(loaded.items);
  note_tags_ = std::move(note_tags);
  filename_prefs_ = std::move(filename_prefs);
  sync_states_ = std::move(sync_states);
  all_tags_ = std::move(loaded.tags);
  all_workspaces_ = std::move(loaded.workspaces);
  cached_all_directories_.clear();
  // Open folders have their children from this load: fetches still under
  // way are stale, and so are the failures.
  children_fetches_.clear();
  loading_.clear();
  failed_.clear();
  ++tree_epoch_;
  ++loads_committed_;
  // The notes' tags are new: a tag filter's cached answers are stale.
  filter_inputs_changed();

  refresh_active_filter(all_tags_, all_workspaces_);
  update_flattened_rows();
  emit treeLoaded();
}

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

QCoro::Task<void> NoteTreeController::apply_filter(NoteFilter filter) {
  const bool changed = write_filter(std::move(filter));
  const std::uint64_t generation = ++filter_generation_;
  if (!filter_.workspace) {
    // Rows just drawn for this filter (a load's) would come out the same.
    const bool redraw = changed || loading_filter_ || !workspace_note_ids_.empty();
    set_filter_results({}, false);
    set_error(std::nullopt);
    if (redraw) update_flattened_rows();
    return already_done();
  }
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
    self->set_filter_results({}, false);
    self->update_flattened_rows();
    self->set_error_text(kit::UserFriendlyError::message(ids.error()));
    co_return;
  }
  self->set_filter_results(IdSet(ids->begin(), ids->end()), false);
  self->update_flattened_rows();
}

void NoteTreeController::set_active_filter(NoteFilter filter) {
  if (filter == filter_) return;
  apply_filter(std::move(filter));
}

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
}

void NoteTreeController::set_expanded_directories(IdSet expanded) {
  expanded_ = std::move(expanded);
  if (root_) nodes_ = build_tree(items_, root_->id, expanded_, order_);
  update_flattened_rows();
  bump_caches_revision();
}

void NoteTreeController::update_flattened_rows() {
  NotePassesFilter passes;
  if (filter_.is_active()) passes = [this](const models::Note& note) { return note_matches_filter(note); };
  model_.set_rows(flatten_rows(nodes_, search_text_.toStdString(), FolderStates{expanded_, loading_, failed_}, passes));
  notice_content();
}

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

const std::vector<models::Tag>& NoteTreeController::note_tags(const std::string& note_id) const {
  static const std::vector<models::Tag> none;
  const auto found = note_tags_.find(note_id);
  return found == note_tags_.end() ? none : found->second;
}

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
  if (sync_states_.erase(note_id) > 0) emit noteSyncStateChanged(QString::fromStdString(note_id));
}

QCoro::Task<void> NoteTreeController::run_sync_lookups(QPointer<NoteTreeController> self,
                                                       state::NoteDataProvider* notes, std::uint64_t generation,
                                                       std::vector<std::string> note_ids) {
  // One after another, so that the notebook's other calls are not held up
  // behind thousands of these.
  for (auto& note_id : note_ids) {
    if (!self || self->load_generation_ != generation) co_return;
    if (self->sync_lookups_.contains(note_id)) continue;
    self->sync_lookups_.insert(note_id);
    auto enabled = co_await notes->is_note_sync_enabled(note_id);
    if (!self) co_return;
    self->sync_lookups_.erase(note_id);
    if (enabled) {
      self->set_note_sync_state(note_id, *enabled);
    } else {
      self->forget_sync_state(note_id);
    }
  }
}

void NoteTreeController::look_up_sync_state(const std::string& note_id) {
  if (sync_states_.contains(note_id) || sync_lookups_.contains(note_id)) return;
  sync_lookups_.insert(note_id);
  run_one_sync_lookup(QPointer<NoteTreeController>(this), &providers_.notes, note_id);
}

QCoro::Task<void> NoteTreeController::run_one_sync_lookup(QPointer<NoteTreeController> self,
                                                          state::NoteDataProvider* notes, std::string note_id) {
  auto enabled = co_await notes->is_note_sync_enabled(note_id);
  if (!self) co_return;
  self->sync_lookups_.erase(note_id);
  if (enabled) self->set_note_sync_state(note_id, *enabled);
}

void NoteTreeController::toggle_pin(const models::Note& note) {
  const bool before = note.is_pinned;
  update_pinned_state(note.id, !before);
  const std::uint64_t mark = mark_tree_changed();
  enqueue_mutation([self = QPointer<NoteTreeController>(this), notes = &providers_.notes, note_id = note.id, before,
                    mark, loads = loads_committed_] { return confirm_pin(self, notes, note_id, before, mark, loads); });
}

QCoro::Task<void> NoteTreeController::confirm_pin(QPointer<NoteTreeController> self, state::NoteDataProvider* notes,
                                                  std::string note_id, bool before, std::uint64_t mark,
                                                  std::uint64_t loads_before) {
  auto pinned = co_await notes->toggle_note_pin(note_id);
  if (!self) co_return;
  if (pinned) {
    // The notebook's answer is what the tree keeps. A load meanwhile may
    // have read the flag from before the toggle.
    const bool reloaded = self->loads_committed_ != loads_before;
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

void NoteTreeController::enqueue_mutation(MutationStep step) {
  queue_.push_back(std::move(step));
  if (!queue_running_) drain_queue(QPointer<NoteTreeController>(this));
}

void NoteTreeController::reload_after_mutations(std::string message) { owed_reload_message_ = std::move(message); }

QCoro::Task<void> NoteTreeController::drain_queue(QPointer<NoteTreeController> self) {
  self->queue_running_ = true;
  while (true) {
    while (!self->queue_.empty()) {
      MutationStep step = std::move(self->queue_.front());
      self->queue_.pop_front();
      co_await step();
      if (!self) co_return;
    }
    auto message = std::exchange(self->owed_reload_message_, std::nullopt);
    if (!message) break;
    co_await self->load_tree();
    if (!self) co_return;
    self->set_error_text(*message);
  }
  self->queue_running_ = false;
}

void NoteTreeController::set_error(std::optional<QString> error) {
  if (error == error_) return;
  error_ = std::move(error);
  emit errorChanged();
  notice_content();
}

void NoteTreeController::set_error_text(std::string_view message) { set_error(tree_text(message)); }

void NoteTreeController::end_initial_loading() {
  if (!initial_loading_) return;
  initial_loading_ = false;
  emit isInitialLoadingChanged();
  notice_content();
}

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

QCoro::Task<void> NoteTreeController::load_children(TreeNode folder) {
  if (!folder.item.is_directory()) return already_done();
  if (!items_.empty()) {
    auto children = build_nodes(children_of(folder.id, items_), folder.depth + 1, expanded_, order_);
    // Subfolders left open keep showing their own children.
    attach_expanded_children(children, expanded_, children_by_parent_id(items_), order_);
    set_children(std::move(children), folder.id);
    return already_done();
  }
  loading_.insert(folder.id);
  const std::uint64_t fetch = ++children_fetch_count_;
  children_fetches_.insert_or_assign(folder.id, fetch);
  update_flattened_rows();
  return fetch_children(QPointer<NoteTreeController>(this), &providers_.notes, folder.id, folder.depth, fetch);
}

QCoro::Task<void> NoteTreeController::fetch_children(QPointer<NoteTreeController> self, state::NoteDataProvider* notes,
                                                     std::string folder_id, int depth, std::uint64_t fetch) {
  auto items = co_await notes->tree(folder_id);
  if (!self) co_return;
  // Closed since, loaded in full since, or fetched again since: this answer
  // is not the one to show.
  const auto latest = self->children_fetches_.find(folder_id);
  if (latest == self->children_fetches_.end() || latest->second != fetch) co_return;
  self->children_fetches_.erase(latest);
  self->loading_.erase(folder_id);
  if (!items) {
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
  if (found == nullptr) return;
  const TreeNode node = *found;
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

// In-place updates.

models::Date NoteTreeController::now() const {
  return std::chrono::floor<std::chrono::microseconds>(clock_->wall_now());
}

void NoteTreeController::rename_in_tree(const std::string& id, const std::string& name, RenameTransform transform) {
  const models::Date stamp = now();
  nodes_ = rename_in_nodes(nodes_, id, name, transform, stamp, order_);
  rename_in_items(items_, id, name, transform, stamp);
  update_flattened_rows();
}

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
  if (!root_) return;
  nodes_ = build_tree(items_, root_->id, expanded_, order_);
  update_flattened_rows();
}

// Menu actions.

void NoteTreeController::request_sync_toggle(const models::Note& note) {
  sync_confirmation_note_ = note;
  sync_confirmation_new_state_ = !note_sync_state(note.id).value_or(false);
  emit contextChanged();
  set_showing(TreeSheet::sync_confirmation, true);
}

void NoteTreeController::show_note_sheet(const TreeOwnerCallbacks::NoteAction& owner, TreeSheet sheet,
                                         const models::Note& note) {
  if (owner) {
    owner(note);
    return;
  }
  context_note_ = note;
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
  show_note_sheet(callbacks_.on_edit_alias, TreeSheet::alias, note);
}

void NoteTreeController::view_info(const models::Note& note) {
  if (callbacks_.on_view_info) callbacks_.on_view_info(note);
}

void NoteTreeController::start_rename(const models::TreeItem& item) {
  context_item_ = item;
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
  if (cached_all_directories_.empty()) {
    // From every cached folder, not only the levels opened so far.
    cached_all_directories_ = folders_by_name(items_, root_ ? std::string_view(root_->id) : std::string_view(), order_);
  }
  const std::string moved = item.is_directory() ? item.id() : std::string();
  move_directories_ = move_destinations(cached_all_directories_, root_,
                                        item.is_directory() ? std::optional<std::string_view>(moved) : std::nullopt);
  emit contextChanged();
  set_showing(TreeSheet::move, true);
}

void NoteTreeController::confirm_delete(const models::TreeItem& item) {
  context_item_ = item;
  emit contextChanged();
  set_showing(TreeSheet::delete_confirmation, true);
}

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
  prepare_create_note(folder_id.isEmpty() ? std::nullopt : std::optional(folder_id.toStdString()));
}

void NoteTreeController::prepareCreateFolder(const QString& folder_id) {
  prepare_create_folder(folder_id.isEmpty() ? std::nullopt : std::optional(folder_id.toStdString()));
}

bool NoteTreeController::noteMenuAction(const QString& note_id, const QString& action, bool currently_enabled) {
  const auto chosen = sheets::note_menu_action_named(action.toStdString(), currently_enabled);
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
  if (const models::Note* note = find_note_in(nodes_, note_id)) return *note;
  for (const auto& item : items_) {
    if (const auto* row = std::get_if<models::TreeItem::NoteRow>(&item.value); row && row->note.id == note_id) {
      return row->note;
    }
  }
  return std::nullopt;
}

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

bool NoteTreeController::showing(TreeSheet sheet) const {
  return const_cast<NoteTreeController*>(this)->showing_flag(sheet);
}

void NoteTreeController::set_showing(TreeSheet sheet, bool shown) {
  bool& flag = showing_flag(sheet);
  if (flag == shown) return;
  flag = shown;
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
                   {QStringLiteral("icon"), tree_text(workspace.system_icon())}};
  if (workspace.color) chip.insert(QStringLiteral("color"), QString::fromStdString(*workspace.color));
  return chip;
}

QVariant NoteTreeController::filter_tag() const {
  if (!filter_.tag) return {};
  const auto& tag = *filter_.tag;
  QVariantMap chip{{QStringLiteral("id"), QString::fromStdString(tag.id)},
                   {QStringLiteral("name"), QString::fromStdString(tag.name)},
                   {QStringLiteral("isShared"), false},
                   {QStringLiteral("icon"), QStringLiteral("tag.fill")}};
  if (tag.color) chip.insert(QStringLiteral("color"), QString::fromStdString(*tag.color));
  return chip;
}

QString NoteTreeController::content() const {
  if (error_) return QStringLiteral("error");
  if (nodes_.empty()) return (root_ || !initial_loading_) ? QStringLiteral("empty") : QStringLiteral("blank");
  return QStringLiteral("list");
}

void NoteTreeController::notice_content() {
  QString now_shown = content();
  if (now_shown == shown_content_) return;
  shown_content_ = std::move(now_shown);
  emit contentChanged();
}

void NoteTreeController::bump_caches_revision() {
  ++caches_revision_;
  emit cachesRevisionChanged();
}

QVariant NoteTreeController::context_item_value() const {
  if (!context_item_) return {};
  QVariantMap fields;
  if (const auto note = context_item_->as_note()) fields = tree_note_fields(*note);
  if (const auto folder = context_item_->as_directory()) fields = directory_row_fields(*folder);
  const auto kind = models::TreeItem::case_names[context_item_->value.index()];
  return QVariantMap{{QStringLiteral("id"), QString::fromStdString(context_item_->id())},
                     {QStringLiteral("kind"), tree_text(kind)},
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
  for (const auto& folder : move_directories_) folders.append(directory_row_fields(folder));
  return folders;
}

}  // namespace mw::views::tree
