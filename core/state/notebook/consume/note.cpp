#include "core/state/notebook/consume/note.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "core/metadata/frontmatter.hpp"
#include "core/state/notebook/breadcrumb.hpp"
#include "core/state/notebook/consume/directory.hpp"
#include "core/state/notebook/note.hpp"

namespace mw::state::note {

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
  return NoteTreeTransition::NoteOpened{.note = std::move(*note), .content = std::move(content)};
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

}  // namespace mw::state::note
