// Front matters whose aliases expand to vast trees, and blocks that hide
// behind their closing line: every reader and writer answers in bounded
// time, keeping the text or refusing it, and a stripped text never reads as
// another note.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/metadata/frontmatter.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "tests/support/child_deadline.hpp"

namespace mw::bounded_front_matter {
namespace {

using ::testing::HasSubstr;

constexpr const char* note_id = "0190a5b2-0000-7000-8000-0000000000aa";
constexpr const char* other_id = "0190a5b2-0000-7000-8000-0000000000bb";
const std::string byte_order_mark = "\xEF\xBB\xBF";

// Far above what any of these needs; before the bounds they ran for hours.
constexpr auto ceiling = std::chrono::seconds(20);

// `levels` lines, each a list of ten aliases of the line above: the last
// expands to 10^levels leaves.
std::string alias_levels(int levels) {
  std::string yaml = "l0: &l0 x\n";
  for (int i = 1; i <= levels; ++i) {
    yaml += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " [";
    for (int k = 0; k < 10; ++k) yaml += (k == 0 ? "*l" : ", *l") + std::to_string(i - 1);
    yaml += "]\n";
  }
  return yaml;
}

// A 100,000-leaf alias named by one key after another, to about 60 KB.
std::string many_keys_naming_one_alias() {
  std::string yaml = alias_levels(5);
  for (int k = 0; yaml.size() < 60000; ++k) yaml += "k" + std::to_string(k) + ": *l5\n";
  return yaml;
}

std::string note(const std::string& yaml, std::string_view id = note_id) {
  return "---\n" + yaml + "marblewick:\n  enabled: true\n  id: \"" + std::string(id) + "\"\n---\nbody\n";
}

TEST(BoundedFrontMatter, AliasesExpandingPastTheBudgetAreRefusedInBoundedTime) {
  for (const std::string& text : {note(alias_levels(12)), note(many_keys_naming_one_alias())}) {
    SCOPED_TRACE(text.substr(0, 60));
    ASSERT_TRUE(ParsedDocument::parse(text).has_value());
    EXPECT_EQ(test::failure_within(ceiling,
                                   [&] {
                                     const auto document = ParsedDocument::parse(text);
                                     if (!document) return false;
                                     // Each rewrite is refused with a plain message, the note's
                                     // text kept as it is.
                                     for (const auto& rebuilt : {document->rebuild_with_tags({"t"}),
                                                                 document->rebuild_with_sync(false),
                                                                 document->rebuild_with_workspaces({"W"})}) {
                                       if (rebuilt || rebuilt.error().display().find("too large") == std::string::npos) {
                                         return false;
                                       }
                                     }
                                     const auto injected = FrontmatterInjector::inject_into_content(
                                         text, {.id = std::string(other_id), .include_id = true});
                                     if (injected && ParsedDocument::parse(*injected)->marblewick_id() != note_id) {
                                       return false;
                                     }
                                     if (!injected && injected.error().display().find("too large") == std::string::npos) {
                                       return false;
                                     }
                                     // The strip keeps the user's lines and drops the id.
                                     const auto stripped = ParsedDocument::parse(frontmatter::strip_marblewick_metadata(text));
                                     return stripped && !stripped->marblewick_id();
                                   }),
              "");
  }
}

TEST(BoundedFrontMatter, AliasesWithinTheBudgetAreStillKept) {
  const std::string text = note(alias_levels(3));
  const auto document = ParsedDocument::parse(text);
  ASSERT_TRUE(document);
  auto rebuilt = document->rebuild_with_tags({"t"});
  ASSERT_TRUE(rebuilt) << rebuilt.error().display();
  const auto again = ParsedDocument::parse(*rebuilt);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->marblewick_id(), note_id);
  EXPECT_EQ(again->frontmatter->marblewick.tags, std::vector<std::string>{"t"});
  EXPECT_EQ(again->frontmatter->extra_fields.at("l3").size(), 10u);
  auto injected = FrontmatterInjector::inject_into_content(
      "---\n" + alias_levels(3) + "---\nbody\n", {.id = std::string(note_id), .include_id = true});
  ASSERT_TRUE(injected) << injected.error().display();
  EXPECT_EQ(ParsedDocument::parse(*injected)->marblewick_id(), note_id);
}

TEST(BoundedFrontMatter, ThousandsOfPlainKeysAreComparedOnceEach) {
  std::string yaml;
  for (int k = 0; yaml.size() < 60000; ++k) yaml += "key" + std::to_string(k) + ": value\n";
  const std::string text = "---\n" + yaml + "---\nbody\n";
  EXPECT_EQ(test::failure_within(ceiling,
                                 [&] {
                                   auto injected = FrontmatterInjector::inject_into_content(
                                       text, {.id = std::string(note_id), .include_id = true});
                                   return injected && ParsedDocument::parse(*injected)->marblewick_id() == note_id;
                                 }),
            "");
}

// Lines that only begin with three dashes are the block's text: a block
// closed early there would leave the rest to read as another note's block
// once the first is stripped.
TEST(ClosingLine, OnlyThreeDashesAndBlanksCloseABlock) {
  const std::string second = "marblewick:\n  id: \"" + std::string(other_id) + "\"\n---\nbody\n";
  const std::string cases[] = {
      "---\nmarblewick:\n  enabled: true\n---" + byte_order_mark + "---\n" + second,
      "---\n---" + byte_order_mark + "---\n" + second,
      "---\ntitle: x\n---" + byte_order_mark + "---\n" + second,
      "---\nmarblewick:\n  enabled: true\n----\n" + second,
      "---\nmarblewick:\n  enabled: true\n--- text\n" + second,
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    const auto document = ParsedDocument::parse(text);
    const std::optional<std::string> id = document ? document->marblewick_id() : std::nullopt;
    for (const std::string& out : {frontmatter::strip_marblewick_metadata(text),
                                   frontmatter_injector::remove_marblewick_block(text).value_or(text)}) {
      const auto again = ParsedDocument::parse(out);
      // What was no id before stays none; what was the note's is gone.
      if (again) {
        EXPECT_EQ(again->marblewick_id(), std::nullopt) << out;
      }
    }
    EXPECT_TRUE(!id || *id == other_id);
  }
}

TEST(ClosingLine, BlanksAfterTheDashesStillClose) {
  const auto document = ParsedDocument::parse("---\nmarblewick:\n  id: a\n--- \t\nbody\n");
  ASSERT_TRUE(document) << document.error().display();
  EXPECT_EQ(document->marblewick_id(), "a");
  EXPECT_EQ(document->body, "body\n");
}

TEST(StripAloneBody, ABodyOpeningWithAMarkAndDashesIsNoBlock) {
  const std::string text = "---\nmarblewick:\n  id: \"" + std::string(note_id) + "\"\n---\n" + byte_order_mark +
                           "---\nmarblewick:\n  id: \"" + std::string(other_id) + "\"\n---\nbody\n";
  ASSERT_EQ(ParsedDocument::parse(text)->marblewick_id(), note_id);
  for (const std::string& out : {frontmatter::strip_marblewick_metadata(text),
                                 *frontmatter_injector::remove_marblewick_block(text)}) {
    const auto again = ParsedDocument::parse(out);
    ASSERT_TRUE(again) << out;
    EXPECT_EQ(again->marblewick_id(), std::nullopt) << out;
  }
}

// A note's body may open with a block of the user's own: a body synced
// from elsewhere keeps it whole below the note's block.
TEST(SyncedBody, ABodysOwnLeadingBlockStaysInTheBody) {
  const std::string body = "---\ntitle: Draft\nitems:\n  - a\n  - b\n---\nrest\n";
  EXPECT_TRUE(frontmatter::opens_with_own_block(body));
  EXPECT_EQ(frontmatter::synced_body(body), body);
  EXPECT_EQ(frontmatter::synced_body(note("title: x\n")), "body\n");
  EXPECT_EQ(frontmatter::synced_body("---\nbroken: [\n---\nx"), "---\nbroken: [\n---\nx");

  auto written = FrontmatterInjector::inject_into_synced_body(
      body, {.id = std::string(note_id), .include_id = true, .replace_existing_id = true});
  ASSERT_TRUE(written) << written.error().display();
  const auto document = ParsedDocument::parse(*written);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->marblewick_id(), note_id);
  EXPECT_EQ(document->body, body);
  // Content that is a whole note text still has its block taken over.
  auto whole = FrontmatterInjector::inject_into_synced_body(
      note("title: x\n", other_id), {.id = std::string(note_id), .include_id = true, .replace_existing_id = true});
  ASSERT_TRUE(whole) << whole.error().display();
  EXPECT_EQ(ParsedDocument::parse(*whole)->marblewick_id(), note_id);
  EXPECT_EQ(ParsedDocument::parse(*whole)->body, "body\n");
}

}  // namespace
}  // namespace mw::bounded_front_matter
