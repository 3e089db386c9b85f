/*
 * Runs the directory walker on real trees and compares the entries it reports. `walk_order` turns
 * the callback's entries into marked relative paths in the order they arrive, and `listing` sorts
 * them for tests where order is no concern. Trees come from the fixture's `make` and from the real
 * git, so repository layout and configuration are git's own. Ignore files and .git are hidden
 * entries, which is why they are missing from the expected lists unless hidden entries are asked
 * for or reading one failed.
 */
#include "core/discovery/walker.hpp"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/core/discovery/tree_fixture.hpp"
#include "tests/support/special_files.hpp"

namespace mw::discovery {
namespace {

namespace fs = std::filesystem;
using Listing = std::vector<std::string>;

// Every entry as "d path" (directory), "f path" (anything else) or
// "! path" (error), the path relative to the root ("." for the root), in
// walk order.
Listing walk_order(const fs::path& root, const WalkOptions& options = {}) {
  // The root relative to itself is ".", so a complete walk starts with "d .". The callback always
  // asks to continue; a test of stopping has to call `walk` itself.
  Listing out;
  walk(root, options, [&](const WalkEntry& entry) {
    const char* mark = entry.kind == WalkEntry::Kind::Directory ? "d "
                       : entry.kind == WalkEntry::Kind::Other   ? "f "
                                                                : "! ";
    out.push_back(mark + entry.path.lexically_relative(root).string());
    return WalkStep::Continue;
  });
  return out;
}

// Sorting is by byte, which groups the marks: errors "!" first, then "d", then "f". Expected lists
// have to be written in that order.
Listing listing(const fs::path& root, const WalkOptions& options = {}) {
  Listing out = walk_order(root, options);
  std::sort(out.begin(), out.end());
  return out;
}

class WalkerTest : public test::TreeTest {
 protected:
  // Options whose user directories are the home the fixture gives git, with
  // XDG_CONFIG_HOME at `xdg` (none: unset).
  WalkOptions user_files(std::optional<fs::path> xdg) const {
    // `xdg` is the directory that holds git/ignore, not the file. The home is the one HOME names
    // in the fixture, so what `git config --global` writes is what the walker reads.
    return {.paths = {.home = dir_ / "home", .config_dir = std::nullopt, .xdg_config_home = std::move(xdg)}};
  }

  // Not created here: `make` or `git init` brings it into being. `dir_` itself stays outside the
  // tree, free for user files and link targets that must not be listed.
  fs::path root_ = dir_ / "root";
};

// ---- ignore rules against real trees ---------------------------------------

struct RuleTreeCase {
  const char* name;
  // Created one by one with the fixture's default content, since only the names matter; missing
  // parent directories come with them.
  std::vector<std::string> entries;
  std::vector<std::pair<std::string, std::string>> ignore_files;  // path, content
  // Goes to `WalkOptions::exclude`, so these rules belong to the walk's root and not to a file in
  // the tree.
  std::vector<std::string> exclude;
  Listing expected;
};

const RuleTreeCase rule_tree_cases[] = {
    {"negation re-includes",
     {"a.md", "keep.md", "b.txt"},
     {{".ignore", "*.md\n!keep.md\n"}},
     {},
     {"d .", "f b.txt", "f keep.md"}},
    {"a rule with a slash is anchored, one without matches at any depth",
     {"a.md", "docs/a.md", "x/docs/a.md", "b.md", "x/b.md"},
     {{".ignore", "docs/a.md\nb.md\n"}},
     {},
     {"d .", "d docs", "d x", "d x/docs", "f a.md", "f x/docs/a.md"}},
    {"a nested ignore file is anchored at its own directory",
     {"c.md", "sub/c.md", "sub/deeper/c.md"},
     {{"sub/.ignore", "/c.md\n"}},
     {},
     {"d .", "d sub", "d sub/deeper", "f c.md", "f sub/deeper/c.md"}},
    {"a trailing slash matches directories only, and prunes them",
     {"build/x.md", "sub/build"},
     {{".ignore", "build/\n"}},
     {},
     {"d .", "d sub", "f sub/build"}},
    {"the nearest ignore file decides",
     {"a.md", "sub/b.md"},
     {{".ignore", "*.md\n"}, {"sub/.ignore", "!*.md\n"}},
     {},
     {"d .", "d sub", "f sub/b.md"}},
    {"dir/** skips what is below dir but lists dir",
     {"dir/a.md", "dir/sub/b.md", "other/dir/c.md"},
     {},
     {"dir/**"},
     {"d .", "d dir", "d other", "d other/dir", "f other/dir/c.md"}},
    {"a single star does not cross a slash",
     {"docs/a.md", "docs/sub/b.md"},
     {},
     {"docs/*.md"},
     {"d .", "d docs", "d docs/sub", "f docs/sub/b.md"}},
    {"exclude patterns are anchored at the root, a leading ./ dropped",
     {"top.md", "sub/top.md", "sub/x.bak"},
     {},
     {"./top.md", "*.bak", "["},
     {"d .", "d sub", "f sub/top.md"}},
    {"exclude patterns come before every ignore file",
     {"a.md", "b.md"},
     {{".ignore", "!a.md\n"}},
     {"a.md"},
     {"d .", "f b.md"}},
};

TEST_F(WalkerTest, IgnoreFilesAndExcludePatterns) {
  for (const RuleTreeCase& c : rule_tree_cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = dir_ / "case";
    // All cases share one directory, so an ignore file left from the last case would change the
    // next.
    fs::remove_all(root);
    fs::create_directories(root);
    for (const std::string& entry : c.entries) make(root, {entry});
    for (const auto& [path, content] : c.ignore_files) make(root, {path}, content);
    EXPECT_EQ(listing(root, {.exclude = c.exclude}), c.expected);
  }
}

// ---- git's rules -----------------------------------------------------------

TEST_F(WalkerTest, NestedGitignoreFilesInAWorkingTree) {
  git(dir_.path(), {"init", "-q", "root"});
  make(root_, {"a.log", "a.tmp", "sub/x.log", "sub/keep.log", "sub/a.tmp"});
  make(root_, {".gitignore"}, "*.log\n");
  make(root_, {"sub/.gitignore"}, "!keep.log\n*.tmp\n");
  // The outer "*.log" also covers sub/, where the nearer file takes keep.log back but not x.log.
  // "*.tmp" stands in the nested file, so it hides sub/a.tmp and leaves a.tmp at the top.
  EXPECT_EQ(listing(root_), (Listing{"d .", "d sub", "f a.tmp", "f sub/keep.log"}));
}

TEST_F(WalkerTest, GitignoreOnlyInsideAWorkingTreeAndWhenRespected) {
  struct Case {
    const char* name;
    bool repository;
    bool respect_gitignore;
    Listing expected;
  };
  // b.md is missing from each expected list because .ignore hides it every time; only a.md depends
  // on the repository and the setting.
  const Case cases[] = {
      {"outside a working tree", false, true, {"d .", "f a.md"}},
      {"inside, respected", true, true, {"d ."}},
      {"inside, not respected", true, false, {"d .", "f a.md"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = dir_ / (std::string("case-") + (c.repository ? "git" : "plain"));
    // Two cases use "case-git", so the second must not start from the first one's repository.
    fs::remove_all(root);
    if (c.repository) {
      git(dir_.path(), {"init", "-q", root.filename().string()});
    } else {
      fs::create_directories(root);
    }
    make(root, {"a.md", "b.md"});
    make(root, {".gitignore"}, "a.md\n");
    // .ignore applies everywhere, whatever the git setting.
    make(root, {".ignore"}, "b.md\n");
    EXPECT_EQ(listing(root, {.respect_gitignore = c.respect_gitignore}), c.expected);
  }
}

TEST_F(WalkerTest, IgnoreFilesOutrankGitignoreFiles) {
  git(dir_.path(), {"init", "-q", "root"});
  make(root_, {"a.md", "b.md"});
  make(root_, {".gitignore"}, "*.md\n");
  make(root_, {".ignore"}, "!a.md\n");
  // Both files lie in the same directory, so nearness cannot decide; the negation wins because
  // .ignore ranks above .gitignore.
  EXPECT_EQ(listing(root_), (Listing{"d .", "f a.md"}));
}

TEST_F(WalkerTest, RepositoryInfoExclude) {
  git(dir_.path(), {"init", "-q", "root"});
  make(root_, {"secret.md", "sub/secret.md", "public.md"});
  make(root_, {".git/info/exclude"}, "secret.md\n");
  // The rule has no slash and is based at the top of the working tree, so it hides the copy in
  // sub/ as well. The directory itself is still listed, though nothing in it is left.
  EXPECT_EQ(listing(root_), (Listing{"d .", "d sub", "f public.md"}));
}

TEST_F(WalkerTest, RepositoryExcludeFilesCanBeLeftOut) {
  git(dir_.path(), {"init", "-q", "root"});
  // One note for each source of rules, named after it, plus one that no rule touches; the listing
  // then tells which sources were read.
  make(root_, {"secret.md", "global.md", "ignored.md", "public.md"});
  make(root_, {".git/info/exclude"}, "secret.md\n");
  make(root_, {".gitignore"}, "ignored.md\n");
  make(dir_.path(), {"xdg/git/ignore"}, "global.md\n");
  WalkOptions options = user_files(dir_ / "xdg");
  EXPECT_EQ(listing(root_, options), (Listing{"d .", "f public.md"}));
  // The .gitignore files still apply.
  options.use_repository_excludes = false;
  // Turning the option off drops two sources at once, .git/info/exclude and the user's global
  // file. ignored.md stays hidden through .gitignore.
  EXPECT_EQ(listing(root_, options), (Listing{"d .", "f global.md", "f public.md", "f secret.md"}));
}

TEST_F(WalkerTest, GlobalExcludesFileFromGitConfigurationOrItsDefault) {
  git(dir_.path(), {"init", "-q", "root"});
  // Each of the four excludes files below hides a different note. Exactly one of them may apply at
  // a time, so the single note missing from a listing names the file that was used.
  make(root_, {"global.md", "tilde.md", "xdg.md", "home-default.md", "kept.md"});
  make(dir_.path(), {"global-ignore"}, "global.md\n");
  make(dir_.path(), {"home/my-ignore"}, "tilde.md\n");
  make(dir_.path(), {"xdg/git/ignore"}, "xdg.md\n");
  make(dir_.path(), {"home/.config/git/ignore"}, "home-default.md\n");
  const WalkOptions with_xdg = user_files(dir_ / "xdg");

  // Unset: $XDG_CONFIG_HOME/git/ignore.
  EXPECT_EQ(listing(root_, with_xdg), (Listing{"d .", "f global.md", "f home-default.md", "f kept.md", "f tilde.md"}));

  // A configured file replaces the default one.
  git(root_, {"config", "--global", "core.excludesFile", (dir_ / "global-ignore").string()});
  // xdg.md is back in the list, so the default file is replaced and not merged with the configured
  // one.
  EXPECT_EQ(listing(root_, with_xdg), (Listing{"d .", "f home-default.md", "f kept.md", "f tilde.md", "f xdg.md"}));

  // "~/" is the home; the repository's own configuration outranks the user's.
  git(root_, {"config", "core.excludesFile", "~/my-ignore"});
  // global.md returns although the user's setting still points at its file: one value is chosen,
  // and the repository's own comes first.
  EXPECT_EQ(listing(root_, with_xdg), (Listing{"d .", "f global.md", "f home-default.md", "f kept.md", "f xdg.md"}));

  // Unset and without XDG_CONFIG_HOME: ~/.config/git/ignore.
  git(root_, {"config", "--unset", "core.excludesFile"});
  // Both values have to go. With only the repository's removed, the user's setting would take over
  // again and the default would stay untested.
  git(root_, {"config", "--global", "--unset", "core.excludesFile"});
  EXPECT_EQ(listing(root_, user_files(std::nullopt)),
            (Listing{"d .", "f global.md", "f kept.md", "f tilde.md", "f xdg.md"}));
}

// The home of the paths value decides where git's user files are, whatever
// HOME and XDG_CONFIG_HOME say, and without a home none is read.
TEST_F(WalkerTest, TheUserFilesAreThoseOfThePathsGiven) {
  git(dir_.path(), {"init", "-q", "root"});
  make(root_, {"global.md", "kept.md"});
  make(dir_.path(), {"given/.config/git/ignore"}, "global.md\n");
  make(dir_.path(), {"home/.config/git/ignore"}, "kept.md\n");
  // This home differs from the one in the environment, and each has an excludes file for another
  // note. Hiding kept.md instead of global.md would mean that HOME or XDG_CONFIG_HOME had been
  // consulted.
  const WalkOptions given{
      .paths = {.home = dir_ / "given", .config_dir = std::nullopt, .xdg_config_home = std::nullopt}};
  EXPECT_EQ(listing(root_, given), (Listing{"d .", "f kept.md"}));
  // The default options carry no home, so neither user file is read and both notes are listed.
  EXPECT_EQ(listing(root_), (Listing{"d .", "f global.md", "f kept.md"}));
}

// FIFOs in place of the ignore files, the repository's exclude file and
// configuration, and the user's global excludes file are never waited on:
// the walk lists the notes and names the ignore files it could not read.
TEST_F(WalkerTest, FifosInPlaceOfIgnoreAndGitFilesDoNotStallTheWalk) {
  git(dir_.path(), {"init", "-q", "root"});
  make(root_, {"note.md", "sub/deeper.md"});
  const fs::path global = dir_ / "global-ignore";
  // git writes the user's configuration into this directory, and no `make` call has created it
  // yet.
  fs::create_directories(dir_ / "home");
  // Has to run before the loop below: git reads the repository's configuration too and would
  // itself wait on the FIFO put in its place.
  git(root_, {"config", "--global", "core.excludesFile", global.string()});
  const std::vector<fs::path> fifos = {root_ / ".gitignore",        root_ / "sub" / ".ignore",
                                       root_ / ".git/info/exclude", root_ / ".git/config", global};
  fs::create_directories(root_ / ".git/info");
  for (const fs::path& fifo : fifos) {
    // A FIFO cannot be created over an existing name, and `git init` has already written
    // .git/config. Removing a path that is not there is no error.
    fs::remove(fifo);
    test::make_fifo(fifo);
  }
  Listing listed;
  const WalkOptions options = user_files(dir_ / "home/.config");
  ASSERT_TRUE(test::returns_before_deadline(fifos, [&] { listed = listing(root_, options); }));
  // Only the two ignore files inside the walked tree are reported. The exclude file, the
  // configuration and the global file are passed over without an entry, and no rule from any of
  // the five takes effect.
  EXPECT_EQ(listed, (Listing{"! .gitignore", "! sub/.ignore", "d .", "d sub", "f note.md", "f sub/deeper.md"}));
}

TEST_F(WalkerTest, RulesOfTheRootsAncestors) {
  // outer/ holds a plain directory above the repository repo/.
  const fs::path outer = dir_ / "outer";
  // Made by hand and not by git, so that the repository starts one level further down.
  fs::create_directories(outer);
  git(outer, {"init", "-q", "repo"});
  const fs::path repo = outer / "repo";
  make(repo, {"sub/skip.md", "sub/far.md", "sub/above.md", "sub/kept.md"});
  make(repo, {".gitignore"}, "sub/skip.md\n");
  make(outer, {".ignore"}, "far.md\n");
  // Above the working tree a .gitignore is no git rule.
  make(outer, {".gitignore"}, "above.md\n");
  // The walk starts below both rule files. skip.md goes by a rule anchored at repo/, which must
  // therefore be matched as "sub/skip.md", and far.md by the .ignore outside the repository, as
  // .ignore is not bound to a working tree. above.md stays, for that .gitignore is out of reach.
  EXPECT_EQ(listing(repo / "sub"), (Listing{"d .", "f above.md", "f kept.md"}));
}

TEST_F(WalkerTest, ANestedRepositoryHasRulesOfItsOwn) {
  git(dir_.path(), {"init", "-q", "root"});
  make(root_, {"a.md", "plain/b.md"});
  make(root_, {".gitignore"}, "*.md\n");
  git(root_, {"init", "-q", "inner"});
  make(root_ / "inner", {"c.md", "c.tmp"});
  make(root_ / "inner", {".gitignore"}, "*.tmp\n");
  // The outer "*.md" hides a.md and plain/b.md but stops at inner/, which is a repository itself;
  // there only "*.tmp" applies, so c.md is listed and c.tmp is not.
  EXPECT_EQ(listing(root_), (Listing{"d .", "d inner", "d plain", "f inner/c.md"}));
}

TEST_F(WalkerTest, ARootWrittenWithATrailingSlashOrDot) {
  git(dir_.path(), {"init", "-q", "repo"});
  make(dir_ / "repo", {"sub/a.md", "sub/b.md", "sub/c.md", "sub/d.md"});
  make(dir_ / "repo", {".gitignore"}, "sub/a.md\n");
  make(dir_ / "repo/sub", {".gitignore"}, "/b.md\n");
  make(dir_ / "repo/sub", {".ignore"}, "c.md\n");
  // a.md, b.md and c.md are hidden by three sources: a parent's anchored rule, an anchored rule in
  // the root itself, and .ignore. Each spelling has to lead to the same base for all of them, or
  // one of the three would reappear.
  for (const char* spelling : {"repo/sub", "repo/sub/", "repo/sub/.", "repo/./sub/"}) {
    EXPECT_EQ(listing(dir_ / spelling), (Listing{"d .", "f d.md"})) << spelling;
  }
}

// ---- hidden entries, depth, links, order, errors ---------------------------

TEST_F(WalkerTest, HiddenEntriesAreSkippedUnlessIncluded) {
  make(root_, {".hidden.md", ".dir/x.md", "shown.md"});
  // A hidden directory is not entered, so .dir/x.md is missing although its own name has no
  // leading dot.
  EXPECT_EQ(listing(root_), (Listing{"d .", "f shown.md"}));
  EXPECT_EQ(listing(root_, {.include_hidden = true}),
            (Listing{"d .", "d .dir", "f .dir/x.md", "f .hidden.md", "f shown.md"}));

  // A hidden root is still walked.
  make(dir_ / ".notes", {"n.md"});
  EXPECT_EQ(listing(dir_ / ".notes"), (Listing{"d .", "f n.md"}));
}

TEST_F(WalkerTest, MaxDepth) {
  make(root_, {"a.md", "sub/b.md", "sub/deeper/c.md"});
  struct Case {
    std::optional<std::size_t> max_depth;
    Listing expected;
  };
  // The root has depth 0. A directory at the limit is listed but not opened: with 1, "d sub"
  // appears without sub/b.md.
  const Case cases[] = {
      {0, {"d ."}},
      {1, {"d .", "d sub", "f a.md"}},
      {2, {"d .", "d sub", "d sub/deeper", "f a.md", "f sub/b.md"}},
      {std::nullopt, {"d .", "d sub", "d sub/deeper", "f a.md", "f sub/b.md", "f sub/deeper/c.md"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(listing(root_, {.max_depth = c.max_depth}), c.expected)
        << "max_depth " << (c.max_depth ? std::to_string(*c.max_depth) : "none");
  }
}

TEST_F(WalkerTest, SymbolicLinksAreEntriesNeverFollowed) {
  make(root_, {"a.md", "sub/b.md"});
  // This link points back to the root, so a walker that followed links would go round in circles.
  // Targets are relative to the directory of the link, hence "../a.md" below.
  fs::create_directory_symlink("..", root_ / "sub/loop");
  fs::create_symlink("../a.md", root_ / "sub/link.md");
  fs::create_symlink("missing", root_ / "sub/dangling");
  // The dangling link is an ordinary entry and no error, since it is the link that is examined and
  // not its target.
  EXPECT_EQ(listing(root_),
            (Listing{"d .", "d sub", "f a.md", "f sub/b.md", "f sub/dangling", "f sub/link.md", "f sub/loop"}));

  // A root that is a link is one entry as well.
  fs::create_directory_symlink(root_, dir_ / "root-link");
  // The root gets no exception: the directory behind the link is not opened, and the link is
  // reported as something other than a directory.
  EXPECT_EQ(listing(dir_ / "root-link"), (Listing{"f ."}));
}

TEST_F(WalkerTest, DepthFirstInTheFileSystemsOwnOrder) {
  for (int i = 0; i < 20; ++i) make(root_, {"n" + std::to_string(i) + ".md"});
  make(root_, {"sub/x.md", "sub/y.md"});
  // Built from `readdir` directly, on the premise that a directory nobody changes is read in the
  // same order twice. Any sorting inside the walker would then show as a difference.
  Listing expected = {"d ."};
  DIR* dir = ::opendir(root_.c_str());
  ASSERT_NE(dir, nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (name != "sub") {
      expected.push_back("f " + name);
      continue;
    }
    // A directory's entries follow it at once.
    expected.push_back("d sub");
    Listing below;
    DIR* sub = ::opendir((root_ / "sub").c_str());
    ASSERT_NE(sub, nullptr);
    while (const dirent* inner = ::readdir(sub)) {
      // Drops "." and ".." here; no other name in sub/ starts with a dot.
      if (inner->d_name[0] != '.') below.push_back(std::string("f sub/") + inner->d_name);
    }
    ::closedir(sub);
    expected.insert(expected.end(), below.begin(), below.end());
  }
  ::closedir(dir);
  // Needs `walk_order`, because `listing` would sort away the very thing under test.
  EXPECT_EQ(walk_order(root_), expected);
}

TEST_F(WalkerTest, AMissingRootIsOneError) {
  std::vector<WalkEntry> entries;
  walk(dir_ / "missing", {}, [&](const WalkEntry& entry) {
    entries.push_back(entry);
    return WalkStep::Continue;
  });
  // The failure reaches the callback as an entry like any other, so the caller needs no separate
  // error path. The ASSERT guards the element access that follows.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, WalkEntry::Kind::Error);
  EXPECT_EQ(entries[0].error,
            "failed to read metadata of " + (dir_ / "missing").string() + ": No such file or directory (os error 2)");
}

TEST_F(WalkerTest, AnUnreadableDirectoryIsAnErrorAndTheWalkGoesOn) {
  // Permission bits do not keep root out, so the directory would simply be listed and the expected
  // error would not occur.
  if (running_as_root()) GTEST_SKIP() << "root reads every directory";
  make(root_, {"locked/a.md", "open/b.md"});
  fs::permissions(root_ / "locked", fs::perms::none);
  const Listing got = listing(root_);
  // Given back before the comparison, so that the tree can be deleted whatever the result; a.md
  // cannot be removed while its directory is closed.
  fs::permissions(root_ / "locked", fs::perms::owner_all);
  // The directory appears twice: once as an entry, since its parent could be read, and once as an
  // error, when opening it failed. open/ is walked regardless.
  EXPECT_EQ(got, (Listing{"! locked", "d .", "d locked", "d open", "f open/b.md"}));
}

TEST_F(WalkerTest, StopEndsTheWalk) {
  make(root_, {"a.md", "b.md", "c.md"});
  int seen = 0;
  // There are four entries, the root and three files. If Stop were ignored, the callback would go
  // on answering Continue and `seen` would end at 4.
  walk(root_, {}, [&](const WalkEntry&) { return ++seen == 2 ? WalkStep::Stop : WalkStep::Continue; });
  EXPECT_EQ(seen, 2);
}

}  // namespace
}  // namespace mw::discovery
