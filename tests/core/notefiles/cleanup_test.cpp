#include "core/notefiles/cleanup.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/notefiles/kept_aside.hpp"
#include "core/notefiles/note_writer.hpp"
#include "tests/support/eventually.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::cleanup {
namespace {

using test::write_file;
using test::read_file;

namespace fs = std::filesystem;

// Stands in for the config writer. The path is recorded before fail is looked at, so a failing
// call counts in calls as well, and fail wins over whatever answer holds.
class RecordingConfigs : public ConfigPathRemover {
 public:
  std::vector<fs::path> calls;
  std::vector<fs::path> answer;
  bool fail = false;

  Result<std::vector<fs::path>> remove_path_from_all_configs(const fs::path& path) override {
    calls.push_back(path);
    if (fail) return std::unexpected(Error::config("cannot write marblewick.toml"));
    return answer;
  }
};

// The metadata comment is followed by a blank line, which belongs to the block: stripping this
// text has to leave "# Title\n" with no empty line in front.
constexpr std::string_view comment_note =
    "<!-- marblewick: {\"enabled\":true,\"id\":\"0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b\"} -->\n\n# Title\n";

// ---- determine_cleanup_action ----------------------------------------------

TEST(CleanupDetermine, ChoosesByOriginForAnExistingFile) {
  test::TempDir dir;
  const fs::path file = dir / "note.md";
  write_file(file, "text");
  // The origin alone decides here, as the file is the same each time: a created note is deleted, a
  // discovered one only loses its metadata, and one listed in a config is taken off the list. Both
  // sides are wrapped in CleanupAction so that they compare as the same type.
  EXPECT_EQ(determine_cleanup_action(NoteOrigin::Created, file), CleanupAction(Delete{file}));
  EXPECT_EQ(determine_cleanup_action(NoteOrigin::Discovered, file), CleanupAction(StripMetadata{file}));
  EXPECT_EQ(determine_cleanup_action(NoteOrigin::TomlConfig, file), CleanupAction(RemoveFromConfig{file}));
}

TEST(CleanupDetermine, NothingToDoForAPathThatCannotBeExamined) {
  test::TempDir dir;
  // The link itself exists but its target doesn't, and that counts as nothing to examine, just
  // like a missing file.
  fs::create_symlink(dir / "nowhere.md", dir / "dangling.md");
  RecordingConfigs configs;
  for (const fs::path& path : {dir / "missing.md", dir / "dangling.md"}) {
    for (const NoteOrigin origin : {NoteOrigin::Created, NoteOrigin::Discovered, NoteOrigin::TomlConfig}) {
      SCOPED_TRACE(path.string() + " origin " + std::to_string(static_cast<int>(origin)));
      CleanupAction action = determine_cleanup_action(origin, path);
      ASSERT_EQ(action, CleanupAction(NoAction{}));
      // NoAction can still be executed: it succeeds with an empty result, so a caller needn't test
      // for it first.
      auto result = execute_cleanup(std::move(action), configs);
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_TRUE(result->updated_configs.empty());
      EXPECT_FALSE(result->conflict_copy.has_value());
    }
  }
  // Checked after all six combinations of path and origin, so not even the TomlConfig origin
  // reached the configs.
  EXPECT_TRUE(configs.calls.empty());
  // The link is left in place, although it leads nowhere.
  EXPECT_TRUE(fs::is_symlink(dir / "dangling.md"));
}

// ---- save_conflict_copy ----------------------------------------------------

TEST(CleanupConflictCopy, PicksTheFirstFreeName) {
  struct Case {
    std::string file;
    std::vector<std::string> taken;
    std::string copy;
  };
  // The suffix goes before the last extension, and the first copy has no number, so the second is
  // ".1". A name with no extension gets "md", and ".notes" counts as such a name. "file." keeps
  // its bare dot, while an extension that isn't valid UTF-8 is replaced by "md".
  const Case cases[] = {
      {"notes.md", {}, "notes.conflict.md"},
      {"notes.md", {"notes.conflict.md"}, "notes.conflict.1.md"},
      {"notes.md", {"notes.conflict.md", "notes.conflict.1.md"}, "notes.conflict.2.md"},
      {"README", {}, "README.conflict.md"},
      {"archive.tar.gz", {}, "archive.tar.conflict.gz"},
      {".notes", {}, ".notes.conflict.md"},
      {"file.", {}, "file.conflict."},
      {"note.\xff", {}, "note.conflict.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A new directory for each case, since several start from the same notes.md and would find
    // each other's copies.
    test::TempDir dir;
    write_file(dir / c.file, "content of " + c.file);
    ::chmod((dir / c.file).c_str(), 0640);
    for (const std::string& name : c.taken) write_file(dir / name, "taken");

    auto copy = save_conflict_copy(dir / c.file);
    ASSERT_TRUE(copy.has_value()) << copy.error();
    EXPECT_EQ(*copy, dir / c.copy);
    EXPECT_FALSE(fs::exists(dir / c.file));
    EXPECT_EQ(read_file(dir / c.copy), "content of " + c.file);
    // 0640 was set on the original, so the copy must keep the file's mode and not take a default
    // one.
    EXPECT_EQ(fs::status(dir / c.copy).permissions() & fs::perms::mask,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    for (const std::string& name : c.taken) EXPECT_EQ(read_file(dir / name), "taken");
  }
}

TEST(CleanupConflictCopy, ARelativePathStaysInItsDirectory) {
  test::TempDir dir;
  fs::create_directory(dir / "sub");
  write_file(dir / "sub" / "notes.md", "text");
  // The working directory belongs to the whole process. It is put back before the first assertion,
  // because a failed ASSERT returns at once and would leave later tests inside a removed
  // directory.
  const fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  auto copy = save_conflict_copy("sub/notes.md");
  fs::current_path(previous);
  ASSERT_TRUE(copy.has_value()) << copy.error();
  // The result is relative as the argument was, and keeps the "sub" part; a copy named from the
  // file name alone would land in the working directory.
  EXPECT_EQ(*copy, fs::path("sub/notes.conflict.md"));
  EXPECT_EQ(read_file(dir / "sub" / "notes.conflict.md"), "text");
}

TEST(CleanupConflictCopy, ADanglingLinkCountsAsTakenAndIsKept) {
  test::TempDir dir;
  write_file(dir / "notes.md", "text");
  // An existence check that follows links would call this name free. Writing through it would then
  // create elsewhere.md, which the last check rules out.
  fs::create_symlink(dir / "elsewhere.md", dir / "notes.conflict.md");
  auto copy = save_conflict_copy(dir / "notes.md");
  ASSERT_TRUE(copy.has_value()) << copy.error();
  EXPECT_EQ(*copy, dir / "notes.conflict.1.md");
  EXPECT_TRUE(fs::is_symlink(dir / "notes.conflict.md"));
  EXPECT_FALSE(fs::exists(dir / "elsewhere.md"));
}

TEST(CleanupConflictCopy, GivesUpAfterTenThousandNames) {
  test::TempDir dir;
  write_file(dir / "notes.md", "text");
  for (std::size_t n = 0; n < max_conflict_copies; ++n) {
    // Index 0 is the name without a number, so the numbered ones run from 1 to max_conflict_copies
    // - 1 and the total is exactly the limit.
    const std::string name = n == 0 ? "notes.conflict.md" : "notes.conflict." + std::to_string(n) + ".md";
    // O_EXCL makes the setup itself fail if a name were produced twice, which would leave a free
    // name and spoil the test.
    const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << name;
    ::close(fd);
  }
  auto copy = save_conflict_copy(dir / "notes.md");
  ASSERT_FALSE(copy.has_value());
  EXPECT_EQ(copy.error().kind(), ErrorKind::FileWrite);
  EXPECT_EQ(copy.error().display(),
            "file write failed: too many conflict copies for " + (dir / "notes.md").string() + " (max 10000)");
  // Giving up must not cost the user the file: it is still there under its own name with its text.
  EXPECT_EQ(read_file(dir / "notes.md"), "text");
  // The copies plus notes.md itself, so the failed attempt added nothing.
  EXPECT_EQ(test::entry_names(dir.path()).size(), max_conflict_copies + 1);
}

// A text written as a conflict copy takes the first free name, leaves the
// file it is named after (present or not) and every taken name alone.
TEST(CleanupConflictCopy, AWrittenCopyTakesTheFirstFreeNameAndReplacesNothing) {
  test::TempDir dir;
  write_file(dir / "notes.md", "the file's");
  write_file(dir / "notes.conflict.md", "an earlier copy");
  // The second candidate is taken by a dangling link, so the search has to pass both a file and a
  // link before it reaches ".2".
  fs::create_symlink(dir / "elsewhere.md", dir / "notes.conflict.1.md");

  auto copy = write_conflict_copy(dir / "notes.md", "the editor's");
  ASSERT_TRUE(copy.has_value()) << copy.error();
  EXPECT_EQ(*copy, dir / "notes.conflict.2.md");
  EXPECT_EQ(read_file(*copy), "the editor's");
  EXPECT_EQ(read_file(dir / "notes.md"), "the file's");
  EXPECT_EQ(read_file(dir / "notes.conflict.md"), "an earlier copy");
  EXPECT_TRUE(fs::is_symlink(dir / "notes.conflict.1.md"));
  EXPECT_FALSE(fs::exists(dir / "elsewhere.md"));

  // The file the copy is named after needn't exist, and isn't created. The directory then holds
  // five names: notes.md, its three conflict names and gone.conflict.md.
  auto beside_missing = write_conflict_copy(dir / "gone.md", "kept");
  ASSERT_TRUE(beside_missing.has_value()) << beside_missing.error();
  EXPECT_EQ(*beside_missing, dir / "gone.conflict.md");
  EXPECT_FALSE(fs::exists(dir / "gone.md"));
  // Nothing but the copies: no temporary file stays behind.
  EXPECT_EQ(test::entry_names(dir.path()).size(), 5u);
}

// A copy of the user's text never carries the note's id, not even for a
// moment: a scan that met it would take the copy for the note.
TEST(CleanupConflictCopy, ACopyWithoutTheIdIsWrittenWithoutTheNotebooksMetadata) {
  test::TempDir dir;
  const std::string id = "01a2cfd7-43ff-76de-b94d-ce29eb2783d9";
  struct Case {
    const char* name;
    std::string text;
    // In the first case the notebook's block is all the front matter has, so the fences go with
    // it. Text with no block is copied byte for byte.
    std::string copied;
  } const cases[] = {
      {"front matter", "---\nmarblewick:\n  enabled: true\n  id: \"" + id + "\"\n---\n# Title\n\nMine.\n",
       "# Title\n\nMine.\n"},
      {"comment", "<!-- marblewick: {\"enabled\":true,\"id\":\"" + id + "\"} -->\n# Title\n\nMine.\n",
       "# Title\n\nMine.\n"},
      {"none", "# Title\n\nMine.\n", "# Title\n\nMine.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The text is passed in and no file exists at the path; the case's name only keeps the three
    // copies apart in the shared directory.
    auto copy = write_conflict_copy_without_id(dir / (std::string(c.name) + ".md"), c.text);
    ASSERT_TRUE(copy.has_value()) << copy.error();
    EXPECT_EQ(read_file(*copy), c.copied);
    // Looks for the bare id, so it would also catch one left behind in some other form.
    EXPECT_EQ(read_file(*copy).find(id), std::string::npos);
  }
}

TEST(CleanupConflictCopy, RefusesWhatItCannotName) {
  test::TempDir dir;
  write_file(dir / "bad\xff.md", "text");
  struct Case {
    fs::path path;
    std::string display;
  };
  // A stem that isn't valid UTF-8 is refused, whereas such an extension is merely replaced. The
  // message shows the bad byte as U+FFFD, the bytes EF BF BD, so the error text itself stays valid
  // UTF-8. The root path has no file name at all and fails in the same way.
  const Case cases[] = {
      {dir / "missing.md", "file read failed: file does not exist: " + (dir / "missing.md").string()},
      {dir / "bad\xff.md",
       "file read failed: cannot determine file stem: " + dir.path().string() + "/bad\xef\xbf\xbd.md"},
      {"/", "file read failed: cannot determine file stem: /"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    auto copy = save_conflict_copy(c.path);
    ASSERT_FALSE(copy.has_value());
    EXPECT_EQ(copy.error().display(), c.display);
  }
  // The refused file keeps its name, and no copy was made for any of the three.
  EXPECT_EQ(test::entry_names(dir.path()), std::vector<std::string>{"bad\xff.md"});
}

// ---- execute_cleanup -------------------------------------------------------

TEST(CleanupExecute, DeleteRemovesTheFile) {
  test::TempDir dir;
  write_file(dir / "note.md", "text");
  RecordingConfigs configs;
  // This Delete carries a path and no hash, and the file simply goes. A test further down adds a
  // hash that doesn't match the file and gets a copy instead.
  auto result = execute_cleanup(Delete{dir / "note.md"}, configs);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->action, CleanupAction(Delete{dir / "note.md"}));
  EXPECT_FALSE(fs::exists(dir / "note.md"));
  EXPECT_TRUE(result->updated_configs.empty());
  EXPECT_FALSE(result->conflict_copy.has_value());
}

TEST(CleanupExecute, DeleteOfAVanishedFileFails) {
  test::TempDir dir;
  write_file(dir / "note.md", "text");
  // The action is chosen while the file still exists and carried out after it has gone. That is an
  // error, unlike the NoAction chosen for a path already missing at the first step.
  CleanupAction action = determine_cleanup_action(NoteOrigin::Created, dir / "note.md");
  fs::remove(dir / "note.md");
  RecordingConfigs configs;
  auto result = execute_cleanup(std::move(action), configs);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().display(), "file write failed: failed to delete file " + (dir / "note.md").string() +
                                          ": No such file or directory (os error 2)");
}

TEST(CleanupExecute, DeleteAndConflictCopyRefuseASymbolicLink) {
  test::TempDir dir;
  write_file(dir / "target.md", std::string(comment_note));
  fs::create_symlink(dir / "target.md", dir / "link.md");
  RecordingConfigs configs;
  // Deleting would remove the link and a conflict copy would rename it, so both names are checked
  // afterwards, as well as the target's text.
  const CleanupAction actions[] = {Delete{dir / "link.md"}, ConflictCopy{dir / "link.md"}};
  for (const CleanupAction& action : actions) {
    SCOPED_TRACE(action.index());
    auto result = execute_cleanup(action, configs);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().display(), "security: path is a symbolic link: " + (dir / "link.md").string());
  }
  EXPECT_EQ(test::entry_names(dir.path()), (std::vector<std::string>{"link.md", "target.md"}));
  EXPECT_EQ(read_file(dir / "target.md"), comment_note);
}

TEST(CleanupExecute, RemoveFromConfigReportsTheRewrittenFiles) {
  test::TempDir dir;
  write_file(dir / "note.md", "text");
  RecordingConfigs configs;
  configs.answer = {dir / "home" / "marblewick.toml", dir / "marblewick.toml"};
  auto result = execute_cleanup(RemoveFromConfig{dir / "note.md"}, configs);
  ASSERT_TRUE(result.has_value()) << result.error();
  // Compared here, while there has been one call; the list grows with the two calls below.
  EXPECT_EQ(configs.calls, std::vector<fs::path>{dir / "note.md"});
  EXPECT_EQ(result->updated_configs, configs.answer);
  EXPECT_EQ(read_file(dir / "note.md"), "text");

  // A path that no config lists is no failure: the result is a success with nothing updated.
  configs.answer.clear();
  result = execute_cleanup(RemoveFromConfig{dir / "note.md"}, configs);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(result->updated_configs.empty());

  configs.fail = true;
  result = execute_cleanup(RemoveFromConfig{dir / "note.md"}, configs);
  ASSERT_FALSE(result.has_value());
  // The remover's error comes through with its text unchanged.
  EXPECT_EQ(result.error().display(), "config: cannot write marblewick.toml");
}

TEST(CleanupExecute, RemoveFromConfigGoesThroughTheConfigWriterByDefault) {
  test::TempDir dir;
  // Resolved first, because the temporary directory may lie behind a symbolic link and the paths
  // compared below would then differ in spelling.
  const fs::path root = fs::canonical(dir.path());
  test::ScopedEnv home("HOME", (root / "home").string());
  fs::create_directories(root / "home" / ".marblewick");
  fs::create_directories(root / "p");
  const fs::path user_config = root / "home" / ".marblewick" / "marblewick.toml";
  const fs::path project_config = root / "p" / "marblewick.toml";
  const fs::path note = root / "p" / "note.md";
  write_file(note, "text");
  // This config doesn't list the note, so it must be neither rewritten nor reported.
  write_file(user_config, "version = 1\n[settings]\nroots = [\"/elsewhere\"]\n");
  write_file(project_config, "version = 1\n\n[settings]\n# tracked by hand\nroots = [\"./note.md\", \"./keep.md\"]\n");

  // This overload takes the user's paths in place of a remover and edits the config files on disk.
  auto result = execute_cleanup(determine_cleanup_action(NoteOrigin::TomlConfig, note),
                                platform::UserPaths::at_home(root / "home"));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->action, CleanupAction(RemoveFromConfig{note}));
  EXPECT_EQ(result->updated_configs, std::vector<fs::path>{project_config});
  // "./note.md" is matched relative to the config's own directory, p. Only that entry goes: the
  // comment and the blank line survive, so the file is edited in place and not written out anew
  // from parsed values.
  EXPECT_EQ(read_file(project_config), "version = 1\n\n[settings]\n# tracked by hand\nroots = [\"./keep.md\"]\n");
  EXPECT_EQ(read_file(user_config), "version = 1\n[settings]\nroots = [\"/elsewhere\"]\n");
  EXPECT_EQ(read_file(note), "text");
}

TEST(CleanupExecute, ConflictCopyMovesTheFileAsideWithoutItsMetadata) {
  test::TempDir dir;
  write_file(dir / "note.md", std::string(comment_note));
  RecordingConfigs configs;
  auto result = execute_cleanup(ConflictCopy{dir / "note.md"}, configs);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->conflict_copy, dir / "note.conflict.md");
  EXPECT_FALSE(fs::exists(dir / "note.md"));
  // The copy has the title alone. With the block still in it, a later scan could take it for the
  // note.
  EXPECT_EQ(read_file(dir / "note.conflict.md"), "# Title\n");
}

// A copy is never a second file of the note, even one a program still
// writes into: it writes on into the copy, every line of it kept, and the
// copy loses the note's block once that program is done.
TEST(CleanupExecute, ACopyAProgramStillWritesIntoLosesTheNotesBlockOnceItIsDone) {
  const std::string front = "---\nmarblewick:\n  id: 0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b\n---\n# Title\n";
  struct Case {
    const char* name;
    std::string text;
    std::string without_block;
    bool removal;  // a removal that finds another program's save
  };
  const std::vector<Case> cases = {
      {"front matter, kept as a copy", front, "# Title\n", false},
      {"a comment, kept as a copy", std::string(comment_note), "# Title\n", false},
      {"front matter, a removal after another program's save", front, "# Title\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path note = dir / "note.md";
    write_file(note, c.text);
    // An open descriptor follows the file and not its name, so what is written here after the move
    // still lands in the moved file. O_APPEND puts it at the end, whatever the length is by then.
    const int held = ::open(note.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(held, 0);
    file_note::KeptAside kept;
    const file_note::WriterSeam seam{.kept = kept};
    RecordingConfigs configs;
    // A Delete with a hash removes the file only if its text is the one hashed. This hash can't
    // match, so the text counts as another program's save and is kept as a copy.
    const CleanupAction action =
        c.removal ? CleanupAction(Delete{note, std::string("the hash of a text the notebook saw earlier")})
                  : CleanupAction(ConflictCopy{note});
    auto result = execute_cleanup(action, configs, &seam);
    ASSERT_TRUE(result.has_value()) << result.error();
    const fs::path copy = dir / "note.conflict.md";
    // A removal lists its copy in kept_copies and a conflict copy has its own field; both are
    // brought to one form for the comparison.
    EXPECT_EQ(c.removal ? result->kept_copies : std::vector<fs::path>{*result->conflict_copy},
              std::vector<fs::path>{copy});
    EXPECT_FALSE(fs::exists(note));
    const std::string line = "a logger's line\n";
    // Written after the cleanup has returned, so this line can survive only if the later removal
    // of the block takes in late writes.
    ASSERT_EQ(::write(held, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    ::close(held);
    // The block goes some time after the descriptor is closed, hence the waiting. For each case
    // the copy must end up as "# Title\n" followed by the logger's line.
    ASSERT_TRUE(test::eventually([&] { return read_file(copy) == c.without_block + line; })) << read_file(copy);
    // The file the block was taken out of goes too: only the copy is left.
    EXPECT_TRUE(test::eventually([&] {
      // Equality with a list of one name holds only when nothing else is left, so the order in
      // which entries are listed doesn't matter.
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
      return names == std::vector<std::string>{"note.conflict.md"};
    }));
  }
}

// A file that is not text is moved aside as it is: it carries no block.
TEST(CleanupExecute, ConflictCopyOfAFileThatIsNotTextKeepsItsBytes) {
  test::TempDir dir;
  // The byte 0xFF never occurs in valid UTF-8, so this can't be read as text and searched for a
  // block.
  write_file(dir / "note.md", "\xff binary");
  RecordingConfigs configs;
  auto result = execute_cleanup(ConflictCopy{dir / "note.md"}, configs);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->conflict_copy, dir / "note.conflict.md");
  EXPECT_EQ(read_file(dir / "note.conflict.md"), "\xff binary");
  EXPECT_FALSE(fs::exists(dir / "note.md"));
}

// ---- strip_marblewick_metadata -----------------------------------------------

TEST(CleanupStrip, RemovesEitherFormAndBothTogether) {
  struct Case {
    std::string name;
    std::string text;
    std::string stripped;
  };
  // Other front matter keys keep their fences, but a front matter with nothing else in it vanishes
  // whole. The last case cuts the comment just after its "-->" (hence the + 3) and puts front
  // matter on the next line, so both blocks have to go in one pass.
  const Case cases[] = {
      {"comment", std::string(comment_note), "# Title\n"},
      {"front matter", "---\ntitle: Plan\nmarblewick:\n  enabled: true\n  id: \"x\"\n---\n# Plan\n",
       "---\ntitle: Plan\n---\n# Plan\n"},
      {"front matter with the block alone", "---\nmarblewick:\n  enabled: true\n---\nBody\n", "Body\n"},
      {"both",
       std::string(comment_note.substr(0, comment_note.find("-->") + 3)) +
           "\n---\ntitle: Plan\nmarblewick:\n  enabled: true\n---\nBody\n",
       "---\ntitle: Plan\n---\nBody\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    write_file(dir / "note.md", c.text);
    auto stripped = strip_marblewick_metadata(dir / "note.md");
    ASSERT_TRUE(stripped.has_value()) << stripped.error();
    EXPECT_EQ(read_file(dir / "note.md"), c.stripped);
  }
}

TEST(CleanupStrip, AFileWithoutMetadataIsNotRewritten) {
  test::TempDir dir;
  const fs::path file = dir / "note.md";
  // Has front matter, a comment and a CRLF line ending, none of them the notebook's. A rewrite
  // that normalised line endings would show in the text.
  const std::string text = "---\ntitle: Plan\n---\n<!-- a comment -->\r\nBody\n";
  write_file(file, text);
  // Access and modification time are both moved far into the past, so any write would show as a
  // newer time even if it came within the same second as the setup.
  const timespec old_times[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), old_times, 0), 0);
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);

  RecordingConfigs configs;
  auto result = execute_cleanup(StripMetadata{file}, configs);
  ASSERT_TRUE(result.has_value()) << result.error();

  struct stat after {};
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  // The same inode shows the file wasn't swapped for a new one by a rename, which the text alone
  // couldn't tell.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(read_file(file), text);
  EXPECT_EQ(test::entry_names(dir.path()), std::vector<std::string>{"note.md"});
}

TEST(CleanupStrip, RefusesASymbolicLinkBeforeWriting) {
  test::TempDir dir;
  write_file(dir / "target.md", std::string(comment_note));
  fs::create_symlink(dir / "target.md", dir / "link.md");
  RecordingConfigs configs;
  auto result = execute_cleanup(StripMetadata{dir / "link.md"}, configs);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().display(), "security: path is a symbolic link: " + (dir / "link.md").string());
  // Replacing the path by a rename would have turned the link into a plain file, and writing
  // through it would have changed the target; neither may happen.
  EXPECT_TRUE(fs::is_symlink(dir / "link.md"));
  EXPECT_EQ(read_file(dir / "target.md"), comment_note);
}

}  // namespace
}  // namespace mw::cleanup
