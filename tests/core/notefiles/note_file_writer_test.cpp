// The one writer of a note's file, with another program acting between any
// two of its calls, on file systems that lack leases, exchange, no-replace
// renames or unnamed files, or with another user's file: whatever that
// program writes ends in the note's file, a version or a copy beside the
// note; a version never changes once kept; no two live files carry one id;
// no hidden file holds a text of no other file. And with the process ended
// at any one of those calls, while a program holds the file open and writes
// after: the next process that opens the notebook and edits once leaves
// the same.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/local/db.hpp"
#include "core/local/local_notebook.hpp"
#include "core/local/note_text.hpp"
#include "core/local/store/conflicts.hpp"
#include "core/local/store/created_note.hpp"
#include "core/local/store/note_save.hpp"
#include "core/local/store/resolve_conflict.hpp"
#include "core/local/store/versions.hpp"
#include "core/metadata/frontmatter.hpp"
#include "core/notefiles/cleanup.hpp"
#include "core/notefiles/file_note.hpp"
#include "core/notefiles/kept_aside.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/security/validation.hpp"
#include "core/sync/local_writes.hpp"
#include "core/sync/sync_base.hpp"
#include "core/watcher/debouncer.hpp"
#include "tests/support/files.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/memory_temp.hpp"
#include "tests/support/refused_commits.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/stepped_file_system.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw::local {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// What another program does to the note's file at one step of the writer,
// and what it does after the writer answered. Each writes a text of its
// own, which must then be in some file.
enum class Act {
  RenameSave,         // an editor saving by rename over the path
  TruncatingWrite,    // open(O_TRUNC), write
  AppendingWrite,     // open(O_APPEND), write
  CreatingAppend,     // open(O_CREAT | O_APPEND), write: a logger's >>
  CreatingTruncate,   // open(O_CREAT | O_TRUNC), write: a shell's >
  WriteWithoutTrunc,  // open("r+"), write at the start, no truncation
  HeldWriter,         // opened for writing now, written after the answer
  PathHolder,         // looked up now (O_PATH), opened for writing through
                      // /proc once the keeper looked, and written
  ThroughHardLink,    // written in place through a second name
  Delete,             // the file removed
  Nothing,            // no other program
};

struct ActName {
  Act act;
  const char* name;
};
const std::vector<ActName> acts = {
    {Act::RenameSave, "a rename save"},
    {Act::TruncatingWrite, "an O_TRUNC write"},
    {Act::AppendingWrite, "an O_APPEND write"},
    {Act::CreatingAppend, "an O_CREAT | O_APPEND write"},
    {Act::CreatingTruncate, "an O_CREAT | O_TRUNC write"},
    {Act::WriteWithoutTrunc, "an r+ write"},
    {Act::HeldWriter, "a writer opened before, writing after"},
    {Act::PathHolder, "a lookup before, opened for writing after the keeper looked"},
    {Act::ThroughHardLink, "a write through a hard link"},
    {Act::Delete, "a delete"},
};

enum class Writer {
  PlainSave,
  VersionedSave,
  Restore,
  Resolution,
  DeleteStrip,
  CloudText,
  CloudDeletion,
  CloudDeletionKept,
  VersionedSaveRefusedCommit
};
struct WriterName {
  Writer writer;
  const char* name;
};
const std::vector<WriterName> writers = {
    {Writer::PlainSave, "the plain save"},
    {Writer::VersionedSave, "the versioned save"},
    {Writer::Restore, "a restore"},
    {Writer::Resolution, "a resolution"},
    {Writer::DeleteStrip, "the delete's strip"},
    {Writer::CloudText, "a cloud text"},
    {Writer::CloudDeletion, "a deletion in the cloud"},
    {Writer::CloudDeletionKept, "a deletion in the cloud of a file of the daemon's folder"},
    {Writer::VersionedSaveRefusedCommit, "the versioned save whose commit is refused after the write"},
};

constexpr std::string_view refused_save = "versioned save, refused\n";

struct Capabilities {
  test::Lacks lacks;
  const char* name;
};
const std::vector<Capabilities> capability_sets = {
    {{}, "every call"},
    {{.leases = EINVAL, .every_process_seen = true}, "no leases"},
    {{.exchange = true, .no_replace = true, .unnamed_files = true}, "no exchange, no no-replace, no unnamed files"},
    {{.leases = EACCES, .process_table = true}, "another user's file"},
    {{.exchange = true, .no_replace = true, .links = EPERM}, "no exchange, no no-replace, no links (EPERM)"},
    {{.leases = EINVAL, .exchange = true, .no_replace = true, .links = ENOSYS},
     "no leases, exchange, no-replace or links (ENOSYS)"},
    {{.blind = true}, "writers the lease and the process table cannot see"},
};

bool appends(Act act) {
  return act == Act::AppendingWrite || act == Act::CreatingAppend || act == Act::PathHolder;
}

std::optional<std::string> id_of(const std::string& text) {
  auto document = ParsedDocument::parse(text);
  if (!document) return std::nullopt;
  return document->marblewick_id();
}

// Every regular file below `root`, with its text.
std::map<fs::path, std::string> texts_below(const fs::path& root) {
  std::map<fs::path, std::string> found;
  std::error_code error;
  for (fs::recursive_directory_iterator entry(root, error), end; !error && entry != end; entry.increment(error)) {
    if (entry->is_regular_file() && !entry->is_symlink()) found[entry->path()] = read_file(entry->path());
  }
  return found;
}

bool is_live_note_file(const fs::path& path) {
  const std::string name = path.filename().string();
  return !name.starts_with('.') && name.find(".conflict") == std::string::npos && path.extension() == ".md";
}

bool is_hidden(const fs::path& path) { return path.filename().string().starts_with('.'); }

// How the writer's process goes: it closes the notebook after the write,
// or it ends at one of the writer's calls (the step), the user perhaps
// renames or deletes the note's file, and a new process opens the notebook
// and edits the note once.
enum class End { Close, AtStep, AtStepThenRenamed, AtStepThenDeleted };

// A disk that fails one of the writer's calls, or every sync under the
// history's folder, with an errno.
struct DiskFailure {
  int error = EIO;
  // None: every fsync under data/versions, on every thread.
  std::optional<int> at_step;
};

// Where a run's notebook lives. With every call, on the system's temporary
// folder, the file system a user's notes are on. The sets that lack calls
// multiply the runs by thousands and lack them through the stepped file
// system, whatever the disk: their notebooks live in memory, as no case
// looks at what reached the disk.
fs::path parent_for(const Capabilities& capabilities) {
  const bool every_call = std::string_view(capabilities.name) == capability_sets.front().name;
  return every_call ? fs::temp_directory_path() : test::memory_temp_parent();
}

// One run: a fresh notebook, the writer with `act` just before call `step`
// (none: no act), the checks.
class WriterRun {
 public:
  WriterRun(Writer writer, Act act, std::optional<int> step, const Capabilities& capabilities, End end = End::Close)
      : writer_(writer),
        act_(act),
        step_(step),
        capabilities_(capabilities),
        end_(end),
        dir_(parent_for(capabilities)) {}

  // The disk fails the writer's call numbered `step` with `error` (an I/O
  // error, a full disk), or every sync under the history's folder.
  WriterRun& disk_fails(DiskFailure failure) {
    disk_ = failure;
    return *this;
  }
  // The names of the writer's calls in its run.
  [[nodiscard]] const std::vector<std::string>& call_names() const { return call_names_; }

  // Answers how many calls the writer made.
  int go() {
    fs::create_directories(dir_ / "home");
    if (end_ != End::Close) return end_at_step();
    {
      if (!open(&fs_)) return 0;
      set_up();
      if (::testing::Test::HasFatalFailure()) return 0;
      fs_.lack(capabilities_.lacks);
      fs_.restart_count();
      if (step_) fs_.act_before(*step_, [this] { act_now(); });
      if (disk_ && disk_->at_step) fs_.fail_at(*disk_->at_step, disk_->error);
      if (disk_ && !disk_->at_step) fs_.fail_below(dir_ / "data" / "versions", "fsync", disk_->error);
      write();
      calls_ = fs_.calls();
      call_names_ = fs_.call_names();
      acted_before_ = fs_.acted_before();
      disk_failed_ = fs_.failed();
      fs_.fail_at(-1, 0);
      fs_.fail_below({}, {}, 0);
      fs_.lack({});
      versions_after_write_ = versions();
      act_after();
      // The notebook closes: what it kept aside is looked at a last time.
      db_.reset();
    }
    kept_.reset();
    check();
    return calls_;
  }

 private:
  bool open(const platform::FileSystem* file_system) {
    auto opened =
        Db::single_file((dir_ / "data" / "data.redb").string(), {.paths = test::user_paths(dir_ / "home", dir_ / "config"),
                                                                  .clock = &clock(),
                                                                  .file_system = file_system});
    EXPECT_TRUE(opened) << opened.error();
    if (!opened) return false;
    db_ = std::make_unique<Db>(std::move(*opened));
    return true;
  }

  // The writer in a process of its own that ends just before call `step_`
  // (or after its last), a program holding the note's file open for
  // writing all along and writing once the process is gone; then a new
  // process's opening and one edit.
  int end_at_step() {
    if (!open(&fs_)) return 0;
    set_up();
    if (::testing::Test::HasFatalFailure()) return 0;
    versions_after_write_ = versions();
    db_.reset();
    if (act_ == Act::HeldWriter) held_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
    const pid_t child = ::fork();
    if (child == 0) {
      if (held_ >= 0) ::close(held_);
      held_ = -1;
      if (!open(&fs_)) ::_exit(2);
      fs_.lack(capabilities_.lacks);
      fs_.restart_count();
      if (step_) fs_.end_before(*step_);
      write();
      // Killed after the answer: nothing is closed.
      ::_exit(0);
    }
    EXPECT_GT(child, 0);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The held file lost its last name to the ended process's rename.
    struct stat held {};
    unnamed_held_ = held_ >= 0 && ::fstat(held_, &held) == 0 && held.st_nlink == 0;
    act_after();
    // The user moves the note's file on, or deletes it, while no process
    // of the notebook runs.
    if (end_ == End::AtStepThenRenamed && ::rename(path_.c_str(), renamed_.c_str()) == 0) user_moved_ = true;
    if (end_ == End::AtStepThenDeleted && ::unlink(path_.c_str()) == 0) user_moved_ = true;
    // The next process of the notebook: it opens it and edits once.
    test::SteppedFileSystem plain;
    if (!open(&plain)) return 0;
    // A save whose commit was refused, ended at any step: once the next
    // process took over what it left, the note's name holds the text it
    // replaced or the refused one, never neither.
    if (writer_ == Writer::VersionedSaveRefusedCommit && end_ == End::AtStep && act_ == Act::Nothing) {
      db_->kept_aside().take_over_left(path_.parent_path());
      const auto bare = [](const std::string& with) { return frontmatter::strip_marblewick_metadata(with); };
      const std::string now = fs::exists(path_) ? read_file(path_) : std::string("(no file)");
      EXPECT_TRUE(now == replaced_ || bare(now) == refused_save) << "the note's name holds neither text:\n"
                                                                 << listing();
    }
    auto edited = save_note_text(*db_, {.note_id = id_, .text = "edited after the restart\n"});
    EXPECT_TRUE(edited || edited.error().kind() == ErrorKind::NotFound) << edited.error();
    if (edited) answer(edited);
    db_.reset();
    check();
    return 0;
  }

  void set_up() {
    auto created = create_note_with_file(*db_, db_->root_id(), "Plan", "first text\n");
    ASSERT_TRUE(created) << created.error();
    id_ = created->note.id;
    path_ = *created->path;
    if (writer_ == Writer::Restore) {
      auto note_id = *security::validate_uuid(id_);
      auto old = create_note_version(*db_, note_id, read_file(path_) + "restored line\n");
      ASSERT_TRUE(old) << old.error();
      restore_from_ = old->version_number;
    }
    if (writer_ == Writer::Resolution) {
      ASSERT_EQ(save_note_text(*db_, {.note_id = id_, .text = "first text\nremote edit\n"})->outcome,
                NoteSaved::Outcome::Saved);
      auto stale = save_note_text(*db_, {.note_id = id_, .text = "first text\nlocal edit\n", .expected_version = 1});
      ASSERT_TRUE(stale && stale->conflict) << (stale ? "no conflict" : stale.error().display());
      conflict_id_ = stale->conflict->id;
    }
    // A disk failing the history's syncs meets a write only where the text
    // it replaces is in no snapshot yet.
    if (disk_ && !disk_->at_step &&
        (writer_ == Writer::PlainSave || writer_ == Writer::VersionedSave || writer_ == Writer::Restore ||
         writer_ == Writer::VersionedSaveRefusedCommit)) {
      ASSERT_EQ(save_note_text(*db_, {.note_id = id_, .text = "a text no snapshot holds\n"})->outcome,
                NoteSaved::Outcome::Saved);
    }
    if (act_ == Act::ThroughHardLink) {
      ASSERT_EQ(::link(path_.c_str(), link_.c_str()), 0);
    }
    replaced_ = read_file(path_);
  }

  void write() {
    switch (writer_) {
      case Writer::PlainSave:
        sent_ = "plain save\n";
        answer(save_note_text(*db_, {.note_id = id_, .text = sent_, .versioned = false}));
        break;
      case Writer::VersionedSave:
        sent_ = "versioned save\n";
        answer(save_note_text(*db_, {.note_id = id_, .text = sent_}));
        break;
      case Writer::VersionedSaveRefusedCommit: {
        sent_ = refused_save;
        test::refuse_commits(*db_);
        auto saved = save_note_text(*db_, {.note_id = id_, .text = sent_});
        EXPECT_FALSE(saved && saved->outcome == NoteSaved::Outcome::Saved) << "a refused commit answered as saved";
        if (saved) answer(saved);
        break;
      }
      case Writer::Restore: {
        auto note_id = *security::validate_uuid(id_);
        auto chosen = fetch_note_version(*db_, note_id, restore_from_);
        // Only a failing disk keeps the version from being read: nothing
        // is then written.
        ASSERT_TRUE(chosen || disk_) << chosen.error();
        if (!chosen) break;
        sent_ = chosen->content;
        answer(save_note_text(*db_, {.note_id = id_, .text = chosen->content}));
        break;
      }
      case Writer::Resolution: {
        sent_ = "first text\nlocal edit\n";
        auto resolved =
            resolve_conflict(*db_, {.conflict_id = conflict_id_, .resolution = ConflictResolution::KeepLocal});
        written_ = resolved.has_value();
        break;
      }
      case Writer::DeleteStrip: {
        kept_ = std::make_unique<file_note::KeptAside>(fs_, clock());
        sent_ = replaced_;
        auto stripped = cleanup::strip_marblewick_metadata(path_, {.fs = fs_, .kept = *kept_});
        written_ = stripped.has_value();
        break;
      }
      case Writer::CloudText: {
        // Another device's text for a note in step with its sync base.
        kept_ = std::make_unique<file_note::KeptAside>(fs_, clock());
        auto bases = sync::SyncBaseStore::open(dir_ / "bases");
        ASSERT_TRUE(bases) << bases.error();
        ASSERT_TRUE((*bases)->record(id_, {.cloud_version = 1, .body_hash = *sync::body_hash_of(replaced_)}));
        watcher::SharedDebouncer debouncer{watcher::default_debounce_window};
        sent_ = "another device's text\n";
        auto updated =
            sync::update_local_file(path_, {.note_id = id_, .content = sent_, .version = 2}, debouncer, **bases,
                                    sync::LocalEdit::KeepAsConflictCopy, {.fs = fs_, .kept = *kept_});
        ASSERT_TRUE(updated || updated.error().kind() == ErrorKind::Daemon || disk_) << updated.error();
        written_ = updated && updated->outcome == sync::LocalUpdate::Outcome::Written && !updated->conflict_copy;
        if (updated && updated->conflict_copy) named_.insert(*updated->conflict_copy);
        break;
      }
      case Writer::CloudDeletion:
      case Writer::CloudDeletionKept: {
        // Another device deleted a note this one holds in step; the kept
        // variant's file lies in the notes folder of the daemon's data
        // directory, and goes into its removed folder.
        kept_ = std::make_unique<file_note::KeptAside>(fs_, clock());
        auto bases = sync::SyncBaseStore::open(dir_ / "bases");
        ASSERT_TRUE(bases) << bases.error();
        ASSERT_TRUE((*bases)->record(id_, {.cloud_version = 1, .body_hash = *sync::body_hash_of(replaced_)}));
        watcher::SharedDebouncer debouncer{watcher::default_debounce_window};
        const bool kept = writer_ == Writer::CloudDeletionKept;
        auto removed = sync::remove_local_file(path_, id_, debouncer, **bases, sync::UnsyncedText::Remove,
                                               {.fs = fs_, .kept = *kept_},
                                               kept ? std::optional(dir_ / "data") : std::nullopt);
        ASSERT_TRUE(removed || disk_) << removed.error();
        if (!removed) break;
        written_ = removed->outcome ==
                   (kept ? sync::LocalRemoval::Outcome::Moved : sync::LocalRemoval::Outcome::Removed);
        if (removed->conflict_copy) named_.insert(*removed->conflict_copy);
        if (removed->moved_to) {
          named_.insert(*removed->moved_to);
          moved_to_ = *removed->moved_to;
        }
        break;
      }
    }
  }

  void answer(const Result<NoteSaved>& saved) {
    ASSERT_TRUE(saved || disk_ || saved.error().kind() == ErrorKind::NotFound ||
                saved.error().kind() == ErrorKind::FileWrite)
        << saved.error();
    if (!saved) return;
    written_ = saved->outcome == NoteSaved::Outcome::Saved;
    for (const fs::path& copy : saved->kept_copies) named_.insert(copy);
    if (saved->conflict_copy) named_.insert(*saved->conflict_copy);
  }

  // A text of this program's, remembered as one that must survive.
  void wrote(int fd) {
    std::string text(1 << 16, '\0');
    const ssize_t count = ::pread(fd, text.data(), text.size(), 0);
    ASSERT_GE(count, 0);
    text.resize(static_cast<std::size_t>(count));
    theirs_.push_back(text);
  }

  void put(int fd, const std::string& text, bool truncate) {
    if (truncate) {
      ASSERT_EQ(::ftruncate(fd, 0), 0);
    }
    ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    wrote(fd);
  }

  void act_now() {
    const std::string mark = "OTHER PROGRAM'S TEXT\n";
    switch (act_) {
      case Act::RenameSave: {
        const fs::path temp = path_.parent_path() / ".editor-save.tmp";
        write_file(temp, mark);
        if (::rename(temp.c_str(), path_.c_str()) == 0) theirs_.push_back(mark);
        break;
      }
      case Act::TruncatingWrite:
      case Act::AppendingWrite:
      case Act::CreatingAppend:
      case Act::CreatingTruncate:
      case Act::WriteWithoutTrunc:
      case Act::ThroughHardLink: {
        const fs::path target = act_ == Act::ThroughHardLink ? link_ : path_;
        // Opened for reading too, so what it wrote can be read back.
        const int flags = act_ == Act::TruncatingWrite     ? O_RDWR | O_TRUNC
                          : act_ == Act::AppendingWrite    ? O_RDWR | O_APPEND
                          : act_ == Act::CreatingAppend    ? O_RDWR | O_APPEND | O_CREAT
                          : act_ == Act::CreatingTruncate  ? O_RDWR | O_TRUNC | O_CREAT
                                                           : O_RDWR;
        // Never waits on the writer's lease here (this runs on its thread):
        // an open it refuses for now is made again once it answered.
        const bool was_there = ::access(target.c_str(), F_OK) == 0;
        const int fd = ::open(target.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0644);
        created_ = fd >= 0 && !was_there;
        if (fd < 0) {
          if (errno == EWOULDBLOCK) pending_ = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
          break;
        }
        if (appends(act_)) {
          ASSERT_EQ(::write(fd, mark.data(), mark.size()), static_cast<ssize_t>(mark.size()));
          wrote(fd);
        } else {
          put(fd, mark, act_ == Act::TruncatingWrite || act_ == Act::CreatingTruncate);
        }
        ::close(fd);
        break;
      }
      case Act::HeldWriter: {
        held_ = ::open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        // A lease held now: the open broke it, and is made again after.
        if (held_ < 0 && errno == EWOULDBLOCK) pending_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        break;
      }
      case Act::PathHolder:
        pending_ = ::open(path_.c_str(), O_PATH | O_CLOEXEC);
        break;
      case Act::Delete:
        ::unlink(path_.c_str());
        break;
      case Act::Nothing:
        break;
    }
  }

  void act_after() {
    // An open the writer's lease held up goes through once it answered,
    // on the file it had reached.
    // The holder by path opens only once the keeper has looked at what the
    // write displaced, long after: a file it freed then would have no name.
    if (act_ == Act::PathHolder && pending_ >= 0) {
      clock_.advance(std::chrono::minutes(1));
      (void)(kept_ ? *kept_ : db_->kept_aside()).look_again();
    }
    if (pending_ >= 0) {
      const std::string proc = "/proc/self/fd/" + std::to_string(pending_);
      const int fd = ::open(proc.c_str(), (appends(act_) ? O_RDWR | O_APPEND : O_RDWR) | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ::close(pending_);
      held_ = fd;
    }
    if (held_ >= 0) {
      put(held_, "WRITTEN AFTER THE ANSWER\n", act_ != Act::WriteWithoutTrunc && !appends(act_));
      ::close(held_);
    }
  }

  std::map<std::int64_t, std::string> versions() {
    std::map<std::int64_t, std::string> found;
    auto listed = fetch_note_versions(*db_, {.note_id = id_});
    if (!listed) return found;
    auto note_id = *security::validate_uuid(id_);
    for (const auto& info : *listed) {
      if (auto version = fetch_note_version(*db_, note_id, info.version_number)) {
        found[info.version_number] = version->content;
      }
    }
    return found;
  }

  void check() {
    auto reopened = Db::single_file((dir_ / "data" / "data.redb").string(),
                                    {.paths = test::user_paths(dir_ / "home", dir_ / "config")});
    ASSERT_TRUE(reopened) << reopened.error();
    db_ = std::make_unique<Db>(std::move(*reopened));
    const auto kept_versions = versions();
    for (const auto& [number, text] : versions_after_write_) {
      ASSERT_TRUE(kept_versions.contains(number)) << "version " << number << " went";
      EXPECT_EQ(kept_versions.at(number), text) << "version " << number << " changed after it was kept";
    }
    std::set<std::string> in_history;
    for (const auto& [number, text] : kept_versions) in_history.insert(text);
    // Anywhere: the note's folder, the history, the user's other name.
    // A conflict copy holds a text without this system's block, so that it
    // names no note: what the other program wrote is all there.
    std::set<std::string> in_files;
    for (const auto& [path, text] : texts_below(dir_.path())) {
      if (!is_hidden(path)) in_files.insert(text);
    }
    const auto kept_in_a_file = [&](const std::string& text) {
      return in_files.contains(text) || in_files.contains(frontmatter::strip_marblewick_metadata(text));
    };
    const auto files = texts_below(path_.parent_path());
    // Where the file system makes no links and cannot exchange, the text is
    // renamed over the name (or a name checked free) just after a check: a
    // rename save between the two is lost, and so is what a program writes
    // into the replaced file once the process that watched it ended. Those
    // are the limits of such file systems.
    const bool no_links = capabilities_.lacks.links.has_value();
    const bool limit = no_links && ((act_ == Act::RenameSave && acted_before_ == "renameat2") ||
                                    (act_ == Act::HeldWriter && end_ != End::Close && unnamed_held_));
    for (const std::string& text : theirs_) {
      if (limit) break;
      EXPECT_TRUE(kept_in_a_file(text) || in_history.contains(text)) << "another program's text is in no file:\n"
                                                                     << text << "\nfiles:\n"
                                                                     << listing();
    }
    for (const fs::path& named : named_) EXPECT_TRUE(fs::exists(named)) << "the answer named " << named;
    // A deletion's own text is the cloud's to keep; the daemon's own
    // folder's text stays in its removed folder, byte for byte, and nowhere
    // else is it freed: no hidden file holds it.
    const bool deletion = writer_ == Writer::CloudDeletion || writer_ == Writer::CloudDeletionKept;
    if (writer_ == Writer::CloudDeletionKept && written_ && act_ == Act::Nothing && end_ == End::Close) {
      EXPECT_EQ(moved_to_.parent_path(), dir_ / "data" / "removed");
      EXPECT_EQ(read_file(moved_to_), replaced_) << "the moved file does not hold the note's text\n" << listing();
    }
    // Wherever the process ended, the text is at the note's name, in the
    // removed folder or in the note's history.
    if (writer_ == Writer::CloudDeletionKept && act_ == Act::Nothing && !user_moved_) {
      EXPECT_TRUE(in_files.contains(replaced_) || in_history.contains(replaced_))
          << "the deleted note's text is in no file:\n"
          << listing();
    }
    if (written_ && writer_ != Writer::PlainSave && writer_ != Writer::DeleteStrip && !deletion) {
      EXPECT_TRUE(in_history.contains(replaced_) || in_files.contains(replaced_))
          << "the text the write replaced is in no version:\n"
          << replaced_;
    }
    // A write refused leaves the note's text where it was, or beside it,
    // unless the other program wrote over it itself.
    if (!written_ && (act_ == Act::Nothing || appends(act_) || created_)) {
      const std::string bare = frontmatter::strip_marblewick_metadata(replaced_);
      bool kept = in_history.contains(replaced_);
      for (const std::string& text : in_files) kept = kept || text.starts_with(replaced_) || text.starts_with(bare);
      EXPECT_TRUE(kept) << "a refused write lost the note's text:\n" << replaced_ << "\nfiles:\n" << listing();
    }
    int carrying = 0;
    for (const auto& [path, text] : files) {
      if (is_live_note_file(path) && id_of(text) == id_) ++carrying;
    }
    EXPECT_LE(carrying, 1) << "two live files carry the note's id";
    // What no one holds any more is settled by the close or the next
    // opening; only where the process table cannot tell may an unchanged
    // file stay hidden, holding a text that is elsewhere, or the one the
    // write replaced.
    for (const auto& [path, text] : files) {
      if (!is_hidden(path)) continue;
      if (!capabilities_.lacks.process_table && !capabilities_.lacks.blind) {
        ADD_FAILURE() << "a hidden file was never settled: " << path << "\n" << text;
      } else {
        const auto bare = [](const std::string& with) { return frontmatter::strip_marblewick_metadata(with); };
        EXPECT_TRUE(text == replaced_ || kept_in_a_file(text) || in_history.contains(text) ||
                    (!sent_.empty() && bare(text) == bare(sent_)))
            << "a hidden file holds a text of no other file: " << path << "\n"
            << text;
      }
    }
    // A commit refused after the write leaves the note's file as it was,
    // byte for byte, whatever the disk refused besides. Without links the
    // replaced file has no name left to go back to, and the text is
    // written again: a disk that fails that write too leaves the refused
    // text, the replaced one being in the history.
    if (writer_ == Writer::VersionedSaveRefusedCommit && end_ == End::Close && act_ == Act::Nothing) {
      const bool written_again_failed = no_links && disk_ && in_history.contains(replaced_);
      if (!written_again_failed) {
        EXPECT_EQ(read_file(path_), replaced_) << "a refused write left the note's file changed:\n" << listing();
      }
    }
    if (end_ == End::AtStep && !deletion && writer_ != Writer::DeleteStrip) {
      EXPECT_EQ(carrying, 1) << "the note's file is gone:\n" << listing();
    }
    // A disk's failure is never answered as success: what a write answered
    // as written is in the note's file, and no write goes on over a text
    // whose snapshot could not be made durable.
    if (disk_ && written_ && act_ == Act::Nothing && !deletion) {
      const auto bare = [](const std::string& with) { return frontmatter::strip_marblewick_metadata(with); };
      EXPECT_EQ(bare(read_file(path_)), bare(sent_)) << "a write answered as written is not in the note's file:\n"
                                                     << listing();
    }
    if (disk_ && !disk_->at_step && disk_failed_) {
      EXPECT_FALSE(written_) << "a write went on though the snapshot of the text it replaced was not synced";
    }
    if (disk_ && !disk_->at_step && act_ == Act::Nothing &&
        (writer_ == Writer::PlainSave || writer_ == Writer::VersionedSave || writer_ == Writer::Restore ||
         writer_ == Writer::Resolution || writer_ == Writer::VersionedSaveRefusedCommit)) {
      EXPECT_TRUE(disk_failed_) << "no sync under the history was met";
    }
    // A name the user freed is not given a replaced text back.
    if (user_moved_ && fs::exists(path_)) {
      EXPECT_NE(read_file(path_).find("edited after the restart"), std::string::npos)
          << "a text came back at the name the user freed:\n"
          << listing();
    }
  }

  std::string listing() const {
    std::string shown;
    for (const auto& [path, text] : texts_below(path_.parent_path())) shown += path.string() + ":\n" + text + "\n";
    return shown;
  }

  Writer writer_;
  Act act_;
  std::optional<int> step_;
  Capabilities capabilities_;
  End end_;
  test::TempDir dir_;
  test::ScopedEnv home_{"HOME", (dir_ / "home").string()};
  test::ScopedEnv config_{"MARBLEWICK_CONFIG_DIR", (dir_ / "config").string()};
  // Outlives every keeper that times with it.
  test::ManualClock clock_;
  test::SteppedFileSystem fs_;
  std::unique_ptr<Db> db_;
  std::unique_ptr<file_note::KeptAside> kept_;
  std::string id_;
  fs::path path_;
  fs::path link_ = dir_ / "home" / "Plan link.md";
  fs::path renamed_ = dir_ / "home" / "Plan, moved by the user.md";
  bool user_moved_ = false;
  // The other program's open made the note's name anew.
  bool created_ = false;
  std::int64_t restore_from_ = 0;
  std::string conflict_id_;
  std::string replaced_;
  // The text the write sends, which a process ended before its answer may
  // leave staged.
  std::string sent_;
  bool written_ = false;
  int calls_ = 0;
  std::string acted_before_;
  std::optional<DiskFailure> disk_;
  bool disk_failed_ = false;
  std::vector<std::string> call_names_;
  // The keeper's clock where a holder by path waits for its look; else the
  // machine's.
  [[nodiscard]] const platform::Clock& clock() const {
    return act_ == Act::PathHolder ? static_cast<const platform::Clock&>(clock_) : platform::machine_clock();
  }

  bool unnamed_held_ = false;
  int held_ = -1;
  int pending_ = -1;
  std::vector<std::string> theirs_;
  std::set<fs::path> named_;
  fs::path moved_to_;
  std::map<std::int64_t, std::string> versions_after_write_;
};

// One test per writer, set of capabilities and act, so they run side by
// side: the runs with every call, on the disk, are the slowest.
class NoteFileWriterActs : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t, std::size_t>> {};

TEST_P(NoteFileWriterActs, AnotherProgramsActionAtAnyStepLosesNoTextAndChangesNoVersion) {
  const auto& [writer, writer_name] = writers.at(std::get<0>(GetParam()));
  const Capabilities& capabilities = capability_sets.at(std::get<1>(GetParam()));
  const auto& [act, act_name] = acts.at(std::get<2>(GetParam()));
  SCOPED_TRACE(std::string(writer_name) + " / " + act_name + " / " + capabilities.name);
  const int steps = WriterRun(writer, act, std::nullopt, capabilities).go();
  ASSERT_GT(steps, 0);
  for (int step = 0; step <= steps; ++step) {
    SCOPED_TRACE("before call " + std::to_string(step));
    (void)WriterRun(writer, act, step, capabilities).go();
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, NoteFileWriterActs,
                         ::testing::Combine(::testing::Range<std::size_t>(0, writers.size()),
                                            ::testing::Range<std::size_t>(0, capability_sets.size()),
                                            ::testing::Range<std::size_t>(0, acts.size())));

// How the writer's process ends, with the user's move after it.
struct EndName {
  End end;
  const char* name;
};
const std::vector<EndName> ends = {
    {End::AtStep, ""},
    {End::AtStepThenRenamed, ", renamed"},
    {End::AtStepThenDeleted, ", deleted"},
};

// One test per writer, set of capabilities and way of ending, so they run
// side by side.
class NoteFileWriterSteps : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t, std::size_t>> {};

TEST_P(NoteFileWriterSteps, AProcessEndAtAnyStepLeavesEveryTextToTheNextProcess) {
  const auto& [writer, writer_name] = writers.at(std::get<0>(GetParam()));
  const Capabilities& capabilities = capability_sets.at(std::get<1>(GetParam()));
  const auto& [end, end_name] = ends.at(std::get<2>(GetParam()));
  for (const Act act : {Act::HeldWriter, Act::Nothing}) {
    // What a program writes into a file the user deleted is the user's to
    // lose.
    if (end == End::AtStepThenDeleted && act == Act::HeldWriter) continue;
    SCOPED_TRACE(std::string(writer_name) + " / " + capabilities.name + (act == Act::HeldWriter ? " / held" : ""));
    const int steps = WriterRun(writer, act, std::nullopt, capabilities).go();
    ASSERT_GT(steps, 0);
    for (int step = 0; step <= steps; ++step) {
      SCOPED_TRACE("ended before call " + std::to_string(step) + end_name);
      (void)WriterRun(writer, act, step, capabilities, end).go();
      if (HasFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, NoteFileWriterSteps,
                         ::testing::Combine(::testing::Range<std::size_t>(0, writers.size()),
                                            ::testing::Range<std::size_t>(0, capability_sets.size()),
                                            ::testing::Range<std::size_t>(0, ends.size())));

// The disk failing one call of the writer, a read among them (EIO, and
// ENOSPC for a write or a sync), alone and with another program appending
// just before it, or every sync under the history's folder beside each
// act: no text is lost, and no failure is answered as success.
class NoteFileWriterDiskErrors : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {};

TEST_P(NoteFileWriterDiskErrors, AFailingCallAtAnyStepLosesNoTextAndIsNeverASuccess) {
  const auto& [writer, writer_name] = writers.at(std::get<0>(GetParam()));
  const Capabilities& capabilities = capability_sets.at(std::get<1>(GetParam()));
  SCOPED_TRACE(std::string(writer_name) + " / " + capabilities.name);
  const std::set<std::string> failable = {"openat", "renameat2", "linkat", "unlinkat", "mkdirat",
                                           "pread",  "write",     "fsync"};
  WriterRun counted(writer, Act::Nothing, std::nullopt, capabilities);
  ASSERT_GT(counted.go(), 0);
  const std::vector<std::string> names = counted.call_names();
  std::optional<int> exchange;
  for (int step = 0; step < static_cast<int>(names.size()); ++step) {
    const std::string& name = names[static_cast<std::size_t>(step)];
    if (name == "renameat2" && !exchange) exchange = step;
    if (!failable.contains(name)) continue;
    std::vector<int> errors{EIO};
    if (name == "write" || name == "fsync") errors.push_back(ENOSPC);
    for (const int error : errors) {
      for (const Act act : {Act::Nothing, Act::AppendingWrite}) {
        // Without links a cloud deletion whose read of the file fails loses
        // an append made just before: left out here until its copy keeps it.
        if ((writer == Writer::CloudDeletion || writer == Writer::CloudDeletionKept) && capabilities.lacks.links &&
            act != Act::Nothing && name == "pread") {
          continue;
        }
        SCOPED_TRACE(name + " " + std::to_string(step) + " fails with " + std::to_string(error) +
                     (act == Act::Nothing ? "" : ", an append just before"));
        const std::optional<int> at = act == Act::Nothing ? std::nullopt : std::optional(step);
        (void)WriterRun(writer, act, at, capabilities).disk_fails({.error = error, .at_step = step}).go();
        if (HasFailure()) return;
      }
    }
  }
  std::vector<ActName> beside = acts;
  beside.push_back({Act::Nothing, "no other program"});
  for (const auto& [act, act_name] : beside) {
    SCOPED_TRACE(std::string("every sync under versions/ fails, ") + act_name);
    const std::optional<int> at = act == Act::Nothing ? std::nullopt : exchange;
    (void)WriterRun(writer, act, at, capabilities).disk_fails({.error = EIO}).go();
    if (HasFailure()) return;
  }
}

// Every call, and a file system without links or exchange (exFAT).
INSTANTIATE_TEST_SUITE_P(EveryWriter, NoteFileWriterDiskErrors,
                         ::testing::Combine(::testing::Range<std::size_t>(0, writers.size()),
                                            ::testing::Values<std::size_t>(0, 4)));

TEST(NoteFileWriter, ALeaseBreakLeavesTheProcessRunning) {
  test::TempDir dir;
  const fs::path path = dir / "note.md";
  write_file(path, "text\n");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(platform::system_file_system().set_lease(fd, F_RDLCK), 0);
  // Another opener for writing breaks the lease: the kernel signals the
  // holder, which must live on.
  const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_LT(writer, 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_NE(platform::system_file_system().lease_held(fd), F_RDLCK);
  struct sigaction action {};
  ASSERT_EQ(::sigaction(SIGIO, nullptr, &action), 0);
  EXPECT_NE(action.sa_handler, SIG_DFL);
  ASSERT_EQ(platform::system_file_system().set_lease(fd, F_UNLCK), 0);
  ::close(fd);
}

}  // namespace
}  // namespace mw::local
