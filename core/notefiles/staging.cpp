/*
 * Stages a note's text in a file of its own and moves names about without overwriting another
 * file. stage_at fills either an unnamed spare or a newly created named file; a spare then needs
 * name_staged before any rename can reach it. The rename helpers step down from a no-replace
 * rename to weaker means as the file system refuses each, and report through errno. SpareFiles
 * keeps its spares by folder under one mutex and makes them on other threads, outside that mutex.
 */
#include "core/notefiles/staging.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/notefiles/kept_aside.hpp"
#include "core/security/atomic_write.hpp"

namespace mw::file_note {

namespace {

using security::UniqueFd;

// A clash means someone else made a file under one of our names; a few
// fresh names are plenty, and a bound keeps a hostile directory from
// holding us in a loop.
constexpr int max_create_attempts = 64;

Error file_write(std::string_view what, int error) {
  return Error::file_write(std::string(what) + ": " + os_error_message(error));
}

Result<void> fill(int fd, std::string_view bytes, mode_t mode, const platform::FileSystem& fs) {
  // Set on the open file because the creation mask does not touch fchmod; both kinds of file start
  // out as 0600.
  if (fs.fchmod(fd, mode) != 0)
    return std::unexpected(file_write(fmt::format("set temp file mode {:04o}", mode), errno));
  while (!bytes.empty()) {
    const ssize_t count = fs.write(fd, bytes.data(), bytes.size());
    if (count < 0) return std::unexpected(file_write("write to temp file", errno));
    // Zero bytes written would leave the loop with the same remainder for ever, so it counts as an
    // I/O error.
    if (count == 0) return std::unexpected(file_write("write to temp file", EIO));
    // A write may be short: if 4 of 10 bytes went out, the next round offers the remaining 6.
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return {};
}

// Whether a file open here can be given a name through /proc, which an
// unnamed spare needs.
bool proc_names_files(const platform::FileSystem& fs) {
  struct stat folder {};
  return fs.fstatat(AT_FDCWD, "/proc/self/fd", &folder, 0) == 0 && S_ISDIR(folder.st_mode);
}

}  // namespace

Result<StagedFile> stage_at(int directory, std::string_view final_name, std::string_view bytes,
                            std::optional<mode_t> mode, UniqueFd spare, const platform::FileSystem& fs) {
  // The mask drops file type bits, so a full st_mode of 0100644 gives 0644.
  const mode_t bits = mode ? (*mode & 07777) : security::creation_mode();
  std::string mark = kept_mark(bytes);
  std::string name = kept_file_name(final_name, mark);
  // /proc is asked before filling, since name_staged has no other way to name the spare. If
  // filling fails, the half-written spare is given up and the text starts afresh in a named file.
  if (spare.is_open() && proc_names_files(fs) && fill(spare.get(), bytes, bits, fs)) {
    return StagedFile{.name = std::move(name), .mark = std::move(mark), .fd = std::move(spare), .named = false};
  }
  // Starting from EEXIST lets the first attempt run; any other error ends the loop and is the one
  // reported.
  int error = EEXIST;
  for (int attempt = 0; attempt < max_create_attempts && error == EEXIST; ++attempt) {
    if (attempt > 0) name = kept_file_name(final_name, mark);
    UniqueFd fd(fs.openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.is_open()) {
      error = errno;
      continue;
    }
    if (auto filled = fill(fd.get(), bytes, bits, fs); !filled) {
      fd.reset();
      (void)fs.unlinkat(directory, name.c_str(), 0);
      return std::unexpected(std::move(filled.error()));
    }
    return StagedFile{.name = std::move(name), .mark = std::move(mark), .fd = std::move(fd)};
  }
  return std::unexpected(file_write("create temp file", error));
}

Result<void> name_staged(int directory, StagedFile& staged, std::string_view final_name,
                         const platform::FileSystem& fs) {
  if (staged.named) return {};
  const std::string from = fmt::format("/proc/self/fd/{}", staged.fd.get());
  int error = EEXIST;
  for (int attempt = 0; attempt < max_create_attempts && error == EEXIST; ++attempt) {
    if (attempt > 0) staged.name = kept_file_name(final_name, staged.mark);
    // The /proc entry is a symbolic link, so it must be followed to link the open file itself.
    // linkat never replaces, so a taken name shows up as EEXIST and brings another round.
    if (fs.linkat(AT_FDCWD, from.c_str(), directory, staged.name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      staged.named = true;
      return {};
    }
    error = errno;
  }
  return std::unexpected(file_write("create temp file", error));
}

bool unlink_if_still(const platform::FileSystem& fs, int directory, const std::string& name, const struct stat& file) {
  struct stat now {};
  return fs.fstatat(directory, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(now, file) &&
         fs.unlinkat(directory, name.c_str(), 0) == 0;
}

int rename_to_own(const platform::FileSystem& fs, int directory, const std::string& from, const std::string& to) {
  if (fs.renameat2(directory, from.c_str(), directory, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EINVAL here means the file system does not know the no-replace flag; any other error, EEXIST
  // included, goes back with errno untouched.
  if (errno != EINVAL) return -1;
  return fs.renameat2(directory, from.c_str(), directory, to.c_str(), 0);
}

bool links_unsupported(int error) { return error == EPERM || error == ENOSYS || error == EOPNOTSUPP; }

int rename_onto_free(const platform::FileSystem& fs, int directory, const std::string& from, const std::string& to) {
  return move_onto_free(fs, directory, from, directory, to);
}

int move_onto_free(const platform::FileSystem& fs, int from_directory, const std::string& from, int to_directory,
                   const std::string& to) {
  if (fs.renameat2(from_directory, from.c_str(), to_directory, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  struct stat before {};
  // Taken before linking, so that the old name is removed later only if it still stands for this
  // file.
  if (fs.fstatat(from_directory, from.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (fs.linkat(from_directory, from.c_str(), to_directory, to.c_str(), 0) == 0) {
    // Where the old name cannot go, the text has two names: none is lost.
    (void)unlink_if_still(fs, from_directory, from, before);
    return 0;
  }
  if (!links_unsupported(errno)) return -1;
  struct stat taken {};
  if (fs.fstatat(to_directory, to.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
    // The successful fstatat does not set errno, so the answer the caller expects is put there by
    // hand.
    errno = EEXIST;
    return -1;
  }
  if (errno != ENOENT) return -1;
  return fs.renameat2(from_directory, from.c_str(), to_directory, to.c_str(), 0);
}

// Reads by position, leaving the descriptor's offset alone. With a limit of 100000, a first read
// of 65536 fits, but 40000 more would make 105536 and gives none; exactly 100000 bytes are still
// returned.
std::optional<std::string> read_at_most(const platform::FileSystem& fs, int fd, std::size_t limit) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t count = fs.pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
    if (count < 0) return std::nullopt;
    if (count == 0) return text;
    if (text.size() + static_cast<std::size_t>(count) > limit) return std::nullopt;
    text.append(buffer, static_cast<std::size_t>(count));
  }
}

// Taking comes first: refill does nothing while the folder's spare is still there.
UniqueFd SpareFiles::take(int directory, security::SyncThreads& threads) {
  UniqueFd taken = take_only(directory);
  refill(directory, threads);
  return taken;
}

UniqueFd SpareFiles::take_only(int directory) {
  struct stat folder {};
  if (fs_.fstat(directory, &folder) != 0) return {};
  const std::scoped_lock lock(mutex_);
  for (Spare& spare : spares_) {
    // The entry stays in the list without its file, and refill finds it again by device and inode.
    if (spare.device == folder.st_dev && spare.folder == folder.st_ino) return std::move(spare.file);
  }
  return {};
}

void SpareFiles::refill(int directory, security::SyncThreads& threads) {
  struct stat folder {};
  if (fs_.fstat(directory, &folder) != 0) return;
  {
    const std::scoped_lock lock(mutex_);
    auto found = std::find_if(spares_.begin(), spares_.end(), [&](const Spare& spare) {
      return spare.device == folder.st_dev && spare.folder == folder.st_ino;
    });
    if (found == spares_.end()) {
      // A 17th folder pushes out the entry added longest ago, and its unnamed file vanishes on
      // closing.
      if (spares_.size() >= most_folders) spares_.erase(spares_.begin());
      found = spares_.insert(spares_.end(), Spare{.device = folder.st_dev, .folder = folder.st_ino});
    }
    if (found->making || found->file.is_open()) return;
    found->making = true;
  }
  // The thread may run after the caller has closed its descriptor, so it gets a duplicate.
  UniqueFd own(fs_.duplicate(directory));
  // Holding a shared pointer keeps this object alive until the task ends, so it must itself be
  // owned by one.
  auto made = [self = shared_from_this(), own = std::move(own), device = folder.st_dev, inode = folder.st_ino] {
    UniqueFd file(own.is_open() ? self->fs_.openat(own.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1);
    const std::scoped_lock lock(self->mutex_);
    for (Spare& spare : self->spares_) {
      if (spare.device == device && spare.folder == inode) {
        // Cleared even when no file could be made, so a later refill tries again. If the entry was
        // pushed out meanwhile, nothing matches and the new file just closes.
        spare.making = false;
        if (!spare.file.is_open()) spare.file = std::move(file);
        return;
      }
    }
  };
  // A task that was not taken on never clears the flag, which would keep this folder without
  // spares.
  if (!threads.run(std::move(made))) {
    const std::scoped_lock lock(mutex_);
    for (Spare& spare : spares_) {
      if (spare.device == folder.st_dev && spare.folder == folder.st_ino) spare.making = false;
    }
  }
}

}  // namespace mw::file_note
