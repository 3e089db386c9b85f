/*
 * Checks glob matching from the single pattern upwards: GlobPattern alone, then CompiledPatterns
 * with include and exclude lists, then WorkspaceTagMatcher, whose hits are collected in a
 * MatchResult. Most rules are rows in tables that a test loops over, with a trace naming the row,
 * so a new rule usually needs just a new row. The last tests turn to cost and to random patterns,
 * where the real matcher must agree with reference_match, a slow matcher that reads the same
 * compiled tokens.
 */
#include "core/matcher/patterns.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace mw {
namespace {

namespace fs = std::filesystem;
using Source = AssignmentSource;

// Uses EXPECT because ASSERT can't return from a function that has a result. The message is
// evaluated only on failure, so error() isn't touched when compilation worked. After a failure the
// caller gets the empty pattern, which lets the remaining rows of a table still run.
GlobPattern compile_ok(const std::string& text) {
  auto pattern = GlobPattern::compile(text);
  EXPECT_TRUE(pattern) << "pattern " << text << ": " << pattern.error();
  if (!pattern) return std::move(*GlobPattern::compile(""));
  return std::move(*pattern);
}

// ---- the glob language -----------------------------------------------------

struct GlobCase {
  const char* pattern;
  std::string path;  // raw bytes
  bool matches;
};

// Some rows turn on how input is split. In "[a-c-e]" the range a-c ends before the second "-",
// which is then literal, so "d" is outside. "[c-a]" compiles but holds nothing. For broken UTF-8,
// 0x80 can't follow 0xE0, so those two bytes read as two characters, while F0 9F 98 is a cut-off
// but valid start and reads as one. ED A0 80 would be a surrogate and reads as three, too many for
// a single "?".
const GlobCase glob_cases[] = {
    // literals, anchoring at both ends, case
    {"notes/a.md", "notes/a.md", true},
    {"notes/a.md", "notes/a.mdx", false},
    {"notes/a.md", "x/notes/a.md", false},
    {"*.MD", "a.md", false},
    {"A.md", "a.md", false},
    {"", "", true},
    {"", "a", false},
    // ? is one character, "/" included
    {"?.md", "a.md", true},
    {"?.md", "ab.md", false},
    {"?.md", ".md", false},
    {"a?b", "a/b", true},
    // * is any run, "/" included
    {"*.md", "notes/a.md", true},
    {"notes/*", "notes/a/b.md", true},
    {"notes/*", "notes/", true},
    {"notes/*", "notes", false},
    {"*", "", true},
    {"a*b*c", "abc", true},
    {"a*b*c", "axxb/yyc", true},
    {"a*b*c", "acb", false},
    {"*a", "ab", false},
    // ** is whole components
    {"**/*.md", "a.md", true},
    {"**/*.md", "x/y/a.md", true},
    {"docs/**/*.md", "docs/a.md", true},
    {"docs/**/*.md", "docs/x/y/a.md", true},
    {"docs/**/*.md", "docsx/a.md", false},
    {"**/b", "b", true},
    {"**/b", "x/b", true},
    {"**/b", "xb", false},
    {"**/b", "x/ab", false},
    {"a/**/b", "a/b", true},
    {"a/**/b", "a/x/y/b", true},
    {"a/**/b", "a/xb", false},
    {"a/**/b", "a/x/xb", false},
    {"a/**/b", "ab", false},
    {"a/**/b", "a/x/b/c", false},
    {"**/**/a", "x/y/a", true},
    {"**/**/a", "a", true},
    {"/**/a", "/x/a", true},
    {"/**/a", "x/a", false},
    // a final ** takes whatever follows the "/" before it
    {"archive/**", "archive/x.md", true},
    {"archive/**", "archive/x/y.md", true},
    {"archive/**", "archive/", true},
    {"archive/**", "archive", false},
    {"archive/**/", "archive/x.md", true},
    {"**", "", true},
    {"**", "any/where/at.all", true},
    // classes
    {"[abc].md", "b.md", true},
    {"[abc].md", "d.md", false},
    {"[a-c]x", "bx", true},
    {"[a-c]x", "dx", false},
    {"[!a-c]x", "dx", true},
    {"[!a-c]x", "bx", false},
    {"[!a-c]x", "x", false},
    {"[]]", "]", true},
    {"[]]", "a", false},
    {"[!]]", "a", true},
    {"[!]]", "]", false},
    {"[]a]", "a", true},
    {"[a-]", "-", true},
    {"[-a]", "-", true},
    {"[a-c-e]", "-", true},
    {"[a-c-e]", "d", false},
    {"[*?[]", "*", true},
    {"[*?[]", "?", true},
    {"[*?[]", "[", true},
    {"[*?[]", "a", false},
    {"[!!]", "!", false},
    {"[/]", "/", true},
    {"[!/]", "/", false},
    {"[c-a]", "b", false},
    // no escape character; "!" and "]" outside a class are literal
    {"a\\*", "a\\b", true},
    {"a\\*", "a*", false},
    {"!]", "!]", true},
    {"**/b", "a\\b", false},
    // a leading dot needs no literal dot
    {"*/a.md", ".hidden/a.md", true},
    {"?hidden", ".hidden", true},
    {"[.]git", ".git", true},
    // characters, not bytes
    {"?", "é", true},
    {"??", "é", false},
    {"?", "😀", true},
    {"[α-ω]", "λ", true},
    {"[!α-ω]", "λ", false},
    {"café/*.md", "café/n.md", true},
    {"*ü*", "grüße", true},
    {"É", "é", false},
    // undecodable bytes read as U+FFFD, one per ill-formed subpart
    {"?.md", "\xff.md", true},
    {"\xEF\xBF\xBD.md", "\xff.md", true},
    {"??", "\xe0\x80", true},
    {"?", "\xf0\x9f\x98", true},
    {"?", "\xed\xa0\x80", false},
};

TEST(PatternGlobTest, CaseTable) {
  for (const GlobCase& c : glob_cases) {
    SCOPED_TRACE(::testing::Message() << "pattern \"" << c.pattern << "\" path \"" << c.path << "\"");
    GlobPattern pattern = compile_ok(c.pattern);
    EXPECT_EQ(pattern.matches(fs::path(c.path)), c.matches);
    // The pattern must give back its text exactly as written, even where compiling folds several
    // characters into one token.
    EXPECT_EQ(pattern.source(), c.pattern);
  }
}

// With the "/" inside the recursive token, that token can match nothing at all and "docs/a.md"
// still fits. A separate "/" token would demand a second slash there.
TEST(PatternGlobTest, RecursiveComponentTakesItsSeparator) {
  GlobPattern pattern = compile_ok("docs/**/*.md");
  using K = GlobToken::Kind;
  std::vector<K> kinds;
  for (const GlobToken& token : pattern.tokens()) kinds.push_back(token.kind);
  // d o c s / ** * . m d: no literal "/" after the recursive sequence.
  EXPECT_EQ(kinds, (std::vector<K>{K::Literal, K::Literal, K::Literal, K::Literal, K::Literal, K::RecursiveSequence,
                                   K::AnySequence, K::Literal, K::Literal, K::Literal}));
}

// ---- compile errors ----------------------------------------------------------

constexpr const char* recursive = "recursive wildcards must form a single path component";
// Reported for three or more stars in a row, before the question of whole components comes up:
// "a***" gets this reason and not the one above.
constexpr const char* wildcards = "wildcards are either regular `*` or recursive `**`";
constexpr const char* range = "invalid range pattern";

struct ErrorCase {
  const char* pattern;
  // Zero-based, and counted in decoded characters.
  std::size_t position;
  const char* reason;
};

const ErrorCase error_cases[] = {
    {"a**", 0, recursive},
    {"**a", 2, recursive},
    {"a**b", 0, recursive},
    {"x/a**/b", 2, recursive},
    {"a/**b", 4, recursive},
    {"a[b]**", 3, recursive},
    {"***", 2, wildcards},
    {"a/****", 4, wildcards},
    {"a***", 3, wildcards},
    {"[ab", 0, range},
    {"[", 0, range},
    {"[]", 0, range},
    {"[!", 0, range},
    {"[!]", 0, range},
    {"ab[", 2, range},
    {"[a]*[b", 4, range},
    // positions count characters, not bytes
    {"é**", 0, recursive},
    {"éé[x", 2, range},
    {"日本/**x", 5, recursive},
};

TEST(PatternCompileTest, ErrorsNameReasonAndCharacterPosition) {
  for (const ErrorCase& c : error_cases) {
    SCOPED_TRACE(c.pattern);
    auto pattern = GlobPattern::compile(c.pattern);
    ASSERT_FALSE(pattern);
    EXPECT_EQ(pattern.error().kind(), ErrorKind::Config);
    // text() returns a pointer, so it must be known to be non-null before the next line reads
    // through it.
    ASSERT_NE(pattern.error().text(), nullptr);
    EXPECT_EQ(*pattern.error().text(), "invalid glob pattern: Pattern syntax error near position " +
                                           std::to_string(c.position) + ": " + c.reason);
  }
}

TEST(PatternCompileTest, WholeDisplayText) {
  auto pattern = GlobPattern::compile("a**");
  ASSERT_FALSE(pattern);
  // display() puts the error kind in front of the message, while text(), used by the table above,
  // holds the message alone.
  EXPECT_EQ(pattern.error().display(),
            "config: invalid glob pattern: Pattern syntax error near position 0: recursive wildcards must form a "
            "single path component");
}

// ---- include and exclude ------------------------------------------------------

struct RuleCase {
  std::vector<std::string> include;
  std::vector<std::string> exclude;
  std::string path;
  bool matches;
};

TEST(PatternRulesTest, IncludeThenExclude) {
  const RuleCase cases[] = {
      {{"*"}, {"archive/**"}, "archive/x.md", false},
      {{"*"}, {"archive/**"}, "notes/x.md", true},
      {{"*"}, {"archive/**"}, "archive", true},
      {{}, {}, "a.md", false},
      {{}, {"*.txt"}, "a.md", false},
      {{"*.txt", "*.md"}, {}, "a.md", true},
      {{"*.md", "*.txt"}, {}, "a.md", true},
      {{"*.txt", "*.rs"}, {}, "a.md", false},
      {{"*.md"}, {"*.txt", "drafts/*"}, "drafts/a.md", false},
      {{"*.md"}, {"*.txt", "drafts/*"}, "notes/a.md", true},
      {{"*/a.md"}, {}, "\xff/a.md", true},
      {{"\xEF\xBF\xBD/*"}, {"*/b.md"}, "\xfe\xfe/a.md", false},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "path \"" << c.path << "\" includes " << c.include.size() << " excludes "
                                      << c.exclude.size());
    auto patterns = CompiledPatterns::compile(c.include, c.exclude);
    // The loop may go through patterns-> only after this check, so a row that fails to compile
    // ends the test here.
    ASSERT_TRUE(patterns) << patterns.error();
    EXPECT_EQ(patterns->matches(fs::path(c.path)), c.matches);
  }
}

TEST(PatternRulesTest, CompileKeepsOrderAndSources) {
  // Neither list is in alphabetical order, so an implementation that sorted its patterns would
  // fail the checks below.
  const std::vector<std::string> include = {"b/*", "a/*"};
  const std::vector<std::string> exclude = {"z", "y"};
  auto patterns = CompiledPatterns::compile(include, exclude);
  ASSERT_TRUE(patterns) << patterns.error();
  ASSERT_EQ(patterns->include.size(), 2u);
  ASSERT_EQ(patterns->exclude.size(), 2u);
  EXPECT_EQ(patterns->include[0].source(), "b/*");
  EXPECT_EQ(patterns->include[1].source(), "a/*");
  EXPECT_EQ(patterns->exclude[0].source(), "z");
  EXPECT_EQ(patterns->exclude[1].source(), "y");
}

// Where a row holds two bad patterns, their errors differ in position or reason, so the message
// shows which one was met first. In the first row "a**" gives position 0, while the exclude "***"
// would give 2.
TEST(PatternRulesTest, FirstInvalidPatternFailsTheRule) {
  struct Case {
    std::vector<std::string> include;
    std::vector<std::string> exclude;
    const char* expected;
  };
  const Case cases[] = {
      // includes are compiled before excludes
      {{"ok/*", "a**"}, {"***"}, "near position 0: recursive wildcards must form a single path component"},
      {{"*.md"}, {"*.txt", "[x"}, "near position 0: invalid range pattern"},
      {{"[x", "***"}, {}, "near position 0: invalid range pattern"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    auto patterns = CompiledPatterns::compile(c.include, c.exclude);
    ASSERT_FALSE(patterns);
    EXPECT_EQ(patterns.error().kind(), ErrorKind::Config);
    EXPECT_EQ(*patterns.error().text(), std::string("invalid glob pattern: Pattern syntax error ") + c.expected);
  }
}

// ---- assignments ----------------------------------------------------------------

TEST(PatternMatchResultTest, SourcesAccumulateInOrderPerName) {
  // The same source added twice is kept twice: the lists record each call, without removing
  // duplicates. Tags and workspaces are separate maps, so "x" may stand in both with different
  // sources.
  MatchResult result;
  result.add_tag("x", Source::ConfigRule);
  result.add_tag("x", Source::ConfigRule);
  result.add_tag("y", Source::FileMetadata);
  result.add_workspace("x", Source::FileMetadata);
  result.add_workspace("x", Source::ConfigRule);

  using Map = std::map<std::string, std::vector<Source>, std::less<>>;
  // Comparing maps with == needs the same type on both sides, so the alias has to repeat the
  // transparent comparator too.
  EXPECT_EQ(result.tags, (Map{{"x", {Source::ConfigRule, Source::ConfigRule}}, {"y", {Source::FileMetadata}}}));
  EXPECT_EQ(result.workspaces, (Map{{"x", {Source::FileMetadata, Source::ConfigRule}}}));
}

TEST(PatternMatcherTest, RulesThenMetadataFillOneResult) {
  const std::vector<PatternRule> workspace_rules = {
      {.name = "work", .include = {"work/**"}, .exclude = {"work/archive/**"}},
      {.name = "personal", .include = {"home/**"}, .exclude = {}},
  };
  const std::vector<PatternRule> tag_rules = {
      {.name = "plans", .include = {"**/plan*.md"}, .exclude = {}},
      {.name = "markdown", .include = {"*.md"}, .exclude = {}},
      {.name = "empty", .include = {}, .exclude = {}},
  };
  auto matcher = WorkspaceTagMatcher::compile(workspace_rules, tag_rules);
  ASSERT_TRUE(matcher) << matcher.error();
  ASSERT_EQ(matcher->workspaces.size(), 2u);
  ASSERT_EQ(matcher->tags.size(), 3u);
  // Names and compiled patterns are stored as pairs in the order of the rules given.
  EXPECT_EQ(matcher->workspaces[0].first, "work");
  EXPECT_EQ(matcher->tags[2].first, "empty");

  // What the file index does for one file: every matching rule, then the
  // names that the file's own metadata lists.
  const fs::path path = "work/q3/plan.md";
  MatchResult result;
  // The rules must run before the metadata is added, because the order of the calls is the order
  // of the sources: "work" ends up with ConfigRule first and FileMetadata second.
  for (const auto& [name, patterns] : matcher->workspaces) {
    if (patterns.matches(path)) result.add_workspace(name, Source::ConfigRule);
  }
  for (const auto& [name, patterns] : matcher->tags) {
    if (patterns.matches(path)) result.add_tag(name, Source::ConfigRule);
  }
  result.add_workspace("work", Source::FileMetadata);
  result.add_tag("urgent", Source::FileMetadata);

  using Map = std::map<std::string, std::vector<Source>, std::less<>>;
  EXPECT_EQ(result.workspaces, (Map{{"work", {Source::ConfigRule, Source::FileMetadata}}}));
  EXPECT_EQ(
      result.tags,
      (Map{{"markdown", {Source::ConfigRule}}, {"plans", {Source::ConfigRule}}, {"urgent", {Source::FileMetadata}}}));

  EXPECT_FALSE(matcher->workspaces[0].second.matches("work/archive/plan.md"));
}

TEST(PatternMatcherTest, WorkspaceRulesCompileFirstAndAnyErrorFailsAll) {
  // The two bad patterns fail at different places, "**x" at 2 and "a***" at 3, so the position in
  // the message tells which list was compiled first.
  const std::vector<PatternRule> bad_workspace = {{.name = "w", .include = {"**x"}, .exclude = {}}};
  const std::vector<PatternRule> bad_tag = {{.name = "t", .include = {"*"}, .exclude = {"a***"}}};
  const std::vector<PatternRule> good = {{.name = "g", .include = {"*"}, .exclude = {}}};

  auto both_bad = WorkspaceTagMatcher::compile(bad_workspace, bad_tag);
  ASSERT_FALSE(both_bad);
  EXPECT_EQ(*both_bad.error().text(),
            "invalid glob pattern: Pattern syntax error near position 2: recursive wildcards must form a single path "
            "component");

  // Valid workspace rules don't yield a partial matcher: one bad exclude in a tag rule fails the
  // whole compile.
  auto tag_bad = WorkspaceTagMatcher::compile(good, bad_tag);
  ASSERT_FALSE(tag_bad);
  EXPECT_EQ(tag_bad.error().kind(), ErrorKind::Config);
  EXPECT_EQ(*tag_bad.error().text(),
            "invalid glob pattern: Pattern syntax error near position 3: wildcards are either regular `*` or "
            "recursive `**`");
}

// ---- matching cost and equivalence with plain backtracking -------------------------

TEST(PatternGlobTest, ManyWildcardsStayLinear) {
  // No "b" occurs in this text, so a backtracking matcher would try every way to spread the
  // pattern's letters over 20000 places before giving up. No time is measured; such a matcher
  // would show itself by not finishing in any practical time.
  const std::string as(20000, 'a');
  GlobPattern stars = compile_ok("*a*a*a*a*a*a*a*a*a*a*a*a*b");
  EXPECT_FALSE(stars.matches(fs::path(as)));
  EXPECT_TRUE(stars.matches(fs::path(as + "b")));

  std::string components;
  for (int i = 0; i < 5000; ++i) components += "a/";
  GlobPattern recursive = compile_ok("**/a/**/a/**/a/**/a/**/a/**/a/**/b");
  EXPECT_FALSE(recursive.matches(fs::path(components + "a")));
  EXPECT_TRUE(recursive.matches(fs::path(components + "b")));
}

// The matching rules stated directly: each wildcard tries every place it may
// stop, left to right. Exponential, so only for short inputs.
bool reference_match(std::span<const GlobToken> tokens, std::u32string_view text) {
  using K = GlobToken::Kind;
  // Text left over when the tokens run out is a mismatch, which is what anchors a pattern at its
  // end.
  if (tokens.empty()) return text.empty();
  const GlobToken& token = tokens.front();
  const auto rest = tokens.subspan(1);
  switch (token.kind) {
    case K::AnySequence:
      // The bound is inclusive: k = 0 is the empty run and k = text.size() takes everything that
      // is left.
      for (std::size_t k = 0; k <= text.size(); ++k) {
        if (reference_match(rest, text.substr(k))) return true;
      }
      return false;
    case K::RecursiveSequence:
      // A final "**" accepts whatever is left, including nothing.
      if (rest.empty()) return true;
      // First the case of zero components, where the token takes neither a name nor a slash.
      if (reference_match(rest, text)) return true;
      for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == U'/' && reference_match(rest, text.substr(k + 1))) return true;
      }
      return false;
    default:
      break;
  }
  // The remaining kinds each take exactly one character, so they can't match at the end of the
  // text.
  if (text.empty()) return false;
  const char32_t c = text.front();
  bool in_class = false;
  // Both ends of a range belong to it. A reversed range satisfies neither order of comparison, so
  // it adds nothing to the class.
  for (const GlobToken::Range& r : token.ranges) in_class = in_class || (r.first <= c && c <= r.last);
  // The last branch stands for the negated class; a new token kind without a case of its own would
  // land there too.
  const bool one = token.kind == K::Literal     ? c == token.literal
                   : token.kind == K::AnyChar   ? true
                   : token.kind == K::CharClass ? in_class
                                                : !in_class;
  return one && reference_match(rest, text.substr(1));
}

TEST(PatternGlobTest, AgreesWithPlainBacktracking) {
  // The fixed seed, together with plain remainders in place of library distributions, gives the
  // same patterns and paths on every run, so a reported mismatch can be repeated.
  std::mt19937 random(20240611);
  const std::vector<std::string> pieces = {"a", "b", "/", "?", "*", "**", "**/", "/**", "[ab]", "[!a]", "."};
  const std::string path_chars = "ab/.";
  for (int p = 0; p < 3000; ++p) {
    std::string text;
    // At most six pieces, and below at most eight path characters, keep the exponential reference
    // affordable over thousands of patterns.
    const int length = static_cast<int>(random() % 7);
    for (int i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
    auto pattern = GlobPattern::compile(text);
    // Pieces join at random into things like "a**" or "***", which don't compile; these are
    // skipped, since the error tables cover them.
    if (!pattern) continue;
    for (int q = 0; q < 40; ++q) {
      std::u32string path;
      const int path_length = static_cast<int>(random() % 9);
      for (int i = 0; i < path_length; ++i) path += static_cast<char32_t>(path_chars[random() % path_chars.size()]);
      // Both sides work from the same tokens and an already decoded path, so this compares
      // matching alone; mistakes in compiling or in UTF-8 decoding wouldn't show here.
      const bool expected = reference_match(pattern->tokens(), path);
      if (pattern->matches_text(path) != expected) {
        ADD_FAILURE() << "pattern \"" << text << "\" path \"" << std::string(path.begin(), path.end()) << "\" expected "
                      << expected;
        // Stops at the first mismatch, as one matcher bug would otherwise flood the output with
        // failures.
        return;
      }
    }
  }
}

}  // namespace
}  // namespace mw
