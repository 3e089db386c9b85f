// Conflict records and their folders on a real single-file database in a
// temporary directory: creation, the choice of base text, refreshes, folders
// that vanished, the rollbacks, and reading conflicts back.

#include "core/local/store/conflicts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/local/store/sql/row_decoder.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/local/store/versions.hpp"
#include "core/security/safe_read.hpp"
#include "core/security/uuid.hpp"
#include "core/security/validation.hpp"
#include "tests/support/count_row.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::local {
namespace {

using test::read_file_no_follow;

namespace fs = std::filesystem;

// All three ids are written in lower case, the spelling results are compared with, so a test that
// passes an upper-cased id can tell whether it was brought back to this form. No test here inserts
// a note row for this id: snapshots and conflicts are made for the bare id.
constexpr std::string_view note = "0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b";
constexpr std::string_view remote_device = "0190a1b2-c3d4-7e5f-8a6b-00000000beef";
constexpr std::string_view other_device = "0190a1b2-c3d4-7e5f-8a6b-00000000cafe";

// Date, T, time, an optional fraction of 3, 6 or 9 digits, Z.
bool is_timestamp_text(const std::string& text) {
  // Each 'd' stands for one digit and other characters for themselves. The shape is 19 characters
  // long, so the shortest text accepted is 20, as in "2024-01-02T03:04:05Z". The length test has
  // to come first, because the loop indexes the text by the shape's positions.
  const std::string shape = "dddd-dd-ddTdd:dd:dd";
  if (text.size() < shape.size() + 1 || text.back() != 'Z') return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    // The shape's character picks which mismatch is tested: not a digit, or not the same
    // character. The cast matters because isdigit is undefined for negative char values.
    if (shape[i] == 'd' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i]) return false;
  }
  // What lies between the seconds and the final Z. For "2024-01-02T03:04:05.123Z", 24 characters,
  // this takes 24 - 19 - 1 = 4 of them, ".123", which leaves 3 digits below.
  const std::string fraction = text.substr(shape.size(), text.size() - shape.size() - 1);
  if (fraction.empty()) return true;
  // The empty fraction has already returned, so this subtraction cannot wrap. A lone "." gives 0
  // digits and is refused.
  const std::size_t digits = fraction.size() - 1;
  return fraction[0] == '.' && (digits == 3 || digits == 6 || digits == 9) &&
         std::all_of(fraction.begin() + 1, fraction.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Gives an id in its other valid spelling. Digits and hyphens pass through toupper unchanged, so
// only the hex letters differ.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Each test gets a fresh database file and, beside it, the "conflicts" directory with one folder
// per conflict id. Tests usually lay down snapshots, call create() with the two texts and
// versions, and then compare three views of the outcome: the returned ConflictInfo, the files on
// disk and the rows counted through SQL. Keeping the three apart matters, since a refresh or a
// rollback can be right in one and wrong in another.
class ConflictCreation : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so tests may use db_ and device_
  // unchecked. The device id is copied out at the start because some tests change or clear the
  // current device later.
  void SetUp() override {
    auto opened = Db::single_file((dir_ / "data.redb").string());
    ASSERT_TRUE(opened) << opened.error();
    db_ = std::make_unique<Db>(std::move(*opened));
    ASSERT_TRUE(db_->current_device_id());
    device_ = *db_->current_device_id();
  }

  // Builds the path from the id exactly as given, so callers pass the id that came back from the
  // store, not an upper-cased one.
  fs::path folder(const std::string& id) const { return dir_ / "conflicts" / id; }

  // Snapshots 1..count of the note, holding "s1", "s2", ..., the texts of
  // note versions 1..count.
  void snapshots(std::string_view id, int count) {
    // Text and version run in step: snapshots(note, 4) stores "s1" for version 1 up to "s4" for
    // version 4, so a base text names the version it came from. A failed ASSERT leaves only this
    // helper; the calling test goes on.
    for (int n = 1; n <= count; ++n) {
      ASSERT_TRUE(create_note_version(*db_, test::uuid_of(id), "s" + std::to_string(n), std::nullopt, n));
    }
  }

  // Counts the note's open conflicts whatever device they belong to. Rows that do not decode give
  // -1, which matches no expected count, so a decoding failure cannot pass for zero rows.
  std::int64_t unresolved_rows(std::string_view id = note) {
    auto result = db_->storage().execute(sql::select({"id"})
                                             .from("Conflict")
                                             .where(sql::all_of({sql::eq("note_id", std::string(id)),
                                                                 sql::eq("resolved", false)}))
                                             .build());
    EXPECT_TRUE(result) << result.error();
    auto rows = sql::rows_of<IdRow>(*result);
    return rows ? static_cast<std::int64_t>(rows->size()) : -1;
  }

  // Sets the row's resolution columns directly and leaves the conflict's folder alone, so tests
  // decide separately what happens to the files.
  void mark_resolved(const std::string& id) {
    ASSERT_TRUE(db_->storage().execute(sql::update("Conflict")
                                           .set("resolved", true)
                                           .set("resolution", "KeepLocal")
                                           .set("resolved_at", sql::now())
                                           .where(sql::eq("id", id))
                                           .build()));
  }

  // Fixes the remote device so that tests vary only texts, versions and note. The local version
  // comes before the remote one, and it is the version whose snapshot becomes the base. Tests that
  // need another remote device, none at all, or a sealed text reader call create_conflict
  // themselves.
  Result<ConflictInfo> create(std::string_view local, std::string_view remote, std::int64_t local_version,
                              std::int64_t remote_version, std::string_view id = note) {
    return create_conflict(*db_, test::uuid_of(id), local, remote, remote_device, local_version, remote_version);
  }

  // Members are destroyed in reverse order, so declaring the directory before db_ means the
  // database object goes first, while its directory object still exists.
  test::TempDir dir_;
  std::unique_ptr<Db> db_;
  std::string device_;
};

TEST_F(ConflictCreation, FirstMismatchStoresTheRowAndThreeFilesByteForByte) {
  snapshots(note, 4);
  // Windows line ends, a front matter and a missing last newline: translating, trimming or
  // completing the text on its way to disk would break the comparisons below.
  const std::string local = "---\r\nid: x\r\n---\r\nlocal line";
  const std::string remote = "remote\r\nno newline at end";

  auto made = create(local, remote, 4, 6);
  ASSERT_TRUE(made) << made.error();
  // The id has to equal its own canonical form, which is stricter than merely being a UUID that
  // parses.
  EXPECT_EQ(security::validate_uuid(made->id).value_or(Uuid{}).text(), made->id);
  // Index 14 is the first character of the third group (8 + 1 + 4 + 1 before it), where a UUID
  // carries its version number.
  EXPECT_EQ(made->id.at(14), '7') << made->id;
  EXPECT_EQ(made->note_id, note);
  EXPECT_EQ(made->base_version, 4);
  EXPECT_EQ(made->local_version, 4);
  EXPECT_EQ(made->remote_version, 6);
  // The writer expected version 4 and snapshot 4 holds "s4"; the remote's version 6 plays no part
  // in choosing the base.
  EXPECT_EQ(made->base_content, "s4");
  EXPECT_EQ(made->local_content, local);
  EXPECT_EQ(made->remote_content, remote);
  EXPECT_EQ(made->local_device_id, device_);
  EXPECT_EQ(made->remote_device_id, remote_device);
  EXPECT_EQ(made->conflict_path, std::nullopt);
  EXPECT_FALSE(made->resolved);
  EXPECT_EQ(made->resolution, std::nullopt);
  EXPECT_EQ(made->resolved_at, std::nullopt);
  EXPECT_EQ(made->source, ConflictSource::Supabase);
  EXPECT_EQ(made->github_metadata, std::nullopt);
  EXPECT_TRUE(is_timestamp_text(made->created_at)) << made->created_at;

  EXPECT_EQ(read_file_no_follow(folder(made->id) / "base.md"), "s4");
  EXPECT_EQ(read_file_no_follow(folder(made->id) / "local.md"), local);
  EXPECT_EQ(read_file_no_follow(folder(made->id) / "remote.md"), remote);
  std::vector<std::string> names;
  // Listing the folder, rather than probing three names, also catches a leftover file. Directory
  // order is unspecified, hence the sort before comparing.
  for (const auto& entry : fs::directory_iterator(folder(made->id))) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"base.md", "local.md", "remote.md"}));
}

// The base is the text of the version the writer read, and only when a
// snapshot of exactly that version is there; anything else would be a guess.
TEST_F(ConflictCreation, BaseIsTheExpectedVersionsSnapshotOrEmpty) {
  // One row holds how many snapshots to make, the two versions to pass, whether the expected
  // version's snapshot file is deleted, and the base version and text that must come back.
  struct Case {
    const char* name;
    int snapshots;
    std::int64_t local_version;
    std::int64_t remote_version;
    bool remove_snapshot_file;
    std::int64_t base_version;
    std::string base;
  };
  // In the first row snapshots 1 to 3 exist and the writer expected 2, so the base is "s2",
  // neither the newest nor the one nearest to the remote's 4. With one snapshot and expected
  // version 2 the base is empty although "s1" exists. The last row passes -5 and gets 0 back as
  // base version.
  const Case cases[] = {
      {"snapshot of the expected version present", 3, 2, 4, false, 2, "s2"},
      {"remote far ahead", 5, 1, 6, false, 1, "s1"},
      {"only older snapshots: no guess", 1, 2, 4, false, 2, ""},
      {"snapshot file unreadable", 3, 2, 4, true, 2, ""},
      // A number of this notebook's that a push gave up for the cloud's lower one.
      {"expected above the stored version, a snapshot holding it", 7, 7, 3, false, 7, "s7"},
      {"expected above the stored version, no snapshot holding it", 2, 7, 3, false, 7, ""},
      {"expected version 0", 2, 0, 2, false, 0, ""},
      {"negative expected version", 2, -5, 2, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new note id for each row keeps snapshots apart, and keeps the repeated local text "L" from
    // refreshing the conflict of the row before.
    const std::string id = security::generate_uuid_v7();
    snapshots(id, c.snapshots);
    // In these notes the nth snapshot holds version n, so the expected version also picks the
    // right file. Only the file goes; the snapshot's record stays.
    if (c.remove_snapshot_file) fs::remove(*db_->version_file_path(id, c.local_version));

    test::LogCapture log;
    auto made = create("L", "R", c.local_version, c.remote_version, id);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->base_version, c.base_version);
    EXPECT_EQ(made->base_content, c.base);
    EXPECT_EQ(read_file_no_follow(folder(made->id) / "base.md"), c.base);
    // An absent base is an ordinary outcome, so it is not logged, even when a snapshot's file is
    // gone.
    EXPECT_EQ(log.text(), "");
  }
}

// Snapshot numbers count snapshots: a restore adds one that holds no known
// version, a write of unchanged text or a resolution adds none. The base is
// the snapshot holding the expected version, whatever its number.
TEST_F(ConflictCreation, BaseIsFoundByTheVersionASnapshotHoldsNotByItsNumber) {
  const std::string id = security::generate_uuid_v7();
  // #1 holds version 1, #2 a restored text of no known version, #3 and #4
  // version 3 (version 2 was never snapshotted: a resolution wrote it), #5
  // version 4.
  ASSERT_TRUE(create_note_version(*db_, test::uuid_of(id), "v1", std::nullopt, 1));
  // The last argument is the version the snapshot holds; nullopt marks a text that matches no
  // known version, which must then never be chosen as a base.
  ASSERT_TRUE(create_note_version(*db_, test::uuid_of(id), "restored", std::nullopt, std::nullopt));
  ASSERT_TRUE(create_note_version(*db_, test::uuid_of(id), "v3", std::nullopt, 3));
  ASSERT_TRUE(create_note_version(*db_, test::uuid_of(id), "v3", std::nullopt, 3));
  ASSERT_TRUE(create_note_version(*db_, test::uuid_of(id), "v4", std::nullopt, 4));

  struct Case {
    std::int64_t local_version;
    std::string base;
  };
  // Picking by snapshot number would go wrong here: 2 would give "restored" instead of nothing,
  // and 4 would give "v3" instead of "v4". Version 3 is held by two snapshots with the same text,
  // so either one satisfies the check.
  const Case cases[] = {{1, "v1"}, {2, ""}, {3, "v3"}, {4, "v4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.local_version);
    // Same note and same local text in each round, so after the first round the call refreshes the
    // open conflict. The base therefore has to be worked out anew on a refresh, not only on
    // creation.
    auto made = create("L", "R", c.local_version, 9, id);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->base_version, c.local_version);
    EXPECT_EQ(made->base_content, c.base);
  }
}

TEST_F(ConflictCreation, SecondMismatchOfTheSameTextKeepsTheIdAndRewritesEverythingElse) {
  snapshots(note, 3);
  auto first = create("local one", "remote one", 2, 3);
  ASSERT_TRUE(first) << first.error();

  // The upper-cased note id must lead to the same open conflict. Remote text, remote device and
  // both versions all change, so a field left behind by the refresh shows up below.
  auto second = create_conflict(*db_, test::uuid_of(upper(note)), "local one", "remote two", other_device, 3, 5);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->id, first->id);
  EXPECT_EQ(second->created_at, first->created_at);
  EXPECT_EQ(second->base_version, 3);
  EXPECT_EQ(second->local_version, 3);
  EXPECT_EQ(second->remote_version, 5);
  EXPECT_EQ(second->remote_device_id, other_device);
  // The base moves with the expected version: it was "s2" for the first call, which expected 2,
  // and is "s3" now.
  EXPECT_EQ(second->base_content, "s3");
  EXPECT_EQ(second->local_content, "local one");
  EXPECT_EQ(second->remote_content, "remote two");
  EXPECT_EQ(read_file_no_follow(folder(first->id) / "base.md"), "s3");
  EXPECT_EQ(read_file_no_follow(folder(first->id) / "local.md"), "local one");
  EXPECT_EQ(read_file_no_follow(folder(first->id) / "remote.md"), "remote two");
  EXPECT_EQ(unresolved_rows(), 1);
}

// A stale write of another text never replaces an open conflict's text: it
// gets a conflict of its own, and a later write of a kept text refreshes the
// conflict that holds it.
TEST_F(ConflictCreation, MismatchOfAnotherTextKeepsEachTextInAConflictOfItsOwn) {
  snapshots(note, 2);
  auto first = create("local one", "remote", 2, 3);
  ASSERT_TRUE(first) << first.error();
  auto second = create("local two", "remote", 2, 3);
  ASSERT_TRUE(second) << second.error();
  EXPECT_NE(second->id, first->id);
  EXPECT_EQ(unresolved_rows(), 2);
  EXPECT_EQ(read_file_no_follow(folder(first->id) / "local.md"), "local one");
  EXPECT_EQ(read_file_no_follow(folder(second->id) / "local.md"), "local two");

  // With two conflicts open, the local text decides which one is refreshed, not which one is
  // newer: "local one" goes back to the first.
  auto again = create("local one", "remote later", 2, 4);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->id, first->id);
  EXPECT_EQ(again->remote_content, "remote later");
  EXPECT_EQ(unresolved_rows(), 2);
  // Both conflicts started with the same remote text, so the second still holding "remote" shows
  // that the refresh touched one folder only.
  EXPECT_EQ(read_file_no_follow(folder(second->id) / "remote.md"), "remote");
}

// A sealed note's stale writes: two sealings of one text are one text; a
// text that does not open (the vault locked, a side stored plain) is
// compared as stored, so no text is ever written over another's.
TEST_F(ConflictCreation, SealedWritesOfOneTextShareTheirConflict) {
  snapshots(note, 2);
  int nonce = 0;
  // Puts a running number into every sealing, so sealing "mine" twice gives "sealed1:mine" and
  // "sealed2:mine": different as stored, equal once opened.
  const auto seal = [&nonce](std::string_view text) {
    return "sealed" + std::to_string(++nonce) + ":" + std::string(text);
  };
  bool key_held = true;
  // Stands for opening a sealed text. It captures key_held by reference, so changing that flag
  // between writes locks or unlocks the same reader. Text without the "sealed" prefix or a colon
  // is an error, not returned as it is.
  const SealedTextReader opened = [&key_held](const std::string& sealed) -> Result<std::string> {
    const auto colon = sealed.find(':');
    if (!key_held || !sealed.starts_with("sealed") || colon == std::string::npos) {
      return std::unexpected(Error::encryption("not sealed"));
    }
    return sealed.substr(colon + 1);
  };
  // Only the local text varies; remote text and versions stay fixed, so the id that comes back
  // depends on the comparison of local texts alone. A failed call is reported and gives an empty
  // id.
  const auto write = [&](const std::string& local) {
    auto made = create_conflict(*db_, test::uuid_of(note), local, "remote", remote_device, 2, 3, opened);
    EXPECT_TRUE(made) << made.error();
    return made ? made->id : std::string();
  };

  const std::string first = write(seal("mine"));
  struct Case {
    std::string_view name;
    std::string local;
    bool locked;
    bool same_row;
  };
  // The rows build on one another and on the first write, so their order counts: the number of
  // open conflicts after each is 1, 1, 2, 3, 4. In the last row the plain "mine" does not open, so
  // it is compared as stored and differs from every sealed text, though the first conflict opens
  // to the same word.
  const Case cases[] = {
      {"the same text sealed again", seal("mine"), false, true},
      {"and again, as every autosave seals it", seal("mine"), false, true},
      {"another text", seal("mine, typed on"), false, false},
      {"the same text with the key gone", seal("mine"), true, false},
      {"the same text stored plain", "mine", false, false},
  };
  std::int64_t rows = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to be set before the write, because the reader consults it during the call.
    key_held = !c.locked;
    const std::string id = write(c.local);
    if (c.same_row) {
      EXPECT_EQ(id, first);
      EXPECT_EQ(read_file_no_follow(folder(first) / "local.md"), c.local) << "the newest sealing is kept";
    } else {
      EXPECT_NE(id, first);
      ++rows;
    }
    EXPECT_EQ(unresolved_rows(), rows);
  }
}

TEST_F(ConflictCreation, RefreshRewritesAFolderThatVanished) {
  snapshots(note, 2);
  auto first = create("local one", "remote one", 2, 3);
  ASSERT_TRUE(first) << first.error();
  // Only the files go. The row stays open, which is the state the refresh below has to recover
  // from.
  fs::remove_all(folder(first->id));

  // Until it is refreshed the conflict cannot be read: its sides are gone.
  auto lost = fetch_conflict(*db_, first->id);
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error().display(), "backend: failed to read local content: not found: file not found: " +
                                        (folder(first->id) / "local.md").string());

  // The local text differs from the first one, yet the conflict is reused: with its files gone it
  // holds no text that this write could overwrite.
  auto refreshed = create("local two", "remote two", 2, 4);
  ASSERT_TRUE(refreshed) << refreshed.error();
  EXPECT_EQ(refreshed->id, first->id);
  EXPECT_EQ(refreshed->base_content, "s2");
  EXPECT_EQ(refreshed->local_content, "local two");
  EXPECT_EQ(refreshed->remote_content, "remote two");
  EXPECT_EQ(read_file_no_follow(folder(first->id) / "remote.md"), "remote two");
  EXPECT_EQ(unresolved_rows(), 1);
}

TEST_F(ConflictCreation, ResolvedConflictsAndOtherDevicesConflictsAreNotReused) {
  auto first = create("a", "b", 1, 2);
  ASSERT_TRUE(first) << first.error();
  // Once resolved, a conflict no longer takes new mismatches, so the next create has to open a new
  // one.
  mark_resolved(first->id);
  auto after_resolution = create("c", "d", 2, 3);
  ASSERT_TRUE(after_resolution) << after_resolution.error();
  EXPECT_NE(after_resolution->id, first->id);

  // The current device is what create_conflict records as the local device, so from here on the
  // store acts as a second device on the same data.
  db_->set_current_device_id(std::string(other_device));
  auto other = create("e", "f", 2, 3);
  ASSERT_TRUE(other) << other.error();
  EXPECT_NE(other->id, after_resolution->id);
  EXPECT_EQ(other->local_device_id, other_device);
  // The resolved first conflict is not counted; the two left are one for each device.
  EXPECT_EQ(unresolved_rows(), 2);
  // The first device's conflict was left as it was.
  EXPECT_EQ(read_file_no_follow(folder(after_resolution->id) / "local.md"), "c");
}

TEST_F(ConflictCreation, StoreWithoutDeviceRecordsAndRefreshesWithNullDevice) {
  db_->set_current_device_id(std::nullopt);
  auto first = create_conflict(*db_, test::uuid_of(note), "a", "b", std::nullopt, 1, 2);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->local_device_id, std::nullopt);
  EXPECT_EQ(first->remote_device_id, std::nullopt);
  // In SQL an equality with null matches no row, so a lookup that simply compared device ids would
  // miss the first conflict here and open a second one.
  auto second = create_conflict(*db_, test::uuid_of(note), "a", "d", std::nullopt, 1, 3);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second->id, first->id);
  EXPECT_EQ(second->remote_content, "d");
}

TEST_F(ConflictCreation, UnreadableExistingFileBlocksTheRefreshAndChangesNothing) {
  auto first = create("a", "b", 1, 2);
  ASSERT_TRUE(first) << first.error();
  const fs::path local = folder(first->id) / "local.md";
  fs::remove(local);
  // The link points at a file that exists and is readable, so following it would succeed and
  // quietly give the remote text as the local one. A file that is merely missing lets a refresh go
  // on; a link has to stop it.
  fs::create_symlink(folder(first->id) / "remote.md", local);

  auto refused = create("c", "d", 1, 3);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().display(),
            "backend: failed to read local content: security: path is a symbolic link: " + local.string());
  EXPECT_TRUE(fs::is_symlink(local));
  // Had the refresh written through the link, "c" would have landed in this file.
  EXPECT_EQ(read_file_no_follow(folder(first->id) / "remote.md"), "b");
  auto row = fetch_conflict(*db_, first->id);
  EXPECT_FALSE(row);  // still unreadable, and still at its old versions below
  // Read straight from the table, since fetch_conflict fails on the link. The refused call carried
  // remote version 3, so finding 2 shows the row was not updated either.
  auto stored = db_->storage().execute(sql::select({"remote_version"}).from("Conflict").build());
  EXPECT_EQ(stored->rows()->rows.at(0).at(0).integer, 2);
}

TEST_F(ConflictCreation, FolderThatCannotBeMadeLeavesNoRow) {
  // The temporary stream closes at the end of the statement, so the plain file is in place before
  // create() tries to make a directory of that name.
  std::ofstream(dir_ / "conflicts") << "a file where the folder should be";
  test::LogCapture log;
  auto made = create("a", "b", 1, 2);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().kind(), ErrorKind::BackendError);
  // Only the start is compared, because what follows the colon depends on the system's own error
  // text.
  EXPECT_EQ(made.error().display().rfind("backend: failed to create conflict directory: ", 0), 0u)
      << made.error();
  EXPECT_EQ(unresolved_rows(), 0);
  // The failed call returns no id, so the match ends at "conflict_id=". The message also shows the
  // order of work: the row is written first and taken back when the files fail.
  EXPECT_NE(log.text().find("error Failed to write conflict files, rolling back DB record conflict_id="),
            std::string::npos)
      << log.text();
}

TEST(ConflictCreationMemory, FailsWithoutFileStorageAndLeavesNoRow) {
  auto opened = Db::memory();
  ASSERT_TRUE(opened) << opened.error();
  auto made = create_conflict(*opened, test::uuid_of(note), "a", "b", std::nullopt, 1, 2);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().display(), "backend: conflict file storage not available");
  // Counts all rows, resolved or not, so nothing at all may remain. The alias n matches the member
  // of CountRow read below.
  auto rows = opened->storage().execute_sql("SELECT count(*) AS n FROM Conflict");
  EXPECT_EQ(sql::one_row_of<test::CountRow>(*rows)->n, 0);
}

TEST_F(ConflictCreation, RegisteredDeviceIsRequiredForResolution) {
  auto present = require_registered_device(*db_);
  ASSERT_TRUE(present) << present.error();
  EXPECT_EQ(*present, device_);
  db_->set_current_device_id(std::nullopt);
  auto absent = require_registered_device(*db_);
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error().display(), "device not found: device must be registered to resolve conflicts");
}

TEST_F(ConflictCreation, WriteFailureRemovesThePartialFilesOfThatCall) {
  const std::string id = security::generate_uuid_v7();
  fs::create_directories(folder(id) / "local.md");  // a folder where the file goes
  // This id has no row: writing the files works from the id alone, and keeping row and files in
  // step is left to the caller.
  auto written = write_conflict_files(*db_, test::uuid_of(id), "base", "local", "remote");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), ErrorKind::FileWrite) << written.error();
  // Whichever of the two was written before local.md failed has to be gone again, while the
  // folder, which was there before the call, stays.
  EXPECT_FALSE(fs::exists(folder(id) / "base.md"));
  EXPECT_FALSE(fs::exists(folder(id) / "remote.md"));
  EXPECT_TRUE(fs::is_directory(folder(id)));
}

TEST_F(ConflictCreation, RollbackPutsBackSavedTextsAndRemovesFilesThatWereMissing) {
  const std::string id = security::generate_uuid_v7();
  ASSERT_TRUE(write_conflict_files(*db_, test::uuid_of(id), "new base", "new local", "new remote"));
  // The saved texts come in the order base, local, remote. A nullopt means the file did not exist
  // before, so undoing the write means deleting it: "new base" disappears, while the other two go
  // back to their old texts.
  rollback_conflict_files(*db_, test::uuid_of(id), SavedConflictTexts{std::nullopt, "old local", "old remote"},
                          Error::file_write("boom"));
  EXPECT_FALSE(fs::exists(folder(id) / "base.md"));
  EXPECT_EQ(read_file_no_follow(folder(id) / "local.md"), "old local");
  EXPECT_EQ(read_file_no_follow(folder(id) / "remote.md"), "old remote");
}

// Adds nothing to the fixture; it only groups the reading tests under a name of their own.
class ConflictReading : public ConflictCreation {};

TEST_F(ConflictReading, MissingBaseReadsEmptyAndMissingSidesFail) {
  auto made = create("L", "R", 1, 2);
  ASSERT_TRUE(made) << made.error();
  // A base may legitimately be absent, so its loss reads as an empty text. The two sides are what
  // a resolution chooses between, so losing one is an error.
  fs::remove(folder(made->id) / "base.md");
  auto without_base = fetch_conflict(*db_, made->id);
  ASSERT_TRUE(without_base) << without_base.error();
  EXPECT_EQ(without_base->base_content, "");
  EXPECT_EQ(without_base->local_content, "L");
  EXPECT_EQ(without_base->remote_content, "R");

  fs::remove(folder(made->id) / "remote.md");
  auto without_remote = read_conflict_files(*db_, test::uuid_of(made->id));
  ASSERT_FALSE(without_remote);
  EXPECT_EQ(without_remote.error().display(), "backend: failed to read remote content: not found: file not found: " +
                                                  (folder(made->id) / "remote.md").string());
}

TEST_F(ConflictReading, ResolvedConflictIsReadFromItsRowAlone) {
  auto made = create("L", "R", 1, 2);
  ASSERT_TRUE(made) << made.error();
  mark_resolved(made->id);
  fs::remove_all(folder(made->id));
  auto fetched = fetch_conflict(*db_, made->id);
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_TRUE(fetched->resolved);
  EXPECT_EQ(fetched->resolution, "KeepLocal");
  EXPECT_TRUE(fetched->resolved_at);
  // The joined text is empty only if all three parts are.
  EXPECT_EQ(fetched->base_content + fetched->local_content + fetched->remote_content, "");
}

TEST_F(ConflictReading, LookupsAnswerTheCanonicalIdAndNotFoundWithTheGivenText) {
  auto made = create("L", "R", 1, 2);
  ASSERT_TRUE(made) << made.error();
  auto by_upper = fetch_conflict(*db_, upper(made->id));
  ASSERT_TRUE(by_upper) << by_upper.error();
  EXPECT_EQ(by_upper->id, made->id);

  // One id is well formed but unknown, the other is no UUID at all. Both must give the same
  // not-found error, repeating the text as the caller wrote it, upper case included.
  for (const std::string& missing : {upper(security::generate_uuid_v7()), std::string("../../etc")}) {
    SCOPED_TRACE(missing);
    auto none = fetch_conflict(*db_, missing);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().display(), "conflict not found: " + missing);
  }
}

TEST_F(ConflictReading, RecordUpdateSetsVersionsAndNullDevices) {
  auto made = create("L", "R", 1, 2);
  ASSERT_TRUE(made) << made.error();
  // The versions go in as base, local, remote. Three different numbers make a swap of two of them
  // visible.
  ASSERT_TRUE(update_conflict_db_record(*db_, test::uuid_of(made->id), 4, 5, 6, std::nullopt, std::nullopt));
  auto fetched = fetch_conflict(*db_, made->id);
  ASSERT_TRUE(fetched) << fetched.error();
  EXPECT_EQ(fetched->base_version, 4);
  EXPECT_EQ(fetched->local_version, 5);
  EXPECT_EQ(fetched->remote_version, 6);
  EXPECT_EQ(fetched->local_device_id, std::nullopt);
  EXPECT_EQ(fetched->remote_device_id, std::nullopt);
  EXPECT_EQ(fetched->local_content, "L");

  // An id that matches no row is not an error: the update changes nothing and still reports
  // success, so callers cannot use it to learn whether the conflict exists.
  EXPECT_TRUE(update_conflict_db_record(*db_, test::uuid_of(security::generate_uuid_v7()), 1, 1, 1, std::nullopt,
                                        std::nullopt));
}

TEST(ConflictReadingMemory, UnresolvedNeedsFilesResolvedDoesNot) {
  auto opened = Db::memory();
  ASSERT_TRUE(opened) << opened.error();
  const std::string open_id = security::generate_uuid_v7();
  const std::string closed_id = security::generate_uuid_v7();
  // The rows are inserted by hand because create_conflict refuses a store without file storage.
  // The two differ only in the resolved flag, so that flag alone decides whether fetch_conflict
  // needs the files.
  for (const auto& [id, resolved] : {std::pair{open_id, false}, std::pair{closed_id, true}}) {
    ASSERT_TRUE(opened->storage().execute(
        sql::insert_into("Conflict")
            .columns({"id", "note_id", "base_version", "local_version", "remote_version", "resolved"})
            .values({id, std::string(note), std::int64_t{0}, std::int64_t{1}, std::int64_t{2}, resolved})
            .build()));
  }
  auto open = fetch_conflict(*opened, open_id);
  ASSERT_FALSE(open);
  EXPECT_EQ(open.error().display(), "backend: conflict file storage not available");
  auto closed = fetch_conflict(*opened, closed_id);
  ASSERT_TRUE(closed) << closed.error();
  EXPECT_TRUE(closed->resolved);
  EXPECT_EQ(closed->local_content, "");
}

}  // namespace
}  // namespace mw::local
