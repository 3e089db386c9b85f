// The files the note-file writer keeps aside: one no lease can be had on is
// kept while a program holds it open for writing, however long, and what
// that program wrote is said once it is done; the keeper looks on its own,
// without waiting for the next write; a process that ends leaves its kept
// files to the next one, which removes what holds nothing new, gives a
// note's file back its name and keeps the rest as copies; a conflict copy
// is made where the file system cannot refuse to replace.

#include "core/notefiles/kept_aside.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/notefiles/cleanup.hpp"
#include "core/notefiles/note_writer.hpp"
#include "core/security/unique_fd.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/files.hpp"
#include "tests/support/manual_clock.hpp"
#include "tests/support/stepped_file_system.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::file_note {
namespace {

namespace fs = std::filesystem;
using security::UniqueFd;
using test::read_file;
using test::write_file;

// The names in `folder`, hidden ones included.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A keeper that looks only when asked, so that a test sees each look.
constexpr std::chrono::milliseconds no_timer{0};

bool any_hidden(const fs::path& folder) {
  for (const std::string& name : names_in(folder)) {
    if (name.starts_with('.')) return true;
  }
  return false;
}

class KeptFiles : public ::testing::Test {
 protected:
  void SetUp() override { write_file(note_, "seen\n"); }

  // The note's text replaced by the writer, its displaced file kept by
  // `kept`.
  void replace(KeptAside& kept) {
    const UniqueFd folder(::open(dir_.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    auto put =
        replace_seen_file_at(folder.get(), "n.md", note_, "new\n", std::string("seen\n"), {.fs = fs_, .kept = kept});
    ASSERT_TRUE(put) << put.error();
    ASSERT_TRUE(put->written);
    ASSERT_EQ(read_file(note_), "new\n");
  }

  test::TempDir dir_;
  fs::path note_ = dir_ / "n.md";
  test::SteppedFileSystem fs_;
  test::ManualClock clock_;
};

// Where no lease can be had, a file a program holds open for writing is
// kept however long it stays unchanged, and so, lease or not, is one a
// program holds by path only (a lookup made before the write, as file
// portals make, opened for writing through /proc after it); what the
// program writes into it is kept beside the note once it is done, and said.
TEST_F(KeptFiles, AFileAProgramCanStillWriteIsKeptUntilItIsDone) {
  struct Case {
    test::Lacks lacks;
    bool by_path;
    const char* name;
  };
  for (const Case& c : {Case{{.leases = EINVAL, .every_process_seen = true}, false, "no leases"},
                        Case{{.leases = EACCES, .every_process_seen = true}, false, "another user's lease"},
                        Case{{.every_process_seen = true}, true, "a lease, the file held by path"},
                        Case{{.leases = EINVAL, .every_process_seen = true}, true, "no leases, the file held by path"}}) {
    SCOPED_TRACE(c.name);
    for (const bool writes : {true, false}) {
      SCOPED_TRACE(writes ? "it writes" : "it writes nothing");
      write_file(note_, "seen\n");
      fs_.lack(c.lacks);
      KeptAside kept(fs_, clock_, no_timer);
      const int held = ::open(note_.c_str(), (c.by_path ? O_PATH : O_WRONLY | O_APPEND) | O_CLOEXEC);
      ASSERT_GE(held, 0);
      replace(kept);
      // Unchanged far longer than any wait: still someone's.
      clock_.advance(std::chrono::minutes(5));
      EXPECT_TRUE(kept.look_again().empty());
      EXPECT_EQ(kept.size(), 1u);
      EXPECT_TRUE(any_hidden(dir_.path()));
      if (writes) {
        const std::string line = "a logger's line\n";
        const int writer =
            c.by_path ? ::open(("/proc/self/fd/" + std::to_string(held)).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC)
                      : held;
        ASSERT_GE(writer, 0);
        ASSERT_EQ(::write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        if (writer != held) ::close(writer);
      }
      ::close(held);
      const auto copies = kept.look_again();
      EXPECT_EQ(kept.size(), 0u);
      if (writes) {
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(read_file(copies.front()), "seen\na logger's line\n");
        fs::remove(copies.front());
      } else {
        EXPECT_TRUE(copies.empty());
      }
      EXPECT_EQ(names_in(dir_.path()), std::vector<std::string>{"n.md"});
    }
  }
}

// Where neither a lease nor the process table can tell (another user's
// file), an unchanged file is never freed: it stays under a hidden name as
// the keeper goes, for the next process; a changed one becomes a copy.
TEST_F(KeptFiles, WhereNoOneCanTellAnUnchangedFileStaysAndAChangedOneIsACopy) {
  fs_.lack({.leases = EACCES, .process_table = true});
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "changed" : "unchanged");
    write_file(note_, "seen\n");
    std::vector<fs::path> copies;
    {
      KeptAside kept(fs_, clock_, no_timer);
      replace(kept);
      clock_.advance(std::chrono::minutes(5));
      EXPECT_TRUE(kept.look_again().empty());
      EXPECT_EQ(kept.size(), 1u);
      if (changed) {
        for (const std::string& name : names_in(dir_.path())) {
          if (name.starts_with('.')) write_file(dir_ / name, "seen\nchanged\n");
        }
      }
    }
    std::vector<std::string> hidden;
    for (const std::string& name : names_in(dir_.path())) {
      if (name.starts_with('.')) hidden.push_back(name);
    }
    if (changed) {
      EXPECT_TRUE(hidden.empty());
      EXPECT_EQ(read_file(dir_ / "n.conflict.md"), "seen\nchanged\n");
      fs::remove(dir_ / "n.conflict.md");
    } else {
      ASSERT_EQ(hidden.size(), 1u);
      EXPECT_EQ(read_file(dir_ / hidden.front()), "seen\n");
      // Named so that the next process knows it holds what was read.
      const auto name = read_kept_name(hidden.front());
      ASSERT_TRUE(name);
      EXPECT_EQ(name->mark, kept_mark("seen\n"));
      fs::remove(dir_ / hidden.front());
    }
  }
}

// The keeper looks on its own: what a program wrote into a kept file is
// kept beside the note and said without waiting for the next write.
TEST_F(KeptFiles, TheKeeperLooksWithoutWaitingForTheNextWrite) {
  KeptAside kept(fs_, platform::machine_clock(), std::chrono::milliseconds(20));
  const int held = ::open(note_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(held, 0);
  replace(kept);
  const std::string line = "written after the save\n";
  ASSERT_EQ(::write(held, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  ::close(held);
  std::vector<fs::path> copies;
  ASSERT_TRUE(test::eventually([&] {
    for (fs::path& copy : kept.take_copies()) copies.push_back(std::move(copy));
    return !copies.empty();
  }));
  EXPECT_EQ(copies, std::vector<fs::path>{dir_ / "n.conflict.md"});
  EXPECT_EQ(read_file(dir_ / "n.conflict.md"), "seen\n" + line);
  ASSERT_TRUE(test::eventually([&] { return kept.size() == 0; }));
  EXPECT_EQ(names_in(dir_.path()), (std::vector<std::string>{"n.conflict.md", "n.md"}));
}

// A copy the keeper makes is never a second file of the note: the note's
// block goes once the program writing into it is done, every line it wrote
// kept; one an ended process left with the block loses it at the next start.
TEST(KeptCopies, ACopyLosesTheNotesBlockOnceItsWriterIsDone) {
  const std::string block = "---\nmarblewick:\n  id: 0190a5b2-0000-7000-8000-000000000001\n---\n";
  test::TempDir dir;
  const fs::path note = dir / "n.md";
  const fs::path copy = dir / "n.conflict.md";
  {
    write_file(note, block + "seen\n");
    KeptAside kept(platform::system_file_system(), platform::machine_clock(), std::chrono::milliseconds(20));
    const int held = ::open(note.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const UniqueFd folder(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    auto put = replace_seen_file_at(folder.get(), "n.md", note, block + "new\n", block + "seen\n", {.kept = kept});
    ASSERT_TRUE(put && put->written);
    const std::string line = "a logger's line\n";
    ASSERT_EQ(::write(held, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ASSERT_TRUE(test::eventually([&] { return fs::exists(copy); }));
    const std::string more = "and another\n";
    ASSERT_EQ(::write(held, more.data(), more.size()), static_cast<ssize_t>(more.size()));
    ::close(held);
    ASSERT_TRUE(test::eventually([&] { return read_file(copy) == "seen\n" + line + more; })) << read_file(copy);
    // The file the block was taken out of is freed in turn.
    EXPECT_TRUE(test::eventually(
        [&] { return names_in(dir.path()) == std::vector<std::string>{"n.conflict.md", "n.md"}; }));
    EXPECT_EQ(read_file(note), block + "new\n");
  }
  {
    write_file(copy, block + "left by an ended process\n");
    KeptAside kept(platform::system_file_system(), platform::machine_clock(), std::chrono::milliseconds(20));
    kept.take_over_left(dir.path());
    ASSERT_TRUE(test::eventually([&] { return read_file(copy) == "left by an ended process\n"; }));
    // The file the block was taken out of is freed in turn.
    EXPECT_TRUE(test::eventually(
        [&] { return names_in(dir.path()) == std::vector<std::string>{"n.conflict.md", "n.md"}; }));
  }
}

// A keeper copied into a forked child holds its parent's timer, which runs
// in no thread of the child: the child keeps files without it, looks when
// asked and as its keeper goes, and neither waits on nor detaches the
// parent's thread.
TEST_F(KeptFiles, AForkedChildKeepsAndLooksWithoutItsParentsTimer) {
  // The parent's timer never finds a file settled on this clock, so only
  // the child's looks change anything.
  KeptAside kept(fs_, clock_, std::chrono::milliseconds(20));
  const int held = ::open(note_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(held, 0);
  replace(kept);
  const std::string line = "written in the child\n";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    clock_.advance(KeptAside::settle_age * 2);
    write_file(note_, "seen\n");
    replace(kept);
    const bool wrote = ::write(held, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    const bool looked = wrote && kept.look_again() == std::vector<fs::path>{dir_ / "n.conflict.md"};
    std::destroy_at(&kept);
    ::_exit(!HasFailure() && looked ? 0 : 1);
  }
  int status = -1;
  const bool ended = test::eventually([&] { return ::waitpid(child, &status, WNOHANG) == child; },
                                      std::chrono::seconds(60));
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  ::close(held);
  ASSERT_TRUE(ended) << "the child did not end";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(dir_ / "n.conflict.md"), "seen\n" + line);
}

// A program whose open for writing broke the lease just as the file lost
// its last name holds a file with no name; what it writes is read through
// the keeper's own descriptor and kept beside the note once it is done.
TEST_F(KeptFiles, AWriterWhoseOpenCameAsTheLastNameWentHasItsTextKept) {
  {
    const UniqueFd probe(::open(note_.c_str(), O_RDONLY | O_CLOEXEC));
    if (platform::system_file_system().set_lease(probe.get(), F_RDLCK) != 0) {
      GTEST_SKIP() << "no leases on this file system: no lease to break";
    }
    (void)platform::system_file_system().set_lease(probe.get(), F_UNLCK);
  }
  KeptAside kept(fs_, clock_, no_timer);
  replace(kept);
  clock_.advance(KeptAside::settle_age);
  std::string hidden;
  for (const std::string& name : names_in(dir_.path())) {
    if (name.starts_with('.')) hidden = name;
  }
  ASSERT_FALSE(hidden.empty());
  int pending = -1;
  // Just before the keeper removes the name (counted on a look of the same
  // kind), a program opens the hidden name for writing.
  {
    test::SteppedFileSystem dry;
    KeptAside probe(dry, clock_, no_timer);
    const fs::path other = dir_ / "other.md";
    write_file(other, "x\n");
    const UniqueFd folder(::open(dir_.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(
        replace_seen_file_at(folder.get(), "other.md", other, "y\n", std::string("x\n"), {.fs = dry, .kept = probe}));
    clock_.advance(KeptAside::settle_age);
    dry.restart_count();
    (void)probe.look_again();
    const auto unlink = dry.first_call("unlinkat");
    ASSERT_TRUE(unlink);
    fs_.restart_count();
    fs_.act_before(*unlink, [&] {
      // Refused while the lease holds: the open breaks it, and goes through
      // once the keeper lets go.
      const int fd = ::open((dir_ / hidden).c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      EXPECT_LT(fd, 0);
      pending = ::open((dir_ / hidden).c_str(), O_RDONLY | O_CLOEXEC);
    });
    fs::remove(other);
  }
  EXPECT_TRUE(kept.look_again().empty());
  ASSERT_TRUE(fs_.acted());
  ASSERT_GE(pending, 0);
  EXPECT_FALSE(fs::exists(dir_ / hidden));
  EXPECT_EQ(kept.size(), 1u) << "the file without a name is still watched";
  const int writer = ::open(("/proc/self/fd/" + std::to_string(pending)).c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ::close(pending);
  const std::string line = "written into the file without a name\n";
  ASSERT_EQ(::write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  EXPECT_TRUE(kept.look_again().empty()) << "still open for writing";
  ::close(writer);
  clock_.advance(KeptAside::settle_age);
  const auto copies = kept.look_again();
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(read_file(copies.front()), "seen\n" + line);
  EXPECT_EQ(kept.size(), 0u);
}

// What a process that ended kept beside its notes, as the next process
// finds it.
TEST(KeptFilesLeftBehind, TheNextProcessRemovesWhatHoldsNothingNewAndKeepsTheRest) {
  // A process id no process has now.
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_GT(ended, 0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string pid = std::to_string(ended);
  // One that has ended and that its parent has not reaped yet (a server
  // killed under a client that has not waited for it).
  const pid_t unreaped = ::fork();
  if (unreaped == 0) ::_exit(0);
  ASSERT_GT(unreaped, 0);
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(unreaped), nullptr, WEXITED | WNOWAIT), 0);
  const std::string block = "---\nmarblewick:\n  id: 0190a5b2-0000-7000-8000-000000000001\n---\n";

  enum class Left { Removed, Copy, BackAtTheName, Untouched };
  struct Case {
    const char* name;
    std::string kept_name;  // "" for the form the writer names it by
    std::string text;
    std::string mark_of;  // the text its name is marked with
    bool note_there;
    bool known;  // the notebook's history holds the text
    bool held;   // a program holds it open for writing
    Left left;
    // The text the write was to put in is still staged beside it: the
    // write ended before that text went in.
    bool staged_beside = false;
    // Another file beside it carries the note's id.
    bool id_beside = false;
    // That file is a conflict copy, which is never the note.
    bool beside_is_copy = false;
  };
  const std::vector<Case> cases = {
      {"a text staged and never put in place", "", "staged\n", "staged\n", true, false, false, Left::Removed},
      {"the displaced file, its text in the history", "", "old\n", "new\n", true, true, false, Left::Removed},
      {"the displaced file, its text nowhere else", "", "old\n", "new\n", true, false, false, Left::Copy},
      {"a file of nothing but the notebook's block", "", block, "new\n", true, false, false, Left::Removed},
      {"the note's file moved aside before the text went in, its name free", "", block + "old\n", "new\n", false,
       false, false, Left::BackAtTheName, true},
      {"the note's file moved aside, its name freed after the text went in", "", block + "old\n", "new\n", false,
       false, false, Left::Copy},
      {"the note's file moved aside, its name free, the note's id in a file beside", "", block + "old\n", "new\n",
       false, false, false, Left::Copy, true, true},
      {"the note's file moved aside, its name free, the note's id only in a conflict copy beside", "",
       block + "old\n", "new\n", false, false, false, Left::BackAtTheName, true, true, true},
      {"held for writing, its text nowhere else", "", "old\n", "new\n", true, false, true, Left::Copy},
      {"of the earlier form", ".n.md.kept." + pid + ".7", "old\n", "", true, false, false, Left::Copy},
      {"of a process that ended and is not reaped yet", ".n.md.kept." + std::to_string(unreaped) + ".2.none",
       "old\n", "", true, false, false, Left::Copy},
      {"of a process that runs", ".n.md.kept." + std::to_string(::getpid() == 1 ? 2 : 1) + ".7.0123456789abcdef",
       "old\n", "", true, false, false, Left::Untouched},
      // A server in its own PID namespace runs under the same id each start.
      {"of an earlier process under this one's id", ".n.md.kept." + std::to_string(::getpid()) + ".7.0123456789abcdef",
       "old\n", "", true, false, false, Left::Copy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path note = dir / "n.md";
    if (c.note_there) write_file(note, "the note's text now\n");
    const std::string name = c.kept_name.empty() ? ".n.md.kept." + pid + ".3." + kept_mark(c.mark_of) : c.kept_name;
    write_file(dir / name, c.text);
    if (c.staged_beside) write_file(dir / (".n.md.kept." + pid + ".4." + kept_mark(c.mark_of)), c.mark_of);
    const std::string beside = c.beside_is_copy ? "n.conflict.md" : "n, renamed.md";
    if (c.id_beside) write_file(dir / beside, block + "the note's text now\n");
    const int held = c.held ? ::open((dir / name).c_str(), O_WRONLY | O_APPEND | O_CLOEXEC) : -1;
    KeptAside kept;
    const UniqueFd folder(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    kept.take_over_left(folder.get(), dir.path(), [&](const fs::path& file, std::string_view text) {
      return c.known && file == note && text == c.text;
    });
    // Once is enough for a folder.
    kept.take_over_left(folder.get(), dir.path());
    const auto copies = kept.take_copies();
    // The file a copy's block was taken out of is freed as a displaced one.
    ASSERT_TRUE(test::eventually([&] {
      return std::ranges::none_of(names_in(dir.path()), [&](const std::string& n) {
        return n.starts_with(".n.conflict.md.kept.");
      });
    }));
    const std::vector<std::string> names = names_in(dir.path());
    switch (c.left) {
      case Left::Removed:
        EXPECT_TRUE(copies.empty());
        EXPECT_TRUE(kept.look_again().empty());
        EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"n.md"});
        break;
      case Left::Copy: {
        ASSERT_EQ(copies, std::vector<fs::path>{dir / "n.conflict.md"});
        // The copy is what was written there, without the note's block: no
        // second file of the note, whatever name it is given later.
        EXPECT_EQ(read_file(dir / "n.conflict.md"), c.text.starts_with(block) ? c.text.substr(block.size()) : c.text);
        std::vector<std::string> expected;
        if (c.id_beside) expected.push_back(beside);
        expected.push_back("n.conflict.md");
        if (c.note_there) expected.push_back("n.md");
        EXPECT_EQ(names, expected);
        break;
      }
      case Left::BackAtTheName:
        EXPECT_TRUE(copies.empty());
        EXPECT_EQ(names, (c.id_beside ? std::vector<std::string>{beside, "n.md"} : std::vector<std::string>{"n.md"}));
        EXPECT_EQ(read_file(note), c.text);
        break;
      case Left::Untouched:
        EXPECT_TRUE(copies.empty());
        EXPECT_EQ(names, (std::vector<std::string>{name, "n.md"}));
        break;
    }
    if (held >= 0) {
      // It writes on into the copy.
      const std::string line = "after\n";
      ASSERT_EQ(::write(held, line.data(), line.size()), static_cast<ssize_t>(line.size()));
      ::close(held);
      EXPECT_EQ(read_file(dir / "n.conflict.md"), c.text + line);
    }
  }
  ASSERT_EQ(::waitpid(unreaped, nullptr, 0), unreaped);
}

// A conflict copy is made without replacing anything where the file system
// cannot refuse to replace in a rename: the next free name, by a link.
TEST(ConflictCopyWithoutNoReplace, TheNextFreeNameIsTakenByALink) {
  test::TempDir dir;
  test::SteppedFileSystem fs;
  fs.lack({.no_replace = true});
  write_file(dir / "n.conflict.md", "an earlier copy\n");
  write_file(dir / ".n.md.kept.1.1.none", "their text\n");
  const UniqueFd folder(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  auto copy = cleanup::move_to_conflict_copy_at(folder.get(), ".n.md.kept.1.1.none", dir / "n.md", fs);
  ASSERT_TRUE(copy) << copy.error();
  EXPECT_EQ(*copy, dir / "n.conflict.1.md");
  EXPECT_EQ(read_file(*copy), "their text\n");
  EXPECT_EQ(read_file(dir / "n.conflict.md"), "an earlier copy\n");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"n.conflict.1.md", "n.conflict.md"}));
}

}  // namespace
}  // namespace mw::file_note
