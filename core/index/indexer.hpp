#pragma once

// The indexer keeps the shared file index in step with the markdown files of
// one project: it decides, file by file, whether a file is tracked, which
// note id it carries, which workspaces and tags it belongs to (its front
// matter plus the project's rules) and whether its id collides with another
// file's.
//
// The indexer is owned by one caller and used on that caller's thread. It
// owns the file watcher, whose notification thread queues events that
// `poll_updates` drains on the owner's thread. The index it fills is shared
// (`index()`), so other threads may read it meanwhile: `index_file` holds
// the index's read lock only to look up the file's earlier entry and its
// write lock only to store the new one, never while reading or parsing the
// file; event handling holds no lock across `index_file`.
//
// Log lines, with their fields after the message as key=value:
//   WARN  "Failed to index file during scan" path error
//   WARN  "Failed to update TOML config paths after file rename" from to error
//   INFO  "Directory renamed, updated <n> indexed file paths" from to files_updated

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/index/file_index_handle.hpp"
#include "core/config/marblewick_config.hpp"
#include "core/error/error.hpp"
#include "core/event/file_system_event.hpp"
#include "core/index/file_index.hpp"
#include "core/index/index_update.hpp"
#include "core/matcher/patterns.hpp"
#include "core/platform/user_paths.hpp"
#include "core/watcher/file_watcher.hpp"

namespace mw {

// The outcome of indexing one file.
struct IndexFileResult {
  // The file was stored.
  struct Indexed {
    bool operator==(const Indexed&) const = default;
  };
  // Stored; its id was owned by `displaced_path`, which keeps its entry but
  // is no longer found by id.
  struct DuplicateId {
    std::filesystem::path displaced_path;
    std::string id;
    bool operator==(const DuplicateId&) const = default;
  };
  // Stored under a generated id because the declared id is not a UUID.
  struct InvalidIdReplaced {
    std::string invalid_id;    // as written in the file
    std::string generated_id;  // lower-case hyphenated UUID
    bool operator==(const InvalidIdReplaced&) const = default;
  };
  // Explicit-only mode and no enabled metadata block: the index is untouched.
  struct Skipped {
    bool operator==(const Skipped&) const = default;
  };

  std::variant<Indexed, DuplicateId, InvalidIdReplaced, Skipped> outcome;

  bool operator==(const IndexFileResult&) const = default;
};

// Longest path text, in bytes, that `index_file` accepts.
inline constexpr std::size_t max_indexed_path_length = 4096;

// Writes `text` over the note file at `path` while the file still holds
// `seen`, by the notebook's one writer of note files (which this layer
// cannot reach itself); false where another program changed it meanwhile,
// which is then left as it is.
using NoteFileWriter =
    std::function<Result<bool>(const std::filesystem::path& path, std::string_view text, const std::string& seen)>;

class Indexer {
 public:
  // Creates the watcher for the configuration's roots (not yet watching),
  // compiles the workspace rules, then the tag rules, and creates an empty
  // shared index. `paths` give "~/" in configured paths its meaning and name
  // the user's configuration file; `clock` (which must outlive the indexer)
  // stamps the entries and the ids generated for files; `writer` writes the
  // new id into a file found to be a copy of another note's. Fails with Watcher
  // "failed to create watcher: ..." or, for the first invalid glob, Config
  // "invalid glob pattern: ...".
  [[nodiscard]] static Result<std::unique_ptr<Indexer>> create(
      config::MarblewickConfig config, std::filesystem::path project_root, platform::UserPaths paths,
      NoteFileWriter writer, const platform::Clock& clock = platform::machine_clock());

  // Watches every root (the watcher's start), scans them all, then indexes
  // each discovered file; a file that fails is logged and passed over. Empty
  // workspace and tag sets are pruned at the end. The first watch or scan
  // failure ends the call before anything is indexed. Called once.
  // `notes_files`, the files the notebook holds for its notes, are indexed
  // first: each keeps its note's id against a copy of it found beside it,
  // whichever of the two the scan meets first.
  [[nodiscard]] Result<void> start(const std::vector<std::filesystem::path>& notes_files = {});

  // Takes in the note files the sync daemon wrote or removed since the last
  // poll (their events are dropped as echoes), without reporting them; then
  // takes what the watcher has delivered without waiting (held events that
  // became ready first) and applies each event in arrival order. Never fails.
  [[nodiscard]] std::vector<index::IndexUpdate> poll_updates();

  // Applies one event to the index, the watched roots and the configuration
  // files, reporting what happened; failures become IndexError, ParseError
  // or BinaryFile updates or log lines. The removal of a path the index does
  // not hold removes every file below it (a folder deleted or moved away),
  // each reported as FileRemoved, in path order.
  [[nodiscard]] std::vector<index::IndexUpdate> handle_event(const FileSystemEvent& event);

  // Watches one more folder (recursively) or file as the roots are
  // watched, without scanning it: its changes come as events from now on.
  // Fails as the watcher's watch_path does.
  [[nodiscard]] Result<void> watch_path(const std::filesystem::path& path) { return watcher_.watch_path(path); }

  // Rewrites the configuration entries that name `from` to name `to`,
  // unless the file now at `to` carries its own id (it is then tracked by
  // the id). Failures are logged at WARN.
  void update_toml_on_rename(const std::filesystem::path& from, const std::filesystem::path& to);

  // index::scan_directory_recursive with the configuration's extensions.
  [[nodiscard]] Result<void> scan_directory_recursive(const std::filesystem::path& dir,
                                                      std::vector<FileSystemEvent>& out) const;

  Indexer(const Indexer&) = delete;
  Indexer& operator=(const Indexer&) = delete;

  // Reads, parses and stores one file, also one outside the project. Fails,
  // leaving the index unchanged, with:
  //   Index "path validation failed: validation error: path exceeds maximum
  //     length of 4096 characters (got N): <abbreviation>" for a path text
  //     over 4096 bytes (the file is not read);
  //   the safe read's error (symbolic link, missing, unreadable);
  //   BinaryFile with security::note_text_fault's reason for bytes that are
  //   no note's text (a NUL, ill-formed UTF-8);
  //   the document parser's error.
  // A file without a declared id keeps the id of its earlier entry. A
  // declared id that is not a UUID is replaced by a generated one (a WARN
  // line each time); a file whose earlier entry already holds a generated
  // id keeps that one, so its id stays stable while the file is unchanged.
  // An id taken over from another file is logged at WARN and answered as
  // DuplicateId.
  [[nodiscard]] Result<IndexFileResult> index_file(const std::filesystem::path& path);

  // The normalized paths of all entries, each once, in no particular order.
  [[nodiscard]] std::vector<std::filesystem::path> tracked_files() const;

  // The shared index, for handing to the local store.
  [[nodiscard]] const FileIndexHandle& index() const noexcept { return index_; }
  [[nodiscard]] const config::MarblewickConfig& config() const noexcept { return config_; }
  [[nodiscard]] const std::filesystem::path& project_root() const noexcept { return project_root_; }
  [[nodiscard]] const WorkspaceTagMatcher& matcher() const noexcept { return matcher_; }
  [[nodiscard]] const watcher::FileWatcher& watcher() const noexcept { return watcher_; }
  // The watcher's debouncer, for the sync daemon's marks of its own writes.
  [[nodiscard]] const std::shared_ptr<watcher::SharedDebouncer>& debouncer() const noexcept {
    return watcher_.debouncer();
  }

 private:
  Indexer(config::MarblewickConfig config, std::filesystem::path project_root, platform::UserPaths paths,
          const platform::Clock& clock, NoteFileWriter writer, WorkspaceTagMatcher matcher,
          watcher::FileWatcher watcher);

  std::vector<index::IndexUpdate> handle_created(const std::filesystem::path& path);
  std::vector<index::IndexUpdate> handle_modified(const std::filesystem::path& path);
  std::vector<index::IndexUpdate> handle_removed(const std::filesystem::path& path);
  std::vector<index::IndexUpdate> handle_renamed(const std::filesystem::path& from, const std::filesystem::path& to);
  std::vector<index::IndexUpdate> handle_directory_renamed(const std::filesystem::path& from,
                                                           const std::filesystem::path& to);
  std::vector<index::IndexUpdate> handle_config_changed(const std::filesystem::path& path);
  void take_in_written_notes();
  bool is_indexed(const std::filesystem::path& path) const;
  bool remove_entry(const std::filesystem::path& path);

  config::MarblewickConfig config_;
  std::filesystem::path project_root_;
  platform::UserPaths paths_;
  const platform::Clock* clock_;
  NoteFileWriter writer_;
  WorkspaceTagMatcher matcher_;
  FileIndexHandle index_;
  // Last, so its notification thread stops first.
  watcher::FileWatcher watcher_;
};

}  // namespace mw
