/*
 * Passes whole note texts to HtmlCommentInjector::inject_into_content and, in most tests, compares
 * the complete result, so a stray space or line break fails just as a wrong value does. The
 * helpers build comment texts and options; the tests combine them into an input and the output it
 * must give. Where the output cannot be known beforehand, as with a newly made id, the result is
 * read back through ParsedComment instead. The tests share only constants, so they can run in any
 * order.
 */
#include "core/metadata/html_comment_injector.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/metadata/frontmatter.hpp"
#include "core/security/integrity.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw {
namespace {

using test::write_file;
using test::read_file;

namespace fs = std::filesystem;

// Two different ids of the full 36 characters, so a test can tell an id that was passed in from
// one that was found in the text.
constexpr std::string_view id_a = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
constexpr std::string_view id_b = "0190ffff-0000-7000-8000-000000000001";
constexpr std::string_view utf8_byte_order_mark = "\xEF\xBB\xBF";

// The single space after the colon and the one before the closer matter: results are compared byte
// for byte with texts built here.
std::string comment(std::string_view json) { return "<!-- marblewick: " + std::string(json) + " -->"; }

// Leaves the other options at their defaults, so a case built on this shows what the id alone
// changes.
InjectionOptions with_id(std::string_view id) { return {.id = std::string(id), .include_id = true}; }

struct CommentInjectCase {
  const char* name;
  std::string text;
  InjectionOptions options;
  std::string expected;
};

TEST(HtmlCommentInjectorContent, WritesOrUpdatesTheTopComment) {
  const std::string a(id_a);
  const std::string b(id_b);
  // The keys must stand in the order the injector writes them. "sync":true is expected although
  // with_id never mentions sync, because it is written out even when nothing disables it.
  const std::string top_a = comment(R"({"enabled":true,"id":")" + a + R"(","sync":true})");
  const std::string top_b = comment(R"({"enabled":true,"id":")" + b + R"(","sync":true})");
  // A new comment is followed by one blank line in the note's own line endings, except in an empty
  // text, where nothing follows. An update changes the comment alone and leaves the gap around it.
  // In the workspaces case "work" and "ÄRGER" match "Work" and "ärger" whatever their case, the
  // first spelling wins, blank names drop out and "Travel" is added once at the end.
  const CommentInjectCase cases[] = {
      {"empty text", "", with_id(a), top_a},
      {"heading", "# Heading\n", with_id(a), top_a + "\n\n# Heading\n"},
      {"the gap in a CR LF note's own endings", "# Heading\r\ntext\r\n", with_id(a),
       top_a + "\r\n\r\n# Heading\r\ntext\r\n"},
      {"byte-order mark", std::string(utf8_byte_order_mark) + "# Heading\n", with_id(a),
       std::string(utf8_byte_order_mark) + top_a + "\n\n# Heading\n"},
      {"no id wanted",
       "Text",
       {.workspaces = {"Work"}, .alias = "plan", .sync_disabled = true},
       comment(R"({"enabled":true,"workspaces":["Work"],"sync":false,"alias":"plan"})") + "\n\nText"},
      {"given id replaces the comment's", top_a + "\n\nBody\n", with_id(b), top_b + "\n\nBody\n"},
      {"found id kept", top_a + "\n\nBody\n", {.include_id = true, .preserve_existing_id = true}, top_a + "\n\nBody\n"},
      {"without include_id the comment's id stays", top_a + "\nBody", {.id = b}, top_a + "\nBody"},
      {"alias and sync kept",
       comment(R"({"enabled":false,"sync":false,"alias":"old"})") + "\nBody",
       {},
       comment(R"({"enabled":true,"sync":false,"alias":"old"})") + "\nBody"},
      {"alias replaced, sync disabled",
       comment(R"({"enabled":true,"sync":true,"alias":"old"})"),
       {.alias = "new", .sync_disabled = true},
       comment(R"({"enabled":true,"sync":false,"alias":"new"})")},
      {"workspaces merged",
       comment(R"({"enabled":true,"workspaces":["Work","home"," ","ärger"]})") + "\nBody",
       {.workspaces = {"work", "Travel", "", "travel", "ÄRGER"}},
       comment(R"({"enabled":true,"workspaces":["Work","home","ärger","Travel"],"sync":true})") + "\nBody"},
      {"leading white space and the gap kept", "\n  " + top_a + "\n\n\nBody", with_id(b),
       "\n  " + top_b + "\n\n\nBody"},
      {"mark kept on update", std::string(utf8_byte_order_mark) + top_a + "\nBody", with_id(b),
       std::string(utf8_byte_order_mark) + top_b + "\nBody"},
  };
  for (const CommentInjectCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = HtmlCommentInjector::inject_into_content(c.text, c.options);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, c.expected);
  }
}

// The id differs from run to run, so the result is parsed and the id judged by its shape. One text
// has no comment and the other has one without an id; both must end up alike.
TEST(HtmlCommentInjectorContent, MakesAFreshIdOnlyWhenNoneIsKnown) {
  const std::string body = "# Heading\n";
  const std::string without_id = comment(R"({"enabled":true,"sync":true})") + "\n\n" + body;
  for (const std::string& text : {body, without_id}) {
    SCOPED_TRACE(text);
    auto result = HtmlCommentInjector::inject_into_content(text, {.include_id = true, .preserve_existing_id = true});
    ASSERT_TRUE(result.has_value()) << result.error();
    auto parsed = ParsedComment::parse(*result);
    ASSERT_TRUE(parsed.has_value() && parsed->meta && parsed->meta->id);
    const std::string& id = *parsed->meta->id;
    ASSERT_EQ(id.size(), 36u);
    // In the 8-4-4-4-12 layout of a UUID, index 14 is the first digit of the third group (8 + 1 +
    // 4 + 1), which holds the version.
    EXPECT_EQ(id[14], '7');
    // end is the offset just past the comment. The gap after it is inserted for the first text and
    // kept from the second, with the same outcome.
    EXPECT_EQ(result->substr(*parsed->end), "\n\n" + body);
  }
}

TEST(HtmlCommentInjectorContent, RemovesDisplacedCommentsOutsideCode) {
  const std::string a(id_a);
  const std::string displaced = comment(R"({"enabled":true,"id":")" + std::string(id_b) + R"("})");
  const std::string fenced = "```\n" + displaced + "\n```\n";
  const std::string top = comment(R"({"enabled":true,"id":")" + a + R"(","sync":true})");

  auto fresh = HtmlCommentInjector::inject_into_content("Intro\n" + displaced + "\n" + fenced, with_id(a));
  ASSERT_TRUE(fresh.has_value()) << fresh.error();
  // The fence line is three backticks and a line feed, 4 characters, so the surviving copy has to
  // be the one inside the fence. The next check, first find equal to last find, proves that it is
  // the only one left.
  EXPECT_EQ(fresh->find(displaced), fresh->find(fenced) + 4);
  EXPECT_EQ(fresh->rfind(displaced), fresh->find(displaced));
  EXPECT_TRUE(fresh->starts_with(top + "\n\nIntro\n"));

  // The same clean-up on the update path. The single line feed after the top comment stays, where
  // a newly written comment gets a blank line.
  auto updated = HtmlCommentInjector::inject_into_content(top + "\nIntro\n" + displaced + "\n" + fenced, with_id(a));
  ASSERT_TRUE(updated.has_value()) << updated.error();
  EXPECT_TRUE(updated->starts_with(top + "\nIntro\n"));
  EXPECT_EQ(updated->find(displaced), updated->find(fenced) + 4);
  EXPECT_EQ(updated->rfind(displaced), updated->find(displaced));
}

TEST(HtmlCommentInjectorContent, FrontMatterStaysBelowUnlessTheOtherFormGoes) {
  const std::string a(id_a);
  const std::string top = comment(R"({"enabled":true,"id":")" + a + R"(","sync":true})");
  // Carries the other id, so the results show whether the given id or the front matter's was used.
  const std::string block = "marblewick:\n  enabled: true\n  id: \"" + std::string(id_b) + "\"\n";
  struct Case {
    const char* name;
    std::string text;
    bool remove_other_form;
    std::string expected;
  };
  const Case cases[] = {
      {"kept", "---\ntitle: Plan\n" + block + "---\nBody\n", false,
       top + "\n\n---\ntitle: Plan\n" + block + "---\nBody\n"},
      {"block removed", "---\ntitle: Plan\n" + block + "---\nBody\n", true, top + "\n\n---\ntitle: Plan\n---\nBody\n"},
      {"emptied front matter dropped", "---\n" + block + "---\nBody\n", true, top + "\n\nBody\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InjectionOptions options = with_id(a);
    options.remove_other_form = c.remove_other_form;
    auto result = HtmlCommentInjector::inject_into_content(c.text, options);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, c.expected);
  }

  // The front matter's id is the one found when none is given.
  auto found = HtmlCommentInjector::inject_into_content(
      "---\n" + block + "---\nBody\n", {.include_id = true, .preserve_existing_id = true, .remove_other_form = true});
  ASSERT_TRUE(found.has_value()) << found.error();
  EXPECT_EQ(*found, comment(R"({"enabled":true,"id":")" + std::string(id_b) + R"(","sync":true})") + "\n\nBody\n");
}

TEST(HtmlCommentInjectorContent, ReturnsTheCommentReadersErrors) {
  struct Case {
    const char* name;
    std::string text;
    ErrorKind kind;
  };
  // The first two cannot be read as a comment with JSON in it. The third is well-formed, but its
  // id of 37 characters is one longer than a UUID. The valid id passed in does not rescue it,
  // although it would have replaced the bad one.
  const Case cases[] = {
      {"unclosed", "<!-- marblewick: {\"enabled\":true}\nBody", ErrorKind::Frontmatter},
      {"invalid JSON", "<!-- marblewick: {enabled} -->", ErrorKind::Frontmatter},
      {"id too long", comment(R"({"id":")" + std::string(37, 'a') + R"("})"), ErrorKind::Validation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = HtmlCommentInjector::inject_into_content(c.text, with_id(id_a));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), c.kind);
  }
}

}  // namespace
}  // namespace mw
