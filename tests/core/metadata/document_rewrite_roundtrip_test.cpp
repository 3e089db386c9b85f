/*
 * Checks that front matter written by the user survives being rewritten. One document goes through
 * two rebuilds in a row and is parsed again, and then the user's keys, the system block and the
 * body are compared with the input. The second test hands a map of nodes straight to the line
 * writer, with no document around it. The two helpers record a failed parse or rebuild as a test
 * failure and return an empty value, so chained calls can go on.
 */
#include "core/metadata/frontmatter.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace mw {
namespace {

using ::testing::ElementsAre;

ParsedDocument parsed_document(std::string_view text) {
  auto document = ParsedDocument::parse(text);
  EXPECT_TRUE(document.has_value()) << (document ? "" : document.error().display());
  return document ? std::move(*document) : ParsedDocument{};
}

// The text of a rebuild expected to succeed.
std::string rebuilt_text(const Result<std::string>& rebuilt) {
  EXPECT_TRUE(rebuilt.has_value()) << (rebuilt ? "" : rebuilt.error().display());
  return rebuilt.value_or(std::string());
}

TEST(DocumentRewriteRoundTrip, UserValuesReadBackUnchanged) {
  const auto doc = parsed_document(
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
  // The sync rebuild is parsed again before the tags are changed, so the second rebuild works on
  // the first one's output and not on the user's original lines.
  const auto back = parsed_document(
      rebuilt_text(parsed_document(rebuilt_text(doc.rebuild_with_sync(false))).rebuild_with_tags(names)));
  const auto& fields = back.frontmatter->extra_fields;
  // The marblewick block is held apart and not counted: nested, seq, multi, code, date, odd: key,
  // one, single and item make nine.
  ASSERT_EQ(fields.size(), 9u);
  EXPECT_EQ(fields.at("single")["only"].Scalar(), "entry");
  EXPECT_EQ(fields.at("item")[0].Scalar(), "lone");
  // yaml-cpp tags a quoted scalar with ! and a plain one with ?, so this shows that the date is
  // still text.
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

TEST(DocumentRewriteRoundTrip, OneEntryCollectionsGoBelowTheirKey) {
  std::map<std::string, YAML::Node> fields;
  fields.emplace("list", YAML::Load("- a\n- b"));
  fields.emplace("map", YAML::Load("k: v"));
  fields.emplace("quoted", YAML::Load("\"007\""));
  fields.emplace("flow", YAML::Load("[x, {k: v}]"));
  fields.emplace("scalar", YAML::Load("hello"));
  std::vector<std::string> lines;
  push_extra_fields(lines, fields);
  // Flow values stay on the line of their key; block ones start on the next line, indented by two,
  // even with a single entry such as k: v.
  EXPECT_THAT(lines, ElementsAre("flow: [x, {k: v}]", "list:", "  - a", "  - b", "map:", "  k: v", "quoted: \"007\"", "scalar: hello"));
}

}  // namespace
}  // namespace mw
