/*
 * Checks the code that puts the marblewick block into a note's text, and the helpers next to it.
 * Tables of input, options and expected text pin down the exact bytes: where the block goes, which
 * lines are left alone and which line endings are used. Other tests parse the result, inject a
 * second time, or expect a refusal where the result would not read back. The rest covers flow
 * lines, the reader that takes the block without YAML, and bodies that travel from one device to
 * another.
 */
#include "core/metadata/frontmatter_injector.hpp"

#include "core/metadata/frontmatter.hpp"

#include "core/security/integrity.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/uuid_text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mw {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using test::read_file;
using test::write_file;

// The UTF-8 byte-order mark. Its place matters throughout: in front of the block it belongs to the
// file, below the block to the body.
const std::string bom = "\xEF\xBB\xBF";
const std::string note_id = "0190a5b2-0000-7000-8000-000000000001";
// Used for an id the text already holds, so the id in a result tells whether the text or the
// options won.
const std::string other_id = "0190a5b2-0000-7000-8000-0000000000ff";
// The canonical block for `known_note()`.
const std::string canonical = "marblewick:\n  enabled: true\n  id: \"" + note_id + "\"";

// Puts a CR before each LF without looking for one already there, so it is meant for text that has
// LF only.
std::string crlf(std::string_view text) {
  std::string out;
  for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// Offers an id but does not ask to replace one: an id already in the text's block stays, and this
// one is used only where there is none.
InjectionOptions known_note() { return {.id = note_id, .include_id = true}; }

// Brings no id of its own, so the one found in the text is taken over. With the other form
// removed, a comment's id moves into the front matter and the comment itself goes.
InjectionOptions registering() {
  return {.include_id = true, .preserve_existing_id = true, .remove_other_form = true};
}

// ---- into text --------------------------------------------------------------

struct InjectCase {
  const char* name;
  std::string text;
  InjectionOptions options;
  std::string expected;
};

// A field the block already has keeps its value and its line, even enabled: false or a bare id.
// Missing fields are added at the end of the block, in the order enabled, id, workspaces, sync,
// alias. New children are indented two spaces deeper than the header, so a header at two spaces
// gets them at four.
TEST(FrontmatterInjectorContent, WritesOrMergesTheBlock) {
  // The body decides the line endings of the whole front matter: an LF block over a CR LF body is
  // rewritten in CR LF, and the other way round. A flow header is opened into a block only if a
  // field has to be added; one that already has everything asked for stays on its line with its
  // bytes unchanged.
  const InjectCase cases[] = {
      {"heading only", "# Heading\n", known_note(), "---\n" + canonical + "\n---\n# Heading\n"},
      {"byte-order mark stays in front", bom + "# Heading\n", known_note(),
       bom + "---\n" + canonical + "\n---\n# Heading\n"},
      {"a new front matter in the CR LF of the note below it", "# Heading\r\ntext\r\n", known_note(),
       "---\r\n" + crlf(canonical) + "\r\n---\r\n# Heading\r\ntext\r\n"},
      {"CR LF kept when merged", "---\r\ntitle: Groceries\r\n---\r\n# Body\r\n", known_note(),
       "---\r\ntitle: Groceries\r\n" + crlf(canonical) + "\r\n---\r\n# Body\r\n"},
      {"an LF block over a CR LF body written in CR LF", "---\ntitle: T\n---\n# Body\r\ntext\r\n", known_note(),
       "---\r\ntitle: T\r\n" + crlf(canonical) + "\r\n---\r\n# Body\r\ntext\r\n"},
      {"a CR LF block over an LF body written in LF", "---\r\ntitle: T\r\n---\r\n# Body\n", known_note(),
       "---\ntitle: T\n" + canonical + "\n---\n# Body\n"},
      {"the comment's id moved into a CR LF note's front matter",
       "<!-- marblewick: {\"enabled\":true,\"id\":\"" + other_id + "\"} -->\n\n# Note\r\n", registering(),
       "---\r\nmarblewick:\r\n  enabled: true\r\n  id: \"" + other_id + "\"\r\n---\r\n# Note\r\n"},
      {"every option in a new block", "plain\n",
       {.id = note_id, .workspaces = {"Work", "b, c"}, .alias = "My: alias", .include_id = true, .sync_disabled = true},
       "---\nmarblewick:\n  enabled: true\n  id: \"" + note_id +
           "\"\n  workspaces: [\"Work\", \"b, c\"]\n  sync: false\n  alias: \"My: alias\"\n---\nplain\n"},
      {"without include_id no id is written", "text", {.id = note_id}, "---\nmarblewick:\n  enabled: true\n---\ntext"},
      {"empty text", "", known_note(), "---\n" + canonical + "\n---\n"},
      {"comment id moved into the front matter",
       "<!-- marblewick: {\"enabled\":true,\"id\":\"" + other_id + "\"} -->\n\n# Note\n", registering(),
       "---\nmarblewick:\n  enabled: true\n  id: \"" + other_id + "\"\n---\n# Note\n"},
      {"existing id kept, only enabled added", "---\nmarblewick:\n  id: " + other_id + "\n---\nbody", known_note(),
       "---\nmarblewick:\n  id: " + other_id + "\n  enabled: true\n---\nbody"},
      {"enabled false kept", "---\nmarblewick:\n  enabled: false\n---\n", known_note(),
       "---\nmarblewick:\n  enabled: false\n  id: \"" + note_id + "\"\n---\n"},
      {"indented header gets four-space children", "---\n  title: T\n  marblewick:\n    sync: false\n---\n",
       known_note(),
       "---\n  title: T\n  marblewick:\n    sync: false\n    enabled: true\n    id: \"" + note_id + "\"\n---\n"},
      {"flow header converted to a block", "---\nmarblewick: {id: \"abc\"}\n---\n", known_note(),
       "---\nmarblewick:\n  id: \"abc\"\n  enabled: true\n---\n"},
      {"empty flow mapping becomes a block", "---\nmarblewick: {}\n---\n", known_note(), "---\n" + canonical + "\n---\n"},
      {"present sync kept, missing alias added", "---\nmarblewick:\n  sync: true\n---\n",
       {.alias = "a b", .sync_disabled = true},
       "---\nmarblewick:\n  sync: true\n  enabled: true\n  alias: \"a b\"\n---\n"},
      {"complete flow header stays one line", "---\nmarblewick: {enabled: true, id: abc}\n---\nx\n", known_note(),
       "---\nmarblewick: {enabled: true, id: abc}\n---\nx\n"},
      {"block-sequence workspaces merged into one inline list",
       "---\nmarblewick:\n  id: abc\n  workspaces:\n    - Work\n\n    - 'home'\n---\n",
       {.id = note_id, .workspaces = {"work", "Travel", " "}, .include_id = true},
       "---\nmarblewick:\n  id: abc\n  workspaces: [\"Work\", \"home\", \"Travel\"]\n  enabled: true\n---\n"},
      {"inline workspaces merged in place",
       "---\nmarblewick:\n  workspaces: [a, 'B']\n  enabled: true\nafter: 1\n---\n",
       {.workspaces = {"b", "c"}}, "---\nmarblewick:\n  workspaces: [\"a\", \"B\", \"c\"]\n  enabled: true\nafter: 1\n---\n"},
      {"flow workspaces merged after conversion", "---\nmarblewick: {enabled: true, workspaces: [a]}\n---\n",
       {.workspaces = {"z"}}, "---\nmarblewick:\n  enabled: true\n  workspaces: [\"a\", \"z\"]\n---\n"},
      {"empty option list leaves a block list alone",
       "---\nmarblewick:\n  enabled: true\n  workspaces:\n    - Work\n---\n", {},
       "---\nmarblewick:\n  enabled: true\n  workspaces:\n    - Work\n---\n"},
      {"empty option list leaves a flow list alone", "---\nmarblewick: {enabled: true, workspaces: [a, b]}\n---\n", {},
       "---\nmarblewick: {enabled: true, workspaces: [a, b]}\n---\n"},
      {"comments, quoting and blank lines of other keys survive",
       "---\n# my notes\ntitle: \"Quoted: yes\"\ndate: '2024-01-01'  # trailing\nmarblewick:\n  id: abc   # the id\n\n"
       "list:\n  - x\n---\nbody",
       {.id = note_id, .include_id = true, .sync_disabled = true},
       "---\n# my notes\ntitle: \"Quoted: yes\"\ndate: '2024-01-01'  # trailing\nmarblewick:\n  id: abc   # the id\n\n"
       "  enabled: true\n  sync: false\nlist:\n  - x\n---\nbody"},
      {"header followed by a comment opens a block", "---\nmarblewick: # ours\n  id: abc\n---\n", known_note(),
       "---\nmarblewick: # ours\n  id: abc\n  enabled: true\n---\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Workspaces are the one field that is merged. Adding work, Travel and a blank name to Work
    // and home gives Work, home, Travel: names match without regard to case, the spelling in the
    // file wins, and the blank one is dropped. The merged list is written inline with each name
    // quoted, while an empty option list leaves the user's list in whatever layout it has.
    auto result = FrontmatterInjector::inject_into_content(c.text, c.options);
    // A failed row ends the whole test, since there is no value to compare; the rows after it are
    // not run.
    ASSERT_TRUE(result.has_value()) << result.error().display();
    EXPECT_EQ(*result, c.expected);
  }
}

TEST(FrontmatterInjectorContent, FreshIdIsAVersion7Uuid) {
  // One text for each way in: no front matter at all, front matter without the block, and a block
  // without an id.
  const std::string texts[] = {"# Heading\n", "---\ntitle: T\n---\n", "---\nmarblewick:\n  enabled: true\n---\n"};
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    // An id is asked for but none is given, so a new one has to be generated.
    auto result = FrontmatterInjector::inject_into_content(text, {.include_id = true});
    ASSERT_TRUE(result.has_value()) << result.error().display();
    auto document = ParsedDocument::parse(*result);
    ASSERT_TRUE(document.has_value());
    const auto id = document->marblewick_id();
    ASSERT_TRUE(id.has_value());
    EXPECT_TRUE(test::is_uuid_v7(*id)) << *id;
    EXPECT_TRUE(document->frontmatter->marblewick.enabled);
  }
}

TEST(FrontmatterInjectorContent, InjectingTwiceChangesNothing) {
  // The block starts as a flow mapping that lacks enabled, so the first run opens it into a block.
  // The second run therefore meets a different layout and must still find nothing to add.
  const std::string text = "---\ntitle: T\nmarblewick: {id: abc}\n---\n# Body\n";
  const InjectionOptions options{.id = note_id, .workspaces = {"Work"}, .include_id = true, .sync_disabled = true};
  auto once = FrontmatterInjector::inject_into_content(text, options);
  ASSERT_TRUE(once.has_value()) << once.error().display();
  auto twice = FrontmatterInjector::inject_into_content(*once, options);
  ASSERT_TRUE(twice.has_value()) << twice.error().display();
  EXPECT_EQ(*twice, *once);
  auto document = ParsedDocument::parse(*twice);
  ASSERT_TRUE(document.has_value());
  // The options carry another id, and abc has to survive both runs.
  EXPECT_EQ(document->marblewick_id(), "abc");
  EXPECT_THAT(document->frontmatter->marblewick.workspaces, ElementsAre("Work"));
  EXPECT_FALSE(document->frontmatter->marblewick.sync);
}

// Turns the usual rule round: the id in the options wins over the one in the text. Other fields
// are still merged as before.
InjectionOptions replacing() { return {.id = note_id, .include_id = true, .replace_existing_id = true}; }

TEST(FrontmatterInjectorContent, ReplacingTheIdRewritesOnlyTheIdLine) {
  // The whole id line is written anew, so a trailing comment such as # old is lost with it, but
  // the indentation is kept. In a flow header that is otherwise complete only the id's value
  // changes; one that lacks enabled becomes a block with the new id in the old one's place. A
  // block without an id gets one added.
  const InjectCase cases[] = {
      {"block id replaced in place, other keys merged",
       "---\ntitle: T\nmarblewick:\n  id: \"" + other_id + "\"  # old\n  sync: false\nafter: 1\n---\nbody",
       replacing(),
       "---\ntitle: T\nmarblewick:\n  id: \"" + note_id + "\"\n  sync: false\n  enabled: true\nafter: 1\n---\nbody"},
      {"indented block keeps the id's indentation", "---\n  marblewick:\n    enabled: true\n    id: abc\n---\n",
       replacing(), "---\n  marblewick:\n    enabled: true\n    id: \"" + note_id + "\"\n---\n"},
      {"complete flow header stays one line", "---\nmarblewick: {enabled: true, id: abc}\n---\n", replacing(),
       "---\nmarblewick: {enabled: true, id: \"" + note_id + "\"}\n---\n"},
      {"flow header converted with the new id", "---\nmarblewick: {id: abc}\n---\n", replacing(),
       "---\nmarblewick:\n  id: \"" + note_id + "\"\n  enabled: true\n---\n"},
      {"a block without an id gets one", "---\nmarblewick:\n  enabled: true\n---\n", replacing(),
       "---\n" + canonical + "\n---\n"},
      {"a text without front matter gets a new one", "<!-- x -->\n", replacing(),
       "---\n" + canonical + "\n---\n<!-- x -->\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = FrontmatterInjector::inject_into_content(c.text, c.options);
    ASSERT_TRUE(result.has_value()) << result.error().display();
    EXPECT_EQ(*result, c.expected);
  }
}

TEST(FrontmatterInjectorContent, ReplacingRefusesAnIdThatWouldNotReadBack) {
  // A folded id spans lines the replacement does not own.
  auto result = FrontmatterInjector::inject_into_content("---\nmarblewick:\n  id: >-\n    abc\n---\n", replacing());
  // With just the id line replaced, the indented abc would be left below the new value and the
  // YAML would no longer parse, so an error is expected in place of a text.
  ASSERT_FALSE(result.has_value()) << *result;
  EXPECT_EQ(result.error().kind(), ErrorKind::Frontmatter);
}

struct FailureCase {
  const char* name;
  std::string text;
  InjectionOptions options;
  // Compared as a substring, so a row names only the part of the message that tells its cause.
  std::string message_part;
};

TEST(FrontmatterInjectorContent, OnlyTheBlocksOwnIdKeyCountsAsItsId) {
  // A search for lines with id: would be misled here. An id nested under extra is not the block's
  // own, and id:ext is a different key, so both blocks are given an id line of their own. Where
  // the block's id key exists without a value, it is filled in where it stands, because a second
  // id line would be a duplicate key.
  const InjectCase cases[] = {
      {"an id line nested deeper", "---\nmarblewick:\n  extra:\n    id: nested\n---\nBody", known_note(),
       "---\nmarblewick:\n  extra:\n    id: nested\n  enabled: true\n  id: \"" + note_id + "\"\n---\nBody"},
      {"a key that only begins with id:", "---\nmarblewick:\n  id:ext: 0\n---\nBody", known_note(),
       "---\nmarblewick:\n  id:ext: 0\n  enabled: true\n  id: \"" + note_id + "\"\n---\nBody"},
      {"an id without a value is filled in", "---\nmarblewick:\n  id:\n  enabled: true\n---\nBody", known_note(),
       "---\nmarblewick:\n  id: \"" + note_id + "\"\n  enabled: true\n---\nBody"},
      {"an empty id in a flow block", "---\nmarblewick: {id: '', enabled: true}\n---\n", known_note(),
       "---\nmarblewick: {id: \"" + note_id + "\", enabled: true}\n---\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = FrontmatterInjector::inject_into_content(c.text, c.options);
    ASSERT_TRUE(result.has_value()) << result.error().display();
    EXPECT_EQ(*result, c.expected);
    auto again = ParsedDocument::parse(*result);
    ASSERT_TRUE(again.has_value());
    // The exact text does not tell which id a YAML reader picks, so the result is parsed and asked
    // for it.
    EXPECT_EQ(again->marblewick_id(), note_id);
  }
}

TEST(FrontmatterInjectorContent, MergesIntoNamesWrittenWithEscapes) {
  const std::string text =
      "---\nmarblewick:\n  enabled: true\n  workspaces: [\"a\\\"b\", 'it''s', \"c\\\\d\", \"\\u00e9\"]\n---\n";
  // Names have to be decoded before they are compared and escaped again when written. A merge of
  // the raw text would miss equal names with different quoting, or escape a backslash twice.
  auto result = FrontmatterInjector::inject_into_content(text, {.workspaces = {"Travel", "A\"B"}});
  ASSERT_TRUE(result.has_value()) << result.error().display();
  auto again = ParsedDocument::parse(*result);
  ASSERT_TRUE(again.has_value());
  // "A\"B" matches "a\"b" once both are lower-cased.
  EXPECT_THAT(again->frontmatter->marblewick.workspaces, ElementsAre("a\"b", "it's", "c\\d", "\u00e9", "Travel"));
}

TEST(FrontmatterInjectorContent, RefusesWhatWouldNotReadBack) {
  // In each row, adding lines could fail or change what the user wrote. Children indented by four
  // do not line up with new ones at two. A marblewick: line inside a block text belongs to the
  // value of notes, so children added below it would become part of that text. With two such
  // headers it is unclear which one to extend, and a header with a plain value cannot take
  // children at all.
  const FailureCase cases[] = {
      {"unclosed front matter", "---\ntitle: x\n", known_note(), "unclosed frontmatter block"},
      {"invalid YAML", "---\ntitle: [x\n---\n", known_note(), "invalid YAML"},
      {"a second header", "---\nmarblewick:\n  id: a\nother:\n  marblewick:\n    x: 1\n---\n", known_note(),
       "more than one marblewick: line"},
      {"a plain header value", "---\nproject:\n  marblewick: yes\n---\n", known_note(), "plain value"},
      {"children indented by four", "---\nmarblewick:\n    id: abc\n---\n", known_note(), "cannot merge metadata"},
      {"a header inside another key's text", "---\nnotes: |\n  marblewick:\n  more\n---\n", known_note(),
       "key notes would change"},
      {"a comment among block items",
       "---\nmarblewick:\n  enabled: true\n  workspaces:\n    # mine\n    - Work\n---\n", {.workspaces = {"x"}},
       "cannot merge metadata"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = FrontmatterInjector::inject_into_content(c.text, c.options);
    // A refusal has to come as an error and never as a text, so the caller has nothing it could
    // write over the note.
    ASSERT_FALSE(result.has_value()) << *result;
    EXPECT_EQ(result.error().kind(), ErrorKind::Frontmatter);
    EXPECT_THAT(result.error().display(), HasSubstr(c.message_part));
  }
}

TEST(FrontmatterInjectorContent, MissingRawFrontmatterFails) {
  // Built by hand with parsed fields but no raw text. The merge edits the user's own lines, so the
  // fields alone are not enough for it.
  ParsedDocument document;
  document.frontmatter = Frontmatter{};
  auto result = FrontmatterInjector::inject_into_existing_frontmatter(document, known_note());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind(), ErrorKind::Frontmatter);
  EXPECT_EQ(result.error().display(), "frontmatter: missing raw frontmatter");
}

// ---- the flow functions -----------------------------------------------------

TEST(FrontmatterInjectorFlow, SplitsAtTopLevelCommas) {
  struct Case {
    std::string inner;
    std::vector<std::string> pieces;
  };
  // A comma splits only outside quotes and square brackets; curly braces are not counted, so {x:
  // 1, y: 2} falls apart at its comma. Surplus closing brackets do not upset the count: after ]]
  // the next comma still splits. Two commas in a row give an empty piece, but one at the end gives
  // none. Doubled single quotes and escaped double quotes do not end their text, and blanks around
  // a piece are kept.
  const Case cases[] = {
      {"id: x, workspaces: [a, b], alias: \"c, d\"", {"id: x", " workspaces: [a, b]", " alias: \"c, d\""}},
      {"a: 1,,b: 2", {"a: 1", "", "b: 2"}},
      {"a: 1,", {"a: 1"}},
      {"", {}},
      {"a: 'it''s, x', b: \"q\\\", r\"", {"a: 'it''s, x'", " b: \"q\\\", r\""}},
      {"a: \"it's\", b: 1", {"a: \"it's\"", " b: 1"}},
      {"a: ]], b: [1, [2, 3]], c", {"a: ]]", " b: [1, [2, 3]]", " c"}},
      {"a: {x: 1, y: 2}", {"a: {x: 1", " y: 2}"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inner);
    const auto pieces = frontmatter_injector::split_flow_yaml_pairs(c.inner);
    EXPECT_THAT(std::vector<std::string>(pieces.begin(), pieces.end()), ElementsAreArray(c.pieces));
    for (const auto piece : pieces) {
      // The pieces are views into the input and not copies, so they can be used only as long as
      // that text lives and is unchanged.
      EXPECT_TRUE(piece.data() >= c.inner.data() && piece.data() + piece.size() <= c.inner.data() + c.inner.size());
    }
  }
}

TEST(FrontmatterInjectorFlow, ReadsWorkspaceLines) {
  struct Case {
    std::string line;
    std::vector<std::string> names;
  };
  // The key must stand at the very start of the line, so an indented line yields nothing, and the
  // brackets may be missing. Quotes are taken off but escapes are not decoded: a name written with
  // \t keeps its backslash and its t. Empty names are dropped.
  const Case cases[] = {
      {"workspaces: ['single', \"double\", , plain]", {"single", "double", "plain"}},
      {"workspaces: a,  b ", {"a", "b"}},
      {"workspaces: [\"a, b\", 'c']", {"a, b", "c"}},
      {"workspaces: [\"a\\tb\"]", {"a\\tb"}},
      {"workspaces: ['', \"\"]", {}},
      {"workspaces:", {}},
      {"workspaces: []", {}},
      {"workspaces: [ ]", {}},
      {"  workspaces: [a]", {}},
      {"tags: [a]", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_THAT(frontmatter_injector::parse_yaml_workspace_line(c.line), ElementsAreArray(c.names));
  }
}

TEST(FrontmatterInjectorFlow, FindsKeysOnlyAsKeys) {
  struct Case {
    std::string text;
    bool found;
  };
  // The name counts as a key only at the start of the text or after a brace or comma, with blanks
  // allowed around it and a colon behind it. So uuid and ident do not match id, and neither does
  // the id at the end of valid, which is part of a value.
  const Case cases[] = {
      {"id: x, enabled: true", true}, {"{id: x}", true},           {"{a: 1, id : x}", true},
      {"{a: 1,id: x}", true},         {"{a: 1,\tid: x}", true},    {"{uuid: x}", false},
      {"{ident: x}", false},          {"{a: valid: x}", false},    {"{a: b}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(frontmatter_injector::has_yaml_flow_key(c.text, "id"), c.found);
  }
}

TEST(FrontmatterInjectorFlow, ReplacesOneFieldOfAFlowLine) {
  struct Case {
    std::string line;
    std::string expected;
  };
  // The new value goes into the line as it is given, so it has to be quoted beforehand.
  const std::string value = frontmatter_injector::escape_yaml_string("new");
  // Only the field asked for gets a new value; the comma inside [a, b] or a quoted id does not end
  // a field early. The replaced field is written in the usual spacing, so id : old after a comma
  // becomes id: with one blank on either side. A line without the key comes back unchanged,
  // indentation is kept, and a bare {id: old} gains the marblewick: header.
  const Case cases[] = {
      {"marblewick: {id: old, enabled: true}", "marblewick: {id: \"new\", enabled: true}"},
      {"  marblewick: {enabled: true,id : old}", "  marblewick: {enabled: true, id: \"new\"}"},
      {"marblewick: {workspaces: [a, b], id: \"x, y\"}", "marblewick: {workspaces: [a, b], id: \"new\"}"},
      {"marblewick: {enabled: true, uuid: u}", "marblewick: {enabled: true, uuid: u}"},
      {"{id: old}", "marblewick: {id: \"new\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(frontmatter_injector::replace_flow_field(c.line, "id", value), c.expected);
  }
}

TEST(FrontmatterInjectorFlow, EscapeQuotesTheText) {
  // This one quotes every text, even a plain word, whereas quote_yaml_string adds quotes only
  // where they are needed.
  EXPECT_EQ(frontmatter_injector::escape_yaml_string("plain"), "\"plain\"");
  EXPECT_EQ(frontmatter_injector::escape_yaml_string("a\"b\\c\n"), "\"a\\\"b\\\\c\\n\"");
  EXPECT_EQ(frontmatter_injector::escape_yaml_string(""), "\"\"");
}

// The block the injector writes, read without YAML, says what the readers
// with YAML say; anything else is left to them.
TEST(OwnBlock, ReadsWhatTheYamlReadersReadAndNothingElse) {
  const std::string upper = "0190A5B2-0000-7000-8000-0000000000AB";
  const std::string own = "---\n" + canonical + "\n---\nbody\n";
  struct Case {
    std::string text;
    bool own;
  };
  // Just the injector's own layout is accepted: LF line endings, the quoted id, at most a sync:
  // false after it, and a line feed after the closing dashes. A mark, CR LF in the block, a title,
  // an alias or a bare id make it answer with nothing, even though the metadata may be perfectly
  // valid. The body is not held to this, so CR LF below the block is fine, and the id may be in
  // upper case.
  const std::vector<Case> cases = {
      {own, true},
      {"---\n" + canonical + "\n---\n", true},
      {"---\n" + canonical + "\n  sync: false\n---\n# Title\r\n\r\nbody", true},
      {"---\nmarblewick:\n  enabled: true\n  id: \"" + upper + "\"\n---\nbody\n", true},
      {bom + own, false},
      {"---\r\n" + canonical + "\r\n---\r\nbody\r\n", false},
      {"---\n" + canonical + "\n  alias: \"a\"\n---\nbody\n", false},
      {"---\n" + canonical + "\n  workspaces: [\"w\"]\n---\nbody\n", false},
      {"---\n" + canonical + "\n  sync: true\n---\nbody\n", false},
      {"---\n" + canonical + "\ntitle: t\n---\nbody\n", false},
      {"---\ntitle: t\n" + canonical + "\n---\nbody\n", false},
      {"---\n" + canonical + "\n---", false},
      {"---\nmarblewick:\n  enabled: true\n  id: \"not-a-uuid-0000-7000-8000-000000000001\"\n---\nb\n", false},
      {"---\nmarblewick:\n  enabled: true\n  id: \"0190a5b2\\x30000-7000-8000-000000000001\"\n---\nb\n", false},
      {"---\nmarblewick:\n  enabled: true\n  id: " + note_id + "\n---\nbody\n", false},
      {"<!-- marblewick: {\"enabled\":true,\"id\":\"" + note_id + "\"} -->\nbody\n", false},
      {"body\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    const auto block = frontmatter_injector::read_own_block(c.text);
    ASSERT_EQ(block.has_value(), c.own) << c.text;
    // No block means that the text is left to the YAML readers, so there is nothing to compare.
    if (!block) continue;
    // Both readers must agree on the id, or a note would have a different one depending on which
    // reader saw it first.
    EXPECT_EQ(std::optional<std::string>(std::string(block->id)), frontmatter_injector::extract_existing_uuid(c.text))
        << c.text;
    const ExistingMetadata existing = frontmatter_injector::extract_existing_metadata(c.text);
    // The layout has room only for the id and the sync flag, so the two fields between them must
    // be empty. The extra parentheses keep the macro from splitting its arguments at the commas
    // inside the braces.
    EXPECT_EQ(existing, (ExistingMetadata{std::string(block->id), {}, std::nullopt, block->sync_disabled})) << c.text;
  }
}

TEST(OwnBlock, ATextThatCarriesNoMetadataIsToldApart) {
  // The answer is one-sided. True says only that the text has to be looked at properly: a front
  // matter with nothing but a title, three bare dashes, a leading mark or a comment far down in
  // the body are enough for it.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"# Title\n\nbody\n", false},
      {"", false},
      {"\n\n- item\n", false},
      {"-- not a front matter\n", false},
      {"---\ntitle: t\n---\nbody\n", true},
      {"---", true},
      {bom + "# Title\n", true},
      {"<!-- marblewick: {\"id\":\"" + note_id + "\"} -->\nbody\n", true},
      {"  \n<!-- marblewick: {} -->\n", true},
      {"body\n\n<!-- marblewick: {} -->\n", true},
  };
  for (const auto& [text, may] : cases) {
    EXPECT_EQ(frontmatter_injector::may_carry_metadata(text), may) << text;
    // False has to be certain, so both readers are asked to confirm that they find nothing in such
    // a text.
    if (!may) {
      EXPECT_EQ(frontmatter_injector::extract_existing_uuid(text), std::nullopt) << text;
      EXPECT_EQ(frontmatter_injector::extract_existing_metadata(text), ExistingMetadata{}) << text;
    }
  }
}

// What one device sends of a note (the text below its metadata) comes back
// byte for byte from the file another device writes of it, and that file's
// body sent again is the same: a leading byte-order mark included, which
// is the body's own first character and so stays below the block.
TEST(SyncedBodyRoundTrip, ABodyComesBackAsSentWithItsLeadingMark) {
  // The bodies begin with what a parser could take for its own: one or two marks, a front matter,
  // or an unclosed one with broken YAML behind a mark. All of it is the user's text and has to
  // come back.
  const std::vector<std::string> bodies = {
      bom + "# Plan\n\nNine words.\n",
      bom,
      bom + bom + "two marks\n",
      bom + "---\ntitle: mine\n---\n# Plan\n",
      bom + "---\nbroken: [\n",
      "# Plan\n",
      "---\ntitle: mine\n---\n# Plan\n",
  };
  const InjectionOptions cloud_note{.id = note_id, .include_id = true, .replace_existing_id = true};
  for (const std::string& sent : bodies) {
    SCOPED_TRACE(sent);
    // Unlike inject_into_content, this call does not merge into a front matter the body opens
    // with. The block goes above everything in the body, including a mark, which is why the body
    // can be recovered whole.
    auto written = FrontmatterInjector::inject_into_synced_body(sent, cloud_note);
    ASSERT_TRUE(written) << written.error().display();
    const auto document = ParsedDocument::parse(*written);
    ASSERT_TRUE(document) << document.error().display();
    EXPECT_EQ(document->marblewick_id(), note_id);
    const std::string back = frontmatter::body_below_metadata(*document);
    EXPECT_EQ(back, sent);
    // The same body has to come out of the raw text, without a document parsed by the caller.
    EXPECT_EQ(frontmatter::synced_body(*written), sent);
    // Sent on again from there, it makes the same file.
    auto again = FrontmatterInjector::inject_into_synced_body(back, cloud_note);
    ASSERT_TRUE(again) << again.error().display();
    EXPECT_EQ(*again, *written);
  }
  // A file that opens with a mark keeps it in front of the block it is
  // given; what it sends is the same body every device then holds.
  auto local = FrontmatterInjector::inject_into_content(bom + "# Plan\n", known_note());
  ASSERT_TRUE(local) << local.error().display();
  EXPECT_TRUE(local->starts_with(bom + "---\n")) << *local;
  // The test does not spell out this body; what counts is that the file written from it elsewhere
  // sends the same one again.
  const std::string sent = frontmatter::body_below_metadata(*ParsedDocument::parse(*local));
  auto elsewhere = FrontmatterInjector::inject_into_synced_body(sent, known_note());
  ASSERT_TRUE(elsewhere) << elsewhere.error().display();
  EXPECT_EQ(frontmatter::body_below_metadata(*ParsedDocument::parse(*elsewhere)), sent);
}

}  // namespace
}  // namespace mw
