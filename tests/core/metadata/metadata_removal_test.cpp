/*
 * Checks how metadata already in a note is found, and how it is taken out again in both of its
 * forms, the front matter block and the HTML comment. The functions under test take a text and
 * return a value, so the tests are tables of input and expected output. The two removers answer
 * nullopt when they took nothing out, while the function for displaced comments returns the text
 * as it was. The lookups report unreadable metadata as absent, not as an error.
 */
#include "core/metadata/frontmatter_injector.hpp"
#include "core/metadata/html_comment_injector.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace mw {
namespace {

using frontmatter_injector::extract_existing_metadata;
using frontmatter_injector::extract_existing_uuid;
using frontmatter_injector::remove_marblewick_block;
using html_comment_injector::remove_marblewick_comment;
using html_comment_injector::strip_all_displaced_marblewick_comments;

// Sets all five fields, with sync turned off, so a field lost on reading shows up in the
// comparison.
const std::string sample_comment = R"(<!-- marblewick: {"enabled":true,"id":"c-id","workspaces":["W"],"sync":false,"alias":"al"} -->)";

TEST(ExistingMetadata, IdLookupOrder) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> id;
  };
  // Front matter at the top settles the matter even when it has no id, since a comment below it is
  // no longer at the top. An id comes back as written, with no check of its form.
  const Case cases[] = {
      {"front matter id, even when not a UUID", "---\nmarblewick:\n  id: not-a-uuid\n---\n", "not-a-uuid"},
      {"comment id", sample_comment + "\n# T\n", "c-id"},
      {"unclosed front matter gives none", "---\nmarblewick:\n  id: x\n", std::nullopt},
      {"front matter without an id hides a comment below it", "---\ntitle: t\n---\n" + sample_comment, std::nullopt},
      {"plain text", "# Just text\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(extract_existing_uuid(c.text), c.id);
  }
}

TEST(ExistingMetadata, ReadsTheBlockOrTheTopComment) {
  // The block has no id, but its enabled key is enough for it to count. sync: false is reported
  // the other way round, as sync_disabled = true.
  EXPECT_EQ(extract_existing_metadata("---\nmarblewick:\n  enabled: true\n  sync: false\n  alias: nick\n---\n"),
            (ExistingMetadata{.alias = "nick", .sync_disabled = true}));
  EXPECT_EQ(extract_existing_metadata(sample_comment + "\n"),
            (ExistingMetadata{.id = "c-id", .workspaces = {"W"}, .alias = "al", .sync_disabled = true}));
  // The comment is not at the top: nothing is found.
  EXPECT_EQ(extract_existing_metadata("---\ntitle: t\n---\n" + sample_comment), ExistingMetadata{});
  // A block with neither an id nor enabled gives way to nothing else here.
  EXPECT_EQ(extract_existing_metadata("---\nmarblewick:\n  alias: x\n---\n"), ExistingMetadata{});
  // YAML that cannot be parsed gives the same empty result as a note without metadata.
  EXPECT_EQ(extract_existing_metadata("---\nbroken: [\n---\n"), ExistingMetadata{});
}

TEST(RemoveMarblewickBlock, Table) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> out;
  };
  // The front matter's dashes go only when no other key is left. CR LF and the byte-order mark are
  // not restored here, unlike in the comment remover, which keeps the mark. When the remaining
  // body itself starts with dashes, a line feed is put before it so that it is not read as front
  // matter.
  const Case cases[] = {
      {"only the block: the front matter goes", "---\nmarblewick:\n  id: x\n---\n# Body\n", "# Body\n"},
      {"other keys stay in order", "---\nb: 1\nmarblewick:\n  id: x\n  tags:\n    - t\na: 2\n---\nbody",
       "---\nb: 1\na: 2\n---\nbody"},
      {"blank line before the next key stays, blank inside goes",
       "---\nmarblewick:\n  id: x\n\n  sync: false\n\nnext: 1\n---\n", "---\n\nnext: 1\n---\n"},
      {"flow block", "---\ntitle: T\nmarblewick: {id: x}\n---\nB", "---\ntitle: T\n---\nB"},
      {"no block", "---\ntitle: T\n---\nB", std::nullopt},
      {"no front matter", "# T", std::nullopt},
      {"unreadable", "---\nmarblewick: [\n---\n", std::nullopt},
      {"CR LF and a mark come back plain", "\xEF\xBB\xBF---\r\nk: v\r\nmarblewick:\r\n  id: x\r\n---\r\nB\r\n",
       "---\nk: v\n---\nB\n"},
      // Alone at the top, the body's own dashes would open a front matter.
      {"a body that begins with dashes stays a body",
       "---\nmarblewick:\n  id: x\n---\n---\nmarblewick:\n  id: other\n---\ntext", "\n---\nmarblewick:\n  id: other\n---\ntext"},
      {"a thematic break first", "---\nmarblewick: {id: x}\n---\n---\n\ntext", "\n---\n\ntext"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(remove_marblewick_block(c.text), c.out);
    // Reads the output back as a document. In the case with a second block in the body, this would
    // find the id "other" if the line feed before the dashes were missing.
    if (c.out) {
      const auto again = ParsedDocument::parse(*c.out);
      ASSERT_TRUE(again.has_value());
      EXPECT_FALSE(again->frontmatter && again->frontmatter->marblewick.id);
    }
  }
}

TEST(RemoveMarblewickComment, Table) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> out;
  };
  // White space around the top comment goes with it, whatever the line endings. Behind a
  // byte-order mark only the comment goes, and the line break after it stays. A note that was
  // nothing but the comment gives an empty string, which is a result and differs from the nullopt
  // for "nothing removed".
  const Case cases[] = {
      {"blank lines below go too", sample_comment + "\n\n\n# Heading\n", "# Heading\n"},
      {"leading blank lines", "\n \n" + sample_comment + "\r\nrest", "rest"},
      {"byte-order mark stays in front", "\xEF\xBB\xBF" + sample_comment + "\nrest", "\xEF\xBB\xBF\nrest"},
      {"comment alone", sample_comment, ""},
      {"no comment", "# Heading\n", std::nullopt},
      {"broken comment", "<!-- marblewick: {oops} -->\nrest", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(remove_marblewick_comment(c.text), c.out);
  }
}

TEST(StripDisplacedComments, Table) {
  const std::string meta = R"(<!-- marblewick: {"enabled":true,"id":"x"} -->)";
  struct Case {
    const char* name;
    std::string text;
    std::string out;
  };
  // A comment alone on its line takes the line break with it; one in prose takes the spaces and
  // tabs before it but not those after, so one space remains between the words. Four tildes are
  // not closed by three, so both comments in that case are still code, and five close the fence.
  // "```js" carries text and closes nothing; the bare fence after it does, and the comment behind
  // "after" is therefore removed. What does not parse as JSON, like {json}, is left as prose.
  const Case cases[] = {
      {"own line with its line break", "# T\n" + meta + "\nafter\n", "# T\nafter\n"},
      {"CR LF line break goes with it", "# T\r\n" + meta + "\r\nafter\r\n", "# T\r\nafter\r\n"},
      {"in prose, with the spaces before it", "Some text  \t" + meta + " and more\n", "Some text and more\n"},
      {"the top comment is found too", meta + "\nbody", "body"},
      {"two on one line", "a " + meta + " b " + meta + " c", "a b c"},
      {"spanning lines", "a\n<!-- marblewick: {\"enabled\":true,\n\"id\":\"x\"} -->\nb", "a\nb"},
      {"fenced code stays", "```\n" + meta + "\n```\n", "```\n" + meta + "\n```\n"},
      {"tilde fence with a longer closer", "~~~~\n" + meta + "\n~~~\n" + meta + "\n~~~~~\n",
       "~~~~\n" + meta + "\n~~~\n" + meta + "\n~~~~~\n"},
      {"fence closer must not carry text", "```\n```js\n" + meta + "\n```\nafter " + meta,
       "```\n```js\n" + meta + "\n```\nafter"},
      {"indented code stays", "    " + meta + "\n", "    " + meta + "\n"},
      {"missing closer stays", "x <!-- marblewick: {\"id\":\"x\"}\n", "x <!-- marblewick: {\"id\":\"x\"}\n"},
      {"inline code span stays", "Write `" + meta + "` at the top.\n", "Write `" + meta + "` at the top.\n"},
      {"double-backtick span stays", "See `` a ` " + meta + " `` here", "See `` a ` " + meta + " `` here"},
      {"syntax shown in prose stays", "Use <!-- marblewick: {json} --> to tag a file.\n",
       "Use <!-- marblewick: {json} --> to tag a file.\n"},
      {"nothing to strip", "plain\ntext", "plain\ntext"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(strip_all_displaced_marblewick_comments(c.text), c.out);
  }
}

}  // namespace
}  // namespace mw
