#pragma once

// The files the note-file writer displaced and has not freed yet. A file is
// freed only once it is known that no one can still write into it: a read
// lease taken and unbroken across the removal of its last name, or, where
// no lease can be had (a file system without leases, another user's file),
// the process table saying that no process holds it open for writing.
// Where that cannot be known it stays. Each is looked at while the program
// runs (a timer), and a last time when its keeper goes; one that changed is
// kept beside the note as a conflict copy and said. What is still written
// into, or cannot be known, as the keeper goes stays under its hidden name,
// which the next process of the notebook takes over (take_over_left). A
// file is removed only by its last name under an unbroken lease, or where
// no lease can be had once no one holds it: none is left without a name
// while someone may still write into it.

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/error/error.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/file_system.hpp"
#include "core/security/unique_fd.hpp"

namespace mw::file_note {

// ---- the hidden names ----

// The mark of `text` a kept file's name carries: the first 16 hex digits of
// its content hash.
[[nodiscard]] std::string kept_mark(std::string_view text);
// ".{final}.kept.{pid}.{n}.{mark}": the hidden name beside `final_name` the
// writer stages a text under (marked with that text) and keeps a displaced
// file under (marked with the text it may go with). Unique in the process,
// and apart from another process's under the same process id (one of
// another PID namespace, or an ended one whose id came round again): each
// process numbers from a random point. atomic_write's sweep of dead
// processes' temporary files never takes it.
[[nodiscard]] std::string kept_file_name(std::string_view final_name, std::string_view mark);
struct KeptName {
  std::string final_name;
  pid_t pid = 0;
  std::uint64_t number = 0;
  // Empty for a name of the earlier form, ".{final}.kept.{pid}.{n}".
  std::string mark;
};
[[nodiscard]] std::optional<KeptName> read_kept_name(std::string_view name);

// Whether two stats are of one file.
[[nodiscard]] inline bool same_file(const struct stat& one, const struct stat& other) {
  return one.st_ino == other.st_ino && one.st_dev == other.st_dev;
}

class KeptAside {
 public:
  // How often, at least, the timer looks while files are kept.
  static constexpr std::chrono::milliseconds look_interval{1000};
  // How long a displaced file stays named before its lease lets it go, so
  // that a program whose open of the note's name was under way as the file
  // was displaced has broken the lease by then.
  static constexpr std::chrono::milliseconds settle_age{250};
  // Files of one note whose writers cannot be known kept under a hidden
  // name, and held open without one once a later file of the note took
  // over the name's watch.
  static constexpr std::size_t most_unknown_per_note = 1;
  static constexpr std::size_t most_held_per_note = 16;
  // How long one held so is watched at least, past that bound.
  static constexpr std::chrono::seconds held_at_least{30};

  // `clock` times how long a file has been kept; the timer waits on the
  // machine's time, `interval` at most between two looks (zero: no timer,
  // for an owner that looks itself).
  explicit KeptAside(const platform::FileSystem& fs = platform::system_file_system(),
                     const platform::Clock& clock = platform::machine_clock(),
                     std::chrono::milliseconds interval = look_interval);
  KeptAside(const KeptAside&) = delete;
  KeptAside& operator=(const KeptAside&) = delete;
  // Stops the timer and looks a last time: what changed becomes a copy;
  // what is still written into, or cannot be known, stays under a hidden
  // name for the next process.
  ~KeptAside();

  // Keeps the file named `name` in `directory` (`file` its status), which
  // holds `seen`, the text the write read; `shown` is the note's path, after
  // which a conflict copy is named. Holds no descriptor of it.
  void keep(int directory, std::string name, const struct stat& file, std::string_view seen,
            std::filesystem::path shown);
  // Holds the open file `file` (`status` its status), whose last name a
  // write took and which held `seen`: what is written into it later is
  // kept as a copy beside the note `shown`.
  void keep_open(security::UniqueFd file, const struct stat& status, std::string_view seen,
                 std::filesystem::path shown);
  // The text the notebook last read from or wrote to the note file
  // `file`, remembered by its hash, for a later removal to compare with.
  void saw(const std::filesystem::path& file, std::string_view text);
  [[nodiscard]] std::optional<std::string> last_seen(const std::filesystem::path& file) const;
  // The one maker of a conflict copy from a file: renames the entry `entry`
  // of `directory` to the first free conflict-copy name of the note `shown`
  // (a program holding the file writes on into the copy) and takes the
  // notebook's block out of it, every other byte as it was, through the one
  // writer: at once where no one can still write into it, else once its
  // writer is done. Until then, and where that cannot be known, the copy's
  // name is what tells every reader it is no note; a later start looks
  // again. Answers the copy's path; fails as
  // cleanup::move_to_conflict_copy_at does, the entry as it was.
  [[nodiscard]] Result<std::filesystem::path> keep_as_copy(int directory, const std::string& entry,
                                                           const std::filesystem::path& shown);
  // A copy made of the note `shown` outside the keeper, answered with the
  // note's next write as the keeper's own are.
  void tell(const std::filesystem::path& shown, std::filesystem::path copy) { said(shown, std::move(copy)); }
  // Looks at every kept file now, as the timer does, and answers the copies
  // made since the last answer.
  std::vector<std::filesystem::path> look_again();
  // The copies made since the last answer, without looking.
  std::vector<std::filesystem::path> take_copies();
  // Those of the note whose file is `shown` only; the others wait for
  // their own note's answer.
  std::vector<std::filesystem::path> take_copies(const std::filesystem::path& shown);
  // Takes over, once per folder, the kept files that processes no longer
  // running left in the folder open as `directory` (`folder` its path): a
  // text that was never put in place, or one `known` holds, is removed once
  // no one holds it; a file whose write ended before its text went in goes
  // back to the note's name while that is free and no other file beside it
  // carries the note's id; any other becomes a copy, said. A conflict copy
  // there that still carries a block loses it as keep_as_copy's copies do.
  void take_over_left(int directory, const std::filesystem::path& folder, const KnownText& known = {});
  // The same for the folder at `folder`; one that cannot be opened is
  // passed over.
  void take_over_left(const std::filesystem::path& folder, const KnownText& known = {});
  [[nodiscard]] std::size_t size() const;

  // Who holds the files of one look open for writing.
  class Writers;

 private:
  struct Entry {
    // Shared by the files of one folder.
    std::shared_ptr<const security::UniqueFd> directory;
    struct stat folder {};
    std::string name;  // empty: only held open, its last name gone
    struct stat identity {};
    security::UniqueFd file;  // held only while it has no name
    std::string seen_hash;
    std::filesystem::path shown;
    platform::Clock::Instant since;
    bool unknown = false;
    // At the last look: a later file of the same note is kept named for
    // the next start, in this one's stead.
    bool later_kept = false;
    // A conflict copy that still carries the notebook's block (`shown` its
    // own path), watched until it can lose it.
    bool copy = false;
  };
  enum class Look { Keep, Done };
  // The named file `entry` keeps, opened for a look once it has been kept
  // a while (or at the `last` look) and only while its name still holds
  // it; none where it is not looked at now, with the look's answer in
  // `answer`.
  struct Opened {
    security::UniqueFd fd;
    struct stat status {};
  };
  std::optional<Opened> open_for_look(const Entry& entry, bool last, Look& answer);
  Look look(Entry& entry, bool last, Writers& writers);
  Look look_nameless(Entry& entry, bool last, Writers& writers);
  Look look_copy(Entry& entry, Writers& writers);
  // Takes the block out of the conflict copy `name` of `directory` (`now`:
  // at once where it can), or watches it until it can.
  void disarm(int directory, const std::string& name, const std::filesystem::path& copy, bool now);
  // Whether a file of `names` in `directory` other than a hidden one or a
  // conflict copy carries the id `text` carries.
  [[nodiscard]] bool id_carried_beside(int directory, const std::vector<std::string>& names,
                                       std::string_view text) const;
  // The folder open as `directory`, as the files kept there hold it.
  std::shared_ptr<const security::UniqueFd> folder_of(int directory);
  void look_all(bool last);
  void bound_unknown();
  void said(const std::filesystem::path& shown, std::filesystem::path copy);
  void start_timing();
  // After a file is kept: the timer wakes to measure its wait again, or
  // starts.
  void wake_timer();
  void run(const std::stop_token& stop);
  // How long the timer waits before its next look.
  [[nodiscard]] std::chrono::nanoseconds next_look() const;

  const platform::FileSystem& fs_;
  const platform::Clock& clock_;
  std::chrono::milliseconds interval_;
  mutable std::mutex mutex_;
  // Held by pointer so that a copy in a forked child, whose parent's timer
  // waited in it, can let it go undestroyed.
  std::unique_ptr<std::condition_variable_any> wake_ = std::make_unique<std::condition_variable_any>();
  bool woken_ = false;
  std::vector<Entry> entries_;
  // Each copy made and not yet answered, with the note's path.
  std::vector<std::pair<std::filesystem::path, std::filesystem::path>> copies_;
  std::set<std::pair<dev_t, ino_t>> taken_over_;
  std::map<std::filesystem::path, std::string> seen_;
  std::mutex looking_;
  bool timing_ = false;
  // Set as the keeper goes: no timer starts any more.
  std::atomic<bool> ending_ = false;
  // Started and joined by the keeper's callers, one at a time, in the
  // process that made the keeper only: a copy in a forked child has no
  // timer (its parent's thread was not copied, and the wait it waited in
  // came along half-made), and looks when asked and as it goes.
  std::mutex timer_mutex_;
  pid_t owner_ = ::getpid();
  std::unique_ptr<std::jthread> timer_;
  [[nodiscard]] bool forked_copy() const { return ::getpid() != owner_; }
};

}  // namespace mw::file_note
