// Applying file-system events to the index and the configuration files, the
// start-up scan, and one run over real inotify. Real files in a temporary
// project directory; HOME points into it, so the user's configuration is
// the test's own.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "core/index/indexer.hpp"
#include "core/local/note_text.hpp"
#include "core/metadata/frontmatter.hpp"
#include "tests/support/files.hpp"
#include "tests/support/index_updates.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/user_paths.hpp"

namespace mw {
namespace {

namespace fs = std::filesystem;
namespace update = index::update;
using namespace std::chrono_literals;
using index::IndexUpdate;
using Updates = std::vector<IndexUpdate>;
using test::read_file;
using test::write_file;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using ::testing::UnorderedElementsAreArray;

// A well-formed id that notes can declare. Two notes declaring it at once make the conflict that
// several tests need.
constexpr const char* kId = "550e8400-e29b-41d4-a716-446655440000";

// The id is quoted so that YAML reads it as a string whatever it holds. It is not checked here,
// which lets tests declare a malformed one.
std::string with_id(const std::string& id) {
  return "---\nmarblewick:\n  enabled: true\n  id: \"" + id + "\"\n---\nbody\n";
}
// Switched on but without an id, so the index has to supply one.
std::string enabled_note() { return "---\nmarblewick:\n  enabled: true\n---\nbody\n"; }
// Goes with explicit_only(): under that setting a note switched off stays out of the index.
std::string disabled_note() { return "---\nmarblewick:\n  enabled: false\n---\nbody\n"; }
// Has no front matter at all and is still indexed under the default configuration.
const char* const kPlainNote = "# plain\n\nno metadata\n";
// The bracket is never closed, so the front matter does not parse and the note cannot be indexed.
const char* const kInvalidYaml = "---\ntitle: [unclosed\n---\nbody\n";

// Gives each test a temporary tree with a home, a configuration directory and a project. A test
// typically writes files, makes an Indexer, hands it events through handle_event() and compares
// the returned updates, then looks at what is tracked and at the files on disk.
class IndexerEventsTest : public ::testing::Test {
 protected:
  // The project root and its notes folder exist before a test makes its Indexer, so a test can use
  // "notes" as a root without further set-up.
  void SetUp() override {
    fs::create_directories(home_);
    fs::create_directories(root_ / "notes");
  }

  // Uses EXPECT because the fatal ASSERT macros need a function that returns void. A failed
  // creation is recorded with its error and gives null.
  std::unique_ptr<Indexer> make(config::MarblewickConfig config = {}) {
    auto indexer = Indexer::create(std::move(config), root_, test::user_paths(home_, dir_ / "config"),
                                   mw::local::note_file_writer());
    EXPECT_TRUE(indexer) << indexer.error();
    return indexer ? std::move(*indexer) : nullptr;
  }

  // Under this setting enabled_note() is indexed and disabled_note() is not, which lets a test
  // switch a file off by rewriting it.
  static config::MarblewickConfig explicit_only() {
    config::MarblewickConfig config;
    config.settings.explicit_only = true;
    return config;
  }

  // The name may contain folders: "sub/deeper/y.md" creates both of them below notes before the
  // file is written.
  fs::path note(const std::string& name, const std::string& text) {
    const fs::path path = root_ / "notes" / name;
    fs::create_directories(path.parent_path());
    write_file(path, text);
    return path;
  }

  // Returns void so that it can use ASSERT_TRUE. A failure there leaves this helper but not the
  // calling test, which goes on.
  static void index_ok(Indexer& indexer, const fs::path& path) {
    auto result = indexer.index_file(path);
    ASSERT_TRUE(result) << path << ": " << result.error();
  }

  // Tests that expect several files compare them without regard to order.
  static std::vector<fs::path> tracked(const Indexer& indexer) { return indexer.tracked_files(); }

  // An unindexed path gives an empty string. The id is copied into the result while the lock is
  // still held, so the caller keeps no reference into the index.
  static std::string id_of(const Indexer& indexer, const fs::path& path) {
    auto files = indexer.index()->lock();
    auto found = files->by_path().find(path.string());
    return found == files->by_path().end() ? "" : found->second.stable_id.as_str();
  }

  // Members are built in this order and destroyed in reverse. dir_ has to come first because the
  // paths are made from it, and home_ has to precede home_env_, which reads it.
  test::TempDir dir_;
  fs::path home_ = dir_ / "home";
  test::ScopedEnv home_env_{"HOME", home_.string()};
  test::ScopedEnv config_dir_env_{"MARBLEWICK_CONFIG_DIR", (dir_ / "config").string()};
  fs::path root_ = dir_ / "project";
};

TEST_F(IndexerEventsTest, CreatedAndDiscoveredFilesAreAddedWithTheirSecondReport) {
  auto indexer = make();
  // All three files are on disk before the first event, so when the copy is handled the first file
  // can still be found declaring the same id.
  const fs::path first = note("first.md", with_id(kId));
  const fs::path copy = note("copy.md", with_id(kId));
  const fs::path bad_id = note("bad.md", with_id("not-a-uuid"));

  EXPECT_EQ(indexer->handle_event(FileSystemEvent::Created{first}), (Updates{update::FileAdded{first}}));
  // A copy while the first file still declares the id: a note of its own.
  EXPECT_EQ(indexer->handle_event(FileSystemEvent::Discovered{copy}), (Updates{update::FileAdded{copy}}));
  // The file that already owns the id keeps it and the later copy gets another, without any update
  // beyond FileAdded.
  EXPECT_NE(id_of(*indexer, copy), kId);
  EXPECT_EQ(id_of(*indexer, first), kId);

  // A malformed id does not keep the note out: it is added first, and the replacement of its id is
  // reported second.
  const Updates replaced = indexer->handle_event(FileSystemEvent::Created{bad_id});
  ASSERT_EQ(replaced.size(), 2u);
  EXPECT_EQ(replaced[0], IndexUpdate(update::FileAdded{bad_id}));
  // The generated id cannot be known beforehand, so this update is checked field by field, with
  // the new id compared against what the index holds.
  const auto* invalid = std::get_if<update::InvalidIdReplaced>(&replaced[1]);
  ASSERT_NE(invalid, nullptr);
  EXPECT_EQ(invalid->path, bad_id);
  EXPECT_EQ(invalid->invalid_id, "not-a-uuid");
  EXPECT_EQ(invalid->generated_id, id_of(*indexer, bad_id));

  EXPECT_THAT(tracked(*indexer), UnorderedElementsAre(first, copy, bad_id));
}

TEST_F(IndexerEventsTest, CreatedFilesThatDoNotIndexAreReported) {
  auto indexer = make(explicit_only());
  // The length is given because a plain C string would end at the NUL and leave only "a". With all
  // three characters the NUL sits at offset 1, the number in the expected reason.
  const fs::path binary = note("binary.md", std::string("a\0b", 3));
  const fs::path invalid = note("invalid.md", kInvalidYaml);
  const fs::path off = note("off.md", disabled_note());

  EXPECT_EQ(indexer->handle_event(FileSystemEvent::Created{binary}),
            (Updates{update::BinaryFile{.path = binary,
                                        .reason = "the file is not text: it holds a NUL byte at offset 1"}}));
  // Only the kind, the path and a non-empty text are checked, which leaves the parser free to word
  // its error.
  const Updates failed = indexer->handle_event(FileSystemEvent::Created{invalid});
  ASSERT_EQ(failed.size(), 1u);
  const auto* error = std::get_if<update::IndexError>(&failed[0]);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->path, invalid);
  EXPECT_FALSE(error->error.empty());
  // A note switched off under explicit_only is no failure, so it gives no update at all.
  EXPECT_THAT(indexer->handle_event(FileSystemEvent::Created{off}), IsEmpty());
  EXPECT_THAT(tracked(*indexer), IsEmpty());
}

TEST_F(IndexerEventsTest, ModifiedFilesAreUpdatedOrLeaveTheIndexWhenTheyNoLongerIndex) {
  // One run of the same steps: write an enabled note, index it or not, overwrite it, report it as
  // modified. was_indexed decides the kind of update: the same invalid YAML is a ParseError for an
  // indexed file and an IndexError for one that was not.
  struct Case {
    const char* label;
    std::string new_text;
    bool explicit_mode;
    bool was_indexed;
    // Fills in the expected updates for the file's path.
    std::function<Updates(const fs::path&)> expected;
    bool indexed_after;
  };
  // Takes the expected error from the parser itself, so the table holds whatever the parser's
  // wording is. Should the text parse after all, "<parsed>" makes the mismatch plain.
  const auto display_of_parse_error = [](const std::string& text) {
    auto parsed = ParsedDocument::parse(text);
    return parsed ? std::string("<parsed>") : parsed.error().display();
  };
  // Declared before the table because two of its functions capture this string by reference and
  // read it when they are called.
  const std::string parse_error = display_of_parse_error(kInvalidYaml);
  const Case cases[] = {
      {"changed text", "# changed\n", false, true, [](const fs::path& p) { return Updates{update::FileUpdated{p}}; },
       true},
      // A file new to the index is an addition, whatever the event's name.
      {"changed text, not indexed", "# changed\n", false, false,
       [](const fs::path& p) { return Updates{update::FileAdded{p}}; }, true},
      {"invalid YAML, indexed", kInvalidYaml, false, true,
       [&](const fs::path& p) { return Updates{update::ParseError{.path = p, .error = parse_error}}; }, false},
      {"invalid YAML, not indexed", kInvalidYaml, false, false,
       [&](const fs::path& p) { return Updates{update::IndexError{.path = p, .error = parse_error}}; }, false},
      {"NUL written, indexed", std::string("x\0y", 3), false, true,
       [](const fs::path& p) {
         return Updates{update::BinaryFile{.path = p, .reason = "the file is not text: it holds a NUL byte at offset 1"}};
       },
       false},
      {"metadata switched off, indexed", disabled_note(), true, true,
       [](const fs::path& p) { return Updates{update::FileRemoved{p}}; }, false},
      {"metadata switched off, not indexed", disabled_note(), true, false, [](const fs::path&) { return Updates{}; },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new Indexer for each case starts with an empty index, which matters because all cases use
    // the same path.
    auto indexer = make(c.explicit_mode ? explicit_only() : config::MarblewickConfig{});
    // The first text is enabled explicitly so that it can be indexed in both modes, including the
    // cases that switch it off later.
    const fs::path path = note("modified.md", enabled_note());
    if (c.was_indexed) index_ok(*indexer, path);
    // Overwritten after indexing, so the index still describes the old text when the event
    // arrives.
    write_file(path, c.new_text);

    EXPECT_EQ(indexer->handle_event(FileSystemEvent::Modified{path}), c.expected(path));
    if (c.indexed_after) {
      EXPECT_THAT(tracked(*indexer), ElementsAre(path));
    } else {
      EXPECT_THAT(tracked(*indexer), IsEmpty());
    }
  }
}

TEST_F(IndexerEventsTest, RemovedFilesLeaveTheIndexAndUnknownOnesReportNothing) {
  auto indexer = make();
  const fs::path kept = note("kept.md", kPlainNote);
  const fs::path gone = note("gone.md", kPlainNote);
  index_ok(*indexer, kept);
  index_ok(*indexer, gone);
  // The file is gone before the event, as it would be for a real removal, so the indexer has to
  // work from the path alone.
  fs::remove(gone);

  EXPECT_EQ(indexer->handle_event(FileSystemEvent::Removed{gone}), (Updates{update::FileRemoved{gone}}));
  // A removal is reported once: the second event finds no entry and gives nothing, just like a
  // path that was never indexed.
  EXPECT_THAT(indexer->handle_event(FileSystemEvent::Removed{gone}), IsEmpty());
  EXPECT_THAT(indexer->handle_event(FileSystemEvent::Removed{root_ / "never.md"}), IsEmpty());
  EXPECT_THAT(tracked(*indexer), ElementsAre(kept));
}

TEST_F(IndexerEventsTest, TheRemovalOfAFolderRemovesEveryFileBelowIt) {
  auto indexer = make();
  const fs::path kept = note("kept.md", kPlainNote);
  // A sibling whose name merely starts like the folder's stays.
  const fs::path sibling = note("sub.md", kPlainNote);
  const fs::path x = note("sub/x.md", kPlainNote);
  const fs::path y = note("sub/deeper/y.md", kPlainNote);
  for (const fs::path& path : {kept, sibling, x, y}) index_ok(*indexer, path);
  // Once the folder is gone the disk cannot tell whether the path was a file or a folder. The
  // entries below it have to be found by comparing whole path components, which is why
  // notes/sub.md stays.
  fs::remove_all(root_ / "notes" / "sub");

  // The updates follow the order of the paths, with "deeper" before "x", not the order of
  // indexing, in which x came first.
  EXPECT_EQ(indexer->handle_event(FileSystemEvent::Removed{root_ / "notes" / "sub"}),
            (Updates{update::FileRemoved{y}, update::FileRemoved{x}}));
  EXPECT_THAT(tracked(*indexer), UnorderedElementsAre(kept, sibling));
  EXPECT_THAT(indexer->handle_event(FileSystemEvent::Removed{root_ / "notes" / "sub"}), IsEmpty());
}

TEST_F(IndexerEventsTest, ARenamedIndexedFileIsReKeyedWithoutBeingReadAgain) {
  auto indexer = make();
  const fs::path from = note("a.md", kPlainNote);
  const fs::path to = root_ / "notes" / "b.md";
  index_ok(*indexer, from);
  // Read before the move, since the old path has no entry afterwards. Finding the same id under
  // the new path shows that the entry was moved and not made anew.
  const std::string id = id_of(*indexer, from);
  fs::rename(from, to);
  // Were the file read again, this text would fail to parse.
  write_file(to, kInvalidYaml);

  EXPECT_EQ(indexer->handle_event(FileSystemEvent::Renamed{from, to}),
            (Updates{update::FileRenamed{.from = from, .to = to}}));
  EXPECT_THAT(tracked(*indexer), ElementsAre(to));
  EXPECT_EQ(id_of(*indexer, to), id);
}

TEST_F(IndexerEventsTest, ARenamedFileThatWasNotIndexedIsAddedUnderItsNewPath) {
  auto indexer = make();
  // This path was never indexed and does not exist on disk. With no entry to move, the rename
  // comes down to adding the new file, hence FileAdded and not FileRenamed.
  const fs::path from = root_ / "notes" / "draft.txt";
  const fs::path to = note("draft.md", kPlainNote);

  EXPECT_EQ(indexer->handle_event(FileSystemEvent::Renamed{from, to}), (Updates{update::FileAdded{to}}));
  EXPECT_THAT(tracked(*indexer), ElementsAre(to));
}

TEST_F(IndexerEventsTest, ARenameRewritesTheProjectConfigurationOnlyForFilesWithoutTheirOwnId) {
  // The comments and the spacing are part of the test: the file is compared as a whole, so a
  // rewrite may change the one entry and nothing else. keep.md does not exist, and its entry must
  // stay all the same.
  const std::string config_text =
      "# project settings\n"
      "version = 1\n"
      "\n"
      "[settings]\n"
      "# listed by hand\n"
      "files = [\"./notes/a.md\", \"./notes/keep.md\"] # keep this\n";
  struct Case {
    const char* label;
    std::string note_text;
    std::string expected_config;
  };
  // The first note has no id in its text, so its listing has to follow it to b.md. The second
  // declares an id, and the configuration stays as it was, byte for byte.
  const Case cases[] = {
      {"no id of its own", kPlainNote,
       "# project settings\n"
       "version = 1\n"
       "\n"
       "[settings]\n"
       "# listed by hand\n"
       // The writer stores a replaced entry as a literal string.
       "files = ['./notes/b.md', \"./notes/keep.md\"] # keep this\n"},
      {"its own id", with_id(kId), config_text},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path config_path = root_ / "marblewick.toml";
    write_file(config_path, config_text);
    const fs::path from = note("a.md", c.note_text);
    const fs::path to = root_ / "notes" / "b.md";
    auto indexer = make();
    index_ok(*indexer, from);
    fs::rename(from, to);

    EXPECT_EQ(indexer->handle_event(FileSystemEvent::Renamed{from, to}),
              (Updates{update::FileRenamed{.from = from, .to = to}}));
    EXPECT_EQ(read_file(config_path), c.expected_config);
    // Removes b.md so that the next case starts with a.md alone in the folder.
    fs::remove(to);
  }
}

// A note's file moved to a conflict copy's name (a removal keeping another
// program's save, a sync client's conflict) has left the note: the copy
// keeps no index entry, the note's id is no one's, and the configuration
// that listed the file does not follow it to the copy.
TEST_F(IndexerEventsTest, AFileMovedToAConflictCopysNameLeavesTheIndexAndTheConfiguration) {
  const std::string config_text = "version = 1\n[settings]\nfiles = [\"./notes/a.md\"]\n";
  struct Case {
    const char* label;
    std::string note_text;
    const char* copy;
  };
  const Case cases[] = {{"no id of its own", kPlainNote, "a.conflict.md"},
                        {"its own id", with_id(kId), "a.conflict.md"},
                        {"its own id, a numbered copy", with_id(kId), "a.conflict.7.md"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const fs::path config_path = root_ / "marblewick.toml";
    write_file(config_path, config_text);
    const fs::path from = note("a.md", c.note_text);
    const fs::path to = root_ / "notes" / c.copy;
    auto indexer = make();
    index_ok(*indexer, from);
    // Taken while the entry exists, because the check on by_id() below needs the id after the
    // entry has gone.
    const std::string id = id_of(*indexer, from);
    fs::rename(from, to);

    // The old path is reported as removed, and nothing is said of the copy: neither FileRenamed
    // nor FileAdded.
    EXPECT_EQ(indexer->handle_event(FileSystemEvent::Renamed{from, to}), (Updates{update::FileRemoved{from}}));
    EXPECT_TRUE(tracked(*indexer).empty());
    EXPECT_FALSE(indexer->index()->lock()->by_id().contains(id));
    EXPECT_EQ(read_file(config_path), config_text);
    // The copy's text is untouched, so a note that declares an id still declares it there although
    // by_id() no longer holds it.
    EXPECT_EQ(read_file(to), c.note_text);
    fs::remove(to);
  }
}

TEST_F(IndexerEventsTest, ARenameRewritesTheUsersConfigurationToo) {
  const fs::path user_config = home_ / ".marblewick" / "marblewick.toml";
  fs::create_directories(user_config.parent_path());
  const fs::path from = note("a.md", kPlainNote);
  const fs::path to = root_ / "notes" / "b.md";
  // Lists the file by its absolute path, since it lies outside the directory of this
  // configuration.
  write_file(user_config, "version = 1\n[settings]\nfiles = [\"" + from.string() + "\"]\n");
  auto indexer = make();
  fs::rename(from, to);

  // The note was never indexed, so it counts as added, yet the configuration is still rewritten:
  // that step does not depend on an existing entry.
  EXPECT_EQ(indexer->handle_event(FileSystemEvent::Renamed{from, to}), (Updates{update::FileAdded{to}}));
  // Outside the configuration's directory the path is stored as it is.
  EXPECT_EQ(read_file(user_config), "version = 1\n[settings]\nfiles = ['" + to.string() + "']\n");
}

TEST_F(IndexerEventsTest, ADirectoryRenameReKeysEveryIndexedFileBeneathIt) {
  const fs::path config_path = root_ / "marblewick.toml";
  // Holds one entry for the directory itself, one for a file beneath it and one for a file in
  // dir2, whose name only begins the same. The first two must change and the third must not.
  write_file(config_path,
             "version = 1\n"
             "[settings]\n"
             "tracked_directories = [\"./notes/dir\"]\n"
             "files = [\"./notes/dir/a.md\", \"./notes/dir2/c.md\"]\n");
  auto indexer = make();
  const fs::path a = note("dir/a.md", kPlainNote);
  const fs::path b = note("dir/sub/b.md", kPlainNote);
  // Shares the name's first letters, not its components.
  const fs::path c = note("dir2/c.md", kPlainNote);
  for (const fs::path& path : {a, b, c}) index_ok(*indexer, path);
  // b.md lies one folder deeper, so its id shows that nested entries are moved with their identity
  // as well.
  const std::string id_b = id_of(*indexer, b);
  const fs::path from = root_ / "notes" / "dir";
  const fs::path to = root_ / "notes" / "moved";
  fs::rename(from, to);

  test::LogCapture log;
  // The whole move gives a single update with a count instead of one per file. The count is 2, for
  // a.md and sub/b.md; c.md lies in dir2 and is not touched.
  EXPECT_EQ(indexer->handle_event(FileSystemEvent::DirectoryRenamed{from, to}),
            (Updates{update::DirectoryRenamed{.from = from, .to = to, .files_updated = 2}}));
  EXPECT_THAT(tracked(*indexer), UnorderedElementsAre(to / "a.md", to / "sub" / "b.md", c));
  EXPECT_EQ(id_of(*indexer, to / "sub" / "b.md"), id_b);
  EXPECT_THAT(log.text(), HasSubstr("info Directory renamed, updated 2 indexed file paths from=" + from.string() +
                                    " to=" + to.string() + " files_updated=2"));
  // The directory's own entry and the entries of files beneath it follow it.
  EXPECT_EQ(read_file(config_path),
            "version = 1\n"
            "[settings]\n"
            "tracked_directories = ['./notes/moved']\n"
            "files = ['./notes/moved/a.md', \"./notes/dir2/c.md\"]\n");

  // A directory without indexed files is still reported, with a count of 0. It does not exist on
  // disk either, so the update comes from the event and the index alone.
  const fs::path empty_from = root_ / "empty";
  EXPECT_EQ(indexer->handle_event(FileSystemEvent::DirectoryRenamed{empty_from, root_ / "elsewhere"}),
            (Updates{update::DirectoryRenamed{.from = empty_from, .to = root_ / "elsewhere", .files_updated = 0}}));
}

TEST_F(IndexerEventsTest, AWatcherErrorAndARemovedConfigurationAreReported) {
  auto indexer = make();
  // A watcher error concerns no particular file, so the path in the update is empty and the
  // message is passed on unchanged.
  EXPECT_EQ(indexer->handle_event(FileSystemEvent::Error{"queue overflow"}),
            (Updates{update::IndexError{.path = {}, .error = "queue overflow"}}));
  const fs::path config_path = root_ / "marblewick.toml";
  // The file was never written: the removal is passed on from the event without a look at the
  // disk.
  EXPECT_EQ(indexer->handle_event(FileSystemEvent::ConfigRemoved{config_path}),
            (Updates{update::ConfigRemoved{config_path}}));
}

TEST_F(IndexerEventsTest, AChangedConfigurationThatDoesNotLoadGivesOnlyAnError) {
  auto indexer = make();
  const fs::path config_path = root_ / "marblewick.toml";
  // The array is never closed, so the file is not valid TOML and loading it fails.
  write_file(config_path, "version = [\n");
  const Updates updates = indexer->handle_event(FileSystemEvent::ConfigChanged{config_path});
  // A ConfigLoaded beside the error would make two updates, so a configuration that fails to load
  // must not be announced as loaded.
  ASSERT_EQ(updates.size(), 1u);
  const auto* error = std::get_if<update::IndexError>(&updates[0]);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->path, config_path);
  EXPECT_THAT(error->error, ::testing::StartsWith("failed to load config: "));
  // Something has to follow the prefix, so the cause of the failure is not lost.
  EXPECT_GT(error->error.size(), std::string("failed to load config: ").size());
}

TEST_F(IndexerEventsTest, AChangedConfigurationWithoutADirectoryIsRefused) {
  auto indexer = make();
  write_file(root_ / "marblewick.toml", "version = 1\n");
  // The working directory belongs to the whole process, so it is saved here and put back before
  // the result is compared.
  const fs::path previous = fs::current_path();
  // Makes the bare file name lead to the file just written. The refusal then comes from the path
  // having no directory part, not from a missing file.
  fs::current_path(root_);
  const Updates updates = indexer->handle_event(FileSystemEvent::ConfigChanged{"marblewick.toml"});
  fs::current_path(previous);
  EXPECT_EQ(updates,
            (Updates{update::IndexError{.path = "marblewick.toml", .error = "config path has no parent directory"}}));
}

TEST_F(IndexerEventsTest, AChangedConfigurationWithoutRootsIsLoadedAndItsMissingPathsReported) {
  auto indexer = make();
  const fs::path config_path = root_ / "marblewick.toml";
  // "~" in the configuration stands for this home, so "~/present" exists and "~/gone.md" does not.
  fs::create_directories(home_ / "present");
  write_file(root_ / "here.md", kPlainNote);
  struct Case {
    const char* label;
    std::string text;
    Updates expected;
  };
  // The count is 0 in each case because none of them names a root: entries under files are checked
  // for existence but not indexed by this event. A path reported missing keeps the "./" it was
  // written with, and the existing here.md is left out of the report.
  const Case cases[] = {
      {"nothing named", "version = 1\n[settings]\n", {update::ConfigLoaded{.path = config_path, .file_count = 0}}},
      {"present paths",
       "version = 1\n[settings]\nfiles = [\"./here.md\", \"~/present\"]\n",
       {update::ConfigLoaded{.path = config_path, .file_count = 0}}},
      {"missing paths",
       "version = 1\n[settings]\nfiles = [\"./gone.md\", \"./here.md\", \"~/gone.md\"]\n",
       {update::ConfigLoaded{.path = config_path, .file_count = 0},
        update::OrphanedPaths{{
            {root_ / "./gone.md", config_path, index::OrphanedPathKind::File},
            {home_ / "gone.md", config_path, index::OrphanedPathKind::File},
        }}}},
  };
  // One Indexer goes through all cases, so loading the configuration again must not carry missing
  // paths over from an earlier text.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    write_file(config_path, c.text);
    EXPECT_EQ(indexer->handle_event(FileSystemEvent::ConfigChanged{config_path}), c.expected);
  }
  EXPECT_THAT(tracked(*indexer), IsEmpty());
}

TEST_F(IndexerEventsTest, AChangedConfigurationIndexesTheFilesOfItsNewRoots) {
  config::MarblewickConfig own;
  // The exclusion is in the configuration the Indexer was made with, not in the file that changes,
  // and it has to hold for roots added later too.
  own.settings.exclude = {"*.draft.md"};
  auto indexer = make(own);
  const fs::path extra = dir_ / "extra";
  fs::create_directories(extra / "deep");
  fs::create_directories(extra / ".hidden");
  write_file(extra / "one.md", kPlainNote);
  // The extension is in capitals to show that its case does not matter.
  write_file(extra / "deep" / "TWO.MD", kPlainNote);
  write_file(extra / "deep" / "bad-id.md", with_id("nope"));
  write_file(extra / "wip.draft.md", kPlainNote);
  write_file(extra / "broken.md", kInvalidYaml);
  write_file(extra / "notes.txt", kPlainNote);
  write_file(extra / ".hidden" / "secret.md", kPlainNote);
  const fs::path config_path = root_ / "marblewick.toml";
  // The root is given relative to the configuration's own directory, so it leads out of the
  // project to extra.
  write_file(config_path, "version = 1\n[settings]\nroots = [\"../extra\"]\n");

  // Three of the seven files count: one.md, TWO.MD and bad-id.md. The draft is excluded, broken.md
  // does not parse, notes.txt has another extension and secret.md lies in a hidden folder. Neither
  // the replaced id nor the parse error adds an update of its own.
  EXPECT_EQ(indexer->handle_event(FileSystemEvent::ConfigChanged{config_path}),
            (Updates{update::ConfigLoaded{.path = config_path, .file_count = 3}}));
  // The ".." is kept in the paths and not resolved, so the expected paths have to be built the
  // same way to compare equal.
  EXPECT_THAT(tracked(*indexer),
              UnorderedElementsAre(root_ / "../extra" / "one.md", root_ / "../extra" / "deep" / "TWO.MD",
                                   root_ / "../extra" / "deep" / "bad-id.md"));
}

TEST_F(IndexerEventsTest, AChangedConfigurationWithARootThatCannotBeWatchedStopsThere) {
  auto indexer = make();
  const fs::path config_path = root_ / "marblewick.toml";
  // The order matters: the missing root comes first, so an untouched notes shows that the work
  // ended at the failure.
  write_file(config_path, "version = 1\n[settings]\nroots = [\"./missing\", \"./notes\"]\n");
  note("a.md", kPlainNote);

  const Updates updates = indexer->handle_event(FileSystemEvent::ConfigChanged{config_path});
  ASSERT_EQ(updates.size(), 1u);
  const auto* error = std::get_if<update::IndexError>(&updates[0]);
  ASSERT_NE(error, nullptr);
  // The path is reported without the "./" of the configuration, unlike the missing files of an
  // earlier test, which keep theirs.
  EXPECT_EQ(error->path, root_ / "missing");
  EXPECT_THAT(error->error, ::testing::StartsWith("failed to watch new root: watcher: "));
  EXPECT_THAT(tracked(*indexer), IsEmpty());
}

TEST_F(IndexerEventsTest, StartWithoutRootsSucceedsAndIndexesNothing) {
  auto indexer = make();
  // Written so that there is something to find: without a root even a note inside the project is
  // not scanned.
  note("a.md", kPlainNote);
  auto started = indexer->start();
  EXPECT_TRUE(started) << started.error();
  EXPECT_THAT(tracked(*indexer), IsEmpty());
}

// A copy made while nothing watched (cp, Save As) is found beside its
// note at the next start: the file the notebook holds for the note keeps
// the id whichever the scan meets first, and the copy gets a new one.
TEST_F(IndexerEventsTest, AtStartTheNotebooksOwnFileKeepsItsIdAgainstACopyBesideIt) {
  config::MarblewickConfig config;
  config.settings.roots = {"notes"};
  // One name sorts before plan.md and the other after it, so the result cannot depend on which
  // file a scan in name order meets first.
  for (const std::string copy_name : {"a copy.md", "z copy.md"}) {
    SCOPED_TRACE(copy_name);
    // Clears the files of the previous round, or its copy would be a third note in the folder.
    fs::remove_all(root_ / "notes");
    const fs::path original = note("plan.md", with_id(kId));
    const fs::path copy = note(copy_name, with_id(kId));
    auto indexer = make(config);
    // The argument names the files the notebook already holds. It is what decides between two
    // notes that declare the same id.
    ASSERT_TRUE(indexer->start({original}));
    EXPECT_EQ(read_file(original), with_id(kId));
    // The copy is read from disk, because the conflict is settled in its text and not only in the
    // index; the original must keep its text unchanged.
    const std::string copied = read_file(copy);
    EXPECT_EQ(copied.find(kId), std::string::npos) << copied;
    // The lock lasts to the end of the round, since the iterator below points into the index.
    auto files = indexer->index()->lock();
    const auto owner = files->by_id().find(kId);
    ASSERT_NE(owner, files->by_id().end());
    EXPECT_EQ(owner->second, original);
  }
}

TEST_F(IndexerEventsTest, StartIndexesTheFilesOfEveryRootAndPassesOverFilesThatFail) {
  config::MarblewickConfig config;
  // One root is relative to the project and the other absolute, and both have to be scanned.
  config.settings.roots = {"notes", dir_.path().string() + "/other"};
  // The pattern matches no file, so this workspace must not leave a set behind in by_workspace()
  // when the scan ends.
  config.workspaces["unused"] =
      config::Workspace{.description = {}, .include = {"nowhere/**"}, .exclude = {}, .color = {}, .icon = {}};
  const fs::path a = note("a.md", kPlainNote);
  const fs::path b = note("sub/b.md", with_id(kId));
  const fs::path binary = note("binary.md", std::string("\0", 1));
  fs::create_directories(dir_ / "other");
  const fs::path c = dir_ / "other" / "c.md";
  write_file(c, kPlainNote);
  auto indexer = make(config);

  test::LogCapture log;
  // One file that cannot be indexed does not make the start fail: it is logged as a warning and
  // the scan goes on.
  auto started = indexer->start();
  ASSERT_TRUE(started) << started.error();
  EXPECT_THAT(tracked(*indexer), UnorderedElementsAre(a, b, c));
  EXPECT_THAT(log.text(), HasSubstr("warning Failed to index file during scan path=" + binary.string() + " error="));
  // Empty name sets are pruned at the end of the scan.
  EXPECT_TRUE(indexer->index()->lock()->by_workspace().empty());
}

TEST_F(IndexerEventsTest, StartFailsForARootThatCannotBeWatched) {
  config::MarblewickConfig config;
  // The root that works comes first. That a.md is still not indexed shows that a start which fails
  // on a later root has scanned nothing.
  config.settings.roots = {"notes", "missing"};
  note("a.md", kPlainNote);
  auto indexer = make(config);
  auto started = indexer->start();
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().kind(), ErrorKind::Watcher);
  EXPECT_THAT(started.error().display(), HasSubstr("failed to watch " + (root_ / "missing").string() + ": "));
  EXPECT_THAT(tracked(*indexer), IsEmpty());
}

TEST_F(IndexerEventsTest, PollingAppliesTheQueuedEventsInChannelOrder) {
  auto indexer = make();
  const fs::path a = note("a.md", kPlainNote);
  const fs::path b = note("b.md", kPlainNote);
  // The events go straight into the watcher's channel and start() is never called, so changes on
  // disk add no events of their own.
  for (FileSystemEvent event :
       {FileSystemEvent(FileSystemEvent::Created{a}), FileSystemEvent(FileSystemEvent::Created{b}),
        FileSystemEvent(FileSystemEvent::Removed{a})}) {
    ASSERT_TRUE(watcher::send_event(indexer->watcher().event_tx(), std::move(event)));
  }

  // One poll handles all three. a.md is still on disk when its removal is handled, so the entry
  // goes on the word of the event.
  EXPECT_EQ(indexer->poll_updates(), (Updates{update::FileAdded{a}, update::FileAdded{b}, update::FileRemoved{a}}));
  EXPECT_THAT(tracked(*indexer), ElementsAre(b));
}

// Everything polling has given, until a wanted update arrives or five
// seconds pass.
class Polled {
 public:
  explicit Polled(Indexer& indexer) : indexer_(indexer) {}

  // Updates gathered by earlier calls are kept and searched again, so one that arrived while
  // another was awaited is still found.
  bool saw(const IndexUpdate& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (;;) {
      for (IndexUpdate& one : indexer_.poll_updates()) updates_.push_back(std::move(one));
      for (const IndexUpdate& one : updates_) {
        if (one == wanted) return true;
      }
      // Tested only after polling and searching, so whatever arrived during the last sleep is
      // still looked at before giving up.
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(20ms);
    }
  }

  std::size_t count() const { return updates_.size(); }

 private:
  // Held by reference, so the Indexer has to outlive this object.
  Indexer& indexer_;
  Updates updates_;
};

TEST_F(IndexerEventsTest, RealChangesOnDiskReachTheIndexThroughPolling) {
  config::MarblewickConfig config;
  config.settings.roots = {"notes"};
  auto indexer = make(config);
  // Started while the folder is empty, so the note below can only be found through an event and
  // not by the first scan.
  ASSERT_TRUE(indexer->start());
  Polled polled(*indexer);
  const fs::path a = root_ / "notes" / "a.md";
  const fs::path b = root_ / "notes" / "b.md";

  write_file(a, kPlainNote);
  // Each step waits for its update before the next change. If the rename were handled before a.md
  // was indexed, it would be reported as FileAdded for b.md and not as FileRenamed.
  EXPECT_TRUE(polled.saw(update::FileAdded{a}));
  EXPECT_THAT(tracked(*indexer), ElementsAre(a));

  fs::rename(a, b);
  EXPECT_TRUE(polled.saw(update::FileRenamed{.from = a, .to = b}));
  EXPECT_THAT(tracked(*indexer), ElementsAre(b));

  fs::remove(b);
  EXPECT_TRUE(polled.saw(update::FileRemoved{b}));
  EXPECT_THAT(tracked(*indexer), IsEmpty());
}

}  // namespace
}  // namespace mw
