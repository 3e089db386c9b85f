// The format-keeping editor: what an edit changes in the text, and that
// nothing else moves.

#include "core/config/toml_edit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace mw::config {
namespace {

// One edit of one key in `settings`, with the full text before and after. Comparing whole files is
// what shows that comments, spacing and line endings outside the edit did not move.
struct EditCase {
  const char* name;
  std::string before;
  std::string key;
  std::vector<std::string> append;
  // Positions count from 0 over the array as it stood before the edit, including elements that are
  // not strings.
  std::vector<std::size_t> remove;
  std::string after;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// EditCase. Failures then print the case name instead of the bytes of the struct.
void PrintTo(const EditCase& edit, std::ostream* out) { *out << edit.name; }

// Runs parse, edit and render, and returns any error as tagged text. A failing step therefore
// appears in the comparison with the expected file, marked with the stage that failed.
std::string edited(const EditCase& edit) {
  auto editor = TomlEditor::parse(edit.before);
  if (!editor) return "<parse: " + editor.error().display() + ">";
  // Removal is chosen only when there is something to remove and nothing to append. With both
  // lists empty the call is an append of nothing, which still creates a missing key as `roots =
  // []`; two of the cases below use that. A case with both lists filled would run the append
  // alone.
  Result<void> changed = edit.append.empty() && !edit.remove.empty()
                             ? editor->remove_elements(edit.key, edit.remove)
                             : editor->append_strings(edit.key, edit.append);
  if (!changed) return "<edit: " + changed.error().display() + ">";
  auto text = editor->render();
  return text ? *text : "<render: " + text.error().display() + ">";
}

// Adds nothing to the base class. It gives the two lists of cases below one shared test body, and
// their prefixes let both use the same case names.
class TomlEditCases : public testing::TestWithParam<EditCase> {};

TEST_P(TomlEditCases, ChangesOnlyTheEditedPlace) { EXPECT_EQ(edited(GetParam()), GetParam().after); }

// Ends inside the `[settings]` table, so whatever a case puts after it belongs to that table.
const std::string commented_head =
    "# Project notes\n"
    "version = 1  # format\n"
    "\n"
    "[settings]\n"
    "explicit_only = true   # only listed files\n";
// Starts with a blank line and a comment that belongs to `[sync]`. A key added to `[settings]` has
// to go before the blank line, so that the comment stays next to its own header.
const std::string commented_tail =
    "\n"
    "# how saving works\n"
    "[sync]\n"
    "git_auto_commit = true\n";

// New strings are written in single quotes, or in double quotes when they contain an apostrophe.
// The array keeps its layout: a one-line list stays on one line, and a list over several lines
// gets one line per new string with the existing indentation. A trailing comma is kept if there
// was one. Without one, `"b" # last` becomes `"b", # last`, with the comma before the comment, and
// the final new element gets none. A missing table is added at the end after a blank line, except
// in an empty file.
INSTANTIATE_TEST_SUITE_P(
    Append, TomlEditCases,
    testing::Values(
        EditCase{"one_line", "[settings]\nroots = [\"a\"]\n", "roots", {"b", "c"}, {},
                 "[settings]\nroots = [\"a\", 'b', 'c']\n"},
        EditCase{"one_line_trailing_comma", "[settings]\nroots = [ \"a\", ]\n", "roots", {"b"}, {},
                 "[settings]\nroots = [ \"a\", 'b', ]\n"},
        EditCase{"empty", "[settings]\nroots = [ ]\n", "roots", {"a", "b"}, {}, "[settings]\nroots = ['a', 'b']\n"},
        EditCase{"quoting", "[settings]\nroots = []\n", "roots", {"it's", "a\"b", "é"}, {},
                 "[settings]\nroots = [\"it's\", 'a\"b', 'é']\n"},
        EditCase{"lines_with_comments_and_trailing_comma",
                 commented_head + "roots = [\n  # the main notes\n  \"./notes\", # daily\n  \"./work\",\n]\n" +
                     commented_tail,
                 "roots", {"./x", "./y"}, {},
                 commented_head +
                     "roots = [\n  # the main notes\n  \"./notes\", # daily\n  \"./work\",\n  './x',\n  './y',\n]\n" +
                     commented_tail},
        EditCase{"lines_without_trailing_comma", "[settings]\nroots = [\n    \"a\",\n    \"b\" # last\n]\n", "roots",
                 {"c", "d"}, {}, "[settings]\nroots = [\n    \"a\",\n    \"b\", # last\n    'c',\n    'd'\n]\n"},
        EditCase{"lines_holding_several", "[settings]\nroots = [\n  \"a\", \"b\",\n]\n", "roots", {"c"}, {},
                 "[settings]\nroots = [\n  \"a\", \"b\",\n  'c',\n]\n"},
        EditCase{"empty_lines_array", "[settings]\nroots = [\n    # none yet\n]\n", "roots", {"a"}, {},
                 "[settings]\nroots = [\n    # none yet\n    'a',\n]\n"},
        EditCase{"other_elements_stay", "[settings]\nroots = [1, [\"x\"], { k = \"v\" }]\n", "roots", {"a"}, {},
                 "[settings]\nroots = [1, [\"x\"], { k = \"v\" }, 'a']\n"},
        EditCase{"wide_characters_before", "[settings]\nroots = [\"ééé\", \"日本\"] # ü\n", "roots", {"z"}, {},
                 "[settings]\nroots = [\"ééé\", \"日本\", 'z'] # ü\n"},
        EditCase{"new_key_after_the_body", commented_head + commented_tail, "roots", {"./a"}, {},
                 commented_head + "roots = ['./a']\n" + commented_tail},
        EditCase{"new_key_after_a_multi_line_value",
                 "[settings]\nexclude = [\n  \"x\",\n]  # done\n\n[settings.more]\nk = 1\n", "roots", {}, {},
                 "[settings]\nexclude = [\n  \"x\",\n]  # done\nroots = []\n\n[settings.more]\nk = 1\n"},
        EditCase{"new_key_under_a_bare_header", "a = 1\n[settings] # mine\n[b]\n", "tracked_directories", {"d"}, {},
                 "a = 1\n[settings] # mine\ntracked_directories = ['d']\n[b]\n"},
        EditCase{"new_key_at_the_end_without_newline", "[settings]\nexplicit_only = false", "roots", {"a"}, {},
                 "[settings]\nexplicit_only = false\nroots = ['a']\n"},
        EditCase{"new_key_in_a_header_after_its_subtable", "[settings.more]\nk = 1\n\n[settings]\nx = 2\n\n[z]\n",
                 "roots", {"a"}, {}, "[settings.more]\nk = 1\n\n[settings]\nx = 2\nroots = ['a']\n\n[z]\n"},
        EditCase{"new_key_after_dotted_keys", "[settings]\nsub.x = 1\nsub.y = [\n  2,\n]\n[z]\n", "roots", {"a"}, {},
                 "[settings]\nsub.x = 1\nsub.y = [\n  2,\n]\nroots = ['a']\n[z]\n"},
        EditCase{"new_table", "# only this\nversion = 1\n", "roots", {"./a"}, {},
                 "# only this\nversion = 1\n\n[settings]\nroots = ['./a']\n"},
        EditCase{"new_table_without_newline", "version = 1", "roots", {}, {},
                 "version = 1\n\n[settings]\nroots = []\n"},
        EditCase{"new_table_in_an_empty_file", "", "roots", {"a"}, {}, "[settings]\nroots = ['a']\n"},
        EditCase{"new_table_beside_a_subtable", "[settings.more]\nk = 1\n", "roots", {"a"}, {},
                 "[settings.more]\nk = 1\n\n[settings]\nroots = ['a']\n"},
        EditCase{"crlf_lines", "version = 1\r\n[settings]\r\nroots = [\r\n  \"a\",\r\n]\r\n", "roots", {"b"}, {},
                 "version = 1\r\n[settings]\r\nroots = [\r\n  \"a\",\r\n  'b',\r\n]\r\n"},
        EditCase{"crlf_new_key", "[settings]\r\nx = 1\r\n", "roots", {"b"}, {},
                 "[settings]\r\nx = 1\r\nroots = ['b']\r\n"},
        EditCase{"byte_order_mark", "\xEF\xBB\xBF[settings]\nroots = [\"a\"]\n", "roots", {"b"}, {},
                 "\xEF\xBB\xBF[settings]\nroots = [\"a\", 'b']\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Removing the last element also takes the comma before it, unless the list had a trailing comma.
// Positions are not renumbered during the edit: {1, 2} on three elements leaves the first. A
// comment behind a removed element stays on its own line, as `# work` does, while a line left with
// nothing on it disappears. Removal also works inside an inline `settings` table, where an append
// is refused.
INSTANTIATE_TEST_SUITE_P(
    Remove, TomlEditCases,
    testing::Values(
        EditCase{"first", "[settings]\nroots = [\"a\", \"b\", \"c\"]\n", "roots", {}, {0},
                 "[settings]\nroots = [\"b\", \"c\"]\n"},
        EditCase{"middle", "[settings]\nroots = [\"a\", \"b\", \"c\"]\n", "roots", {}, {1},
                 "[settings]\nroots = [\"a\", \"c\"]\n"},
        EditCase{"last", "[settings]\nroots = [ \"a\", \"b\", \"c\" ]\n", "roots", {}, {2},
                 "[settings]\nroots = [ \"a\", \"b\" ]\n"},
        EditCase{"last_two", "[settings]\nroots = [\"a\", \"b\", \"c\"]\n", "roots", {}, {1, 2},
                 "[settings]\nroots = [\"a\"]\n"},
        EditCase{"all", "[settings]\nroots = [ \"a\", \"b\" ]\n", "roots", {}, {0, 1}, "[settings]\nroots = []\n"},
        EditCase{"keeps_a_trailing_comma", "[settings]\nroots = [\"a\", \"b\",]\n", "roots", {}, {1},
                 "[settings]\nroots = [\"a\", ]\n"},
        EditCase{"other_elements_stay", "[settings]\nroots = [\"a\", 1, [\"x\"], { k = \"v\" }, \"b\"]\n", "roots",
                 {}, {0, 4}, "[settings]\nroots = [1, [\"x\"], { k = \"v\" }]\n"},
        EditCase{"lines_with_comments_and_trailing_comma",
                 commented_head +
                     "roots = [\n  # the main notes\n  \"./notes\", # daily\n  \"./old\",\n  \"./work\", # work\n]\n" +
                     commented_tail,
                 "roots", {}, {1, 2},
                 commented_head + "roots = [\n  # the main notes\n  \"./notes\", # daily\n  # work\n]\n" +
                     commented_tail},
        EditCase{"lines_without_trailing_comma", "[settings]\nroots = [\n  \"a\",\n  \"b\"\n]\n", "roots", {}, {1},
                 "[settings]\nroots = [\n  \"a\"\n]\n"},
        EditCase{"line_after_the_bracket", "[settings]\nroots = [\"a\",\n  \"b\",\n]\n", "roots", {}, {0},
                 "[settings]\nroots = [\n  \"b\",\n]\n"},
        EditCase{"wide_characters_before", "[settings]\nroots = [\"ééé\", \"日本\", \"x\"]\n", "roots", {}, {1},
                 "[settings]\nroots = [\"ééé\", \"x\"]\n"},
        EditCase{"crlf_lines", "[settings]\r\nroots = [\r\n  \"a\",\r\n  \"b\",\r\n  \"c\",\r\n]\r\n", "roots", {},
                 {1}, "[settings]\r\nroots = [\r\n  \"a\",\r\n  \"c\",\r\n]\r\n"},
        EditCase{"inside_an_inline_table", "settings = { roots = [\"a\", \"b\"], x = 1 }\n", "roots", {}, {0},
                 "settings = { roots = [\"b\"], x = 1 }\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks the queries a caller can use before choosing an edit. They tell apart values that need
// different handling, such as a header table and an inline one.
TEST(TomlEdit, ReportsWhatKeysHold) {
  auto editor = TomlEditor::parse(
      "[settings]\nroots = [\"a\", 1, 'b']\nfiles = \"x\"\nsub = {}\n[[settings.list]]\n[settings.more]\n");
  ASSERT_TRUE(editor.has_value()) << editor.error();
  EXPECT_EQ(editor->settings_shape(), TomlShape::Table);
  EXPECT_EQ(editor->settings_entry_shape("roots"), TomlShape::Array);
  EXPECT_EQ(editor->settings_entry_shape("files"), TomlShape::Other);
  EXPECT_EQ(editor->settings_entry_shape("sub"), TomlShape::InlineTable);
  // `[[settings.list]]` is an array of tables. It has no bracketed list that a string could be
  // added to, so it is not reported as Array.
  EXPECT_EQ(editor->settings_entry_shape("list"), TomlShape::Other);
  EXPECT_EQ(editor->settings_entry_shape("more"), TomlShape::Table);
  EXPECT_EQ(editor->settings_entry_shape("none"), TomlShape::Missing);
  // There is one slot per element, and an element that is not a string gives nullopt. This keeps
  // the indices equal to the positions the edit methods take: "b" is at 2, not at 1.
  EXPECT_EQ(editor->settings_strings("roots"),
            (std::vector<std::optional<std::string>>{"a", std::nullopt, "b"}));
  // A value that is not an array gives an empty list and no error, so settings_entry_shape is what
  // tells that a key holds something else.
  EXPECT_TRUE(editor->settings_strings("files").empty());

  // Asking for an entry is allowed whatever `settings` is. When it is absent, a number, an empty
  // inline table or an array of tables, the answer is Missing.
  for (const char* text : {"x = 1\n", "settings = 1\n", "settings = {}\n", "[[settings]]\n"}) {
    auto other = TomlEditor::parse(text);
    ASSERT_TRUE(other.has_value()) << other.error();
    EXPECT_EQ(other->settings_entry_shape("roots"), TomlShape::Missing) << text;
  }
  // These results are dereferenced without a check; the loop above has already asserted that the
  // same four texts parse.
  EXPECT_EQ(TomlEditor::parse("x = 1\n")->settings_shape(), TomlShape::Missing);
  EXPECT_EQ(TomlEditor::parse("settings = 1\n")->settings_shape(), TomlShape::Other);
  EXPECT_EQ(TomlEditor::parse("settings = {}\n")->settings_shape(), TomlShape::InlineTable);
  EXPECT_EQ(TomlEditor::parse("[[settings]]\n")->settings_shape(), TomlShape::Other);
}

TEST(TomlEdit, InvalidTextFailsWithTheParsersPlace) {
  auto editor = TomlEditor::parse("version = 1\nroots = [\n");
  ASSERT_FALSE(editor.has_value());
  EXPECT_EQ(editor.error().kind(), ErrorKind::Config);
  EXPECT_EQ(*editor.error().text(),
            "failed to parse TOML: Error while parsing array: encountered end-of-file at line 2, column 11");
}

TEST(TomlEdit, RefusesEditsOfTheWrongShapeAndASecondEditOfAKey) {
  // One key holds a string and the other a list of one element, so each kind of refusal can be
  // provoked on the same editor.
  auto editor = TomlEditor::parse("[settings]\nroots = \"x\"\nfiles = [\"a\"]\n");
  ASSERT_TRUE(editor.has_value()) << editor.error();
  const std::vector<std::string> one = {"b"};
  EXPECT_EQ(editor->append_strings("roots", one).error().display(), "config: roots is not an array");
  EXPECT_EQ(editor->remove_elements("roots", std::vector<std::size_t>{0}).error().display(),
            "config: roots is not an array");
  // With one element, position 1 is just past the end. The refusal does not count as an edit,
  // since the append to the same key below still succeeds.
  EXPECT_EQ(editor->remove_elements("files", std::vector<std::size_t>{1}).error().display(),
            "config: files has no element 1");
  // The first accepted edit uses up the key. Position 0 exists, yet the removal that follows is
  // refused; a further change needs the rendered text to be parsed again.
  ASSERT_TRUE(editor->append_strings("files", one).has_value());
  EXPECT_EQ(editor->remove_elements("files", std::vector<std::size_t>{0}).error().display(),
            "config: files was edited already");
  // The refused calls have left no trace: the output differs from the input by the one accepted
  // append.
  EXPECT_EQ(*editor->render(), "[settings]\nroots = \"x\"\nfiles = [\"a\", 'b']\n");

  // `roots` is an array here, but its table is written inline, and appending requires a header
  // table or dotted keys.
  auto inline_table = TomlEditor::parse("settings = { roots = [] }\n");
  EXPECT_EQ(inline_table->append_strings("roots", one).error().display(), "config: settings is not a table");
}

// Each element's place was found by walking its line from the start, so a
// list written on one line took time in the square of its length (20 s
// for 8,000 entries); now the line is walked once.
TEST(TomlEdit, AOneLineListOfThousandsIsEditedInAMoment) {
  std::string list;
  // The first entry goes without a separator, so the entries are joined by ", " and the first of
  // them ends at the first occurrence of that text.
  for (int i = 0; i < 8'000; ++i) list += (i == 0 ? "\"" : ", \"") + std::string("/home/user/projects/p") + std::to_string(i) + "\"";
  const std::string text = "[settings]\nroots = [" + list + "]\n";
  const auto started = std::chrono::steady_clock::now();
  auto editor = TomlEditor::parse(text);
  ASSERT_TRUE(editor.has_value()) << editor.error();
  // Removes from the long list and adds a new key through the same editor, so one render has to
  // apply both.
  ASSERT_TRUE(editor->remove_elements("roots", std::vector<std::size_t>{0}).has_value());
  ASSERT_TRUE(editor->append_strings("tracked_directories", std::vector<std::string>{"/srv"}).has_value());
  auto rendered = editor->render();
  ASSERT_TRUE(rendered.has_value()) << rendered.error();
  // `roots` has been edited in the first editor and cannot be edited there again, so the append
  // needs a fresh parse of the rendered text. This also puts a second full pass over the long line
  // into the measured time.
  auto again = TomlEditor::parse(*rendered);
  ASSERT_TRUE(again.has_value()) << again.error();
  ASSERT_TRUE(again->append_strings("roots", std::vector<std::string>{"/home/user/last"}).has_value());
  auto appended = again->render();
  ASSERT_TRUE(appended.has_value()) << appended.error();
  // Taken before the comparisons, so that checking the result and parsing it a last time do not
  // count against the limit.
  const auto took = std::chrono::steady_clock::now() - started;
  // The first entry gone, one more at the end, every other as it stood.
  const std::string roots = "roots = [" + list.substr(list.find(", ") + 2) + ", '/home/user/last']\n";
  // The `tracked_directories` line added earlier follows this text, which is why the check below
  // is for a prefix and not for equality.
  const std::string expected_start = "[settings]\n" + roots;
  // The index of the first difference. The list is over 200,000 characters long, so a failure
  // prints 120 of them starting 40 before that point. The lower bound of 0 matters because a
  // negative start would turn into a huge unsigned position and make substr throw.
  const auto apart = std::ranges::mismatch(*appended, expected_start).in1 - appended->begin();
  EXPECT_TRUE(appended->starts_with(expected_start))
      << appended->substr(static_cast<std::size_t>(std::max<std::ptrdiff_t>(apart - 40, 0)), 120);
  auto last = TomlEditor::parse(*appended);
  ASSERT_TRUE(last.has_value()) << last.error();
  // 8,000 entries, less the first, plus the appended one.
  EXPECT_EQ(last->settings_strings("roots").size(), 8'000u);
  EXPECT_EQ(last->settings_strings("tracked_directories"),
            (std::vector<std::optional<std::string>>{std::string("/srv")}));
  // A generous ceiling: the walk in the square of the line took seconds.
  EXPECT_LT(took, std::chrono::seconds(2));
}

// Three edits are collected and applied in one render. The first shortens the text, which must not
// shift the places of the later ones.
TEST(TomlEdit, EditsOfSeveralArraysKeepEverythingBetweenThem) {
  const std::string text =
      "[settings]\nroots = [\"a\", \"b\"]  # r\n# between\nfiles = [\n  \"a\",\n]\ntracked_directories = [\"a\"]\n";
  auto editor = TomlEditor::parse(text);
  ASSERT_TRUE(editor.has_value()) << editor.error();
  ASSERT_TRUE(editor->remove_elements("roots", std::vector<std::size_t>{0}).has_value());
  // Emptying a list over several lines keeps the two brackets on their own lines, unlike the
  // one-line case, which ends as `[]`.
  ASSERT_TRUE(editor->remove_elements("files", std::vector<std::size_t>{0}).has_value());
  // Removing no positions is accepted and leaves the array exactly as written.
  ASSERT_TRUE(editor->remove_elements("tracked_directories", std::vector<std::size_t>{}).has_value());
  auto rendered = editor->render();
  ASSERT_TRUE(rendered.has_value()) << rendered.error();
  EXPECT_EQ(*rendered, "[settings]\nroots = [\"b\"]  # r\n# between\nfiles = [\n]\ntracked_directories = [\"a\"]\n");
}

TEST(TomlEdit, ATableOfDottedKeysGetsOneMoreDottedKey) {
  // A `[settings]` header after the dotted keys would define the table twice.
  struct Case {
    const char* name;
    std::string text;
    std::string edited;
  };
  // The new key follows the last dotted key of `settings`, after the whole value if that spans
  // lines and before the blank line ahead of the next table. Its prefix is written plain even
  // where a neighbour has `"settings"` in quotes. When the text lacks a final line feed, one is
  // inserted first so that the keys do not share a line.
  const Case cases[] = {
      {"one key", "settings.files = [\"a\"]\n", "settings.files = [\"a\"]\nsettings.roots = ['b']\n"},
      {"keys, then other tables", "version = 1\nsettings.exclude = [\n  \"x/**\",\n]\n\"settings\".explicit_only = true\n\n[sync]\nk = 1\n",
       "version = 1\nsettings.exclude = [\n  \"x/**\",\n]\n\"settings\".explicit_only = true\nsettings.roots = ['b']\n\n[sync]\nk = 1\n"},
      {"no line feed at the end", "settings.files = []", "settings.files = []\nsettings.roots = ['b']\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto editor = TomlEditor::parse(c.text);
    ASSERT_TRUE(editor.has_value()) << editor.error();
    ASSERT_TRUE(editor->append_strings("roots", std::vector<std::string>{"b"}).has_value());
    auto rendered = editor->render();
    ASSERT_TRUE(rendered.has_value()) << rendered.error();
    EXPECT_EQ(*rendered, c.edited);
  }
}

}  // namespace
}  // namespace mw::config

namespace mw::config {
namespace {

// A replacement swaps the value alone. The comma, the spacing and the comment behind it remain,
// and the last element still has no comma afterwards.
TEST(TomlEdit, ReplacedElementsStayWhereTheyStoodWithTheirComments) {
  const std::string before =
      "# files\n"
      "[settings]\n"
      "files = [\n"
      "  \"./notes/a.md\",  # the plan\n"
      "  42,\n"
      "  \"./notes/b.md\",\n"
      "  \"./notes/a.md\"\n"
      "]\n"
      "roots = [\"./\"]\n";
  auto editor = TomlEditor::parse(before);
  ASSERT_TRUE(editor) << editor.error();
  // The number 42 takes position 1, so the two entries for `a.md` are at 0 and 3. Both receive the
  // same new text.
  const std::vector<std::size_t> positions = {0, 3};
  ASSERT_TRUE(editor->replace_elements("files", positions, "./notes/c.md"));
  auto text = editor->render();
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text,
            "# files\n"
            "[settings]\n"
            "files = [\n"
            "  './notes/c.md',  # the plan\n"
            "  42,\n"
            "  \"./notes/b.md\",\n"
            "  './notes/c.md'\n"
            "]\n"
            "roots = [\"./\"]\n");

  // A fresh editor, because `files` was already edited in the first one and a second edit of the
  // key could be refused for that reason instead of the position.
  auto again = TomlEditor::parse(before);
  ASSERT_TRUE(again);
  // The array has four elements, so 4 is the first position outside it.
  const std::vector<std::size_t> outside = {4};
  EXPECT_FALSE(again->replace_elements("files", outside, "x"));
  // A missing key is refused here, whereas append_strings would create it.
  EXPECT_FALSE(again->replace_elements("missing", positions, "x"));
}

}  // namespace
}  // namespace mw::config
