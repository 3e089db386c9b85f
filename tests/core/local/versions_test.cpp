// Version snapshots on a real single-file database in a temporary directory:
// numbering, pruning and its protection by open conflicts, reading back, and
// every refusal with its text.

#include "core/local/store/versions.hpp"

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/merge/line_diff.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/security/safe_read.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::local {
namespace {

namespace fs = std::filesystem;

// The lower-case, hyphenated spelling is the one the store answers with, so tests compare returned
// ids and folder names with it directly. ProtectionCase keeps string_views of these two strings,
// so they have to outlive the parameterized tests.
const std::string note = "6f1c1a0e-4b7d-4c39-9d1e-2a7b3c4d5e6f";
const std::string other_note = "0d9a3f52-8e61-4f0b-a2c4-7b1e9d3c5a80";

using test::LogCapture;

struct NumberRow {
  std::int64_t version_number = 0;
};
MW_RECORD(NumberRow, MW_FIELD(version_number));

// Gives a test its own temporary directory with an open database in it. The helpers read and write
// the tables and snapshot files directly, so expectations do not rest on the functions under test.
class LocalVersions : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so db() is not dereferenced when
  // opening failed.
  void SetUp() override {
    auto opened = Db::single_file((dir_ / "data.redb").string());
    ASSERT_TRUE(opened) << opened.error();
    db_.emplace(std::move(*opened));
  }

  // Valid only while db_ holds a handle. file() and numbers() go through it too, so a test that
  // resets db_ must work out its paths beforehand.
  Db& db() { return *db_; }
  // Computes the path without needing the file to exist, which lets tests ask for pruned or never
  // created snapshots.
  fs::path file(std::string_view id, std::int64_t n) { return *db().version_file_path(id, n); }

  // The note's snapshot numbers in the table, lowest first.
  std::vector<std::int64_t> numbers(std::string_view id = note) {
    // The query sets no order, so the numbers are sorted below before they are compared with
    // range().
    auto result = db().storage().execute(
        sql::select({"version_number"}).from("NoteVersion").where(sql::eq("note_id", std::string(id))).build());
    EXPECT_TRUE(result) << result.error();
    auto rows = sql::rows_of<NumberRow>(*result);
    std::vector<std::int64_t> out;
    for (const auto& row : *rows) out.push_back(row.version_number);
    std::sort(out.begin(), out.end());
    return out;
  }

  // Snapshots 1..count made the ordinary way.
  void create_many(std::int64_t count) {
    // Expects an empty series, since the number handed out must equal n. Counts above 51 would
    // prune on the way; seed() builds longer series. Snapshot n holds "text n", so snapshots 1 to
    // 9 are 6 bytes long.
    for (std::int64_t n = 1; n <= count; ++n) {
      auto made = create_note_version(db(), {.note_id = note, .content = "text " + std::to_string(n)});
      ASSERT_TRUE(made) << made.error();
      ASSERT_EQ(made->version_number, n);
    }
  }

  // A row and its file written directly, as another writer of the table would.
  void seed(std::int64_t from, std::int64_t to) {
    // Going around create_note_version means no pruning runs, so sixty rows can stand where the
    // ordinary way would leave 51. The folder has to be made first because ofstream does not
    // create directories.
    fs::create_directories(*db().versions_dir(note));
    for (std::int64_t n = from; n <= to; ++n) {
      const std::string text = "seeded " + std::to_string(n);
      // The temporary stream is closed at the end of the statement, so the text is on disk before
      // the row that describes it is inserted.
      std::ofstream(file(note, n)) << text;
      auto inserted = db().storage().execute(sql::insert_into("NoteVersion")
                                                 .columns({"note_id", "version_number", "content_size"})
                                                 .values({std::string(note), n, std::int64_t(text.size())})
                                                 .build());
      ASSERT_TRUE(inserted) << inserted.error();
    }
  }

  // The three numbers are versions of the note, not snapshot numbers. Pruning looks at the lowest
  // of them, whichever column it stands in.
  void add_conflict(std::string_view id, std::int64_t base, std::int64_t local, std::int64_t remote,
                    bool resolved = false) {
    auto inserted =
        db().storage().execute(sql::insert_into("Conflict")
                                   .columns({"note_id", "base_version", "local_version", "remote_version", "resolved"})
                                   .values({std::string(id), base, local, remote, resolved})
                                   .build());
    ASSERT_TRUE(inserted) << inserted.error();
  }

  // Both ends are included: range(2, 52) holds 51 numbers.
  static std::vector<std::int64_t> range(std::int64_t from, std::int64_t to) {
    std::vector<std::int64_t> out;
    for (std::int64_t n = from; n <= to; ++n) out.push_back(n);
    return out;
  }

  // Members are destroyed in reverse order, so the database handle closes before the directory
  // object it lives in goes away. Keep dir_ declared first.
  test::TempDir dir_;
  std::optional<Db> db_;
};

TEST_F(LocalVersions, FirstSnapshotsAreNumberedFromOneWithFileAndRow) {
  const std::string device = *db().current_device_id();
  auto first = create_note_version(db(), {.note_id = note, .content = "# Title\nbody", .device_id = device});
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->version_number, 1);
  EXPECT_EQ(first->note_id, note);
  EXPECT_EQ(first->content, "# Title\nbody");
  EXPECT_EQ(first->device_id, device);
  // A hyphenated UUID is 32 hex digits and 4 hyphens.
  EXPECT_EQ(first->id.size(), 36u);
  EXPECT_FALSE(first->content_hash);
  EXPECT_EQ(file(note, 1), dir_.path() / "versions" / std::string(note) / "1.md");
  EXPECT_EQ(*security::read_to_string_no_follow(file(note, 1)), "# Title\nbody");

  auto second = create_note_version(db(), {.note_id = note, .content = "second"});
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->version_number, 2);
  EXPECT_FALSE(second->device_id);
  EXPECT_NE(second->id, first->id);

  // Fetching rebuilds the record from the row and the file, and it must equal what create
  // returned, including the fields not checked one by one above.
  auto again = fetch_note_version(db(), {.note_id = note, .version_number = 1});
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, *first);
}

TEST_F(LocalVersions, ContentSizeCountsBytes) {
  struct Case {
    const char* text;
    std::int64_t size;
  };
  // The e with an acute accent takes two bytes in UTF-8, so the first text has 5 characters but 6
  // bytes. Empty text is a valid snapshot with an empty file and size 0.
  const Case cases[] = {{"h\xc3\xa9llo", 6}, {"", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto made = create_note_version(db(), {.note_id = note, .content = c.text});
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->content, c.text);
    // The number alone picks out the row because the table holds a single note's series here.
    auto size = db().storage().execute(sql::select({"content_size"})
                                           .from("NoteVersion")
                                           .where(sql::eq("version_number", made->version_number))
                                           .build());
    EXPECT_EQ(size->rows()->rows.at(0).at(0).integer, c.size);
    EXPECT_EQ(fs::file_size(file(note, made->version_number)), static_cast<std::uintmax_t>(c.size));
  }
}

TEST_F(LocalVersions, NumbersFollowTheHighestRowSoAFreedNewestNumberIsReused) {
  create_many(10);
  // Deletes the row and leaves the file, so the next snapshot with that number finds an old file
  // in its place.
  auto drop = [&](std::int64_t n) {
    auto deleted = db().storage().execute(
        sql::delete_from("NoteVersion")
            .where(sql::all_of({sql::eq("note_id", std::string(note)), sql::eq("version_number", n)}))
            .build());
    ASSERT_TRUE(deleted) << deleted.error();
  };
  // The highest remaining row is 9, so the next number is 10 again. The old 10.md still holds
  // "text 10" and must be replaced completely, not appended to.
  drop(10);
  auto reused = create_note_version(db(), {.note_id = note, .content = "replacement"});
  ASSERT_TRUE(reused) << reused.error();
  EXPECT_EQ(reused->version_number, 10);
  EXPECT_EQ(*security::read_to_string_no_follow(file(note, 10)), "replacement");

  // A hole in the middle is not filled: the highest row is still 10, so the next number is 11.
  drop(5);
  auto next = create_note_version(db(), {.note_id = note, .content = "after a gap"});
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(next->version_number, 11);
  // Another note's series is its own.
  auto other = create_note_version(db(), {.note_id = other_note, .content = "elsewhere"});
  ASSERT_TRUE(other) << other.error();
  EXPECT_EQ(other->version_number, 1);
}

TEST_F(LocalVersions, PruningKeepsTheNewestFiftyOne) {
  // With 51 snapshots the limit is reached but not passed, so nothing is pruned yet. The 52nd
  // moves the bound to 52 - 50 = 2 and only snapshot 1 goes, both row and file.
  create_many(51);
  EXPECT_EQ(numbers(), range(1, 51));
  EXPECT_TRUE(fs::exists(file(note, 1)));

  auto made = create_note_version(db(), {.note_id = note, .content = "fifty-two"});
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(numbers(), range(2, 52));
  EXPECT_FALSE(fs::exists(file(note, 1)));
  EXPECT_TRUE(fs::exists(file(note, 2)));
  auto pruned = fetch_note_version(db(), {.note_id = note, .version_number = 1});
  ASSERT_FALSE(pruned);
  EXPECT_EQ(pruned.error().kind(), ErrorKind::VersionNotFound);

  // Its file is freed off the caller's path, but freed: once the handle
  // is closed no descriptor of this process still holds it.
  const fs::path folder = file(note, 1).parent_path();
  db_.reset();
  EXPECT_EQ(test::deleted_files_held_in(folder), std::vector<std::string>{});
}

// One row of the pruning table: the conflict to insert and the lowest snapshot number expected to
// survive. GoogleTest builds the test name from name, so it may hold only letters, digits and
// underscores.
struct ProtectionCase {
  const char* name;
  std::string_view conflict_note;
  std::int64_t base, local, remote;
  bool resolved;
  std::int64_t lowest_kept;
};

class LocalVersionsProtection : public LocalVersions, public ::testing::WithParamInterface<ProtectionCase> {};

// Sixty snapshots and one conflict, then the sixty-first: the bound is the
// 51st newest number unless an unresolved conflict of this note names a
// lower one.
TEST_P(LocalVersionsProtection, SixtyFirstSnapshotPrunesBelowTheBound) {
  const ProtectionCase& c = GetParam();
  // Seeded rather than created, because creating sixty snapshots would already have pruned before
  // the conflict exists.
  seed(1, 60);
  add_conflict(c.conflict_note, c.base, c.local, c.remote, c.resolved);
  auto made = create_note_version(db(), {.note_id = note, .content = "sixty-one"});
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(numbers(), range(c.lowest_kept, 61));
  // Checking the files on both sides of the bound shows that files are removed in step with rows
  // and that the bound itself is kept.
  EXPECT_FALSE(fs::exists(file(note, c.lowest_kept - 1)));
  EXPECT_TRUE(fs::exists(file(note, c.lowest_kept)));
}

// With 61 snapshots the newest 51 are 11 to 61, so the plain cutoff is 11. In the first case the
// lowest of 7, 4 and 9 is 4, below 11, so pruning stops there. In the second the lowest is 58,
// above 11, so the cutoff stands. In the last two the conflict does not count, being resolved or
// another note's, although its lowest number is also 4.
INSTANTIATE_TEST_SUITE_P(
    LocalVersionsConflicts, LocalVersionsProtection,
    ::testing::Values(ProtectionCase{"unresolved_conflict_bounds_at_its_lowest", note, 7, 4, 9, false, 4},
                      ProtectionCase{"conflict_above_the_cutoff_changes_nothing", note, 58, 59, 60, false, 11},
                      ProtectionCase{"resolved_conflict_protects_nothing", note, 4, 7, 9, true, 11},
                      ProtectionCase{"other_notes_conflict_protects_nothing", other_note, 4, 7, 9, false, 11}),
    [](const ::testing::TestParamInfo<ProtectionCase>& info) { return std::string(info.param.name); });

// Conflicts name note versions; snapshots are numbered apart from them. Here
// snapshots 1..60 hold versions 21..80, and a conflict needs version 25:
// snapshot 5, which a bound read as a snapshot number would prune.
TEST_F(LocalVersions, ProtectionFollowsTheVersionsSnapshotsHoldNotTheirNumbers) {
  seed(1, 60);
  // Snapshot 1 now holds version 21 and snapshot 60 holds version 80, so the two numberings can no
  // longer be mistaken for each other.
  ASSERT_TRUE(db().storage().execute_sql("UPDATE NoteVersion SET note_version = version_number + 20"));
  add_conflict(note, 25, 25, 30);
  // This overload takes a parsed id and is told the note version outright, here 81, which
  // continues the series of held versions.
  ASSERT_TRUE(create_note_version(db(), test::uuid_of(note), "sixty-one", std::nullopt, 81));
  // The plain cutoff is 11. Version 25 sits in snapshot 5, so 5 becomes the bound. Taken as a
  // snapshot number, 25 would lie above the cutoff and protect nothing, leaving 11 to 61.
  EXPECT_EQ(numbers(), range(5, 61));
  auto base = fetch_note_version_text(db(), test::uuid_of(note), 25);
  ASSERT_TRUE(base) << base.error();
  EXPECT_EQ(*base, "seeded 5");
}

// A snapshot of the note's present text holds the note's version; any other
// text (a restored old one, say) holds none that is known.
TEST_F(LocalVersions, ASnapshotHoldsThePresentVersionOnlyForThePresentText) {
  const fs::path note_file = dir_ / "note.md";
  std::ofstream(note_file) << "present\n";
  // The note stands at version 7, and the path set below ties it to the file on this device.
  // Together they let create_note_version compare the snapshot's text with the present one.
  ASSERT_TRUE(db().storage().execute(sql::insert_into("Note")
                                         .columns({"id", "name", "directory_id", "version_number"})
                                         .values({std::string(note), "n", db().root_id(), std::int64_t{7}})
                                         .build()));
  ASSERT_TRUE(
      set_note_path(db(), {.device_id = *db().current_device_id(), .note_id = note, .local_path = note_file.string()}));
  ASSERT_TRUE(create_note_version(db(), {.note_id = note, .content = "present\n"}));
  // This text differs from the file, so the row gets a null note_version. Labelling it 7 would
  // make a lookup of version 7 ambiguous between two texts.
  auto older = create_note_version(db(), {.note_id = note, .content = "an older text\n"});
  ASSERT_TRUE(older) << older.error();
  auto present = fetch_note_version_text(db(), test::uuid_of(note), 7);
  ASSERT_TRUE(present) << present.error();
  EXPECT_EQ(*present, "present\n");
  auto rows = db().storage().execute(sql::select({"note_version"})
                                         .from("NoteVersion")
                                         .where(sql::eq("version_number", older->version_number))
                                         .build());
  ASSERT_TRUE(rows) << rows.error();
  EXPECT_EQ(rows->rows()->rows.at(0).at(0).kind, sql::ValueKind::Null);
  // A version that no snapshot holds is a successful answer without text, unlike
  // fetch_note_version, which reports a missing snapshot number as an error.
  auto none = fetch_note_version_text(db(), test::uuid_of(note), 6);
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(*none, std::nullopt);
}

TEST_F(LocalVersions, ResolvingTheConflictLetsTheNextSnapshotPruneToFiftyOne) {
  seed(1, 60);
  // The lowest version named is 4, so the 61st snapshot prunes 1 to 3 and keeps 58 snapshots
  // instead of 51.
  add_conflict(note, 4, 7, 9);
  ASSERT_TRUE(create_note_version(db(), {.note_id = note, .content = "61"}));
  EXPECT_EQ(numbers(), range(4, 61));

  ASSERT_TRUE(db().storage().execute(
      sql::update("Conflict").set("resolved", true).where(sql::eq("note_id", std::string(note))).build()));
  // Protection is worked out anew at each snapshot. With the conflict resolved the bound is 62 -
  // 50 = 12, so the held-back snapshots 4 to 11 go in this one pass.
  ASSERT_TRUE(create_note_version(db(), {.note_id = note, .content = "62"}));
  EXPECT_EQ(numbers(), range(12, 62));
  EXPECT_FALSE(fs::exists(file(note, 11)));
}

TEST_F(LocalVersions, UnreadableConflictsStopPruningRatherThanDropProtection) {
  seed(1, 60);
  // A version column holding text cannot be decoded as a number.
  ASSERT_TRUE(
      db().storage().execute_sql("INSERT INTO Conflict (note_id, base_version, local_version, "
                                 "remote_version) VALUES ('" +
                                 std::string(note) + "', 'x', 7, 9)"));
  // Capturing starts after the seeding, and lines() is read while the capture is still alive.
  LogCapture log;
  auto made = create_note_version(db(), {.note_id = note, .content = "61"});
  ASSERT_TRUE(made) << made.error();
  // The snapshot itself succeeds and all 61 stay. Ignoring the undecodable conflict would have
  // pruned 1 to 10, which cannot be undone, while keeping too many can be put right by a later
  // pass.
  EXPECT_EQ(numbers(), range(1, 61));
  EXPECT_TRUE(fs::exists(file(note, 1)));
  const auto lines = log.lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("warning Skipping version pruning");
  }));
}

TEST_F(LocalVersions, AMissingPrunedFileIsLoggedAndTheOthersStillGo) {
  // The 53rd snapshot moves the bound to 53 - 50 = 3, so 1 and 2 are pruned. File 2 is already
  // gone by then.
  seed(1, 52);
  fs::remove(file(note, 2));
  LogCapture log;
  auto made = create_note_version(db(), {.note_id = note, .content = "53"});
  ASSERT_TRUE(made) << made.error();
  // Row 2 is deleted although its file could not be, and the missing file does not fail the
  // snapshot; it leaves a debug line.
  EXPECT_EQ(numbers(), range(3, 53));
  EXPECT_FALSE(fs::exists(file(note, 1)));
  const std::string expected = "debug Failed to remove pruned version file path=" + file(note, 2).string() +
                               " error=No such file or directory (os error 2)";
  const auto lines = log.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << testing::PrintToString(lines);
}

TEST_F(LocalVersions, EveryIdSpellingNamesOneCanonicalSeries) {
  // The same id as note in capitals. With braces, with the urn:uuid: prefix and, further down,
  // without hyphens, it must lead to the same rows and the same folder, or one note would have
  // several series.
  const std::string upper = "6F1C1A0E-4B7D-4C39-9D1E-2A7B3C4D5E6F";
  auto made = create_note_version(db(), {.note_id = "{" + upper + "}", .content = "text"});
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->note_id, note);
  EXPECT_TRUE(fs::exists(dir_.path() / "versions" / std::string(note) / "1.md"));
  EXPECT_FALSE(fs::exists(dir_.path() / "versions" / ("{" + upper + "}")));

  auto fetched = fetch_note_version(db(), {.note_id = "urn:uuid:" + upper, .version_number = 1});
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_EQ(fetched->content, "text");
  // Number 2 shows that the spelling without hyphens continued the series started with braces.
  auto next = create_note_version(db(), {.note_id = "6f1c1a0e4b7d4c399d1e2a7b3c4d5e6f", .content = "more"});
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(next->version_number, 2);
}

TEST_F(LocalVersions, IdsThatAreNotUuidsWriteNothing) {
  // The id becomes a folder name under versions, so text such as "../../etc" has to be turned away
  // before a path is built from it.
  for (const char* id : {"../../etc", "6f1c1a0e/4b7d", "not-a-uuid", ""}) {
    SCOPED_TRACE(id);
    auto made = create_note_version(db(), {.note_id = id, .content = "text"});
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().display(),
              "validation error: invalid UUID format: expected format like "
              "'550e8400-e29b-41d4-a716-446655440000', got '" +
                  std::string(id) + "'");
    auto fetched = fetch_note_version(db(), {.note_id = id, .version_number = 1});
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().kind(), ErrorKind::Validation);
  }
  // The note id is valid here, so the refusal comes from the device id, and it too must come
  // before the folder is made.
  auto bad_device = create_note_version(db(), {.note_id = note, .content = "text", .device_id = "laptop"});
  ASSERT_FALSE(bad_device);
  EXPECT_EQ(bad_device.error().kind(), ErrorKind::Validation);
  EXPECT_FALSE(fs::exists(dir_.path() / "versions"));
  EXPECT_TRUE(numbers().empty());
}

TEST_F(LocalVersions, CounterAtMaximumIsRefusedAndLogged) {
  // The next number would be the maximum plus one, which a signed 64-bit integer cannot hold, so
  // the call must refuse before adding.
  ASSERT_TRUE(db().storage().execute(sql::insert_into("NoteVersion")
                                         .columns({"note_id", "version_number"})
                                         .values({std::string(note), std::numeric_limits<std::int64_t>::max()})
                                         .build()));
  LogCapture log;
  auto made = create_note_version(db(), {.note_id = note, .content = "text"});
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().display(),
            "backend: version snapshot overflow for note " + std::string(note) + ": counter at maximum value");
  // The whole captured log is compared, so an additional line would fail the test as well.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"error Version snapshot counter overflow detected note_id=" +
                                                   std::string(note) + " version=9223372036854775807"}));
  EXPECT_EQ(numbers().size(), 1u);
  EXPECT_FALSE(fs::exists(dir_.path() / "versions"));
}

TEST_F(LocalVersions, UncreatableDirectoryLeavesNoRow) {
  // A plain file named versions makes it impossible to create the note's folder beneath it. The
  // row must not be left behind, since it would name a snapshot without text.
  std::ofstream(dir_.path() / "versions") << "a file in the way";
  auto made = create_note_version(db(), {.note_id = note, .content = "text"});
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().kind(), ErrorKind::BackendError);
  EXPECT_TRUE(made.error().display().starts_with("backend: failed to create version directory: "))
      << made.error().display();
  EXPECT_TRUE(numbers().empty());
}

TEST_F(LocalVersions, FetchReportsMissingRowsAndUnreadableFiles) {
  create_many(3);
  const std::string id(note);

  auto no_row = fetch_note_version(db(), {.note_id = note, .version_number = 9});
  ASSERT_FALSE(no_row);
  EXPECT_EQ(no_row.error().display(), "version not found: version 9 not found for note " + id);

  // The row is still there, so the lookup gets as far as the file. The kind stays "version not
  // found", with the read error and its path appended.
  fs::remove(file(note, 1));
  auto no_file = fetch_note_version(db(), {.note_id = note, .version_number = 1});
  ASSERT_FALSE(no_file);
  EXPECT_EQ(no_file.error().display(), "version not found: failed to read version file " + file(note, 1).string() +
                                           ": not found: file not found: " + file(note, 1).string());

  const fs::path secret = dir_.path() / "secret.txt";
  std::ofstream(secret) << "not a snapshot";
  fs::remove(file(note, 2));
  // The link's target exists and is readable, so the refusal is due to the link itself and not to
  // a failed read.
  fs::create_symlink(secret, file(note, 2));
  auto linked = fetch_note_version(db(), {.note_id = note, .version_number = 2});
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().display(), "version not found: failed to read version file " + file(note, 2).string() +
                                          ": security: path is a symbolic link: " + file(note, 2).string());

  // The bytes FF and FE never occur in UTF-8, so the file cannot be returned as text.
  std::ofstream(file(note, 3), std::ios::binary) << "\xff\xfe";
  auto binary = fetch_note_version(db(), {.note_id = note, .version_number = 3});
  ASSERT_FALSE(binary);
  EXPECT_EQ(binary.error().kind(), ErrorKind::VersionNotFound);

  // The table accepts a second row with the same number. Fetching needs exactly one match, so two
  // are reported like none. The message has no file part, which shows that the refusal comes
  // before the file is read.
  ASSERT_TRUE(db().storage().execute(
      sql::insert_into("NoteVersion").columns({"note_id", "version_number"}).values({id, std::int64_t{3}}).build()));
  auto doubled = fetch_note_version(db(), {.note_id = note, .version_number = 3});
  ASSERT_FALSE(doubled);
  EXPECT_EQ(doubled.error().display(), "version not found: version 3 not found for note " + id);
}

TEST_F(LocalVersions, RestoringStoresTheOldTextAsTheNextSnapshot) {
  ASSERT_TRUE(create_note_version(db(), {.note_id = note, .content = "intro\nfirst draft\n"}));
  ASSERT_TRUE(create_note_version(db(), {.note_id = note, .content = "intro\nsecond draft\n"}));

  auto old = fetch_note_version(db(), {.note_id = note, .version_number = 1});
  ASSERT_TRUE(old) << old.error();
  // Restoring has no call of its own: the old text is stored again as a new snapshot, so number 2
  // stays in the history and the restore can itself be undone.
  auto restored = create_note_version(db(), {.note_id = note, .content = old->content});
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(restored->version_number, 3);
  EXPECT_EQ(restored->content, "intro\nfirst draft\n");
  EXPECT_EQ(numbers(), range(1, 3));

  // Compares snapshot 2 with the restored text. The unchanged line is marked with a space, the
  // removed one with a minus and the added one with a plus.
  const merge::LineDiff diff =
      merge::diff_lines(fetch_note_version(db(), {.note_id = note, .version_number = 2})->content, restored->content);
  EXPECT_EQ(diff.text, " intro\n-second draft\n+first draft\n");
}

// ---- replacing a snapshot's text ---------------------------------------------

struct SizeRow {
  std::int64_t content_size = 0;
};
MW_RECORD(SizeRow, MW_FIELD(content_size));

class ReplacedVersions : public LocalVersions {
 protected:
  // Reads the column itself, because it has to be checked apart from the text that
  // fetch_note_version returns. The snapshot's row must exist.
  std::int64_t recorded_size(std::int64_t n) {
    auto result = db().storage().execute(
        sql::select({"content_size"})
            .from("NoteVersion")
            .where(sql::all_of({sql::eq("note_id", std::string(note)), sql::eq("version_number", n)}))
            .build());
    EXPECT_TRUE(result) << result.error();
    return sql::one_row_of<SizeRow>(*result).value().content_size;
  }
};

TEST_F(ReplacedVersions, TheFileAndTheSizeChangeAndNothingElse) {
  const std::string device = *db().current_device_id();
  auto first = create_note_version(db(), {.note_id = note, .content = "short", .device_id = device});
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(create_note_version(db(), {.note_id = note, .content = "second"}));

  // 40 characters but 41 bytes, because the last one takes two. The recorded size must follow the
  // bytes.
  const std::string longer = "a rather longer text in another form, h\xc3\xa9";
  auto replaced = replace_note_version_text(db(), test::uuid_of(note), 1, longer);
  ASSERT_TRUE(replaced) << replaced.error();

  auto again = fetch_note_version(db(), {.note_id = note, .version_number = 1});
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->content, longer);
  // Id, device and creation time are kept: replacing rewrites an existing snapshot and does not
  // make a new one.
  EXPECT_EQ(again->id, first->id);
  EXPECT_EQ(again->device_id, device);
  EXPECT_EQ(again->created_at, first->created_at);
  EXPECT_EQ(recorded_size(1), static_cast<std::int64_t>(longer.size()));
  EXPECT_EQ(fetch_note_version(db(), {.note_id = note, .version_number = 2})->content, "second");
  EXPECT_EQ(numbers(), range(1, 2));
}

TEST_F(ReplacedVersions, AMissingSnapshotOrALinkAtItsFileChangesNothing) {
  create_many(2);
  const std::string id(note);

  // Without a row for number 7 the call stops before writing, so no stray file 7.md appears.
  auto missing = replace_note_version_text(db(), test::uuid_of(note), 7, "x");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().display(), "version not found: version 7 not found for note " + id);
  EXPECT_FALSE(fs::exists(file(note, 7)));
  EXPECT_EQ(numbers(), range(1, 2));

  const fs::path secret = dir_.path() / "secret.txt";
  std::ofstream(secret) << "not a snapshot";
  fs::remove(file(note, 2));
  fs::create_symlink(secret, file(note, 2));
  // Writing through the link would overwrite the target outside the snapshot folder. The error
  // arrives unwrapped, while fetch_note_version puts "version not found" in front of it.
  auto linked = replace_note_version_text(db(), test::uuid_of(note), 2, "a much longer replacement text");
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().display(), "security: path is a symbolic link: " + file(note, 2).string());
  EXPECT_TRUE(fs::is_symlink(file(note, 2)));
  EXPECT_EQ(*security::read_to_string_no_follow(secret), "not a snapshot");
  // "text 2" is 6 bytes and the refused replacement is 30, so a size still at 6 shows that the row
  // is not updated ahead of the file.
  EXPECT_EQ(recorded_size(2), 6) << "the size waits for the file";
}

// Uses no fixture, since LocalVersions opens a single-file database. In memory there is no folder
// for snapshot files, so create and replace are refused by the backend, while fetch simply finds
// no row.
TEST(LocalVersionsMemory, SnapshotsAreRefusedWithoutASingleFileStorage) {
  auto db = Db::memory();
  ASSERT_TRUE(db) << db.error();
  auto made = create_note_version(*db, {.note_id = note, .content = "text"});
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().display(), "backend: version history not supported for this backend");
  auto fetched = fetch_note_version(*db, {.note_id = note, .version_number = 1});
  ASSERT_FALSE(fetched);
  EXPECT_EQ(fetched.error().display(), "version not found: version 1 not found for note " + std::string(note));
  auto replaced = replace_note_version_text(*db, test::uuid_of(note), 1, "text");
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().display(), "backend: version history not supported for this backend");
  // The refusal must come before the insert, so the table exists but stays empty.
  auto rows = db->storage().execute_sql("SELECT count(*) FROM NoteVersion");
  EXPECT_EQ(rows->rows()->rows.at(0).at(0).integer, 0);
}

}  // namespace
}  // namespace mw::local
