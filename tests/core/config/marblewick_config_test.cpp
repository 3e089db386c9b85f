// The project configuration file: reading its tables, finding it above a
// directory, and expanding configured paths.

#include "core/config/marblewick_config.hpp"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/special_files.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::config {
namespace {

using test::write_file;

namespace fs = std::filesystem;

// Turns a read result into the text the tests compare. A success gives a fixed sentence, so a case
// that should have failed shows up as a plain text mismatch. The kind check is an EXPECT, so it
// records a failure and still goes on to return the message.
std::string config_text(const Result<MarblewickConfig>& result) {
  if (result) return "(read without error)";
  EXPECT_EQ(result.error().kind(), ErrorKind::Config) << result.error();
  // The message is held behind a pointer that can be null. An empty string stands in for it, so
  // the comparison in the caller fails without a null dereference.
  return result.error().text() != nullptr ? *result.error().text() : "";
}

// Sets or unsets one environment variable for the life of the object.
class ScopedEnv {
 public:
  // The name is kept as a pointer, not copied, so it has to outlive the object because the
  // destructor uses it again. The string literals passed in this file do.
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied into a string before anything is set, since a later setenv or
    // unsetenv may invalidate the pointer getenv returned.
    if (const char* old = std::getenv(name)) old_ = old;
    // No value and an empty value are different states: nullopt removes the variable, while ""
    // leaves it defined with no text. The expansion tests depend on the difference.
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // An empty old_ means the variable did not exist, so it is removed again and not left behind
    // as an empty one. Objects for the same name nest correctly when destroyed in reverse order,
    // as scopes do: an inner one puts back what the outer one had set.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, possibly after another object had changed it.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

using test::LogCapture;

class LocalConfigFile : public ::testing::Test {
 protected:
  // Writes the content over the same file and reads it back, so a loop of cases can call it
  // repeatedly and each call sees its own text. Tests that need the file absent must not call this
  // first.
  Result<MarblewickConfig> read(std::string_view content) {
    write_file(file_, content);
    return MarblewickConfig::from_file(file_);
  }

  test::TempDir temp_;
  // Declared after temp_ because members are initialised in declaration order and this path is
  // built from the directory.
  fs::path file_ = temp_ / "marblewick.toml";
};

// Builds a default record with one field set. Expected values made this way carry the record's own
// defaults, so the cases need not spell those out.
MarblewickConfig with_version(std::uint32_t version) {
  MarblewickConfig config;
  config.version = version;
  return config;
}

// Compares whole records, so a key that lands in the wrong field, or a default that is lost, fails
// the case just as a wrong value does.
TEST_F(LocalConfigFile, FillsTheRecordAndDefaultsOnlyAbsentKeys) {
  struct Case {
    const char* name;
    std::string text;
    MarblewickConfig expected;
  };
  MarblewickConfig only_roots = with_version(1);
  only_roots.settings.roots = {"~/notes", "docs"};
  // A default record starts with its default extensions, so they are cleared here to describe a
  // file that writes `extensions = []`. An array that is present but empty must not be refilled
  // from the defaults.
  MarblewickConfig no_extensions = with_version(1);
  no_extensions.settings.extensions.clear();
  // The version bounds are both accepted: 0 and 4294967295, the largest 32-bit unsigned value. The
  // last case places unknown keys at the top level, in known tables and in a table of their own,
  // and still expects a plain version 1 record.
  const Case cases[] = {
      {"only version", "version = 1\n", with_version(1)},
      {"smallest version", "version = 0", with_version(0)},
      {"largest version", "version = 4294967295", with_version(4294967295U)},
      {"settings with only roots keeps default extensions",
       "version = 1\n[settings]\nroots = [\"~/notes\", \"docs\"]\n", only_roots},
      {"an empty extensions array stays empty", "version = 1\n[settings]\nextensions = []\n",
       no_extensions},
      {"unknown keys everywhere are passed over",
       "version = 1\nauthor = \"me\"\n[settings]\nfiles = [\"a.md\"]\nfuture = 3\n"
       "[sync]\ninterval = 5\n[other]\nx = [1, 2]\n",
       with_version(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = read(c.text);
    // An ASSERT, because the next line dereferences the result. It leaves the whole test at the
    // first case that fails to read, so later cases are not run then.
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(*config, c.expected);
  }
}

// Gives each field of the expected record a value in the file. The quoted header
// `[workspaces."side projects"]` must become a map key without its quotes, and two workspaces
// check that entries stay apart.
TEST_F(LocalConfigFile, ReadsEveryTable) {
  auto config = read(R"(version = 2

[settings]
explicit_only = true
roots = ["~/notes"]
tracked_directories = ["${PROJECT}/docs", "~/notes"]
exclude = ["**/drafts/**", "*.tmp"]
extensions = ["md", "txt"]

[sync]
git_auto_commit = true
commit_message = "notes: save"
git_remote = "backup"

[workspaces.work]
description = "Day job"
include = ["work/**"]
exclude = ["work/archive/**"]
color = "#ff0000"
icon = "briefcase"

[workspaces."side projects"]
include = ["side/**"]

[tags.rust]
include = ["**/*.rs.md"]
)");
  ASSERT_TRUE(config) << config.error();

  MarblewickConfig expected = with_version(2);
  // Designated initialisers have to follow the declaration order of the fields. Fields left out
  // take their defaults, which is what the sparse workspace and tag entries below rely on.
  expected.settings = {.explicit_only = true,
                       .roots = {"~/notes"},
                       .tracked_directories = {"${PROJECT}/docs", "~/notes"},
                       .exclude = {"**/drafts/**", "*.tmp"},
                       .extensions = {"md", "txt"}};
  expected.sync = {.git_auto_commit = true, .commit_message = "notes: save", .git_remote = "backup"};
  expected.workspaces["work"] = {.description = "Day job",
                                 .include = {"work/**"},
                                 .exclude = {"work/archive/**"},
                                 .color = "#ff0000",
                                 .icon = "briefcase"};
  expected.workspaces["side projects"] = {.include = {"side/**"}};
  expected.tags["rust"] = {.include = {"**/*.rs.md"}};
  EXPECT_EQ(*config, expected);
}

// Pins the complete message, including the quoted source line and the caret, for files that are
// valid TOML but do not fit the record.
TEST_F(LocalConfigFile, RefusesMissingVersionAndWrongTypesWithTheirPlace) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"missing version", "[settings]\nroots = []\n", "invalid config: missing key `version`"},
      {"version past 32 bits", "version = 4294967296\n",
       "invalid config: TOML parse error at line 1, column 11\n"
       "  |\n"
       "1 | version = 4294967296\n"
       "  |           ^\n"
       "`version` must be an integer from 0 to 4294967295, found 4294967296"},
      {"negative version", "version = -1",
       "invalid config: TOML parse error at line 1, column 11\n"
       "  |\n"
       "1 | version = -1\n"
       "  |           ^\n"
       "`version` must be an integer from 0 to 4294967295, found -1"},
      {"version as text", "version = \"1\"",
       "invalid config: TOML parse error at line 1, column 11\n"
       "  |\n"
       "1 | version = \"1\"\n"
       "  |           ^\n"
       "`version` must be an integer, found a string"},
      {"roots as one string", "version = 1\n[settings]\nroots = \"docs\"\n",
       "invalid config: TOML parse error at line 3, column 9\n"
       "  |\n"
       "3 | roots = \"docs\"\n"
       "  |         ^\n"
       "`settings.roots` must be an array of strings, found a string"},
      {"a number among the extensions", "version = 1\n[settings]\nextensions = [\"md\", 3]\n",
       "invalid config: TOML parse error at line 3, column 21\n"
       "  |\n"
       "3 | extensions = [\"md\", 3]\n"
       "  |                     ^\n"
       "`settings.extensions[1]` must be a string, found an integer"},
      {"settings not a table", "version = 1\nsettings = 5\n",
       "invalid config: TOML parse error at line 2, column 12\n"
       "  |\n"
       "2 | settings = 5\n"
       "  |            ^\n"
       "`settings` must be a table, found an integer"},
      {"auto-commit flag as text", "version = 1\n[sync]\ngit_auto_commit = \"yes\"\n",
       "invalid config: TOML parse error at line 3, column 19\n"
       "  |\n"
       "3 | git_auto_commit = \"yes\"\n"
       "  |                   ^\n"
       "`sync.git_auto_commit` must be a boolean, found a string"},
      {"workspace entry not a table", "version = 1\n[workspaces]\nwork = \"x\"\n",
       "invalid config: TOML parse error at line 3, column 8\n"
       "  |\n"
       "3 | work = \"x\"\n"
       "  |        ^\n"
       "`workspaces.work` must be a table, found a string"},
      {"quoted tag name in the key path", "version = 1\n[tags.\"my tag\"]\ncolor = 7\n",
       "invalid config: TOML parse error at line 3, column 9\n"
       "  |\n"
       "3 | color = 7\n"
       "  |         ^\n"
       "`tags.\"my tag\".color` must be a string, found an integer"},
      {"line eleven of a CRLF file",
       "version = 1\r\n" + std::string(8, '\n') + "[sync]\r\ngit_remote = 1\r\n",
       "invalid config: TOML parse error at line 11, column 14\n"
       "   |\n"
       "11 | git_remote = 1\n"
       "   |              ^\n"
       "`sync.git_remote` must be a string, found an integer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(config_text(read(c.text)), c.message);
  }
}

TEST_F(LocalConfigFile, SyntaxErrorsCarryTheReadersDescriptionAndPlace) {
  struct Case {
    const char* name;
    std::string text;
    // Ends just before the column number, which is left open together with the description after
    // it; the line number is fixed.
    std::string place;
  };
  // The last number does not fit in 64 bits, so it fails while the text is parsed. That differs
  // from 4294967296, which parses and is then refused by the range check on `version`.
  const Case cases[] = {
      {"unterminated string", "version = 1\nname = \"open\n", "at line 2, column "},
      {"repeated key", "version = 1\nversion = 2\n", "at line 2, column "},
      {"value past 64 bits", "version = 99999999999999999999\n", "at line 1, column "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string message = config_text(read(c.text));
    EXPECT_TRUE(message.starts_with("invalid config: TOML parse error " + c.place)) << message;
  }
}

// A marked file must give the same record and the same error positions as an unmarked one. In the
// literal further down, the escape `\xBF` ends at the `v` because that is not a hex digit.
TEST_F(LocalConfigFile, SkipsALeadingByteOrderMark) {
  const std::string body = "version = 3\n[settings]\nroots = [\"a\"]\n";
  auto plain = read(body);
  auto marked = read("\xEF\xBB\xBF" + body);
  ASSERT_TRUE(plain) << plain.error();
  ASSERT_TRUE(marked) << marked.error();
  EXPECT_EQ(*marked, *plain);

  // Positions count from after the mark, as in the same file without it.
  EXPECT_EQ(config_text(read("\xEF\xBB\xBFversion = true\n")), config_text(read("version = true\n")));
}

TEST_F(LocalConfigFile, ReadFailuresCarryTheReadError) {
  // The first check needs file_ to be absent, so it has to come before the first read(), which
  // creates the file.
  const std::string shown = file_.string();
  EXPECT_EQ(config_text(MarblewickConfig::from_file(file_)),
            "failed to read config: not found: file not found: " + shown);

  // The byte 0xFF cannot occur in UTF-8. The failure is reported as a read error and not as
  // invalid TOML, so the message names the file instead of a line and column.
  EXPECT_EQ(config_text(read("version = 1\nname = \"\xFF\"\n")),
            "failed to read config: file read failed: binary file (not valid UTF-8): " + shown);

  // The link points to a valid configuration, so the refusal can come from nothing but the link
  // itself.
  const fs::path target = temp_ / "real.toml";
  write_file(target, "version = 1\n");
  // The previous check left a regular file here, and create_symlink fails when the path already
  // exists.
  fs::remove(file_);
  fs::create_symlink(target, file_);
  EXPECT_EQ(config_text(MarblewickConfig::from_file(file_)),
            "failed to read config: security: path is a symbolic link: " + shown);
}

// ---- discovery -------------------------------------------------------------

class LocalConfigDiscovery : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(root_ / "a" / "b"); }

  test::TempDir temp_;
  fs::path root_ = temp_.path();
};

// The two files have different versions, so the checks tell which one was read as well as which
// path was reported.
TEST_F(LocalConfigDiscovery, FindsTheNearestFileAbove) {
  write_file(root_ / "a" / "marblewick.toml", "version = 7\n");
  write_file(root_ / "marblewick.toml", "version = 9\n");
  write_file(root_ / "a" / "b" / "note.md", "# note\n");
  struct Case {
    const char* name;
    fs::path start;
  };
  // Appending an empty path adds a trailing separator without naming another directory. A start
  // that is a file begins at the directory holding it, and a start directory is itself searched
  // before its parents.
  const Case cases[] = {
      {"from a child directory", root_ / "a" / "b"},
      {"with a trailing separator", root_ / "a" / "b" / ""},
      {"from a file inside it", root_ / "a" / "b" / "note.md"},
      {"from the directory itself", root_ / "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto found = MarblewickConfig::discover_from(c.start);
    ASSERT_TRUE(found) << found.error();
    // The result has two layers: an error when a file was found but refused, and an empty optional
    // when the walk met none. Both are checked before the value is used.
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->path, root_ / "a" / "marblewick.toml");
    EXPECT_EQ((*found)->config.version, 7U);
  }
}

// A valid file waits in the root. If the walk went on past an unusable entry, it would find that
// one and succeed, so an error shows that it stopped.
TEST_F(LocalConfigDiscovery, TheFirstExistingEntryEndsTheWalk) {
  write_file(root_ / "marblewick.toml", "version = 1\n");
  const fs::path candidate = root_ / "a" / "marblewick.toml";
  write_file(root_ / "a" / "target.toml", "version = 2\n");
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the cases cannot capture and receive the path as
    // an argument.
    void (*make)(const fs::path& candidate);
    std::string message_start;
  };
  // The link text `target.toml` is relative and resolves against the directory of the link, where
  // a valid version 2 file was written above. The link is refused although its target could be
  // read.
  const Case cases[] = {
      {"an invalid file", [](const fs::path& p) { write_file(p, "version = \"x\"\n"); },
       "invalid config: TOML parse error at line 1, column 11"},
      {"a symbolic link to a valid file",
       [](const fs::path& p) { fs::create_symlink("target.toml", p); },
       "failed to read config: security: path is a symbolic link: "},
      {"a directory of that name", [](const fs::path& p) { fs::create_directory(p); },
       "failed to read config: file read failed: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make(candidate);
    auto found = MarblewickConfig::discover_from(root_ / "a" / "b");
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error().kind(), ErrorKind::Config);
    ASSERT_NE(found.error().text(), nullptr);
    EXPECT_TRUE(found.error().text()->starts_with(c.message_start)) << *found.error().text();
    // Clears the name for the next case. For a link this removes the link and not its target, and
    // it also works on the empty directory.
    fs::remove(candidate);
  }
}

// A FIFO where the file would be is refused, never waited on, so the walk
// from a note below it cannot hang.
TEST_F(LocalConfigDiscovery, AFifoAboveIsRefusedWithoutBlocking) {
  const fs::path fifo = root_ / "a" / "marblewick.toml";
  test::make_fifo(fifo);
  // Declared outside the lambda so that the result can be examined after the timed call. It is
  // read only once the deadline assertion has passed.
  Result<std::optional<DiscoveredConfig>> found;
  ASSERT_TRUE(test::returns_before_deadline({fifo}, [&] { found = MarblewickConfig::discover_from(root_ / "a" / "b"); }));
  ASSERT_FALSE(found);
  // display() puts the error kind in front of the message, here `config: `, which text() leaves
  // out.
  EXPECT_EQ(found.error().display(),
            "config: failed to read config: file read failed: not a regular file: " + fifo.string());
}

// The counterpart of the link case above: a link whose target exists ends the walk with an error,
// while one whose target is missing counts as no entry and the search goes on to the parent.
TEST_F(LocalConfigDiscovery, PassesOverADanglingLink) {
  write_file(root_ / "marblewick.toml", "version = 4\n");
  fs::create_symlink("missing.toml", root_ / "a" / "marblewick.toml");
  auto found = MarblewickConfig::discover_from(root_ / "a" / "b");
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(found->has_value());
  EXPECT_EQ((*found)->path, root_ / "marblewick.toml");
}

// Changes the working directory for the life of the object.
class ScopedCwd {
 public:
  // The old directory is saved in the initialiser list, before the body changes it. As a local in
  // a test, the object restores it before the fixture's temporary directory is destroyed.
  explicit ScopedCwd(const fs::path& to) : old_(fs::current_path()) { fs::current_path(to); }
  ~ScopedCwd() { fs::current_path(old_); }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;

 private:
  fs::path old_;
};

TEST_F(LocalConfigDiscovery, ARelativeStartStopsAtTheWorkingDirectory) {
  // A file above the working directory must not be found.
  write_file(root_ / "marblewick.toml", "version = 1\n");
  ScopedCwd cwd(root_ / "a");
  fs::create_directories("x/y");
  // The parents of `x/y` are `x` and then the empty path, which stands for the working directory
  // `a`. The walk ends there, so the file one level higher gives an empty optional and not an
  // error.
  auto none = MarblewickConfig::discover_from("x/y");
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(none->has_value());

  write_file("marblewick.toml", "version = 5\n");
  auto found = MarblewickConfig::discover_from("x/y");
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(found->has_value());
  // The path found from a relative start stays relative, with no `./` in front and no working
  // directory added.
  EXPECT_EQ((*found)->path, fs::path("marblewick.toml"));
  EXPECT_EQ((*found)->config.version, 5U);
}

// ---- path expansion --------------------------------------------------------

class LocalConfigPaths : public ::testing::Test {
 protected:
  // The order of these members matters: both the HOME override and the paths value are built from
  // this directory. They agree on it, so `${HOME}` and `~` expand to the same text.
  test::TempDir home_;
  ScopedEnv home_env_{"HOME", home_.path().string()};
  platform::UserPaths paths_ = platform::UserPaths::at_home(home_.path());
  ScopedEnv a_{"MW_TEST_A", "alpha"};
  ScopedEnv b_{"MW_TEST_B", "beta"};
  // Removes the name in case the environment running the tests happens to define it.
  ScopedEnv unset_{"MW_TEST_NOT_SET", std::nullopt};
};

// Restarts one character after each match, so overlapping matches count: "aa" occurs twice in
// "aaa".
int count_of(std::string_view text, std::string_view part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(LocalConfigPaths, ExpandsBracedReferencesAndALeadingTilde) {
  const std::string home = home_.path().string();
  // The value itself starts with a tilde. References are replaced first and the leading tilde
  // afterwards, so `${MW_TEST_TILDE}/z` becomes `~/y/z` and then the home followed by `/y/z`.
  ScopedEnv tilde("MW_TEST_TILDE", "~/y");
  ScopedEnv empty("MW_TEST_EMPTY", "");
  // Substituted text is not searched again, so this expands to the literal `${MW_TEST_A}` and not
  // to `alpha`.
  ScopedEnv nested("MW_TEST_NESTED", "${MW_TEST_A}");
  ScopedEnv bad_utf8("MW_TEST_BAD", "\xFF");
  // getenv("MW_TEST_EQ=x") would match this entry and give "y".
  ScopedEnv equals("MW_TEST_EQ", "x=y");
  struct Case {
    const char* input;
    std::string expected;
    int warnings;
  };
  // A reference that cannot be used stays as written and warns once per occurrence, so the same
  // missing name twice gives two warnings. An empty value is defined and expands to nothing
  // silently. Malformed forms such as `${UNCLOSED` and `${}` are ordinary text without a warning,
  // and a tilde counts only at the very start and before a slash.
  const Case cases[] = {
      {"${HOME}/notes", home + "/notes", 0},
      {"~/notes", home + "/notes", 0},
      {"$HOME/notes", "$HOME/notes", 0},
      {"${MW_TEST_NOT_SET}/x", "${MW_TEST_NOT_SET}/x", 1},
      {"${MW_TEST_NOT_SET}${MW_TEST_NOT_SET}", "${MW_TEST_NOT_SET}${MW_TEST_NOT_SET}", 2},
      {"${MW_TEST_BAD}/x", "${MW_TEST_BAD}/x", 1},
      {"${MW_TEST_A}${MW_TEST_B}", "alphabeta", 0},
      {"$${MW_TEST_A}", "$alpha", 0},
      {"${UNCLOSED", "${UNCLOSED", 0},
      {"x/${MW_TEST_A", "x/${MW_TEST_A", 0},
      {"${MW_TEST_TILDE}/z", home + "/y/z", 0},
      {"${MW_TEST_EMPTY}/notes", "/notes", 0},
      {"${MW_TEST_NESTED}", "${MW_TEST_A}", 0},
      {"a~/b", "a~/b", 0},
      {"~", "~", 0},
      {"~user/x", "~user/x", 0},
      {"/x/~/y", "/x/~/y", 0},
      {"trailing$", "trailing$", 0},
      {"$$", "$$", 0},
      {"${}", "${}", 0},
      {"${MW_TEST_EQ=x}", "${MW_TEST_EQ=x}", 1},
      {"relative/${MW_TEST_A}", "relative/alpha", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // A new capture for each case, so warnings from an earlier input are not counted again.
    LogCapture log;
    EXPECT_EQ(toml_config::expand_path(c.input, paths_), c.expected);
    std::string text = log.text();
    EXPECT_EQ(count_of(text, "warning Undefined environment variable in config: ${"), c.warnings)
        << text;
  }
}

TEST_F(LocalConfigPaths, WarnsWithTheReferenceName) {
  LogCapture log;
  (void)toml_config::expand_path("${MW_TEST_NOT_SET}/x", paths_);
  EXPECT_EQ(log.text(), "warning Undefined environment variable in config: ${MW_TEST_NOT_SET}\n");
}

// The home comes from the paths value alone: HOME in the environment is
// never consulted, set or not.
TEST_F(LocalConfigPaths, TheTildeIsTheHomeOfThePathsGiven) {
  test::TempDir other;
  EXPECT_EQ(toml_config::expand_path("~/notes", platform::UserPaths::at_home(other.path())),
            (other.path() / "notes").string());
  // A paths value without a home leaves the tilde as it was written.
  EXPECT_EQ(toml_config::expand_path("~/notes", platform::UserPaths{}), "~/notes");
  ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(toml_config::expand_path("~/notes", paths_), (home_.path() / "notes").string());
}

TEST_F(LocalConfigPaths, ExpandedRootsKeepOrderDuplicatesAndRelativeEntries) {
  MarblewickConfig config;
  // The list is neither sorted, reduced nor made absolute: `~/b` appears twice in the result, and
  // `rel/alpha` stays relative after its reference is expanded.
  config.settings.roots = {"~/b", "rel/${MW_TEST_A}", "~/b", "/abs"};
  const std::string home = home_.path().string();
  EXPECT_EQ(config.expanded_roots(paths_), (std::vector<fs::path>{home + "/b", "rel/alpha", home + "/b", "/abs"}));
}

}  // namespace
}  // namespace mw::config
