// Mirror rows (fetching, re-pointing, recording errors) and the checks made
// before a mirror is stored.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/core.h>

#include "core/local/store/mirror_validation.hpp"
#include "core/local/store/mirrors.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/security/uuid.hpp"
#include "tests/core/local/mirror_fixture.hpp"
#include "tests/support/scoped_env.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::local {
namespace {

namespace fs = std::filesystem;
using test_support::MirrorDbTest;
using test_support::write_file_making_folders;

using test_support::kAbsent;

// Runs the mirror store functions and the pre-storage checks against a fresh single-file notebook
// in each test. Rows are seeded with insert_mirror, a plain SQL insert that skips the checks, so a
// test can start from states such as a stored loop or a source with no file behind it. The
// function under test is then called and its answer compared, with errors often matched by their
// full display text, so rewording a message means changing the test too. Tests on MirrorRecords
// cover lookup, re-pointing and error recording, while those on MirrorValidation cover which
// source and target pairs are refused.
std::vector<std::string> ids_of(const std::vector<FileMirror>& mirrors) {
  std::vector<std::string> ids;
  for (const auto& mirror : mirrors) ids.push_back(mirror.id);
  return ids;
}

class MirrorRecords : public MirrorDbTest {};

TEST_F(MirrorRecords, FetchMirrorValidatesTheIdAndNamesAMissingOne) {
  auto bad = fetch_mirror(*db_, {.mirror_id = "not-a-uuid"});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), ErrorKind::Validation);

  // This id is well formed, so it passes the format check and fails only because no row carries
  // it. The message repeats the id.
  auto missing = fetch_mirror(*db_, {.mirror_id = kAbsent});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), std::string("mirror not found: ") + kAbsent);
}

TEST_F(MirrorRecords, FetchMirrorReadsEveryFieldAndAnySpellingOfTheId) {
  const std::string id = insert_mirror("/n/a.md", "/m/b.md");
  std::string upper = id;
  // The cast to unsigned char is needed because std::toupper is undefined for negative char
  // values.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  auto found = fetch_mirror(*db_, {.mirror_id = upper});
  ASSERT_TRUE(found) << found.error();
  // The row comes back with the spelling that was stored, not the upper-case one asked for, so the
  // lookup cannot be a plain comparison of the two texts.
  EXPECT_EQ(found->id, id);
  EXPECT_EQ(found->user_id, "local");
  EXPECT_EQ(found->source_path, "/n/a.md");
  EXPECT_EQ(found->target_path, "/m/b.md");
  EXPECT_TRUE(found->enabled);
  // insert_mirror names neither last_synced nor last_error, so a new row must read back with both
  // absent rather than as empty strings.
  EXPECT_EQ(found->last_synced, std::nullopt);
  EXPECT_EQ(found->last_error, std::nullopt);
  EXPECT_TRUE(found->created_at.ends_with("Z")) << found->created_at;
  EXPECT_FALSE(found->updated_at.empty());
}

TEST_F(MirrorRecords, ListingsFilterByOwnerAndSourceButNeverByEnabled) {
  write_file_making_folders(dir_ / "n" / "a.md", "a");
  const std::string source = canonical(dir_ / "n" / "a.md");
  const std::string local_on = insert_mirror(source, "/t/1.md");
  const std::string local_off = insert_mirror(source, "/t/2.md", false);
  const std::string foreign = insert_mirror(source, "/t/3.md", true, "someone-else");
  // A local row with another source: it must count in the listing by owner and be missing from the
  // listing by source.
  insert_mirror("/other.md", "/t/4.md");

  auto all = fetch_mirrors(*db_, {});
  ASSERT_TRUE(all) << all.error();
  // Three of the four rows are local: the two for this source, one of them switched off, and the
  // one for /other.md. The row of someone-else is left out.
  EXPECT_EQ(all->size(), 3u);
  for (const auto& mirror : *all) EXPECT_EQ(mirror.user_id, "local");

  auto of_source = fetch_source_mirrors(*db_, {.source_path = source});
  ASSERT_TRUE(of_source) << of_source.error();
  // The lookup by source does not look at the owner, so the foreign row is included. Comparing
  // vectors also fixes the order, which has to be the order of insertion.
  EXPECT_EQ(ids_of(*of_source), (std::vector<std::string>{local_on, local_off, foreign}));
  EXPECT_EQ(get_local_user_id(*db_), "local");
}

TEST_F(MirrorRecords, SourceLookupMatchesOtherSpellingsOfThePath) {
  write_file_making_folders(dir_ / "n" / "a.md", "a");
  fs::create_directories(dir_ / "n" / "sub");
  fs::create_directory_symlink(dir_ / "n", dir_ / "link");
  const std::string id = insert_mirror(canonical(dir_ / "n" / "a.md"), "/t/1.md");

  // Both spellings lead to n/a.md, one through the linked directory and one by stepping out of
  // sub. Only the canonical text is stored, so a lookup on the raw argument would find nothing.
  for (const fs::path& spelling : {dir_ / "link" / "a.md", dir_ / "n" / "sub" / ".." / "a.md"}) {
    auto found = fetch_source_mirrors(*db_, {.source_path = spelling.string()});
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(ids_of(*found), std::vector<std::string>{id}) << spelling;
  }
}

TEST_F(MirrorRecords, RepointingCountsTheMirrorsThatFollowed) {
  write_file_making_folders(dir_ / "n" / "new.md", "moved");
  const std::string old_source = dir_.path().string() + "/n/old.md";  // gone already, parent still there
  // Canonical text can be had for a file that no longer exists as long as its directory does. The
  // three rows share that source and differ only in target, /t/0.md to /t/2.md.
  for (int i = 0; i < 3; ++i) insert_mirror(canonical(old_source), "/t/" + std::to_string(i) + ".md");

  // A path that no mirror uses is not an error: the call succeeds and counts 0 rows.
  auto unused = update_mirror_source_path(*db_, (dir_ / "n" / "unused.md").string(), (dir_ / "n" / "new.md").string());
  ASSERT_TRUE(unused) << unused.error();
  EXPECT_EQ(*unused, 0u);

  auto moved = update_mirror_source_path(*db_, old_source, (dir_ / "n" / "new.md").string());
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(*moved, 3u);
  // Looking the rows up under the new path shows that they were really rewritten, not merely
  // counted.
  auto now = fetch_source_mirrors(*db_, {.source_path = (dir_ / "n" / "new.md").string()});
  ASSERT_TRUE(now);
  EXPECT_EQ(now->size(), 3u);
}

TEST_F(MirrorRecords, RepointingFromAVanishedDirectoryChangesNothing) {
  write_file_making_folders(dir_ / "new" / "a.md", "moved");
  const std::string old_source = (dir_ / "gone" / "a.md").string();
  // The source is stored as raw text because canonical() would report a failure here: the
  // directory gone is never created.
  const std::string id = insert_mirror(old_source, "/t/1.md");

  auto moved = update_mirror_source_path(*db_, old_source, (dir_ / "new" / "a.md").string());
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().display(), "security: parent directory does not exist: " + (dir_ / "gone").string());
  // The refusal has to come before any row is touched, so the mirror still names its old source.
  EXPECT_EQ(mirror(id).source_path, old_source);
}

TEST_F(MirrorRecords, RecordingAnErrorKeepsTheRestOfTheRow) {
  const std::string id = insert_mirror("/n/a.md", "/m/b.md");
  ASSERT_TRUE(update_mirror_error(*db_, test::uuid_of(id), "boom"));
  const FileMirror after = mirror(id);
  EXPECT_EQ(after.last_error, "boom");
  EXPECT_EQ(after.last_synced, std::nullopt);
  EXPECT_TRUE(after.enabled);

  // Recording an error for an id without a row succeeds and changes nothing, so a caller cannot
  // learn from this result whether the mirror exists.
  EXPECT_TRUE(update_mirror_error(*db_, test::uuid_of(kAbsent), "nobody"));
  // Only a checked id reaches the record; a text is refused where it comes in.
  EXPECT_FALSE(fetch_mirror(*db_, {.mirror_id = "x'; DROP TABLE FileMirror; --"}));
  // The listing could not succeed if the text above had been run as SQL, since the table would be
  // gone.
  EXPECT_TRUE(fetch_mirrors(*db_, {}));
}

// ---- validation ------------------------------------------------------------

class MirrorValidation : public MirrorDbTest {
 protected:
  // Maps a note of `device` at `path`.
  void map_note(const std::string& device, const std::string& path) {
    // Each call makes a new note id, so a second mapping adds a row instead of replacing the
    // first. A failed ASSERT here leaves only this helper, not the test that called it.
    ASSERT_TRUE(
        set_note_path(*db_, {.device_id = device, .note_id = security::generate_uuid_v7(), .local_path = path}));
  }
};

TEST_F(MirrorValidation, CircularPairsAndNestedDirectoriesAreRefused) {
  insert_mirror("/n/a.md", "/m/b.md");
  struct Case {
    const char* source;
    const char* target;
    std::string refusal;  // empty: accepted
  };
  // With /n/a.md → /m/b.md stored, the first pair is its exact reverse and is refused, while the
  // second merely extends the chain. The others compare parent directories: /n against /n/sub is
  // refused in either direction, but equal directories and siblings pass. /n/b and /n/bc share
  // leading characters only, so the comparison must go by whole path components.
  const std::vector<Case> cases = {
      {"/m/b.md", "/n/a.md", "circular mirror chain detected: /n/a.md is already mirroring to /m/b.md"},
      {"/m/b.md", "/k/c.md", ""},
      {"/n/a.md", "/n/sub/b.md", "target path is inside source directory: /n/a.md → /n/sub/b.md"},
      {"/n/sub/a.md", "/n/b.md", "source path is inside target directory: /n/sub/a.md → /n/b.md"},
      {"/n/a.md", "/n/b.md", ""},
      {"/n/x/a.md", "/n/y/b.md", ""},
      {"/n/b/a.md", "/n/bc/a.md", ""},
  };
  for (const Case& c : cases) {
    auto checked = validate_no_circular_mirrors(*db_, c.source, c.target);
    if (c.refusal.empty()) {
      // The streamed operands are evaluated only when the check fails, so error() is not called on
      // a successful result.
      EXPECT_TRUE(checked) << c.source << " -> " << c.target << ": " << checked.error();
    } else {
      ASSERT_FALSE(checked) << c.source << " -> " << c.target;
      EXPECT_EQ(checked.error().kind(), ErrorKind::Validation);
      EXPECT_EQ(checked.error().display(), "validation error: " + c.refusal);
    }
  }
}

TEST_F(MirrorValidation, ChainsOfEnabledMirrorsThatWouldLoopAreRefused) {
  // The enabled rows form A→B, then B→C and B→G, then G→H. Because B has two targets, a walk that
  // followed just one of them would miss a loop through the other.
  insert_mirror("/a/x.md", "/b/x.md");
  insert_mirror("/b/x.md", "/c/x.md");
  insert_mirror("/b/x.md", "/g/x.md");
  insert_mirror("/g/x.md", "/h/x.md");
  insert_mirror("/d/x.md", "/e/x.md", false);
  insert_mirror("/e/x.md", "/f/x.md");
  // A loop stored before chains were refused must not make the walk spin.
  insert_mirror("/p/x.md", "/q/x.md");
  insert_mirror("/q/x.md", "/p/x.md");
  struct Case {
    const char* source;
    const char* target;
    bool refused;
  };
  // A pair is refused when enabled mirrors already lead from its target back to its source. For /h
  // → /a the path is a, b, g, h, so it is refused. For /c → /g the walk from g reaches only h, so
  // it passes. For /z → /p the walk goes p, q and p again, and must end without having met z.
  const std::vector<Case> cases = {
      {"/c/x.md", "/a/x.md", true},   // A→B→C, then C→A
      {"/h/x.md", "/a/x.md", true},   // through the branch B→G→H
      {"/h/x.md", "/b/x.md", true},
      {"/c/x.md", "/g/x.md", false},  // C and G are siblings, not a loop
      {"/f/x.md", "/d/x.md", false},  // D→E is switched off
      {"/f/x.md", "/e/x.md", true},
      {"/z/x.md", "/p/x.md", false},
      {"/q/x.md", "/z/x.md", false},
  };
  for (const Case& c : cases) {
    auto checked = validate_no_circular_mirrors(*db_, c.source, c.target);
    if (!c.refused) {
      EXPECT_TRUE(checked) << c.source << " -> " << c.target << ": " << checked.error();
      continue;
    }
    ASSERT_FALSE(checked) << c.source << " -> " << c.target;
    // The message speaks of the target as already mirroring to the source even when the link
    // between them is indirect, as with a and h.
    EXPECT_EQ(checked.error().display(), fmt::format("validation error: circular mirror chain detected: {} is already "
                                                     "mirroring to {}",
                                                     c.target, c.source));
  }

  // Switching the broken link back on would close F→D→E→F.
  insert_mirror("/f/x.md", "/d/x.md");
  // The stored row D→E is off, but enabling it is judged like a new link: from E the enabled rows
  // run to F and back to D. The same pair passes when the flag is false, since a disabled mirror
  // adds no link.
  EXPECT_FALSE(validate_mirror_update(*db_, "/d/x.md", "/e/x.md", true));
  EXPECT_TRUE(validate_mirror_update(*db_, "/d/x.md", "/e/x.md", false));
}

TEST_F(MirrorValidation, TargetsInTrackedDirectoriesOfThisDeviceAreRefused) {
  ASSERT_TRUE(db_->current_device_id());
  // Mapping one note is enough to make its whole directory, /notes/p, tracked for this device.
  map_note(*db_->current_device_id(), "/notes/p/one.md");
  map_note(security::generate_uuid_v7(), "/others/q/two.md");  // another device

  const std::string refusal =
      "validation error: mirror target would be inside a tracked notes directory: /notes/p (contains tracked notes, "
      "which would create duplicate content)";
  struct Case {
    const char* target;
    bool refused;
  };
  // The check covers every depth below /notes/p but not its parent. /notes/pq shares only leading
  // characters with it, and /others/q is tracked by the other device alone.
  for (const Case& c : std::vector<Case>{{"/notes/p/copy.md", true},
                                         {"/notes/p/deep/copy.md", true},
                                         {"/notes/copy.md", false},
                                         {"/notes/pq/copy.md", false},
                                         {"/elsewhere/copy.md", false},
                                         {"/others/q/copy.md", false}}) {
    auto checked = validate_target_not_in_tracked_directory(*db_, c.target);
    if (c.refused) {
      ASSERT_FALSE(checked) << c.target;
      EXPECT_EQ(checked.error().display(), refusal);
    } else {
      EXPECT_TRUE(checked) << c.target << ": " << checked.error();
    }
  }

  db_->set_current_device_id(std::nullopt);
  // Without a current device there are no mappings to compare with, so a target refused a moment
  // ago is now accepted.
  EXPECT_TRUE(validate_target_not_in_tracked_directory(*db_, "/notes/p/copy.md"));
}

// The notebook open here lives in dir_/db; the configuration directory of
// its paths (dir_/config, or ~/.marblewick by default) holds the session
// files.
TEST_F(MirrorValidation, TargetsAmongTheNotebooksOwnFilesAreRefused) {
  const fs::path data = dir_ / "db";
  const fs::path config = dir_ / "config";
  const fs::path home_dir = dir_ / "home" / ".marblewick";
  for (const fs::path& directory : {data / "conflicts", data / "versions", data / "notes", config, home_dir}) {
    fs::create_directories(directory);
  }
  fs::create_directories(dir_ / "elsewhere");
  // The links give three ways to disguise a target: a directory link into the data directory, one
  // from notes to versions, and a file link from notes to the database itself.
  fs::create_directory_symlink(data, dir_ / "into-data");
  fs::create_directory_symlink(data / "versions", data / "notes" / "into-versions");
  write_file_making_folders(data / "notes" / "note.md", "# n\n");
  fs::create_symlink(data / "data.redb", data / "notes" / "db-link.md");

  auto refusal = [](const fs::path& directory) {
    return "validation error: mirror target would be inside the data directory: " + directory.string();
  };
  struct Case {
    fs::path target;
    std::optional<fs::path> refused_by;
  };
  // Everything in the data and configuration directories is refused except what lies in their
  // notes folder, and the decision is made on the resolved path. So notes/into-versions/1.md is
  // refused because it ends up in versions, while into-data/notes/copy.md passes because it ends
  // up in notes. ~/.marblewick is unguarded here, as the configuration directory was set
  // elsewhere.
  const std::vector<Case> with_override = {
      {data / "data.redb", data},
      {data / "keys.enc", data},
      {data / "db.lock", data},
      {data / "conflicts" / "x" / "local.md", data},
      {data / "versions" / "x" / "1.md", data},
      {data, data},
      {dir_ / "into-data" / "copy.md", data},
      {data / "notes" / ".." / "data.redb", data},
      {data / "notes" / "into-versions" / "1.md", data},
      {data / "notes" / "db-link.md", data},
      {config / "auth-secrets.json", config},
      {data / "notes" / "copy.md", std::nullopt},
      {data / "notes" / "note.md", std::nullopt},
      {config / "notes" / "copy.md", std::nullopt},
      {dir_ / "into-data" / "notes" / "copy.md", std::nullopt},
      {dir_ / "elsewhere" / "copy.md", std::nullopt},
      {dir_ / "db-two" / "copy.md", std::nullopt},
      {home_dir / "x.md", std::nullopt},
  };
  auto check = [&](const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      auto checked = validate_target_not_in_tracked_directory(*db_, c.target.string());
      if (c.refused_by) {
        // A failed ASSERT returns from this lambda only, so the remaining cases of the list are
        // skipped but the rest of the test still runs.
        ASSERT_FALSE(checked) << c.target;
        EXPECT_EQ(checked.error().display(), refusal(*c.refused_by)) << c.target;
      } else {
        EXPECT_TRUE(checked) << c.target << ": " << checked.error();
      }
    }
  };
  check(with_override);

  // With the configuration directory in its default place, ~/.marblewick
  // of the paths' home; the open notebook's directory stays guarded.
  db_.reset();
  // The paths are passed in explicitly, so the home default applies although the fixture still has
  // MARBLEWICK_CONFIG_DIR set.
  auto reopened =
      Db::single_file((data / "data.redb").string(), {.paths = platform::UserPaths::at_home(dir_ / "home")});
  ASSERT_TRUE(reopened) << reopened.error();
  db_ = std::make_unique<Db>(std::move(*reopened));
  // The two configuration places swap roles: home_dir is now guarded apart from its notes, and
  // dir_/config is an ordinary directory.
  check({{data / "data.redb", data},
         {home_dir / "x.md", home_dir},
         {home_dir / "notes" / "x.md", std::nullopt},
         {dir_ / "home" / "x.md", std::nullopt},
         {config / "x.md", std::nullopt}});
}

TEST_F(MirrorValidation, SwitchingAMirrorOffIsNeverRefused) {
  map_note(*db_->current_device_id(), "/notes/p/one.md");
  // This row makes the second case below circular. The first case fails on the tracked directory
  // and the third on the data directory, so each pair trips a different check.
  insert_mirror("/m/b.md", "/n/a.md");
  const fs::path in_data_dir = dir_ / "db" / "copy.md";

  struct Case {
    const char* source;
    std::string target;
  };
  for (const Case& c : std::vector<Case>{{"/x/a.md", "/notes/p/copy.md"},
                                         {"/n/a.md", "/m/b.md"},
                                         {"/x/a.md", in_data_dir.string()}}) {
    EXPECT_TRUE(validate_mirror_update(*db_, c.source, c.target, false)) << c.target;
    EXPECT_FALSE(validate_mirror_update(*db_, c.source, c.target, true)) << c.target;
    // An update that leaves the enabled flag unsaid is checked as strictly as one that turns the
    // mirror on. Only an explicit false skips the checks.
    EXPECT_FALSE(validate_mirror_update(*db_, c.source, c.target, std::nullopt)) << c.target;
  }
}

}  // namespace
}  // namespace mw::local
