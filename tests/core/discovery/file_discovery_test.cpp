/*
 * Runs file discovery on real temporary trees and compares the files found, the counters, the
 * warnings and the log text with what each tree should give. Outside the construction tests, the
 * work goes through the two `discover` helpers: the path overload uses `FileDiscovery::for_path`,
 * which refuses a path that does not exist, while the config overload uses `create`, for tests
 * that change a setting or need a missing root. `found` reduces a result to sorted relative paths,
 * because the walk follows directory order, which is not fixed. Tests that write one tree per case
 * empty `root_` first, so nothing carries over.
 */
#include "core/discovery/file_discovery.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/core/discovery/tree_fixture.hpp"
#include "tests/support/log_capture.hpp"

namespace mw::discovery {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

// Log text and error messages hold other lines and run-specific paths around the part under test,
// so a substring is compared. An empty `part` is found in any text and would prove nothing.
bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class FileDiscoveryTest : public test::TreeTest {
 protected:
  // The root must exist before this is called, since `for_path` refuses a missing one; tests
  // therefore call `make` first. Without a filter, the extension, exclusion and size settings
  // alone decide.
  DiscoveryResult discover(const fs::path& root, const std::optional<DiscoveryFilter>& filter = std::nullopt) {
    auto discovery = FileDiscovery::for_path(root, {});
    // EXPECT does not leave the function, so the next line needs its own check and falls back to
    // an empty result. The `error()` call is evaluated only when the expectation fails.
    EXPECT_TRUE(discovery) << discovery.error();
    return discovery ? discovery->search(filter) : DiscoveryResult{};
  }

  // Taken by value: a test can pass the same config again after changing one field, as the
  // `max_results` test does with `two`.
  DiscoveryResult discover(DiscoveryConfig config) {
    auto discovery = FileDiscovery::create(std::move(config));
    EXPECT_TRUE(discovery) << discovery.error();
    return discovery ? discovery->discover_all() : DiscoveryResult{};
  }

  // The found paths relative to `root_`, sorted.
  Paths found(const DiscoveryResult& result) const {
    Paths out;
    // The relative path is computed from the text alone, without touching the disk, so a symbolic
    // link that was wrongly reported would show under its own name and not its target's.
    for (const DiscoveredFile& file : result.files) out.push_back(file.path.lexically_relative(root_).string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // Only a path: the directory appears with the first `make` below it or with `git init`. `dir_`
  // belongs to the base class and is therefore constructed before this initializer reads it.
  fs::path root_ = dir_ / "notes";
};

// ---- construction ----------------------------------------------------------

TEST_F(FileDiscoveryTest, ForPathDefaults) {
  // Later tests lean on these defaults without setting them: the 500 results, the 200 bytes of
  // preview, the 10485760 bytes of file size and the five exclusions. Changing one here means
  // revisiting the test that counts on it.
  const DiscoveryConfig config = DiscoveryConfig::for_path("/p", {});
  EXPECT_EQ(config.roots, std::vector<fs::path>{"/p"});
  EXPECT_EQ(config.exclude,
            (std::vector<std::string>{"node_modules/**", ".git/**", "target/**", ".next/**", "dist/**"}));
  EXPECT_EQ(config.extensions, (std::vector<std::string>{"md", "mdx"}));
  EXPECT_EQ(config.max_depth, std::nullopt);
  EXPECT_EQ(config.max_results, 500u);
  EXPECT_EQ(config.max_file_size, 10485760u);
  EXPECT_EQ(config.preview_length, 200u);
  EXPECT_TRUE(config.respect_gitignore);
  EXPECT_FALSE(config.include_hidden);
}

// Both refusals arrive as error values from the factory functions, before any search could run,
// and their display text is compared in full.
TEST_F(FileDiscoveryTest, ConstructionFailures) {
  DiscoveryConfig no_roots = DiscoveryConfig::for_path("/p", {});
  no_roots.roots.clear();
  auto refused = FileDiscovery::create(std::move(no_roots));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(), "config: discovery requires at least one search root");

  // The existence check belongs to `for_path`. `create` accepts a missing root, which then
  // surfaces during the walk as a warning; see WalkerErrorsBecomeWarnings.
  auto missing = FileDiscovery::for_path(dir_ / "missing", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "config: discovery path does not exist: " + (dir_ / "missing").string());
}

TEST_F(FileDiscoveryTest, ForPathOnASingleFile) {
  // These files lie directly in `dir_`, because the root of each search here is the file itself
  // and `root_` is not involved.
  make(dir_.path(), {"a.md", "a.txt"}, "Hello\n");
  const DiscoveryResult md = discover(dir_ / "a.md");
  ASSERT_EQ(md.files.size(), 1u);
  // The expected time comes from the file's own status, seconds and nanoseconds both, so the test
  // needs no clock and no tolerance. The expected size is the 6 bytes of "Hello\n", whose line
  // feed the preview keeps as well.
  struct stat status {};
  ASSERT_EQ(::stat((dir_ / "a.md").c_str(), &status), 0);
  EXPECT_EQ(md.files[0], (DiscoveredFile{
                             .path = dir_ / "a.md",
                             .preview = "Hello\n",
                             .modified = UtcTime(std::chrono::seconds(status.st_mtim.tv_sec) +
                                                 std::chrono::nanoseconds(status.st_mtim.tv_nsec)),
                             .size = 6,
                         }));
  EXPECT_EQ(md.stats.files_scanned, 1u);
  EXPECT_EQ(md.stats.files_found, 1u);
  EXPECT_EQ(md.stats.directories_scanned, 0u);

  // Naming a file directly does not get it past the extension rule: a.txt is scanned once and
  // found zero times.
  const DiscoveryResult txt = discover(dir_ / "a.txt");
  EXPECT_TRUE(txt.files.empty());
  EXPECT_EQ(txt.stats.files_scanned, 1u);
  EXPECT_EQ(txt.stats.files_found, 0u);
}

// ---- which files count -----------------------------------------------------

TEST_F(FileDiscoveryTest, ExtensionsIgnoringAsciiCaseAndNoneForALeadingDot) {
  // Seven files, two of them hidden, which leaves the five scanned. "a.md.bak" fails because only
  // the last extension counts.
  make(root_, {"notes.MD", "x.mdx", ".md", "README", "a.md.bak", ".notes.md", "b.Md"});
  const DiscoveryResult defaults = discover(root_);
  EXPECT_EQ(found(defaults), (Paths{"b.Md", "notes.MD", "x.mdx"}));
  EXPECT_EQ(defaults.stats.files_scanned, 5u);  // the hidden ones are not walked
  EXPECT_EQ(defaults.stats.directories_scanned, 1u);

  DiscoveryConfig hidden = DiscoveryConfig::for_path(root_, {});
  hidden.include_hidden = true;
  // Once hidden files are walked, ".notes.md" is found but ".md" is still left out: its only dot
  // is the leading one, so it has a name and no extension.
  EXPECT_EQ(found(discover(hidden)), (Paths{".notes.md", "b.Md", "notes.MD", "x.mdx"}));

  DiscoveryConfig any = DiscoveryConfig::for_path(root_, {});
  // An empty extension list means no restriction, not that nothing matches, so README and a.md.bak
  // come in too. The hidden files stay out, since `include_hidden` keeps its default.
  any.extensions.clear();
  EXPECT_EQ(found(discover(any)), (Paths{"README", "a.md.bak", "b.Md", "notes.MD", "x.mdx"}));
}

TEST_F(FileDiscoveryTest, SymbolicLinksAreSkippedAndCounted) {
  make(root_, {"a.md", "sub/b.md"});
  // One link has a wanted extension and one has none. Both are scanned, giving 4 with the two real
  // files, but only link.md gets as far as the link check, so there is one warning and one error.
  fs::create_symlink(root_ / "a.md", root_ / "link.md");
  fs::create_directory_symlink(root_ / "sub", root_ / "linked-dir");
  test::LogCapture log;
  const DiscoveryResult result = discover(root_);
  EXPECT_EQ(found(result), (Paths{"a.md", "sub/b.md"}));
  EXPECT_EQ(result.stats.warnings, std::vector<DiscoveryWarning>{SymlinkSkipped{.path = root_ / "link.md"}});
  EXPECT_EQ(result.stats.errors, 1u);
  EXPECT_EQ(result.stats.files_scanned, 4u);  // linked-dir is a non-directory entry without an extension
  EXPECT_TRUE(contains(log.text(), "warning Security check failed (likely symlink) error_type=security_error path=" +
                                       (root_ / "link.md").string() + " reason=security: path is a symbolic link: " +
                                       (root_ / "link.md").string() + "\n"));
}

TEST_F(FileDiscoveryTest, SizeLimitTakenFromMetadata) {
  constexpr std::uint64_t limit = 10485760;
  // One byte over the limit and exactly at it: 10485761 is skipped and 10485760 is accepted, so
  // the limit is inclusive.
  make(root_, {"big.md"}, std::string(limit + 1, 'a'));
  make(root_, {"exact.md"}, std::string(limit, 'a'));
  test::LogCapture log;
  const DiscoveryResult result = discover(root_);
  EXPECT_EQ(found(result), Paths{"exact.md"});
  const FileTooLarge expected{.path = root_ / "big.md", .size = limit + 1, .max_size = limit};
  EXPECT_EQ(result.stats.warnings, std::vector<DiscoveryWarning>{expected});
  EXPECT_EQ(result.stats.skipped_too_large, 1u);
  // An oversized file has a counter of its own and is not an error, although it leaves a warning
  // and a log line like the failures do.
  EXPECT_EQ(result.stats.errors, 0u);
  EXPECT_TRUE(contains(log.text(), "warning File exceeds size limit error_type=file_too_large path=" +
                                       (root_ / "big.md").string() + " size=10485761 max_size=10485760\n"));
}

TEST_F(FileDiscoveryTest, DefaultExclusionsAreAnchoredAtTheRoot) {
  // The default patterns contain a slash, which ties them to the root: node_modules/a.md goes,
  // while sub/node_modules/x.md stays. The .next directory is hidden as well, so it is not even
  // listed and is absent from the directory count below.
  make(root_, {"top.md", "node_modules/a.md", "node_modules/deep/b.md", "sub/node_modules/x.md", "dist/c.md",
               "target/d.md", ".next/e.md"});
  const DiscoveryResult result = discover(root_);
  EXPECT_EQ(found(result), (Paths{"sub/node_modules/x.md", "top.md"}));
  // The root, node_modules, dist, target, sub and sub/node_modules; below
  // the excluded directories nothing is listed.
  EXPECT_EQ(result.stats.directories_scanned, 6u);

  // In a working tree a .gitignore may still hide the nested one.
  git(dir_.path(), {"init", "-q", "notes"});
  // Without a slash before its end this rule matches a directory at any depth, unlike the default
  // exclusion, so it reaches sub/node_modules.
  make(root_, {".gitignore"}, "node_modules/\n");
  EXPECT_EQ(found(discover(root_)), Paths{"top.md"});
}

// A notebook kept inside this folder: its snapshots and notes are its own,
// never files to list or track here, whichever of its markers is there.
TEST_F(FileDiscoveryTest, AnotherNotebooksDataDirectoryIsNotWalked) {
  for (const char* marker : {"db.lock", "data.redb"}) {
    SCOPED_TRACE(marker);
    // Clears the previous marker. If db.lock were still there, the second round would pass even
    // when data.redb was not recognised.
    fs::remove_all(root_);
    make(root_, {"top.md", "inner/versions/0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b/1.md", "inner/notes/n.md",
                 std::string("inner/") + marker, "inner-notes/kept.md"});
    // The neighbour "inner-notes" holds no marker and only shares the start of its name, so it
    // must survive; leaving out directories by name prefix would lose it.
    EXPECT_EQ(found(discover(root_)), (Paths{"inner-notes/kept.md", "top.md"}));
  }
}

TEST_F(FileDiscoveryTest, MaxResultsEndsTheWalkAndLeavesLaterRootsUnwalked) {
  // 100 files more than the default limit of 500. Which 500 come back depends on directory order,
  // so the checks below look at counts and parent directories, never at single names.
  for (int i = 0; i < 600; ++i) make(root_, {"n" + std::to_string(i) + ".md"}, "x");
  const DiscoveryResult one = discover(root_);
  EXPECT_EQ(one.files.size(), 500u);
  EXPECT_EQ(one.stats.files_found, 500u);
  // Scanned equals found, which shows that the walk stops at the 500th result instead of going
  // through the other 100 files and dropping them.
  EXPECT_EQ(one.stats.files_scanned, 500u);

  // Placed beside the first root, not below it, so its file can only be reached by walking the
  // second root.
  make(dir_ / "second", {"s.md"});
  DiscoveryConfig two = DiscoveryConfig::for_path(root_, {});
  two.roots.push_back(dir_ / "second");
  const DiscoveryResult both = discover(two);
  EXPECT_EQ(both.files.size(), 500u);
  // Only the first root was opened; had the second been started and then abandoned, this would be
  // 2.
  EXPECT_EQ(both.stats.directories_scanned, 1u);
  EXPECT_TRUE(std::none_of(both.files.begin(), both.files.end(),
                           [&](const DiscoveredFile& file) { return file.path.parent_path() == dir_ / "second"; }));

  // Below the limit every root is walked.
  two.max_results = 601;
  // The first root gives 600 files, one short of the limit, so the second root is still walked and
  // its single file makes 601.
  EXPECT_EQ(discover(two).files.size(), 601u);
}

// ---- previews and metadata flags -------------------------------------------

std::string words(int count) {
  // Gives 5 * count - 1 bytes: four letters for each word and one space between neighbours.
  // words(40) is 199 bytes, which puts the next space at byte 200 of a longer text.
  std::string text;
  for (int i = 0; i < count; ++i) text += i == 0 ? "word" : " word";
  return text;
}

// `count` is in pieces, not bytes: a hundred euro signs of three bytes each make 300 bytes.
std::string repeated(std::string_view piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

TEST_F(FileDiscoveryTest, Previews) {
  struct Case {
    const char* name;
    std::string text;
    std::string preview;
  };
  // Lengths are in bytes. words(60) plus a space is 300 bytes, and the last space within the first
  // 200 follows word 40, so 199 bytes and the dots remain. For the euro signs byte 200 falls
  // inside the 67th character, so the cut moves back to 66 * 3 = 198. The dots are added only when
  // something was cut: exactly 200 bytes stay as they are.
  const Case cases[] = {
      {"front matter and heading dropped", "---\ntitle: T\n---\n\n# Title\nHello world", "Hello world"},
      {"a cut at the last space of 200 bytes", words(60) + " ", words(40) + "..."},
      {"no space to cut at", std::string(300, 'x'), std::string(200, 'x') + "..."},
      {"exactly the length", std::string(200, 'x'), std::string(200, 'x')},
      {"a heading without a line feed stays", "  # Only a heading", "# Only a heading"},
      {"one heading line at most", "# A\n\n# B\ntext", "# B\ntext"},
      {"Unicode white space is trimmed", "\u00a0\u2003\n text", "text"},
      {"a cut inside a character backs off to its start", repeated("\u20ac", 100), repeated("\u20ac", 66) + "..."},
      {"without front matter the whole text", "<!-- c -->\nBody", "<!-- c -->\nBody"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    make(root_, {"a.md"}, c.text);
    const DiscoveryResult result = discover(root_);
    ASSERT_EQ(result.files.size(), 1u);
    EXPECT_EQ(result.files[0].preview, c.preview);
  }
}

TEST_F(FileDiscoveryTest, MetadataFlags) {
  // One file and the flags its text and name should give. The last two fields have defaults, so a
  // case names them only when the file name or the note id matters.
  struct Case {
    const char* name;
    std::string text;
    bool has_frontmatter;
    bool has_frontmatter_metadata;
    bool has_comment_metadata;
    bool is_tracked;
    // The file's name; a conflict copy's carries its note's block as the
    // note's file did, and is no note.
    const char* file = "a.md";
    bool has_note_id = false;
  };
  // Shared by the cases and by the `note_id` check, so a case needs to say only whether an id is
  // expected, not which one.
  const std::string id = "018f2a6e-7b3c-7d4e-8f90-123456789abc";
  // Being tracked takes an enabled block and a name that is not a conflict copy's. A copy still
  // reports its metadata flag but neither tracking nor an id. "a.conflict.3.md" is a copy, whereas
  // "a.conflict.03.md" is a note because of the leading zero. An id without `enabled` is reported
  // yet not tracked, and `enabled` without an id is tracked with no id.
  const Case cases[] = {
      {"a title alone", "---\ntitle: T\n---\n\n# Title\nHello world", true, false, false, false},
      {"enabled with an id", "---\nmarblewick:\n  enabled: true\n  id: \"" + id + "\"\n---\nx", true, true, false,
       true, "a.md", true},
      {"a conflict copy enabled with its note's id", "---\nmarblewick:\n  enabled: true\n  id: \"" + id + "\"\n---\nx",
       true, true, false, false, "a.conflict.md"},
      {"a numbered conflict copy with its note's comment",
       "<!-- marblewick: {\"enabled\":true,\"id\":\"" + id + "\"} -->\nx", false, false, true, false,
       "a.conflict.3.md"},
      {"a note named like a copy without its number's form",
       "<!-- marblewick: {\"enabled\":true,\"id\":\"" + id + "\"} -->\nx", false, false, true, true,
       "a.conflict.03.md", true},
      {"workspaces alone", "---\nmarblewick:\n  workspaces: [Work]\n---\nx", true, true, false, false},
      {"an alias alone counts as empty", "---\nmarblewick:\n  alias: a\n  sync: false\n---\nx", true, false, false,
       false},
      {"a comment that is enabled", "<!-- marblewick: {\"enabled\":true} -->\nx", false, false, true, true},
      {"a comment with an id, not enabled", "<!-- marblewick: {\"enabled\":false,\"id\":\"" + id + "\"} -->\nx", false,
       false, true, false, "a.md", true},
      {"a comment with an alias alone", "<!-- marblewick: {\"alias\":\"a\"} -->\nx", false, false, false, false},
      {"a malformed comment", "<!-- marblewick: {\"id\": -->\nx", false, false, false, false},
      {"no metadata", "plain", false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_);
    make(root_, {c.file}, c.text);
    const DiscoveryResult result = discover(root_);
    ASSERT_EQ(result.files.size(), 1u);
    const DiscoveredFile& file = result.files[0];
    EXPECT_EQ(file.has_frontmatter, c.has_frontmatter);
    EXPECT_EQ(file.has_frontmatter_metadata, c.has_frontmatter_metadata);
    EXPECT_EQ(file.has_comment_metadata, c.has_comment_metadata);
    EXPECT_EQ(file.is_tracked, c.is_tracked);
    EXPECT_EQ(file.note_id, c.has_note_id ? std::optional<std::string>(id) : std::nullopt);
    // The tree holds exactly one file, so each total must equal that file's flag, as 0 or 1.
    EXPECT_EQ(result.stats.files_with_frontmatter, c.has_frontmatter ? 1u : 0u);
    EXPECT_EQ(result.stats.files_tracked, c.is_tracked ? 1u : 0u);
  }
}

// ---- per-file failures -----------------------------------------------------

TEST_F(FileDiscoveryTest, ManyFailuresKeepOneHundredWarningsAndCountThemAll) {
  struct Case {
    const char* name;
    bool needs_unprivileged;
    void (*spoil)(const fs::path&);
    // A pointer to member, so that one loop can read a different counter for each kind of failure.
    std::uint64_t DiscoveryStats::*counter;
    // The warning's text, or nothing for a warning of another kind.
    std::optional<std::string> (*text)(const DiscoveryWarning&);
    const char* message_part;
  };
  // Yields text only for the expected kind of warning, so the same function supplies the message
  // and proves the kind. It captures nothing, which is what lets it convert to the plain function
  // pointer in `Case`.
  const auto read_error = [](const DiscoveryWarning& w) -> std::optional<std::string> {
    if (const auto* e = std::get_if<ReadError>(&w)) return e->message;
    return std::nullopt;
  };
  const auto not_text = [](const DiscoveryWarning& w) -> std::optional<std::string> {
    if (const auto* e = std::get_if<NotText>(&w)) return e->reason;
    return std::nullopt;
  };
  // The byte 0xff can never occur in UTF-8, hence the failure at byte 0. The NUL case passes the
  // length 4 explicitly, because a string built from the literal alone would end before the NUL at
  // offset 3.
  const Case cases[] = {
      {"unreadable files", true, [](const fs::path& p) { fs::permissions(p, fs::perms::none); },
       &DiscoveryStats::errors, read_error, "index: failed to read file: file read failed: failed to open "},
      {"not UTF-8", false, [](const fs::path& p) { test::write_file(p, "\xff\xfe"); },
       &DiscoveryStats::skipped_not_text, not_text, "is not valid UTF-8 at byte 0"},
      {"a NUL", false, [](const fs::path& p) { test::write_file(p, std::string("# a\0", 4)); },
       &DiscoveryStats::skipped_not_text, not_text, "holds a NUL byte at offset 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_unprivileged && running_as_root()) continue;  // root reads every file
    fs::remove_all(root_);
    for (int i = 0; i < 150; ++i) {
      const std::string name = "n" + std::to_string(i) + ".md";
      make(root_, {name});
      c.spoil(root_ / name);
    }
    const DiscoveryResult result = discover(root_);
    EXPECT_TRUE(result.files.empty());
    EXPECT_EQ(result.stats.*c.counter, 150u);
    // Together with the line above this shows that the other counter stayed at zero, so no file
    // was counted under both.
    EXPECT_EQ(result.stats.errors + result.stats.skipped_not_text, 150u);
    // The warning list is capped at 100 while the counters go on to 150. This is an ASSERT because
    // the next line reads the first element.
    ASSERT_EQ(result.stats.warnings.size(), 100u);
    const std::optional<std::string> first = c.text(result.stats.warnings[0]);
    ASSERT_TRUE(first);
    EXPECT_TRUE(contains(*first, c.message_part)) << *first;
    EXPECT_TRUE(std::all_of(result.stats.warnings.begin(), result.stats.warnings.end(),
                            [&](const DiscoveryWarning& w) { return c.text(w).has_value(); }));
  }
}

TEST_F(FileDiscoveryTest, FailureClassesAndTheirLog) {
  make(root_, {"broken.md"}, "---\ntitle: never closed\n");
  // The pipe carries a wanted extension, so the name rule lets it through and the refusal has to
  // come from the file type.
  ASSERT_EQ(::mkfifo((root_ / "pipe.md").c_str(), 0600), 0);
  test::LogCapture log;
  const DiscoveryResult result = discover(root_);
  EXPECT_TRUE(result.files.empty());
  EXPECT_EQ(result.stats.errors, 2u);
  std::vector<DiscoveryWarning> warnings = result.stats.warnings;
  // The two files may be walked in either order. Sorting by the variant's index gives a fixed
  // order by kind of warning, which is enough because the two kinds differ.
  std::sort(warnings.begin(), warnings.end(), [](const auto& a, const auto& b) { return a.index() < b.index(); });
  // A FIFO is refused before it is opened, so the run cannot block on it.
  EXPECT_EQ(warnings,
            (std::vector<DiscoveryWarning>{
                ReadError{.path = root_ / "pipe.md",
                          .message = "index: failed to read file: not a regular file: " + (root_ / "pipe.md").string()},
                ParseError{.path = root_ / "broken.md", .message = "frontmatter: unclosed frontmatter block"},
            }));
  EXPECT_TRUE(contains(log.text(),
                       "warning Failed to process file error_type=file_error path=" + (root_ / "broken.md").string() +
                           " error=frontmatter: unclosed frontmatter block\n"));
}

TEST_F(FileDiscoveryTest, WalkerErrorsBecomeWarnings) {
  // Goes through `create`, since `for_path` would refuse the missing directory at once and the
  // walker would never see it.
  DiscoveryConfig config = DiscoveryConfig::for_path(dir_ / "gone", {});
  test::LogCapture log;
  const DiscoveryResult result = discover(config);
  const std::string message =
      "failed to read metadata of " + (dir_ / "gone").string() + ": No such file or directory (os error 2)";
  EXPECT_EQ(result.stats.warnings, std::vector<DiscoveryWarning>{WalkError{.message = message}});
  EXPECT_EQ(result.stats.errors, 1u);
  EXPECT_TRUE(contains(log.text(), "warning Error walking directory error_type=walk_error root=" +
                                       (dir_ / "gone").string() + " error=" + message + "\n"));
}

// ---- filters ---------------------------------------------------------------

TEST_F(FileDiscoveryTest, Filters) {
  // Three .md files and one .mdx, with one name outside ASCII and one file two directories down,
  // so each case separates at least one property of the matching.
  make(root_, {"README.md", "a/b/c.md", "Ärger.md", "notes.mdx"});
  struct Case {
    const char* name;
    DiscoveryFilter filter;
    Paths expected;
  };
  const Case cases[] = {
      {"a star crosses slashes", Glob{"*.md"}, {"a/b/c.md", "README.md", "Ärger.md"}},
      {"a glob takes the whole path", Glob{"c.md"}, {}},
      {"recursive components", Glob{"**/a/**/c.md"}, {"a/b/c.md"}},
      {"a pattern that does not compile", Glob{"["}, {}},
      {"names compared lower-cased", NameContains{"ReadMe"}, {"README.md"}},
      {"full Unicode lower-casing", NameContains{"ÄRG"}, {"Ärger.md"}},
      {"only the file name", NameContains{"b"}, {}},
      {"an empty text", NameContains{""}, {"README.md", "a/b/c.md", "notes.mdx", "Ärger.md"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DiscoveryResult result = discover(root_, c.filter);
    // The table may list its paths in any order; sorting a copy brings them into the byte order
    // that `found` uses, in which the non-ASCII name comes last.
    Paths expected = c.expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found(result), expected);
    // A filter narrows what is found, not what is scanned: all four files are counted even where
    // none matches.
    EXPECT_EQ(result.stats.files_scanned, 4u);
    EXPECT_EQ(result.stats.files_found, expected.size());
  }

  // A name that is not UTF-8 never matches a filter.
  make(root_, {"\xff.md"});
  // Even the empty text and the "*" glob, which accept each of the other four names, leave this
  // one out; only the search without a filter returns all five.
  EXPECT_EQ(found(discover(root_, NameContains{""})).size(), 4u);
  EXPECT_EQ(found(discover(root_, Glob{"*"})).size(), 4u);
  EXPECT_EQ(found(discover(root_)).size(), 5u);
}

}  // namespace
}  // namespace mw::discovery
