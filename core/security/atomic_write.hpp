#pragma once

// Replacing files atomically: a reader of the target sees either its old
// content or the complete new content, never a part.
//
// Each write goes through a temporary file in the target's own directory,
// named by `generate_temp_name`:
//   "." + final name + ".tmp." + process id + ".ThreadId(" + thread number
//   + ")." + counter
// The counter is one process-wide 64-bit counter, starting at 0, taken and
// increased in one atomic step; a failed write still uses up its value. The
// thread number is a small number the process gives each thread the first
// time that thread asks for one, stable for the thread's life and never
// given to another thread. A temporary file stays behind only if the
// process dies between creating and renaming it (or its removal fails);
// the first write of a later process into that directory removes it
// (once per directory and process, and only when no running process has
// the number its name holds).

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/error/error.hpp"

namespace mw::security {

// fsync(2) of `fd`, tried again when a signal cuts it short (F_FULLFSYNC
// where fsync stops at the drive's cache): 0, or -1 with errno set.
[[nodiscard]] int full_sync(int fd);

// How written bytes reach stable storage: each call flushes one open file
// or directory and answers 0, or -1 with errno set, as fsync(2) does. The
// default flushes for real; tests hand in one that fails, to see what a
// failed flush leaves.
class StableStorage {
 public:
  virtual ~StableStorage() = default;
  [[nodiscard]] virtual int flush_file(int fd) const;
  [[nodiscard]] virtual int flush_directory(int fd) const;
};

struct AtomicWriteOptions {
  // Permission bits for the written file, applied as given (the creation
  // mask does not apply). Without them a replaced file keeps its permission
  // bits (set-id and sticky bits included) and a new file gets 0666 less
  // the process's creation mask. Secrets ask for 0600, which then holds
  // even when the file being replaced was more open.
  std::optional<mode_t> mode;
  // False: the rename refuses to replace an entry already at the target
  // (checked atomically by the rename itself), failing with FileWrite
  // "atomic rename to {path}: File exists (os error 17)"; the temporary file
  // is removed and whatever is at the target stays as it was.
  bool replace_existing = true;
  // Where the flushes go; null: the real file system. Not owned; must
  // outlive the call.
  const StableStorage* storage = nullptr;
};

// Replaces the file at `target` with `bytes`, written as they are:
//  1. refuses a target that is a symbolic link (validate_no_symlinks);
//  2. refuses a target without a parent (the root, the empty path); a bare
//     file name lives in the current directory;
//  3. refuses a target that is a directory, a FIFO, a socket or a device;
//  4. creates the temporary file next to the target exclusively and without
//     following links (mode 0600; a name already taken yields a new name),
//     sets its final permission bits on the open file, writes all bytes and
//     flushes them to stable storage;
//  5. renames it over the target, then flushes the directory.
// A link among the parent directories is followed. The target itself is
// never opened, so a link that appears at the target after step 1 is
// replaced, not written through.
//
// Failures ({path} with undecodable bytes replaced, {error} the system's
// text with its number):
//   Security  "path is a symbolic link: {path}"
//   Security  "path has no parent"
//   FileWrite "atomic rename to {path}: Is a directory (os error 21)"
//   FileWrite "not a regular file: {path}"
//   FileWrite "create temp file: {error}"
//   FileWrite "set temp file mode {octal}: {error}"
//   FileWrite "write to temp file: {error}"
//   FileWrite "sync temp file: {error}"
//   FileWrite "cross-filesystem write to {path} - target is on a different
//             mount than its parent directory, atomicity cannot be
//             guaranteed"                         (the system says EXDEV)
//   FileWrite "atomic rename to {path}: {error}"   (also EEXIST when
//             `replace_existing` is false and the target exists)
//   FileWrite "sync directory of {path}: {error}"
// After every failure but the last, the target holds its old content (or is
// still absent) and the temporary file is gone. The last comes after the
// rename: the target already holds the new content, but the rename may not
// survive a crash. A directory that cannot be opened for the flush (no read
// permission) or whose file system cannot flush directories is not flushed
// and is no failure.
//
// Safe to call from any thread; no lock guards a target: of two writers of
// one file the later rename wins and readers see one version or the other.
[[nodiscard]] Result<void> atomic_write(const std::filesystem::path& target, std::span<const std::byte> bytes,
                                        const AtomicWriteOptions& options = {});
[[nodiscard]] Result<void> atomic_write(const std::filesystem::path& target, std::string_view bytes,
                                        const AtomicWriteOptions& options = {});

// As atomic_write for the entry `name` (one file name) of the open
// directory `directory` (an O_PATH descriptor will do); `shown` is the path
// the messages name. The directory is never looked up by path again, so a
// link planted on the way to it after it was opened is not passed through.
[[nodiscard]] Result<void> atomic_write_at(int directory, const std::filesystem::path& name,
                                           const std::filesystem::path& shown, std::span<const std::byte> bytes,
                                           const AtomicWriteOptions& options = {});
[[nodiscard]] Result<void> atomic_write_at(int directory, const std::filesystem::path& name,
                                           const std::filesystem::path& shown, std::string_view bytes,
                                           const AtomicWriteOptions& options = {});

// New files follow the creation mask as the process first had it: it is
// read once, since nothing here changes it. Code that changes it with
// umask(2) calls this afterwards, so that files created later follow the
// new mask.
void reread_creation_mask();
// 0666 less the creation mask: the permission bits a new file gets.
[[nodiscard]] mode_t creation_mode();

// The `n`th file name (a name only, n counting from 0) that
// atomic_create_new may give a new file, or nothing when there are no more.
using CandidateNames = std::function<std::optional<std::string>(std::size_t n)>;

// Writes `bytes` into a new file in `directory` (the current directory when
// empty) under the first of `names` at which no entry exists, a dangling
// link included, and answers its path. The content is written once, to a
// temporary file named after the first candidate, and then moved to each
// candidate in turn by a rename that refuses to replace an entry (checked
// atomically by the rename itself), so a file that appears meanwhile is
// never replaced; the directory is flushed last. Without `options.mode` the
// file gets 0666 less the creation mask. Answers nothing, writing nothing,
// when every candidate is taken (or there is none). Fails with the
// temporary file's errors, FileWrite "atomic rename to {path}: {error}" for
// any refusal but an existing entry, or FileWrite "sync directory of {path}:
// {error}" (the new file is then removed again); nothing stays behind after
// a failure. Safe to call from any thread.
[[nodiscard]] Result<std::optional<std::filesystem::path>> atomic_create_new(const std::filesystem::path& directory,
                                                                             std::span<const std::byte> bytes,
                                                                             const CandidateNames& names,
                                                                             const AtomicWriteOptions& options = {});
[[nodiscard]] Result<std::optional<std::filesystem::path>> atomic_create_new(const std::filesystem::path& directory,
                                                                             std::string_view bytes,
                                                                             const CandidateNames& names,
                                                                             const AtomicWriteOptions& options = {});

// The temporary file name (a name only, no directory) for a target whose
// final name is `final_name`. An empty name, "." or "..", or a name that is
// not valid UTF-8 is replaced by "file". Uses up one counter value; never
// fails; safe to call from any thread.
[[nodiscard]] std::string generate_temp_name(std::string_view final_name);

// Creates the temporary file `temp_path` exclusively and without following
// links (mode 0600, then set to `options.mode`, or 0666 less the creation
// mask, on the open file), writes all bytes and flushes them to stable
// storage. Failures: FileWrite "create temp file: {error}" (also when the
// path already exists, even as a link), "set temp file mode {octal}:
// {error}", "write to temp file: {error}", "sync temp file: {error}". The
// file is closed on every path; a file left by a failure is the caller's to
// remove. Safe to call from any thread.
[[nodiscard]] Result<void> write_temp_file(const std::filesystem::path& temp_path, std::span<const std::byte> bytes,
                                           const AtomicWriteOptions& options = {});
[[nodiscard]] Result<void> write_temp_file(const std::filesystem::path& temp_path, std::string_view bytes,
                                           const AtomicWriteOptions& options = {});

}  // namespace mw::security
