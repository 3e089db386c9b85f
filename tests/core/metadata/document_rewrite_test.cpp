#include "core/metadata/frontmatter.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace mw {
namespace {

using ::testing::ElementsAre;

ParsedDocument parsed(std::string_view text) {
  auto document = ParsedDocument::parse(text);
  EXPECT_TRUE(document.has_value()) << (document ? "" : document.error().display());
  return document ? std::move(*document) : ParsedDocument{};
}

const std::string hidden_block = "---\nmarblewick:\n  enabled: true\n  id: abc\n  workspaces: [W]\n  sync: false\n---\n";
const std::string hidden_comment = R"(<!-- marblewick: {"enabled":true,"id":"abc","sync":true} -->)";

TEST(DocumentDisplay, HidesOnlySystemData) {
  struct Case {
    const char* name;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"system-only block hidden, blank line kept", hidden_block + "\n# Body\n", "\n# Body\n"},
      {"a title shows the whole block, trimmed", "---\n\ntitle: T\nmarblewick:\n  id: abc  \n---x\nbody",
       "---\ntitle: T\nmarblewick:\n  id: abc\n---\nx\nbody"},
      {"an alias shows the block", "---\nmarblewick:\n  alias: a\n---\nb", "---\nmarblewick:\n  alias: a\n---\nb"},
      {"a tag shows the block", "---\nmarblewick:\n  tags: [t]\n---\nb", "---\nmarblewick:\n  tags: [t]\n---\nb"},
      {"a user key shows the block", "---\nx: 1\n---\nb", "---\nx: 1\n---\nb"},
      {"hidden comment and the blank lines after it", hidden_comment + "\n\n\n# T\n", "# T\n"},
      {"comment with an alias is shown",
       R"(<!-- marblewick: {"enabled":true,"alias":"a"} -->)" "\nb", R"(<!-- marblewick: {"enabled":true,"alias":"a"} -->)" "\nb"},
      {"no metadata", "plain\r\ntext", "plain\ntext"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parsed(c.text).display_content(), c.shown);
  }
}

TEST(DocumentDisplay, RestorePutsHiddenMetadataBack) {
  const auto block = parsed(hidden_block + "\n# Body\n");
  EXPECT_EQ(block.restore_hidden_metadata(block.display_content()), hidden_block + "\n# Body\n");
  EXPECT_EQ(block.restore_hidden_metadata("edited"), hidden_block + "edited");

  const auto comment = parsed(hidden_comment + "\n\n# T\n");
  EXPECT_EQ(comment.restore_hidden_metadata(comment.display_content()), hidden_comment + "\n# T\n");
  EXPECT_EQ(comment.restore_hidden_metadata("\nstarts with a break"), hidden_comment + "\nstarts with a break");
  EXPECT_EQ(comment.restore_hidden_metadata(""), hidden_comment + "\n");
  EXPECT_EQ(parsed(comment.restore_hidden_metadata("new")).marblewick_id(), "abc");

  const auto shown = parsed("---\ntitle: T\n---\nb");
  EXPECT_EQ(shown.restore_hidden_metadata("anything"), "anything");
}

TEST(DocumentRebuild, WithoutMetadata) {
  const auto doc = parsed("# Note\n");
  EXPECT_EQ(doc.rebuild_with_sync(false), "---\nmarblewick:\n  sync: false\n---\n# Note\n");
  EXPECT_EQ(doc.rebuild_with_sync(true), "---\nmarblewick:\n  sync: true\n---\n# Note\n");
  EXPECT_EQ(doc.rebuild_with_workspaces({}), "# Note\n");
  EXPECT_EQ(doc.rebuild_with_workspaces({"a, b", "c"}), "---\nmarblewick:\n  workspaces: [\"a, b\", c]\n---\n# Note\n");
  EXPECT_EQ(doc.rebuild_with_tags({}), "# Note\n");
  EXPECT_EQ(doc.rebuild_with_tags({"x"}), "---\nmarblewick:\n  tags: [x]\n---\n# Note\n");
}

TEST(DocumentRebuild, FrontMatterLayout) {
  const auto doc = parsed(
      "---\nzeta: last\nmarblewick:\n  tags: [t]\n  id: abc\n  enabled: true\n  alias: nick\n"
      "title: \"My: title\"\nalpha: first\n---\nbody\n");
  EXPECT_EQ(doc.rebuild_with_workspaces({"Work", "true"}),
            "---\ntitle: \"My: title\"\nalpha: first\nzeta: last\nmarblewick:\n  enabled: true\n  id: abc\n"
            "  workspaces: [Work, \"true\"]\n  alias: nick\n  tags: [t]\n---\nbody\n");
  EXPECT_EQ(doc.rebuild_with_sync(true),
            "---\ntitle: \"My: title\"\nalpha: first\nzeta: last\nmarblewick:\n  enabled: true\n  id: abc\n"
            "  sync: true\n  alias: nick\n  tags: [t]\n---\nbody\n");

  const auto defaults = parsed("---\nmarblewick:\n  tags: [t]\n---\nb");
  EXPECT_EQ(defaults.rebuild_with_tags({}), "---\nmarblewick: {}\n---\nb");
  EXPECT_EQ(parsed("---\nmarblewick:\n  sync: false\n---\nb").rebuild_with_tags({}),
            "---\nmarblewick:\n  sync: false\n---\nb");
}

TEST(DocumentRebuild, ValuesReadBackUnchanged) {
  const auto doc = parsed(
      "---\n"
      "nested:\n  deep:\n    k: v\n  list: [1, 2]\n"
      "seq:\n  - a\n  - b: c\n"
      "multi: |\n  line one\n  line two\n"
      "code: \"007\"\n"
      "date: '2024-01-02'\n"
      "\"odd: key\": 1\n"
      "one: {only: entry}\n"
      "single:\n  only: entry\n"
      "item:\n  - lone\n"
      "marblewick:\n  id: abc\n"
      "---\nbody");
  const auto names = std::vector<std::string>{"with, comma", "[bracket]", "plain", "ü"};
  const auto back = parsed(parsed(doc.rebuild_with_sync(false)).rebuild_with_tags(names));
  const auto& fields = back.frontmatter->extra_fields;
  ASSERT_EQ(fields.size(), 9u);
  EXPECT_EQ(fields.at("single")["only"].Scalar(), "entry");
  EXPECT_EQ(fields.at("item")[0].Scalar(), "lone");
  EXPECT_EQ(fields.at("date").Tag(), "!");
  EXPECT_EQ(fields.at("nested")["deep"]["k"].Scalar(), "v");
  EXPECT_EQ(fields.at("nested")["list"][1].Scalar(), "2");
  EXPECT_EQ(fields.at("nested")["list"][1].Tag(), "?");  // still a number
  EXPECT_EQ(fields.at("seq")[1]["b"].Scalar(), "c");
  EXPECT_EQ(fields.at("multi").Scalar(), "line one\nline two\n");
  EXPECT_EQ(fields.at("code").Scalar(), "007");
  EXPECT_EQ(fields.at("code").Tag(), "!");  // still a quoted text
  EXPECT_EQ(fields.at("date").Scalar(), "2024-01-02");
  EXPECT_EQ(fields.at("odd: key").Scalar(), "1");
  EXPECT_EQ(back.frontmatter->marblewick.tags, names);
  EXPECT_FALSE(back.frontmatter->marblewick.sync);
  EXPECT_EQ(back.marblewick_id(), "abc");
  EXPECT_EQ(back.body, "body");
}

TEST(DocumentRebuild, CommentFormKeepsItsComment) {
  const auto doc = parsed(hidden_comment + "\n# T\n");
  const auto synced = parsed(doc.rebuild_with_sync(false));
  ASSERT_TRUE(synced.html_comment);
  EXPECT_FALSE(synced.html_comment->meta->sync);
  EXPECT_EQ(synced.marblewick_id(), "abc");
  EXPECT_EQ(synced.display_content(), "# T\n");

  const auto moved = parsed(doc.rebuild_with_workspaces({"A", "B"}));
  EXPECT_THAT(moved.html_comment->meta->workspaces, ElementsAre("A", "B"));
  EXPECT_EQ(doc.rebuild_with_tags({"t"}), doc.body);
}

TEST(DocumentStrip, Table) {
  struct Case {
    const char* name;
    std::string text;
    std::string out;
  };
  const Case cases[] = {
      {"only the block", hidden_block + "# B\n", "# B\n"},
      {"title kept", "---\ntitle: T\nmarblewick:\n  id: x\n---\nB", "---\ntitle: T\n---\nB"},
      {"comment with an alias goes too", R"(<!-- marblewick: {"enabled":true,"alias":"a"} -->)" "\n\nB", "B"},
      {"no metadata, CR LF becomes LF", "a\r\nb\r\n", "a\nb\n"},
      {"unclosed front matter comes back byte for byte", "\xEF\xBB\xBF---\r\nx: 1\r\n", "\xEF\xBB\xBF---\r\nx: 1\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(frontmatter::strip_marblewick_metadata(c.text), c.out);
  }
}

TEST(YamlQuote, QuotesOnlyWhatCannotStandPlain) {
  struct Case {
    std::string in;
    bool quoted;
  };
  const Case cases[] = {
      {"plain", false},
      {"0190a5b2-7c4d-7000-8000-0000000000ab", false},
      {"two words", false},
      {"ü", false},
      {"", true},
      {"a: b", true},
      {"#tag", true},
      {"a#b", true},
      {"-dash", true},
      {"TRUE", true},
      {"Off", true},
      {"~", true},
      {"2024", true},
      {"-1.5e3", true},
      {".5", true},
      {"nan", true},
      {"-Infinity", true},
      {"12:30", true},
      {"0x1F", true},
      {"0b", false},
      {"0X1F", false},
      {"1.2.3", false},
      {" lead", true},
      {"trail:", true},
      {"a,b", true},
      {"x\ty", true},
      {"bell\x07", true},
      {"line\xE2\x80\xA8sep", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    const std::string out = quote_yaml_string(c.in);
    EXPECT_EQ(out.starts_with('"'), c.quoted) << out;
    // Whatever the form, the value reads back as the same text.
    const auto doc = parsed("---\ntitle: " + out + "\n---\n");
    if (c.in.empty()) {
      EXPECT_FALSE(doc.frontmatter->title);  // an empty title reads as absent
    } else {
      EXPECT_EQ(doc.frontmatter->title, c.in);
    }
  }
  EXPECT_EQ(quote_yaml_string("a\tb"), "\"a\\tb\"");
}

TEST(YamlQuote, ExtraFieldLines) {
  std::map<std::string, YAML::Node> fields;
  fields.emplace("list", YAML::Load("- a\n- b"));
  fields.emplace("map", YAML::Load("k: v"));
  fields.emplace("quoted", YAML::Load("\"007\""));
  fields.emplace("flow", YAML::Load("[x, {k: v}]"));
  fields.emplace("scalar", YAML::Load("hello"));
  std::vector<std::string> lines;
  push_extra_fields(lines, fields);
  EXPECT_THAT(lines, ElementsAre("flow: [x, {k: v}]", "list:\n  - a\n  - b", "map:\n  k: v", "quoted: \"007\"", "scalar: hello"));
}

}  // namespace
}  // namespace mw
