// A note's version history as the application calls it: through the C
// entries, on a single-file notebook in a temporary home, with snapshots
// taken by the store itself.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/local/local_notebook.hpp"
#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/support/files.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiErrorKind;
using ffi::FfiNoteVersion;
using ffi::FfiNoteVersionInfo;
using ffi::FfiVersionDiff;

// Snapshots are put in straight through the backend, while results are read through the mw_core
// entries, so a test sees one store from both sides. The call helpers hand back the Finished
// unjudged, so a test can examine a refusal as well as a success; listed alone expects code 0.
class Versions : public BoundaryTest {
 protected:
  void SetUp() override {
    adopt_notebook(dir_ / "data");
    on_notebook([&](local::LocalBackend& notebook) {
      root_ = notebook.root_id();
      device_ = notebook.current_device_id();
    });
    // Without a device here, the tests that compare a snapshot's device_id with device_ would also
    // pass for snapshots that name no device.
    ASSERT_TRUE(device_);
  }

  // A note without a file whose snapshots 1, 2, ... hold `texts`, taken on
  // this machine.
  std::string note_with_snapshots(const std::vector<std::string>& texts) {
    // A new note for every call, though the title repeats, so a test that loops over cases finds
    // its snapshots numbered from 1 each time.
    const std::string id = note_without_file(root_, "Snapshots");
    take_snapshots(id, texts);
    return id;
  }

  void take_snapshots(const std::string& note_id, const std::vector<std::string>& texts) {
    // A fatal assertion returns from this lambda only: the remaining texts are skipped and the
    // calling test runs on with the failure recorded.
    on_notebook([&](local::LocalBackend& notebook) {
      for (const std::string& text : texts) {
        // No number is passed, so the order of the texts alone decides which version each becomes.
        auto made = notebook.create_note_version({.note_id = note_id, .content = text, .device_id = device_});
        ASSERT_TRUE(made) << made.error().display();
      }
    });
  }

  Finished versions(std::string_view note_id) {
    return finish_buffer(mw_core_get_note_versions(core(), text(note_id)));
  }
  std::vector<FfiNoteVersionInfo> listed(std::string_view note_id) {
    const Finished finished = versions(note_id);
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(finished.code, 0) << finished.error().display();
    return finished.value<std::vector<FfiNoteVersionInfo>>();
  }
  Finished version(std::string_view note_id, std::int64_t n) {
    return finish_buffer(mw_core_get_note_version(core(), text(note_id), n));
  }
  Finished restore(std::string_view note_id, std::int64_t n) {
    return finish_buffer(mw_core_restore_note_version(core(), text(note_id), n));
  }
  Finished diff(std::string_view note_id, std::int64_t from, std::int64_t to) {
    return finish_buffer(mw_core_diff_note_versions(core(), text(note_id), from, to));
  }
  Finished version_number(std::string_view note_id) {
    // The result is a plain integer and not a buffer, so tests read it from number and not through
    // value.
    return finish_i64(mw_core_get_note_version_number(core(), text(note_id)));
  }
  Finished set_version_number(std::string_view note_id, std::int64_t version) {
    return finish_void(mw_core_set_note_version_number(core(), text(note_id), version));
  }

  std::string root_;
  std::optional<std::string> device_;
};

TEST_F(Versions, SnapshotsAreListedNewestFirstWithTheirSizesAndReadWithTheirTexts) {
  const std::string id = note_with_snapshots({"one\n", "two two\n", "three\n"});
  const auto all = listed(id);
  ASSERT_EQ(all.size(), 3U);
  EXPECT_EQ(all[0].version_number, 3);
  EXPECT_EQ(all[1].version_number, 2);
  EXPECT_EQ(all[2].version_number, 1);
  // The size counts the line break: seven characters of "two two" and the newline make 8.
  EXPECT_EQ(all[1].content_size, 8U);
  EXPECT_EQ(all[1].device_id, device_);
  EXPECT_EQ(all[1].note_id, id);

  const Finished second = version(id, 2);
  ASSERT_EQ(second.code, 0) << second.error().display();
  const auto read = second.value<FfiNoteVersion>();
  // The listing gives a size and the single read gives the text; the equal id and created_at show
  // that both describe the same snapshot.
  EXPECT_EQ(read.id, all[1].id);
  EXPECT_EQ(read.content, "two two\n");
  EXPECT_EQ(read.created_at, all[1].created_at);
  EXPECT_EQ(read.device_id, device_);
}

TEST_F(Versions, ANoteWithoutSnapshotsAndATextThatIsNoIdListNothing) {
  const std::string id = note_with_snapshots({});
  EXPECT_TRUE(listed(id).empty());
  EXPECT_TRUE(listed(unknown_id).empty());
  // A malformed id is no error when listing: code 0 and an empty list, just as for a well-formed
  // id that no note has. Setting the version number, by contrast, refuses it.
  EXPECT_TRUE(listed("not-a-uuid").empty());
}

TEST_F(Versions, AMissingSnapshotIsNotFoundInEveryCallThatReadsOne) {
  const std::string id = note_with_snapshots({"only\n"});
  const std::string missing = "version not found: version 7 not found for note " + id;
  expect_failure(version(id, 7), FfiErrorKind::DatabaseError, missing, "get");
  expect_failure(restore(id, 7), FfiErrorKind::DatabaseError, missing, "restore");
  // The missing number stands on each side of the diff in turn, with the existing snapshot 1 on
  // the other, so neither side's lookup can go unchecked.
  expect_failure(diff(id, 7, 1), FfiErrorKind::DatabaseError, missing, "diff from");
  expect_failure(diff(id, 1, 7), FfiErrorKind::DatabaseError, missing, "diff to");
  // The refused restore must leave the history alone: neither the replaced text nor a restored one
  // was added to the single snapshot.
  EXPECT_EQ(listed(id).size(), 1U);
}

// Restoring saves the old text over the note: its file, its version, the
// text it replaces kept in the history, and the restored text the newest
// snapshot, made by no device, under the note's new version.
TEST_F(Versions, RestoringSavesTheOldTextOverTheNoteAndKeepsTheTextItReplaces) {
  const fs::path file = dir_ / "files" / "Restored.md";
  fs::create_directories(file.parent_path());
  const Finished created =
      finish_buffer(mw_core_create_note(core(), text(root_), text("Restored"), text(file.string())));
  ASSERT_EQ(created.code, 0) << created.error().display();
  const std::string id = created.value<ffi::FfiNote>().id;
  std::vector<std::string> more;
  // Tops the history up to five without assuming how many snapshots creating the note took. With
  // one already there, n runs from 2 to 5 and adds "text 2" to "text 5"; with none, it starts at
  // "text 1". Either way "text 2" is among them for the restore below.
  for (std::size_t n = listed(id).size() + 1; n <= 5; ++n) more.push_back("text " + std::to_string(n) + "\n");
  take_snapshots(id, more);
  ASSERT_EQ(listed(id).size(), 5U);
  // Another program's line in the file: the text the restore replaces.
  write_file(file, read_file(file) + "another program's line\n");
  // This text is in the file but in no snapshot yet, so finding it in the history later proves
  // that the restore put it there.
  const std::string replaced = read_file(file);
  const Finished number_before = version_number(id);
  ASSERT_EQ(number_before.code, 0) << number_before.error().display();

  // A number the note's own version reads is no snapshot's: the one holding
  // "text 2" is found as the listing names it.
  std::int64_t second = 0;
  for (const auto& info : listed(id)) {
    if (version(id, info.version_number).value<FfiNoteVersion>().content == "text 2\n") second = info.version_number;
  }
  const Finished restored = restore(id, second);
  ASSERT_EQ(restored.code, 0) << restored.error().display();
  const auto newest = restored.value<FfiNoteVersion>();
  EXPECT_EQ(newest.content, read_file(file));
  // Searched for and not compared whole, so the saved text may hold more than the old snapshot's
  // line.
  EXPECT_NE(newest.content.find("text 2\n"), std::string::npos) << newest.content;
  EXPECT_EQ(newest.device_id, std::nullopt);
  EXPECT_EQ(newest.note_id, id);
  // The note's version moves on, to the number of the restored text's
  // snapshot: past every snapshot, so that number reads back that text.
  EXPECT_GT(version_number(id).number, number_before.number);
  EXPECT_EQ(version_number(id).number, newest.version_number);
  EXPECT_EQ(version(id, newest.version_number).value<FfiNoteVersion>().content, newest.content);

  const auto all = listed(id);
  ASSERT_EQ(all.size(), 7U) << "the replaced text, then the restored one";
  EXPECT_EQ(all[0].id, newest.id);
  // Second in a newest-first list means that the replaced text was recorded before the restored
  // one.
  EXPECT_EQ(version(id, all[1].version_number).value<FfiNoteVersion>().content, replaced);
}

// One pair of texts with the diff expected from the first to the second; what is printed when a
// check fails.
struct DiffCase {
  std::string what;
  std::string from;
  std::string to;
  // One line per text line, led by a space when both texts have it, "-" when only from does and
  // "+" when only to does. Each ends in a newline even if the text's last line has none: "b" at
  // the end of "a\nb" gives "+b\n".
  std::string diff;
  std::uint64_t additions = 0;
  std::uint64_t deletions = 0;
};

TEST_F(Versions, ADiffListsEveryLineOfBothTextsOnceAndCountsTheChanges) {
  // The line break counts as part of a line. "x" and "x\n" therefore differ and give one deletion
  // and one addition, although both entries show the same x. Two empty texts give an empty diff,
  // not an empty line.
  const DiffCase cases[] = {
      {"the same text", "a\nb\n", "a\nb\n", " a\n b\n", 0, 0},
      {"one line changed", "a\nb\n", "a\nc\n", " a\n-b\n+c\n", 1, 1},
      {"a line break added", "x", "x\n", "-x\n+x\n", 1, 1},
      {"both empty", "", "", "", 0, 0},
      {"a line added at the end", "a\n", "a\nb", " a\n+b\n", 1, 0},
  };
  for (const DiffCase& c : cases) {
    const std::string id = note_with_snapshots({c.from, c.to});
    const Finished finished = diff(id, 1, 2);
    ASSERT_EQ(finished.code, 0) << c.what << ": " << finished.error().display();
    const auto got = finished.value<FfiVersionDiff>();
    EXPECT_EQ(got.diff, c.diff) << c.what;
    EXPECT_EQ(got.additions, c.additions) << c.what;
    EXPECT_EQ(got.deletions, c.deletions) << c.what;
    EXPECT_EQ(got.from_version, 1) << c.what;
    EXPECT_EQ(got.to_version, 2) << c.what;
  }
}

TEST_F(Versions, ADiffOfOneSnapshotWithItselfHasNoChanges) {
  const std::string id = note_with_snapshots({"a\nb\n"});
  // Both sides may name the same snapshot; every line then comes out as an unchanged one.
  const Finished finished = diff(id, 1, 1);
  ASSERT_EQ(finished.code, 0) << finished.error().display();
  const auto got = finished.value<FfiVersionDiff>();
  EXPECT_EQ(got.diff, " a\n b\n");
  EXPECT_EQ(got.additions, 0U);
  EXPECT_EQ(got.deletions, 0U);
}

// The numbers are used in the direction asked: the newer text may be the old.
TEST_F(Versions, ADiffBackwardsComparesTheNewerTextWithTheOlder) {
  const std::string id = note_with_snapshots({"a\n", "b\n"});
  const auto got = diff(id, 2, 1).value<FfiVersionDiff>();
  EXPECT_EQ(got.from_version, 2);
  EXPECT_EQ(got.to_version, 1);
  // Lines of from are the deletions whatever their age: version 2 holds "b", so it is taken away.
  // Asked from 1 to 2, the same note would give "-a" and "+b".
  EXPECT_EQ(got.diff, "-b\n+a\n");
}

TEST_F(Versions, TextsOfAMillionBytesAreComparedAndLongerOnesRefused) {
  const std::string million(1'000'000, 'y');
  // Versions 2 and 3 sit on either side of the limit: exactly 1,000,000 bytes, and one more.
  const std::string id = note_with_snapshots({"short\n", million, million + "z"});
  // The limit holds for each text by itself, not for their sum: "short\n" and the million together
  // exceed it, and the diff is still made.
  const Finished allowed = diff(id, 1, 2);
  ASSERT_EQ(allowed.code, 0) << allowed.error().display();
  // The million bytes contain no line break, so they are a single added line.
  EXPECT_EQ(allowed.value<FfiVersionDiff>().additions, 1U);
  // Either side being too long refuses the diff.
  for (const auto& [from, to] : {std::pair{1, 3}, std::pair{3, 1}}) {
    expect_failure(diff(id, from, to), FfiErrorKind::DatabaseError,
                   "content too large for operation: diff (1000001 bytes, max 1000000 bytes)");
  }
}

TEST_F(Versions, TheVersionNumberIsSetToAnyValueAndReadBack) {
  const std::string id = note_with_snapshots({});
  const Finished start = version_number(id);
  ASSERT_EQ(start.code, 0) << start.error().display();
  EXPECT_EQ(start.number, 1);

  // The values go down as well as up, from 42 to 0 to -5, so the setter must neither demand a
  // growing number nor clamp negative ones.
  for (const std::int64_t value : {std::int64_t{42}, std::int64_t{0}, std::int64_t{-5}}) {
    const Finished set = set_version_number(id, value);
    ASSERT_EQ(set.code, 0) << value << ": " << set.error().display();
    EXPECT_EQ(version_number(id).number, value);
  }
  // Setting the number takes no snapshot.
  EXPECT_TRUE(listed(id).empty());
}

TEST_F(Versions, SettingTheNumberOfAnUnknownNoteSucceedsAndOfANonIdIsRefused) {
  const std::string id = note_with_snapshots({});
  // A well-formed id that no note has changes nothing and still reports code 0, so success here
  // does not prove that the note exists. The known note keeping its 1 shows that the write did not
  // land elsewhere.
  const Finished unknown = set_version_number(unknown_id, 9);
  EXPECT_EQ(unknown.code, 0) << unknown.error().display();
  EXPECT_EQ(version_number(id).number, 1);

  expect_failure(set_version_number("not-a-uuid", 9), FfiErrorKind::InvalidInput,
                 "validation error: invalid UUID format: expected format like "
                 "'550e8400-e29b-41d4-a716-446655440000', got 'not-a-uuid'");
  // A note that does not exist has no number to read.
  const Finished missing = version_number(unknown_id);
  // Fatal, so that the error is only looked at when there is one.
  ASSERT_EQ(missing.code, 1);
  EXPECT_EQ(missing.error().kind, FfiErrorKind::DatabaseError);
}

}  // namespace
}  // namespace mw::test
