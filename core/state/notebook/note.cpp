/*
 * Selects notes, reloads the notes of an open directory and saves edited text without going over a
 * newer version. A save starts from the copy of the note held in a tab or the tree, whose version
 * goes along as the one expected. A local back end settles the save in one call; for others the
 * stored text is fetched, compared and written with a version check. After a write the new version
 * is spread over the copies in the state, and after a conflict they keep the old one, so the next
 * save is checked against it too.
 */
#include "core/state/notebook/note.hpp"

#include <fmt/core.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/note_text.hpp"
#include "core/security/path.hpp"

namespace mw::store::note {

namespace {

using security::trim_trailing_white_space;

// Calls `visit` with every copy of the note the tree holds, in open
// directories only.
template <class Visit>
void for_each_tree_copy(DirectoryItem& item, std::string_view note_id, Visit& visit) {
  if (!item.children) return;
  for (Note& note : item.children->notes) {
    if (note.id == note_id) visit(note);
  }
  for (DirectoryItem& child : item.children->directories) for_each_tree_copy(child, note_id, visit);
}

// The copy of the note the editor saw: its tab's, else the tree's.
const Note* seen_copy(NotebookState& state, std::string_view note_id) {
  // The tab comes first because refresh_directory_notes can put a newer version into the tree
  // while the editor still shows the older text. Expecting the tree's version then would let that
  // text replace the newer one.
  for (const Tab& tab : state.tabs) {
    if (tab.note.id == note_id) return &tab.note;
  }
  const Note* found = nullptr;
  auto first = [&](Note& note) {
    // The walk cannot stop early, so later matches are ignored here.
    if (found == nullptr) found = &note;
  };
  for_each_tree_copy(state.root, note_id, first);
  return found;
}

// Tabs, tree and selection hold separate copies; one left at the old version could make a later
// save expect the wrong version and be refused.
void keep_version(NotebookState& state, std::string_view note_id, std::int64_t version) {
  auto set = [&](Note& note) { note.version_number = version; };
  for (Tab& tab : state.tabs) {
    if (tab.note.id == note_id) set(tab.note);
  }
  for_each_tree_copy(state.root, note_id, set);
  if (auto* selected = std::get_if<Note>(&state.selected.value); selected != nullptr && selected->id == note_id) {
    set(*selected);
  }
}

// The refusal, for the editor to follow: the tab keeps the version it had,
// so nothing typed goes over the newer text until the editor shows it.
NotebookTransition conflicted(const std::string& note_id, const std::string& name, ConflictInfo conflict) {
  // Formatted before conflict is moved into the transition, since the text needs its id.
  std::string text =
      fmt::format("\"{}\" was changed elsewhere since it was opened: not saved over it; your text is kept in "
                  "the conflict of \"{}\" ({})",
                  name, name, conflict.id);
  return NotebookTransition::Conflict{.note_id = note_id, .text = std::move(text), .conflict = std::move(conflict)};
}

}  // namespace

NotebookTransition select(NotebookState& state, Note note) {
  state.selected = std::move(note);
  state.inner = InnerState::note_tree(NoteTreeState::NoteSelected);
  return NotebookTransition::Nothing{};
}

Result<void> refresh_directory_notes(NotebookState& state, std::string_view directory_id, CoreBackend& backend) {
  DirectoryItem* item = state.root.find_mut(directory_id);
  if (item == nullptr) {
    return std::unexpected(Error::not_found("[note] directory not found: " + std::string(directory_id)));
  }
  // A closed directory has no loaded notes to replace, so this counts as success.
  if (!item->is_open()) return {};
  auto notes = backend.fetch_notes({.directory_id = std::string(directory_id)});
  if (!notes) return std::unexpected(std::move(notes.error()));
  // Replaced only after the fetch has succeeded, so an error keeps the old list. Pointers to notes
  // in that list are invalid from here on.
  item->children->notes = std::move(*notes);
  return {};
}

Result<NotebookTransition> update_content(NotebookState& state, CoreBackend& backend, const std::string& note_id,
                                          std::string_view content) {
  // With no copy held, the id stands in for the name and no version is expected.
  const Note* seen = seen_copy(state, note_id);
  const std::string name = seen != nullptr ? seen->name : note_id;
  local::NoteSave save{.note_id = note_id,
                       .text = std::string(trim_trailing_white_space(content)),
                       .shown = true,
                       .expected_version = seen != nullptr ? std::optional(seen->version_number) : std::nullopt,
                       .unchanged = local::NoteSave::Unchanged::KeptBarTrailingWhiteSpace};

  if (auto* notebook = backend.as<local::LocalBackend>()) {
    auto saved = local::save_note_text(*notebook, save);
    if (!saved) return std::unexpected(std::move(saved.error()));
    switch (saved->outcome) {
      case local::NoteSaved::Outcome::Saved:
        // When the save reports no change the versions stay as they are; the note is marked clean
        // either way.
        if (!saved->unchanged) keep_version(state, note_id, saved->version);
        return NotebookTransition::MarkClean{note_id};
      case local::NoteSaved::Outcome::Conflict:
        return conflicted(note_id, name, std::move(*saved->conflict));
      case local::NoteSaved::Outcome::ChangedOnDisk:
        return NotebookTransition::Alert{fmt::format(
            "\"{}\" was changed by another program since it was opened: not saved over it; your text is kept in {}",
            name, saved->conflict_copy ? display_path(*saved->conflict_copy) : std::string("no file"))};
      case local::NoteSaved::Outcome::NotFound:
        return std::unexpected(std::move(*saved->missing));
    }
  }

  // A back end whose files are not here (a server's, the hosted one's): its
  // versioned write decides the rest.
  auto stored = backend.fetch_note_content({.note_id = note_id});
  if (!stored) return std::unexpected(std::move(stored.error()));
  auto text = local::note_text_to_write(save, *stored);
  if (!text) return std::unexpected(std::move(text.error()));
  // Text that differs only in trailing white space counts as the same: "a" against a stored "a"
  // with spaces after it is marked clean with no write.
  if (trim_trailing_white_space(*stored) == trim_trailing_white_space(*text)) {
    return NotebookTransition::MarkClean{note_id};
  }
  std::int64_t expected = 0;
  if (save.expected_version) {
    expected = *save.expected_version;
  } else {
    // With no version to expect from the state, the back end's current one is used.
    auto current = backend.fetch_note_version_number({.note_id = note_id});
    if (!current) return std::unexpected(std::move(current.error()));
    expected = *current;
  }
  auto written = backend.update_note_content_versioned(
      {.note_id = note_id, .content = std::move(*text), .expected_version = expected});
  if (!written) return std::unexpected(std::move(written.error()));
  if (const auto* success = std::get_if<UpdateResult::Success>(&written->outcome)) {
    keep_version(state, note_id, success->new_version);
    return NotebookTransition::MarkClean{note_id};
  }
  // Anything but Success is read as Conflict here; std::get throws if the outcome holds neither.
  return conflicted(note_id, name, std::move(std::get<UpdateResult::Conflict>(written->outcome).conflict));
}

}  // namespace mw::store::note
