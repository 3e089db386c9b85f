#pragma once

// What a front end of the local notebook may do beyond the operation set,
// because only the local back end has it: its single-note lookup and its
// reads in few statements (a note with its text, listings, the tree,
// names, the recent notes), how those say a row is missing, the cloud's
// own ids for its labels and folders, its conflicts as listed, the notes
// it creates with their files, where outside paths and mirrors may lead,
// the git storage's sync and its steps, what the cloud push and the sync
// daemon keep in it, its snapshots' texts and its key-value rows.
// Everything else goes through the `CoreBackend` operations of
// `LocalBackend`; a note's text (its one save, the one restore, the id
// fix) is note_text.hpp's.
//
// Each call uses the back end's database exclusively from its first
// statement to its last, as every operation does.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/backend/requests/conflicts.hpp"
#include "core/backend/requests/devices.hpp"
#include "core/backend/requests/notes.hpp"
#include "core/backend/sync_job.hpp"
#include "core/data/conflict.hpp"
#include "core/data/note.hpp"
#include "core/data/outcomes.hpp"
#include "core/data/tag.hpp"
#include "core/data/version.hpp"
#include "core/error/error.hpp"
#include "core/local/store/change_stamp.hpp"
#include "core/platform/subprocess.hpp"
#include "core/security/canonical_uuid.hpp"

namespace mw::local {

class Db;
class LocalBackend;

// Whether `error` is the local back end's answer to a single-row read that
// found no row (RowConversion "not found"), as opposed to a row that could
// not be decoded. Such reads (fetch_directory, fetch_tag, ...) never answer
// NotFound themselves.
[[nodiscard]] bool is_missing_row(const Error& error);

// The note with this id.
// Fails with: Validation when `note_id` is no UUID text; a statement's
// error; RowConversion when no row ("not found", see is_missing_row), more
// than one row or an undecodable row is found.
[[nodiscard]] Result<Note> fetch_note(LocalBackend& backend, std::string_view note_id);

// The name check a note's creation makes (store/notes.hpp), for a caller
// that must refuse a name before it writes the note's file.
[[nodiscard]] Result<std::string> validate_note_name(std::string name);

// A tag (workspace) under the id it has in the cloud, with its name and
// colour: the one stored under that id already, unchanged, or a new one
// (the name trimmed and checked by the name rule, but not refused for a
// name another label has). Fails with Validation for an id that is no
// UUID or a refused name, and with a statement's error.
[[nodiscard]] Result<TagData> add_tag_with_id(LocalBackend& backend, std::string_view id, std::string name,
                                              std::optional<std::string> color);
[[nodiscard]] Result<WorkspaceData> add_workspace_with_id(LocalBackend& backend, std::string_view id,
                                                          std::string name, std::optional<std::string> color);

// A directory under the id it has in the cloud, named `name`, below
// `parent_id` (not looked up). Fails with Validation for an id or parent
// that is no UUID or a name the directory name rule refuses, and with the
// insert's error, an id taken already among them.
[[nodiscard]] Result<Directory> add_directory_with_id(LocalBackend& backend, std::string_view id,
                                                      std::string_view parent_id, std::string_view name);

// The tag (workspace) `old_id` under the id `new_id` it has in the cloud,
// with every link of its notes, in one transaction: a failure leaves the
// old label and its links as they were. A label stored under `new_id`
// already is kept and takes the old one's name, description, colour and
// icon. Answers the label under `new_id`. Fails with Validation for an id
// that is no UUID, RowConversion "not found" for an unknown `old_id`, and a
// statement's error.
[[nodiscard]] Result<TagData> rekey_tag(LocalBackend& backend, std::string_view old_id, std::string_view new_id);
[[nodiscard]] Result<WorkspaceData> rekey_workspace(LocalBackend& backend, std::string_view old_id,
                                                    std::string_view new_id);

// A note with its text.
struct NoteAndContent {
  Note note;
  std::string content;
  // The file the text was read from when it was this device's mapped one,
  // read at once; none when the text came another way.
  std::optional<std::string> path;
};

// The note as fetch_note answers it and its text as fetch_note_content
// answers it, in the fewest statements and file-system calls: one
// statement and one open where this device's mapped file is there.
// Fails with: Validation when `note_id` is no UUID text; then the errors of
// fetch_note, then those of fetch_note_content.
[[nodiscard]] Result<NoteAndContent> fetch_note_and_content(LocalBackend& backend, std::string_view note_id);
// The same for an id checked already.
[[nodiscard]] Result<NoteAndContent> fetch_note_and_content(LocalBackend& backend, const Uuid& note_id);

// What a listing walk found: the directories it entered, each with its path
// below the start ("/" for the start itself, then "/A/", "/A/B/", ...), and
// the notes of those directories, each naming its directory's entry.
struct NoteListing {
  struct Entry {
    Note note;
    std::size_t directory = 0;  // index into `directory_paths`
  };
  std::vector<std::string> directory_paths;
  std::vector<Entry> notes;
};

// The notes below `start_id`, depth first: a directory's own notes (in the
// order fetch_notes answers them) before those of its children (in the
// order fetch_directories answers them), down to `max_depth` levels below
// the start (the start is level 0), or the start alone when not
// `recursive`; at most `limit` notes, the first ones of that order. An id
// that names no directory lists nothing. Two statements, whatever the size
// of the tree. Each directory is entered once, also where the table holds a
// parent cycle through the start.
// Fails with: Validation when `start_id` is no UUID text; a statement's
// error; RowConversion for an undecodable row.
[[nodiscard]] Result<NoteListing> list_notes_below(LocalBackend& backend, std::string_view start_id, bool recursive,
                                                   unsigned max_depth, std::size_t limit);

// One listed note as its row is read: the fields a listing shows, each as
// the note's record would hold it, and its directory's path. Valid only
// during the call that hands it over.
struct ListedNote {
  std::string_view id;
  std::string_view directory_id;
  std::string_view name;
  std::optional<std::string_view> alias;
  std::string_view updated_at;
  std::int64_t version_number = 0;
  bool is_pinned = false;
  std::string_view directory_path;
};

class ListedNoteSink {
 public:
  virtual ~ListedNoteSink() = default;
  virtual void note(const ListedNote& note) = 0;
};

// list_notes_below without its records: each note handed to `sink` as its
// row is read, in the same order. Answers false, having stopped part way,
// at a row that list_notes_below would refuse; that call then gives the
// failure.
// Fails with: Validation when `start_id` is no UUID text; a statement's
// error.
[[nodiscard]] Result<bool> each_note_below(LocalBackend& backend, std::string_view start_id, bool recursive,
                                           unsigned max_depth, std::size_t limit, ListedNoteSink& sink);

// Where the notebook's rows stand (see ChangeStamp): a listing read at one
// stamp answers the same while the notebook's stamp stays.
// Fails with a statement's error.
[[nodiscard]] Result<ChangeStamp> change_stamp(LocalBackend& backend);

// Every directory and note below one directory, as one walk read them.
struct DirectoryTree {
  struct Folder {
    Directory directory;
    // The folder it lies in: 0 for the start, i + 1 for folders[i].
    std::size_t parent = 0;
    // Its own notes, in the order fetch_notes answers them.
    std::vector<Note> notes;
  };
  // The start's own notes, in the order fetch_notes answers them.
  std::vector<Note> notes;
  // Depth first: each directory right before the directories below it,
  // siblings in the order fetch_directories answers them. The start itself
  // is not among them.
  std::vector<Folder> folders;
};

// The whole subtree below `start_id`, however deep, in two statements. An
// id that names no directory has nothing below it, unless rows name it as
// their parent or directory.
// Fails with: Validation when `start_id` is no UUID text; a statement's
// error; RowConversion for an undecodable row; Database "directory cycle at
// <id>" when the table's parent links lead from the start back to itself.
[[nodiscard]] Result<DirectoryTree> read_directory_tree(LocalBackend& backend, std::string_view start_id);

// Whether `ancestor_id` is on the chain of parents above `directory_id`
// (the directory itself is not): the chain is followed up to the root, in
// one statement whatever its length. `ancestor_id` is
// compared with the stored parent ids byte for byte, never looked up: one
// that names no directory is on no chain.
// Fails with: Validation when `directory_id` is no UUID text; a statement's
// error; RowConversion "not found" (see is_missing_row) when `directory_id`,
// or a parent on the chain below `ancestor_id`, names no directory;
// Database "directory cycle at <id>" when the chain comes back to a
// directory it passed.
[[nodiscard]] Result<bool> is_directory_below(LocalBackend& backend, std::string_view directory_id,
                                              std::string_view ancestor_id);

// The notes whose name contains `query`, compared after both are lower-cased
// by the connection's Unicode lower(), so every script folds: "ÉTÉ" finds
// "été". A "%" or "_" in `query` keeps its pattern meaning (any run of
// characters, any one character); the query is bound, never part of the
// statement. Only names are searched; no order and no limit.
// Fails with a statement's error; RowConversion for an undecodable row.
[[nodiscard]] Result<std::vector<Note>> search_notes_by_name(LocalBackend& backend, std::string_view query);

// The `limit` most recently changed notes: `updated_at` descending, notes
// changed at the same instant by id, descending. A limit of 0 gives none.
// Fails with a statement's error; RowConversion for an undecodable row.
[[nodiscard]] Result<std::vector<Note>> fetch_recent_notes(LocalBackend& backend, std::uint32_t limit);

// A conflict as a listing shows it: its texts as far as its folder still
// has them, and whether the local side is lost for good (an unresolved
// conflict whose local.md cannot be read: only keeping the other side can
// settle it).
struct ListedConflict {
  ConflictInfo conflict;
  bool local_lost = false;
};

// Every unresolved conflict, or every conflict of one note (resolved ones
// included; a text that is no UUID has none), in no particular order. A
// damaged folder does not hide the conflict: what can be read is listed,
// and each unreadable file is logged at warning level.
// Fails with: the statement's error; RowConversion for an undecodable row.
[[nodiscard]] Result<std::vector<ListedConflict>> list_unresolved_conflicts(LocalBackend& backend);
[[nodiscard]] Result<std::vector<ListedConflict>> list_note_conflicts(LocalBackend& backend,
                                                                      std::string_view note_id);

// A note the notebook makes itself, with its own markdown file.
struct CreatedNote {
  Note note;
  // The note's file; none on the memory storage, which keeps texts itself.
  std::optional<std::filesystem::path> path;
  // Why the first snapshot of the text could not be taken; the note stands
  // all the same.
  std::optional<Error> snapshot_error;
};

// Creates a note (origin Created, a new time-ordered id) in `directory_id`
// under `name`, and on a storage with a data directory its file in the
// notes folder there, holding the metadata block with the note's id and,
// when `content` is not empty, that content with the block put in; the file
// becomes this device's path of the note and the first text its first
// snapshot. On the memory storage only the text is kept. The directory is
// not looked up. Any failure but the snapshot's removes what the call made
// and is answered: the note name's and ids' Validation; InvalidState "no
// device registered - cannot resolve note path"; the file's and the
// mapping's errors. A failed snapshot is kept in `snapshot_error`.
[[nodiscard]] Result<CreatedNote> create_note_with_file(LocalBackend& backend, std::string_view directory_id,
                                                        std::string name, std::string_view content);

// The same for a note whose id, origin and sort order the caller chose
// (add_note_with_id, with its errors), without a first text.
[[nodiscard]] Result<CreatedNote> create_note_with_file(LocalBackend& backend, const ops::AddNoteWithId& request);

// The notebook's own directory that holds `path`, or nothing when `path` is
// none of its own files: everything in the back end's data directory
// (database, lock, key file, version snapshots, conflict files) and in the
// configuration directory (session and device tokens), except the notes
// folder of each, whose files are ordinary note files. Judged on the path
// as written and with every existing link resolved, so a link never leads
// into the notebook's files. Reads the file system at the moment of the
// call only.
[[nodiscard]] std::optional<std::filesystem::path> notebook_directory_holding(const LocalBackend& backend,
                                                                              const std::filesystem::path& path);

// Whether a path that comes from outside the notebook (a proxy client's)
// may be recorded as the file of the note `note_id`: only below the notes
// folder of the data directory or a root configured in the
// "marblewick.toml" found from there, never through a symbolic link below
// that folder, never one of the notebook's own files (its data and
// configuration directories, the git storage's repository); only a file
// the configuration would track (its note extensions and exclusions, no
// hidden folder), and only where nothing is yet or a file that carries
// `note_id`. Nothing is accepted on the memory storage. The refusals are
// the Validation errors of path_places::check_place; the file system is
// read at the moment of the call only.
[[nodiscard]] Result<void> check_path_from_outside(const LocalBackend& backend, std::string_view path,
                                                   std::string_view note_id);

// The note's new path recorded as the SetNotePath operation records it;
// first, on this device, the note's file (there and carrying its id) is
// renamed to a new path where nothing is yet, so the note keeps one file.
// As set_note_path_moving_file of the store.
[[nodiscard]] Result<void> set_note_path_moving_file(LocalBackend& backend, const ops::SetNotePath& request);

// Said at the start of a notebook whose note paths are confined to its
// folders, once, when the current device has stored paths outside them:
// devices are known by host name, so another notebook of this host on the
// same git branch (under another home or user) keeps its paths under this
// device, and here they read as not found. Logs at warning level how many,
// the first of them and what follows; a failed lookup is logged too.
void warn_of_note_paths_outside(Db& db);

// validate_target_not_in_tracked_directory of the store for `target` (an
// absolute, normal path; its folders need not exist): success when a mirror
// may write there as far as the data directory and this device's tracked
// notes go, else that refusal.
[[nodiscard]] Result<void> check_mirror_target_place(LocalBackend& backend, std::string_view target);

// Re-points every mirror whose source was `old_path` to `new_path` after the
// source was moved (a file or directory rename), and answers how many there
// were. Only the new path is validated: the old one's folder may be gone.
// Fails with the new path's Security error (nothing changed) or a
// statement's error.
[[nodiscard]] Result<std::uint64_t> update_moved_mirror_source_path(LocalBackend& backend, std::string_view old_path,
                                                                    std::string_view new_path);

// The git storage's sync: fetch the remote's commits, merge them into the
// repository with the table files merged row by row, then push ours back.
// What it runs and how it fails: `run` in core/sync/sync_runner.hpp.
// `runner` starts the git program. git's failures are Git errors with git's
// own reason; a remote that leaves git without a word for
// `remote_silence_limit`, over any transport, fails the step that waited.
[[nodiscard]] Result<void> run_git_sync(const SyncJob::Git& job, platform::ProcessRunner& runner);

// run_git_sync in its three steps, for a caller that keeps the storage
// serving while the network is waited for: only the merge touches the
// working tree, the index and the branch; the fetch and the push may run
// beside the storage's own writes. The names and the checked-out branch
// are checked by the fetch; each later step runs only after the one before
// succeeded. Once `stop` is asked, the git waiting on the remote in the
// fetch or the push is ended at once and the step fails; the merge, which
// waits on nothing, is never cut short.
inline constexpr std::chrono::seconds remote_silence_limit{30};
// The bound in force: remote_silence_limit, unless the environment's
// remote_silence_variable names whole seconds from 1 to 3600 (a link known
// to pause longer; a test that must not wait half a minute). Any other
// value is warned of and the default holds.
inline constexpr std::string_view remote_silence_variable = "MARBLEWICK_GIT_SILENCE_SECONDS";
[[nodiscard]] std::chrono::seconds remote_silence_bound();
struct GitFetched {
  bool remote_has_branch = true;  // false: nothing to merge, only a push
};
[[nodiscard]] Result<GitFetched> fetch_for_git_sync(const SyncJob::Git& job, platform::ProcessRunner& runner,
                                                    std::stop_token stop = {});
[[nodiscard]] Result<void> merge_git_sync(const SyncJob::Git& job, platform::ProcessRunner& runner,
                                          const GitFetched& fetched);
[[nodiscard]] Result<void> push_git_sync(const SyncJob::Git& job, platform::ProcessRunner& runner,
                                         std::stop_token stop = {});

// Set in the git directory of the repository at `directory` for as long
// as it lives, around a sync's git commands there: a start that finds it
// knows that the lock files and a merge those left are the sync's, which
// nobody was told the end of (see GitStore::recover_interrupted_write). A
// repository that cannot be opened gets none; a failure to set it is only
// a warning.
class GitSyncMark {
 public:
  explicit GitSyncMark(const std::filesystem::path& directory);
  ~GitSyncMark();
  GitSyncMark(const GitSyncMark&) = delete;
  GitSyncMark& operator=(const GitSyncMark&) = delete;

 private:
  std::filesystem::path mark_;  // empty: none set
};

// ---- what the cloud push keeps in the notebook ----
// Stores `version_number` (any value, zero and negatives included) as the
// note's version number; no other column of the note changes, but its
// history may: the number it leaves keeps its text (the present text
// kept as a snapshot where none holds that version), and a snapshot under
// the new number holding another text moves past every number. An id
// without a note changes nothing and succeeds.
// Fails with: Validation when `note_id` is no UUID text; the history's or
// the statement's error, the version left as it was.
[[nodiscard]] Result<void> set_note_version_number(LocalBackend& backend, std::string_view note_id,
                                                   std::int64_t version_number);

// How many notes the notebook holds, in every directory, reachable from
// the root or not. Fails with the statement's error, or RowConversion.
[[nodiscard]] Result<std::uint64_t> count_notes(LocalBackend& backend);

// ---- version snapshots ----
// Puts `content` in place of the text that snapshot `version_number` of the
// note holds (its file and its recorded size; nothing else of it changes),
// for a text stored again in another form: a sealed note's snapshot sealed
// under a new key. The other back ends keep no snapshots of their own.
// Fails with: Validation when `note_id` is no UUID text; BackendError when
// the storage keeps no snapshots or has no data directory; VersionNotFound
// "version {n} not found for note {id}"; a statement's error or
// atomic_write's (a symbolic link at the file is refused), with nothing
// changed.
[[nodiscard]] Result<void> replace_note_version_text(LocalBackend& backend, std::string_view note_id,
                                                     std::int64_t version_number, std::string_view content);

// A row of the notebook's own key–value table (Meta).
struct MetaEntry {
  std::string key;
  std::string value;

  friend bool operator==(const MetaEntry&, const MetaEntry&) = default;
};

// The value kept under `key`, or none. Fails with the statement's error.
[[nodiscard]] Result<std::optional<std::string>> fetch_meta_value(LocalBackend& backend, std::string_view key);
// Keeps `value` under `key`, replacing what was there. Fails with a
// statement's error (nothing changed).
[[nodiscard]] Result<void> set_meta_value(LocalBackend& backend, std::string_view key, std::string_view value);
// Removes what is kept under `key`; a key without a value succeeds.
[[nodiscard]] Result<void> remove_meta_value(LocalBackend& backend, std::string_view key);
// Every row whose key begins with exactly `prefix` ("%" and "_" are
// themselves), in key order. Fails with the statement's error.
[[nodiscard]] Result<std::vector<MetaEntry>> fetch_meta_entries_with_prefix(LocalBackend& backend,
                                                                            std::string_view prefix);

// ---- what the sync daemon does on the notebook ----
// Every resolved conflict, with empty texts (no folder is read).
[[nodiscard]] Result<std::vector<ConflictInfo>> fetch_resolved_conflicts(LocalBackend& backend);
// Removes the current device's path mappings whose files are gone; see
// ReconciliationResult. Fails without a registered device or when the
// mappings cannot be listed.
[[nodiscard]] Result<ReconciliationResult> reconcile_orphaned_mappings(LocalBackend& backend);

}  // namespace mw::local
