/*
 * Exercises the ways a parsed document is turned back into text: quoting, hiding the system
 * metadata for display and restoring it, rebuilding after one field changes, stripping the
 * metadata for a copy, and finding the body that is synced. Most tests parse a literal, apply one
 * operation and compare the exact text, and many parse the result again to see that ids, flags and
 * the user's keys read back the same. Metadata comes in two forms, a marblewick block in YAML
 * front matter and a JSON comment near the head of the text.
 */
#include "core/metadata/frontmatter.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/metadata/html_comment_injector.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mw {
namespace {

using ::testing::ElementsAre;

// Starts with a digit, yet the quoting table below expects it to stay bare, so rebuilt blocks can
// hold it without quotes.
constexpr const char* id = "0190a5b2-0000-7000-8000-000000000001";

// EXPECT_TRUE records a failed parse but does not stop the test, so an empty document is returned
// in place of a value that does not exist.
ParsedDocument parsed(std::string_view text) {
  auto document = ParsedDocument::parse(text);
  EXPECT_TRUE(document.has_value()) << (document ? "" : document.error().display());
  return document ? std::move(*document) : ParsedDocument{};
}

// The text of a rebuild expected to succeed.
std::string ok(const Result<std::string>& rebuilt) {
  // After a failure the caller goes on with an empty string, and its own comparison then normally
  // fails as well.
  EXPECT_TRUE(rebuilt.has_value()) << (rebuilt ? "" : rebuilt.error().display());
  return rebuilt.value_or(std::string());
}

// A value rendered with the distinctions a reader of the file could see:
// quoted or plain scalars, explicit tags, nesting.
std::string describe(const YAML::Node& node) {
  // yaml-cpp tags plain scalars ? and quoted ones !, so a plain 12 is described as '12' and a
  // quoted one as quoted '12'. Without this prefix, a rebuild that turned a number into text would
  // go unnoticed. An explicit tag is put in front as it stands.
  const std::string tag = node.Tag() == "?" || node.Tag().empty() ? "" : node.Tag() == "!" ? "quoted " : node.Tag() + " ";
  switch (node.Type()) {
    case YAML::NodeType::Null: return "null";
    case YAML::NodeType::Scalar: return tag + "'" + node.Scalar() + "'";
    case YAML::NodeType::Sequence: {
      std::string out = tag + "[";
      for (const YAML::Node& item : node) out += describe(item) + ";";
      return out + "]";
    }
    case YAML::NodeType::Map: {
      std::string out = tag + "{";
      // Pairs are taken in the order the node holds them and are not sorted, so a nested map whose
      // entries changed places gives a different description.
      for (const auto& pair : node) out += describe(pair.first) + "=" + describe(pair.second) + ";";
      return out + "}";
    }
    case YAML::NodeType::Undefined: break;
  }
  return "undefined";
}

// Needs a document with front matter, as the pointer is not checked. The outer map sorts by key,
// so moving top-level keys around, as a rebuild does, makes no difference to a comparison.
std::map<std::string, std::string> described_fields(const ParsedDocument& document) {
  std::map<std::string, std::string> out;
  for (const auto& [key, value] : document.frontmatter->extra_fields) out[key] = describe(value);
  return out;
}

// The JSON goes in unchanged. A test that expects a rewritten comment to keep its bytes has to
// pass the fields in the writer's order: enabled, id, workspaces, sync.
std::string comment_for(std::string_view json) { return "<!-- marblewick: " + std::string(json) + " -->"; }

// ---- quoting -----------------------------------------------------------------

TEST(DocumentRewriteQuote, QuotesWhatWouldNotReadBackAsTheSameText) {
  struct Case {
    std::string text;
    std::string quoted;
  };
  // Many rows come in pairs around the edge of a rule. 12:30 can be read as a base-60 number and
  // is quoted, while 12:3a is not; 0o17 is octal but 0o19 is no number; 1e5 has exponent digits
  // and 1e has none; a: b would open a mapping and a:b would not. Words are matched in several
  // spellings, such as True, NULL and Off.
  const Case cases[] = {
      {"", "\"\""},
      {"plain words", "plain words"},
      {id, id},
      {"caf\u00e9 \u2603", "caf\u00e9 \u2603"},
      {"a: b", "\"a: b\""},
      {"a:b", "a:b"},
      {"#tag", "\"#tag\""},
      {"a,b", "\"a,b\""},
      {"[x]", "\"[x]\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"a\tb", "\"a\\tb\""},
      {"two\nlines", "\"two\\nlines\""},
      {"x\u2028y", "\"x\\u2028y\""},
      {"bell\x07", "\"bell\\a\""},
      {"\x01", "\"\\x01\""},
      {" lead", "\" lead\""},
      {"trail ", "\"trail \""},
      {"colon:", "\"colon:\""},
      {"-dash", "\"-dash\""},
      {"*star", "\"*star\""},
      {"|pipe", "\"|pipe\""},
      {"True", "\"True\""},
      {"NULL", "\"NULL\""},
      {"yes", "\"yes\""},
      {"Off", "\"Off\""},
      {"~", "\"~\""},
      {"~x", "~x"},
      {".NaN", "\".NaN\""},
      {"2024", "\"2024\""},
      {"3.25", "\"3.25\""},
      {".5", "\".5\""},
      {"5.", "\"5.\""},
      {"1e5", "\"1e5\""},
      {"+1E-3", "\"+1E-3\""},
      {"1e", "1e"},
      {".", "."},
      {"Infinity", "\"Infinity\""},
      {"+nan", "\"+nan\""},
      {"12:30", "\"12:30\""},
      {"12:3a", "12:3a"},
      {"0x1F", "\"0x1F\""},
      {"0X1F", "0X1F"},
      {"0o17", "\"0o17\""},
      {"0o19", "0o19"},
      {"0b101", "\"0b101\""},
      {"0b", "0b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string quoted = quote_yaml_string(c.text);
    EXPECT_EQ(quoted, c.quoted);
    // Whatever the form, a YAML reader gives the text back.
    const YAML::Node read = YAML::Load("k: " + quoted)["k"];
    // A bare ~ or NULL would load as a null node and end the test here, before the text is
    // compared.
    ASSERT_TRUE(read.IsScalar());
    // Scalar returns the text whatever its type, so a bare 2024 would pass this check too. Only
    // the comparison with the expected form above shows that such texts get their quotes.
    EXPECT_EQ(read.Scalar(), c.text);
  }
}

// ---- display and restore -------------------------------------------------------

TEST(DocumentRewriteDisplay, SystemOnlyFrontMatterIsHiddenAndRestored) {
  const std::string block = std::string("marblewick:\n  enabled: true\n  id: ") + id + "\n  workspaces: [Work]\n  sync: false";
  // The blank line under the opening dashes and the two spaces at the end of the block are there
  // to be dropped: the restored text has neither.
  const auto doc = parsed("---\n\n" + block + "  \n---\n\nBody\n");
  // Enabled, id, workspaces and sync are all the system's own, so nothing of the block is shown.
  // One line break goes with the closing dashes, and the blank line after it belongs to the text
  // and stays.
  EXPECT_EQ(doc.display_content(), "\nBody\n");
  const std::string restored = doc.restore_hidden_metadata(doc.display_content());
  EXPECT_EQ(restored, "---\n" + block + "\n---\n\nBody\n");
  // Restoring does not compare the text with the old body; whatever the editor hands back is
  // placed below the hidden block.
  EXPECT_EQ(doc.restore_hidden_metadata("edited"), "---\n" + block + "\n---\nedited");
  const auto again = parsed(restored);
  EXPECT_EQ(again.marblewick_id(), id);
  EXPECT_FALSE(again.frontmatter->marblewick.sync);
}

TEST(DocumentRewriteDisplay, FrontMatterWithAnythingForTheReaderIsShownWhole) {
  const std::string block = std::string("marblewick:\n  id: ") + id;
  // The first two values are user lines put above the block. The other two are only markers, which
  // the branches below turn into an alias or a tags line inside the block.
  for (const std::string extra : {"title: Notes", "mood: calm", "marblewick_alias", "marblewick_tag"}) {
    SCOPED_TRACE(extra);
    std::string yaml = block;
    if (extra == "marblewick_alias") {
      yaml += "\n  alias: shop";
    } else if (extra == "marblewick_tag") {
      yaml += "\n  tags: [one]";
    } else {
      yaml = extra + "\n" + yaml;
    }
    // Blanks after the YAML and after the closing dashes show that the display is put together
    // from trimmed parts: the expected text has none of them.
    const auto doc = parsed("---\n\n" + yaml + " \t\n--- \t\ntail\nBody");
    EXPECT_EQ(doc.display_content(), "---\n" + yaml + "\n---\ntail\nBody");
    // The front matter was on display, so the edited text is taken as complete. Adding the block
    // again would bring back what the user may have removed on purpose.
    EXPECT_EQ(doc.restore_hidden_metadata("edited"), "edited");
  }
}

TEST(DocumentRewriteDisplay, HiddenCommentIsCutWithItsLineBreaksAndPutBackWithOne) {
  const std::string comment = comment_for(std::string("{\"enabled\":true,\"id\":\"") + id + "\",\"sync\":true}");
  // The comment has a line feed and two spaces before it and several line breaks after it, one of
  // them CR LF. All of them go together with the comment.
  const auto doc = parsed("\n  " + comment + "\n\n\r\nText\n");
  EXPECT_EQ(doc.display_content(), "Text\n");

  struct Case {
    std::string edited;
    std::string restored;
  };
  // One line feed separates the comment from the text. A text that already begins with a line feed
  // gets no second one, so the first two rows both end up with Text directly under the comment.
  const Case cases[] = {
      {"Text\n", comment + "\nText\n"},
      {"\nText", comment + "\nText"},
      {"", comment + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edited);
    const std::string restored = doc.restore_hidden_metadata(c.edited);
    EXPECT_EQ(restored, c.restored);
    EXPECT_EQ(parsed(restored).marblewick_id(), id);
  }
}

TEST(DocumentRewriteDisplay, CommentWithAnAliasIsShownAndLeftAlone) {
  const std::string text = comment_for("{\"enabled\":true,\"sync\":true,\"alias\":\"readme\"}") + "\nText";
  const auto doc = parsed(text);
  // As in the front matter form, an alias is something for the reader and keeps the metadata
  // visible. The edited text then has to be taken as it is, without the comment being added again.
  EXPECT_EQ(doc.display_content(), text);
  EXPECT_EQ(doc.restore_hidden_metadata("edited"), "edited");
}

TEST(DocumentRewriteDisplay, CommentEndOutsideTheBodyShowsTheBody) {
  // The offsets are set by hand, to reach ends that do not fit the body.
  ParsedDocument doc;
  doc.body = "<!-- x -->\u00e9 rest";
  doc.html_comment = ParsedComment{.start = 0, .end = 11, .meta = HtmlCommentMeta{}, .raw = "<!-- x -->"};
  EXPECT_EQ(doc.display_content(), doc.body);  // 11 falls inside the two bytes of the letter
  // Far past the last byte, where a plain substr would throw; the whole body has to come back
  // instead.
  doc.html_comment->end = 400;
  EXPECT_EQ(doc.display_content(), doc.body);
  // The comment takes bytes 0 to 9, so 10 is the first byte of the letter and the cut falls
  // between two characters.
  doc.html_comment->end = 10;
  EXPECT_EQ(doc.display_content(), "\u00e9 rest");
}

// ---- rebuild -------------------------------------------------------------------

TEST(DocumentRewriteRebuild, TextWithoutMetadata) {
  const auto doc = parsed("Body\r\n");
  // The CR LF of the input comes out as LF. A sync value that was asked for is written either way,
  // even true.
  EXPECT_EQ(doc.rebuild_with_sync(false), "---\nmarblewick:\n  sync: false\n---\nBody\n");
  EXPECT_EQ(doc.rebuild_with_sync(true), "---\nmarblewick:\n  sync: true\n---\nBody\n");
  // An empty list leaves nothing to write, so a text without front matter is not given an empty
  // one.
  EXPECT_EQ(doc.rebuild_with_workspaces({}), "Body\n");
  EXPECT_EQ(doc.rebuild_with_tags({}), "Body\n");
  EXPECT_EQ(doc.rebuild_with_workspaces({"Work"}), "---\nmarblewick:\n  workspaces: [Work]\n---\nBody\n");

  // Bare, a,b would become two entries of the inline list and [x] a nested list, so these two are
  // quoted and plain is not.
  const std::string tagged = ok(doc.rebuild_with_tags({"a,b", "[x]", "plain"}));
  EXPECT_EQ(tagged, "---\nmarblewick:\n  tags: [\"a,b\", \"[x]\", plain]\n---\nBody\n");
  EXPECT_THAT(parsed(tagged).frontmatter->marblewick.tags, ElementsAre("a,b", "[x]", "plain"));
}

// The id keeps the quotes the file wrote it in, whichever field a rebuild
// changes; a bare one stays bare.
TEST(DocumentRewriteRebuild, TheIdKeepsItsQuotes) {
  for (const std::string& written : {std::string("\"") + id + "\"", std::string("'") + id + "'", std::string(id)}) {
    SCOPED_TRACE(written);
    const auto doc = parsed("---\nmarblewick:\n  enabled: true\n  id: " + written + "\n---\nBody\n");
    // The line breaks on both sides pin down the whole line. Searching for the bare id alone would
    // also succeed inside a quoted one.
    const std::string line = "\n  id: " + written + "\n";
    // The three rebuilds start from the same document, so none of them builds on another's output.
    for (const auto& rebuilt :
         {doc.rebuild_with_sync(false), doc.rebuild_with_workspaces({"Work"}), doc.rebuild_with_tags({"t"})}) {
      EXPECT_NE(ok(rebuilt).find(line), std::string::npos) << ok(rebuilt);
      EXPECT_EQ(parsed(ok(rebuilt)).frontmatter->marblewick.id, id);
    }
  }
}

TEST(DocumentRewriteRebuild, CanonicalLayoutWhateverTheFileOrder) {
  const auto doc = parsed(std::string("---\nzeta: 1\nmarblewick: {enabled: true, id: ") + id +
                          ", sync: false, alias: 'a: b', tags: [t]}\nalpha: two\ntitle: '2024'\n---\nBody");
  // The title comes first, then the user's keys in sorted order, here alpha before zeta, and the
  // block last with its fields in a fixed order. The flow block and the single quotes of the input
  // are not kept, but what they meant is: 2024 is still quoted text.
  const std::string rebuilt = ok(doc.rebuild_with_workspaces({"Work", "x, y"}));
  EXPECT_EQ(rebuilt, std::string("---\ntitle: \"2024\"\nalpha: two\nzeta: 1\nmarblewick:\n  enabled: true\n  id: ") + id +
                         "\n  workspaces: [Work, \"x, y\"]\n  sync: false\n  alias: \"a: b\"\n  tags: [t]\n---\nBody");
  const auto again = parsed(rebuilt);
  EXPECT_THAT(again.frontmatter->marblewick.workspaces, ElementsAre("Work", "x, y"));
  EXPECT_EQ(again.frontmatter->marblewick.alias, "a: b");
  EXPECT_EQ(again.frontmatter->title, "2024");
}

TEST(DocumentRewriteRebuild, SyncLineAndEmptyBlock) {
  const auto synced = parsed("---\nmarblewick:\n  tags: [t]\n---\n");
  // This document has no sync line. Asking for a value adds one, even when it is true, while the
  // rebuilds for workspaces and tags below add none.
  EXPECT_EQ(synced.rebuild_with_sync(true), "---\nmarblewick:\n  sync: true\n  tags: [t]\n---\n");
  EXPECT_EQ(synced.rebuild_with_workspaces({}), "---\nmarblewick:\n  tags: [t]\n---\n");
  // With its only field gone, the block is written as an empty mapping, since a header with
  // nothing after it would read as null.
  EXPECT_EQ(synced.rebuild_with_tags({}), "---\nmarblewick: {}\n---\n");
  // A sync: false that came from the file must outlive a change to another field, or the note
  // would start to sync.
  EXPECT_EQ(parsed("---\nmarblewick:\n  sync: false\n---\n").rebuild_with_tags({}),
            "---\nmarblewick:\n  sync: false\n---\n");
}

TEST(DocumentRewriteRebuild, CommentFormRewritesTheCommentInPlace) {
  const std::string comment =
      comment_for(std::string("{\"enabled\":true,\"id\":\"") + id + "\",\"workspaces\":[\"Work\"],\"sync\":true}");
  const auto doc = parsed("\n " + comment + "\n# Readme\n");

  const std::string unsynced = ok(doc.rebuild_with_sync(false));
  // Only the sync value differs. The line feed and space before the comment and the text below it
  // stay as they were.
  EXPECT_EQ(unsynced, "\n " +
                          comment_for(std::string("{\"enabled\":true,\"id\":\"") + id +
                                      "\",\"workspaces\":[\"Work\"],\"sync\":false}") +
                          "\n# Readme\n");
  const auto reread = parsed(unsynced);
  ASSERT_TRUE(reread.html_comment);
  EXPECT_FALSE(reread.html_comment->meta->sync);
  EXPECT_EQ(reread.marblewick_id(), id);

  // The second name holds the characters that close an HTML comment. Written as they are, they
  // would end it early, so the list is read back and the text after the comment is checked as
  // well.
  const auto moved = parsed(ok(doc.rebuild_with_workspaces({"Home", "x-->y"})));
  ASSERT_TRUE(moved.html_comment);
  EXPECT_THAT(moved.html_comment->meta->workspaces, ElementsAre("Home", "x-->y"));
  // The end is an offset into the body, just past the comment's closing mark.
  EXPECT_EQ(moved.body.substr(moved.html_comment->end.value()), "\n# Readme\n");

  // The comment form does not take tags: the rebuild succeeds and returns the text unchanged.
  EXPECT_EQ(doc.rebuild_with_tags({"t"}), doc.body);
}

TEST(DocumentRewriteRebuild, CommentThatWouldNoLongerReadBackIsRefused) {
  const auto doc = parsed(comment_for(std::string("{\"enabled\":true,\"id\":\"") + id + "\"}") + "\nText");
  // A thousand names of nine letters make more than 9,000 bytes of JSON. The rebuild has to answer
  // with an error and not with a text whose comment, and so whose id, could no longer be read.
  const std::vector<std::string> many(1000, "workspace");  // past the comment's size limit
  const auto rebuilt = doc.rebuild_with_workspaces(many);
  ASSERT_FALSE(rebuilt);
  EXPECT_THAT(rebuilt.error().display(), ::testing::HasSubstr("would not read back"));
}

// ---- the user's own keys ---------------------------------------------------------

TEST(DocumentRewriteExtraFields, WritesEachKeyInKeyOrder) {
  std::map<std::string, YAML::Node> fields;
  fields["list"] = YAML::Load("- a\n- b");
  fields["flow"] = YAML::Load("[a, b]");
  fields["map"] = YAML::Load("inner: 1\nother: [x]");
  fields["answer"] = YAML::Load("42");
  // An undefined node has no text, so the key is left out entirely; there is no broken line in the
  // expected result.
  fields["broken"] = YAML::Node(YAML::NodeType::Undefined);
  // The line already present shows that the function appends and leaves earlier lines alone.
  std::vector<std::string> lines{"title: T"};
  push_extra_fields(lines, fields);
  EXPECT_THAT(lines, ElementsAre("title: T", "answer: 42", "flow: [a, b]", "list:", "  - a", "  - b", "map:",
                                 "  inner: 1", "  other: [x]"));
}

TEST(DocumentRewriteExtraFields, ValuesReadBackUnchangedAfterARebuild) {
  const std::string yaml =
      "nested:\n  deep:\n    list: [1, '2']\n  other: {k: v}\n"
      "seq:\n  - one\n  - \"007\"\n  - {a: b}\n"
      "multi: |\n  first line\n  second line\n"
      "kept: |-\n  no final break\n"
      "code: \"007\"\n"
      "date: '2024-01-01'\n"
      "plain_date: 2024-01-01\n"
      "number: 7\n"
      "empty:\n"
      "typed: !!str 12\n"
      "base: &b {x: 1}\n"
      "copy: *b\n"
      "unicode: caf\u00e9 \u2603\n"
      "folded: first\n\n  second\n"
      "zz: end\n";
  const auto doc = parsed(std::string("---\n") + yaml + "marblewick:\n  id: " + id + "\n---\nBody");

  const std::string rebuilt = ok(doc.rebuild_with_sync(false));
  const auto again = parsed(rebuilt);
  // The layout may change, so the described values are compared and not the text. A description
  // shows no anchors, which means copy only has to read back as the same map as base, whether or
  // not it is written as an alias.
  EXPECT_EQ(described_fields(again), described_fields(doc)) << rebuilt;
  // A plain scalar folded over a blank line has no writer form that reads
  // back plain, so the user's own lines are kept.
  EXPECT_NE(rebuilt.find("\nfolded: first\n\n  second\n"), std::string::npos) << rebuilt;
  EXPECT_EQ(again.marblewick_id(), id);
  EXPECT_FALSE(again.frontmatter->marblewick.sync);
  EXPECT_EQ(again.body, "Body");

  // The strip works on the rebuilt text, so the user's values have now been through two rewrites
  // in a row.
  const auto stripped = parsed(frontmatter::strip_marblewick_metadata(rebuilt));
  EXPECT_EQ(described_fields(stripped), described_fields(doc));
  EXPECT_FALSE(stripped.marblewick_id());
}

TEST(DocumentRewriteExtraFields, KeysThatCannotStandPlainReadBackAsTheSameKey) {
  const auto doc = parsed(
      "---\n"
      "'a: b': 1\n"
      "'#hash': 2\n"
      "'-dash': 3\n"
      "'007': 4\n"
      "'': 5\n"
      "\"tab\\there\": 6\n"
      "plain: 7\n"
      "marblewick: {sync: false}\n"
      "---\n");
  const std::string rebuilt = ok(doc.rebuild_with_tags({"t"}));
  // A key that would misread is put in double quotes, whatever quotes it had before; one that can
  // stand plain stays bare.
  EXPECT_NE(rebuilt.find("\n\"a: b\": 1\n"), std::string::npos) << rebuilt;
  EXPECT_NE(rebuilt.find("\nplain: 7\n"), std::string::npos) << rebuilt;
  // The keys compared here are decoded ones, so the key with the tab has to come back with a real
  // tab character, however it was escaped.
  EXPECT_EQ(described_fields(parsed(rebuilt)), described_fields(doc));
}

TEST(DocumentRewriteExtraFields, CyclicValueThatCannotBeWrittenRefusesTheRebuild) {
  // The strip leaves the entry out of a copy; a rebuild would lose it from
  // the note itself.
  const std::string text = "---\nloop: &a [*a]\nz: 1\nmarblewick: {}\n---\n";
  // The list &a contains *a, which is the list itself, so a writer that followed the value down
  // would never reach an end.
  const auto doc = parsed(text);
  const auto rebuilt = doc.rebuild_with_sync(true);
  ASSERT_FALSE(rebuilt);
  EXPECT_THAT(rebuilt.error().display(), ::testing::HasSubstr("a key would be lost"));

  // The strip has another rule for the same entry: it drops loop and still writes the rest, so z
  // is there and still a plain 1.
  const auto stripped = parsed(frontmatter::strip_marblewick_metadata(text));
  EXPECT_FALSE(stripped.frontmatter->extra_fields.contains("loop"));
  EXPECT_EQ(describe(stripped.frontmatter->extra_fields.at("z")), "'1'");
}

// ---- strip ----------------------------------------------------------------------

TEST(DocumentRewriteStrip, TakesBackExactlyWhatAnInjectorAdded) {
  // Mirror copies are made by the strip: a copy of an injected note is the
  // text the note had before, byte for byte (line endings made LF).
  for (const std::string text : {"# T\n", "\n\n# T\n", "\n", "", "  indented\n", "x\r\r\ny\n", "\n---\n"}) {
    SCOPED_TRACE(text);
    const InjectionOptions options{.id = std::string(id), .include_id = true};
    auto as_comment = HtmlCommentInjector::inject_into_content(text, options);
    ASSERT_TRUE(as_comment.has_value()) << as_comment.error().display();
    EXPECT_EQ(frontmatter::strip_marblewick_metadata(*as_comment), text);
    auto as_block = FrontmatterInjector::inject_into_content(text, options);
    ASSERT_TRUE(as_block.has_value()) << as_block.error().display();
    EXPECT_EQ(frontmatter::strip_marblewick_metadata(*as_block), text);
  }
}

TEST(DocumentRewriteStrip, RemovesOnlyTheSystemsMetadata) {
  struct Case {
    const char* name;
    std::string text;
    std::string stripped;
  };
  const std::string unclosed = "\xEF\xBB\xBF---\r\ntitle: x\r\nno end\r\n";
  // In the first row the mark is a literal of its own, because the letter a right after it would
  // be read as one more hex digit. Unclosed front matter comes back byte for byte, mark and CR LF
  // included, while other texts lose both. In the last row a line feed is put in front, so the
  // dashes that begin the body do not open a front matter in the copy. An alias does not keep a
  // comment here, unlike in the display.
  const Case cases[] = {
      {"no metadata, CR LF", "\xEF\xBB\xBF" "a\r\nb\r\n", "a\nb\n"},
      {"unclosed front matter", unclosed, unclosed},
      {"title and block", std::string("---\ntitle: Plan\nmarblewick:\n  id: ") + id + "\n---\nBody", "---\ntitle: Plan\n---\nBody"},
      {"only the block", std::string("---\nmarblewick:\n  id: ") + id + "\n---\n\nBody", "\nBody"},
      {"user keys", "---\nb: [1]\na: x\nmarblewick: {sync: false}\n---\nBody", "---\na: x\nb: [1]\n---\nBody"},
      {"comment with alias", comment_for("{\"enabled\":true,\"sync\":true,\"alias\":\"r\"}") + "\r\n\r\nText", "Text"},
      {"hidden comment", "  " + comment_for("{\"enabled\":false,\"sync\":false}") + "\nText", "Text"},
      {"the separator below a comment goes, the text's own blank lines stay",
       comment_for("{\"enabled\":true,\"sync\":true}") + "\n\n\n\nText", "\n\nText"},
      {"a body that begins with dashes stays a body",
       std::string("---\nmarblewick:\n  id: ") + id + "\n---\n---\ntitle: mine\n---\nText", "\n---\ntitle: mine\n---\nText"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(frontmatter::strip_marblewick_metadata(c.text), c.stripped);
  }
}

// ---- the body a note syncs ----------------------------------------------------

// What goes to the cloud is the text below the metadata in both forms, and
// a file given that body back under its own metadata is the file it was.
TEST(DocumentRewriteSyncedBody, IsTheTextBelowTheMetadataAndComesBackToTheSameFile) {
  struct Case {
    const char* name;
    std::string text;
    std::string body;
  };
  const std::string comment = comment_for(std::string("{\"enabled\":true,\"id\":\"") + id + "\",\"sync\":true}");
  const std::string block = std::string("---\nmarblewick:\n  id: ") + id + "\n---\n";
  // Metadata repeated below itself is dropped only if it is the same again. A copy of the comment
  // goes together with its line feed and any blank lines between the two, but an empty marblewick
  // comment or a block with a title is the user's text. Exactly one line feed after the comment
  // belongs to it: with two, the second begins the body.
  const Case cases[] = {
      {"front matter", block + "# Plan\n\nText\n", "# Plan\n\nText\n"},
      {"a comment and its line feed", comment + "\n# Plan\n", "# Plan\n"},
      {"a comment, then the text's own blank line", comment + "\n\n# Plan\n\nText\n", "\n# Plan\n\nText\n"},
      {"a comment alone", comment + "\n", ""},
      {"copies of the comment below it are metadata", comment + "\n" + comment + "\n" + comment + "\n\n# Plan\n",
       "\n# Plan\n"},
      {"another comment below it is text", comment + "\n<!-- marblewick: {} -->\n# Plan\n",
       "<!-- marblewick: {} -->\n# Plan\n"},
      {"a copy after blank lines is metadata", comment + "\n\n\n" + comment + "\n# Plan\n", "# Plan\n"},
      {"a copy of the block below the block is metadata", block + block + "# Plan\n", "# Plan\n"},
      {"a body's own block below the block is text", block + "---\ntitle: mine\n---\n# Plan\n",
       "---\ntitle: mine\n---\n# Plan\n"},
      {"no metadata", "# Plan\n", "# Plan\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedDocument document = parsed(c.text);
    // One function takes the parsed document and the other, below, the raw text; both must find
    // the same body.
    EXPECT_EQ(frontmatter::body_below_metadata(document), c.body);
    // What the cloud holds is the body again, whichever form sent it.
    EXPECT_EQ(frontmatter::synced_body(c.body), c.body);
    EXPECT_EQ(frontmatter::synced_body(c.text), c.body);
  }
  // Round trips of a comment-form note keep its bytes.
  for (const std::string& text : {comment + "\n# Plan\n", comment + "\n\n# Plan\n\nText\n", comment + "\n"}) {
    SCOPED_TRACE(text);
    const std::string body = frontmatter::body_below_metadata(parsed(text));
    // The raw comment does not include the line feed after it, so that separator is added here. A
    // note with a comment alone comes back with just that line feed.
    EXPECT_EQ(*parsed(text).html_comment->raw + "\n" + frontmatter::synced_body(body), text);
  }
}

}  // namespace
}  // namespace mw
