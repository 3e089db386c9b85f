// Front matters whose aliases expand to vast trees, and blocks that hide
// behind their closing line: every reader and writer answers in bounded
// time, keeping the text or refusing it, and a stripped text never reads as
// another note.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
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

// ---- growth over alias shapes ---------------------------------------------------

// `line(i)` for i = 0, 1, ... after `head`, to about `bytes`.
template <typename Line>
std::string lines_to(std::size_t bytes, std::string head, Line line) {
  for (int i = 0; head.size() < bytes; ++i) head += line(i);
  return head;
}

std::string numbered(std::string_view before, int i, std::string_view after) {
  return std::string(before) + std::to_string(i) + std::string(after);
}

struct AliasShape {
  std::string_view name;
  // The front matter's YAML, of about `bytes` bytes; a note's product block
  // is put below it.
  std::string (*make)(std::size_t bytes);
};

void PrintTo(const AliasShape& shape, std::ostream* out) { *out << shape.name; }

const AliasShape alias_shapes[] = {
    {"many_keys_naming_one_vast_alias",
     [](std::size_t bytes) {
       return lines_to(bytes, alias_levels(5), [](int i) { return numbered("k", i, ": *l5\n"); });
     }},
    {"one_list_naming_a_vast_alias_again_and_again",
     [](std::size_t bytes) {
       return lines_to(bytes - 2, alias_levels(5) + "all: [*l5", [](int) { return std::string(", *l5"); }) + "]\n";
     }},
    {"anchors_each_doubling_the_one_before",
     [](std::size_t bytes) {
       return lines_to(bytes, "d0: &d0 x\n", [](int i) {
         return numbered("d", i + 1, numbered(": &d", i + 1, numbered(" [*d", i, numbered(", *d", i, "]\n"))));
       });
     }},
    {"mappings_each_holding_the_one_before_twice",
     [](std::size_t bytes) {
       return lines_to(bytes, "m0: &m0 {v: x}\n", [](int i) {
         return numbered("m", i + 1, numbered(": &m", i + 1, numbered(" {a: *m", i, numbered(", b: *m", i, "}\n"))));
       });
     }},
    {"a_long_text_named_by_many_keys",
     [](std::size_t bytes) {
       return lines_to(bytes, "s: &s " + std::string(bytes / 4, 'x') + "\n",
                       [](int i) { return numbered("k", i, ": *s\n"); });
     }},
    {"a_list_holding_itself_named_by_many_keys",
     [](std::size_t bytes) {
       return lines_to(bytes, "loop: &l [*l, x]\n", [](int i) { return numbered("k", i, ": *l\n"); });
     }},
    {"a_deep_nesting_named_by_many_keys",
     [](std::size_t bytes) {
       return lines_to(bytes, "deep: &d " + std::string(300, '[') + std::string(300, ']') + "\n",
                       [](int i) { return numbered("k", i, ": *d\n"); });
     }},
    {"a_small_anchor_named_by_many_keys",
     [](std::size_t bytes) {
       return lines_to(bytes, "base: &b {a: 1, b: two}\n", [](int i) { return numbered("k", i, ": *b\n"); });
     }},
    {"many_lists_naming_a_small_anchor",
     [](std::size_t bytes) {
       return lines_to(bytes, "base: &b [x, y]\n", [](int i) { return numbered("k", i, ": [*b, *b, *b]\n"); });
     }},
    {"plain_keys_without_aliases",
     [](std::size_t bytes) { return lines_to(bytes, "", [](int i) { return numbered("key", i, ": value\n"); }); }},
};

// What the system does with a note's front matter: read it, show it and
// take an edit back, each rewrite, the strip, the block's removal, an
// injection and the registrar's reading. Counts the answers given.
int meet(const std::string& text) {
  int answers = 0;
  if (const auto document = ParsedDocument::parse(text)) {
    answers += ParsedDocument::parse(document->restore_hidden_metadata(document->display_content())).has_value();
    answers += document->rebuild_with_sync(false).has_value();
    answers += document->rebuild_with_workspaces({"W"}).has_value();
    answers += document->rebuild_with_tags({"t"}).has_value();
  }
  answers += ParsedDocument::parse(frontmatter::strip_marblewick_metadata(text)).has_value();
  answers += frontmatter_injector::remove_marblewick_block(text).has_value();
  answers +=
      FrontmatterInjector::inject_into_content(text, {.id = std::string(other_id), .include_id = true}).has_value();
  answers += frontmatter_injector::extract_existing_metadata(text).id.has_value();
  return answers;
}

// The processor time of the quickest of three meetings.
double best_of_three(const std::string& text) {
  double best = 1e9;
  for (int run = 0; run < 3; ++run) {
    timespec start{};
    timespec end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &start);
    (void)meet(text);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    best = std::min(
        best, static_cast<double>(end.tv_sec - start.tv_sec) + static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9);
  }
  return best;
}

class AliasGrowth : public testing::TestWithParam<AliasShape> {};

// Four times the front matter (to near the 64 KB it may hold): about four
// times the time, however far its aliases expand, where work that grows
// with keys times what each names would take sixteen; eight leave room for
// a loaded machine. The note's id reads at both sizes.
TEST_P(AliasGrowth, FourTimesTheFrontMatterCostsAboutFourTimesAsMuch) {
  const AliasShape& shape = GetParam();
  const std::string small = note(shape.make(15000));
  const std::string large = note(shape.make(60000));
  ASSERT_LT(large.size(), max_frontmatter_bytes);
  EXPECT_EQ(test::failure_within(ceiling,
                                 [&] {
                                   for (const std::string* text : {&small, &large}) {
                                     const auto document = ParsedDocument::parse(*text);
                                     if (!document || document->marblewick_id() != note_id) return false;
                                   }
                                   const double before = best_of_three(small);
                                   const double after = best_of_three(large);
                                   const double growth = after / std::max(before, 1e-4);
                                   std::fprintf(stderr, "%s: %.4f s then %.4f s (x%.1f)\n",
                                                std::string(shape.name).c_str(), before, after, growth);
                                   return growth <= 8;
                                 }),
            "");
}

INSTANTIATE_TEST_SUITE_P(BoundedFrontMatter, AliasGrowth, testing::ValuesIn(alias_shapes),
                         [](const testing::TestParamInfo<AliasShape>& info) { return std::string(info.param.name); });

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
