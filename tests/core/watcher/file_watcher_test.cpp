// The watcher over real inotify and real files. Changes arrive on another
// thread after the debounce window, so each test polls until what it expects
// has arrived or a deadline passes.

#include "core/notefiles/note_writer.hpp"
#include "core/watcher/file_watcher.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/notefiles/file_note.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::watcher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Events = std::vector<FileSystemEvent>;
using ::testing::HasSubstr;

// The extension list holds only md, and the one exclude pattern names files that would otherwise
// pass that test, so x.tmp.md is refused by the pattern and not by its ending. The debounce is
// left at the default of WatcherConfig.
WatcherConfig config_for(std::vector<fs::path> roots, bool explicit_only = false) {
  WatcherConfig config;
  config.roots = std::move(roots);
  config.extensions = {"md"};
  config.exclude = {"*.tmp.md"};
  config.explicit_only = explicit_only;
  return config;
}

// The watcher is moved out after its start, so a running watcher has to survive a move. The checks
// are EXPECT and not ASSERT because ASSERT can only stand in a function that returns void.
FileWatcher started_watcher(const fs::path& root) {
  auto watcher = FileWatcher::create(config_for({root}));
  EXPECT_TRUE(watcher.has_value());
  EXPECT_TRUE(watcher->start().has_value());
  return std::move(*watcher);
}

using Wanted = std::function<bool(const FileSystemEvent&)>;

// The event is moved into the predicate, which can therefore outlive the temporary it was built
// from. The match is on the whole event, so a Removed of the right path does not satisfy a wait
// for Modified.
Wanted is(FileSystemEvent event) {
  return [event = std::move(event)](const FileSystemEvent& e) { return e == event; };
}

// Everything a watcher has delivered, taken by polling as the indexer does.
class Taken {
 public:
  // Only a reference is kept, so the watcher must outlive this object and stay where it is. The
  // tests declare the watcher first, which means it is destroyed last.
  explicit Taken(FileWatcher& watcher) : watcher_(watcher) {}

  // Polls until some event taken so far is `wanted`, or thirty seconds pass.
  bool saw(const Wanted& wanted) {
    // A steady clock is used because a change of the system time would shorten or stretch the
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
      // Events leave the watcher once taken, so they are gathered here. One that arrives while a
      // test waits for something else is still found by a later `saw`.
      for (auto& event : watcher_.take_events()) events_.push_back(std::move(event));
      // The whole list is searched again on each round, including events from earlier calls. A
      // test that wants a fresh event must call `forget` first. The deadline is looked at after
      // the search, so at least one poll is made.
      if (std::any_of(events_.begin(), events_.end(), wanted)) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
  }

  // Forgets what was taken, so the next `saw` looks only at newer events.
  void forget() { events_.clear(); }

  // The list changes with the next `saw` or `forget`. A check that something is absent speaks only
  // for the events taken since the last `forget`.
  const Events& events() const { return events_; }

 private:
  FileWatcher& watcher_;
  Events events_;
};

// A file that appears and is written at once reaches the index as Created
// or, when both land in one window, as Modified.
Wanted appeared(const fs::path& path) {
  // The path is copied into the predicate, so it may be used after the caller's path is gone.
  return [path](const FileSystemEvent& e) {
    return e == FileSystemEvent(FileSystemEvent::Created{path}) ||
           e == FileSystemEvent(FileSystemEvent::Modified{path});
  };
}

TEST(FileWatcherTest, ATrackedFileIsSeenAppearingChangingRenamedAndDeleted) {
  test::TempDir root;
  FileWatcher watcher = started_watcher(root.path());
  Taken taken(watcher);
  const fs::path a = root / "a.md";
  const fs::path b = root / "b.md";

  test::write_file(a, "one\n");
  EXPECT_TRUE(taken.saw(appeared(a))) << ::testing::PrintToString(taken.events());

  // The first write may itself have been delivered as Modified. Left in the list, that event would
  // satisfy the next wait even if the second write were never noticed.
  taken.forget();
  test::write_file(a, "two\n");
  EXPECT_TRUE(taken.saw(is(FileSystemEvent::Modified{a}))) << ::testing::PrintToString(taken.events());

  taken.forget();
  // inotify reports a rename as two halves, one for each name. Both names lie under the root here,
  // so the halves must be joined into one Renamed event.
  fs::rename(a, b);
  EXPECT_TRUE(taken.saw(is(FileSystemEvent::Renamed{a, b}))) << ::testing::PrintToString(taken.events());

  taken.forget();
  fs::remove(b);
  EXPECT_TRUE(taken.saw(is(FileSystemEvent::Removed{b}))) << ::testing::PrintToString(taken.events());
}

TEST(FileWatcherTest, FilesMadeInANewDirectoryBeforeItsWatchExistsAreSeen) {
  test::TempDir root;
  FileWatcher watcher = started_watcher(root.path());
  Taken taken(watcher);
  // Written straight after the directories appear, most likely before the
  // watcher's thread has added their watches.
  fs::create_directories(root / "new" / "deeper");
  // An inotify watch covers one directory and not the tree below it. A file written before its
  // directory is watched raises no event of its own, so the watcher has to find it some other way.
  const fs::path shallow = root / "new" / "n.md";
  const fs::path deep = root / "new" / "deeper" / "d.md";
  test::write_file(shallow, "n\n");
  test::write_file(deep, "d\n");

  EXPECT_TRUE(taken.saw(appeared(shallow))) << ::testing::PrintToString(taken.events());
  // There is no `forget` between the two waits, because the deep file may have been delivered
  // while the shallow one was awaited.
  EXPECT_TRUE(taken.saw(appeared(deep))) << ::testing::PrintToString(taken.events());
}

TEST(FileWatcherTest, ADirectoryRenamedWithinTheTreeArrivesAsAPairAndIsStillWatchedUnderItsNewName) {
  test::TempDir root;
  fs::create_directory(root / "old");
  FileWatcher watcher = started_watcher(root.path());
  Taken taken(watcher);

  // The folder existed before the start, so this renames a directory that is already watched and
  // not one that has just appeared.
  fs::rename(root / "old", root / "new");
  EXPECT_TRUE(taken.saw(is(FileSystemEvent::DirectoryRenamed{root / "old", root / "new"})))
      << ::testing::PrintToString(taken.events());

  // inotify names a file only relative to the watch that saw it. The event carries the right path
  // only if the watcher has moved that watch over to the new directory name; otherwise it would
  // say old/x.md.
  const fs::path inside = root / "new" / "x.md";
  test::write_file(inside, "x\n");
  EXPECT_TRUE(taken.saw(appeared(inside))) << ::testing::PrintToString(taken.events());
}

TEST(FileWatcherTest, MovesOutOfAndIntoTheTreeAreRemovalsAndCreations) {
  test::TempDir root;
  // The second directory is not watched, so only one half of each rename below is seen. A rename
  // cannot cross filesystems, so both temporary directories must lie on the same one.
  test::TempDir outside;
  test::write_file(root / "leaving.md", "l\n");
  test::write_file(outside / "arriving.md", "a\n");
  // Both files are written before the start, so their creation adds no events to those the moves
  // cause.
  FileWatcher watcher = started_watcher(root.path());
  Taken taken(watcher);

  fs::rename(root / "leaving.md", outside / "leaving.md");
  EXPECT_TRUE(taken.saw(is(FileSystemEvent::Removed{root / "leaving.md"}))) << ::testing::PrintToString(taken.events());

  // The file arrives complete and nothing writes to it afterwards, so Created is asked for
  // exactly, where `appeared` would also accept Modified.
  fs::rename(outside / "arriving.md", root / "arriving.md");
  EXPECT_TRUE(taken.saw(is(FileSystemEvent::Created{root / "arriving.md"})))
      << ::testing::PrintToString(taken.events());
}

TEST(FileWatcherTest, AFolderMovedOutOfTheTreeIsReportedAsRemoved) {
  test::TempDir root;
  test::TempDir outside;
  fs::create_directory(root / "sub");
  test::write_file(root / "sub" / "x.md", "x\n");
  FileWatcher watcher = started_watcher(root.path());
  Taken taken(watcher);

  // The event asked for names the folder itself. The test makes no demand about a separate event
  // for x.md, so whoever handles Removed must be ready for a path that was a directory.
  fs::rename(root / "sub", outside / "sub");
  EXPECT_TRUE(taken.saw(is(FileSystemEvent::Removed{root / "sub"}))) << ::testing::PrintToString(taken.events());
}

TEST(FileWatcherTest, AFileRootIsWatchedAsThatOneFile) {
  test::TempDir dir;
  const fs::path single = dir / "single.md";
  const fs::path sibling = dir / "sibling.md";
  test::write_file(single, "one\n");
  test::write_file(sibling, "s\n");
  FileWatcher watcher = started_watcher(single);
  Taken taken(watcher);
  // This searches the text of the event and not its kind, so an event of any sort that mentions
  // the sibling counts.
  const auto about_sibling = [&](const FileSystemEvent& e) { return e.text().find("sibling") != std::string::npos; };

  // The sibling is written first. By the time the change to the watched file is heard, an event
  // about the sibling would have been in the list too.
  test::write_file(sibling, "changed\n");
  test::write_file(single, "two\n");
  EXPECT_TRUE(taken.saw(is(FileSystemEvent::Modified{single}))) << ::testing::PrintToString(taken.events());
  EXPECT_FALSE(std::any_of(taken.events().begin(), taken.events().end(), about_sibling))
      << ::testing::PrintToString(taken.events());

  // Saved by writing a copy and renaming it over the file.
  taken.forget();
  test::write_file(dir / ".single.md.tmp", "three\n");
  // The rename puts a different file under the watched name. A watch that stayed with the old file
  // would miss the write of "four" that follows, which is why that write is tested separately.
  fs::rename(dir / ".single.md.tmp", single);
  EXPECT_TRUE(taken.saw(appeared(single))) << ::testing::PrintToString(taken.events());

  taken.forget();
  test::write_file(single, "four\n");
  EXPECT_TRUE(taken.saw(is(FileSystemEvent::Modified{single}))) << ::testing::PrintToString(taken.events());

  // Renamed beside itself, the file is followed to its new name and still
  // watched there: the id inside it is the note, not the old name.
  taken.forget();
  const fs::path renamed = dir / "renamed.md";
  fs::rename(single, renamed);
  EXPECT_TRUE(taken.saw(is(FileSystemEvent::Renamed{single, renamed}))) << ::testing::PrintToString(taken.events());
  taken.forget();
  test::write_file(renamed, "five\n");
  EXPECT_TRUE(taken.saw(is(FileSystemEvent::Modified{renamed}))) << ::testing::PrintToString(taken.events());
  // The list now holds only what came after the `forget` above, so this asks that no late removal
  // of the old name follows the rename.
  EXPECT_FALSE(std::any_of(taken.events().begin(), taken.events().end(), is(FileSystemEvent::Removed{single})))
      << ::testing::PrintToString(taken.events());
}

// A note saved by exchanging the file with its staged copy (the temporary
// name then holds the old text and is deleted) still exists: it changed.
// Heard as a removal, the index dropped it and the terminal UI took it out
// of the configuration.
TEST(FileWatcherTest, AFileSavedByExchangeWithItsStagedCopyChangesAndIsNotRemoved) {
  // The same save is tried with the folder as root and then with each file as a root of its own,
  // since a file root is watched as that one file and must not take the exchange for its loss.
  for (const bool file_roots : {false, true}) {
    SCOPED_TRACE(file_roots ? "each file is a root" : "their folder is the root");
    test::TempDir dir;
    const fs::path note = dir / "note.md";
    const fs::path later = dir / "later.md";
    test::write_file(note, "one\n");
    test::write_file(later, "l\n");
    auto watcher = FileWatcher::create(config_for(file_roots ? std::vector{note, later} : std::vector{dir.path()}));
    ASSERT_TRUE(watcher.has_value());
    ASSERT_TRUE(watcher->start().has_value());
    Taken taken(*watcher);

    // The last argument is the text the note holds at this moment, matching what was written
    // above.
    auto saved = file_note::replace_seen_file(note, "two\n", std::string("one\n"));
    ASSERT_TRUE(saved.has_value()) << saved.error().display();
    // A save that wrote nothing would leave the checks on events below with nothing to judge.
    ASSERT_TRUE(saved->written);
    // Events arrive in order: once a later change is heard, all the save
    // made has been heard.
    test::write_file(later, "changed\n");
    EXPECT_TRUE(taken.saw(is(FileSystemEvent::Modified{later}))) << ::testing::PrintToString(taken.events());
    // The list is searched without polling again, because the change to later.md marks the end of
    // what the save produced.
    EXPECT_TRUE(std::any_of(taken.events().begin(), taken.events().end(), appeared(note)))
        << ::testing::PrintToString(taken.events());
    EXPECT_FALSE(std::any_of(taken.events().begin(), taken.events().end(), is(FileSystemEvent::Removed{note})))
        << ::testing::PrintToString(taken.events());
  }
}

TEST(FileWatcherTest, StartFailsForARootThatCannotBeWatched) {
  test::TempDir root;
  test::LogCapture log;
  // One root is good and one is missing. Creation succeeds all the same, since the roots are first
  // tried by `start`, and there a single bad root fails the whole call.
  auto watcher = FileWatcher::create(config_for({root.path(), root / "missing"}));
  ASSERT_TRUE(watcher.has_value());
  auto started = watcher->start();
  ASSERT_FALSE(started.has_value());
  const std::string shown = (root / "missing").string();
  EXPECT_EQ(started.error().display(),
            "watcher: failed to watch " + shown + ": No such file or directory (os error 2)");
  EXPECT_THAT(log.text(), HasSubstr("error Failed to start watching directory error_type=watcher_start_error path=" +
                                    shown + " error=No such file or directory (os error 2)"));

  // Adding a path to a watcher whose start failed returns an error as well. Its log line has its
  // own wording and error type, so it cannot be confused with the line left by `start` in the same
  // capture.
  auto added = watcher->watch_path(root / "missing");
  ASSERT_FALSE(added.has_value());
  EXPECT_THAT(log.text(),
              HasSubstr("error Failed to add path to watch error_type=watcher_add_path_error path=" + shown));
}

TEST(FileWatcherTest, ACreationFailureOfTheServiceIsReported) {
  // The second argument replaces the maker of the notification source, so the failure needs no
  // exhausted system limit. The message is wrapped once: the prefix "watcher: " stands in front
  // and is not repeated before the inner text.
  auto watcher = FileWatcher::create(config_for({}), [](NotificationHandler) {
    return Result<std::unique_ptr<NotificationSource>>(std::unexpected(Error::watcher("too many instances")));
  });
  ASSERT_FALSE(watcher.has_value());
  EXPECT_EQ(watcher.error().display(), "watcher: failed to create watcher: too many instances");
}

TEST(FileWatcherTest, ShutdownJoinsPromptlyWhileChangesArrive) {
  test::TempDir root;
  // The watcher sits behind a pointer so that its destructor can be run at a chosen moment on
  // another thread, by `reset`.
  auto watcher = std::make_unique<FileWatcher>(started_watcher(root.path()));
  for (int i = 0; i < 50; ++i) test::write_file(root / (std::to_string(i) + ".md"), "x\n");
  // The async policy is given because a deferred task would never report ready. The future is
  // declared after the watcher and so is destroyed first, and it waits for the task, which keeps
  // the captured reference valid.
  auto stopped = std::async(std::launch::async, [&] { watcher.reset(); });
  EXPECT_EQ(stopped.wait_for(5s), std::future_status::ready);
}

class ScanDirectoryTest : public ::testing::Test {
 protected:
  test::TempDir root;

  // The watcher is never started here: `scan_directory` works on its own and appends to the list
  // it is given. The scan must succeed even where a test expects an empty list.
  Events scan(const fs::path& dir, bool explicit_only = false, std::vector<std::string> exclude = {"*.tmp.md"}) {
    WatcherConfig config = config_for({dir}, explicit_only);
    config.exclude = std::move(exclude);
    auto watcher = FileWatcher::create(std::move(config));
    EXPECT_TRUE(watcher.has_value());
    Events out;
    EXPECT_TRUE(watcher->scan_directory(dir, out).has_value());
    // Directory order is unspecified, so the result is sorted to be comparable. The text does not
    // begin with the path: ConfigChanged for marblewick.toml comes before Discovered for a.md.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.text() < b.text(); });
    return out;
  }
};

TEST_F(ScanDirectoryTest, ListsIncludedFilesAndTheConfigurationWithoutFollowingLinks) {
  fs::create_directories(root / "sub" / "deeper");
  // A directory that matches an exclude pattern is left out with its contents, so hidden.md is not
  // listed although its own name would pass.
  fs::create_directory(root / "skip.tmp.md");
  test::write_file(root / "a.md", "a\n");
  test::write_file(root / "notes.txt", "t\n");
  test::write_file(root / "x.tmp.md", "x\n");
  test::write_file(root / "marblewick.toml", "version = 1\n");
  test::write_file(root / "sub" / "deeper" / "d.md", "d\n");
  test::write_file(root / "skip.tmp.md" / "hidden.md", "h\n");
  // The link has an included extension and leads to an included file, yet only a.md itself is to
  // be listed.
  fs::create_symlink(root / "a.md", root / "link.md");
  // A link back up the tree: following it would never end.
  fs::create_directory_symlink(root.path(), root / "sub" / "loop");

  EXPECT_EQ(scan(root.path()), (Events{
                                   FileSystemEvent::ConfigChanged{root / "marblewick.toml"},
                                   FileSystemEvent::Discovered{root / "a.md"},
                                   FileSystemEvent::Discovered{root / "sub" / "deeper" / "d.md"},
                               }));
}

TEST_F(ScanDirectoryTest, AFileRootListsThatFileAlone) {
  test::write_file(root / "a.md", "a\n");
  test::write_file(root / "b.md", "b\n");
  test::write_file(root / "notes.txt", "t\n");
  EXPECT_EQ(scan(root / "a.md"), Events{FileSystemEvent::Discovered{root / "a.md"}});
  // A file named as a root still has to pass the filter. With md as the only extension, notes.txt
  // gives an empty list and no error.
  EXPECT_EQ(scan(root / "notes.txt"), Events{});
}

TEST_F(ScanDirectoryTest, ExcludePatternsAreAnchoredAtTheRoot) {
  for (const char* name : {"a.md", "node_modules/pkg/r.md", ".git/g.md", "target/doc/t.md", "sub/node_modules/s.md"}) {
    fs::create_directories((root / name).parent_path());
    test::write_file(root / name, "x\n");
  }
  EXPECT_EQ(scan(root.path(), false, {"node_modules/**", ".git/**", "target/**"}),
            (Events{FileSystemEvent::Discovered{root / "a.md"},
                    FileSystemEvent::Discovered{root / "sub" / "node_modules" / "s.md"}}));
}

TEST_F(ScanDirectoryTest, ARootThatIsALinkGivesNothing) {
  fs::create_directory(root / "real");
  test::write_file(root / "real" / "a.md", "a\n");
  fs::create_directory_symlink(root / "real", root / "link");
  test::LogCapture log;
  // The link is skipped with a warning and the scan still succeeds, unlike the scan of a missing
  // directory, which fails.
  EXPECT_EQ(scan(root / "link"), Events{});
  EXPECT_THAT(log.text(), HasSubstr("warning Skipping symlink directory during scan: " + (root / "link").string()));
}

TEST_F(ScanDirectoryTest, ExplicitOnlyListsOnlyEnabledNotes) {
  test::write_file(root / "on.md", "---\nmarblewick:\n  enabled: true\n---\n");
  test::write_file(root / "off.md", "plain\n");
  test::write_file(root / "marblewick.toml", "version = 1\n");
  // With the flag set, a note is listed by what its front matter says, so off.md is dropped
  // despite its extension. The configuration file is listed regardless.
  EXPECT_EQ(scan(root.path(), true), (Events{
                                         FileSystemEvent::ConfigChanged{root / "marblewick.toml"},
                                         FileSystemEvent::Discovered{root / "on.md"},
                                     }));
}

TEST_F(ScanDirectoryTest, ADirectoryThatCannotBeListedFailsTheScan) {
  // The watcher has no roots at all, so the directory handed to `scan_directory` need not be one
  // of them. The `scan` helper is not used because it expects success.
  auto watcher = FileWatcher::create(config_for({}));
  ASSERT_TRUE(watcher.has_value());
  test::LogCapture log;
  Events out;
  auto scanned = watcher->scan_directory(root / "missing", out);
  ASSERT_FALSE(scanned.has_value());
  const std::string shown = (root / "missing").string();
  EXPECT_EQ(scanned.error().display(),
            "watcher: failed to read directory " + shown + ": No such file or directory (os error 2)");
  EXPECT_THAT(log.text(), HasSubstr("error Failed to read directory during scan error_type=scan_directory_error path=" +
                                    shown + " error=No such file or directory (os error 2)"));
}

}  // namespace
}  // namespace mw::watcher
