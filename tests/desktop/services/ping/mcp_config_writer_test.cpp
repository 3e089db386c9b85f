/*
 * Runs the configuration writer on real files in a temporary home and compares the results byte
 * for byte. `set_value` takes a dotted key and a raw value, then replaces the key's line, inserts
 * one into its table, or adds the table at the end. Successful edits in the tables of cases are
 * made twice, and the second must change nothing. Refused calls must leave what was at the path as
 * it was. `format_value`, which decides whether a value is quoted, is also tested alone, without a
 * file.
 */
#include "desktop/services/ping/mcp_config_writer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::services::ping {
namespace {

namespace fs = std::filesystem;

// One call of `set_value` and the state around it. A `before` of none and an empty `before`
// differ: the first has no file, the second an empty one.
struct EditCase {
  const char* name;
  std::optional<std::string> before;  // none: no directory, no file
  const char* key;
  // Passed raw; the writer adds quotes where needed, so #5AB464 is expected quoted but true and 1
  // are not.
  const char* value;
  // What the file holds afterwards; none: the call is refused with `refused`
  // and the file is left as it was.
  std::optional<std::string> after;
  // Must be set whenever `after` is none, because the test then dereferences it.
  std::optional<ErrorKind> refused = std::nullopt;
  // The configuration file is a link to a file holding `before`.
  bool as_link = false;
};

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// A new key goes just above the next header, below any blank lines there. A missing table goes
// last, after one blank line: "port = 7\n" already ends in an empty line and gains no other, while
// "port = 7" gets one, and both give the same text. A replaced line is rewritten whole, losing its
// indentation and trailing comment.
const std::vector<EditCase>& edit_cases() {
  // The first dot after any leading ones splits table from key: "..dialog.colors.accent" is
  // `colors.accent` in `[dialog]`. With nothing on one side of it, as in ".quiet" or "quiet.", the
  // key is top-level and written with its dot. Top-level keys are inserted at the very start,
  // since below a header they would belong to that table. Hence an empty file, being one empty
  // line, becomes ".quiet = 1\n".
  static const std::vector<EditCase> cases = {
      {"new file", std::nullopt, "dialog.accent_color", "#5AB464", "[dialog]\naccent_color = \"#5AB464\""},
      {"replaced value", "# written by hand\n[dialog]\nwidth = 400\naccent_color = \"#000000\"\n\n[server]\nport = 7\n",
       "dialog.accent_color", "#5AB464",
       "# written by hand\n[dialog]\nwidth = 400\naccent_color = \"#5AB464\"\n\n[server]\nport = 7\n"},
      {"insert before the next header", "[dialog]\nwidth = 400\n[server]\nport = 7", "dialog.accent_color", "#5AB464",
       "[dialog]\nwidth = 400\naccent_color = \"#5AB464\"\n[server]\nport = 7"},
      {"insert after blank lines that close the table", "[dialog]\nwidth = 400\n\n[server]", "dialog.accent_color",
       "#5AB464", "[dialog]\nwidth = 400\n\naccent_color = \"#5AB464\"\n[server]"},
      {"insert at the end of a last table", "[server]\nport = 7\n[dialog]\nwidth = 400", "dialog.accent_color",
       "#5AB464", "[server]\nport = 7\n[dialog]\nwidth = 400\naccent_color = \"#5AB464\""},
      {"blank separator line after a final line feed", "[server]\nport = 7\n", "dialog.accent_color", "#5AB464",
       "[server]\nport = 7\n\n[dialog]\naccent_color = \"#5AB464\""},
      {"blank separator line added without a final line feed", "[server]\nport = 7", "dialog.accent_color", "#5AB464",
       "[server]\nport = 7\n\n[dialog]\naccent_color = \"#5AB464\""},
      {"indented key replaced, another table's key kept",
       "[other]\naccent_color = \"#111111\"\n  [dialog]  \n\taccent_color=\"#000000\" # old\n[more]\naccent_color = 1",
       "dialog.accent_color", "#5AB464",
       "[other]\naccent_color = \"#111111\"\n  [dialog]  \naccent_color = \"#5AB464\"\n[more]\naccent_color = 1"},
      {"a longer key is another key", "[dialog]\naccent_color_dark = \"#000000\"", "dialog.accent_color", "#5AB464",
       "[dialog]\naccent_color_dark = \"#000000\"\naccent_color = \"#5AB464\""},
      {"top-level key goes first", "[dialog]\nwidth = 400", "enabled", "true", "enabled = true\n[dialog]\nwidth = 400"},
      {"top-level key replaced", "# hi\nenabled=false\n[dialog]", "enabled", "true", "# hi\nenabled = true\n[dialog]"},
      {"a key with only a leading dot is top-level", "", ".quiet", "1", ".quiet = 1\n"},
      {"a key with only a trailing dot is top-level", "x = 1", "quiet.", "1", "quiet. = 1\nx = 1"},
      {"leading dots skipped, a second dot stays in the key", "[dialog]", "..dialog.colors.accent", "red",
       "[dialog]\ncolors.accent = \"red\""},
      {"non-UTF-8 file refused", "[dialog]\nlabel = \"caf\xE9\"\n", "dialog.accent_color", "#5AB464", std::nullopt,
       ErrorKind::FileRead},
      {"linked configuration file refused", "[dialog]\naccent_color = \"#000000\"\n", "dialog.accent_color", "#5AB464",
       std::nullopt, ErrorKind::Security, true},
      {"key with a line break refused", std::nullopt, "dialog.accent\ncolor", "#5AB464", std::nullopt,
       ErrorKind::Validation},
      {"non-UTF-8 value refused", "[dialog]\n", "dialog.accent_color", "\xFF", std::nullopt, ErrorKind::Validation},
  };
  return cases;
}

TEST(McpConfigWriterTest, EditsOneKeyAndKeepsEveryOtherLine) {
  for (const auto& c : edit_cases()) {
    SCOPED_TRACE(c.name);
    test::TempDir home;
    const McpConfigWriter writer(home.path());
    const fs::path path = writer.config_path();
    ASSERT_EQ(path, home / ".config/marblewick-ping/config.toml");
    // Outside the configuration directory, so that listing that directory shows only what the
    // writer left there.
    const fs::path linked = home / "dotfiles-config.toml";
    // Without `before` not even the directory exists, so the writer has to create it.
    if (c.before) {
      fs::create_directories(path.parent_path());
      if (c.as_link) {
        test::write_file(linked, *c.before);
        fs::create_symlink(linked, path);
      } else {
        test::write_file(path, *c.before);
        // Wider than the 0600 expected after an edit. A success thus proves that the mode was
        // tightened, and a refusal that it was left alone.
        fs::permissions(path, fs::perms(0644));
      }
    }

    auto result = writer.set_value(c.key, c.value);

    if (c.after) {
      ASSERT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(test::read_file(path), *c.after);
      EXPECT_EQ(test::mode_of(path), 0600);
      // Replaced in one step: no temporary file stays beside it.
      EXPECT_EQ(test::entry_names(path.parent_path()), std::vector<std::string>{"config.toml"});
      // Setting the same value again finds the line it wrote.
      ASSERT_TRUE(writer.set_value(c.key, c.value).has_value());
      EXPECT_EQ(test::read_file(path), *c.after);
      continue;
    }
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), *c.refused) << result.error();
    if (!c.before) {
      // `symlink_status` does not follow links, so even a dangling link left at the path would be
      // noticed.
      EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    } else if (c.as_link) {
      // Replacing the file by a rename would turn the link into a plain file, and writing through
      // it would change the target. Both are checked.
      EXPECT_TRUE(fs::is_symlink(path));
      EXPECT_EQ(test::read_file(linked), *c.before);
      EXPECT_EQ(test::entry_names(path.parent_path()), std::vector<std::string>{"config.toml"});
    } else {
      EXPECT_EQ(test::read_file(path), *c.before);
      EXPECT_EQ(test::mode_of(path), 0644);
      EXPECT_EQ(test::entry_names(path.parent_path()), std::vector<std::string>{"config.toml"});
    }
  }
}

// A file written on another system keeps its own line ends: each line its
// own, a new line the file's first LF or CR LF.
TEST(McpConfigWriterTest, EditsKeepTheFilesLineEnds) {
  // There is no value field: each case sets #5AB464, which is why even `enabled` is expected in
  // quotes.
  struct Case {
    const char* name;
    std::string before;
    const char* key;
    std::string after;
  };
  // In the mixed case the first line ends in CR LF, so the new line does too, although the header
  // of its table ends in LF. In the last case the lone CR ends the `[dialog]` line, since the key
  // lands in that table, but it is passed over when the new line's ending is chosen.
  const std::vector<Case> cases = {
      {"CR LF replaced", "[dialog]\r\naccent_color = \"#000000\"\r\nwidth = 400\r\n", "dialog.accent_color",
       "[dialog]\r\naccent_color = \"#5AB464\"\r\nwidth = 400\r\n"},
      {"CR LF inserted in its table", "[dialog]\r\nwidth = 400\r\n[server]\r\nport = 7", "dialog.accent_color",
       "[dialog]\r\nwidth = 400\r\naccent_color = \"#5AB464\"\r\n[server]\r\nport = 7"},
      {"CR LF table appended", "[server]\r\nport = 7\r\n", "dialog.accent_color",
       "[server]\r\nport = 7\r\n\r\n[dialog]\r\naccent_color = \"#5AB464\""},
      {"CR LF without a final break", "[dialog]\r\nwidth = 400", "dialog.accent_color",
       "[dialog]\r\nwidth = 400\r\naccent_color = \"#5AB464\""},
      {"CR LF top-level key first", "[dialog]\r\nwidth = 400\r\n", "enabled",
       "enabled = \"#5AB464\"\r\n[dialog]\r\nwidth = 400\r\n"},
      {"LF stays LF", "[dialog]\naccent_color = \"#000000\"\nwidth = 400\n", "dialog.accent_color",
       "[dialog]\naccent_color = \"#5AB464\"\nwidth = 400\n"},
      {"LF inserted", "[dialog]\nwidth = 400\n[server]", "dialog.accent_color",
       "[dialog]\nwidth = 400\naccent_color = \"#5AB464\"\n[server]"},
      {"mixed: each line its own, the new one the first", "# notes\r\n[dialog]\nwidth = 400\r\n[server]\n",
       "dialog.accent_color", "# notes\r\n[dialog]\nwidth = 400\r\naccent_color = \"#5AB464\"\r\n[server]\n"},
      {"a lone CR kept as it was", "[dialog]\rwidth = 400\n[server]", "dialog.accent_color",
       "[dialog]\rwidth = 400\naccent_color = \"#5AB464\"\n[server]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir home;
    const McpConfigWriter writer(home.path());
    fs::create_directories(writer.config_path().parent_path());
    test::write_file(writer.config_path(), c.before);
    auto result = writer.set_value(c.key, "#5AB464");
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(test::read_file(writer.config_path()), c.after);
    // Set again, nothing moves.
    ASSERT_TRUE(writer.set_value(c.key, "#5AB464").has_value());
    EXPECT_EQ(test::read_file(writer.config_path()), c.after);
  }
}

TEST(McpConfigWriterTest, DanglingLinkAndDirectoryAtThePathAreRefused) {
  test::TempDir home;
  const McpConfigWriter writer(home.path());
  fs::create_directories(writer.config_path().parent_path());

  // The link's target does not exist, so a check that follows links would take the path for free.
  fs::create_symlink(home / "missing.toml", writer.config_path());
  auto through_link = writer.set_value("dialog.accent_color", "#5AB464");
  ASSERT_FALSE(through_link.has_value());
  EXPECT_EQ(through_link.error().kind(), ErrorKind::Security) << through_link.error();
  // Writing through the link would have created this file.
  EXPECT_FALSE(fs::exists(home / "missing.toml"));

  // Removes the link itself, not its target, and frees the name for the directory.
  fs::remove(writer.config_path());
  fs::create_directory(writer.config_path());
  // Only the refusal is required here, not a particular kind of error.
  EXPECT_FALSE(writer.set_value("dialog.accent_color", "#5AB464").has_value());
  EXPECT_TRUE(fs::is_directory(writer.config_path()));
}

TEST(McpConfigWriterTest, FormatsBooleansNumbersAndStrings) {
  struct Case {
    const char* value;
    const char* formatted;
  };
  for (const auto& [value, formatted] : {
           // booleans: exactly these two words
           Case{"true", "true"},
           Case{"false", "false"},
           Case{"True", "\"True\""},
           // numbers as strtod reads them, kept as written
           Case{"1", "1"},
           Case{"-2.5", "-2.5"},
           Case{"+3", "+3"},
           Case{"1e3", "1e3"},
           Case{".5", ".5"},
           Case{"0x1A", "0x1A"},
           Case{"1e999", "1e999"},
           Case{"nan", "nan"},
           Case{"inf", "inf"},
           // not wholly a number
           Case{" 1", "\" 1\""},
           Case{"1 ", "\"1 \""},
           Case{"", "\"\""},
           Case{"+-1", "\"+-1\""},
           Case{"1e", "\"1e\""},
           Case{"0x", "\"0x\""},
           Case{"0xinf", "\"0xinf\""},
           Case{"1,5", "\"1,5\""},
           Case{"12px", "\"12px\""},
           Case{"#5AB464", "\"#5AB464\""},
           // basic-string escapes
           Case{"say \"hi\"", "\"say \\\"hi\\\"\""},
           Case{"C:\\dir", "\"C:\\\\dir\""},
           Case{"a\tb\nc\rd\be\f", "\"a\\tb\\nc\\rd\\be\\f\""},
           Case{"\x01\x1F\x7F", "\"\\u0001\\u001F\\u007F\""},
           Case{"a\u2028b\u0085", "\"a\\u2028b\\u0085\""},
           Case{"caf\xC3\xA9", "\"caf\xC3\xA9\""},
       }) {
    EXPECT_EQ(McpConfigWriter::format_value(value), formatted) << value;
  }
}

// The writer edits by lines, so a raw break inside a value would split its line in two and confuse
// the next edit. The second call shows that the title still counts as one line.
TEST(McpConfigWriterTest, AnEscapedLineBreakKeepsTheFileEditable) {
  test::TempDir home;
  const McpConfigWriter writer(home.path());
  // Holds a paragraph separator and a line feed; both must reach the file as escapes.
  ASSERT_TRUE(writer.set_value("dialog.title", "one\u2029two\nthree").has_value());
  // Has to find the `[dialog]` table made by the first call and add its key below the title, not
  // append a second table.
  ASSERT_TRUE(writer.set_value("dialog.accent_color", "#5AB464").has_value());
  EXPECT_EQ(test::read_file(writer.config_path()),
            "[dialog]\ntitle = \"one\\u2029two\\nthree\"\naccent_color = \"#5AB464\"");
}

}  // namespace
}  // namespace mw::services::ping
