#pragma once

// Unnamed files made ahead of time in the folders notes are saved in, one
// a folder: a save then writes its text into a file that already exists and
// gives it a name, instead of waiting for the file system to find a free
// file for it (on a busy disk the slowest step of the save after its
// syncs). A spare is made on a thread after the save it follows; a process
// that ends or dies leaves nothing, since an unnamed file goes with it.

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "core/security/side_syncs.hpp"
#include "core/security/unique_fd.hpp"

namespace mw::security {

class SpareFiles : public std::enable_shared_from_this<SpareFiles> {
 public:
  // The spare made in the folder open as `directory`, taken (none when none
  // is ready), and the folder's next one started on `threads` unless one is
  // being made.
  [[nodiscard]] UniqueFd take(int directory, SyncThreads& threads);
  // The same in two steps, for a caller whose own hand-overs come first:
  // take_only, then refill once they are made.
  [[nodiscard]] UniqueFd take_only(int directory);
  void refill(int directory, SyncThreads& threads);

 private:
  static constexpr std::size_t most_folders = 16;
  struct Spare {
    dev_t device = 0;
    ino_t folder = 0;
    UniqueFd file;
    bool making = false;
  };
  std::mutex mutex_;
  std::vector<Spare> spares_;
};

}  // namespace mw::security
