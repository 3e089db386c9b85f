#pragma once

// The one writer of a note file's bytes and name. Every write over a note's
// file and every removal of one, from every front end and operation (a
// save, plain or versioned, a restore, a resolution, the delete's strip,
// the id fix, the cloud's texts and deletions), comes to
// replace_seen_file_at or remove_seen_file_at, and they keep these promises
// on every file system (with or without leases, exchange, no-replace
// renames or unnamed files) and across any end of the process:
//  1. The file is compared with what the writer read (`seen`) before the
//     new text becomes visible: a text the compare rejects is never shown
//     at the path, and nothing is swapped back.
//  2. A name is never taken from another program's file: the text goes in
//     by an exchange, or where the file system cannot exchange by moving
//     the old name aside and linking the text in (a link never replaces).
//     Another program's file met on the way is put back or kept beside the
//     note as a conflict copy, and answered. A write refused leaves every
//     name as it found it: what it moved aside goes back to its name (a
//     rename onto the name checked free) or is kept beside the note as a
//     copy, never freed. Where the file system makes no links either
//     (exFAT, FAT), the text is renamed over the name right after a check
//     that it still holds the compared file, the replaced text being in the
//     caller's history already; a rename save between that check and the
//     rename is lost, and what a program writes into the replaced file is
//     watched for only while this process runs.
//  3. The displaced file is freed only while it holds what the writer read
//     (which the caller's history keeps), and only once it is known that
//     no one can still write into it: a read lease unbroken across the
//     removal of its last name, a while after it was displaced (so that
//     whoever reached it through the note's name has broken the lease by
//     then), or, without leases, a process table that sees every process
//     that could write it. On FUSE and network file systems neither tells.
//     Else it is kept, named (one per note; earlier ones are merged into
//     it), and one that is not what the writer read becomes a conflict
//     copy, answered or said. None is swept, and the next process of the
//     notebook takes over what an ended one kept.
//  4. A lease's break never ends the process (platform::FileSystem).
//  5. Every system call goes through `seam.fs`, so a test can act, answer
//     as a file system that lacks a call would, or end the process, between
//     any two.
// The versions of the texts it replaces are the caller's.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error/error.hpp"
#include "core/platform/clock.hpp"
#include "core/platform/file_system.hpp"
#include "core/security/side_syncs.hpp"

namespace mw::file_note {

class HeldReplaced;
class KeptAside;
class SpareFiles;
class StagedReplacement;

// Where the writer reaches the file system, keeps the files it cannot free
// yet, closes what it freed (`threads`; none: inline) and finds a folder's
// unnamed spare file to stage a text in (`spares`; none: a new file).
// `wrote` records, for a later process, that `text` is what this writer
// put in the note file `file` (remember_written); `written_hash` answers
// the content hash of the text last so recorded for a note, by note id and
// the note's version it was written at (none: not recorded at that
// version). Both none: nothing outlives the process.
struct WriterSeam {
  const platform::FileSystem& fs = platform::system_file_system();
  KeptAside& kept;
  security::SyncThreads* threads = nullptr;
  SpareFiles* spares = nullptr;
  std::function<std::optional<std::string>(std::string_view note_id, std::int64_t version)> written_hash = {};
  std::function<void(const std::filesystem::path& file, std::string_view text)> wrote = {};
};

// How one write runs beside its caller's work.
struct WriteOptions {
  // The staged text's flush runs beside the tasks the caller added here
  // (all done before the text is put in place), and the folder's flush
  // after it is started here, for the caller to wait for before it answers.
  // None: both are done within the call.
  security::SideSyncs* syncs = nullptr;
  // What stage_replacement staged for this folder, entry and text, taken
  // once its flush is done; anything else is staged anew.
  StagedReplacement* early = nullptr;
  // Where the write's text went in beside the file it replaces (an
  // exchange, or a link after the move aside), that file stays under its
  // hidden name, held here, instead of going to the keeper: the caller's
  // own work that goes with the write (a commit) then either lets it go or
  // puts it back. None: it goes to the keeper at once.
  HeldReplaced* hold = nullptr;
};

// What a write did: whether the text is at the path, and the conflict
// copies another program's texts were kept in (this write's, and those the
// keeper made of this note's file since its last answer), for the answer
// to name.
struct Replaced {
  bool written = false;
  std::vector<std::filesystem::path> kept_copies;
};

// The file a write replaced, held under its hidden name until the caller
// knows whether the write stands. Let go (or dropped), it is settled as a
// replaced file is. Put back, it takes the note's name again by renames
// alone, no new file being made (a full disk allows that), and only while
// the name still holds the write's own file: the write's text is then moved
// to a hidden name of the writer's, marked as a text never put in place,
// and the held file renamed onto the freed name. Another program's file
// found at the name stays there, and the held text is kept beside the note
// as a copy. A process that ends while a file is held, or between those
// renames, leaves both under names the next start's take_over_left settles:
// the held file goes back to a name left free, the write's text is freed.
class HeldReplaced {
 public:
  HeldReplaced() noexcept;
  HeldReplaced(HeldReplaced&& other) noexcept;
  HeldReplaced& operator=(HeldReplaced&&) = delete;
  HeldReplaced(const HeldReplaced&) = delete;
  HeldReplaced& operator=(const HeldReplaced&) = delete;
  ~HeldReplaced();

  [[nodiscard]] bool holds() const noexcept { return held_ != nullptr; }
  // The write stands: the held file goes to the keeper.
  void let_go();
  // The write is refused after all. `written` answers whether the held
  // text is at the note's name again; false where another program's file
  // holds the name, which stays, the held text then among `kept_copies`.
  // Fails with FileWrite "failed to move {path} aside: {error}" where the
  // write's file cannot be moved from the name, or "failed to move {path}
  // back: {error}" where the held one cannot be moved onto it (the name as
  // it was in both, the held file let go); nothing is held after.
  [[nodiscard]] Result<Replaced> put_back();

  struct Held;
  // For the writer: what it holds from now on.
  void hold(std::unique_ptr<Held> held);

 private:
  std::unique_ptr<Held> held_;
};

// Puts `text` at the entry `name` of the open folder `directory` (an O_PATH
// descriptor will do; never looked up by path again) while the file there
// holds `seen` (none: while nothing is there); `shown` is the path messages
// and conflict copies are named after. `written` is false where it did not
// (left as it is). Keeps the file's permission bits; refuses a symbolic
// link (Security "path is a symbolic link: {path}") and a folder. Fails with
// FileWrite "create temp file: {error}", "set temp file mode {octal}:
// {error}", "write to temp file: {error}", "sync temp file: {error}" or
// "atomic rename to {path}: {error}", the file as it was.
[[nodiscard]] Result<Replaced> replace_seen_file_at(int directory, const std::filesystem::path& name,
                                                    const std::filesystem::path& shown, std::string_view text,
                                                    const std::optional<std::string>& seen, const WriterSeam& seam,
                                                    const WriteOptions& options = {});

// Removes the entry `name` of `directory` while it holds `seen`: the name is
// moved to a hidden one, never unlinked; another program's file found to
// have taken it since the compare is put back (or kept beside the note);
// ours is then kept until it can be freed, as a replaced file is. `written`
// answers whether the file is gone (also where nothing was there); false
// where it holds another text, or another program's file took the name,
// which then stay as they are. A move the file system refuses fails with
// FileWrite "failed to move {path} aside: {error}", the name as it was.
[[nodiscard]] Result<Replaced> remove_seen_file_at(int directory, const std::filesystem::path& name,
                                                   const std::filesystem::path& shown, const std::string& seen,
                                                   const WriterSeam& seam);

// What move_seen_file_at did: `removal` as remove_seen_file_at answers it,
// and where the file went when it was moved.
struct MovedAway {
  Replaced removal;
  std::optional<std::filesystem::path> moved_to;
};

// remove_seen_file_at for a file whose text must stay where the user finds
// it: while the entry `name` of `directory` holds `seen`, it is moved into
// the folder open as `into` (`into_shown` its path) under its own name, else
// the first numbered one free (notes_folder::numbered_file_name), never
// over a file there, instead of being freed. Another program's file that
// took the name since the compare, and ours written into since, go back to
// the name while it is free (`removal.written` false, nothing moved). Fails
// with FileWrite "failed to move {path} to {folder}: {error}" or "no free
// name for {path} in {folder}", the name as it was.
[[nodiscard]] Result<MovedAway> move_seen_file_at(int directory, const std::filesystem::path& name,
                                                  const std::filesystem::path& shown, const std::string& seen,
                                                  int into, const std::filesystem::path& into_shown,
                                                  const WriterSeam& seam);

// ---- for writers without a notebook, by path ----

// The process's own keeper, and the seam of the machine's file system with
// it, for writers without a notebook's.
[[nodiscard]] KeptAside& process_kept_aside();
[[nodiscard]] const WriterSeam& process_writer_seam();

// replace_seen_file_at for the file at `target`, its folder opened through
// the seam.
[[nodiscard]] Result<Replaced> replace_seen_file(const std::filesystem::path& target, std::string_view text,
                                                 const std::optional<std::string>& seen,
                                                 const WriterSeam& seam = process_writer_seam());
// remove_seen_file_at for the file at `target`; a folder that is not there
// holds nothing to remove.
[[nodiscard]] Result<Replaced> remove_seen_file(const std::filesystem::path& target, const std::string& seen,
                                                const WriterSeam& seam = process_writer_seam());
// move_seen_file_at for the file at `target`, into the folder open as
// `into`; a folder that is not there holds nothing to move.
[[nodiscard]] Result<MovedAway> move_seen_file(const std::filesystem::path& target, const std::string& seen, int into,
                                               const std::filesystem::path& into_shown,
                                               const WriterSeam& seam = process_writer_seam());
// replace_seen_file for a writer with nothing to answer but success:
// FileWrite "{path}: changed by another program" where the file no longer
// held `seen` (none: where something is there now), left as it is.
[[nodiscard]] Result<void> write_over_seen(const std::filesystem::path& path, std::string_view text,
                                           const std::optional<std::string>& seen,
                                           const WriterSeam& seam = process_writer_seam());

// ---- a save's text staged early ----

// A save's new text staged before the save's other work, its flush started
// at once, so that the work up to the exchange runs beside that flush; one
// never taken by replace_seen_file_at leaves nothing behind.
struct StagedDrop {
  void operator()(StagedReplacement* staged) const noexcept;
};
using Staged = std::unique_ptr<StagedReplacement, StagedDrop>;
// `text` staged for a later replace_seen_file_at of the entry `name` of
// `directory`; none where it cannot be staged now (the write then stages
// it itself, and says why it cannot). Takes the folder's spare, and has
// the next made once the flush is handed over.
[[nodiscard]] Staged stage_replacement(int directory, const std::filesystem::path& name,
                                       const std::filesystem::path& shown, std::string_view text,
                                       const WriterSeam& seam);

// ---- a notebook's own ----

// Remembers `text` as what the notebook last read from the note file
// `file`: a later removal of it compares with that, not with a read of its
// own (the writer remembers what it writes itself).
void remember_read(KeptAside& kept, const std::filesystem::path& file, std::string_view text);
// Remembers `text` as what this writer last put in the note file `file`,
// in the keeper and through `seam.wrote` for a later process. Every write
// of a note's text calls it once the text is at the name: the writer's own,
// and a note's first file made beside it (which no compare precedes).
void remember_written(const WriterSeam& seam, const std::filesystem::path& file, std::string_view text);

// A notebook's keeper and spare files, over `fs`; `clock` times how long a
// kept file has been kept.
[[nodiscard]] std::shared_ptr<KeptAside> make_kept_aside(const platform::FileSystem& fs, const platform::Clock& clock);
[[nodiscard]] std::shared_ptr<SpareFiles> make_spare_files(const platform::FileSystem& fs);

// Whether `text`, found in a file an ended process kept beside the note file
// `note_file`, is kept elsewhere (in the note's history): the file is then
// removed once no one holds it, instead of becoming a copy.
using KnownText = std::function<bool(const std::filesystem::path& note_file, std::string_view text)>;
// What ended processes kept in the folder `folder`, taken over by `kept`
// (once per folder); see KeptAside::take_over_left. A folder that cannot be
// opened is passed over.
void take_over_left(KeptAside& kept, const std::filesystem::path& folder, const KnownText& known);

}  // namespace mw::file_note
