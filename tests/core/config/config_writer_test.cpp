// The configuration writer on real files: creating, adding, removing,
// containment and the clean-up across the user's and the project's files.

#include "core/config/config_writer.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config/marblewick_config.hpp"
#include "tests/support/special_files.hpp"
#include "tests/support/files.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::config {
namespace {

using config_writer::best_effort_canonicalize;
using config_writer::make_relative;
using test::read_file;
using test::write_file;

namespace fs = std::filesystem;

// Uses lstat, so the number belongs to the entry itself and not to the target of a link. Tests
// compare it before and after a call: a file replaced by a new one beside it gets another number
// even when the text is identical. On failure the test is marked failed but goes on, and the
// zeroed struct makes the result 0.
ino_t inode(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) ADD_FAILURE() << "no status for " << path;
  return status.st_ino;
}

// Folds success and error into one string, so a single EXPECT_EQ checks both that the call failed
// and the exact message. An unexpected success shows up as "<succeeded>" in the output.
std::string failure(const Result<void>& result) { return result ? "<succeeded>" : result.error().display(); }

// Every test has its own home and project directories; the temporary
// directory is canonicalized so stored forms can be spelt out.
class ConfigWriterTest : public testing::Test {
 protected:
  // Members are initialised in the order they are declared, and each path below is built from the
  // ones above it, so dir_ has to stay first and the order must be kept.
  test::TempDir dir_;
  fs::path root_ = fs::canonical(dir_.path());
  fs::path home_ = root_ / "home";
  fs::path project_ = root_ / "p";
  fs::path config_ = project_ / "marblewick.toml";
  // HOME names another directory: the user's files are found through the
  // paths value alone.
  test::ScopedEnv home_env_{"HOME", (root_ / "elsewhere").string()};
  // Handed to the calls that look up the user's file or expand "~". Code that read HOME instead
  // would look under root_ / "elsewhere" and miss home_.
  platform::UserPaths paths_ = platform::UserPaths::at_home(home_);

  // Creates the directories but no configuration, so each test starts with config_ absent and
  // writes whatever text it needs.
  void SetUp() override {
    fs::create_directories(home_);
    fs::create_directories(project_ / "docs");
  }
};

// ---- paths -----------------------------------------------------------------

TEST_F(ConfigWriterTest, CanonicalAndRelativeForms) {
  fs::create_symlink(project_ / "docs", root_ / "docs-link");
  EXPECT_EQ(best_effort_canonicalize(root_ / "docs-link"), project_ / "docs");
  // Only the last component is missing, so the parent is resolved through the link and "new.md" is
  // put back on the result.
  EXPECT_EQ(best_effort_canonicalize(root_ / "docs-link" / "new.md"), project_ / "docs" / "new.md");
  // Here the parent does not exist either, and the path comes back exactly as given.
  EXPECT_EQ(best_effort_canonicalize(root_ / "missing" / "new.md"), root_ / "missing" / "new.md");
  EXPECT_EQ(best_effort_canonicalize(project_ / "docs" / ".."), project_);
  // With "missing" absent the ".." cannot be resolved on disk, and it is not cancelled out
  // textually: the path keeps both components. The line above gives project_ because "docs" does
  // exist.
  EXPECT_EQ(best_effort_canonicalize(root_ / "missing" / ".."), root_ / "missing" / "..");
  EXPECT_EQ(best_effort_canonicalize("relative.md"), "relative.md");

  // Each path is made relative to project_. Paths inside it gain a "./" prefix after links, "."
  // and doubled slashes are resolved; paths outside it and paths that are already relative come
  // back unchanged. The entry ending in "2/a.md" names a sibling, p2, which shares the text prefix
  // of p but not the component.
  const struct {
    fs::path path;
    fs::path expected;
  } cases[] = {
      {project_, "./"},
      {project_ / "docs" / "a.md", "./docs/a.md"},
      {root_ / "docs-link" / "a.md", "./docs/a.md"},
      {project_ / "." / "docs//", "./docs"},
      {root_ / "elsewhere" / "a.md", root_ / "elsewhere" / "a.md"},
      // Outside the base the path stays as given, link and all.
      {root_ / "." / "home", root_ / "." / "home"},
      {project_.string() + "2/a.md", project_.string() + "2/a.md"},
      {"docs/a.md", "docs/a.md"},
      {"", ""},
  };
  // Comparing fs::path values is lexical and never touches the disk, so "./" and "." would count
  // as different here.
  for (const auto& c : cases) EXPECT_EQ(make_relative(c.path, project_), c.expected) << c.path;
}

// ---- create_config ---------------------------------------------------------

TEST_F(ConfigWriterTest, CreateWritesTheDefaultLayout) {
  // One root of each kind: the configuration's own directory is stored as "./", a directory below
  // it as "./docs", and one outside it in full.
  const std::vector<fs::path> roots = {project_, project_ / "docs", "/elsewhere"};
  ASSERT_TRUE(ConfigWriter::create_config(config_, roots).has_value());
  EXPECT_EQ(read_file(config_),
            "version = 1\n"
            "\n"
            "[settings]\n"
            "explicit_only = false\n"
            "roots = ['./', './docs', '/elsewhere']\n"
            "exclude = ['node_modules/**', '.git/**', 'target/**']\n");
  auto read = MarblewickConfig::from_file(config_);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->version, 1u);
  EXPECT_FALSE(read->settings.explicit_only);
  EXPECT_EQ(read->settings.roots, (std::vector<std::string>{"./", "./docs", "/elsewhere"}));
  EXPECT_EQ(read->settings.exclude, (std::vector<std::string>{"node_modules/**", ".git/**", "target/**"}));
  // The directory listing also shows that no temporary file stays behind after a successful write.
  EXPECT_EQ(test::entry_names(project_), (std::vector<std::string>{"docs", "marblewick.toml"}));

  // An empty list of roots still writes the key, as an empty array.
  const fs::path second = project_ / "docs" / "marblewick.toml";
  ASSERT_TRUE(ConfigWriter::create_config(second, {}).has_value());
  EXPECT_NE(read_file(second).find("\nroots = []\n"), std::string::npos) << read_file(second);
}

TEST_F(ConfigWriterTest, CreateMakesMissingDirectories) {
  // Neither "new" nor "deeper" exists yet, so more than one level has to be created. The root "n"
  // is never created, and it is still stored relative to the configuration's directory.
  const fs::path config = root_ / "new" / "deeper" / "marblewick.toml";
  ASSERT_TRUE(ConfigWriter::create_config(config, std::vector<fs::path>{root_ / "new" / "deeper" / "n"}).has_value());
  EXPECT_EQ(MarblewickConfig::from_file(config)->settings.roots, std::vector<std::string>{"./n"});

  // A regular file where a directory is needed makes the creation fail with ENOTDIR, which is 20
  // on Linux.
  write_file(root_ / "plain", "");
  EXPECT_EQ(failure(ConfigWriter::create_config(root_ / "plain" / "x" / "marblewick.toml", {})),
            "config: failed to create directory: Not a directory (os error 20)");
}

TEST_F(ConfigWriterTest, CreateNeverReplacesAFile) {
  // The existing text is not a configuration at all, only a comment, so the refusal rests on the
  // file being there and not on what it holds.
  write_file(config_, "# mine\n");
  EXPECT_EQ(failure(ConfigWriter::create_config(config_, std::vector<fs::path>{project_})),
            "config: config file already exists: " + config_.string());
  EXPECT_EQ(read_file(config_), "# mine\n");
  // The temporary file was linked nowhere and is gone.
  EXPECT_EQ(test::entry_names(project_), (std::vector<std::string>{"docs", "marblewick.toml"}));
}

TEST_F(ConfigWriterTest, CreateRefusesLinks) {
  // The link dangles. Writing through it would create elsewhere.toml, which is why the absence of
  // the target is checked after the refusal.
  fs::create_symlink(root_ / "elsewhere.toml", config_);
  EXPECT_EQ(failure(ConfigWriter::create_config(config_, {})),
            "config: failed to write config: security: path is a symbolic link: " + config_.string());
  EXPECT_FALSE(fs::exists(root_ / "elsewhere.toml"));
  fs::remove(config_);

  // The first root is acceptable and the second is a link, which refuses the whole call. Since
  // "not-yet" does not appear, the roots are checked before any directory is created.
  fs::create_symlink(project_ / "docs", project_ / "docs-link");
  const fs::path config = root_ / "not-yet" / "marblewick.toml";
  EXPECT_EQ(failure(ConfigWriter::create_config(config, std::vector<fs::path>{project_, project_ / "docs-link"})),
            "security: path is a symbolic link: " + (project_ / "docs-link").string());
  EXPECT_FALSE(fs::exists(root_ / "not-yet"));
}

TEST_F(ConfigWriterTest, CreateNeedsAParentDirectory) {
  // In std::filesystem the parent of "/" is "/" itself, while the parent of an empty path is
  // empty. The two inputs therefore reach the same error from different parent_path() results.
  for (const fs::path& path : {fs::path("/"), fs::path()}) {
    EXPECT_EQ(failure(ConfigWriter::create_config(path, {})), "config: config path has no parent") << path;
  }
}

// ---- add_roots, add_tracked_directories ------------------------------------

const std::string commented =
    "# Notes for the project\n"
    "version = 1  # format\n"
    "\n"
    "[settings]\n"
    "explicit_only = false\n"
    "roots = [\n"
    "  # the main notes\n"
    "  \"./notes\",   # daily\n"
    "  \"./work\",\n"
    "]\n"
    "exclude = [ \"x/**\" ]\n"
    "\n"
    "# how saving works\n"
    "[sync]\n"
    "git_auto_commit = true\n";

TEST_F(ConfigWriterTest, AddKeepsEverythingButTheChangedArray) {
  write_file(config_, commented);
  // One path lies below the configuration's directory and is stored as './docs'; the other lies
  // outside and is stored whole.
  const std::vector<fs::path> paths = {project_ / "docs", root_ / "outside.md"};
  ASSERT_TRUE(ConfigWriter::add_roots(config_, paths).has_value());
  std::string expected = commented;
  // The new entries go between the last element and the closing bracket, so the expected text is
  // built by replacing just this tail. They take over the two-space indent, one entry to a line,
  // and the trailing comma. Old entries keep their double quotes while new ones are written in
  // single quotes.
  const std::string old_tail = "  \"./work\",\n]\n";
  expected.replace(expected.find(old_tail), old_tail.size(),
                   "  \"./work\",\n  './docs',\n  '" + (root_ / "outside.md").string() + "',\n]\n");
  EXPECT_EQ(read_file(config_), expected);

  // The key does not exist yet. It is added directly after the last key of [settings], ahead of
  // the blank line and the comment that belong to [sync].
  ASSERT_TRUE(ConfigWriter::add_tracked_directories(config_, std::vector<fs::path>{project_ / "docs"}).has_value());
  const std::string exclude_line = "exclude = [ \"x/**\" ]\n";
  expected.insert(expected.find(exclude_line) + exclude_line.size(), "tracked_directories = ['./docs']\n");
  EXPECT_EQ(read_file(config_), expected);
}

TEST_F(ConfigWriterTest, AddAppendsASettingsTableWhenThereIsNone) {
  // The file ends inside [sync], so the new table needs its own header after a blank line; without
  // it, roots would become a key of [sync]. Reading git_remote back confirms that the older table
  // is intact.
  const std::string text = "# just a version\nversion = 1\n\n[sync]\ngit_remote = \"up\" # mine\n";
  write_file(config_, text);
  ASSERT_TRUE(ConfigWriter::add_roots(config_, std::vector<fs::path>{project_ / "docs" / "a.md"}).has_value());
  EXPECT_EQ(read_file(config_), text + "\n[settings]\nroots = ['./docs/a.md']\n");
  auto read = MarblewickConfig::from_file(config_);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->sync.git_remote, "up");
}

TEST_F(ConfigWriterTest, AddSkipsStoredFormsButStillRewrites) {
  write_file(config_, "version = 1\n[settings]\nroots = [\"./docs\", \"notes/a.md\"]\n");
  const ino_t before = inode(config_);
  // The first two paths match stored entries, "./docs" after conversion and "notes/a.md" as
  // written, and are skipped. The repeated "other/b.md" is added twice: new paths are compared
  // with what the file held before the call, not with each other.
  const std::vector<fs::path> paths = {project_ / "docs", "notes/a.md", "other/b.md", "other/b.md"};
  ASSERT_TRUE(ConfigWriter::add_roots(config_, paths).has_value());
  EXPECT_EQ(read_file(config_), "version = 1\n[settings]\nroots = [\"./docs\", \"notes/a.md\", 'other/b.md', 'other/b.md']\n");
  EXPECT_NE(inode(config_), before);

  const ino_t second = inode(config_);
  // Nothing is left to add, yet the call succeeds and the file is still replaced: same text,
  // different inode.
  ASSERT_TRUE(ConfigWriter::add_roots(config_, std::vector<fs::path>{project_ / "docs"}).has_value());
  EXPECT_EQ(read_file(config_), "version = 1\n[settings]\nroots = [\"./docs\", \"notes/a.md\", 'other/b.md', 'other/b.md']\n");
  EXPECT_NE(inode(config_), second);
}

TEST_F(ConfigWriterTest, AddKeepsCrLfLines) {
  // Every line ends in CR LF. Both the element added to the multi-line array and the new
  // tracked_directories line have to end the same way, or the file would have mixed line endings.
  const std::string text = "version = 1\r\n\r\n[settings]\r\nroots = [\r\n  \"./a\",\r\n]\r\n";
  write_file(config_, text);
  ASSERT_TRUE(ConfigWriter::add_roots(config_, std::vector<fs::path>{project_ / "docs"}).has_value());
  ASSERT_TRUE(ConfigWriter::add_tracked_directories(config_, std::vector<fs::path>{project_ / "docs"}).has_value());
  EXPECT_EQ(read_file(config_),
            "version = 1\r\n\r\n[settings]\r\nroots = [\r\n  \"./a\",\r\n  './docs',\r\n]\r\n"
            "tracked_directories = ['./docs']\r\n");
}

TEST_F(ConfigWriterTest, AddRefusesWhatItCannotEdit) {
  const struct {
    const char* text;
    bool tracked;
    const char* message;
  } cases[] = {
      {"version = 1\nsettings = { roots = [] }\n", false, "config: settings is not a table"},
      {"version = 1\nsettings = \"x\"\n", false, "config: settings is not a table"},
      {"version = 1\n[[settings]]\n", false, "config: settings is not a table"},
      {"version = 1\n[settings]\nroots = \"./a\"\n", false, "config: roots is not an array"},
      {"version = 1\n[settings]\n[[settings.roots]]\nx = 1\n", false, "config: roots is not an array"},
      {"version = 1\n[settings]\ntracked_directories = 3\n", true, "config: tracked_directories is not an array"},
      {"version = 1\n[settings\n", false,
       "config: failed to parse TOML: Error while parsing table header: expected ']', saw '\\n' at line 2, "
       "column 10"},
  };
  const std::vector<fs::path> paths = {project_ / "docs"};
  for (const auto& c : cases) {
    write_file(config_, c.text);
    const Result<void> result = c.tracked ? ConfigWriter::add_tracked_directories(config_, paths)
                                          : ConfigWriter::add_roots(config_, paths);
    EXPECT_EQ(failure(result), c.message) << c.text;
    // A refusal must leave the file byte for byte as it was.
    EXPECT_EQ(read_file(config_), c.text);
  }
}

TEST_F(ConfigWriterTest, SettingsMadeOfDottedKeysAreExtendedInTheirOwnForm) {
  // TOML does not allow a [settings] header for a table already defined through dotted keys, so
  // new keys have to be added as "settings.roots = ..." beside the existing ones.
  const std::string text = "version = 1\nsettings.files = [\"./a.md\"]\nsettings.exclude = [\"x/**\"]\n";
  write_file(config_, text);
  ASSERT_TRUE(ConfigWriter::add_roots(config_, std::vector<fs::path>{project_ / "docs"}).has_value());
  ASSERT_TRUE(ConfigWriter::add_tracked_directories(config_, std::vector<fs::path>{project_ / "notes"}).has_value());
  EXPECT_EQ(read_file(config_), text + "settings.roots = ['./docs']\nsettings.tracked_directories = ['./notes']\n");
  auto read = MarblewickConfig::from_file(config_);
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read->settings.roots, std::vector<std::string>{"./docs"});
  EXPECT_EQ(read->settings.exclude, std::vector<std::string>{"x/**"});
  // Its arrays are edited in place.
  ASSERT_TRUE(ConfigWriter::remove_roots(config_, project_ / "a.md").has_value());
  // "./a.md" was the only element, so the array is left empty and its key stays.
  EXPECT_NE(read_file(config_).find("settings.files = []\n"), std::string::npos);
}

TEST_F(ConfigWriterTest, AddFailsOnTheFileOrALinkedPathAndChangesNothing) {
  // Unlike create_config, adding never creates the configuration: a missing file is an error and
  // stays missing.
  EXPECT_EQ(failure(ConfigWriter::add_tracked_directories(config_, std::vector<fs::path>{project_})),
            "not found: file not found: " + config_.string());
  EXPECT_FALSE(fs::exists(config_));

  write_file(root_ / "real.toml", "version = 1\n");
  // The link's target is a valid configuration, so the refusal comes from the link alone.
  fs::create_symlink(root_ / "real.toml", config_);
  EXPECT_EQ(failure(ConfigWriter::add_roots(config_, std::vector<fs::path>{project_})),
            "security: path is a symbolic link: " + config_.string());
  fs::remove(config_);

  write_file(config_, "version = 1\n");
  fs::create_symlink(project_ / "docs", project_ / "docs-link");
  // project_ by itself could be added, but the link after it fails the call as a whole, and
  // nothing is written for either.
  EXPECT_EQ(failure(ConfigWriter::add_roots(config_, std::vector<fs::path>{project_, project_ / "docs-link"})),
            "security: path is a symbolic link: " + (project_ / "docs-link").string());
  EXPECT_EQ(read_file(config_), "version = 1\n");
}

// ---- remove_roots ----------------------------------------------------------

TEST_F(ConfigWriterTest, RemoveTakesEveryEntryThatNamesThePath) {
  // The path does not exist on disk, so removal cannot depend on that. In roots, "./notes" and
  // "notes" both name it and go, while the number 7 is passed over and kept. In files, the
  // absolute form and the one with extra slashes go; "~/notes" and the entry below the path stay.
  // "./././notes" goes from tracked_directories, "notes2" stays, and exclude is not searched.
  const fs::path notes = project_ / "notes";
  const std::string p = project_.string();
  write_file(config_,
             "version = 1\n"
             "[settings]\n"
             "roots = [\"./notes\", \"./other\", \"notes\", 7]\n"
             "files = [\"" + p + "/notes\", \"~/notes\", \"" + p + "//notes/\", \"./notes/a.md\"]\n"
             "tracked_directories = [\"./././notes\", \"notes2\"]\n"
             "exclude = [\"notes\"]\n");
  ASSERT_TRUE(ConfigWriter::remove_roots(config_, notes).has_value());
  EXPECT_EQ(read_file(config_),
            "version = 1\n"
            "[settings]\n"
            "roots = [\"./other\", 7]\n"
            "files = [\"~/notes\", \"./notes/a.md\"]\n"
            "tracked_directories = [\"notes2\"]\n"
            "exclude = [\"notes\"]\n");
}

TEST_F(ConfigWriterTest, RemoveKeepsTheCommentsOfAMultiLineArray) {
  write_file(config_, commented);
  ASSERT_TRUE(ConfigWriter::remove_roots(config_, project_ / "work").has_value());
  std::string expected = commented;
  // This element has no comment of its own, so its whole line disappears. The comment above the
  // first element is untouched.
  const std::string work = "  \"./work\",\n";
  expected.erase(expected.find(work), work.size());
  EXPECT_EQ(read_file(config_), expected);

  ASSERT_TRUE(ConfigWriter::remove_roots(config_, project_ / "notes").has_value());
  // A comment that follows a removed element survives: the value, its comma and the padding go,
  // and "# daily" moves to the indent of the array.
  const std::string notes = "  \"./notes\",   # daily\n";
  expected.replace(expected.find(notes), notes.size(), "  # daily\n");
  EXPECT_EQ(read_file(config_), expected);
}

TEST_F(ConfigWriterTest, RemoveRewritesEvenWhenNothingMatches) {
  // A roots value that is not an array is passed over here, whereas add_roots refuses it. Removing
  // "./a" later leaves the two brackets on separate lines, still with CR LF.
  const std::string text = "version = 1\r\n[settings]\r\nroots = \"not an array\"\r\nfiles = [\r\n  \"./a\",\r\n]\r\n";
  write_file(config_, text);
  const ino_t before = inode(config_);
  ASSERT_TRUE(ConfigWriter::remove_roots(config_, project_ / "b").has_value());
  EXPECT_EQ(read_file(config_), text);
  EXPECT_NE(inode(config_), before);
  ASSERT_TRUE(ConfigWriter::remove_roots(config_, project_ / "a").has_value());
  EXPECT_EQ(read_file(config_), "version = 1\r\n[settings]\r\nroots = \"not an array\"\r\nfiles = [\r\n]\r\n");
}

TEST_F(ConfigWriterTest, RemoveNeedsASettingsTable) {
  // A missing settings key, an array and a number all give the same error, and the file keeps its
  // text.
  for (const char* text : {"version = 1\n", "version = 1\nsettings = [1]\n", "version = 1\nsettings = 1\n"}) {
    write_file(config_, text);
    EXPECT_EQ(failure(ConfigWriter::remove_roots(config_, project_)), "config: settings table not found") << text;
    EXPECT_EQ(read_file(config_), text);
  }
  EXPECT_EQ(failure(ConfigWriter::remove_roots(project_ / "none.toml", project_)),
            "not found: file not found: " + (project_ / "none.toml").string());
  // Only the start of the message is compared, which leaves the parser's own wording and position
  // out of this check.
  write_file(config_, "= 1\n");
  EXPECT_TRUE(failure(ConfigWriter::remove_roots(config_, project_)).starts_with("config: failed to parse TOML: "));
}

// ---- config_contains_path --------------------------------------------------

TEST_F(ConfigWriterTest, ContainsThroughEntriesAndTheirAncestors) {
  fs::create_directories(home_ / "notes");
  // The entry in roots names the link, while one of the queries names the real directory. Both
  // sides have to be resolved for them to meet.
  fs::create_symlink(project_ / "docs", project_ / "docs-link");
  write_file(config_,
             "version = 1\n[settings]\n"
             "roots = [\"./docs-link\"]\n"
             "files = [\"./single.md\"]\n"
             "tracked_directories = [\"~/notes\", \"/nowhere/at/all\"]\n");
  // A path is contained when an entry equals it or is one of its ancestors, compared by whole
  // components: "notes-old" is not below "notes", and "single.md.bak" is not "single.md".
  // "/nowhere/at/all" covers paths below it without existing, but "/nowhere/at" lies above the
  // entry and is not covered.
  const struct {
    fs::path path;
    bool contained;
  } cases[] = {
      {home_ / "notes" / "a.md", true},
      {home_ / "notes", true},
      {home_ / "notes-old" / "a.md", false},
      {project_ / "docs" / "deep" / "b.md", true},
      {project_ / "docs-link" / "b.md", true},
      {project_ / "single.md", true},
      {project_ / "single.md.bak", false},
      {project_ / "other.md", false},
      {"/nowhere/at/all/x", true},
      {"/nowhere/at", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ConfigWriter::config_contains_path(config_, c.path, paths_), c.contained) << c.path;
}

TEST_F(ConfigWriterTest, ContainsIsFalseOnAnyProblem) {
  const fs::path file = project_ / "docs" / "a.md";
  // The function returns a plain bool, so a missing file, a parse error, absent settings and a
  // value of the wrong type all look the same to the caller: not contained.
  EXPECT_FALSE(ConfigWriter::config_contains_path(config_, file, paths_));
  for (const char* text : {"[settings\n", "version = 1\n", "settings = 2\n", "[settings]\nroots = \"./docs\"\n"}) {
    write_file(config_, text);
    EXPECT_FALSE(ConfigWriter::config_contains_path(config_, file, paths_)) << text;
  }
  // The same content is asked twice, through a link and by its real path. Only the second answers
  // true, so the link is what makes the first one false.
  write_file(root_ / "real.toml", "[settings]\nroots = [\"" + project_.string() + "\"]\n");
  fs::remove(config_);
  fs::create_symlink(root_ / "real.toml", config_);
  EXPECT_FALSE(ConfigWriter::config_contains_path(config_, file, paths_));
  EXPECT_TRUE(ConfigWriter::config_contains_path(root_ / "real.toml", file, paths_));
}

// ---- across the user's and the project's files -----------------------------

class AllConfigs : public ConfigWriterTest {
 protected:
  // The user's configuration sits in a .marblewick directory below home_, and the project's lies
  // directly in project_, one level above the note's directory.
  fs::path user_config_ = home_ / ".marblewick" / "marblewick.toml";
  fs::path note_ = project_ / "docs" / "a.md";

  void SetUp() override {
    // The base has to run first, because it creates project_ / "docs", where the note is written.
    ConfigWriterTest::SetUp();
    fs::create_directories(user_config_.parent_path());
    write_file(note_, "# a\n");
  }
};

TEST_F(AllConfigs, RemovesFromTheUsersFileThenTheProjects) {
  // The user's file names the note by its absolute path and the project's by a relative one; both
  // have to be recognised. The expected lists also fix the order, user first.
  write_file(user_config_, "version = 1\n[settings]\nroots = [\"" + note_.string() + "\", \"/kept\"]  # user\n");
  write_file(config_, "version = 1\n[settings]\nfiles = [\"./docs/a.md\"]\n# project\n");
  EXPECT_EQ(ConfigWriter::find_configs_containing_path(note_, paths_), (std::vector<fs::path>{user_config_, config_}));

  auto rewritten = ConfigWriter::remove_path_from_all_configs(note_, paths_);
  ASSERT_TRUE(rewritten.has_value()) << rewritten.error();
  EXPECT_EQ(*rewritten, (std::vector<fs::path>{user_config_, config_}));
  EXPECT_EQ(read_file(user_config_), "version = 1\n[settings]\nroots = [\"/kept\"]  # user\n");
  EXPECT_EQ(read_file(config_), "version = 1\n[settings]\nfiles = []\n# project\n");

  EXPECT_TRUE(ConfigWriter::find_configs_containing_path(note_, paths_).empty());
  // With the entries gone, a second run is a success with an empty list, not an error.
  rewritten = ConfigWriter::remove_path_from_all_configs(note_, paths_);
  ASSERT_TRUE(rewritten.has_value()) << rewritten.error();
  EXPECT_TRUE(rewritten->empty());
}

TEST_F(AllConfigs, AFifoInPlaceOfAConfigurationIsPassedOverWithoutBlocking) {
  write_file(user_config_, "version = 1\n[settings]\nroots = [\"" + note_.string() + "\"]\n");
  // Opening a FIFO for reading normally waits for a writer, so a plain read of this configuration
  // could hang for good. The deadline turns such a hang into a failure, and the user's file must
  // still be rewritten.
  test::make_fifo(config_);
  Result<std::vector<fs::path>> rewritten;
  ASSERT_TRUE(test::returns_before_deadline(
      {config_}, [&] { rewritten = ConfigWriter::remove_path_from_all_configs(note_, paths_); }));
  ASSERT_TRUE(rewritten.has_value()) << rewritten.error();
  EXPECT_EQ(*rewritten, std::vector<fs::path>{user_config_});
  EXPECT_EQ(read_file(user_config_), "version = 1\n[settings]\nroots = []\n");
}

TEST_F(AllConfigs, AFileThatIsBothTheUsersAndTheProjectsCountsOnce) {
  // The note lies below the user's own .marblewick directory, so the lookup of the user's file and
  // the project lookup lead to the same configuration. It must be listed and rewritten once.
  const fs::path note = user_config_.parent_path() / "inbox" / "b.md";
  fs::create_directories(note.parent_path());
  write_file(note, "");
  write_file(user_config_, "version = 1\n[settings]\nroots = [\"./inbox/b.md\", \"./inbox\"]\n");
  EXPECT_EQ(ConfigWriter::find_configs_containing_path(note, paths_), std::vector<fs::path>{user_config_});
  auto rewritten = ConfigWriter::remove_path_from_all_configs(note, paths_);
  ASSERT_TRUE(rewritten.has_value()) << rewritten.error();
  EXPECT_EQ(*rewritten, std::vector<fs::path>{user_config_});
  // Only the entry equal to the note is removed. "./inbox" stays, although it is an ancestor and
  // therefore still covers the note.
  EXPECT_EQ(read_file(user_config_), "version = 1\n[settings]\nroots = [\"./inbox\"]\n");
}

TEST_F(AllConfigs, AFileBelowATrackedDirectoryRewritesWithoutRemoving) {
  // Selection and removal use different tests. "./docs" covers the note as an ancestor, so this
  // file is picked, but no entry equals the note, so nothing is taken out. The returned list
  // therefore means files rewritten, not files that lost an entry.
  const std::string text = "version = 1\n[settings]\ntracked_directories = [\"./docs\"]\n";
  write_file(config_, text);
  const ino_t before = inode(config_);
  auto rewritten = ConfigWriter::remove_path_from_all_configs(note_, paths_);
  ASSERT_TRUE(rewritten.has_value()) << rewritten.error();
  EXPECT_EQ(*rewritten, std::vector<fs::path>{config_});
  EXPECT_EQ(read_file(config_), text);
  EXPECT_NE(inode(config_), before);
}

TEST_F(AllConfigs, FilesThatDoNotCoverThePathAreLeftAlone) {
  const std::string user = "version = 1\n[settings]\nroots = [\"/somewhere/else\"]\n";
  write_file(user_config_, user);
  const ino_t before = inode(user_config_);
  EXPECT_TRUE(ConfigWriter::find_configs_containing_path(note_, paths_).empty());
  auto rewritten = ConfigWriter::remove_path_from_all_configs(note_, paths_);
  ASSERT_TRUE(rewritten.has_value()) << rewritten.error();
  EXPECT_TRUE(rewritten->empty());
  // An unchanged inode shows that the file was not rewritten at all, which comparing the text
  // alone could not tell.
  EXPECT_EQ(inode(user_config_), before);
  EXPECT_FALSE(fs::exists(config_));
}

// ---- renames -----------------------------------------------------------------

TEST_F(ConfigWriterTest, ARenamedFileKeepsItsEntriesWhereTheyStood) {
  fs::create_directories(project_ / "notes");
  // The disk is in the state after the rename: b.md exists and a.md does not, so entries have to
  // be matched to a path that is already gone.
  test::write_file(project_ / "notes" / "b.md", "# B\n");
  const std::string before =
      "version = 1\n"
      "# tracked by path\n"
      "[settings]\n"
      "files = [\n"
      "  \"./notes/a.md\",  # the plan\n"
      "  \"./other.md\",\n"
      "]\n"
      "roots = [\"notes/a.md\", \"./docs\"]\n";
  test::write_file(config_, before);

  auto renamed = ConfigWriter::rename_path(config_, project_ / "notes" / "a.md", project_ / "notes" / "b.md");
  ASSERT_TRUE(renamed) << renamed.error();
  // The Result tells whether the call worked, and the bool inside it whether any entry was
  // changed.
  EXPECT_TRUE(*renamed);
  // Both "./notes/a.md" and "notes/a.md" name the old path. Each is replaced in its place with the
  // stored form of the new path in single quotes; the neighbouring entries, their order and the
  // comment stay.
  EXPECT_EQ(read_file(config_),
            "version = 1\n"
            "# tracked by path\n"
            "[settings]\n"
            "files = [\n"
            "  './notes/b.md',  # the plan\n"
            "  \"./other.md\",\n"
            "]\n"
            "roots = ['./notes/b.md', \"./docs\"]\n");

  // Nothing names the path: the file is not written at all.
  const std::string now = read_file(config_);
  auto untouched = ConfigWriter::rename_path(config_, project_ / "gone.md", project_ / "new.md");
  ASSERT_TRUE(untouched) << untouched.error();
  EXPECT_FALSE(*untouched);
  EXPECT_EQ(read_file(config_), now);
}

TEST_F(ConfigWriterTest, RenamingThroughEveryConfigurationThatCoversTheFile) {
  fs::create_directories(project_ / "notes");
  test::write_file(project_ / "notes" / "a.md", "# A\n");
  test::write_file(config_, "version = 1\n[settings]\nfiles = [\"./notes/a.md\"]\n");
  fs::create_directories(home_ / ".marblewick");
  const fs::path user = home_ / ".marblewick" / "marblewick.toml";
  test::write_file(user, "version = 1\n[settings]\nfiles = [\"" + (project_ / "notes" / "a.md").string() + "\"]\n");

  // The user's file and the project's both cover the note. Each one stores the new path in the
  // form that fits its own directory, so the two results differ.
  ASSERT_TRUE(
      ConfigWriter::rename_path_in_all_configs(project_ / "notes" / "a.md", project_ / "notes" / "c.md", paths_));
  EXPECT_EQ(read_file(config_), "version = 1\n[settings]\nfiles = ['./notes/c.md']\n");
  // The user's file lies elsewhere, so the new path is stored whole.
  EXPECT_EQ(read_file(user), "version = 1\n[settings]\nfiles = ['" + (project_ / "notes" / "c.md").string() + "']\n");

  // Renaming needs a settings table just as removal does, and reports its absence with the same
  // message.
  test::write_file(config_, "version = 1\nsettings = 3\n");
  auto refused = ConfigWriter::rename_path(config_, project_ / "notes" / "a.md", project_ / "notes" / "c.md");
  // Has to be fatal, since the next line reads error(), which is meaningful only when the call
  // failed.
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "config: settings table not found");
}

}  // namespace
}  // namespace mw::config
