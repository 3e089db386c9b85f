#include "core/notefiles/note_writer.hpp"

#include <fcntl.h>
#include <fmt/core.h>
#include <spdlog/spdlog.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <expected>
#include <tuple>
#include <utility>

#include "core/error/os_error.hpp"
#include "core/notefiles/cleanup.hpp"
#include "core/notefiles/kept_aside.hpp"
#include "core/notefiles/notes_folder.hpp"
#include "core/notefiles/staging.hpp"
#include "core/security/integrity.hpp"
#include "core/security/path.hpp"
#include "core/security/unique_fd.hpp"
#include "core/security/validation.hpp"

namespace mw::file_note {

// The note's file as the write found it just before its text became
// visible: held open, leased where a lease can be had, and read.
struct Displaced {
  security::UniqueFd file;
  struct stat status {};
  enum class Lease { Held, WrittenInto, Unknown } lease = Lease::Unknown;
  // Written by programs beyond this kernel too (FUSE, a network file
  // system): an unbroken lease then proves nothing.
  bool far = false;

  [[nodiscard]] bool unbroken(const platform::FileSystem& fs) const {
    return lease == Lease::Held && !far && fs.lease_held(file.get()) == F_RDLCK;
  }

  void release(const platform::FileSystem& fs) {
    if (lease == Lease::Held) (void)fs.set_lease(file.get(), F_UNLCK);
    lease = Lease::Unknown;
  }
};

namespace {

using security::UniqueFd;

// The folder's flush after the rename, on `later` when given (the caller
// waits for it before it answers), else here. A failure is only logged: the
// rename stands.
void flush_directory(int directory, const std::filesystem::path& shown, security::SideSyncs* later,
                     const platform::FileSystem& fs) {
  UniqueFd opened(fs.openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!opened.is_open()) return;
  auto flush = [opened = std::move(opened), shown, &fs]() -> Result<void> {
    if (fs.fsync(opened.get()) != 0) {
      spdlog::warn("Failed to flush the directory of a saved note path={} error={}", display_path(shown),
                   os_error_message(errno));
    }
    return {};
  };
  if (later) {
    later->start(std::move(flush));
  } else {
    (void)flush();
  }
}

Result<void> flush_staged(int fd, const platform::FileSystem& fs) {
  if (fs.fsync(fd) != 0) return std::unexpected(Error::file_write("sync temp file: " + os_error_message(errno)));
  return {};
}

Error rename_error(const std::filesystem::path& shown, int error) {
  return Error::file_write(fmt::format("atomic rename to {}: {}", display_path(shown), os_error_message(error)));
}

// The permission bits of the entry `name`, none where nothing is there; a
// symbolic link or a folder there is refused.
Result<std::optional<mode_t>> mode_of_entry(int directory, const std::filesystem::path& name,
                                            const std::filesystem::path& shown, const platform::FileSystem& fs) {
  if (struct stat status{}; fs.fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(status.st_mode))
      return std::unexpected(Error::security("path is a symbolic link: " + display_path(shown)));
    if (S_ISDIR(status.st_mode)) return std::unexpected(rename_error(shown, EISDIR));
    return std::optional<mode_t>(status.st_mode & 07777);
  }
  return std::optional<mode_t>();
}

// Whether the open file holds exactly `text`; read no further than that.
bool holds_text(int fd, const std::string& text, const platform::FileSystem& fs) {
  const auto now = read_at_most(fs, fd, text.size());
  return now && *now == text;
}

// The note's file opened, leased where a lease can be had, and compared
// with `seen`: held so from here on, so that what a write displaces can be
// told apart from a file another program put there meanwhile. None where
// it is not that text (or no regular file), the lease given back;
// `missing` tells a name that was not there.
std::optional<Displaced> open_compared(int directory, const std::filesystem::path& name, const std::string& seen,
                                       const platform::FileSystem& fs, bool* missing = nullptr) {
  Displaced displaced{
      UniqueFd(fs.openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC))};
  if (!displaced.file.is_open()) {
    if (missing) *missing = errno == ENOENT;
    return std::nullopt;
  }
  if (fs.fstat(displaced.file.get(), &displaced.status) != 0 || !S_ISREG(displaced.status.st_mode)) {
    return std::nullopt;
  }
  displaced.far = !fs.seen_by_this_kernel(displaced.file.get());
  if (fs.set_lease(displaced.file.get(), F_RDLCK) == 0) {
    displaced.lease = Displaced::Lease::Held;
  } else if (errno == EAGAIN) {
    displaced.lease = Displaced::Lease::WrittenInto;
  }
  if (!holds_text(displaced.file.get(), seen, fs)) {
    displaced.release(fs);
    return std::nullopt;
  }
  return displaced;
}

// Another program's file under `name`, kept beside the note as a copy
// without the note's block and said; none where even that failed (it stays
// under `name`, logged).
std::optional<std::filesystem::path> keep_as_copy(int directory, const std::string& name,
                                                  const std::filesystem::path& shown, const WriterSeam& seam,
                                                  std::string_view why) {
  auto kept = seam.kept.keep_as_copy(directory, name, shown);
  if (!kept) {
    spdlog::error("Another program's text could not be kept as a copy path={} kept_as={} error={}", display_path(shown),
                  name, kept.error().display());
    return std::nullopt;
  }
  spdlog::warn("{}; its text is kept beside the note path={} copy={}", why, display_path(shown), display_path(*kept));
  return std::move(*kept);
}

// What becomes of the file a write displaced, now under the hidden `name`:
// kept beside the note as a copy where it is not what the write read (or
// is another program's file that took the path); else handed to the
// keeper, which frees it once no one can still write into it. Answers the
// copy made.
std::optional<std::filesystem::path> settle_displaced(int directory, const std::string& name,
                                                      const std::filesystem::path& shown, const std::string& seen,
                                                      Displaced displaced, const WriterSeam& seam) {
  const platform::FileSystem& fs = seam.fs;
  struct stat now {};
  if (fs.fstatat(directory, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    displaced.release(fs);
    return std::nullopt;
  }
  if (!same_file(now, displaced.status)) {
    // A file another program put at the path after it was read: theirs.
    displaced.release(fs);
    return keep_as_copy(directory, name, shown, seam, "Another program saved a note's file as it was written");
  }
  // A read lease held and unbroken since the compare means no one opened
  // it for writing since: it holds what was compared.
  const bool unbroken = displaced.unbroken(fs);
  if (!unbroken && !holds_text(displaced.file.get(), seen, fs)) {
    displaced.release(fs);
    return keep_as_copy(directory, name, shown, seam, "Another program wrote into a note's file as it was written");
  }
  displaced.release(fs);
  // Kept even where the file has other names: a count of names the file
  // system may have cached (FUSE) is no proof that another name holds it.
  struct stat held {};
  if (fs.fstat(displaced.file.get(), &held) == 0 && held.st_nlink > 1) {
    spdlog::warn(
        "A note's file had other names; they keep the text the write replaced, and no longer follow the "
        "note path={} other_names={}",
        display_path(shown), held.st_nlink - 1);
  }
  seam.kept.keep(directory, name, displaced.status, seen, shown);
  if (seam.threads) security::close_aside(*seam.threads, std::move(displaced.file));
  return std::nullopt;
}

// What becomes of the file a write displaced by a plain rename, its last
// name gone: a text written into it since the compare is kept as a copy
// beside the note, and one that may still be written into is held by the
// keeper, which keeps what is written later. Answers the copy made.
std::optional<std::filesystem::path> settle_unnamed(const std::filesystem::path& shown, const std::string& seen,
                                                    Displaced displaced, const WriterSeam& seam) {
  const platform::FileSystem& fs = seam.fs;
  // A descriptor held by path only is no open a lease sees, and can be
  // opened for writing through /proc after the name is gone.
  const bool unbroken = displaced.unbroken(fs) && !fs.open_for_writing(displaced.status).held;
  displaced.release(fs);
  if (unbroken) {
    if (seam.threads) security::close_aside(*seam.threads, std::move(displaced.file));
    return std::nullopt;
  }
  std::optional<std::filesystem::path> copy;
  const auto text = read_at_most(fs, displaced.file.get(), security::max_note_content_length);
  if (text && *text != seen) {
    if (auto written = cleanup::write_conflict_copy_without_id(shown, *text)) {
      spdlog::warn("Another program wrote into a note's file as it was written; its text is kept beside the note "
                   "path={} copy={}",
                   display_path(shown), display_path(*written));
      copy = std::move(*written);
    } else {
      spdlog::error("Another program's text could not be kept as a copy path={} error={}", display_path(shown),
                    written.error().display());
    }
  }
  seam.kept.keep_open(std::move(displaced.file), displaced.status, text && copy ? *text : seen, shown);
  return copy;
}

// Gives the file under `aside` the note's name back, only while the name
// is free: answers whether it is back (the hidden name gone), false where
// another file holds the name now.
bool put_back(int directory, const std::string& aside, const std::filesystem::path& name,
              const platform::FileSystem& fs) {
  return rename_onto_free(fs, directory, aside, name.native()) == 0;
}

// The file under `aside`, which a refused write moved aside, back at the
// note's name, else kept beside the note as a copy; never freed, since no
// one may have its text but it. Answers the copy made.
std::optional<std::filesystem::path> put_back_or_keep(int directory, const std::string& aside,
                                                      const std::filesystem::path& name,
                                                      const std::filesystem::path& shown, const WriterSeam& seam,
                                                      std::string_view why) {
  if (put_back(directory, aside, name, seam.fs)) return std::nullopt;
  auto copy = keep_as_copy(directory, aside, shown, seam, why);
  if (copy) seam.kept.tell(shown, *copy);
  return copy;
}

// Whether the folder's file system makes hard links, asked of it with the
// staged file `temp` and a second name of our own, removed at once.
bool makes_links(int directory, const std::string& temp, const std::string& final_name, const std::string& mark,
                 const struct stat& staged, const platform::FileSystem& fs) {
  const std::string probe = kept_file_name(final_name, mark);
  if (fs.linkat(directory, temp.c_str(), directory, probe.c_str(), 0) == 0) {
    (void)unlink_if_still(fs, directory, probe, staged);
    return true;
  }
  return !links_unsupported(errno);
}

// A text staged under its hidden name in the note's folder, on its way to
// the note's entry by one of the ways below, and what the write answers.
struct Placing {
  int directory;
  const std::filesystem::path& name;
  const std::filesystem::path& shown;
  std::string_view text;
  const WriterSeam& seam;
  security::SideSyncs* syncs;
  std::string final_name;
  std::string temp;
  std::string mark;
  bool named;
  bool known;
  struct stat ours;
  std::vector<std::filesystem::path> surfaced;
  HeldReplaced* hold;

  // The staged name is removed only while it still names the staged file.
  void drop_temp() const {
    if (named && known) (void)unlink_if_still(seam.fs, directory, temp, ours);
  }

  Replaced replaced(bool written, std::optional<std::filesystem::path> copy = std::nullopt) {
    if (written) remember_written(seam, shown, text);
    Replaced answer{.written = written, .kept_copies = std::move(surfaced)};
    if (copy) answer.kept_copies.push_back(std::move(*copy));
    return answer;
  }
};

}  // namespace

struct HeldReplaced::Held {
  UniqueFd directory;
  // The held file's hidden name, marked with the write's text.
  std::string aside;
  std::filesystem::path name;
  std::filesystem::path shown;
  std::string final_name;
  std::string mark;
  std::string seen;
  std::string text;
  // The write's own file, at the note's name.
  struct stat ours {};
  Displaced displaced;
  WriterSeam seam;
};

namespace {

// The file the write displaced, now under the hidden `aside`, held for the
// caller where it asked to hold one; false where it is settled at once.
bool hold_displaced(Placing& placing, const std::string& aside, const std::string& seen, Displaced& displaced) {
  if (!placing.hold || !placing.known) return false;
  const platform::FileSystem& fs = placing.seam.fs;
  // A file another program put or wrote at the name since the compare is
  // settled at once, so that this write's answer names the copy of it.
  struct stat now {};
  if (fs.fstatat(placing.directory, aside.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_file(now, displaced.status) ||
      (!displaced.unbroken(fs) && !holds_text(displaced.file.get(), seen, fs))) {
    return false;
  }
  // The caller's folder may close before the hold ends.
  UniqueFd directory(fs.openat(placing.directory, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directory.is_open()) return false;
  placing.hold->hold(std::make_unique<HeldReplaced::Held>(HeldReplaced::Held{.directory = std::move(directory),
                                                                             .aside = aside,
                                                                             .name = placing.name,
                                                                             .shown = placing.shown,
                                                                             .final_name = placing.final_name,
                                                                             .mark = placing.mark,
                                                                             .seen = seen,
                                                                             .text = std::string(placing.text),
                                                                             .ours = placing.ours,
                                                                             .displaced = std::move(displaced),
                                                                             .seam = placing.seam}));
  return true;
}

// Where nothing was read: the text takes the name only while it is free.
Result<Replaced> put_at_free_name(Placing& placing) {
  const platform::FileSystem& fs = placing.seam.fs;
  // A file that appeared meanwhile is someone's: it stays.
  const int put = rename_onto_free(fs, placing.directory, placing.temp, placing.final_name);
  if (put != 0) {
    const int error = errno;
    placing.drop_temp();
    if (error == EEXIST) return placing.replaced(false);
    return std::unexpected(rename_error(placing.shown, error));
  }
  flush_directory(placing.directory, placing.shown, placing.syncs, fs);
  return placing.replaced(true);
}

// The first way: the text and the compared file exchange names. None where
// the file system cannot exchange (`displaced` then left to the next way).
std::optional<Result<Replaced>> exchange_in(Placing& placing, const std::string& seen, Displaced& displaced) {
  const platform::FileSystem& fs = placing.seam.fs;
  const int directory = placing.directory;
  // The exchange puts the displaced file under the hidden name at once, so
  // a process that ends here leaves it where the next one looks.
  if (fs.renameat2(directory, placing.temp.c_str(), directory, placing.name.c_str(), RENAME_EXCHANGE) == 0) {
    std::optional<std::filesystem::path> copy;
    if (!hold_displaced(placing, placing.temp, seen, displaced)) {
      copy = settle_displaced(directory, placing.temp, placing.shown, seen, std::move(displaced), placing.seam);
    }
    flush_directory(directory, placing.shown, placing.syncs, fs);
    return placing.replaced(true, std::move(copy));
  }
  const int error = errno;
  if (error == ENOENT) {
    // Deleted by another program since it was compared: that stands.
    displaced.release(fs);
    placing.drop_temp();
    return placing.replaced(false);
  }
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) {
    displaced.release(fs);
    placing.drop_temp();
    return std::unexpected(rename_error(placing.shown, error));
  }
  return std::nullopt;
}

// The second way, where the file system makes neither exchange nor links
// (exFAT, FAT, some FUSE drives): the text the write replaces is in the
// caller's history already, so the staged text is renamed over the name,
// which still holds the compared file. What a program writes into that
// file from here on is watched for as long as the file is held, and kept
// as a copy.
Result<Replaced> rename_over_compared(Placing& placing, const std::string& seen, Displaced displaced) {
  const platform::FileSystem& fs = placing.seam.fs;
  const int directory = placing.directory;
  struct stat at_name {};
  if (fs.fstatat(directory, placing.name.c_str(), &at_name, AT_SYMLINK_NOFOLLOW) != 0 ||
      !same_file(at_name, displaced.status)) {
    displaced.release(fs);
    placing.drop_temp();
    return placing.replaced(false);
  }
  if (fs.renameat2(directory, placing.temp.c_str(), directory, placing.name.c_str(), 0) != 0) {
    const int failed = errno;
    displaced.release(fs);
    placing.drop_temp();
    if (failed == ENOENT) return placing.replaced(false);
    return std::unexpected(rename_error(placing.shown, failed));
  }
  auto copy = settle_unnamed(placing.shown, seen, std::move(displaced), placing.seam);
  flush_directory(directory, placing.shown, placing.syncs, fs);
  return placing.replaced(true, std::move(copy));
}

// The third way, where the file system links but cannot exchange: the
// note's name is moved aside first, then the text is linked in, never
// renamed over the path.
Result<Replaced> link_in_after_moving_aside(Placing& placing, const std::string& seen, Displaced displaced) {
  const platform::FileSystem& fs = placing.seam.fs;
  const int directory = placing.directory;
  const std::filesystem::path& name = placing.name;
  const std::filesystem::path& shown = placing.shown;
  const std::string aside = kept_file_name(placing.final_name, placing.mark);
  if (rename_to_own(fs, directory, name.native(), aside) != 0) {
    const int failed = errno;
    displaced.release(fs);
    placing.drop_temp();
    if (failed == ENOENT) return placing.replaced(false);
    return std::unexpected(rename_error(shown, failed));
  }
  struct stat moved {};
  if (fs.fstatat(directory, aside.c_str(), &moved, AT_SYMLINK_NOFOLLOW) != 0) {
    displaced.release(fs);
    placing.drop_temp();
    return placing.replaced(false);
  }
  if (!same_file(moved, displaced.status)) {
    // Another program's file had taken the name since the compare: it
    // goes back, or is kept beside the note where yet another took it.
    displaced.release(fs);
    placing.drop_temp();
    return placing.replaced(false, put_back_or_keep(directory, aside, name, shown, placing.seam,
                                                    "Another program saved a note's file as it was written"));
  }
  if (fs.linkat(directory, placing.temp.c_str(), directory, name.c_str(), 0) != 0) {
    const int failed = errno;
    placing.drop_temp();
    displaced.release(fs);
    // The write is refused, and what it moved aside is what the note held:
    // back at its name, or where another program's file took the name once
    // it was free, kept beside it as a copy.
    auto copy = put_back_or_keep(directory, aside, name, shown, placing.seam,
                                 "Another program made a note's file as it was written");
    if (failed == EEXIST) return placing.replaced(false, std::move(copy));
    return std::unexpected(rename_error(shown, failed));
  }
  placing.drop_temp();
  std::optional<std::filesystem::path> copy;
  if (!hold_displaced(placing, aside, seen, displaced)) {
    copy = settle_displaced(directory, aside, shown, seen, std::move(displaced), placing.seam);
  }
  flush_directory(directory, shown, placing.syncs, fs);
  return placing.replaced(true, std::move(copy));
}

}  // namespace

class StagedReplacement {
 public:
  StagedReplacement(int directory, std::filesystem::path name, std::string text, std::optional<mode_t> mode,
                    StagedFile staged, security::SyncThreads* threads, const platform::FileSystem& fs)
      : threads_(threads),
        fs_(fs),
        directory_(directory),
        name_(std::move(name)),
        text_(std::move(text)),
        mode_(mode),
        staged_(std::move(staged)),
        flush_(threads) {
    // Named as soon as its data is on stable storage, beside the caller's
    // other syncs; replace_seen_file_at names it where this could not.
    flush_.start([directory, staged = &*staged_, final_name = name_.filename().native(), &fs] {
      auto flushed = flush_staged(staged->fd.get(), fs);
      if (flushed) (void)name_staged(directory, *staged, final_name, fs);
      return flushed;
    });
  }
  StagedReplacement(const StagedReplacement&) = delete;
  StagedReplacement& operator=(const StagedReplacement&) = delete;

  ~StagedReplacement() {
    (void)flush_.wait();
    if (!staged_) return;
    if (staged_->named) {
      struct stat own {};
      if (fs_.fstat(staged_->fd.get(), &own) == 0) (void)unlink_if_still(fs_, directory_, staged_->name, own);
    }
    // Unnamed or unlinked, the file is freed as it closes.
    if (threads_) {
      security::close_aside(*threads_, std::move(staged_->fd));
    }
  }

  [[nodiscard]] bool stages(int directory, const std::filesystem::path& name, std::string_view text,
                            std::optional<mode_t> mode) const {
    return staged_ && directory_ == directory && name_ == name && text_ == text && mode_ == mode;
  }
  // The staged file, once its flush (which names it too) is done.
  [[nodiscard]] std::pair<StagedFile, Result<void>> take() {
    Result<void> flushed = flush_.wait();
    StagedFile staged = std::move(*staged_);
    staged_.reset();
    return {std::move(staged), std::move(flushed)};
  }

 private:
  security::SyncThreads* threads_;
  const platform::FileSystem& fs_;
  int directory_;
  std::filesystem::path name_;
  std::string text_;
  std::optional<mode_t> mode_;
  std::optional<StagedFile> staged_;
  security::SideSyncs flush_;
};

void StagedDrop::operator()(StagedReplacement* staged) const noexcept { delete staged; }

HeldReplaced::HeldReplaced() noexcept = default;
HeldReplaced::HeldReplaced(HeldReplaced&& other) noexcept = default;
HeldReplaced::~HeldReplaced() { let_go(); }

void HeldReplaced::hold(std::unique_ptr<Held> held) {
  let_go();
  held_ = std::move(held);
}

void HeldReplaced::let_go() {
  if (!held_) return;
  const std::unique_ptr<Held> held = std::move(held_);
  auto copy = settle_displaced(held->directory.get(), held->aside, held->shown, held->seen, std::move(held->displaced),
                               held->seam);
  // Answered with the note's next write, as the keeper's own are.
  if (copy) held->seam.kept.tell(held->shown, std::move(*copy));
}

Result<Replaced> HeldReplaced::put_back() {
  Replaced answer;
  if (!held_) return answer;
  std::unique_ptr<Held> held = std::move(held_);
  const WriterSeam& seam = held->seam;
  const platform::FileSystem& fs = seam.fs;
  const int directory = held->directory.get();
  const auto keep_held = [&](std::string_view why) {
    if (auto copy = keep_as_copy(directory, held->aside, held->shown, seam, why)) {
      answer.kept_copies.push_back(std::move(*copy));
    }
  };
  // The write's file leaves the name by a move to a hidden name marked as
  // its text is, never by a rename over it: another program's file that
  // took the name since is found there, and a process that ends here
  // leaves a text the next start frees and a name it gives the held file.
  const std::string mine = kept_file_name(held->final_name, held->mark);
  if (rename_to_own(fs, directory, held->name.native(), mine) != 0) {
    const int error = errno;
    held->displaced.release(fs);
    if (error == ENOENT) {
      // Deleted by another program since the write: that stands.
      keep_held("A note's file was deleted after a write that was then refused");
      return answer;
    }
    const std::filesystem::path shown = held->shown;
    held_ = std::move(held);
    let_go();
    return std::unexpected(
        Error::file_write("failed to move " + display_path(shown) + " aside: " + os_error_message(error)));
  }
  struct stat now {};
  const bool ours = fs.fstatat(directory, mine.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(now, held->ours);
  held->displaced.release(fs);
  if (!ours) {
    // Another program saved over the write's text: its file goes back to
    // the name, and the held text is kept beside it.
    if (auto copy = put_back_or_keep(directory, mine, held->name, held->shown, seam,
                                     "Another program saved a note's file after a write that was then refused")) {
      answer.kept_copies.push_back(std::move(*copy));
    }
    keep_held("Another program saved a note's file after a write that was then refused");
    flush_directory(directory, held->shown, nullptr, fs);
    return answer;
  }
  answer.written = rename_onto_free(fs, directory, held->aside, held->name.native()) == 0;
  if (answer.written) {
    remember_written(seam, held->shown, held->seen);
  } else if (const int error = errno; error != EEXIST) {
    // Refused by the file system: the name gets the write's file back, as
    // it was, and the held file is let go for the caller's other way.
    if (rename_onto_free(fs, directory, mine, held->name.native()) == 0) {
      const std::filesystem::path shown = held->shown;
      held_ = std::move(held);
      let_go();
      return std::unexpected(
          Error::file_write("failed to move " + display_path(shown) + " back: " + os_error_message(error)));
    }
    // Neither goes back now: both stay under names the next start settles.
    spdlog::error("A refused write's replaced file could not be put back; the next start does path={} error={}",
                  display_path(held->shown), os_error_message(error));
    return answer;
  } else {
    keep_held("Another program made a note's file as a refused write was put back");
  }
  // The write's text is the refused one's: freed once no one can still
  // write into it, and kept as a copy where someone wrote into it since.
  seam.kept.keep(directory, mine, now, held->text, held->shown);
  if (seam.threads) security::close_aside(*seam.threads, std::move(held->displaced.file));
  flush_directory(directory, held->shown, nullptr, fs);
  return answer;
}

Staged stage_replacement(int directory, const std::filesystem::path& name, const std::filesystem::path& shown,
                         std::string_view text, const WriterSeam& seam) {
  auto mode = mode_of_entry(directory, name, shown, seam.fs);
  if (!mode) return nullptr;
  UniqueFd spare = seam.spares ? seam.spares->take_only(directory) : UniqueFd();
  auto staged = stage_at(directory, name.filename().native(), text, *mode, std::move(spare), seam.fs);
  Staged early;
  if (staged) {
    early.reset(
        new StagedReplacement(directory, name, std::string(text), *mode, std::move(*staged), seam.threads, seam.fs));
  }
  // The folder's next spare is made once the text's flush is handed over.
  if (seam.spares && seam.threads) seam.spares->refill(directory, *seam.threads);
  return early;
}

KeptAside& process_kept_aside() {
  // Its last look at exit hashes what it finds: the hash library, which
  // ends itself at exit, is started first so that it ends after.
  static const bool hashing = !security::compute_content_hash({}).empty();
  static KeptAside kept;
  static_cast<void>(hashing);
  return kept;
}

const WriterSeam& process_writer_seam() {
  static const WriterSeam seam{.fs = platform::system_file_system(), .kept = process_kept_aside()};
  return seam;
}

std::shared_ptr<KeptAside> make_kept_aside(const platform::FileSystem& fs, const platform::Clock& clock) {
  return std::make_shared<KeptAside>(fs, clock);
}

std::shared_ptr<SpareFiles> make_spare_files(const platform::FileSystem& fs) {
  return std::make_shared<SpareFiles>(fs);
}

void remember_read(KeptAside& kept, const std::filesystem::path& file, std::string_view text) { kept.saw(file, text); }

void remember_written(const WriterSeam& seam, const std::filesystem::path& file, std::string_view text) {
  seam.kept.saw(file, text);
  if (seam.wrote) seam.wrote(file, text);
}

void take_over_left(KeptAside& kept, const std::filesystem::path& folder, const KnownText& known) {
  kept.take_over_left(folder, known);
}

Result<Replaced> replace_seen_file_at(int directory, const std::filesystem::path& name,
                                      const std::filesystem::path& shown, std::string_view text,
                                      const std::optional<std::string>& seen, const WriterSeam& seam,
                                      const WriteOptions& options) {
  const platform::FileSystem& fs = seam.fs;
  // What the keeper found of this note since its last write is answered
  // with this one;
  // what ended processes left in this folder is taken over first.
  std::vector<std::filesystem::path> surfaced = seam.kept.take_copies(shown);
  seam.kept.take_over_left(directory, shown.parent_path());
  auto entry_mode = mode_of_entry(directory, name, shown, fs);
  if (!entry_mode) return std::unexpected(std::move(entry_mode.error()));
  const std::optional<mode_t> mode = *entry_mode;
  const std::string final_name = name.filename().native();
  // Staged once, under a kept file's hidden name that tells a later process
  // it was never put in place; its data reaches stable storage beside the
  // caller's other syncs (in a spare, before any entry names it, so that
  // its sync writes the file alone), and the folder is flushed once, after.
  StagedReplacement* early = options.early;
  const bool taken = early && early->stages(directory, name, text, mode);
  Result<void> flushed;
  Result<StagedFile> staged;
  if (taken) {
    std::tie(*staged, flushed) = early->take();
  } else {
    UniqueFd spare = seam.spares && seam.threads ? seam.spares->take(directory, *seam.threads) : UniqueFd();
    staged = stage_at(directory, final_name, text, mode, std::move(spare), fs);
  }
  if (!staged) return std::unexpected(std::move(staged.error()));
  security::SideSyncs own;
  security::SideSyncs& flushes = options.syncs ? *options.syncs : own;
  if (!taken) flushes.add([fd = staged->fd.get(), &fs] { return flush_staged(fd, fs); });
  if (auto waited = flushes.wait(); flushed && !waited) flushed = std::move(waited);
  if (flushed && !name_staged(directory, *staged, final_name, fs)) {
    // A spare /proc would not name after all: the text is staged as
    // without one, and synced here.
    staged = stage_at(directory, final_name, text, mode, {}, fs);
    if (!staged) return std::unexpected(std::move(staged.error()));
    flushed = flush_staged(staged->fd.get(), fs);
  }
  Placing placing{.directory = directory,
                  .name = name,
                  .shown = shown,
                  .text = text,
                  .seam = seam,
                  .syncs = options.syncs,
                  .final_name = final_name,
                  .temp = staged->name,
                  .mark = staged->mark,
                  .named = staged->named,
                  .known = false,
                  .ours = {},
                  .surfaced = std::move(surfaced),
                  .hold = options.hold};
  placing.known = fs.fstat(staged->fd.get(), &placing.ours) == 0;
  staged->fd.reset();
  if (!flushed) {
    placing.drop_temp();
    return std::unexpected(std::move(flushed.error()));
  }

  if (!seen) return put_at_free_name(placing);

  // The file is compared before the text becomes visible, so a text the
  // compare rejects is never shown at the path.
  std::optional<Displaced> compared = open_compared(directory, name, *seen, fs);
  if (!compared) {
    placing.drop_temp();
    return placing.replaced(false);
  }
  if (auto exchanged = exchange_in(placing, *seen, *compared)) return std::move(*exchanged);
  if (placing.known && !makes_links(directory, placing.temp, final_name, placing.mark, placing.ours, fs)) {
    return rename_over_compared(placing, *seen, std::move(*compared));
  }
  return link_in_after_moving_aside(placing, *seen, std::move(*compared));
}

Result<Replaced> remove_seen_file_at(int directory, const std::filesystem::path& name,
                                     const std::filesystem::path& shown, const std::string& seen,
                                     const WriterSeam& seam) {
  const platform::FileSystem& fs = seam.fs;
  std::vector<std::filesystem::path> surfaced = seam.kept.take_copies(shown);
  seam.kept.take_over_left(directory, shown.parent_path());
  const auto removed = [&](bool gone, std::optional<std::filesystem::path> copy = std::nullopt) {
    Replaced answer{.written = gone, .kept_copies = std::move(surfaced)};
    if (copy) answer.kept_copies.push_back(std::move(*copy));
    return answer;
  };
  bool missing = false;
  std::optional<Displaced> compared = open_compared(directory, name, seen, fs, &missing);
  if (!compared) return removed(missing);
  Displaced& displaced = *compared;
  // The note's name is moved to a hidden one, never unlinked: whatever
  // holds the name at that moment moves, so another program's file that
  // took it since the compare is found there and put back. Ours is then
  // settled as a replaced file is. The name's mark is what it held, so
  // that a process that ends here leaves a file the next one removes.
  const std::string aside = kept_file_name(name.filename().native(), kept_mark(seen));
  if (rename_to_own(fs, directory, name.native(), aside) != 0) {
    const int error = errno;
    displaced.release(fs);
    // Deleted by another program since it was compared: that stands.
    if (error == ENOENT) return removed(true);
    // Refused, the name as it was: no caller may take that for another
    // program's save and move or copy the file on its own.
    return std::unexpected(Error::file_write("failed to move " + display_path(shown) + " aside: " +
                                             os_error_message(error)));
  }
  struct stat now {};
  if (fs.fstatat(directory, aside.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
    displaced.release(fs);
    return removed(false);
  }
  if (!same_file(now, displaced.status)) {
    displaced.release(fs);
    return removed(false, put_back_or_keep(directory, aside, name, shown, seam,
                                           "Another program saved a note's file as it was removed"));
  }
  auto copy = settle_displaced(directory, aside, shown, seen, std::move(displaced), seam);
  flush_directory(directory, shown, nullptr, fs);
  return removed(true, std::move(copy));
}

Result<MovedAway> move_seen_file_at(int directory, const std::filesystem::path& name,
                                    const std::filesystem::path& shown, const std::string& seen, int into,
                                    const std::filesystem::path& into_shown, const WriterSeam& seam) {
  const platform::FileSystem& fs = seam.fs;
  std::vector<std::filesystem::path> surfaced = seam.kept.take_copies(shown);
  seam.kept.take_over_left(directory, shown.parent_path());
  const auto answer = [&](bool gone, std::optional<std::filesystem::path> moved = std::nullopt) {
    return MovedAway{.removal = {.written = gone, .kept_copies = std::move(surfaced)}, .moved_to = std::move(moved)};
  };
  const auto flush_both = [&] {
    flush_directory(into, into_shown, nullptr, fs);
    flush_directory(directory, shown, nullptr, fs);
  };
  bool missing = false;
  std::optional<Displaced> compared = open_compared(directory, name, seen, fs, &missing);
  if (!compared) return answer(missing);
  Displaced& displaced = *compared;
  // One rename and no hidden name on the way: a process that ends at any
  // step leaves the file at the note's name or in `into`, never under a
  // name a later start would free. Where the file system renames only
  // plainly, the file is linked there (a link never replaces), and the
  // note's name is then moved to a hidden name of ours, never unlinked:
  // another program's file that took it meanwhile goes back.
  enum class Placed { moved, taken, theirs, failed };
  const std::string file_name = name.filename().native();
  int failure = 0;
  bool ours_kept = false;
  const auto place = [&](const std::string& to) {
    if (fs.renameat2(directory, name.c_str(), into, to.c_str(), RENAME_NOREPLACE) == 0) return Placed::moved;
    failure = errno;
    if (failure == EEXIST) return Placed::taken;
    if (failure != EINVAL && failure != ENOSYS) return Placed::failed;
    if (fs.linkat(directory, name.c_str(), into, to.c_str(), 0) != 0) {
      failure = errno;
      if (failure == EEXIST) return Placed::taken;
      if (!links_unsupported(failure)) return Placed::failed;
      // Neither: a plain rename onto a name just checked free.
      struct stat taken {};
      if (fs.fstatat(into, to.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) return Placed::taken;
      if (errno != ENOENT || fs.renameat2(directory, name.c_str(), into, to.c_str(), 0) != 0) {
        failure = errno;
        return Placed::failed;
      }
      return Placed::moved;
    }
    struct stat linked {};
    if (fs.fstatat(into, to.c_str(), &linked, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(linked, displaced.status)) {
      // Another program's file held the name as it was linked: it stays.
      (void)unlink_if_still(fs, into, to, linked);
      return Placed::theirs;
    }
    const std::string aside = kept_file_name(file_name, kept_mark(seen));
    if (rename_to_own(fs, directory, name.native(), aside) != 0) return Placed::moved;
    struct stat now {};
    if (fs.fstatat(directory, aside.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return Placed::moved;
    if (same_file(now, displaced.status)) {
      (void)unlink_if_still(fs, directory, aside, now);
      return Placed::moved;
    }
    if (auto copy = put_back_or_keep(directory, aside, name, shown, seam,
                                     "Another program saved a note's file as it was moved away")) {
      surfaced.push_back(std::move(*copy));
    }
    ours_kept = true;
    return Placed::theirs;
  };
  std::string to;
  for (std::size_t n = 1;; ++n) {
    if (n > notes_folder::max_file_number) {
      displaced.release(fs);
      return std::unexpected(
          Error::file_write("no free name for " + display_path(shown) + " in " + display_path(into_shown)));
    }
    to = n == 1 ? file_name : notes_folder::numbered_file_name(file_name, n);
    const Placed placed = place(to);
    if (placed == Placed::moved) break;
    if (placed == Placed::taken) continue;
    displaced.release(fs);
    if (placed == Placed::theirs) {
      flush_both();
      return answer(false, ours_kept ? std::optional(into_shown / to) : std::nullopt);
    }
    // Deleted by another program since it was compared: that stands.
    struct stat left {};
    if (failure == ENOENT && fs.fstatat(directory, name.c_str(), &left, AT_SYMLINK_NOFOLLOW) != 0 &&
        errno == ENOENT) {
      return answer(true);
    }
    return std::unexpected(Error::file_write("failed to move " + display_path(shown) + " to " +
                                             display_path(into_shown) + ": " + os_error_message(failure)));
  }
  const std::filesystem::path moved = into_shown / to;
  struct stat now {};
  const bool ours = fs.fstatat(into, to.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && same_file(now, displaced.status);
  // A lease unbroken since the compare: no one opened it for writing since.
  const bool as_read = ours && (displaced.unbroken(fs) || holds_text(displaced.file.get(), seen, fs));
  displaced.release(fs);
  if (!as_read) {
    // Another program's save, made since the compare: back at the note's
    // name, where that program left it.
    const bool back = move_onto_free(fs, into, to, directory, name.native()) == 0;
    flush_both();
    if (back) return answer(false);
    spdlog::warn("Another program saved a note's file as it was moved away; its text is kept at {} path={}",
                 display_path(moved), display_path(shown));
    return answer(false, moved);
  }
  flush_both();
  return answer(true, moved);
}

namespace {

std::filesystem::path parent_of(const std::filesystem::path& target) {
  return target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
}

// The folder of `target`, opened through the seam only to name files in;
// the system's error where it cannot be.
std::expected<UniqueFd, int> open_parent(const std::filesystem::path& target, const platform::FileSystem& fs) {
  UniqueFd directory(fs.openat(AT_FDCWD, parent_of(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!directory.is_open()) return std::unexpected(errno);
  return directory;
}

}  // namespace

Result<Replaced> replace_seen_file(const std::filesystem::path& target, std::string_view text,
                                   const std::optional<std::string>& seen, const WriterSeam& seam) {
  if (!target.has_filename()) return std::unexpected(Error::security("path has no parent"));
  auto directory = open_parent(target, seam.fs);
  if (!directory) return std::unexpected(Error::file_write("create temp file: " + os_error_message(directory.error())));
  return replace_seen_file_at(directory->get(), target.filename(), target, text, seen, seam);
}

Result<Replaced> remove_seen_file(const std::filesystem::path& target, const std::string& seen,
                                  const WriterSeam& seam) {
  if (!target.has_filename()) return std::unexpected(Error::security("path has no parent"));
  auto directory = open_parent(target, seam.fs);
  if (!directory) {
    if (directory.error() == ENOENT) return Replaced{.written = true, .kept_copies = {}};
    return std::unexpected(
        Error::io("open " + display_path(parent_of(target)) + ": " + os_error_message(directory.error())));
  }
  return remove_seen_file_at(directory->get(), target.filename(), target, seen, seam);
}

Result<MovedAway> move_seen_file(const std::filesystem::path& target, const std::string& seen, int into,
                                 const std::filesystem::path& into_shown, const WriterSeam& seam) {
  if (!target.has_filename()) return std::unexpected(Error::security("path has no parent"));
  auto directory = open_parent(target, seam.fs);
  if (!directory) {
    if (directory.error() == ENOENT) return MovedAway{.removal = {.written = true, .kept_copies = {}}, .moved_to = {}};
    return std::unexpected(
        Error::io("open " + display_path(parent_of(target)) + ": " + os_error_message(directory.error())));
  }
  return move_seen_file_at(directory->get(), target.filename(), target, seen, into, into_shown, seam);
}

Result<void> write_over_seen(const std::filesystem::path& path, std::string_view text,
                             const std::optional<std::string>& seen, const WriterSeam& seam) {
  auto put = replace_seen_file(path, text, seen, seam);
  if (!put) return std::unexpected(std::move(put.error()));
  if (!put->written) return std::unexpected(Error::file_write(display_path(path) + ": changed by another program"));
  return {};
}

}  // namespace mw::file_note
