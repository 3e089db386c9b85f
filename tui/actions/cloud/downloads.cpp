// The download dialog: a note the back end knows but that has no file on
// this device gets one at a path the user picks or types. The file is
// written whole, never over anything already there, carries the note's id,
// and becomes this device's path of the note.

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "core/error/os_error.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/security/atomic_write.hpp"
#include "core/security/path.hpp"
#include "tui/actions/cloud/cloud_notebook.hpp"
#include "tui/actions/labels.hpp"
#include "tui/app/app.hpp"
#include "tui/app/services.hpp"
#include "tui/util/path_utils.hpp"

namespace mw::tui {
namespace {

namespace fs = std::filesystem;

// Limit on the suggestions taken from other notes' directories. The default notes directory comes
// on top, so the list holds at most 6 paths with a default and 5 without.
constexpr std::size_t kSameDirectoryEntries = 5;

bool entry_exists(const fs::path& path) {
  struct stat status {};
  // lstat does not follow symbolic links, so a link whose target is missing still counts as an
  // entry. An lstat that fails for whatever reason answers false.
  return ::lstat(path.c_str(), &status) == 0;
}

std::string path_text(const fs::path& path) { return display_path(path); }

// The note's name: its tree row, else the directory walk, else "note".
std::string download_name(const NotebookContext& notebook, store::Marblewick& store, Feedback& feedback,
                          const std::string& note_id) {
  // The rows are searched first because that needs no call to the back end. The walk below can
  // fail or find nothing, and both end in "note", so the dialog opens even when the name is
  // unknown.
  for (const auto& item : notebook.items) {
    if (const auto* note = item.note(); note && note->id == note_id) return note->name;
  }
  CoreBackend* backend = store.backend();
  if (!backend) return "note";
  auto found = find_note_in_directory_tree(*backend, note_id);
  if (!found) {
    feedback.log("Failed to resolve note name for download dialog " + note_id + ": " + found.error().display());
    return "note";
  }
  return *found ? (*found)->name : "note";
}

// "Downloaded: " names the file; a last component that is no plain UTF-8
// name gives the whole path.
std::string downloaded_name(const fs::path& path) {
  const auto name = path.filename();
  const std::string text = name.string();
  if (name.empty() || text == "." || text == ".." || display_path(name) != text) return path.string();
  return text;
}

}  // namespace

// Builds the list of suggested paths, the default notes directory first and then the parents of
// files this device already has mapped. A missing default, device id or mapping list merely
// shortens the list; only a missing back end stops the dialog from opening.
void CloudNotebookActions::open_download_dialog(const std::string& note_id) {
  steps_.leave_store_note_menu();
  if (!actions::backend_or_alert(store_, context_)) return;
  CoreBackend& backend = *store_.backend();
  const std::string file_name = download_name(context_.notebook, store_, feedback_, note_id) + ".md";
  std::vector<std::string> paths;
  const auto default_dir = path_utils::effective_notes_directory_path(context_.notes_directory, services_.paths.home,
                                                                      services_.paths.config_dir);
  if (default_dir) paths.push_back(path_text(*default_dir / file_name));

  if (auto device = backend.current_device_id()) {
    if (auto mappings = backend.fetch_device_mappings({.device_id = *device})) {
      // The default directory is already the first suggestion, so mappings inside it are skipped.
      // The comparison is made on the display text, the same form the set stores.
      const std::string skipped = default_dir ? path_text(*default_dir) : std::string();
      std::set<std::string> parents;  // byte-wise order, once each
      for (const auto& mapping : *mappings) {
        const fs::path parent = fs::path(mapping.local_path).parent_path();
        // A mapping that is a bare file name has no parent and gives no directory to suggest.
        if (parent.empty()) continue;
        std::string text = path_text(parent);
        if (default_dir && text == skipped) continue;
        parents.insert(std::move(text));
      }
      for (const auto& parent : parents) {
        // The limit grows by one when the default path already takes a place. With a default and
        // eight other directories, the loop stops at 6 paths: the default and the first five in
        // byte order.
        if (paths.size() >= kSameDirectoryEntries + (default_dir ? 1 : 0)) break;
        paths.push_back(path_text(fs::path(parent) / file_name));
      }
    }
  }
  auto& notebook = context_.notebook;
  notebook.download_paths = std::move(paths);
  // The note id is kept beside the paths for as long as the dialog is open; close_download_dialog
  // clears both together.
  notebook.download_note_id = note_id;
  notebook.download_state = ListState{0, 0};
  notebook.mode = NotebookModeKind::Download;
}

// Undoes what open_download_dialog set and returns to the tree. A download calls it only after the
// note's path is stored, so the failures before that leave the dialog's state in place.
void CloudNotebookActions::close_download_dialog() {
  auto& notebook = context_.notebook;
  notebook.download_paths.clear();
  notebook.download_note_id.reset();
  notebook.download_state = ListState{std::nullopt, 0};
  notebook.mode = NotebookModeKind::NoteTree;
}

// Gives a typed path back for correction after a failure; a path picked from the list has no
// prompt to return to, so `reopen` is false for it.
void CloudNotebookActions::maybe_reopen_download_prompt(const std::string& note_id, bool reopen, std::string path) {
  if (!reopen) return;
  std::vector<Line> title;
  title.emplace_back("Enter download path:");
  title.emplace_back(
      "e.g. " +
      path_utils::notes_directory_hint(context_.notes_directory, services_.paths.home, services_.paths.config_dir) +
      "/note.md");
  // The action carries an empty path on purpose: execute_download reads an empty argument as "take
  // the prompt's input". The text from the failed attempt is put into the prompt again.
  context_.prompt =
      ContextPrompt::with_mask(std::move(title), Action(make<TuiActionKind::ExecuteDownload>(note_id, "")),
                               std::string_view(path), std::nullopt, false);
}

void CloudNotebookActions::execute_download(const std::string& note_id, const std::string& path_argument) {
  // An empty argument means that the path was typed. The flag is kept because the later failures
  // need it to decide whether the prompt opens again.
  const bool typed = path_argument.empty();
  // Taking the input happens once, up front; from here on `as_typed` and `expanded` hold the text
  // that a reopened prompt shows.
  const std::string as_typed = typed ? context_.take_prompt_input().value_or("") : path_argument;
  const std::string expanded =
      path_utils::expand_user_home_path(security::trim_white_space(as_typed), services_.paths.home);
  // Checked after trimming and expansion, so input of nothing but spaces is refused here too.
  if (expanded.empty()) {
    Feedback::alert(context_, "Download path cannot be empty");
    maybe_reopen_download_prompt(note_id, typed, as_typed);
    return;
  }
  const fs::path path(expanded);
  // The path is checked before anything is fetched, so a bad one costs no content download. An
  // existing file gets its own message.
  if (auto valid = file_note::validate_file_path(path); !valid) {
    Feedback::alert(context_, valid.error().kind() == ErrorKind::AlreadyExists
                                  ? "File already exists: " + expanded
                                  : "Invalid path: " + valid.error().display());
    maybe_reopen_download_prompt(note_id, typed, expanded);
    return;
  }
  CoreBackend* backend = actions::backend_or_alert(store_, context_);
  if (!backend) return;
  // Neither a missing device nor failed content is cured by another path, so these two failures do
  // not reopen the prompt. The device id is read before the file is written because the mapping
  // below needs it.
  auto device = backend->current_device_id();
  if (!device) {
    Feedback::alert(context_, "No device registered");
    return;
  }
  auto content = backend->fetch_note_content({.note_id = note_id});
  if (!content) {
    Feedback::alert(context_, "Failed to fetch content: " + content.error().display());
    return;
  }
  // Without its id the file would look like a new note to the indexer.
  auto text = file_note::text_with_note_id(*content, note_id);
  // When the id cannot be added, the plain content is written instead: the download goes on and
  // the failure is only logged.
  if (!text) {
    feedback_.log("Failed to add the note's id to the downloaded text of " + note_id + ": " + text.error().display());
    text = std::move(*content);
  }
  // Missing parent directories are created as a whole chain. A bare file name has an empty parent,
  // and there is nothing to create for it.
  if (const fs::path parent = path.parent_path(); !parent.empty() && !fs::exists(parent)) {
    std::error_code made;
    fs::create_directories(parent, made);
    if (made) {
      Feedback::alert(context_, "Failed to create directory: " + made.message());
      maybe_reopen_download_prompt(note_id, typed, expanded);
      return;
    }
  }
  // Never over an entry, also one that appeared since the check.
  if (auto written = security::atomic_write(path, *text, {.replace_existing = false}); !written) {
    // The message depends on what is at the path now: an entry there is reported as an existing
    // file, otherwise the write's own error is shown.
    Feedback::alert(context_, entry_exists(path) ? "File already exists: " + expanded
                                                 : "Failed to write file: " + written.error().display());
    maybe_reopen_download_prompt(note_id, typed, expanded);
    return;
  }
  // The mapping is stored only after the file exists, so a failed write leaves no mapping to a
  // file that was never made.
  if (auto mapped = backend->set_note_path({.device_id = *device, .note_id = note_id, .local_path = expanded});
      !mapped) {
    // An unmapped file carrying the id would be taken for the note itself;
    // removed only while it holds what was written, so that a program that
    // wrote into it since keeps its text.
    auto removed = file_note::remove_seen_file(path, *text);
    if (!removed) {
      feedback_.log("Failed to remove the downloaded file " + expanded + ": " + removed.error().display());
    } else {
      // The removal can succeed as a call and still leave the file, when its content is no longer
      // what was written. Copies kept of another program's text are logged with their paths, so
      // that the user can find them.
      if (!removed->written) feedback_.log("Left the downloaded file " + expanded + ": another program wrote into it");
      for (const auto& copy : removed->kept_copies) {
        feedback_.log("Another program's text in the downloaded file is kept in " + path_text(copy));
      }
    }
    Feedback::alert(context_, "Failed to set note path: " + mapped.error().display());
    maybe_reopen_download_prompt(note_id, typed, expanded);
    return;
  }
  close_download_dialog();
  run_action_(TuiAction(TuiActionKind::RefreshTree));
  steps_.recalculate_cloud_only_ids();
  // The set holds the ids of notes whose sync is off, so a true answer erases the id and a false
  // one inserts it. When the read fails the set stays as it was, and the download still counts as
  // done.
  if (auto synced = backend->get_note_sync({.note_id = note_id})) {
    if (*synced) {
      context_.notebook.sync_disabled_ids.erase(note_id);
    } else {
      context_.notebook.sync_disabled_ids.insert(note_id);
    }
  } else {
    feedback_.log("Failed to refresh local-only status after download: " + synced.error().display());
  }
  Feedback::alert(context_, "Downloaded: " + downloaded_name(path));
}

}  // namespace mw::tui
