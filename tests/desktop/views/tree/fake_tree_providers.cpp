/*
 * Plays a notebook held in memory, whose calls finish when they are answered. A supported call
 * opens a gate under its name and arguments, waits on it, and then either returns the gate's error
 * or reads or changes the shared data, such as `items`, `sync_flags` and `tags`. Since the data is
 * touched after the wait, the order of the answers, not that of the calls, decides what each call
 * sees, and a failed call changes nothing. The remaining calls go to `refuse` and do not wait.
 */
#include "tests/desktop/views/tree/fake_tree_providers.hpp"

#include <algorithm>
#include <coroutine>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/desktop/views/test_ended.hpp"

namespace mw::test {

// The oldest open call is looked up afresh after each answer, because an answer can let a caller
// run on and open further calls, which a list made beforehand would miss. The answers are errors,
// so the resumed calls leave the data alone. This happens in the destructor's body, while the
// members still exist.
FakeTreeProviders::~FakeTreeProviders() {
  for (auto index = oldest_open(); index.has_value(); index = oldest_open()) {
    answer(*index, test_ended());
  }
}

state::ProviderTask<models::Directory> FakeTreeProviders::fetch_root_directory() {
  // `gate` has to stay a local of the coroutine: the awaiter gets a bare pointer from it, and the
  // error is read through it after the wait. The other gated calls follow the same pattern.
  auto gate = open("fetch_root_directory", {});
  co_await Awaiter{gate.get()};
  if (gate->error) co_return std::unexpected(*gate->error);
  // Read after the wait, so a root that the test sets between the call and its answer is the one
  // returned.
  co_return copy_of(root);
}

state::ProviderTask<std::vector<models::TreeItem>> FakeTreeProviders::load_full_tree() {
  auto gate = open("load_full_tree", {});
  co_await Awaiter{gate.get()};
  if (gate->error) co_return std::unexpected(*gate->error);
  co_return copy_of(items);
}

state::ProviderTask<std::vector<models::TreeItem>> FakeTreeProviders::tree(std::string root_directory_id) {
  auto gate = open("tree", root_directory_id);
  co_await Awaiter{gate.get()};
  if (gate->error) co_return std::unexpected(*gate->error);
  std::vector<models::TreeItem> children;
  for (const auto& item : items) {
    // Takes direct children only: for a folder `a` holding `b`, which holds a note, asking for `a`
    // gives `b` without the note. An item that has no parent matches no id.
    if (item.parent_directory_id() == root_directory_id) children.push_back(item);
  }
  co_return children;
}

state::ProviderTask<std::vector<models::NoteTagAssociation>> FakeTreeProviders::all_note_tags() {
  auto gate = open("all_note_tags", {});
  co_await Awaiter{gate.get()};
  if (gate->error) co_return std::unexpected(*gate->error);
  co_return copy_of(note_tags);
}

state::ProviderTask<bool> FakeTreeProviders::is_note_sync_enabled(std::string id) {
  auto gate = open("is_note_sync_enabled", id);
  co_await Awaiter{gate.get()};
  if (gate->error) co_return std::unexpected(*gate->error);
  // A note without an entry counts as not synced. The lookup uses find, so asking does not add an
  // entry.
  const auto found = sync_flags.find(id);
  co_return found != sync_flags.end() && found->second;
}

state::ProviderTask<bool> FakeTreeProviders::toggle_note_pin(std::string id) {
  auto gate = open("toggle_note_pin", id);
  co_await Awaiter{gate.get()};
  if (gate->error) co_return std::unexpected(*gate->error);
  // The pin is turned after the error check, so a toggle answered with an error leaves it as it
  // was.
  co_return toggled_pin(id);
}

state::ProviderTask<std::vector<models::Tag>> FakeTreeProviders::fetch_all_tags() {
  auto gate = open("fetch_all_tags", {});
  co_await Awaiter{gate.get()};
  if (gate->error) co_return std::unexpected(*gate->error);
  co_return copy_of(tags);
}

state::ProviderTask<std::vector<models::Workspace>> FakeTreeProviders::fetch_all_workspaces() {
  auto gate = open("fetch_all_workspaces", {});
  co_await Awaiter{gate.get()};
  if (gate->error) co_return std::unexpected(*gate->error);
  co_return copy_of(workspaces);
}

state::ProviderTask<std::vector<std::string>> FakeTreeProviders::fetch_note_ids_in_workspace(std::string workspace_id) {
  auto gate = open("fetch_note_ids_in_workspace", workspace_id);
  co_await Awaiter{gate.get()};
  if (gate->error) co_return std::unexpected(*gate->error);
  const auto found = workspace_note_ids.find(workspace_id);
  // An unknown workspace gives an empty list, not an error.
  co_return found == workspace_note_ids.end() ? std::vector<std::string>{} : found->second;
}

state::ProviderTask<models::Directory> FakeTreeProviders::create_directory(std::string parent_id, std::string name) {
  // The arguments are joined with a comma and a space, so a folder "Work" under "root" reads
  // "root, Work". This text is built before the wait, from what the caller passed.
  auto gate = open("create_directory", parent_id + ", " + name);
  co_await Awaiter{gate.get()};
  if (gate->error) co_return std::unexpected(*gate->error);
  models::Directory made;
  // The id is drawn after the wait, so ids follow the order of the answers, and a call that fails
  // uses none up.
  made.id = next_id("folder");
  made.name = name;
  made.parent_id = parent_id;
  // From here on a reload of the tree contains the folder, under the same id the caller gets back.
  items.push_back(models::TreeItem::directory(made));
  co_return made;
}

state::ProviderTask<models::Note> FakeTreeProviders::create_note(std::string directory_id, std::string name,
                                                                 std::string content) {
  // The content appears in this text and nowhere else; the note made below does not carry it.
  auto gate = open("create_note", directory_id + ", " + name + ", " + content);
  co_await Awaiter{gate.get()};
  if (gate->error) co_return std::unexpected(*gate->error);
  models::Note made = note_named(next_id("note"), directory_id);
  // Replaces whatever name the helper gave the note.
  made.name = name;
  items.push_back(models::TreeItem::note(made));
  co_return made;
}

state::ProviderTask<void> FakeTreeProviders::rename_note(std::string id, std::string name) {
  auto gate = open("rename_note", id + ", " + name);
  co_await Awaiter{gate.get()};
  if (gate->error) co_return std::unexpected(*gate->error);
  // An unknown id changes nothing and still counts as a success, as in the other calls that change
  // a note in place.
  if (auto* found = note_in_items(id)) found->name = name;
  co_return state::ProviderResult<void>{};
}

state::ProviderTask<models::Directory> FakeTreeProviders::rename_directory(std::string id, std::string name) {
  auto gate = open("rename_directory", id + ", " + name);
  co_await Awaiter{gate.get()};
  if (gate->error) co_return std::unexpected(*gate->error);
  models::Directory* found = folder_in_items(id);
  // Unlike the renaming of a note, this call has to hand back the folder, so an unknown id is an
  // error.
  if (found == nullptr) co_return std::unexpected(not_found(id));
  found->name = name;
  co_return copy_of(*found);
}

state::ProviderTask<void> FakeTreeProviders::delete_note(std::string id) {
  auto gate = open("delete_note", id);
  co_await Awaiter{gate.get()};
  if (gate->error) co_return std::unexpected(*gate->error);
  // The kind is checked as well as the id, so a folder with the same id stays. Deleting an unknown
  // note succeeds and removes nothing.
  std::erase_if(items, [&id](const models::TreeItem& item) { return item.is_note() && item.id() == id; });
  co_return state::ProviderResult<void>{};
}

state::ProviderTask<void> FakeTreeProviders::delete_directory(std::string id) {
  auto gate = open("delete_directory", id);
  co_await Awaiter{gate.get()};
  if (gate->error) co_return std::unexpected(*gate->error);
  std::erase_if(items, [this, &id](const models::TreeItem& item) {
    return (item.is_directory() && item.id() == id) || lies_below(item.parent_directory_id().value_or(""), id);
  });
  co_return state::ProviderResult<void>{};
}

state::ProviderTask<void> FakeTreeProviders::move_note(std::string id, std::string to_directory) {
  auto gate = open("move_note", id + ", " + to_directory);
  co_await Awaiter{gate.get()};
  if (gate->error) co_return std::unexpected(*gate->error);
  // The target is stored as given, without a check that such a folder exists.
  if (auto* found = note_in_items(id)) found->directory_id = to_directory;
  co_return state::ProviderResult<void>{};
}

state::ProviderTask<void> FakeTreeProviders::move_directory(std::string id, std::optional<std::string> to_parent) {
  auto gate = open("move_directory", id + ", " + to_parent.value_or(""));
  co_await Awaiter{gate.get()};
  if (gate->error) co_return std::unexpected(*gate->error);
  // No parent means the top level, so the root's id is stored, while the text above shows an empty
  // second argument. Items inside the folder need no change, because they name it as their parent
  // by id.
  if (auto* found = folder_in_items(id)) found->parent_id = to_parent.value_or(root.id);
  co_return state::ProviderResult<void>{};
}

state::ProviderTask<void> FakeTreeProviders::reorder_note(std::string id, std::int64_t sort_order) {
  auto gate = open("reorder_note", id + ", " + std::to_string(sort_order));
  co_await Awaiter{gate.get()};
  if (gate->error) co_return std::unexpected(*gate->error);
  // Sets this note's number alone. The other notes keep theirs, and `items` is not sorted again.
  if (auto* found = note_in_items(id)) found->sort_order = sort_order;
  co_return state::ProviderResult<void>{};
}

state::ProviderTask<void> FakeTreeProviders::set_note_alias(std::string id, std::optional<std::string> alias) {
  // A removed alias is written as "-", which keeps it apart from an empty one: "n1, -" against
  // "n1, ".
  auto gate = open("set_note_alias", id + ", " + alias.value_or("-"));
  co_await Awaiter{gate.get()};
  if (gate->error) co_return std::unexpected(*gate->error);
  // The optional is assigned whole, so an absent value removes the alias.
  if (auto* found = note_in_items(id)) found->alias = alias;
  co_return state::ProviderResult<void>{};
}

state::ProviderTask<bool> FakeTreeProviders::set_note_sync(std::string id, bool enabled) {
  auto gate = open("set_note_sync", id + ", " + (enabled ? "true" : "false"));
  co_await Awaiter{gate.get()};
  if (gate->error) co_return std::unexpected(*gate->error);
  // Adds the entry if the note had none, so a later is_note_sync_enabled finds it.
  sync_flags[id] = enabled;
  co_return enabled;
}

state::ProviderTask<bool> FakeTreeProviders::is_descendant(std::string directory_id, std::string ancestor_id) {
  auto gate = open("is_descendant", directory_id + ", " + ancestor_id);
  co_await Awaiter{gate.get()};
  if (gate->error) co_return std::unexpected(*gate->error);
  const models::Directory* folder = folder_in_items(directory_id);
  // The search starts at the folder's parent, and equal ids are ruled out first, so a folder is
  // not its own descendant. An id that names no folder in `items` gives false.
  co_return folder != nullptr&& directory_id != ancestor_id&& lies_below(folder->parent_id, ancestor_id);
}

state::ProviderTask<std::vector<models::Note>> FakeTreeProviders::search_notes(std::string query) {
  // This call and those below it return without waiting on a gate, so a test can neither hold them
  // back nor choose their answer.
  co_return refuse("search_notes", std::move(query));
}

state::ProviderTask<std::vector<models::Note>> FakeTreeProviders::recent_notes(std::uint32_t limit) {
  co_return refuse("recent_notes", std::to_string(limit));
}

state::ProviderTask<std::vector<models::Directory>> FakeTreeProviders::directory_tree(
    std::optional<std::string> excluding_id) {
  co_return refuse("directory_tree", excluding_id.value_or(""));
}

state::ProviderTask<std::vector<models::NoteWorkspaceAssociation>> FakeTreeProviders::all_note_workspaces() {
  co_return refuse("all_note_workspaces", {});
}

state::ProviderTask<void> FakeTreeProviders::reorder_directory(std::string id, std::int64_t) {
  // Passes on the id alone; the sort order is dropped.
  co_return refuse("reorder_directory", std::move(id));
}

state::ProviderTask<std::vector<models::WorkspaceDisplayItem>> FakeTreeProviders::fetch_workspace_items() {
  co_return refuse("fetch_workspace_items", {});
}

state::ProviderTask<std::vector<models::Workspace>> FakeTreeProviders::fetch_workspaces_for_note(std::string note_id) {
  co_return refuse("fetch_workspaces_for_note", std::move(note_id));
}

state::ProviderTask<std::vector<models::WorkspaceDisplayItem>> FakeTreeProviders::fetch_workspace_items_for_note(
    std::string note_id) {
  co_return refuse("fetch_workspace_items_for_note", std::move(note_id));
}

state::ProviderTask<models::Workspace> FakeTreeProviders::create_workspace(std::string name, std::optional<std::string>,
                                                                           std::optional<std::string>,
                                                                           std::optional<std::string>) {
  // Of the four arguments only the name is passed on.
  co_return refuse("create_workspace", std::move(name));
}

state::ProviderTask<void> FakeTreeProviders::update_workspace(std::string id, std::string, std::optional<std::string>,
                                                              std::optional<std::string>, std::optional<std::string>) {
  co_return refuse("update_workspace", std::move(id));
}

state::ProviderTask<void> FakeTreeProviders::delete_workspace(std::string id) {
  co_return refuse("delete_workspace", std::move(id));
}

state::ProviderTask<void> FakeTreeProviders::add_workspace(std::string note_id, std::string) {
  // Names the note but not the workspace, as does the removal below.
  co_return refuse("add_workspace", std::move(note_id));
}

state::ProviderTask<void> FakeTreeProviders::remove_workspace(std::string note_id, std::string) {
  co_return refuse("remove_workspace", std::move(note_id));
}

}  // namespace mw::test
