#pragma once

// What the note views ask of the application: the tree and its notes and
// folders, the editor's note, its versions and its conflicts. The
// application state is the one implementation; view tests give a fake.
//
// Every change is made in the notebook first and answered once the core
// has answered; the cloud hears of it afterwards, in the background, and a
// failed push never fails the view's call. A requirement two interfaces
// share is declared alike in both, so that one member serves both.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "desktop/models/labels.hpp"
#include "desktop/models/note.hpp"
#include "desktop/models/tree_item.hpp"
#include "desktop/models/versions.hpp"
#include "desktop/state/providers/provider_result.hpp"

namespace mw::state {

class NoteDataProvider {
 public:
  virtual ~NoteDataProvider() = default;

  [[nodiscard]] virtual ProviderTask<std::vector<models::Note>> search_notes(std::string query) = 0;
  // The notes changed last, newest first.
  [[nodiscard]] virtual ProviderTask<std::vector<models::Note>> recent_notes(std::uint32_t limit) = 0;
  // The root first, then every folder under it depth first, each once;
  // without `excluding_id`'s folder (its subfolders stay).
  [[nodiscard]] virtual ProviderTask<std::vector<models::Directory>> directory_tree(
      std::optional<std::string> excluding_id) = 0;
  [[nodiscard]] virtual ProviderTask<models::Directory> fetch_root_directory() = 0;
  [[nodiscard]] virtual ProviderTask<std::vector<models::TreeItem>> tree(std::string root_directory_id) = 0;
  [[nodiscard]] virtual ProviderTask<std::vector<models::TreeItem>> load_full_tree() = 0;
  [[nodiscard]] virtual ProviderTask<models::Directory> create_directory(std::string parent_id, std::string name) = 0;
  // A new note file in the notes folder, named after `name` with ".md"
  // (none added to a name that ends in it);
  // `content` becomes its text, the note's id block kept.
  [[nodiscard]] virtual ProviderTask<models::Note> create_note(std::string directory_id, std::string name,
                                                               std::string content) = 0;
  [[nodiscard]] virtual ProviderTask<void> rename_note(std::string id, std::string name) = 0;
  // The open note is closed when it is this one.
  [[nodiscard]] virtual ProviderTask<void> delete_note(std::string id) = 0;
  // The open note is closed when it lies in this folder.
  [[nodiscard]] virtual ProviderTask<void> delete_directory(std::string id) = 0;
  [[nodiscard]] virtual ProviderTask<void> move_note(std::string id, std::string to_directory) = 0;
  // The folder as stored after the rename.
  [[nodiscard]] virtual ProviderTask<models::Directory> rename_directory(std::string id, std::string name) = 0;
  // No parent: under the root.
  [[nodiscard]] virtual ProviderTask<void> move_directory(std::string id, std::optional<std::string> to_parent) = 0;
  // None clears the alias.
  [[nodiscard]] virtual ProviderTask<void> set_note_alias(std::string id, std::optional<std::string> alias) = 0;
  [[nodiscard]] virtual ProviderTask<bool> is_descendant(std::string directory_id, std::string ancestor_id) = 0;
  [[nodiscard]] virtual ProviderTask<std::vector<models::NoteTagAssociation>> all_note_tags() = 0;
  [[nodiscard]] virtual ProviderTask<std::vector<models::NoteWorkspaceAssociation>> all_note_workspaces() = 0;
  [[nodiscard]] virtual ProviderTask<void> reorder_note(std::string id, std::int64_t sort_order) = 0;
  [[nodiscard]] virtual ProviderTask<void> reorder_directory(std::string id, std::int64_t sort_order) = 0;
  // The new pinned value.
  [[nodiscard]] virtual ProviderTask<bool> toggle_note_pin(std::string id) = 0;
  [[nodiscard]] virtual ProviderTask<bool> is_note_sync_enabled(std::string id) = 0;
  // Sets the note's cloud-sync flag to `enabled`, whatever it holds now,
  // and answers the flag as set.
  [[nodiscard]] virtual ProviderTask<bool> set_note_sync(std::string id, bool enabled) = 0;
  // Automatic sync: off only when the user's settings say so.
  [[nodiscard]] virtual bool is_sync_enabled() const = 0;
};

// The open note's file as this application has just written it with
// another device's change: what a clean editor shows without reading the
// file again.
struct WrittenNote {
  models::Note note;
  models::DisplayContent text;
};

// Where a note's file is now. `file`: at its recorded place, or found again
// by the id it carries. Else `claimants`: files that all carry the note's
// id (one copied, then the other renamed), of which the notebook takes
// none for the note; the user says which is. Neither: no file carries it.
struct NoteFileFound {
  std::optional<std::string> file;
  std::vector<std::string> claimants;
  friend bool operator==(const NoteFileFound&, const NoteFileFound&) = default;
};

// The editor's note: read, shown without its metadata block, saved.
class NoteEditorDataProvider {
 public:
  virtual ~NoteEditorDataProvider() = default;

  [[nodiscard]] virtual ProviderTask<models::Note> load_note(std::string id) = 0;
  [[nodiscard]] virtual ProviderTask<models::DisplayContent> display_content(std::string id) = 0;
  // Once another program deleted the note's file: the text to write as its
  // file again, the newest its version history keeps (empty when it keeps
  // none). None while the file is there, while another file or more than
  // one carries the note's id, or when no file is recorded for it.
  [[nodiscard]] virtual ProviderTask<std::optional<models::DisplayContent>> deleted_file_text(std::string id) = 0;
  // Where the note's file is now: the path recorded for it while a file is
  // there, else the file carrying its id, found again (another program
  // renamed or moved it) and recorded as its path; else the files, in any
  // folder, that the notebook names as all carrying the id.
  [[nodiscard]] virtual ProviderTask<NoteFileFound> note_file(std::string id) = 0;
  // The user's answer to `claimants`: `file`, which must carry the note's
  // id, is recorded as the note's file.
  [[nodiscard]] virtual ProviderTask<void> choose_note_file(std::string id, std::string file) = 0;
  // Writes `content` over `expected_version`, the version the editor read
  // or last saved, and answers the note's new version. `base_text` is the
  // display text the edits started from, as that version showed it: a
  // newer version that still shows it is written over (this device's own
  // push brings the version in step with the cloud's and leaves the text).
  // A newer version with other text fails with conflictDetected (its
  // conflict id) and writes nothing. Other text under `expected_version`
  // itself was written by another program: that text stays, `content` is
  // kept beside the file, and the save fails with changedOnDisk (the
  // copy's path). `skip_version_check` writes over the stored version
  // without comparing, and a file another program deleted is made anew
  // with the note's id block in front of `content`. `shown`: `content` is
  // the display text with the note's metadata block hidden, which the one
  // save puts back from the file it replaces.
  [[nodiscard]] virtual ProviderTask<std::int64_t> save_content(std::string id, std::string content,
                                                                std::int64_t expected_version,
                                                                std::optional<std::string> base_text,
                                                                bool skip_version_check, bool shown) = 0;
  [[nodiscard]] virtual ProviderTask<void> rename_note(std::string id, std::string name) = 0;
  [[nodiscard]] virtual ProviderTask<void> set_note_alias(std::string id, std::optional<std::string> alias) = 0;
  [[nodiscard]] virtual ProviderTask<bool> toggle_note_pin(std::string id) = 0;
  [[nodiscard]] virtual ProviderTask<void> delete_note(std::string id) = 0;
  [[nodiscard]] virtual ProviderTask<bool> is_note_sync_enabled(std::string id) = 0;
  [[nodiscard]] virtual ProviderTask<bool> set_note_sync(std::string id, bool enabled) = 0;
  [[nodiscard]] virtual bool is_sync_enabled() const = 0;
};

class VersionDataProvider {
 public:
  virtual ~VersionDataProvider() = default;

  [[nodiscard]] virtual ProviderTask<std::vector<models::NoteVersionInfo>> fetch_versions(std::string note_id) = 0;
  // The note's own version now: the one a restore is written over.
  [[nodiscard]] virtual ProviderTask<std::int64_t> fetch_note_version(std::string note_id) = 0;
  // The version's text becomes the note's next version, written over
  // `expected_version` (the note's version when the caller listed its
  // history): a note that moved on since is a conflict (conflictDetected,
  // its id) and nothing is written. The note as it is then.
  [[nodiscard]] virtual ProviderTask<models::Note> restore_version(std::string note_id, std::int64_t version_number,
                                                                   std::int64_t expected_version) = 0;
  // The version against the nearest older one the note keeps; none for
  // the oldest or an unknown id.
  [[nodiscard]] virtual ProviderTask<std::optional<models::VersionDiff>> fetch_diff(std::string version_id,
                                                                                    std::string note_id) = 0;
};

class ConflictDataProvider {
 public:
  virtual ~ConflictDataProvider() = default;

  [[nodiscard]] virtual ProviderTask<std::vector<models::ConflictInfo>> fetch_unresolved_conflicts() = 0;
  [[nodiscard]] virtual ProviderTask<void> resolve_conflict(std::string id, models::ConflictResolution resolution) = 0;
  // A text merged by hand: the conflict resolved and the text written as
  // the note's next version.
  [[nodiscard]] virtual ProviderTask<void> save_merged_content(std::string conflict_id, std::string content) = 0;
  // Whether the conflict's sides may be shown to be merged by hand now: a
  // refusal (a sealed note while the vault is locked) before any is shown.
  [[nodiscard]] virtual ProviderTask<void> may_merge(std::string conflict_id) {
    (void)conflict_id;
    co_return ProviderResult<void>{};
  }
};

}  // namespace mw::state
