/*
 * Checks how settings become a WatcherConfig and which paths a PathFilter then lets through. The
 * first half feeds roots and tracked directories, with a project root and the user's paths, to
 * `from_marblewick_config` and compares the resulting list in order. The second half builds
 * filters from exclude patterns and extensions, some with roots to anchor the patterns and some
 * without. The larger sets of cases run as tables whose rows are named in the trace on failure.
 * The tests create no files, so paths such as /p serve only as text.
 */
#include "core/watcher/watcher_config.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scoped_env.hpp"

namespace mw::watcher {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

config::MarblewickConfig config_with(std::vector<std::string> roots, std::vector<std::string> tracked) {
  config::MarblewickConfig config;
  config.settings.roots = std::move(roots);
  config.settings.tracked_directories = std::move(tracked);
  return config;
}

TEST(WatcherConfigTest, RootsAreMadeAbsoluteThenUnlistedTrackedDirectoriesFollow) {
  struct Case {
    std::string name;
    std::vector<std::string> roots;
    std::vector<std::string> tracked;
    Paths expected;
  };
  // The configured roots keep their order and their duplicates. Only tracked directories are
  // compared with what is already listed, and a trailing slash makes no difference there. In the
  // last row "journal" becomes /p/journal, /q is already absolute, and the second "journal" is
  // dropped because the first was just added.
  const std::vector<Case> cases = {
      {"relative root joins the project root", {"notes"}, {}, {"/p/notes"}},
      {"a dot step is dropped", {"./", "./notes"}, {}, {"/p/", "/p/notes"}},
      {"absolute root stays", {"/elsewhere/notes"}, {}, {"/elsewhere/notes"}},
      {"equal roots are both kept", {"notes", "/p/notes"}, {}, {"/p/notes", "/p/notes"}},
      {"tracked directory equal to a root is watched once", {"notes"}, {"/p/notes/"}, {"/p/notes"}},
      {"equality is component by component", {"/p/a//b"}, {"a/b", "a/b/"}, {"/p/a//b"}},
      {"distinct tracked directories are appended in order",
       {"notes"},
       {"journal", "/q", "journal"},
       {"/p/notes", "/p/journal", "/q"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WatcherConfig::from_marblewick_config(config_with(c.roots, c.tracked), "/p", {}).roots, c.expected);
  }
}

TEST(WatcherConfigTest, AHomeRelativeRootIsExpanded) {
  // HOME points somewhere else on purpose: the expected path shows that the home directory comes
  // from the UserPaths argument and not from the environment. Both entries expand to the same
  // path, so the tracked one is dropped, which requires the expansion to come before the
  // comparison.
  test::ScopedEnv home("HOME", "/home/elsewhere");
  EXPECT_EQ(WatcherConfig::from_marblewick_config(config_with({"~/notes"}, {"~/notes"}), "/p",
                                                  platform::UserPaths::at_home("/home/someone"))
                .roots,
            Paths{"/home/someone/notes"});
}

TEST(WatcherConfigTest, TheOtherSettingsAreCopied) {
  config::MarblewickConfig config;
  config.settings.exclude = {"*.tmp.md"};
  config.settings.extensions = {"md"};
  config.settings.explicit_only = true;
  const WatcherConfig watcher = WatcherConfig::from_marblewick_config(config, "/p", {});
  EXPECT_EQ(watcher.exclude, std::vector<std::string>{"*.tmp.md"});
  EXPECT_EQ(watcher.extensions, std::vector<std::string>{"md"});
  EXPECT_TRUE(watcher.explicit_only);
  // The configuration above sets no debounce, so this is the default.
  EXPECT_EQ(watcher.debounce_ms, 500u);
  // With no roots configured the list stays empty; the project root is not put in as a substitute.
  EXPECT_TRUE(watcher.roots.empty());
}

struct FilterCase {
  std::string name;
  std::vector<std::string> exclude;
  std::vector<std::string> extensions;
  fs::path path;
  bool included;
};

TEST(PathFilterTest, ShouldInclude) {
  const std::vector<std::string> defaults = config::toml_config::default_extensions();
  const std::vector<FilterCase> cases = {
      {"upper-case extension", {}, defaults, "/p/Notes.MD", true},
      {"mdx", {}, defaults, "/p/ideas.mdx", true},
      {"other extension", {}, defaults, "/p/notes.txt", false},
      {"no extension", {}, defaults, "/p/README", false},
      {"a leading dot is no extension", {}, defaults, "/p/.md", false},
      {"a name after a leading dot has one", {}, defaults, "/p/.hidden.md", true},
      {"parent step has no name", {}, defaults, "/p/a.md/..", false},
      {"invalid UTF-8 extension", {}, {"m\xFF"}, "/p/a.m\xFF", false},
      {"empty extension list passes every name", {}, {}, "/p/README", true},
      {"configuration file passes everything", {"*.toml"}, defaults, "/p/marblewick.toml", true},
      {"configuration name is case-sensitive", {}, defaults, "/p/Marblewick.toml", false},
      {"capitalised configuration name meets the excludes", {"*.toml"}, {"toml"}, "/p/Marblewick.toml", false},
      {"star pattern excludes in any directory", {"*.tmp.md"}, defaults, "/p/deep/er/x.tmp.md", false},
      {"without roots a directory pattern meets an absolute text", {"drafts/*"}, defaults, "/p/drafts/a.md", true},
      {"double star reaches every depth", {"**/drafts/*"}, defaults, "/p/drafts/sub/a.md", false},
      {"invalid pattern is ignored, valid ones apply", {"[oops", "*.tmp.md"}, defaults, "/p/x.tmp.md", false},
      {"invalid pattern excludes nothing", {"[oops"}, {}, "/p/[oops", true},
      {"matching is case-sensitive", {"*.TMP.md"}, defaults, "/p/x.tmp.md", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PathFilter(c.exclude, c.extensions).should_include(c.path), c.included) << c.path;
  }
}

TEST(PathFilterTest, PatternsAreAnchoredAtEachRoot) {
  // "./" joined to the project root, as a created configuration has it.
  const PathFilter filter({"node_modules/**", "drafts/*"}, {"md"}, {"/p/./", "/p/docs"});
  struct Case {
    fs::path path;
    bool included;
  };
  // A pattern is tried below every root that holds the path. /p/docs/node_modules/x.md is
  // docs/node_modules/x.md below the first root, which does not match, but node_modules/x.md below
  // the second, which does, so it is excluded. A path under neither root, such as the one in /q,
  // is not touched by these patterns.
  const std::vector<Case> cases = {
      {"/p/node_modules/pkg/x.md", false},
      {"/p/sub/node_modules/x.md", true},
      {"/p/docs/node_modules/x.md", false},
      {"/p/drafts/deep/a.md", false},
      {"/p/notes/drafts.md", true},
      {"/q/node_modules/x.md", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    EXPECT_EQ(filter.should_include(c.path), c.included);
  }
  // A folder of the pattern is left out whole; a file so named is not.
  EXPECT_TRUE(filter.is_excluded_directory("/p/node_modules"));
  EXPECT_FALSE(filter.is_excluded("/p/node_modules"));
  EXPECT_FALSE(filter.is_excluded_directory("/p/sub"));
  // A root is not excluded by its own patterns; otherwise nothing under it would be reached.
  EXPECT_FALSE(filter.is_excluded_directory("/p"));
}

TEST(PathFilterTest, ExtensionsAreLowerCasedOnce) {
  const PathFilter filter({}, {"MD", "Txt"});
  // The list is folded when the filter is built, and the extension of a path is folded when it is
  // tested, so "Txt" and "a.TXT" meet as "txt".
  EXPECT_EQ(filter.extensions(), (std::vector<std::string>{"md", "txt"}));
  EXPECT_TRUE(filter.should_include("/p/a.TXT"));
}

TEST(PathFilterTest, IsExcludedTriesTheWholeTextThenTheName) {
  struct Case {
    std::string pattern;
    fs::path path;
    bool excluded;
  };
  // "a/b.md" fails because it equals neither the whole text "/p/a/b.md" nor the name "b.md"; a
  // match on the tail of a path is not enough.
  const std::vector<Case> cases = {
      {"/p/*", "/p/a/b.md", true},  // the star crosses separators
      {"b.md", "/p/a/b.md", true},  // the name alone
      {"a/b.md", "/p/a/b.md", false}, {"/p/a", "/p/a", true},
      {"?.md", "/p/\xFF.md", true},  // an invalid byte is one character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern + " " + c.path.string());
    const PathFilter filter({c.pattern}, {});
    EXPECT_EQ(filter.is_excluded(c.path), c.excluded);
  }
}

}  // namespace
}  // namespace mw::watcher
