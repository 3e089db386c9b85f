// Removing a note and giving a note file a fresh id.

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "core/error/os_error.hpp"
#include "core/local/db.hpp"
#include "core/local/local_backend.hpp"
#include "core/local/note_text.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/metadata/id_rewrite.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/registration/file_registrar.hpp"
#include "core/security/integrity.hpp"
#include "core/security/path.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/uuid.hpp"
#include "tui/actions/labels.hpp"
#include "tui/actions/notes/notes.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"

namespace mw::tui {

void NoteActions::remove_note() {
  if (!actions::current_note_id(context_.notebook)) {
    Feedback::alert(context_, "No note selected");
    return;
  }
  // The store removes the note selected in its tree, which need not be the
  // note of the active tab, and deals with that note's file on this device
  // itself (after the record is gone, so a refusal loses nothing): the
  // file of no other note is touched here.
  steps_.handle_dispatch_action(mw::Event(NotebookEvent(NotebookEvent::RemoveNote{})));
}

namespace {

// The valid id the text carries, in either form.
std::optional<std::string> id_in(std::string_view text) {
  auto id = frontmatter_injector::extract_existing_metadata(text).id;
  if (!id || !security::validate_uuid(*id)) return std::nullopt;
  return id;
}

std::optional<std::string> carried_id(const std::filesystem::path& path) {
  auto text = security::read_to_string_no_follow(path);
  if (!text) return std::nullopt;
  return id_in(*text);
}

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  return std::filesystem::equivalent(a, b, error);
}

// Makes this device's file of `note_id` the file at `path`, unless it is
// already. Answers why it could not.
std::optional<std::string> map_here(CoreBackend& backend, const std::string& device, const std::string& note_id,
                                    const std::filesystem::path& path) {
  auto mapped = backend.fetch_note_path({.device_id = device, .note_id = note_id});
  if (mapped && *mapped && same_file(**mapped, path)) return std::nullopt;
  auto set = backend.set_note_path(
      {.device_id = device, .note_id = note_id, .local_path = display_path(security::absolute_normal(path))});
  if (!set) return set.error().display();
  return std::nullopt;
}

// The note of the old id keeps, on this device, the other file that still
// carries that id; where none does, it no longer has the file at `path`,
// which is another note's now.
std::optional<std::string> keep_old_note(CoreBackend& backend, const std::string& device, const std::string& old_id,
                                         const std::filesystem::path& path, const std::string& other) {
  if (!other.empty() && carried_id(other) == old_id) return map_here(backend, device, old_id, other);
  auto mapped = backend.fetch_note_path({.device_id = device, .note_id = old_id});
  if (!mapped) return mapped.error().display();
  if (!*mapped || !same_file(**mapped, path)) return std::nullopt;
  auto removed = backend.remove_note_path({.device_id = device, .note_id = old_id});
  if (!removed) return removed.error().display();
  return std::nullopt;
}

bool has_note(CoreBackend& backend, const std::string& directory_id, const std::string& note_id) {
  auto notes = backend.fetch_notes({.directory_id = directory_id});
  return notes && std::ranges::find(*notes, note_id, &Note::id) != notes->end();
}

// `before` written back over the file at `path` while it holds `before`
// with `fresh` as its id, as the fix left it, else left as it is.
Result<void> put_back(local::LocalBackend* notebook, const std::filesystem::path& path, const std::string& before,
                      std::string_view fresh) {
  auto left = replace_note_id(before, fresh);
  if (!left) return std::unexpected(std::move(left.error()));
  auto put = file_note::replace_seen_file(path, before, *left,
                                          notebook ? notebook->db().writer_seam() : file_note::process_writer_seam());
  if (!put) return std::unexpected(std::move(put.error()));
  if (!put->written) return std::unexpected(Error::file_write(display_path(path) + ": changed by another program"));
  return {};
}

// The directory of the note a tab shows the file at `path` as.
std::optional<std::string> directory_showing(const store::NotebookState& state, const std::filesystem::path& path) {
  for (const auto& tab : state.tabs) {
    if (tab.path && same_file(*tab.path, path)) return tab.note.directory_id;
  }
  return std::nullopt;
}

}  // namespace

void NoteActions::regenerate_id(const std::string& path, const std::string& other) {
  // Through the notebook's one writer, over the text read: an editor's
  // save meanwhile is never written over, and the text the file held is
  // its note's history's first where it is the note's own file.
  CoreBackend* backend = store_.backend();
  auto* notebook = backend ? backend->as<local::LocalBackend>() : nullptr;
  const auto before = security::read_to_string_no_follow(path);
  const std::optional<std::string> old_id = before ? id_in(*before) : std::nullopt;
  const std::string fresh = security::generate_uuid_v7(clock_.wall_now());
  auto regenerated = local::give_file_new_id(notebook, path, fresh);
  if (!regenerated) {
    Feedback::alert(context_, "Failed to regenerate ID: " + regenerated.error().display());
    return;
  }
  std::string told = "Generated new ID for " + path;
  if (!regenerated->empty()) {
    told += "; another program wrote into it meanwhile, its text is kept in";
    for (const auto& copy : *regenerated) told += " " + display_path(copy);
  }
  const auto state = store_.get_inner();
  if (!backend || !state || !*state) {
    feedback_.set_status(std::move(told));
    return;
  }

  // The file under its new id is a note of its own, or it carries its old
  // id again: never an id that no note has, nor one file the file of two
  // notes. It stays where its tab shows it in the tree.
  const std::string directory_id = directory_showing(**state, path).value_or((*state)->root.directory.id);
  const std::optional<std::string> device = backend->current_device_id();
  const FileRegistrar registrar{
      .backend = *backend, .root_directory_id = directory_id, .device_id = device, .clock = &clock_};
  const RegistrationResult registered = registrar.register_from_existing({path}, NoteOrigin::Discovered);
  const std::optional<std::string> carried = carried_id(path);
  // Undone as far as the file still holds what the fix wrote: then its
  // old text is back byte for byte, which an open editor's save expects.
  const auto undo = [&](std::string alert, bool made_note) {
    if (!before || !old_id) {
      Feedback::alert(context_, std::move(alert));
      return;
    }
    if (auto back = put_back(notebook, path, *before, fresh); !back) {
      alert += "; its old ID could not be put back: " + back.error().display();
    } else if (auto removed = made_note ? backend->remove_note({.note_id = fresh}) : Result<void>();
               !removed) {
      alert += "; it carries its old ID again, but the note made for it is left: " + removed.error().display();
    } else {
      alert += "; it carries its old ID again";
    }
    Feedback::alert(context_, std::move(alert));
  };
  if (carried != fresh && has_note(*backend, directory_id, fresh)) {
    // Another program wrote the file after it was read for its note: that
    // text is the file's, and no note of its own.
    std::string alert = "Failed to give " + path + " a new ID: another program wrote it meanwhile";
    if (auto removed = backend->remove_note({.note_id = fresh}); !removed) {
      alert += "; the note made for it is left: " + removed.error().display();
    }
    Feedback::alert(context_, std::move(alert));
    return;
  }
  if (carried && carried == old_id) {
    Feedback::alert(context_, "Failed to give " + path + " a new ID: another program wrote it meanwhile with its old ID");
    return;
  }
  if (registered.success_count == 0 || !carried) {
    std::string why = registered.errors.empty() ? "its new ID could not be read back" : registered.errors.front().second;
    undo("Failed to make " + path + " a note under its new ID: " + why, false);
    return;
  }
  // The registrar writes another id where the one written was taken.
  const std::string& new_id = *carried;

  std::optional<std::string> unmapped;
  if (!device || device->empty()) {
    unmapped = "this device has no ID";
  } else {
    unmapped = map_here(*backend, *device, new_id, path);
    if (!unmapped && old_id) unmapped = keep_old_note(*backend, *device, *old_id, path, other);
  }
  if (unmapped) {
    undo("Failed to record " + path + " as the file of its new note: " + *unmapped, new_id == fresh);
    return;
  }

  // What the editors saw, with only the id changed: the text a save of
  // theirs may replace without asking.
  std::optional<std::string> expected;
  if (before && new_id == fresh) {
    if (auto rewritten = replace_note_id(*before, fresh)) expected = std::move(*rewritten);
  }
  show_new_note(path, new_id, directory_id, before ? std::optional(security::compute_content_hash(*before)) : std::nullopt,
                expected);
  steps_.recalculate_cloud_only_ids();
  feedback_.set_status(std::move(told));
}

void NoteActions::show_new_note(const std::filesystem::path& path, const std::string& note_id,
                                const std::string& directory_id, const std::optional<std::string>& seen_hash,
                                const std::optional<std::string>& expected) {
  CoreBackend* backend = store_.backend();
  auto state = store_.get_inner_mut();
  if (!backend || !state || !*state) return;
  auto notes = backend->fetch_notes({.directory_id = directory_id});
  if (!notes) {
    feedback_.log("Failed to fetch the note of " + display_path(path) + ": " + notes.error().display());
    return;
  }
  const auto note = std::ranges::find(*notes, note_id, &Note::id);
  if (note == notes->end()) return;
  // The loaded tree as the back end has it: the store takes no reload of a
  // directory while a note is typed into.
  if (store::DirectoryItem* item = (*state)->root.find_mut(directory_id); item && item->children) {
    item->children->notes = *notes;
  }

  const auto now = security::read_to_string_no_follow(path);
  auto& editors = context_.notebook.editors;
  for (auto& tab : (*state)->tabs) {
    if (!tab.path || tab.note.id == note_id || !same_file(*tab.path, path)) continue;
    const std::string old_id = tab.note.id;
    tab.note = *note;
    if (!tab.breadcrumbs.empty()) tab.breadcrumbs.back() = note->name;
    auto editor = editors.extract(old_id);
    if (editor.empty()) continue;
    // What was typed stays. Its save may replace the file as the id fix
    // left it, and only that: a change another program made meanwhile is
    // met as one.
    EditorItem item = std::move(editor.mapped());
    const bool in_step = now && expected && *now == *expected && item.file_hash == seen_hash;
    if (in_step) item.file_hash = security::compute_content_hash(*now);
    const bool unmodified = !item.dirty && item.textarea.text() == item.saved_text;
    editors.insert_or_assign(note_id, std::move(item));
    if (unmodified && in_step) {
      const auto document = ParsedDocument::parse(*now);
      context_.notebook.open_note(note_id, document ? document->display_content() : *now,
                                  security::compute_content_hash(*now));
    }
  }
  context_.notebook.tabs = (*state)->tabs;
  actions::refresh_tree_rows(store_, context_.notebook);
}

}  // namespace mw::tui
