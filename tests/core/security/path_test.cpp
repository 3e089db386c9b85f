/*
 * These tests cover two kinds of check: path handling and the vetting of git remote and branch
 * names. The lexical helpers work on text alone, while the path validators run against a temporary
 * tree with symbolic links and return resolved paths. Helper functions turn each result into one
 * string, either "ok: " with the value or the refusal, so a table row can state both outcomes.
 * Several rows break more than one rule at once and thereby fix the order of the checks.
 */
#include "core/security/path.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/temp_dir.hpp"

namespace mw::security {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using std::nullopt;
using Text = std::optional<std::string_view>;

// ---- lexical helpers -----------------------------------------------------------

TEST(PathLexicalTest, ComponentsFollowThePathRules) {
  // An empty view and nullopt mean different things here: "notes.md" has an empty parent, while
  // "/" has none, and "file." has an empty extension, while "README" has none.
  struct Case {
    std::string_view path;
    Text parent;
    Text file_name;
    Text stem;
    Text extension;
  };
  // Repeated slashes and inner or trailing "." components are skipped, but a leading "." counts,
  // so "./a" has the parent ".". A dot at the start of a name opens no extension: ".notes" is all
  // stem, and ".notes.md" splits at its second dot. ".." is not a file name, so its stem and
  // extension are absent too.
  const Case cases[] = {
      {"notes.md", "", "notes.md", "notes", "md"},
      {"a/b.tar.gz", "a", "b.tar.gz", "b.tar", "gz"},
      {"file.", "", "file.", "file", ""},
      {".notes", "", ".notes", ".notes", nullopt},
      {".notes.md", "", ".notes.md", ".notes", "md"},
      {"README", "", "README", "README", nullopt},
      {"dir/", "", "dir", "dir", nullopt},
      {"a/b//", "a", "b", "b", nullopt},
      {"a/b/.", "a", "b", "b", nullopt},
      {"a/./b", "a", "b", "b", nullopt},
      {"a//.//b", "a", "b", "b", nullopt},
      {"..", "", nullopt, nullopt, nullopt},
      {"a/..", "a", nullopt, nullopt, nullopt},
      {"../a", "..", "a", "a", nullopt},
      {".", "", nullopt, nullopt, nullopt},
      {"./a", ".", "a", "a", nullopt},
      {"./", "", nullopt, nullopt, nullopt},
      {"/", nullopt, nullopt, nullopt, nullopt},
      {"//", nullopt, nullopt, nullopt, nullopt},
      {"", nullopt, nullopt, nullopt, nullopt},
      {"/a", "/", "a", "a", nullopt},
      {"//a", "/", "a", "a", nullopt},
      {"/a/b.lock", "/a", "b.lock", "b", "lock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path));
    EXPECT_EQ(lexical_parent(c.path), c.parent);
    EXPECT_EQ(lexical_file_name(c.path), c.file_name);
    EXPECT_EQ(lexical_stem(c.path), c.stem);
    EXPECT_EQ(lexical_extension(c.path), c.extension);
  }
}

TEST(PathLexicalTest, TrimRemovesUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string input;
    std::string expected;
    std::string trailing_trimmed;
  };
  // Whole code points are removed, not single bytes: U+00A0 is two bytes and U+3000 three. In "x
  // \xFF \n" the space and line feed at the end go, then the ill-formed byte stops the trimming
  // and protects the space before it. NUL is no white space either, and the s suffix keeps it in
  // the string.
  const Case cases[] = {
      {"", "", ""},
      {" \t\n\r\v\f", "", ""},
      {"  a b  ", "a b", "  a b"},
      {"\xC2\xA0x\xE3\x80\x80", "x", "\xC2\xA0x"},               // no-break space, ideographic space
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},         // zero width space is no white space
      {"\xFF x \xFF", "\xFF x \xFF", "\xFF x \xFF"},               // ill-formed bytes stop the trimming
      {"x \xFF \n", "x \xFF", "x \xFF"},
      {" \0 "s, "\0"s, " \0"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(trim_white_space(c.input), c.expected);
    EXPECT_EQ(trim_trailing_white_space(c.input), c.trailing_trimmed);
  }
}

// ---- paths -------------------------------------------------------------------------

class PathValidateTest : public ::testing::Test {
 protected:
  // "alias" leads to the directory "real" and "link.md" to the note inside it, so both a parent
  // and a final component can be a link. The unnamed stream closes at the end of its statement, so
  // the note is on disk before a test starts.
  void SetUp() override {
    fs::create_directories(dir_ / "real" / "sub");
    std::ofstream(dir_ / "real" / "note.md") << "x";
    fs::create_directory_symlink(dir_ / "real", dir_ / "alias");
    fs::create_symlink(dir_ / "real" / "note.md", dir_ / "link.md");
  }

  // The bare message is preferred, which is why the tables using this helper have no "security: "
  // prefix. EXPECT is used because the ASSERT macros return without a value and would not compile
  // in a function returning a string.
  static std::string error_text(const Result<fs::path>& result) {
    if (result) return "ok: " + result->string();
    EXPECT_EQ(result.error().kind(), ErrorKind::Security);
    return result.error().text() ? *result.error().text() : result.error().display();
  }

  // This must stay the first member: the ones below are initialised from it, in order of
  // declaration.
  test::TempDir temp_;
  const fs::path& dir_ = temp_.path();
  // canonical needs an existing path, and "real" is only made later in SetUp, so just the
  // temporary directory is resolved and the name is appended. Expected values need this form
  // because the temporary directory may itself lie behind a link.
  const fs::path real_ = fs::canonical(temp_.path()) / "real";
  // A name that no working directory holds: the random temp directory name.
  const std::string bare_ = dir_.filename().string() + "-missing.md";
};

TEST_F(PathValidateTest, ResolvesExistingAndNewPaths) {
  struct Case {
    std::string input;
    fs::path expected;
  };
  // An existing path is resolved in full, link.md included. For a new name the parent is resolved
  // and the name appended, so alias/new.md becomes real/new.md. A bare name comes back relative
  // and unchanged, with its leading space: white space matters for the emptiness check but is not
  // trimmed from the result.
  const Case cases[] = {
      {(dir_ / "real" / "note.md").string(), real_ / "note.md"},
      {(dir_ / "link.md").string(), real_ / "note.md"},
      {(dir_ / "alias" / "note.md").string(), real_ / "note.md"},
      {(dir_ / "real" / "sub" / ".." / "note.md").string(), real_ / "note.md"},
      {(dir_ / "real").string() + "/", real_},
      {(dir_ / "alias" / "new.md").string(), real_ / "new.md"},
      {(dir_ / "real" / "sub" / ".." / "new.md").string(), real_ / "new.md"},
      {(dir_ / "real" / "new.md").string() + "/.", real_ / "new.md"},
      {bare_, bare_},
      {" " + bare_, " " + bare_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const auto result = validate_path(c.input);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(*result, c.expected);
  }
}

TEST_F(PathValidateTest, RefusesWithTheReason) {
  // The unresolved directory is used on purpose, since the message for a missing parent repeats
  // the path as it was given.
  const std::string dir = dir_.string();
  struct Case {
    std::string input;
    std::string message;
  };
  // The NUL check comes before the emptiness check, as two spaces and a NUL report the null byte.
  // For real/note.md/.. the parent text, real/note.md, exists, so the refusal moves on to the
  // missing file name; with real/gone/.. the parent is missing and that is reported first.
  const Case cases[] = {
      {"", "path is empty"},
      {" \t ", "path is empty"},
      {"notes\0.md"s, "path contains null byte"},
      {dir + "/real/note.md\0/../x"s, "path contains null byte"},
      {"  \0"s, "path contains null byte"},
      {dir + "/gone/new.md", "parent directory does not exist: " + dir + "/gone"},
      {dir + "/real/gone/..", "parent directory does not exist: " + dir + "/real/gone"},
      {dir + "/real/note.md/..", "path has no file name"},
      {dir + "/real/note.md/new.md/..", "parent directory does not exist: " + dir + "/real/note.md/new.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(error_text(validate_path(c.input)), c.message);
  }
}

TEST_F(PathValidateTest, ParentNamesAreShownLossily) {
  // The byte 0xFF cannot occur in UTF-8, so the message shows U+FFFD, the bytes EF BF BD, in its
  // place.
  const std::string input = dir_.string() + "/bad\xFF/new.md";
  EXPECT_EQ(error_text(validate_path(input)),
            "parent directory does not exist: " + dir_.string() + "/bad\xEF\xBF\xBD");
}

TEST_F(PathValidateTest, FilePathsNeedADirectoryAsParent) {
  const std::string dir = dir_.string();
  struct Case {
    std::string input;
    std::string expected;  // "ok: <path>" or the refusal
  };
  // An existing directory such as real/sub is accepted: the extra rule concerns the parent, not
  // the target. A bare name passes without a directory part, whereas "/" has no parent and is
  // refused. The "not a directory" message shows the resolved parent, so link.md appears there as
  // note.md.
  const Case cases[] = {
      {dir + "/real/note.md", "ok: " + (real_ / "note.md").string()},
      {dir + "/alias/new.md", "ok: " + (real_ / "new.md").string()},
      {dir + "/real/sub", "ok: " + (real_ / "sub").string()},
      {bare_, "ok: " + bare_},
      {"/", "file path has no parent directory"},
      {dir + "/real/note.md/new.md", "parent is not a directory: " + (real_ / "note.md").string()},
      {dir + "/link.md/new.md", "parent is not a directory: " + (real_ / "note.md").string()},
      {"a\0b"s, "path contains null byte"},
      {dir + "/gone/new.md", "parent directory does not exist: " + dir + "/gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(error_text(validate_file_path(c.input)), c.expected);
  }
  // validate_path alone takes a new name below a regular file.
  EXPECT_TRUE(validate_path(dir + "/real/note.md/new.md"));
}

// ---- git names -----------------------------------------------------------------------

std::string path_outcome(const Result<std::string>& result) {
  // Unlike error_text, this uses the full display form, so the expected refusals below begin with
  // "security: ".
  if (result) return "ok: " + *result;
  EXPECT_EQ(result.error().kind(), ErrorKind::Security);
  return result.error().display();
}

// For an accepted name, expected holds the trimmed form that the validator returns, not the raw
// input.
struct NameCase {
  std::string input;
  std::string expected;
};

TEST(PathGitRemoteTest, AllowsAlphanumericHyphenAndUnderscore) {
  const std::string invalid =
      "security: git remote name contains invalid characters (use alphanumeric, underscore, or hyphen)";
  // Trimming comes first, so " -origin" is still caught by its hyphen. That rule precedes the
  // character check: "--upload-pack=touch" also holds an "=", yet the hyphen is reported. Git
  // would read such a name as an option. Letters and digits outside ASCII are allowed, but
  // ill-formed UTF-8 is not.
  const NameCase cases[] = {
      {"origin", "ok: origin"},
      {"  origin\t\n", "ok: origin"},
      {"my-remote_2", "ok: my-remote_2"},
      {"up_stream-", "ok: up_stream-"},
      {"d\xC3\xA9p\xC3\xB4t\xD9\xA3", "ok: d\xC3\xA9p\xC3\xB4t\xD9\xA3"},  // letters and an Arabic-Indic digit
      {"", "security: git remote name is empty"},
      {" \t ", "security: git remote name is empty"},
      {"-", "security: git remote name cannot start with '-'"},
      {"--upload-pack=touch", "security: git remote name cannot start with '-'"},
      {" -origin", "security: git remote name cannot start with '-'"},
      {"my remote", invalid},
      {"origin;rm", invalid},
      {"a/b", invalid},
      {"a.b", invalid},
      {"$(id)", invalid},
      {"a\xFF", invalid},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(path_outcome(validate_git_remote(c.input)), c.expected);
  }
}

TEST(PathGitBranchTest, RefusesUnsafeNamesInOrder) {
  const std::string start = "security: git branch name cannot start with '-' or '.'";
  const std::string end = "security: git branch name cannot end with '/' or '.lock'";
  const std::string sequence = "security: git branch name contains invalid sequence";
  const std::string characters = "security: git branch name contains invalid characters";
  // The checks run in the order start, end, sequence, characters: "-a..b" fails on its start, and
  // "a..b c" on the sequence before its space is looked at. The ".lock" ending ignores case and is
  // also found behind a trailing "/.", as in "a/b.lock/.". "a/.lock" passes, because there the dot
  // begins the last component and so marks no extension. The control characters refused include
  // DEL and the C1 range, which takes two bytes in UTF-8.
  const NameCase cases[] = {
      {"feature/notes-2", "ok: feature/notes-2"},
      {"  main \n", "ok: main"},
      {"v1.0", "ok: v1.0"},
      {"x~1^2:?*[", "ok: x~1^2:?*["},
      {"a/.lock", "ok: a/.lock"},
      {"a.lock.b", "ok: a.lock.b"},
      {"caf\xC3\xA9", "ok: caf\xC3\xA9"},
      {"", "security: git branch name is empty"},
      {"\t", "security: git branch name is empty"},
      {"-f", start},
      {"--force", start},
      {".hidden", start},
      {".lock", start},
      {"feature/", end},
      {"main.lock", end},
      {"main.LoCk", end},
      {"a/b.lock", end},
      {"a/b.lock/.", end},
      {"a.lock/", end},
      {"a..b", sequence},
      {"a/..", sequence},
      {"a@{1}", sequence},
      {"a\\b", sequence},
      {"-a..b", start},
      {"a..b c", sequence},
      {"a b", characters},
      {"a\tb", characters},
      {"a\x01", characters},
      {"a\x7F", characters},
      {"a\xC2\x85z", characters},  // U+0085, a C1 control
      {"a\xC2\x9F", characters},
      {"a\xFF", characters},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(path_outcome(validate_git_branch(c.input)), c.expected);
  }
}

}  // namespace
}  // namespace mw::security
