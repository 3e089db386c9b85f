#include "core/state/notebook/consume/note.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error/os_error.hpp"
#include "core/local/db.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/notefiles/note_service.hpp"
#include "core/platform/user_paths.hpp"
#include "core/security/integrity.hpp"
#include "core/state/notebook/breadcrumb.hpp"
#include "core/state/notebook/consume/directory.hpp"
#include "core/state/notebook/note.hpp"

namespace mw::store::note {

namespace {

// The note's file on this device; none when the back end knows no device
// or no path, or the lookup fails (the note opens without a path then).
std::optional<std::string> local_path(CoreBackend& backend, const std::string& note_id) {
  std::optional<std::string> device = backend.current_device_id();
  if (!device) return std::nullopt;
  auto path = backend.fetch_note_path({.device_id = std::move(*device), .note_id = note_id});
  if (!path) return std::nullopt;
  return std::move(*path);
}

// The record of `note_id` in `directory_id` as the back end now holds it;
// NotFound `missing` when the directory lists none.
Result<Note> refetch(CoreBackend& backend, const std::string& directory_id, const std::string& note_id,
                     std::string missing) {
  auto notes = backend.fetch_notes({.directory_id = directory_id});
  if (!notes) return std::unexpected(std::move(notes.error()));
  auto found = std::ranges::find(*notes, note_id, &Note::id);
  if (found == notes->end()) return std::unexpected(Error::not_found(missing));
  return std::move(*found);
}

// The refetched record into the tree, every tab of the note and the
// selection.
Result<void> take_changed(NotebookState& state, const Note& changed, const char* no_parent) {
  if (!state.root.rename_note(changed)) return std::unexpected(Error::not_found(no_parent));
  for (Tab& tab : state.tabs) {
    if (tab.note.id == changed.id) tab.note = changed;
  }
  static_cast<void>(select(state, changed));
  return {};
}

}  // namespace

Result<NotebookTransition> open(NotebookState& state, CoreBackend& backend) {
  auto note = state.get_selected_note();
  if (!note) return std::unexpected(std::move(note.error()));
  // The version is read before the text: should another writer come in
  // between, the next save meets a conflict instead of overwriting it.
  auto version = backend.fetch_note_version_number({.note_id = note->id});
  if (!version) return std::unexpected(std::move(version.error()));
  auto stored = backend.fetch_note_content({.note_id = note->id});
  if (!stored) return std::unexpected(std::move(stored.error()));
  const std::string stored_hash = security::compute_content_hash(*stored);
  auto parsed = ParsedDocument::parse(*stored);
  std::string content = parsed ? parsed->display_content() : std::move(*stored);

  auto tab = std::ranges::find(state.tabs, note->id, [](const Tab& t) { return t.note.id; });
  if (tab == state.tabs.end()) {
    std::optional<std::string> path = local_path(backend, note->id);
    state.tabs.push_back({.note = *note, .breadcrumbs = {}, .path = std::move(path)});
    tab = state.tabs.end() - 1;
  }
  tab->note.version_number = *version;
  state.editing = static_cast<std::size_t>(tab - state.tabs.begin());
  state.inner = InnerState::idle();

  if (auto crumbs = breadcrumb::update_breadcrumbs(state, backend); !crumbs) {
    return std::unexpected(std::move(crumbs.error()));
  }
  // A note with a file here was read from it: the editor's save checks that
  // the file still holds this text before writing over it.
  std::optional<std::string> file_hash;
  if (tab->path) file_hash = stored_hash;
  return NoteTreeTransition::NoteOpened{
      .note = std::move(*note), .content = std::move(content), .file_hash = std::move(file_hash)};
}

Result<NotebookTransition> add(NotebookState& state, CoreBackend& backend, std::string_view name) {
  auto directory = state.get_selected_directory();
  if (!directory) return std::unexpected(std::move(directory.error()));
  auto added = backend.add_note({.directory_id = directory->id, .name = std::string(name)});
  if (!added) return std::unexpected(std::move(added.error()));
  if (auto refreshed = refresh_directory_notes(state, directory->id, backend); !refreshed) {
    return std::unexpected(std::move(refreshed.error()));
  }
  state.selected = *added;
  state.inner = InnerState::note_tree(NoteTreeState::NoteSelected);
  return NoteTreeTransition::NoteAdded{.note = std::move(*added)};
}

Result<NotebookTransition> move_note(NotebookState& state, CoreBackend& backend, std::string_view target_directory_id) {
  auto moved = state.get_selected_note();
  if (!moved) return std::unexpected(std::move(moved.error()));
  moved->directory_id = std::string(target_directory_id);
  if (auto done = backend.move_note({.note_id = moved->id, .directory_id = moved->directory_id}); !done) {
    return std::unexpected(std::move(done.error()));
  }
  // Only now that the note is elsewhere do its tabs say so.
  for (Tab& tab : state.tabs) {
    if (tab.note.id == moved->id) tab.note.directory_id = moved->directory_id;
  }
  return directory::settle_moved(state, backend, target_directory_id, std::move(*moved));
}

Result<NotebookTransition> rename(NotebookState& state, CoreBackend& backend, const Note& note,
                                  const std::string& name) {
  if (auto renamed = backend.rename_note({.note_id = note.id, .name = name}); !renamed) {
    return std::unexpected(std::move(renamed.error()));
  }
  if (auto logged = backend.log(
          {.category = "note::rename", .message = "  id: " + note.id + "\nfrom: " + note.name + "\n  to: " + name});
      !logged) {
    return std::unexpected(std::move(logged.error()));
  }
  auto changed = refetch(backend, note.directory_id, note.id, "[note::rename] failed to fetch updated note");
  if (!changed) return std::unexpected(std::move(changed.error()));
  if (auto taken = take_changed(state, *changed, "[note::rename] failed to find parent directory"); !taken) {
    return std::unexpected(std::move(taken.error()));
  }
  if (auto crumbs = breadcrumb::update_breadcrumbs(state, backend); !crumbs) {
    return std::unexpected(std::move(crumbs.error()));
  }
  return NoteTreeTransition::NoteRenamed{std::move(*changed)};
}

Result<NotebookTransition> set_alias(NotebookState& state, CoreBackend& backend, const Note& note,
                                     const std::optional<std::string>& alias) {
  if (auto updated = backend.update_note_alias({.note_id = note.id, .alias = alias}); !updated) {
    return std::unexpected(std::move(updated.error()));
  }
  if (auto logged = backend.log({.category = "note::set_alias",
                                 .message = "  id: " + note.id + "\nalias: " + alias.value_or("(cleared)")});
      !logged) {
    return std::unexpected(std::move(logged.error()));
  }
  auto changed = refetch(backend, note.directory_id, note.id, "[note::set_alias] failed to fetch updated note");
  if (!changed) return std::unexpected(std::move(changed.error()));
  if (auto taken = take_changed(state, *changed, "[note::set_alias] failed to find parent directory"); !taken) {
    return std::unexpected(std::move(taken.error()));
  }
  return NoteTreeTransition::NoteAliasSet{std::move(*changed)};
}

Result<NotebookTransition> remove(NotebookState& state, CoreBackend& backend, const Note& note) {
  // A local notebook's file goes through its writer, which keeps a text
  // another program writes into it as it goes.
  auto* notebook = backend.as<local::LocalBackend>();
  const auto seam = notebook ? std::optional(notebook->db().writer_seam()) : std::nullopt;
  auto deleted = NoteService(backend).delete_note(note, platform::UserPaths::from_environment(),
                                                  NoteService::CreatedFile::Removed, seam ? &*seam : nullptr);
  if (!deleted) return std::unexpected(std::move(deleted.error()));
  std::vector<std::string> kept_copies;
  if (deleted->cleanup) {
    for (const auto& copy : deleted->cleanup->kept_copies) kept_copies.push_back(display_path(copy));
  }
  const DirectoryItem* parent = state.root.remove_note(note);
  if (parent == nullptr) return std::unexpected(Error::not_found("[note::remove] failed to find parent directory"));
  Directory directory = parent->directory;

  auto tab = std::ranges::find(state.tabs, note.id, [](const Tab& t) { return t.note.id; });
  if (tab != state.tabs.end()) {
    const auto removed = static_cast<std::size_t>(tab - state.tabs.begin());
    state.tabs.erase(tab);
    if (state.editing) {
      if (*state.editing == removed) {
        state.editing = state.tabs.empty() ? std::nullopt : std::optional(std::min(removed, state.tabs.size() - 1));
      } else if (*state.editing > removed) {
        --*state.editing;
      }
    }
  }
  state.selected = directory;
  state.inner = InnerState::note_tree(NoteTreeState::DirectorySelected);
  if (auto crumbs = breadcrumb::update_breadcrumbs(state, backend); !crumbs) {
    return std::unexpected(std::move(crumbs.error()));
  }
  return NoteTreeTransition::NoteRemoved{
      .note = note, .parent = std::move(directory), .kept_copies = std::move(kept_copies)};
}

namespace {

// The note `name` as the back end makes it: a notebook in memory keeps its
// text there and no file at `path` (one would outlive the notebook, and be
// taken for a note by the daemon), every other with its file at `path`.
Result<NoteResult::Created> create_for(CoreBackend& backend, const Directory& directory, const std::string& name,
                                       const std::string& path) {
  if (local::keeps_texts_in_memory(backend)) {
    auto made = local::create_note_with_file(*backend.as<local::LocalBackend>(), directory.id, name, "");
    if (!made) return std::unexpected(Error::backend_error("Failed to create note: " + made.error().display()));
    return NoteResult::Created{.id = made->note.id, .name = made->note.name, .directory_id = directory.id};
  }
  // Written through the notebook's writer, which records the text for a
  // later removal, in this process or the next, to compare with.
  auto* notebook = backend.as<local::LocalBackend>();
  const auto seam = notebook ? std::optional(notebook->db().writer_seam()) : std::nullopt;
  NoteResult result = NoteService(backend).create(
      {
          .name = name,
          .directory_id = directory.id,
          .content = {},
          .workspaces = {},
          .file_path = path,
      },
      seam ? &*seam : nullptr);
  if (auto* refused = std::get_if<NoteResult::Error>(&result.value)) {
    return std::unexpected(Error::backend_error(std::move(refused->message)));
  }
  return std::get<NoteResult::Created>(std::move(result.value));
}

}  // namespace

Result<NotebookTransition> add_file(NotebookState& state, CoreBackend& backend, const Directory& directory,
                                    const std::string& name, const std::string& path) {
  auto made = create_for(backend, directory, name, path);
  if (!made) return std::unexpected(std::move(made.error()));
  const NoteResult::Created& created = *made;
  auto note = refetch(backend, directory.id, created.id, "[note::add_file] note not found: " + created.id);
  if (!note) return std::unexpected(std::move(note.error()));
  if (auto refreshed = refresh_directory_notes(state, directory.id, backend); !refreshed) {
    return std::unexpected(std::move(refreshed.error()));
  }
  static_cast<void>(select(state, *note));
  if (auto logged = backend.log({.category = "note::add_file",
                                 .message = "Created file-backed note: " + created.name + " (id: " + created.id + ")"});
      !logged) {
    return std::unexpected(std::move(logged.error()));
  }
  return NoteTreeTransition::NoteAdded{std::move(*note)};
}

}  // namespace mw::store::note
