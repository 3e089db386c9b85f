#pragma once

// What becomes of a note's file when the note leaves the notebook: deleted
// when the system created it, stripped of the system's metadata when it was
// discovered on disk, dropped from the configuration files when one of them
// tracks it, or moved aside as a conflict copy.
//
// Everything here touches only the file system (for RemoveFromConfig the
// configuration files, through the configuration writer or the remover a
// caller hands in), holds no lock and may run on any thread. Each check sees
// the file system at the moment of the call.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/platform/file_system.hpp"
#include "core/data/note.hpp"
#include "core/error/error.hpp"
#include "core/platform/user_paths.hpp"

namespace mw::file_note {
struct WriterSeam;
}

namespace mw::cleanup {

// Delete the file. `seen_hash`: the content hash of the text the notebook
// last read from or wrote to it; a file that holds another text now is not
// removed but kept as a conflict copy without the note's block. Without
// one, the text read as the removal goes is removed.
struct Delete {
  std::filesystem::path path;
  std::optional<std::string> seen_hash;
  bool operator==(const Delete&) const = default;
};
// Remove the system's metadata from the file and keep it.
struct StripMetadata {
  std::filesystem::path path;
  bool operator==(const StripMetadata&) const = default;
};
// Remove the path from every configuration file that lists it; keep the file.
struct RemoveFromConfig {
  std::filesystem::path path;
  bool operator==(const RemoveFromConfig&) const = default;
};
// Move the file to a free conflict-copy name, which loses the note's block
// (file_note::KeptAside::keep_as_copy).
struct ConflictCopy {
  std::filesystem::path path;
  bool operator==(const ConflictCopy&) const = default;
};
// Nothing to do: the file is gone or cannot be examined.
struct NoAction {
  bool operator==(const NoAction&) const = default;
};

using CleanupAction = std::variant<Delete, StripMetadata, RemoveFromConfig, ConflictCopy, NoAction>;

struct CleanupResult {
  // The action carried out.
  CleanupAction action;
  // The configuration files rewritten, in the order they were changed;
  // empty for every action but RemoveFromConfig.
  std::vector<std::filesystem::path> updated_configs;
  // The copy's path, for ConflictCopy only.
  std::optional<std::filesystem::path> conflict_copy;
  // Delete: where texts another program wrote into the file as it went
  // were kept beside it.
  std::vector<std::filesystem::path> kept_copies;
};

// The part of the configuration writer that clean-up needs.
class ConfigPathRemover {
 public:
  virtual ~ConfigPathRemover() = default;
  // Removes `path` from every configuration file that lists it; returns the
  // files rewritten, in order (empty when none listed it).
  [[nodiscard]] virtual Result<std::vector<std::filesystem::path>> remove_path_from_all_configs(
      const std::filesystem::path& path) = 0;
};

// The configuration writer's own ConfigWriter::remove_path_from_all_configs:
// the user's file (of `paths`), then the project file of the path's parent.
class ConfigWriterPathRemover final : public ConfigPathRemover {
 public:
  explicit ConfigWriterPathRemover(platform::UserPaths paths) : paths_(std::move(paths)) {}
  [[nodiscard]] Result<std::vector<std::filesystem::path>> remove_path_from_all_configs(
      const std::filesystem::path& path) override;

 private:
  platform::UserPaths paths_;
};

// Conflict-copy names tried per file: "<stem>.conflict.<ext>", then
// "<stem>.conflict.<n>.<ext>" for n = 1 to 9999; metadata::is_conflict_copy_name
// tells them.
inline constexpr std::size_t max_conflict_copies = 10000;

// NoAction when the path's status cannot be read (following links: missing,
// unsearchable, a dangling link); otherwise Delete for Created,
// StripMetadata for Discovered, RemoveFromConfig for TomlConfig. Never
// chooses ConflictCopy; never fails.
[[nodiscard]] CleanupAction determine_cleanup_action(NoteOrigin origin, const std::filesystem::path& path);

// Carries out `action` ({path} with undecodable bytes replaced, {error} the
// system's text with its number):
//   Delete           refuses a symbolic link (Security "path is a symbolic
//                    link: {path}"); a file whose text is not the one of
//                    `seen_hash` is kept as a conflict copy as
//                    ConflictCopy keeps it, named in `kept_copies`; else
//                    removes the file by the note-file writer's removal
//                    over the text read then
//                    (file_note::remove_seen_file); FileWrite "failed to
//                    delete file {path}: {error}" when that fails, and with
//                    "changed by another program" when another program wrote
//                    it between the read and the removal (the file stays).
//   StripMetadata    strip_marblewick_metadata; its failure is returned.
//   RemoveFromConfig `configs.remove_path_from_all_configs`; its failure is
//                    returned (a configuration file already rewritten stays
//                    so); its list becomes `updated_configs`.
//   ConflictCopy     refuses a symbolic link, then moves the file to a copy
//                    by the keeper's one maker (KeptAside::keep_as_copy:
//                    the note's block goes at once, or once a program still
//                    writing into it is done); FileRead "file does not
//                    exist: {path}" where it is not there, and the maker's
//                    failures, the file as it was.
//   NoAction         touches nothing.
// `configs` is used for RemoveFromConfig only.
// `seam` is the note-file writer's for Delete, StripMetadata and
// ConflictCopy (none: the process's own).
[[nodiscard]] Result<CleanupResult> execute_cleanup(CleanupAction action, ConfigPathRemover& configs,
                                                    const file_note::WriterSeam* seam = nullptr);

// execute_cleanup with the ConfigWriterPathRemover of `paths`.
[[nodiscard]] Result<CleanupResult> execute_cleanup(CleanupAction action, const platform::UserPaths& paths,
                                                    const file_note::WriterSeam* seam = nullptr);

// Removes the metadata comment and the front matter's `marblewick` block
// from the file at `path` (a file carrying both loses both) and replaces it
// atomically; a file carrying neither is not rewritten at all. The read
// refuses a symbolic link before anything is written; read and write
// failures are returned unchanged, and the file then keeps its old content.
[[nodiscard]] Result<void> strip_marblewick_metadata(const std::filesystem::path& path);
// The same through the note-file writer's `seam`.
[[nodiscard]] Result<void> strip_marblewick_metadata(const std::filesystem::path& path,
                                                     const file_note::WriterSeam& seam);

// Renames the file at `path` to the first free conflict-copy name in its
// directory and returns that path. The stem is the file name up to its last
// dot ("archive.tar.gz" gives "archive.tar", ".notes" is all stem); the
// extension is the rest ("md" when there is none or it is not valid UTF-8;
// "file." keeps its empty one). A name is taken by any directory entry,
// a dangling link included, and the rename itself refuses to replace an
// entry, so a file created under the chosen name meanwhile is never
// overwritten: the next name is tried instead. Content, permissions and
// times stay. Failures:
//   FileRead  "file does not exist: {path}"       (status unreadable)
//   FileRead  "cannot determine file stem: {path}" (no file name, or a stem
//                                                  that is not valid UTF-8)
//   FileWrite "too many conflict copies for {path} (max 10000)"
//   FileWrite "failed to rename {path} to {candidate}: {error}"
[[nodiscard]] Result<std::filesystem::path> save_conflict_copy(const std::filesystem::path& path);

// The conflict copies beside each of `files` (named as save_conflict_copy
// names them after it), each folder read once, in name order; a file with
// none, or whose folder cannot be read, is absent from the answer.
[[nodiscard]] std::map<std::filesystem::path, std::vector<std::filesystem::path>> conflict_copies_beside(
    const std::vector<std::filesystem::path>& files);

// Renames the entry `entry` of the open directory `directory` (an O_PATH
// descriptor will do) to the first free conflict-copy name of `path`, a file
// of that directory, and returns that path; as save_conflict_copy, no entry
// is replaced and the file itself (its inode, so a writer holding it open
// writes on into the copy) stays. Failures as save_conflict_copy's after
// its existence check.
[[nodiscard]] Result<std::filesystem::path> move_to_conflict_copy_at(
    int directory, const std::string& entry, const std::filesystem::path& path,
    const platform::FileSystem& fs = platform::system_file_system());

// Writes `text` to a new file under the first free conflict-copy name of
// `path` (named as save_conflict_copy names them; `path` itself need not
// exist and is not touched) and returns its path. No entry is ever
// replaced: a name taken meanwhile moves the copy on to the next. Failures
// as save_conflict_copy's naming, atomic_create_new's, and FileWrite "too
// many conflict copies for {path} (max 10000)".
[[nodiscard]] Result<std::filesystem::path> write_conflict_copy(const std::filesystem::path& path,
                                                                std::string_view text);

// `text` without the notebook's comment or front-matter block, every other
// byte as it was; none where it carries neither.
[[nodiscard]] std::optional<std::string> without_marblewick_metadata(std::string_view text);

// As write_conflict_copy, with the notebook's comment or block left out of
// `text`: the copy is the user's text, never a second file of the note, not
// even for the moment a later strip would take.
[[nodiscard]] Result<std::filesystem::path> write_conflict_copy_without_id(const std::filesystem::path& path,
                                                                           std::string_view text);

}  // namespace mw::cleanup
