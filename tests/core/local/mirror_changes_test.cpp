// Setting up, changing and removing mirrors, copying all of them, and the
// mirror role of a path.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/local/store/mirror_changes.hpp"
#include "core/local/store/mirror_copy.hpp"
#include "core/local/store/mirrors.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/security/validation.hpp"
#include "tests/core/local/mirror_fixture.hpp"

namespace mw::local {
namespace {

namespace fs = std::filesystem;
using test_support::read_file_no_follow;
using test_support::write_file_making_folders;

using test_support::kAbsent;
// Complete text as display() renders it, prefix included. The create and update cases below both
// compare against it, so the two calls have to word this refusal identically.
constexpr const char* kSamePaths = "validation error: source and target paths cannot be the same";

// Gives each test a real source file of four bytes and an existing but empty out folder. The
// folder has to exist because create_mirror refuses a target whose parent is missing. The config
// folder is not made here, so a test that aims a target there creates it first.
class MirrorChanges : public test_support::MirrorDbTest {
 protected:
  void SetUp() override {
    MirrorDbTest::SetUp();
    write_file_making_folders(source_, "# A\n");
    fs::create_directories(dir_ / "out");
  }

  // Uses EXPECT because gtest's ASSERT macros return without a value and so do not compile in a
  // function that returns one. After a failure the test carries on with a default FileMirror,
  // whose fields then fail the later comparisons.
  FileMirror create(const fs::path& source, const fs::path& target) {
    auto created = create_mirror(*db_, {.source_path = source.string(), .target_path = target.string()});
    EXPECT_TRUE(created) << created.error();
    return created ? *created : FileMirror{};
  }

  // Reads the rows back through fetch_mirrors with no filter set. Tests compare the whole vector,
  // so they rely on mirrors being listed in the order they were created.
  std::vector<FileMirror> all() {
    auto mirrors = fetch_mirrors(*db_, {});
    EXPECT_TRUE(mirrors) << mirrors.error();
    return mirrors ? *mirrors : std::vector<FileMirror>{};
  }

  // An updated_at no call of the test can produce, so a refresh shows.
  void age(const std::string& id) {
    // Writes the row by SQL because update_mirror would set updated_at itself. A failed ASSERT
    // here leaves just this helper, not the calling test.
    auto aged = db_->storage().execute(
        sql::update("FileMirror").set("updated_at", "2001-01-01T00:00:00.000000000Z").where(sql::eq("id", id)).build());
    ASSERT_TRUE(aged) << aged.error();
  }

  // Builds the path without touching the disk or resolving it. Expectations about stored paths
  // wrap it in canonical().
  fs::path out(const std::string& name) { return dir_ / "out" / name; }

  // Initialised while the fixture is constructed, before SetUp runs, so dir_ must already have its
  // value by then.
  fs::path source_ = dir_ / "notes" / "a.md";
};

// ---- creation ----------------------------------------------------------------

TEST_F(MirrorChanges, CreateStoresANewEnabledMirrorUnderCanonicalPaths) {
  // The folder sub has to be on disk for notes/sub/../a.md to resolve to notes/a.md.
  fs::create_directories(dir_ / "notes" / "sub");
  const fs::path target = out("a.md");  // not written yet
  // Both paths are spelled in a roundabout way, so storing them as given would fail the two
  // canonical comparisons below.
  const FileMirror created = create(dir_ / "notes" / "sub" / ".." / "a.md", dir_ / "out" / "." / "a.md");

  auto id = security::validate_uuid(created.id);
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(*id, created.id);
  // In UUID text the third group starts at index 14 (8 digits, a dash, 4 digits, a dash), and its
  // first digit is the version. New mirrors therefore carry version 7 ids.
  EXPECT_EQ(created.id[14], '7');
  EXPECT_EQ(created.user_id, "local");
  EXPECT_EQ(created.source_path, canonical(source_));
  EXPECT_EQ(created.target_path, canonical(target));
  EXPECT_TRUE(created.enabled);
  EXPECT_EQ(created.last_synced, std::nullopt);
  EXPECT_EQ(created.last_error, std::nullopt);
  EXPECT_FALSE(created.created_at.empty());
  EXPECT_EQ(all(), std::vector<FileMirror>{created});
  // Setting up a mirror stores a row and copies nothing; the target appears with the first sync.
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(MirrorChanges, ABareTargetNameIsStoredAbsolute) {
  // The working directory belongs to the whole process. It is put back before the ASSERT, because
  // a failed ASSERT would leave the test at once and later tests would run in the wrong folder.
  const fs::path previous = fs::current_path();
  fs::create_directories(dir_ / "out");
  fs::current_path(dir_ / "out");
  auto created = create_mirror(*db_, {.source_path = source_.string(), .target_path = "copy.md"});
  fs::current_path(previous);
  ASSERT_TRUE(created) << created.error();
  // The copy does not exist yet, so the expected path is the resolved folder with the bare name
  // appended.
  EXPECT_EQ(created->target_path, canonical(dir_ / "out") + "/copy.md");
}

TEST_F(MirrorChanges, ASourceHasAtMostTwentyMirrorsDisabledOnesCounted) {
  const std::string source = canonical(source_);
  // Nineteen rows go in directly, the even numbers enabled: 10 enabled and 9 disabled. The create
  // below makes twenty. If disabled rows were not counted, the source would stand at 11 and the
  // next call would be accepted.
  for (int i = 0; i < 19; ++i) insert_mirror(source, canonical(out(std::to_string(i) + ".md")), i % 2 == 0);
  create(source_, out("20.md"));

  auto refused = create_mirror(*db_, {.source_path = source_.string(), .target_path = out("21.md").string()});
  ASSERT_FALSE(refused);
  ASSERT_EQ(refused.error().kind(), ErrorKind::MirrorLimitExceeded);
  const auto* fields = refused.error().fields<error_fields::MirrorLimitExceeded>();
  ASSERT_NE(fields, nullptr);
  // For this error note_id holds the canonical source path, not a UUID, and the display text
  // repeats that path.
  EXPECT_EQ(fields->note_id, source);
  EXPECT_EQ(fields->limit, 20u);
  EXPECT_EQ(refused.error().display(), "mirror limit exceeded for note " + source + ": maximum 20 mirrors per note");
  EXPECT_EQ(all().size(), 20u);

  // The limit is the source's own: another source still gets its mirror.
  write_file_making_folders(dir_ / "notes" / "b.md", "b");
  // Reuses the target that was just refused, which also shows that a refused create does not keep
  // its target reserved.
  create(dir_ / "notes" / "b.md", out("21.md"));
}

TEST_F(MirrorChanges, CreateRefusesBadPathsAndATargetThatIsTheSource) {
  fs::create_directories(dir_ / "notes" / "sub");
  fs::create_directory_symlink(dir_ / "notes", dir_ / "notes-link");
  const fs::path relative_source = fs::relative(source_, fs::current_path());
  // An absolute path here would make the relative case below a mere repeat of the plain "target is
  // the source" case.
  ASSERT_TRUE(relative_source.is_relative()) << relative_source;

  struct Case {
    const char* name;
    fs::path source;
    fs::path target;
    std::string display;
  };
  // A missing file in an existing folder is named itself, while a missing folder is named by the
  // folder, for source and target alike. A target under config gets the same "data directory"
  // wording as one under db; the path at the end tells them apart.
  const std::vector<Case> cases = {
      {"missing source", dir_ / "notes" / "gone.md", out("x.md"),
       "not found: source file not found: " + canonical(dir_ / "notes" / "gone.md")},
      {"source parent missing", dir_ / "nowhere" / "a.md", out("x.md"),
       "security: parent directory does not exist: " + (dir_ / "nowhere").string()},
      {"target parent missing", source_, dir_ / "nowhere" / "x.md",
       "security: parent directory does not exist: " + (dir_ / "nowhere").string()},
      {"target is the source", source_, source_, kSamePaths},
      {"target is a relative form of the source", source_, relative_source, kSamePaths},
      {"target reaches the source through ..", source_, dir_ / "notes" / "sub" / ".." / "a.md", kSamePaths},
      {"target reaches the source through a link", source_, dir_ / "notes-link" / "a.md", kSamePaths},
      {"target in the data directory", source_, dir_ / "db" / "a.md",
       "validation error: mirror target would be inside the data directory: " + (dir_ / "db").string()},
      {"target in the configuration directory", source_, dir_ / "config" / "a.md",
       "validation error: mirror target would be inside the data directory: " + (dir_ / "config").string()},
  };
  // Without this folder the configuration case would also have a missing parent, and the refusal
  // could be about that instead of where the target lies. The cases above hold only path text, so
  // creating it here is early enough.
  fs::create_directories(dir_ / "config");
  for (const Case& c : cases) {
    auto refused = create_mirror(*db_, {.source_path = c.source.string(), .target_path = c.target.string()});
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error().display(), c.display) << c.name;
  }
  // Checked once after the loop: a row left behind by any of the refused calls would show up here.
  EXPECT_TRUE(all().empty());
}

TEST_F(MirrorChanges, ASourceGivenAsASymbolicLinkIsRefused) {
  const fs::path link = dir_ / "notes" / "link.md";
  fs::create_symlink(source_, link);

  // The target is acceptable, so the refusal can come only from the source. The message names the
  // link as it was given, not the file it leads to.
  auto refused = create_mirror(*db_, {.source_path = link.string(), .target_path = out("a.md").string()});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::Security);
  EXPECT_EQ(refused.error().display(), "security: path is a symbolic link: " + link.string());
  EXPECT_TRUE(all().empty());

  // Only the last component is examined: a linked directory on the way leads
  // to the real file, which is what gets stored.
  fs::create_directory_symlink(dir_ / "notes", dir_ / "linked-notes");
  EXPECT_EQ(create(dir_ / "linked-notes" / "a.md", out("a.md")).source_path, canonical(source_));
}

TEST_F(MirrorChanges, ATargetGivenAsASymbolicLinkIsRefusedOnCreateAndUpdate) {
  // The pointee is an ordinary file outside the data and configuration directories, so the refusal
  // concerns the link itself and not the place it leads to.
  const fs::path pointee = dir_ / "elsewhere" / "kept.md";
  write_file_making_folders(pointee, "kept");
  const fs::path link = out("link.md");
  fs::create_symlink(pointee, link);
  const std::string refusal = "security: path is a symbolic link: " + link.string();

  auto created = create_mirror(*db_, {.source_path = source_.string(), .target_path = link.string()});
  ASSERT_FALSE(created);
  EXPECT_EQ(created.error().display(), refusal);
  EXPECT_TRUE(all().empty());

  const FileMirror subject = create(source_, out("a.md"));
  // An update has to make the same check as a create, otherwise a mirror could be set up with a
  // plain target and then moved onto a link.
  auto updated = update_mirror(*db_, {.mirror_id = subject.id, .enabled = std::nullopt, .target_path = link.string()});
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error().display(), refusal);
  // Whole rows are compared, so a refused update must not refresh updated_at either.
  EXPECT_EQ(all(), std::vector<FileMirror>{subject});
  // A sync after the refusals writes to the stored out/a.md, which leaves the linked file with its
  // own text.
  ASSERT_TRUE(sync_all_mirrors(*db_, {}));
  EXPECT_EQ(read_file_no_follow(pointee), "kept");
}

TEST_F(MirrorChanges, ATargetBelongsToOneMirrorWhateverItsSource) {
  write_file_making_folders(dir_ / "notes" / "b.md", "b");
  const FileMirror first = create(source_, out("a.md"));

  struct Case {
    fs::path source;
    fs::path target;
  };
  // The three cases are the same pair again, another source with the same target, and another
  // source with the target spelled out/./a.md. The last is caught because targets are compared in
  // canonical form.
  for (const Case& c : std::vector<Case>{{source_, out("a.md")},
                                         {dir_ / "notes" / "b.md", out("a.md")},
                                         {dir_ / "notes" / "b.md", dir_ / "out" / "." / "a.md"}}) {
    auto refused = create_mirror(*db_, {.source_path = c.source.string(), .target_path = c.target.string()});
    ASSERT_FALSE(refused) << c.source << " -> " << c.target;
    ASSERT_EQ(refused.error().kind(), ErrorKind::DuplicateMirrorTarget);
    // The message combines the source of the refused call with the target in its stored form,
    // whichever source already holds that target.
    EXPECT_EQ(refused.error().display(),
              "duplicate mirror target for note " + canonical(c.source) + ": " + first.target_path);
  }
  EXPECT_EQ(all(), std::vector<FileMirror>{first});
}

TEST_F(MirrorChanges, ChecksComeInTheirOrder) {
  // A full source whose 21st target is also taken: the limit is named first.
  const std::string source = canonical(source_);
  // The twenty rows use targets 0.md to 19.md, so asking for 0.md again breaks both the limit and
  // the one-mirror-per-target rule. The error kind shows which check runs first.
  for (int i = 0; i < 20; ++i) insert_mirror(source, canonical(out(std::to_string(i) + ".md")));
  auto full = create_mirror(*db_, {.source_path = source_.string(), .target_path = out("0.md").string()});
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().kind(), ErrorKind::MirrorLimitExceeded);

  // Reversing a stored mirror is refused as circular.
  write_file_making_folders(out("0.md"), "copy");
  // The stored row leads from notes/a.md to out/0.md, and this call asks for the way back. The
  // file was written just above because a source has to exist. The message describes the stored
  // mirror, not the refused one.
  auto reverse = create_mirror(*db_, {.source_path = out("0.md").string(), .target_path = source_.string()});
  ASSERT_FALSE(reverse);
  EXPECT_EQ(reverse.error().display(), "validation error: circular mirror chain detected: " + source +
                                           " is already mirroring to " + canonical(out("0.md")));
}

// ---- update ------------------------------------------------------------------

TEST_F(MirrorChanges, UpdateWithoutFieldsOrWithItsOwnTargetOnlyRefreshesUpdatedAt) {
  const FileMirror created = create(source_, out("a.md"));
  // Syncing first puts "# A" in the target and fills last_synced, so the test can notice a later
  // change to either.
  ASSERT_TRUE(sync_mirror(*db_, {.mirror_id = created.id}));
  write_file_making_folders(source_, "# changed\n");  // an update copies nothing

  // The second entry is the mirror's current target. It must not count as a duplicate, although a
  // row with that target exists: the mirror's own.
  const std::vector<std::optional<std::string>> targets = {std::nullopt, out("a.md").string()};
  for (const std::optional<std::string>& target : targets) {
    // Runs in each round, because the previous update has already refreshed the timestamp. The old
    // value is read back into before, so the inequality below does not depend on clock resolution.
    age(created.id);
    const FileMirror before = mirror(created.id);
    auto updated = update_mirror(*db_, {.mirror_id = created.id, .enabled = std::nullopt, .target_path = target});
    ASSERT_TRUE(updated) << updated.error();
    EXPECT_NE(updated->updated_at, before.updated_at);
    // Taking over only the new timestamp and comparing the whole struct catches a change in any
    // other field.
    FileMirror expected = before;
    expected.updated_at = updated->updated_at;
    EXPECT_EQ(*updated, expected);
    EXPECT_EQ(mirror(created.id), *updated);
  }
  // The source has read "# changed" since before the loop, so the old text proves that neither
  // update copied.
  EXPECT_EQ(read_file_no_follow(out("a.md")), "# A\n");
}

TEST_F(MirrorChanges, UpdateChangesTheGivenFieldsWithoutTouchingFiles) {
  const FileMirror created = create(source_, out("a.md"));
  ASSERT_TRUE(sync_mirror(*db_, {.mirror_id = created.id}));
  const FileMirror synced = mirror(created.id);

  // Switches off and moves in one call; the target is spelled out/./b.md and has to be stored as
  // out/b.md.
  auto moved = update_mirror(
      *db_, {.mirror_id = created.id, .enabled = false, .target_path = (dir_ / "out" / "." / "b.md").string()});
  ASSERT_TRUE(moved) << moved.error();
  EXPECT_EQ(moved->target_path, canonical(out("b.md")));
  EXPECT_FALSE(moved->enabled);
  // The time of the last copy survives the move, even though that copy went to the old target.
  EXPECT_EQ(moved->last_synced, synced.last_synced);
  EXPECT_EQ(moved->source_path, synced.source_path);
  // Moving a mirror leaves the old copy on disk and does not write the new one.
  EXPECT_TRUE(fs::exists(out("a.md")));
  EXPECT_FALSE(fs::exists(out("b.md")));

  // With no target given, switching back on keeps the target from the previous update instead of
  // returning to a.md.
  auto back_on = update_mirror(*db_, {.mirror_id = created.id, .enabled = true, .target_path = std::nullopt});
  ASSERT_TRUE(back_on) << back_on.error();
  EXPECT_TRUE(back_on->enabled);
  EXPECT_EQ(back_on->target_path, canonical(out("b.md")));
}

TEST_F(MirrorChanges, UpdateRefusalsLeaveTheRowAsItWas) {
  fs::create_directories(dir_ / "config");
  const FileMirror taken = create(source_, out("taken.md"));
  const FileMirror subject = create(source_, out("a.md"));
  const std::string source = canonical(source_);

  struct Case {
    const char* name;
    std::string id;
    std::optional<bool> enabled;
    std::optional<std::string> target;
    std::string display;
  };
  // A malformed id and a well-formed but unknown one give different errors. The duplicate case
  // also asks for enabled = false, so an update that applied one field before checking the other
  // would leave subject switched off.
  const std::vector<Case> cases = {
      {"bad id", "not-a-uuid", true, std::nullopt,
       "validation error: invalid UUID format: expected format like '550e8400-e29b-41d4-a716-446655440000', got "
       "'not-a-uuid'"},
      {"unknown id", kAbsent, true, std::nullopt, std::string("mirror not found: ") + kAbsent},
      {"target parent missing", subject.id, std::nullopt, (dir_ / "nowhere" / "x.md").string(),
       "security: parent directory does not exist: " + (dir_ / "nowhere").string()},
      {"target is the source", subject.id, std::nullopt, (dir_ / "notes" / "." / "a.md").string(), kSamePaths},
      {"target of another mirror", subject.id, false, out("taken.md").string(),
       "duplicate mirror target for note " + source + ": " + taken.target_path},
      {"target in the data directory", subject.id, std::nullopt, (dir_ / "db" / "a.md").string(),
       "validation error: mirror target would be inside the data directory: " + (dir_ / "db").string()},
  };
  for (const Case& c : cases) {
    auto refused = update_mirror(*db_, {.mirror_id = c.id, .enabled = c.enabled, .target_path = c.target});
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error().display(), c.display) << c.name;
  }
  // Both rows must match in full, updated_at included, so a refusal may not even refresh the
  // timestamp.
  EXPECT_EQ(all(), (std::vector<FileMirror>{taken, subject}));
}

TEST_F(MirrorChanges, SwitchingOffIsAllowedWhereSwitchingOnIsNot) {
  fs::create_directories(dir_ / "config");
  const FileMirror created = create(source_, out("a.md"));
  const std::string in_data_dir = (dir_ / "db" / "a.md").string();

  // A target inside the data directory is accepted here because the same call switches the mirror
  // off.
  auto off = update_mirror(*db_, {.mirror_id = created.id, .enabled = false, .target_path = in_data_dir});
  ASSERT_TRUE(off) << off.error();
  EXPECT_FALSE(off->enabled);
  // No target is given, yet the call fails: enabling a mirror checks the target already stored in
  // the row.
  auto on = update_mirror(*db_, {.mirror_id = created.id, .enabled = true, .target_path = std::nullopt});
  ASSERT_FALSE(on);
  EXPECT_EQ(on.error().kind(), ErrorKind::Validation);
  EXPECT_FALSE(mirror(created.id).enabled);
}

// ---- removal -----------------------------------------------------------------

TEST_F(MirrorChanges, RemoveDeletesTheTargetOnlyWhenAsked) {
  // What lies at the target path when the mirror is removed.
  enum class Target { NeverWritten, File, Link };
  struct Case {
    const char* name;
    Target target;
    bool delete_target;
    bool target_left;
  };
  const fs::path pointee = dir_ / "elsewhere" / "kept.md";
  write_file_making_folders(pointee, "kept");
  // In the second case deletion is requested for a file that does not exist, which must count as
  // success. target_left is whether the path itself should still exist afterwards.
  for (const Case& c : std::vector<Case>{{"kept on request", Target::File, false, true},
                                         {"never written", Target::NeverWritten, true, false},
                                         {"file deleted", Target::File, true, false},
                                         {"link deleted, pointee kept", Target::Link, true, false}}) {
    // The target is set up after the mirror: a link given at creation would
    // be resolved and its pointee stored instead.
    const fs::path target = out(std::string(c.name) + ".md");
    const FileMirror created = create(source_, target);
    if (c.target == Target::File) write_file_making_folders(target, "copy");
    if (c.target == Target::Link) fs::create_symlink(pointee, target);

    ASSERT_TRUE(remove_mirror(*db_, {.mirror_id = created.id, .delete_target = c.delete_target})) << c.name;
    EXPECT_TRUE(all().empty()) << c.name;
    // symlink_status looks at the path itself. Plain fs::exists would follow a link and report a
    // dangling one as gone.
    EXPECT_EQ(fs::exists(fs::symlink_status(target)), c.target_left) << c.name;
    EXPECT_EQ(read_file_no_follow(pointee), "kept") << c.name;
    // Clears the file that the first case keeps. For the others the path is already gone, and
    // fs::remove then returns false without throwing.
    fs::remove(target);
  }
}

TEST_F(MirrorChanges, RemoveRefusalsDeleteNothing) {
  const FileMirror created = create(source_, out("a.md"));
  write_file_making_folders(out("a.md"), "copy");

  // Any text that is not a UUID fails validation. Both calls ask for the target to be deleted, so
  // its survival below shows that nothing was removed on the way to the refusal.
  auto bad = remove_mirror(*db_, {.mirror_id = "x'; DROP TABLE FileMirror; --", .delete_target = true});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind(), ErrorKind::Validation);
  auto unknown = remove_mirror(*db_, {.mirror_id = kAbsent, .delete_target = true});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().display(), std::string("mirror not found: ") + kAbsent);
  EXPECT_EQ(all(), std::vector<FileMirror>{created});
  EXPECT_EQ(read_file_no_follow(out("a.md")), "copy");
}

TEST_F(MirrorChanges, ATargetThatCannotBeDeletedFailsAfterTheRowIsGone) {
  const FileMirror created = create(source_, out("dir.md"));
  // Turns the target path into a non-empty directory after the mirror was stored.
  write_file_making_folders(out("dir.md") / "inside.md", "not a mirror copy");

  // The row is deleted before the file, so this error does not mean the mirror still exists. A
  // second call with the same id would report that the mirror was not found.
  auto removed = remove_mirror(*db_, {.mirror_id = created.id, .delete_target = true});
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind(), ErrorKind::BackendError);
  EXPECT_EQ(removed.error().display(),
            "backend: failed to delete mirror target file " + created.target_path + ": Is a directory (os error 21)");
  EXPECT_TRUE(all().empty());
  EXPECT_TRUE(fs::exists(out("dir.md") / "inside.md"));
}

TEST_F(MirrorChanges, RemovingTheTargetNeverPassesThroughADirectorySwappedForALink) {
  const fs::path database = dir_ / "db" / "data.redb";
  fs::create_directories(dir_ / "out" / "sub");
  // The target has the database's file name, so swapping its folder alone is enough to make the
  // stored path lead to the database.
  const FileMirror created = create(source_, dir_ / "out" / "sub" / "data.redb");
  // After set-up the target's directory becomes a link to the data
  // directory, so the stored path names the database.
  fs::remove(dir_ / "out" / "sub");
  fs::create_directory_symlink(dir_ / "db", dir_ / "out" / "sub");
  auto bytes = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The default-constructed second iterator marks the end of the stream, so the string receives
    // the whole file byte for byte.
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = bytes(database);
  // An unreadable file would give an empty string both times, and the comparison at the end would
  // prove nothing.
  ASSERT_FALSE(before.empty());

  auto removed = remove_mirror(*db_, {.mirror_id = created.id, .delete_target = true});
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().display(),
            "validation error: mirror target would be inside the data directory: " + (dir_ / "db").string());
  // Unlike a failed deletion, a refused location is found before the row is removed, so the mirror
  // is still there and the next call can use the same id.
  EXPECT_EQ(all(), std::vector<FileMirror>{created});
  EXPECT_EQ(bytes(database), before);

  // A link anywhere on the path is refused, also one leading elsewhere.
  write_file_making_folders(dir_ / "elsewhere" / "data.redb", "someone else's");
  // Removes the link itself; the folder it leads to keeps its contents.
  fs::remove(dir_ / "out" / "sub");
  fs::create_directory_symlink(dir_ / "elsewhere", dir_ / "out" / "sub");
  removed = remove_mirror(*db_, {.mirror_id = created.id, .delete_target = true});
  ASSERT_FALSE(removed);
  // The message names the linked folder, not the file below it. This time the link leads outside
  // the data directory, so the link alone is the reason.
  EXPECT_EQ(removed.error().display(), "security: path is a symbolic link: " + (dir_ / "out" / "sub").string());
  EXPECT_EQ(read_file_no_follow(dir_ / "elsewhere" / "data.redb"), "someone else's");
}

// ---- copying all -------------------------------------------------------------

TEST_F(MirrorChanges, SyncAllCopiesEveryEnabledMirrorInOrder) {
  // With no mirrors at all the call succeeds with an empty list.
  auto none = sync_all_mirrors(*db_, {});
  ASSERT_TRUE(none) << none.error();
  EXPECT_TRUE(none->empty());

  const FileMirror off = create(source_, out("off.md"));
  ASSERT_TRUE(update_mirror(*db_, {.mirror_id = off.id, .enabled = false, .target_path = std::nullopt}));
  // A disabled mirror is left out of the results altogether. Syncing it by its own id would
  // instead give a result with success = false.
  auto only_disabled = sync_all_mirrors(*db_, {});
  ASSERT_TRUE(only_disabled) << only_disabled.error();
  EXPECT_TRUE(only_disabled->empty());
  EXPECT_FALSE(fs::exists(out("off.md")));

  write_file_making_folders(dir_ / "notes" / "b.md", "# B\n");
  const FileMirror first = create(source_, out("1.md"));
  const FileMirror second = create(dir_ / "notes" / "b.md", out("2.md"));
  // Created with a valid source, since create_mirror refuses a missing one; the SQL below then
  // points the row at a file that does not exist.
  const FileMirror broken = create(dir_ / "notes" / "b.md", out("3.md"));
  // A failed copy is a result of its own and does not stop the others.
  ASSERT_TRUE(db_->storage().execute(sql::update("FileMirror")
                                         .set("source_path", canonical(dir_ / "notes" / "gone.md"))
                                         .where(sql::eq("id", broken.id))
                                         .build()));

  auto results = sync_all_mirrors(*db_, {});
  ASSERT_TRUE(results) << results.error();
  // Four rows exist, but the disabled one yields no entry.
  ASSERT_EQ(results->size(), 3u);
  // "# A" and its newline are 4 bytes, as are those of "# B". Results follow the order of
  // creation.
  EXPECT_EQ((*results)[0], (MirrorSyncResult{.mirror_id = first.id, .success = true, .error = {}, .bytes_written = 4}));
  EXPECT_EQ((*results)[1],
            (MirrorSyncResult{.mirror_id = second.id, .success = true, .error = {}, .bytes_written = 4}));
  EXPECT_EQ((*results)[2].mirror_id, broken.id);
  EXPECT_FALSE((*results)[2].success);
  EXPECT_EQ(read_file_no_follow(out("1.md")), "# A\n");
  EXPECT_EQ(read_file_no_follow(out("2.md")), "# B\n");
  EXPECT_FALSE(fs::exists(out("off.md")));
}

// ---- a path's role -----------------------------------------------------------

TEST_F(MirrorChanges, StatusNamesSourcesTargetsAndTheRest) {
  const std::string source = canonical(source_);
  insert_mirror(source, canonical(out("1.md")));
  insert_mirror(source, canonical(out("2.md")), false);
  insert_mirror(source, canonical(out("3.md")));
  // Makes out/1.md the target of a.md and the source of back.md, to see which role is reported.
  insert_mirror(canonical(out("1.md")), canonical(dir_ / "notes" / "back.md"));  // a source and a target

  using Status = MirrorPathStatus;
  struct Case {
    fs::path path;
    Status expected;
  };
  // IsSource{3} counts the disabled mirror to 2.md, and 2.md is still a target although its mirror
  // is off. For out/1.md, being a source wins over being a target, with its single mirror counted.
  const std::vector<Case> cases = {
      {dir_ / "notes" / "." / "a.md", Status{Status::IsSource{3}}},
      {out("2.md"), Status{Status::IsTarget{source}}},
      {out("1.md"), Status{Status::IsSource{1}}},
      {out("unrelated.md"), Status{Status::NotMirrored{}}},
  };
  for (const Case& c : cases) {
    auto status = get_mirror_status_for_path(*db_, {.path = c.path.string()});
    ASSERT_TRUE(status) << c.path << ": " << status.error();
    EXPECT_EQ(*status, c.expected) << c.path;
  }

  // The file itself may be missing, as with unrelated.md above, but its folder has to exist;
  // otherwise the call fails instead of answering NotMirrored.
  auto missing_parent = get_mirror_status_for_path(*db_, {.path = (dir_ / "nowhere" / "a.md").string()});
  ASSERT_FALSE(missing_parent);
  EXPECT_EQ(missing_parent.error().display(),
            "security: parent directory does not exist: " + (dir_ / "nowhere").string());
}

}  // namespace
}  // namespace mw::local
