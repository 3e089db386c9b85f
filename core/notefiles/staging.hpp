#pragma once

// Where the note-file writer stages a text before it puts it in place: a
// new file beside the note's, under the hidden name a kept file goes by
// (kept_aside.hpp), so that nothing sweeps it and a later process knows it
// for a text that was never put in place. Every call goes through the
// writer's file-system seam.
//
// Unnamed spare files are made ahead of time in the folders notes are saved
// in, one a folder: a save then writes its text into a file that already
// exists and names it once its data is synced, instead of waiting for the
// file system to find a free file for it (on a busy disk the slowest step
// of the save after its syncs). A spare is made on a thread after the save
// it follows; a process that ends or dies leaves nothing, since an unnamed
// file goes with it. Where the file system makes no unnamed files
// (O_TMPFILE) or /proc cannot name one, the text goes into a named file.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"
#include "core/platform/file_system.hpp"
#include "core/security/side_syncs.hpp"
#include "core/security/unique_fd.hpp"

namespace mw::file_note {

// A staged text: its name in the folder and its open descriptor, not yet
// flushed.
struct StagedFile {
  std::string name;
  // The mark of the staged text its name carries (kept_mark).
  std::string mark;
  security::UniqueFd fd;
  // False until name_staged gives an unnamed spare its name.
  bool named = true;
};

// `bytes` in a new file beside the entry `final_name` of `directory`, named
// as a kept file holding them (kept_file_name), created exclusively without
// following links (another name while one is taken), permission bits `mode`
// (none: 0666 less the creation mask) set on the open file. With `spare`
// (a SpareFiles file of that folder) the bytes go into it and it is named
// only by name_staged. Fails with FileWrite "create temp file: {error}",
// "set temp file mode {octal}: {error}" or "write to temp file: {error}";
// nothing is left behind on failure.
[[nodiscard]] Result<StagedFile> stage_at(int directory, std::string_view final_name, std::string_view bytes,
                                          std::optional<mode_t> mode, security::UniqueFd spare,
                                          const platform::FileSystem& fs);
// Gives a staged spare its name (another when that one is taken); nothing
// to do for one made named. Fails with FileWrite "create temp file:
// {error}".
[[nodiscard]] Result<void> name_staged(int directory, StagedFile& staged, std::string_view final_name,
                                       const platform::FileSystem& fs);

// Removes the entry `name` of `directory` only while it still names the
// file `file` is: a name another program's rename gave to its own file
// meanwhile stays. Answers whether it was removed.
bool unlink_if_still(const platform::FileSystem& fs, int directory, const std::string& name, const struct stat& file);
// Renames `from` to `to`, a name of this process's own: without replacing
// where the file system can refuse to, else plainly (nothing else takes
// such a name). 0, or -1 with errno set.
[[nodiscard]] int rename_to_own(const platform::FileSystem& fs, int directory, const std::string& from,
                                const std::string& to);

// Whether a failed link(2)'s errno says the file system makes no hard
// links (exFAT, FAT: EPERM; some FUSE drives: ENOSYS).
[[nodiscard]] bool links_unsupported(int error);
// Renames `from` to `to` only while `to` is free: a no-replace rename,
// where the file system has none a link (which never replaces) and the
// old name's removal, and where it makes no links either a plain rename
// onto a name just checked free. 0, or -1 with errno set (EEXIST: taken).
[[nodiscard]] int rename_onto_free(const platform::FileSystem& fs, int directory, const std::string& from,
                                   const std::string& to);
// The same from `from` of one folder to `to` of another on one file system.
[[nodiscard]] int move_onto_free(const platform::FileSystem& fs, int from_directory, const std::string& from,
                                 int to_directory, const std::string& to);

// What the open file `fd` holds from its start, whatever its offset; none
// where a read fails or it holds more than `limit` bytes.
[[nodiscard]] std::optional<std::string> read_at_most(const platform::FileSystem& fs, int fd, std::size_t limit);

class SpareFiles : public std::enable_shared_from_this<SpareFiles> {
 public:
  explicit SpareFiles(const platform::FileSystem& fs) : fs_(fs) {}

  // The spare made in the folder open as `directory`, taken (none when none
  // is ready), and the folder's next one started on `threads` unless one is
  // being made.
  [[nodiscard]] security::UniqueFd take(int directory, security::SyncThreads& threads);
  // The same in two steps, for a caller whose own hand-overs come first:
  // take_only, then refill once they are made.
  [[nodiscard]] security::UniqueFd take_only(int directory);
  void refill(int directory, security::SyncThreads& threads);

 private:
  static constexpr std::size_t most_folders = 16;
  struct Spare {
    dev_t device = 0;
    ino_t folder = 0;
    security::UniqueFd file;
    bool making = false;
  };
  const platform::FileSystem& fs_;
  std::mutex mutex_;
  std::vector<Spare> spares_;
};

}  // namespace mw::file_note
