#pragma once

// The notes whose text waits in their files for the encryption key. On an
// account whose notes are encrypted the daemon, which cannot seal, sends no
// note text (core/sync/upload.hpp); the desktop of this machine sends those
// notes sealed once it syncs with its vault unlocked. The daemon keeps them
// here so that a wait is told once for each text that waits, not at every
// pass over an unchanged file, and so that `--status` can count them.
//
// In memory only: the desktop that sends them has the daemon stopped while
// it runs, and the first pass of the daemon's next start finds again every
// note that still waits.
//
// Ids are kept and compared in ASCII lower case. Not thread-safe: the sync
// loop's thread owns it.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace mw::sync {

class KeyWaits {
 public:
  // `on_count` is told the number of waiting notes whenever it changes.
  explicit KeyWaits(std::function<void(std::size_t)> on_count = {});

  // The note's text of content hash `body_hash`, in its file at `path`,
  // waits. True when that is news: the note did not wait, or waited with
  // another text.
  bool hold(std::string_view note_id, std::string_view body_hash, const std::filesystem::path& path);
  // The note waits no more: its text is in the cloud, or it is no longer
  // sent at all. Settling a note that does not wait does nothing.
  void settle(std::string_view note_id);
  // The file at `path` is gone: its note waits no more.
  void settle_file(const std::filesystem::path& path);
  // The file of a waiting note moved from `from` to `to`.
  void move_file(const std::filesystem::path& from, const std::filesystem::path& to);

  [[nodiscard]] std::size_t count() const noexcept { return waiting_.size(); }

 private:
  struct Waiting {
    std::string body_hash;
    std::filesystem::path path;
  };
  void told(std::size_t before) const;

  std::function<void(std::size_t)> on_count_;
  std::map<std::string, Waiting, std::less<>> waiting_;
};

}  // namespace mw::sync
