#pragma once

// Saving the notebook screen's modified editors: a note with a file on this
// device is written to it (behind the metadata block the file had, in the
// file's own line endings), the text it replaces kept in the note's history
// and, when its project asks for it, committed to git; a note that lives only in the back end goes to the
// store as a content update, sealed first when the back end keeps notes
// encrypted and the vault is open. `App::save` is the entry.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend/core_backend.hpp"
#include "core/error/error.hpp"

namespace mw::local {
class AutoCommitter;
}

namespace mw::tui::save {

// True when `name` is a plain remote name (no leading "-", no URL or path)
// that the repository at `root` has configured.
[[nodiscard]] bool is_configured_remote(const std::filesystem::path& root, std::string_view name);

// A save of an editor's text to the note's file.
struct FileSave {
  std::string_view note_id;
  std::string_view text;
  std::filesystem::path path;
  // The hash of the file's text when the editor read it; none: not checked.
  std::optional<std::string> expected_hash;
  // A file that is gone (and not found moved by its id) is written again
  // at its place only when the user said so; otherwise the save fails with
  // NotFound.
  bool recreate_missing = false;
  // Whether the text the editor read ended with a line break; none: the
  // file's as it is now.
  std::optional<bool> last_break;
};

// What a save left.
struct FileSaved {
  // The hash of the text the file holds now.
  std::optional<std::string> file_hash;
  // Set when another program had changed the file: the file was kept, the
  // editor's text went to this new file beside it, and `file_text` is what
  // the file holds.
  std::optional<std::filesystem::path> conflict_copy;
  std::string file_text;
  // Where texts another program wrote into the file as it was replaced
  // were kept beside it.
  std::vector<std::filesystem::path> kept_copies;
};

// Writes the edited text of the note to its file by the notebook's one save
// (local::save_note_text, which first keeps the text the file held in the
// note's history; local::save_note_file on a back end whose notebook is not
// here), behind the file's metadata block, in its line endings and with its
// last line break, then the project's git auto-commit through `committer`. An unchanged file is not
// written. A file whose text no longer has `expected_hash`, or that another
// program writes while the save runs, is not written over: the text goes
// to a conflict copy instead. A missing file is written back with the
// note's id only when `recreate_missing` says so. Fails with the write's error (a read-only file's refusal
// among them), the conflict copy's, and NotFound when the file at `path`
// now names another note.
[[nodiscard]] Result<FileSaved> save_note_content(CoreBackend& backend, const FileSave& save,
                                                  local::AutoCommitter& committer);

}  // namespace mw::tui::save
