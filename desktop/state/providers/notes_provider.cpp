// The note views' notebook: reads answered by the core, and changes made in
// the notebook first, then shown in the reloaded tree, then pushed to the
// cloud in the background (a push never fails the view's call).

#include <QPointer>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "desktop/bridge/convert/error.hpp"
#include "desktop/bridge/convert/notebook.hpp"
#include "desktop/state/app_state.hpp"
#include "desktop/state/bound.hpp"
#include "desktop/state/converted_rows.hpp"
#include "desktop/state/core_error_kinds.hpp"
#include "desktop/state/log.hpp"
#include "desktop/state/note_metadata.hpp"
#include "desktop/state/notes_folder.hpp"
#include "desktop/state/providers/provider_support.hpp"

namespace mw::state {
namespace notes_provider_steps {

// "<name>.md" and then "<name> 2.md" up to this number: a user may well
// make many notes of one name, but a folder full of them is reported.
constexpr int named_note_attempts = 100;

// Which push tells the cloud of a change.
enum class Push : std::uint8_t { note, directory, note_deletion, directory_deletion };

// A note's name as a file name in the notes folder: no separator and no
// parent step can lead out of it, and no NUL cuts it short.
std::string note_file_stem(std::string_view name) {
  std::string stem(name);
  for (char& c : stem) {
    if (c == '/' || c == '\\') c = '_';
  }
  for (std::size_t at = stem.find(".."); at != std::string::npos; at = stem.find("..", at + 1)) {
    stem.replace(at, 2, "_");
  }
  std::erase(stem, '\0');
  return stem;
}

models::MarblewickError validation_error(std::string message) {
  return models::MarblewickError{models::MarblewickErrorKind::validation, std::move(message)};
}

void start_push(AppState& state, Push push, const std::string& id) {
  switch (push) {
    case Push::note:
      state.note_pushes().push_now(id);
      return;
    case Push::directory:
      state.push_queues().push_folder(id);
      return;
    case Push::note_deletion:
      state.push_queues().push_note_deletion(id);
      return;
    case Push::directory_deletion:
      state.push_queues().push_folder_deletion(id);
      return;
  }
}

// The tree shows every note and folder change: it is reloaded before the
// push starts, and a failed reload is the view's error with no push. A
// deletion is done whatever the reload gives: it is pushed (queued first)
// and the reload's failure only logged, as the tree is merely behind.
QCoro::Task<ProviderResult<void>> reload_then_push(QPointer<AppState> state, Push push, std::string id) {
  auto reloaded = co_await state->load_tree();
  if (!state) co_return std::unexpected(state_gone());
  if (!reloaded) {
    if (push != Push::note_deletion && push != Push::directory_deletion) {
      co_return std::unexpected(provider_error(reloaded.error()));
    }
    app_state_log().warn("Tree reload after deleting {} failed: {}", id,
                         bridge::to_model(reloaded.error()).description());
  }
  start_push(*state, push, id);
  co_return ProviderResult<void>{};
}

// The core's change, then the reload and the push.
QCoro::Task<ProviderResult<void>> change_then_push(QPointer<AppState> state,
                                                   QCoro::Task<bridge::CoreResult<void>> change, Push push,
                                                   std::string id) {
  auto changed = co_await std::move(change);
  if (!state) co_return std::unexpected(state_gone());
  if (!changed) co_return std::unexpected(provider_error(changed.error()));
  auto pushed = co_await reload_then_push(state, push, std::move(id));
  co_return pushed;
}

// Every folder the core's tree lists, in its order, each once.
std::vector<models::Directory> folders_of(const std::vector<ffi::FfiTreeItem>& items) {
  std::vector<models::Directory> folders;
  std::set<std::string> seen;
  for (const auto& item : items) {
    const auto* folder = std::get_if<ffi::FfiTreeItem::Directory>(&item.value);
    if (folder == nullptr || !seen.insert(folder->directory.id).second) continue;
    folders.push_back(bridge::to_model(folder->directory));
  }
  return folders;
}

}  // namespace notes_provider_steps

ProviderTask<std::vector<models::Note>> AppState::search_notes(std::string query) {
  QPointer<AppState> self(this);
  auto found = co_await bound(self, core_.search_notes(std::move(query)), std::unexpected(state_gone()));
  if (!found) co_return std::unexpected(provider_error(found.error()));
  std::vector<models::Note> notes = converted_rows(*found);
  co_return notes;
}

ProviderTask<std::vector<models::Note>> AppState::recent_notes(std::uint32_t limit) {
  QPointer<AppState> self(this);
  auto found = co_await bound(self, core_.get_recent_notes(limit), std::unexpected(state_gone()));
  if (!found) co_return std::unexpected(provider_error(found.error()));
  std::vector<models::Note> notes = converted_rows(*found);
  co_return notes;
}

ProviderTask<std::vector<models::Directory>> AppState::directory_tree(std::optional<std::string> excluding_id) {
  QPointer<AppState> self(this);
  auto root = co_await bound(self, core_.get_root_directory(), std::unexpected(state_gone()));
  if (!root) co_return std::unexpected(provider_error(root.error()));
  // One read of the whole tree: it lists every folder below the root once,
  // each right before the folders below it.
  auto tree = co_await bound(self, core_.get_tree(root->id), std::unexpected(state_gone()));
  if (!tree) co_return std::unexpected(provider_error(tree.error()));

  std::vector<models::Directory> folders;
  folders.push_back(bridge::to_model(*root));
  for (auto& folder : notes_provider_steps::folders_of(*tree)) {
    if (folder.id != root->id) folders.push_back(std::move(folder));
  }
  if (excluding_id) std::erase_if(folders, [&](const models::Directory& folder) { return folder.id == *excluding_id; });
  co_return folders;
}

ProviderTask<models::Directory> AppState::fetch_root_directory() {
  QPointer<AppState> self(this);
  auto root = co_await bound(self, core_.get_root_directory(), std::unexpected(state_gone()));
  if (!root) co_return std::unexpected(provider_error(root.error()));
  models::Directory directory = bridge::to_model(*root);
  co_return directory;
}

ProviderTask<std::vector<models::TreeItem>> AppState::tree(std::string root_directory_id) {
  QPointer<AppState> self(this);
  auto items = co_await bound(self, core_.get_tree(std::move(root_directory_id)), std::unexpected(state_gone()));
  if (!items) co_return std::unexpected(provider_error(items.error()));
  std::vector<models::TreeItem> rows = converted_rows(*items);
  co_return rows;
}

ProviderTask<std::vector<models::TreeItem>> AppState::load_full_tree() {
  QPointer<AppState> self(this);
  auto root = co_await bound(self, core_.get_root_directory(), std::unexpected(state_gone()));
  if (!root) co_return std::unexpected(provider_error(root.error()));
  auto items = co_await bound(self, core_.get_tree(root->id), std::unexpected(state_gone()));
  if (!items) co_return std::unexpected(provider_error(items.error()));
  std::vector<models::TreeItem> rows = converted_rows(*items);
  co_return rows;
}

ProviderTask<models::Directory> AppState::create_directory(std::string parent_id, std::string name) {
  QPointer<AppState> self(this);
  auto created = co_await bound(self, core_.create_directory(std::move(parent_id), std::move(name)),
                                std::unexpected(state_gone()));
  if (!created) co_return std::unexpected(provider_error(created.error()));
  // The cloud hears of a new folder as of any other folder change.
  auto pushed = co_await bound(
      self, notes_provider_steps::reload_then_push(self, notes_provider_steps::Push::directory, created->id),
      std::unexpected(state_gone()));
  if (!pushed) co_return std::unexpected(std::move(pushed.error()));
  models::Directory directory = bridge::to_model(*created);
  co_return directory;
}

ProviderTask<models::Note> AppState::create_note(std::string directory_id, std::string name, std::string content) {
  QPointer<AppState> self(this);
  // The core would register a note in a folder it does not have, where
  // no tree shows it.
  if (!directory_exists(directory_id)) {
    co_return std::unexpected(models::MarblewickError{models::MarblewickErrorKind::notFound, "no such folder"});
  }
  const auto folder = notes_folder();
  if (!folder) {
    co_return std::unexpected(notes_provider_steps::validation_error("no configuration directory for new notes"));
  }
  if (std::string failure; !make_private_notes_folder(*folder, failure)) {
    co_return std::unexpected(notes_provider_steps::validation_error("cannot make the notes folder: " + failure));
  }

  std::string stem = notes_provider_steps::note_file_stem(name);
  // A name that already ends in ".md" (the tree's own) gets no second one.
  if (stem.size() > 3 && stem.ends_with(".md")) stem.resize(stem.size() - 3);
  std::optional<bridge::CoreResult<ffi::FfiNote>> created;
  for (int attempt = 1; attempt <= notes_provider_steps::named_note_attempts; ++attempt) {
    std::string file_name;
    std::string note_name = name;
    if (stem.empty()) {
      // Nothing of the name is left for a file: the core's next free
      // "Untitled" name, for the file and the note alike.
      auto proposal = co_await bound(self, core_.generate_unique_note_name_in_worker(folder->string()),
                                     std::unexpected(state_gone()));
      if (!proposal) co_return std::unexpected(provider_error(proposal.error()));
      file_name = proposal->name;
      note_name = std::filesystem::path(proposal->name).stem().string();
    } else {
      file_name = attempt == 1 ? stem + ".md" : stem + " " + std::to_string(attempt) + ".md";
    }
    created =
        co_await bound(self, core_.create_note(directory_id, std::move(note_name), (*folder / file_name).string()),
                       std::unexpected(state_gone()));
    if (*created || !is_file_already_there(created->error())) break;
  }
  if (!*created) co_return std::unexpected(provider_error(created->error()));
  // The core wrote the file with the note's id block and, for this
  // device, its path; the text goes over that version with the block kept.
  const std::string note_id = (*created)->id;
  std::string text = ensure_note_id_metadata(content, note_id);
  // Over the file's text as created: a number reused since is another text.
  auto first = co_await bound(self, core_.get_note_content(note_id), std::unexpected(state_gone()));
  if (!first) co_return std::unexpected(provider_error(first.error()));
  auto written = co_await bound(
      self,
      core_.update_note_content_versioned_over(note_id, std::move(text), (*created)->version_number, std::move(*first)),
      std::unexpected(state_gone()));
  if (!written) co_return std::unexpected(provider_error(written.error()));
  if (const auto* clash = std::get_if<ffi::FfiUpdateResult::Conflict>(&written->value)) {
    co_return std::unexpected(
        models::MarblewickError{models::MarblewickErrorKind::conflictDetected, clash->conflict.id});
  }
  auto stored = co_await bound(self, core_.get_note(note_id), std::unexpected(state_gone()));
  if (!stored) co_return std::unexpected(provider_error(stored.error()));
  models::Note note = bridge::to_model(*stored);

  auto pushed =
      co_await bound(self, notes_provider_steps::reload_then_push(self, notes_provider_steps::Push::note, note_id),
                     std::unexpected(state_gone()));
  if (!pushed) co_return std::unexpected(std::move(pushed.error()));
  co_return note;
}

ProviderTask<void> AppState::rename_note(std::string id, std::string name) {
  return notes_provider_steps::change_then_push(QPointer<AppState>(this), core_.rename_note(id, std::move(name)),
                                                notes_provider_steps::Push::note, id);
}

ProviderTask<void> AppState::delete_note(std::string id) {
  QPointer<AppState> self(this);
  auto deleted = co_await bound(self, core_.delete_note(id), std::unexpected(state_gone()));
  if (!deleted) co_return std::unexpected(provider_error(deleted.error()));
  // Before the reload, which would take the open note for one deleted
  // elsewhere.
  if (selected_note_id_ == id) {
    remember_open_note_deleted_with_edits();
    clear_selected_note();
  }
  auto pushed = co_await notes_provider_steps::reload_then_push(self, notes_provider_steps::Push::note_deletion, id);
  co_return pushed;
}

ProviderTask<void> AppState::delete_directory(std::string id) {
  QPointer<AppState> self(this);
  // What lies in the folder can only be told while it is there.
  const std::optional<std::string> open_note_id = selected_note_id_;
  bool open_note_inside = false;
  if (open_note_id) {
    auto note = co_await bound(self, core_.get_note(*open_note_id), std::unexpected(state_gone()));
    if (!note && !is_note_gone(note.error())) co_return std::unexpected(provider_error(note.error()));
    if (note) {
      open_note_inside = note->directory_id == id;
      if (!open_note_inside) {
        auto below = co_await bound(self, core_.is_descendant(note->directory_id, id), std::unexpected(state_gone()));
        if (!below) co_return std::unexpected(provider_error(below.error()));
        open_note_inside = *below;
      }
    }
  }
  const std::optional<std::string> selected_folder_id =
      selected_directory_ ? std::optional<std::string>(selected_directory_->id) : std::nullopt;
  bool selected_folder_inside = selected_folder_id == id;
  if (selected_folder_id && !selected_folder_inside) {
    auto below = co_await bound(self, core_.is_descendant(*selected_folder_id, id), std::unexpected(state_gone()));
    if (!below) co_return std::unexpected(provider_error(below.error()));
    selected_folder_inside = *below;
  }

  auto deleted = co_await bound(self, core_.delete_directory(id), std::unexpected(state_gone()));
  if (!deleted) co_return std::unexpected(provider_error(deleted.error()));
  // Closed before the reload, which would report them deleted elsewhere.
  if (open_note_inside && selected_note_id_ == open_note_id) {
    remember_open_note_deleted_with_edits();
    clear_selected_note();
  }
  if (selected_folder_inside && selected_directory_ && selected_directory_->id == selected_folder_id) {
    set_selected_directory(std::nullopt);
  }
  auto pushed =
      co_await notes_provider_steps::reload_then_push(self, notes_provider_steps::Push::directory_deletion, id);
  co_return pushed;
}

ProviderTask<void> AppState::move_note(std::string id, std::string to_directory) {
  return notes_provider_steps::change_then_push(QPointer<AppState>(this), core_.move_note(id, std::move(to_directory)),
                                                notes_provider_steps::Push::note, id);
}

ProviderTask<models::Directory> AppState::rename_directory(std::string id, std::string name) {
  QPointer<AppState> self(this);
  auto pushed = co_await bound(self,
                               notes_provider_steps::change_then_push(self, core_.rename_directory(id, std::move(name)),
                                                                      notes_provider_steps::Push::directory, id),
                               std::unexpected(state_gone()));
  if (!pushed) co_return std::unexpected(std::move(pushed.error()));
  // The reload read the folder back as the notebook now stores it.
  std::optional<models::Directory> stored = notebook_index_.folder(id);
  if (!stored) {
    co_return std::unexpected(models::MarblewickError{models::MarblewickErrorKind::notFound,
                                                      "the renamed folder is not in the notebook's tree"});
  }
  models::Directory directory = std::move(*stored);
  co_return directory;
}

ProviderTask<void> AppState::move_directory(std::string id, std::optional<std::string> to_parent) {
  QPointer<AppState> self(this);
  std::string parent_id;
  if (to_parent) {
    parent_id = std::move(*to_parent);
  } else {
    auto root = co_await bound(self, core_.get_root_directory(), std::unexpected(state_gone()));
    if (!root) co_return std::unexpected(provider_error(root.error()));
    parent_id = root->id;
  }
  auto pushed = co_await notes_provider_steps::change_then_push(self, core_.move_directory(id, std::move(parent_id)),
                                                                notes_provider_steps::Push::directory, id);
  co_return pushed;
}

ProviderTask<void> AppState::set_note_alias(std::string id, std::optional<std::string> alias) {
  return notes_provider_steps::change_then_push(QPointer<AppState>(this), core_.set_note_alias(id, std::move(alias)),
                                                notes_provider_steps::Push::note, id);
}

ProviderTask<bool> AppState::is_descendant(std::string directory_id, std::string ancestor_id) {
  QPointer<AppState> self(this);
  auto below = co_await bound(self, core_.is_descendant(std::move(directory_id), std::move(ancestor_id)),
                              std::unexpected(state_gone()));
  if (!below) co_return std::unexpected(provider_error(below.error()));
  const bool answer = *below;
  co_return answer;
}

ProviderTask<std::vector<models::NoteTagAssociation>> AppState::all_note_tags() {
  QPointer<AppState> self(this);
  auto listed = co_await bound(self, core_.get_all_note_tags(), std::unexpected(state_gone()));
  if (!listed) co_return std::unexpected(provider_error(listed.error()));
  std::vector<models::NoteTagAssociation> associations = converted_rows(*listed);
  co_return associations;
}

ProviderTask<std::vector<models::NoteWorkspaceAssociation>> AppState::all_note_workspaces() {
  QPointer<AppState> self(this);
  auto listed = co_await bound(self, core_.get_all_note_workspaces(), std::unexpected(state_gone()));
  if (!listed) co_return std::unexpected(provider_error(listed.error()));
  std::vector<models::NoteWorkspaceAssociation> associations = converted_rows(*listed);
  co_return associations;
}

ProviderTask<void> AppState::reorder_note(std::string id, std::int64_t sort_order) {
  return notes_provider_steps::change_then_push(QPointer<AppState>(this), core_.reorder_note(id, sort_order),
                                                notes_provider_steps::Push::note, id);
}

ProviderTask<void> AppState::reorder_directory(std::string id, std::int64_t sort_order) {
  return notes_provider_steps::change_then_push(QPointer<AppState>(this), core_.reorder_directory(id, sort_order),
                                                notes_provider_steps::Push::directory, id);
}

ProviderTask<bool> AppState::toggle_note_pin(std::string id) {
  QPointer<AppState> self(this);
  auto pinned = co_await bound(self, core_.toggle_note_pin(id), std::unexpected(state_gone()));
  if (!pinned) co_return std::unexpected(provider_error(pinned.error()));
  const bool now_pinned = *pinned;
  auto pushed = co_await bound(self, notes_provider_steps::reload_then_push(self, notes_provider_steps::Push::note, id),
                               std::unexpected(state_gone()));
  if (!pushed) co_return std::unexpected(std::move(pushed.error()));
  co_return now_pinned;
}

ProviderTask<bool> AppState::is_note_sync_enabled(std::string id) {
  QPointer<AppState> self(this);
  auto enabled = co_await bound(self, core_.get_note_sync(std::move(id)), std::unexpected(state_gone()));
  if (!enabled) co_return std::unexpected(provider_error(enabled.error()));
  const bool answer = *enabled;
  co_return answer;
}

ProviderTask<bool> AppState::set_note_sync(std::string id, bool enabled) {
  QPointer<AppState> self(this);
  // The flag the user chose, not the opposite of whatever is stored by
  // now: a menu shown before another change must not undo it.
  auto set = co_await bound(self, core_.set_note_sync(id, enabled), std::unexpected(state_gone()));
  if (!set) co_return std::unexpected(provider_error(set.error()));
  auto reloaded = co_await bound(self, load_tree(), std::unexpected(state_gone()));
  if (!reloaded) co_return std::unexpected(provider_error(reloaded.error()));
  // A note taken out of sync has nothing more to tell the cloud.
  if (enabled) note_pushes_.push_now(id);
  co_return enabled;
}

void AppState::clear_selected_note() { close_note_after_failure(); }

void AppState::remember_open_note_deleted_with_edits() {
  if (!selected_note_id_ || !editor_has_unsaved_edits_) {
    edited_note_.forget_deleted_with_edits();
    return;
  }
  edited_note_.deleted_with_edits(
      {.id = *selected_note_id_, .name = selected_note_ ? selected_note_->display_name() : std::string("Note")});
}

}  // namespace mw::state
