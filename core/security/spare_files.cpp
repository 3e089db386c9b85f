/*
 * Keeps at most one unnamed file ready for a folder, which is recognised by device and inode, not
 * by path. A save takes the file under the mutex; refill then has a thread make the next one
 * without holding that lock. The making flag keeps two refills from working on one folder at once.
 */
#include "core/security/spare_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace mw::security {

UniqueFd SpareFiles::take(int directory, SyncThreads& threads) {
  UniqueFd taken = take_only(directory);
  refill(directory, threads);
  return taken;
}

UniqueFd SpareFiles::take_only(int directory) {
  struct stat folder {};
  if (::fstat(directory, &folder) != 0) return {};
  const std::scoped_lock lock(mutex_);
  for (Spare& spare : spares_) {
    // The move leaves -1 in the entry, so the next refill sees that the folder has no spare.
    if (spare.device == folder.st_dev && spare.folder == folder.st_ino) return std::move(spare.file);
  }
  return {};
}

void SpareFiles::refill(int directory, SyncThreads& threads) {
  struct stat folder {};
  if (::fstat(directory, &folder) != 0) return;
  {
    const std::scoped_lock lock(mutex_);
    auto found = std::find_if(spares_.begin(), spares_.end(), [&](const Spare& spare) {
      return spare.device == folder.st_dev && spare.folder == folder.st_ino;
    });
    if (found == spares_.end()) {
      // The entry inserted first goes, even while its file is being made; a thread that finds no
      // entry on finishing lets its file close.
      if (spares_.size() >= most_folders) spares_.erase(spares_.begin());
      found = spares_.insert(spares_.end(), Spare{.device = folder.st_dev, .folder = folder.st_ino});
    }
    if (found->making || found->file.is_open()) return;
    found->making = true;
  }
  // The job needs a descriptor of its own, as the caller may close `directory` before it runs.
  UniqueFd own(::fcntl(directory, F_DUPFD_CLOEXEC, 0));
  auto made = [self = shared_from_this(), own = std::move(own), device = folder.st_dev, inode = folder.st_ino] {
    UniqueFd file(own.is_open() ? ::openat(own.get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1);
    const std::scoped_lock lock(self->mutex_);
    for (Spare& spare : self->spares_) {
      if (spare.device == device && spare.folder == inode) {
        spare.making = false;
        if (!spare.file.is_open()) spare.file = std::move(file);
        return;
      }
    }
  };
  if (!threads.run(std::move(made))) {
    // Otherwise making would stay true and later refills for this folder would return early.
    const std::scoped_lock lock(mutex_);
    for (Spare& spare : spares_) {
      if (spare.device == folder.st_dev && spare.folder == folder.st_ino) spare.making = false;
    }
  }
}

}  // namespace mw::security
