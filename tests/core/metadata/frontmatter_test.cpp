/*
 * Pins down how a note's metadata is read from its text and written back, in two forms: a YAML
 * block between dashes at the very start, or a JSON object inside an HTML comment. Document tests
 * go through ParsedDocument::parse, which tries the front matter form first and otherwise falls
 * back to a leading comment, leaving the body apart. ParsedComment tests then check the comment
 * form on its own, including byte ranges and size limits. The last groups feed serialized or
 * escaped text back into the parsers, so writer and reader have to agree.
 */
#include "core/metadata/frontmatter.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/metadata/frontmatter_injector.hpp"
#include "core/metadata/html_comment_injector.hpp"
#include "tests/support/child_deadline.hpp"

namespace mw {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string byte_order_mark = "\xEF\xBB\xBF";

// Parses text expected to be valid. A failure is recorded with the parser's message, and an empty
// document is returned so that the caller can go on; an ASSERT macro would not compile here, since
// it returns void.
ParsedDocument parse_ok(std::string_view text) {
  auto document = ParsedDocument::parse(text);
  EXPECT_TRUE(document.has_value()) << (document ? "" : document.error().display());
  return document ? std::move(*document) : ParsedDocument{};
}

// Gives the displayed error of a parse that should fail. An unexpected success is recorded as a
// test failure and yields an empty string, which then also misses the message the caller compares
// against.
std::string parse_failure(std::string_view text) {
  auto document = ParsedDocument::parse(text);
  EXPECT_FALSE(document.has_value());
  return document ? std::string() : document.error().display();
}

TEST(FrontmatterParse, ReadsTheProductBlockAndTheUsersKeys) {
  const auto doc = parse_ok(
      "---\n"
      "zeta: 1\n"
      "title: Groceries\n"
      "alpha: [x, y]\n"
      "marblewick:\n"
      "  enabled: true\n"
      "  id: 0190a5b2-0000-7000-8000-000000000001\n"
      "  workspaces: [Work, home]\n"
      "  sync: false\n"
      "  alias: shop\n"
      "  tags:\n"
      "    - food\n"
      "    - weekly\n"
      "  unknown: ignored\n"
      "---\n"
      "# Body\n");
  // Must be an ASSERT: the next line dereferences the optional, so the test has to stop here if no
  // front matter was found.
  ASSERT_TRUE(doc.frontmatter);
  const Frontmatter& fm = *doc.frontmatter;
  EXPECT_EQ(fm.title, "Groceries");
  EXPECT_TRUE(fm.marblewick.enabled);
  EXPECT_EQ(fm.marblewick.id, "0190a5b2-0000-7000-8000-000000000001");
  EXPECT_THAT(fm.marblewick.workspaces, ElementsAre("Work", "home"));
  EXPECT_FALSE(fm.marblewick.sync);
  EXPECT_EQ(fm.marblewick.alias, "shop");
  EXPECT_THAT(fm.marblewick.tags, ElementsAre("food", "weekly"));
  // The file lists zeta before alpha, but extra_fields iterates in key order. The title and the
  // product block have fields of their own and must not show up among these user keys.
  std::vector<std::string> keys;
  for (const auto& [key, value] : fm.extra_fields) keys.push_back(key);
  EXPECT_THAT(keys, ElementsAre("alpha", "zeta"));
  EXPECT_EQ(doc.body, "# Body\n");
  EXPECT_EQ(doc.marblewick_id(), "0190a5b2-0000-7000-8000-000000000001");
  EXPECT_FALSE(doc.html_comment);
}

TEST(FrontmatterParse, ByteOrderMarkAndCrLfReadAsPlainLf) {
  const std::string lf = "---\nmarblewick:\n  id: abc\n---\nline one\nline two\n";
  // Builds the same document with the mark in front and a carriage return before each line feed,
  // so any difference in the results comes from those bytes alone.
  std::string crlf = byte_order_mark;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const auto a = parse_ok(lf);
  const auto b = parse_ok(crlf);
  EXPECT_EQ(a.raw_frontmatter, b.raw_frontmatter);
  EXPECT_EQ(b.body, "line one\nline two\n");
  EXPECT_EQ(b.marblewick_id(), "abc");
}

TEST(FrontmatterParse, DelimiterRules) {
  // raw is the trimmed YAML text expected between the delimiters; body is what must remain after
  // the closing line and its single line feed.
  struct Case {
    const char* name;
    std::string text;
    std::string raw;
    std::string body;
  };
  // A closer is exactly three dashes at the start of a line, followed by nothing but blanks. So
  // "----: 2" and "---x: 2" stay in the YAML as ordinary keys, while "--- \t" ends the block and
  // its trailing blanks reach neither raw nor body.
  const Case cases[] = {
      {"four dashes are the block's text", "---\na: 1\n----: 2\n---\nrest", "a: 1\n----: 2", "rest"},
      {"only one line feed after the closer is skipped", "---\na: 1\n---\n\nrest", "a: 1", "\nrest"},
      {"text after the opening dashes starts the YAML", "---a: 1\n---\n", "a: 1", ""},
      {"blanks after the closing dashes go with the line", "---\na: 1\n--- \t\nrest", "a: 1", "rest"},
      {"dashes and text are the block's text", "---\na: 1\n---x: 2\n---\nrest", "a: 1\n---x: 2", "rest"},
      {"leading blank lines and trailing space trimmed", "---\n\n\na: 1  \n\t\n---\n", "a: 1", ""},
      {"no body at all", "---\na: 1\n---", "a: 1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto doc = parse_ok(c.text);
    EXPECT_EQ(doc.raw_frontmatter, c.raw);
    EXPECT_EQ(doc.body, c.body);
  }
}

// A single space before the dashes is enough to make the whole text body, the later "---" line
// included. This is a successful parse without metadata, not an error.
TEST(FrontmatterParse, NotFrontMatterUnlessTheTextBeginsWithDashes) {
  const auto doc = parse_ok(" ---\na: 1\n---\n");
  EXPECT_FALSE(doc.frontmatter);
  EXPECT_FALSE(doc.raw_frontmatter);
  EXPECT_EQ(doc.body, " ---\na: 1\n---\n");
}

TEST(FrontmatterParse, Failures) {
  struct Case {
    const char* name;
    std::string text;
    // Matched as a substring, so a case may give only the stable prefix of a message, or only its
    // telling part.
    std::string message;
  };
  // Once a text opens with dashes there is no falling back to plain body: a thematic break on the
  // first line without a closer is an error, and so is an empty block. Repeated keys are refused
  // at the root and inside the product block alike, rather than letting one value win.
  const Case cases[] = {
      {"thematic break without a closer", "---\n# Heading\ntext\n", "frontmatter: unclosed frontmatter block"},
      {"four dashes do not close", "---\na: 1\n----\nrest", "frontmatter: unclosed frontmatter block"},
      {"dashes and text do not close", "---\na: 1\n--- tail\nrest", "frontmatter: unclosed frontmatter block"},
      {"empty block", "---\n---\nbody", "frontmatter: invalid YAML: "},
      {"six dashes", "------\nbody", "frontmatter: invalid YAML: "},
      {"root is a list", "---\n- a\n- b\n---\n", "frontmatter: invalid YAML: "},
      {"syntax error", "---\na: [1,\n---\n", "frontmatter: invalid YAML: "},
      {"repeated title", "---\ntitle: a\ntitle: b\n---\n", "frontmatter: invalid YAML: duplicate key `title`"},
      {"repeated product key", "---\nmarblewick: {}\nmarblewick: {}\n---\n", "frontmatter: invalid YAML: duplicate key"},
      {"repeated user key", "---\nx: 1\nx: 2\n---\n", "frontmatter: invalid YAML: duplicate key `x`"},
      {"repeated key inside the block", "---\nmarblewick:\n  id: a\n  id: b\n---\n", "duplicate key `id`"},
      {"product key with a text", "---\nmarblewick: yes\n---\n", "frontmatter: invalid YAML: marblewick: expected a mapping"},
      {"sync not a boolean", "---\nmarblewick:\n  sync: maybe\n---\n", "expected a boolean"},
      {"quoted boolean is a text", "---\nmarblewick:\n  enabled: \"true\"\n---\n", "expected a boolean"},
      {"workspaces not a list", "---\nmarblewick:\n  workspaces: Work\n---\n", "expected a sequence"},
      {"nested list item", "---\nmarblewick:\n  tags: [[a]]\n---\n", "expected a sequence of texts"},
      {"two documents", "---\na: 1\n...\nb: 2\n---\n", "frontmatter: invalid YAML: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(parse_failure(c.text), HasSubstr(c.message));
  }
}

TEST(FrontmatterParse, YamlThatOnceLoopedForEverIsRefusedInBoundedTime) {
  // Past a stray indicator yaml-cpp reports one more empty document on every
  // request; asking for all of them never ended.
  const char* const shapes[] = {",", ", a", "- a\n,", "&a ,", "!tag ,", "!t x\n? a", "title: x\nmarblewick: {}\n,"};
  for (const char* shape : shapes) {
    SCOPED_TRACE(shape);
    const std::string text = std::string("---\n") + shape + "\n---\nbody\n";
    // The passing result is an empty string. The lambda folds its checks into one bool because
    // that is all it hands back to the time-bounded call.
    EXPECT_EQ(test::failure_within(std::chrono::seconds(20),
                                   [&] {
                                     auto document = ParsedDocument::parse(text);
                                     if (document || document.error().display().find("invalid YAML") == std::string::npos) {
                                       return false;
                                     }
                                     // Every reader of note files goes through the same parse.
                                     InjectionOptions options{.include_id = true};
                                     return !FrontmatterInjector::inject_into_content(text, options) &&
                                            HtmlCommentInjector::inject_into_content(text, options) &&
                                            frontmatter::strip_marblewick_metadata(text) == text &&
                                            !frontmatter_injector::extract_existing_uuid(text) &&
                                            !frontmatter_injector::remove_marblewick_block(text);
                                   }),
              "");
  }
}

TEST(FrontmatterParse, SixDashOpeningIsRefusedAsEveryWriterWouldBreakIt) {
  // Written back as "---\n" + its YAML text, "------\nk: v" would begin
  // "---\n---\n": an empty block the same parser refuses.
  EXPECT_EQ(parse_failure("------\nmarblewick:\n  id: a\n---\nbody"),
            "frontmatter: invalid YAML: a front matter cannot open with six dashes");
  // What else may follow the opening dashes reads the same after display and
  // restore.
  for (const std::string text : {"--- title: x\n---\nbody", "-----\n- a\n---\n", "----x: 1\n---\n"}) {
    SCOPED_TRACE(text);
    const auto first = ParsedDocument::parse(text);
    // An opening the parser refuses leaves nothing to write back, so the round trip is required
    // only of texts it accepts.
    if (!first) continue;
    const auto again = ParsedDocument::parse(first->restore_hidden_metadata(first->display_content()));
    ASSERT_TRUE(again.has_value()) << again.error().display();
    EXPECT_EQ(again->raw_frontmatter, first->raw_frontmatter);
  }
}

// Only a lone carriage return before a line feed is folded: "z\r\n" becomes "z\n", while "x\r\r\n"
// keeps both of its returns. Dropping one return from a run on each pass would shrink it a little
// more at every save, so the rebuilt text is fed back in for several rounds.
TEST(FrontmatterParse, ARunOfCarriageReturnsSurvivesEveryRewrite) {
  std::string text = "---\nmarblewick:\n  id: a\n---\nx\r\r\ny\r\r\r\nz\r\n";
  const std::string body = "x\r\r\ny\r\r\r\nz\n";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const auto doc = parse_ok(text);
    EXPECT_EQ(doc.body, body);
    // Sync alternates true, false, true, so the rounds rewrite the product block with changing
    // values while the body has to stay the same.
    auto rebuilt = doc.rebuild_with_sync(round % 2 == 0);
    ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error().display();
    text = *rebuilt;
  }
}

TEST(FrontmatterParse, SizeLimitCountsTheTrimmedYaml) {
  // "k: " plus padding, exactly at the limit once trimmed.
  const std::string at_limit = "k: " + std::string(max_frontmatter_bytes - 3, 'v');
  const auto doc = parse_ok("---\n\n\n" + at_limit + "   \n\n---\n");
  EXPECT_EQ(doc.raw_frontmatter->size(), max_frontmatter_bytes);

  // One more "v" gives 65537 bytes, the smallest size that is refused.
  EXPECT_EQ(parse_failure("---\n" + at_limit + "v\n---\n"),
            "frontmatter: frontmatter exceeds maximum size (65537 bytes, max 65536 bytes)");
}

TEST(FrontmatterParse, ProductBlockShapes) {
  // Expected values after defaults are applied: a missing enabled reads false and a missing sync
  // reads true. The alias has no column because it must be absent in each case.
  struct Case {
    const char* name;
    std::string block;
    bool enabled;
    std::optional<std::string> id;
    bool sync;
  };
  // An absent block, an empty value and an empty mapping all read alike. A null id or an empty
  // alias counts as not set, and the unquoted number 42 is kept as the text "42", because the id's
  // form is not checked here.
  const Case cases[] = {
      {"absent", "title: x", false, std::nullopt, true},
      {"empty value", "marblewick:", false, std::nullopt, true},
      {"empty flow mapping", "marblewick: {}", false, std::nullopt, true},
      {"flow mapping with an id", "marblewick: {id: abc}", false, "abc", true},
      {"flow mapping with everything", "marblewick: {enabled: true, id: \"abc\", sync: false}", true, "abc", false},
      {"null and empty ids are absent", "marblewick:\n  id: ~\n  alias: ''", false, std::nullopt, true},
      {"an id that is not a UUID is kept", "marblewick:\n  id: 42", false, "42", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto doc = parse_ok("---\n" + c.block + "\n---\n");
    ASSERT_TRUE(doc.frontmatter);
    EXPECT_EQ(doc.frontmatter->marblewick.enabled, c.enabled);
    EXPECT_EQ(doc.frontmatter->marblewick.id, c.id);
    EXPECT_EQ(doc.frontmatter->marblewick.sync, c.sync);
    EXPECT_FALSE(doc.frontmatter->marblewick.alias);
    EXPECT_EQ(doc.marblewick_id(), c.id);
  }
}

// The front matter here has no product block, yet the comment's id is still not used: the mere
// presence of front matter rules out the comment form.
TEST(FrontmatterParse, FrontMatterHidesAnyComment) {
  const auto doc = parse_ok(
      "---\ntitle: t\n---\n<!-- marblewick: {\"enabled\":true,\"id\":\"from-comment\",\"sync\":true} -->\n");
  EXPECT_FALSE(doc.html_comment);
  EXPECT_EQ(doc.marblewick_id(), std::nullopt);
}

TEST(FrontmatterParse, CommentFormDocument) {
  const std::string text = "\n  <!-- marblewick: {\"enabled\":true,\"id\":\"abc\",\"sync\":true} -->\n# Title\n";
  const auto doc = parse_ok(text);
  ASSERT_TRUE(doc.html_comment);
  // Unlike front matter, the comment is not cut out of the body; the body is the full text,
  // leading white space included.
  EXPECT_EQ(doc.body, text);
  EXPECT_EQ(doc.marblewick_id(), "abc");
  // The line feed and two spaces before the comment make 3 bytes.
  EXPECT_EQ(doc.html_comment->start, 3u);
}

// Within a document a malformed comment is just body text and parsing succeeds.
// ParsedComment::parse reports the same kinds of input as errors, so the leniency belongs to the
// document level.
TEST(FrontmatterParse, BrokenCommentMeansNoMetadata) {
  for (const std::string& text : std::vector<std::string>{
           "<!-- marblewick: {\"id\": -->",                                      // invalid JSON
           "<!-- marblewick: {\"id\":\"" + std::string(37, 'a') + "\"} -->",   // id too long
           "<!-- marblewick: {\"enabled\":true}",                                 // unclosed
       }) {
    SCOPED_TRACE(text);
    const auto doc = parse_ok(text);
    EXPECT_FALSE(doc.html_comment);
    EXPECT_EQ(doc.body, text);
  }
}

TEST(HtmlCommentParse, FindsTheCommentAndItsRange) {
  const std::string comment = "<!-- marblewick: {\"enabled\":true,\"id\":\"abc\",\"workspaces\":[\"W\"]} -->";
  const std::string text = byte_order_mark + " \n\t" + comment + "\nrest";
  auto parsed_comment = ParsedComment::parse(text);
  ASSERT_TRUE(parsed_comment.has_value());
  EXPECT_EQ(parsed_comment->start, 6u);  // the mark and three white-space bytes
  // The end is one past the closing arrow, so end minus start is the comment's length, as the
  // substr check below relies on.
  EXPECT_EQ(parsed_comment->end, 6u + comment.size());
  EXPECT_EQ(parsed_comment->raw, comment);
  ASSERT_TRUE(parsed_comment->meta);
  EXPECT_TRUE(parsed_comment->meta->enabled);
  EXPECT_TRUE(parsed_comment->meta->sync);  // absent reads true
  EXPECT_THAT(parsed_comment->meta->workspaces, ElementsAre("W"));
  EXPECT_EQ(text.substr(*parsed_comment->start, *parsed_comment->end - *parsed_comment->start), comment);
}

// Absence is a success with all four fields empty, distinct from the errors of a broken comment.
// The opening is matched exactly, including case and the space after "<!--", and only white space
// or a byte order mark may come before it.
TEST(HtmlCommentParse, NotAMetadataComment) {
  for (const char* text : {"", "# Title", "<!--marblewick: {} -->", "<!-- Marblewick: {} -->", "<!-- other -->",
                           "text <!-- marblewick: {} -->"}) {
    SCOPED_TRACE(text);
    auto comment = ParsedComment::parse(text);
    ASSERT_TRUE(comment.has_value());
    EXPECT_FALSE(comment->start || comment->end || comment->meta || comment->raw);
  }
}

TEST(HtmlCommentParse, Failures) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  // The comment ends at the first "-->", even inside a JSON string: the alias case leaves the
  // cut-off text {"alias":"a, which is reported as invalid JSON. The longest id accepted is 36
  // characters, so 37 is the nearest failure.
  const Case cases[] = {
      {"unclosed", "<!-- marblewick: {}", "frontmatter: unclosed HTML comment"},
      {"invalid JSON", "<!-- marblewick: {enabled} -->", "frontmatter: invalid JSON in HTML comment: "},
      {"arrow inside a string ends the comment", "<!-- marblewick: {\"alias\":\"a-->b\"} -->",
       "frontmatter: invalid JSON in HTML comment: "},
      {"repeated key", "<!-- marblewick: {\"id\":\"a\",\"id\":\"b\"} -->", "duplicate field `id`"},
      {"wrong type", "<!-- marblewick: {\"sync\":\"no\"} -->", "frontmatter: invalid JSON in HTML comment: "},
      {"trailing characters", "<!-- marblewick: {} x -->", "frontmatter: invalid JSON in HTML comment: "},
      {"id too long", "<!-- marblewick: {\"id\":\"" + std::string(37, 'a') + "\"} -->",
       "validation error: HTML comment ID exceeds maximum length of 36 characters (got 37): IDs must be valid UUIDs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto comment = ParsedComment::parse(c.text);
    ASSERT_FALSE(comment.has_value());
    EXPECT_THAT(comment.error().display(), HasSubstr(c.message));
  }
}

TEST(HtmlCommentParse, SizeLimitIsCheckedBeforeTheJson) {
  const std::string head = "<!-- marblewick: ";
  const std::string tail = " -->";
  // Not JSON at all: only the size can refuse it first.
  const std::string at_limit = head + std::string(max_html_comment_bytes - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(at_limit.size(), max_html_comment_bytes);
  auto fits = ParsedComment::parse(at_limit);
  ASSERT_FALSE(fits.has_value());
  EXPECT_THAT(fits.error().display(), StartsWith("frontmatter: invalid JSON"));

  // Inserts one more "x" after the head, giving 8193 bytes. The error now names the size instead
  // of the JSON, which shows the order of the two checks.
  auto over = ParsedComment::parse(head + "x" + at_limit.substr(head.size()));
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().display(), "validation error: HTML comment exceeds maximum size of 8192 bytes (got 8193)");

  // The 12 is the JSON around the value: 10 bytes for {"alias":" and 2 for "}. With the head and
  // tail this fills the limit exactly, and the limit counts the delimiters too.
  const std::string padded = head + "{\"alias\":\"" + std::string(max_html_comment_bytes - head.size() - tail.size() - 12, 'a') + "\"}" + tail;
  ASSERT_EQ(padded.size(), max_html_comment_bytes);
  EXPECT_TRUE(ParsedComment::parse(padded).has_value());
}

TEST(HtmlCommentSerialize, WritesTheKeysInOrderAndOnlyWhenSet) {
  EXPECT_EQ(*ParsedComment::serialize(HtmlCommentMeta{.enabled = false, .sync = false}),
            "<!-- marblewick: {\"enabled\":false,\"sync\":false} -->");
  EXPECT_EQ(*ParsedComment::serialize(HtmlCommentMeta{.enabled = true, .id = "abc"}),
            "<!-- marblewick: {\"enabled\":true,\"id\":\"abc\",\"sync\":true} -->");
  EXPECT_EQ(*ParsedComment::serialize(
                HtmlCommentMeta{.enabled = true, .id = "abc", .workspaces = {"Work", "Ünï"}, .alias = "a\"b"}),
            "<!-- marblewick: {\"enabled\":true,\"id\":\"abc\",\"workspaces\":[\"Work\",\"Ünï\"],\"sync\":true,"
            "\"alias\":\"a\\\"b\"} -->");
}

TEST(HtmlCommentSerialize, ArrowInAValueRoundTrips) {
  const HtmlCommentMeta meta{.enabled = true, .workspaces = {"a-->b", "--"}, .alias = "x-->"};
  auto text = ParsedComment::serialize(meta);
  ASSERT_TRUE(text.has_value());
  EXPECT_THAT(*text, HasSubstr("a--\\u003eb"));
  // The first arrow in the output must be the closing one, 3 bytes from the end; an unescaped
  // arrow in a value would end the comment early when it is read back.
  EXPECT_EQ(text->find("-->"), text->size() - 3);
  auto back = ParsedComment::parse(*text + "\nbody");
  ASSERT_TRUE(back.has_value()) << back.error().display();
  EXPECT_EQ(back->meta->workspaces, meta.workspaces);
  EXPECT_EQ(back->meta->alias, meta.alias);
  EXPECT_EQ(back->end, text->size());
}

// The byte 0xFF cannot occur in UTF-8, so the text has no JSON form; serializing must return an
// error rather than throw or write a damaged comment.
TEST(HtmlCommentSerialize, InvalidUtf8IsAnError) {
  auto text = ParsedComment::serialize(HtmlCommentMeta{.alias = std::string("\xFF")});
  ASSERT_FALSE(text.has_value());
  EXPECT_THAT(text.error().display(), StartsWith("frontmatter: failed to serialize HTML comment metadata: "));
}

TEST(YamlEscape, EscapesWhatADoubleQuotedScalarCannotHold) {
  struct Case {
    std::string in;
    std::string out;
  };
  // The NUL case passes its length, since a plain literal would stop at the zero byte. U+0085,
  // U+2028 and U+2029 are escaped because YAML 1.1 treats them as line breaks, which a quoted
  // scalar would fold; the no-break space, accented letters and emoji pass through unchanged.
  const Case cases[] = {
      {"plain", "plain"},
      {std::string("a\0b", 3), "a\\0b"},
      {"\a\b\t\n\v\f\r\x1B", "\\a\\b\\t\\n\\v\\f\\r\\e"},
      {"say \"hi\" \\ there", "say \\\"hi\\\" \\\\ there"},
      {"\x01\x1F\x7F", "\\x01\\x1F\\x7F"},
      {"\xC2\x85", "\\x85"},
      {"\xE2\x80\xA8\xE2\x80\xA9", "\\u2028\\u2029"},
      {"é 🙂 \xC2\xA0", "é 🙂 \xC2\xA0"},
  };
  for (const auto& c : cases) {
    // Traces the escaped form, as the input may hold control bytes that would garble the test log.
    SCOPED_TRACE(c.out);
    EXPECT_EQ(frontmatter::escape_yaml_string(c.in), c.out);
  }
}

TEST(YamlEscape, EscapedTextReadsBackThroughYaml) {
  // The literal has 16 characters, so a length of 17 also takes in its terminating zero byte and
  // puts a NUL through the round trip.
  const std::string tricky = std::string("tab\tnl\ncr\rq\"b\\\x01\x7F", 17) + "\xC2\x85\xE2\x80\xA8 é";
  const auto doc = parse_ok("---\ntitle: \"" + frontmatter::escape_yaml_string(tricky) + "\"\n---\n");
  EXPECT_EQ(doc.frontmatter->title, tricky);
}

}  // namespace
}  // namespace mw
