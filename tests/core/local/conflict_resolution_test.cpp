// Conflict resolution: authorization, the resolved text of each resolution,
// line-ending normalisation, the three-way merge and the folder clean-up.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "core/local/db.hpp"
#include "core/local/store/conflict_resolution.hpp"
#include "core/merge/auto_merge.hpp"
#include "core/merge/three_way_merge.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::local {
namespace {

namespace fs = std::filesystem;

// Matched against whole captured log lines, level word included, so a change to the wording or to
// the "warning " prefix shows up as a count of zero.
constexpr std::string_view missing_metadata_warning =
    "warning conflict resolution: local version has no frontmatter or HTML comment metadata; resolved content will "
    "lack tracking UUID";
// Compared whole with display(): the prefix stands twice in this text and once in
// no_ancestor_display. Both failures have the same error kind, so this text is what tells an
// overlap from a missing ancestor.
constexpr std::string_view overlap_display = "auto-merge failed: auto-merge failed: overlapping changes require manual resolution";
constexpr std::string_view no_ancestor_display = "auto-merge failed: cannot auto-merge: no common ancestor";

// The id is the same for every title, so two headers differ in their title line alone. The closing
// fence ends in a line feed, and a body can be appended directly.
std::string front_matter(std::string_view title) {
  return "---\nmarblewick:\n  enabled: true\n  id: 0190c0de-0000-7000-8000-000000000001\ntitle: " + std::string(title) +
         "\n---\n";
}

// Ends without a line feed, unlike front_matter: callers add one before the body.
std::string comment(std::string_view alias) {
  return "<!-- marblewick: {\"enabled\":true,\"id\":\"0190c0de-0000-7000-8000-000000000002\",\"sync\":true,\"alias\":\"" +
         std::string(alias) + "\"} -->";
}

// Sets no device ids; the authorization test fills them in itself.
ConflictInfo conflict_of(std::string base, std::string local, std::string remote) {
  ConflictInfo conflict;
  conflict.id = "0190c0de-0000-7000-8000-00000000000c";
  conflict.note_id = "0190c0de-0000-7000-8000-00000000000a";
  conflict.base_content = std::move(base);
  conflict.local_content = std::move(local);
  conflict.remote_content = std::move(remote);
  return conflict;
}

// Counts lines equal to the wanted text, not lines that contain it. The cast turns std::count's
// signed result into the unsigned type of the expected counts.
std::size_t count_lines(const std::vector<std::string>& lines, std::string_view wanted) {
  return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), wanted));
}

// ---- three-way merge -------------------------------------------------------

struct MergeCase {
  const char* name;
  std::string base;
  std::string local;
  std::string remote;
  std::optional<std::string> merged;  // nothing: fails with `failure`
  // Read only when `merged` is empty, so cases that merge leave it out.
  std::string_view failure = {};
};

TEST(ThreeWayMerge, MergesByLines) {
  // The edits are a line's letter changed to upper case, X, L or R, so each expected text shows
  // which side a line came from: A from local and E from remote give "A b c d E". With an empty
  // base only equal sides merge; an empty side against "y" still fails for want of an ancestor,
  // while an emptied side against an unchanged one merges to nothing. In the carriage return case
  // the three texts use CRLF, lone CR and LF, so without normalising first every line would count
  // as changed. Marker-like lines are plain content and must not make a clean merge look like a
  // conflict.
  const MergeCase cases[] = {
      {"edits far apart", "a\nb\nc\nd\ne\n", "A\nb\nc\nd\ne\n", "a\nb\nc\nd\nE\n", "A\nb\nc\nd\nE\n"},
      {"identical change on both sides is taken once", "a\nb\nc\nd\ne\nf\ng\n", "A\nb\nc\nX\ne\nf\ng\n",
       "a\nb\nc\nX\ne\nf\nG\n", "A\nb\nc\nX\ne\nf\nG\n"},
      {"both sides add the same line", "a\nb\nc\n", "a\nb\nc\nd\n", "a\nb\nc\nd\n", "a\nb\nc\nd\n"},
      {"same line changed differently", "a\nb\nc\n", "a\nL\nc\n", "a\nR\nc\n", std::nullopt, overlap_display},
      {"without a final line feed", "a\nb\nc\nd\ne", "A\nb\nc\nd\ne", "a\nb\nc\nd\nE", "A\nb\nc\nd\nE"},
      {"final line feed added on one side", "a\nb\nc\nd\ne", "A\nb\nc\nd\ne", "a\nb\nc\nd\ne\n",
       "A\nb\nc\nd\ne\n"},
      {"one side emptied, the other unchanged", "a\nb\n", "", "a\nb\n", ""},
      {"both sides emptied", "a\nb\n", "", "", ""},
      {"one side emptied, the other edited", "a\nb\n", "", "a\nB\n", std::nullopt, overlap_display},
      {"empty base, equal sides", "", "x\n", "x\n", "x\n"},
      {"empty base, different sides", "", "x\n", "y\n", std::nullopt, no_ancestor_display},
      {"empty base, one empty side", "", "", "y\n", std::nullopt, no_ancestor_display},
      {"carriage returns become line feeds", "a\r\nb\r\nc\r\nd\r\n", "A\rb\rc\rd\r", "a\nb\nc\nD\n",
       "A\nb\nc\nD\n"},
      {"marker-like lines of the note itself", "<<<<<<< x\nb\nc\nd\n=======\n", "<<<<<<< x\nB\nc\nd\n=======\n",
       "<<<<<<< x\nb\nc\nD\n=======\n", "<<<<<<< x\nB\nc\nD\n=======\n"},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto merged = merge::three_way_merge(c.base, c.local, c.remote);
    if (c.merged) {
      // The error is read only when there is one; a merged text has none to display.
      EXPECT_EQ(merged, *c.merged) << (merged ? "" : merged.error().display());
    } else if (merged) {
      // Records the failure without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "merged into " << *merged;
    } else {
      EXPECT_EQ(merged.error().kind(), ErrorKind::MergeConflict);
      EXPECT_EQ(merged.error().display(), c.failure);
    }
  }
}

// ---- the resolved text ------------------------------------------------------

TEST(ConflictResolutionKeep, ReturnsTheChosenTextUnchanged) {
  // Both sides mix CRLF and lone CR, so normalisation would be visible: the local text would come
  // back as "local\nline\n".
  const ConflictInfo conflict = conflict_of("base\r\n", "local\r\nline\r", "remote\rline\r\n");
  auto local = determine_resolved_content(conflict, ConflictResolution::KeepLocal);
  ASSERT_TRUE(local) << local.error();
  EXPECT_EQ(*local, "local\r\nline\r");
  auto remote = determine_resolved_content(conflict, ConflictResolution::KeepRemote);
  ASSERT_TRUE(remote) << remote.error();
  EXPECT_EQ(*remote, "remote\rline\r\n");
}

struct AutoMergeCase {
  const char* name;
  std::string base;
  std::string local;
  std::string remote;
  std::optional<std::string> resolved;  // nothing: fails with `failure`
  std::string_view failure = {};
  // The exact number of missing-metadata warnings. The default of zero makes every other case,
  // failing ones included, check that none was logged.
  std::size_t warnings = 0;
};

TEST(ConflictResolutionAutoMerge, ResolvesTheText) {
  // In most cases fm1 heads the base, fm2 the local and fm3 the remote text, so the title in the
  // result tells whose metadata was kept.
  const std::string fm1 = front_matter("One");
  const std::string fm2 = front_matter("Two");
  const std::string fm3 = front_matter("Three");
  const std::string five = "a\nb\nc\nd\ne\n";
  // Where both sides changed, the local header goes before the merged body: fm2 with A and fm3
  // with E give fm2 with A and E. Where the local text equals the base once line endings are
  // normalised, the remote text is taken whole, its fm3 header included. An unclosed header is not
  // split off, so its lines are merged like any others. The ancestor check looks at the body: fm1
  // with nothing behind it counts as no ancestor although the base text is not empty. Equal sides
  // over an empty base give no warning, even without metadata.
  const AutoMergeCase cases[] = {
      {"metadata-only change against a body change", fm1 + five, fm2 + five, fm1 + "a\nb\nc\nd\nE\n",
       fm2 + "a\nb\nc\nd\nE\n"},
      {"body edits far apart, local metadata kept", fm1 + five, fm2 + "A\nb\nc\nd\ne\n", fm3 + "a\nb\nc\nd\nE\n",
       fm2 + "A\nb\nc\nd\nE\n"},
      {"same line changed differently", fm1 + five, fm2 + "a\nL\nc\nd\ne\n", fm3 + "a\nR\nc\nd\ne\n", std::nullopt,
       overlap_display},
      {"unclosed front matter merges the whole texts", "---\ntitle: x\n" + five, "---\ntitle: x\nA\nb\nc\nd\ne\n",
       "---\ntitle: x\na\nb\nc\nd\nE\n", "---\ntitle: x\nA\nb\nc\nd\nE\n"},
      {"unclosed front matter on one side only", fm1 + five, "---\ntitle: open\n" + five, fm1 + "a\nb\nc\nd\nE\n",
       "---\ntitle: open\na\nb\nc\nd\nE\n"},
      {"CRLF and lone CR normalised", "---\r\ntitle: T\r\n---\r\na\r\nb\r\nc\r\nd\r\ne\r\n",
       "---\rtitle: T\r---\rA\rb\rc\rd\re\r", "---\ntitle: T\n---\na\nb\nc\nd\nE\n",
       "---\ntitle: T\n---\nA\nb\nc\nd\nE\n"},
      {"only the remote side changed", fm1 + "a\r\nb\r\n", fm1 + "a\nb\n", fm3 + "a\r\nB\r\n", fm3 + "a\nB\n"},
      {"equal bodies with different metadata", fm1 + five, fm2 + "a\nb\nX\nd\ne\n", fm3 + "a\nb\nX\nd\ne\n",
       fm2 + "a\nb\nX\nd\ne\n"},
      {"only the local body changed", fm1 + five, fm2 + "A\nb\nc\nd\ne\n", fm3 + five, fm2 + "A\nb\nc\nd\ne\n"},
      {"comment-form metadata re-attached once", comment("one") + "\n" + five, comment("two") + "\n" + five,
       comment("one") + "\na\nb\nc\nd\nE\n", comment("two") + "\na\nb\nc\nd\nE\n"},
      {"comment-form bodies merged", comment("one") + "\n" + five, comment("two") + "\nA\nb\nc\nd\ne\n",
       comment("three") + "\na\nb\nc\nd\nE\n", comment("two") + "\nA\nb\nc\nd\nE\n"},
      {"no metadata gives the bare merged body", five, "A\nb\nc\nd\ne\n", "a\nb\nc\nd\nE\n", "A\nb\nc\nd\nE\n", {},
       1},
      {"empty base, equal sides", "", "same\r\n", "same\n", "same\n"},
      {"empty base, different sides", "", "local\n", "remote\n", std::nullopt, no_ancestor_display},
      {"empty base, empty local side", "", "", "remote\n", std::nullopt, no_ancestor_display},
      {"empty base body, different bodies", fm1, fm2 + "local\n", fm3 + "remote\n", std::nullopt,
       no_ancestor_display},
  };
  for (const AutoMergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, begun before the call, keeps one case's warnings out of the
    // next one's count.
    test::LogCapture log;
    auto resolved = determine_resolved_content(conflict_of(c.base, c.local, c.remote), ConflictResolution::AutoMerge);
    if (c.resolved) {
      EXPECT_EQ(resolved, *c.resolved) << (resolved ? "" : resolved.error().display());
    } else if (resolved) {
      ADD_FAILURE() << "resolved into " << *resolved;
    } else {
      EXPECT_EQ(resolved.error().kind(), ErrorKind::MergeConflict);
      EXPECT_EQ(resolved.error().display(), c.failure);
    }
    // Checked after failures too: a merge that is refused must not warn about metadata.
    EXPECT_EQ(count_lines(log.lines(), missing_metadata_warning), c.warnings) << log.text();
  }
}

TEST(ConflictResolutionReconstruct, PutsTheBodyBehindTheLocalMetadata) {
  auto with_comment = ParsedDocument::parse(comment("c") + "\nold\n");
  // The two spaces after the title are deliberate: the rebuilt header is expected without them, so
  // front matter is not copied back byte for byte.
  auto with_front_matter = ParsedDocument::parse("---\ntitle: T  \n---\nold\n");
  auto bare = ParsedDocument::parse("old\n");
  ASSERT_TRUE(with_comment && with_front_matter && bare);
  test::LogCapture log;
  EXPECT_EQ(reconstruct_with_local_frontmatter(*with_comment, "new\n"), comment("c") + "\nnew\n");
  EXPECT_EQ(reconstruct_with_local_frontmatter(*with_front_matter, "new\n"), "---\ntitle: T\n---\nnew\n");
  // Has to come before the bare document is rebuilt, because the same capture goes on collecting
  // and that call logs the warning.
  EXPECT_TRUE(log.lines().empty()) << log.text();
  EXPECT_EQ(reconstruct_with_local_frontmatter(*bare, "new\n"), "new\n");
  // Comparing the whole list also rules out a second warning or any other line.
  EXPECT_EQ(log.lines(), std::vector<std::string>{std::string(missing_metadata_warning)});
}

// ---- authorization and normalisation ----------------------------------------

TEST(ConflictResolutionAuthorization, OnlyTheConflictsDevicesMayResolve) {
  struct Case {
    const char* name;
    std::optional<std::string> local_device;
    std::optional<std::string> remote_device;
    std::string device;
    bool authorized;
  };
  // An absent device id matches nobody, and ids are compared exactly: "dev-b" is refused where the
  // conflict names "DEV-B".
  const Case cases[] = {
      {"local device", "dev-a", "dev-b", "dev-a", true},
      {"remote device only", std::nullopt, "dev-b", "dev-b", true},
      {"neither device", "dev-a", "dev-b", "dev-c", false},
      {"neither id present", std::nullopt, std::nullopt, "dev-a", false},
      {"letter case differs", "dev-a", "DEV-B", "dev-b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConflictInfo conflict = conflict_of("b", "l", "r");
    conflict.local_device_id = c.local_device;
    conflict.remote_device_id = c.remote_device;
    // The last argument differs from conflict.id, so the message checked below shows that the
    // refusal names the id passed in, not the one in the conflict.
    auto checked = verify_conflict_authorization(conflict, c.device, "conflict-7");
    if (c.authorized) {
      EXPECT_TRUE(checked) << checked.error();
    } else {
      // Fatal, because the next lines read an error that a granted check does not have.
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().kind(), ErrorKind::PermissionDenied);
      EXPECT_EQ(checked.error().display(), "permission denied: device not authorized to resolve conflict conflict-7");
    }
  }
}

TEST(ConflictResolutionNormalize, LeavesOnlyLineFeeds) {
  // A CRLF pair becomes one line feed and a CR outside a pair becomes one of its own: "\r\r\n"
  // gives two, and so does "\n\r", which is not a pair.
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"a\r\nb\rc\n", "a\nb\nc\n"},
      {"a\r\r\nb", "a\n\nb"},
      {"\r\n\r\n", "\n\n"},
      {"\n\r", "\n\n"},
      {"\r", "\n"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(merge::normalize_line_endings(c.in), c.out);
  }
}

// ---- clean-up ---------------------------------------------------------------

constexpr std::string_view conflict_id = "0190c0de-0000-7000-8000-0000000000c1";
// Differs from conflict_id in the last digit alone, so a clean-up that matched on part of the name
// would remove this folder too.
constexpr std::string_view other_id = "0190c0de-0000-7000-8000-0000000000c2";

// Each stream is a temporary that closes at the end of its statement, so the files are written out
// before a clean-up runs.
void write_conflict_folder(const fs::path& folder) {
  fs::create_directories(folder);
  for (const char* name : {"base.md", "local.md", "remote.md"}) std::ofstream(folder / name) << "text\n";
}

TEST(ConflictResolutionCleanup, RemovesOnlyTheNamedFolder) {
  test::TempDir temp;
  // The database file lies directly in the temporary directory, which makes `conflicts` beside it
  // the folder the clean-up works in.
  auto db = Db::single_file((temp / default_database_file).string());
  ASSERT_TRUE(db) << db.error();
  const fs::path conflicts = temp / "conflicts";
  write_conflict_folder(conflicts / conflict_id);
  write_conflict_folder(conflicts / other_id);

  // Started after the database is open, so only what the clean-ups log is seen, and kept over both
  // calls.
  test::LogCapture log;
  // Another spelling of the same id names the same folder.
  cleanup_conflict_files_safe(*db, "0190C0DE-0000-7000-8000-0000000000C1");
  EXPECT_FALSE(fs::exists(conflicts / conflict_id));
  // Looks for a file inside, since a folder that was emptied but left standing would also exist.
  EXPECT_TRUE(fs::exists(conflicts / other_id / "base.md"));
  // Already gone: nothing to do, nothing said.
  cleanup_conflict_files_safe(*db, conflict_id);
  EXPECT_TRUE(log.lines().empty()) << log.text();
}

TEST(ConflictResolutionCleanup, InvalidIdRemovesNothing) {
  test::TempDir temp;
  // The database sits one level down so that "../../victim", taken from data/conflicts, would lead
  // to the `victim` folder made below.
  auto db = Db::single_file((temp / "data" / default_database_file).string());
  ASSERT_TRUE(db) << db.error();
  write_conflict_folder(temp / "data" / "conflicts" / conflict_id);
  write_conflict_folder(temp / "victim");

  // Joined to the conflicts folder unchecked, the empty id would name that folder itself and ".."
  // the data directory. Either removal would take the file checked at the end.
  for (std::string_view id : {"../../victim", "", ".."}) {
    SCOPED_TRACE(id);
    test::LogCapture log;
    cleanup_conflict_files_safe(*db, id);
    // An id that is refused is reported once, unlike a valid id whose folder is already gone,
    // which is passed over in silence.
    EXPECT_EQ(log.lines().size(), 1u) << log.text();
    EXPECT_THAT(log.text(), ::testing::StartsWith("warning Skipping conflict file clean-up"));
  }
  EXPECT_TRUE(fs::exists(temp / "victim" / "base.md"));
  EXPECT_TRUE(fs::exists(temp / "data" / "conflicts" / conflict_id / "base.md"));
}

TEST(ConflictResolutionCleanup, WithoutDataDirectoryDoesNothing) {
  auto db = Db::memory();
  ASSERT_TRUE(db) << db.error();
  test::LogCapture log;
  // The id is a valid one, so the silence comes from having no data directory and not from a
  // refused id.
  cleanup_conflict_files_safe(*db, conflict_id);
  EXPECT_TRUE(log.lines().empty()) << log.text();
}

}  // namespace
}  // namespace mw::local
