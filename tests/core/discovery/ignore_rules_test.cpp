#include "core/discovery/ignore_rules.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mw::discovery {
namespace {

constexpr IgnoreMatch none = IgnoreMatch::None;
constexpr IgnoreMatch ignore = IgnoreMatch::Ignore;
constexpr IgnoreMatch keep = IgnoreMatch::Whitelist;

struct RuleCase {
  const char* rules;
  std::string path;  // relative to the rules' base, raw bytes
  bool is_dir;
  IgnoreMatch expected;
};

const RuleCase rule_cases[] = {
    // comments, blank lines, a CR at the end of a line
    {"# a.md\n\n", "# a.md", false, none},
    {"# a.md\n\n", "a.md", false, none},
    {"\\#a.md", "#a.md", false, ignore},
    {"a.md\r\n", "a.md", false, ignore},
    // trailing spaces go unless escaped; leading ones stay
    {"a.md   ", "a.md", false, ignore},
    {"a\\ ", "a ", false, ignore},
    {"a\\ ", "a", false, none},
    {" a.md", "a.md", false, none},
    {" a.md", " a.md", false, ignore},
    // negation; the last matching rule decides; "\!" is literal
    {"*.md\n!keep.md", "keep.md", false, keep},
    {"!keep.md\n*.md", "keep.md", false, ignore},
    {"\\!bang.md", "!bang.md", false, ignore},
    {"!", "!", false, none},
    // without a "/" the rule matches the name at any depth
    {"a.md", "x/y/a.md", false, ignore},
    {"x", "x", true, ignore},
    // with one it is anchored to the base
    {"docs/a.md", "docs/a.md", false, ignore},
    {"docs/a.md", "x/docs/a.md", false, none},
    {"/a.md", "a.md", false, ignore},
    {"/a.md", "x/a.md", false, none},
    // a trailing "/" is for directories only
    {"build/", "build", true, ignore},
    {"build/", "build", false, none},
    {"build/", "x/build", true, ignore},
    {"x/build/", "x/build", true, ignore},
    {"x/build/", "x/build", false, none},
    // "*", "?" and classes stay inside one component
    {"docs/*.md", "docs/a.md", false, ignore},
    {"docs/*.md", "docs/sub/a.md", false, none},
    {"a*b", "a/b", false, none},
    {"docs/?.md", "docs/a.md", false, ignore},
    {"docs?a.md", "docs/a.md", false, none},
    {"docs[/]a.md", "docs/a.md", false, none},
    {"*", ".hidden", false, ignore},
    {"?.md", "é.md", false, ignore},
    // "**"
    {"**/tmp", "tmp", true, ignore},
    {"**/tmp", "a/b/tmp", true, ignore},
    {"**/a/b", "x/a/b", false, ignore},
    {"dir/**", "dir", true, none},
    {"dir/**", "dir/a.md", false, ignore},
    {"dir/**", "dir/x/y/a.md", false, ignore},
    {"dir/**/", "dir/x", true, ignore},
    {"dir/**/", "dir/a.md", false, none},
    {"a/**/b.md", "a/b.md", false, ignore},
    {"a/**/b.md", "a/x/b.md", false, ignore},
    {"a/**/b.md", "a/x/y/b.md", false, ignore},
    {"a/**/b.md", "a/x/b.mdx", false, none},
    {"a/**/**/b", "a/b", false, ignore},
    {"**", "any/thing", false, ignore},
    {"a**b", "axxb", false, ignore},
    {"a**b", "ax/xb", false, none},
    // classes
    {"[abc].md", "b.md", false, ignore},
    {"[abc].md", "d.md", false, none},
    {"[!abc].md", "d.md", false, ignore},
    {"[^abc].md", "a.md", false, none},
    {"[a-c]x", "bx", false, ignore},
    {"[]]x", "]x", false, ignore},
    {"[!]]x", "]x", false, none},
    {"[a-]x", "-x", false, ignore},
    {"[[:digit:]]*.md", "2024.md", false, ignore},
    {"[[:digit:]]*.md", "x2024.md", false, none},
    {"[[:upper:][:digit:]]", "Q", false, ignore},
    // backslash escapes
    {"\\*.md", "*.md", false, ignore},
    {"\\*.md", "a.md", false, none},
    {"a\\[b", "a[b", false, ignore},
    // rules that do not compile are left out, the others stay
    {"[abc\na.md", "a.md", false, ignore},
    {"[abc\na.md", "[abc", false, none},
    {"a\\", "a", false, none},
    {"a\\", "a\\", false, none},
    {"[[:nonsense:]]", "n", false, none},
    // case-sensitive
    {"A.md", "a.md", false, none},
    {"*.MD", "a.md", false, none},
    // bytes that are not UTF-8 stand for themselves
    {"\xff.md", "\xff.md", false, ignore},
    {"\xff.md", "\xfe.md", false, none},
    {"?.md", "\xff.md", false, ignore},
};

TEST(IgnoreRulesTest, RuleLanguage) {
  for (const RuleCase& c : rule_cases) {
    EXPECT_EQ(IgnoreRules::parse(c.rules).match(c.path, c.is_dir), c.expected)
        << "rules [" << c.rules << "] path [" << c.path << "] dir " << c.is_dir;
  }
}

TEST(IgnoreRulesTest, PatternsFromAListAreOneRuleEach) {
  const std::vector<std::string> patterns = {"node_modules/**", "#not a comment?", "a.md\nb.md", "[", ""};
  const IgnoreRules rules = IgnoreRules::from_lines(patterns);
  // A "#" pattern is a comment here too; the element holding a line feed is
  // cut there; "[" does not compile; the empty one matches nothing.
  EXPECT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules.match("node_modules/x.md", false), ignore);
  EXPECT_EQ(rules.match("node_modules", true), none);
  EXPECT_EQ(rules.match("a.md", false), ignore);
  EXPECT_EQ(rules.match("b.md", false), none);
}

// Naive backtracking needs time exponential in the number of stars for
// these; the matcher must answer them at once.
TEST(IgnoreRulesTest, ManyStarsStayCheap) {
  std::string stars;
  for (int i = 0; i < 40; ++i) stars += "a*";
  std::string deep;
  for (int i = 0; i < 40; ++i) deep += "**/a/";
  const std::string name(5000, 'a');
  std::string path;
  for (int i = 0; i < 300; ++i) path += "a/";
  path += "b";

  EXPECT_EQ(IgnoreRules::parse(stars + "b").match(name, false), none);
  EXPECT_EQ(IgnoreRules::parse(stars).match(name, false), ignore);
  EXPECT_EQ(IgnoreRules::parse(deep + "c").match(path, false), none);
  EXPECT_EQ(IgnoreRules::parse(deep + "b").match(path, false), ignore);
}

}  // namespace
}  // namespace mw::discovery
