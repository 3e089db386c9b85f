// Version listing, restoring and diffs through the back-end interface.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/local/local_backend.hpp"
#include "core/local/local_notebook.hpp"
#include "core/local/note_text.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/local/store/versioned_update.hpp"
#include "core/security/uuid.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::local {
namespace {

// Gives each test a fresh file database holding one note without snapshots, so the first snapshot
// gets number 1. The storage has to be a file because the in-memory one refuses to create
// versions.
class LocalBackendVersions : public ::testing::Test {
 protected:
  // A failed ASSERT here makes the framework skip the test body, so the tests can rely on local_
  // and note_ being set.
  void SetUp() override {
    auto db = Db::single_file((dir_ / "data.redb").string());
    ASSERT_TRUE(db) << db.error();
    local_ = std::make_unique<LocalBackend>(std::move(*db));
    auto made = backend().add_note({.directory_id = backend().root_id(), .name = "n"});
    ASSERT_TRUE(made) << made.error();
    note_ = made->id;
  }

  CoreBackend& backend() { return *local_; }
  // Reaches behind the interface, for rows that a test must read or alter directly.
  Db& db() { return local_->db(); }

  // The ASSERT leaves only this helper: after a failure the calling test is marked failed but
  // carries on.
  void snapshot(const std::string& text) {
    auto made = backend().create_note_version({.note_id = note_, .content = text});
    ASSERT_TRUE(made) << made.error();
  }

  // Returns the numbers in the order of the listing, newest first, so front() right after a
  // snapshot is that snapshot's number. A failed listing gives an empty vector.
  std::vector<std::int64_t> listed_numbers() {
    auto listed = backend().fetch_note_versions({.note_id = note_});
    EXPECT_TRUE(listed) << listed.error();
    std::vector<std::int64_t> numbers;
    if (listed) {
      for (const auto& info : *listed) numbers.push_back(info.version_number);
    }
    return numbers;
  }

  // Members are destroyed in reverse order, so the back end is gone before the directory that
  // holds its file.
  test::TempDir dir_;
  std::unique_ptr<LocalBackend> local_;
  std::string note_;
};

TEST_F(LocalBackendVersions, ListingIsNewestFirstWithoutTexts) {
  snapshot("one");
  snapshot("two two");
  snapshot("three");
  EXPECT_EQ(listed_numbers(), (std::vector<std::int64_t>{3, 2, 1}));
  auto listed = backend().fetch_note_versions({.note_id = note_});
  ASSERT_TRUE(listed);
  // With numbers 3, 2, 1, index 1 is version 2, whose text "two two" is 7 bytes long.
  EXPECT_EQ((*listed)[1].content_size, 7u);
  EXPECT_EQ((*listed)[1].note_id, note_);

  // A size that some other writer stored negative reads as nothing.
  ASSERT_TRUE(db().storage().execute(
      sql::update("NoteVersion").set("content_size", std::int64_t{-5}).where(sql::eq("version_number", std::int64_t{2})).build()));
  // The stored -5 has to come out as 0; converted directly to an unsigned size it would turn into
  // a huge number.
  listed = backend().fetch_note_versions({.note_id = note_});
  ASSERT_TRUE(listed);
  EXPECT_EQ((*listed)[1].content_size, 0u);

  // An unknown id and a malformed one both list as empty rather than as an error.
  for (const std::string& other : {security::generate_uuid_v7(), std::string("not a note id")}) {
    auto none = backend().fetch_note_versions({.note_id = other});
    ASSERT_TRUE(none) << none.error();
    EXPECT_TRUE(none->empty());
  }
}

// A restore is a save of the old text over the note: the text it replaces,
// another program's included, goes into the history first, and the restored
// text is the newest snapshot.
TEST_F(LocalBackendVersions, RestoringSavesTheOldTextOverTheNoteAndKeepsTheTextItReplaces) {
  // The fixture's note is not used here, because this test needs a note whose file path is known.
  auto created = create_note_with_file(*local_, backend().root_id(), "restored", "v1\n");
  ASSERT_TRUE(created) << created.error();
  ASSERT_TRUE(created->path);
  const std::string id = created->note.id;
  const std::filesystem::path path = *created->path;
  // Read back from disk, so the later checks compare whole file contents rather than only the text
  // passed in.
  const std::string first = test::read_file(path);
  for (const char* text : {"v2\n", "v3\n"}) {
    auto saved = save_note_text(*local_, {.note_id = id, .text = text});
    ASSERT_TRUE(saved) << saved.error();
  }
  // Written straight to the file, past save_note_text, so the restore itself has to notice this
  // text and keep it.
  test::write_file(path, test::read_file(path) + "another program's line\n");
  const std::string replaced = test::read_file(path);
  const auto before = fetch_note_version_number(db(), {.note_id = id});
  ASSERT_TRUE(before) << before.error();

  auto restored = backend().restore_note_version({.note_id = id, .version_number = 1});
  ASSERT_TRUE(restored) << restored.error();
  EXPECT_EQ(restored->content, first);
  EXPECT_EQ(restored->device_id, std::nullopt);
  EXPECT_EQ(test::read_file(path), first);
  // The note's own number rises by exactly one, although the history takes in the replaced text as
  // well as the restored one.
  EXPECT_EQ(*fetch_note_version_number(db(), {.note_id = id}), *before + 1);
  auto listed = backend().fetch_note_versions({.note_id = id});
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_FALSE(listed->empty());
  // The restored text comes back under the number of the newest entry, not under the requested 1.
  EXPECT_EQ(listed->front().version_number, restored->version_number);
  std::vector<std::string> texts;
  for (const auto& info : *listed) {
    // The listing carries no texts, so each one is fetched by its number.
    texts.push_back(backend().fetch_note_version({.note_id = id, .version_number = info.version_number})->content);
  }
  EXPECT_NE(std::ranges::find(texts, replaced), texts.end()) << "the text the restore replaced is kept";

  // No version 9 exists. The refusal must come before anything is written, so the file and the
  // length of the history are compared again afterwards.
  auto missing = backend().restore_note_version({.note_id = id, .version_number = 9});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::VersionNotFound);
  EXPECT_EQ(test::read_file(path), first);
  EXPECT_EQ(backend().fetch_note_versions({.note_id = id})->size(), listed->size());
}

TEST_F(LocalBackendVersions, DiffMarksEveryLineFromTheFirstToTheSecond) {
  struct Case {
    const char* name;
    std::string from;
    std::string to;
    std::string diff;
    std::uint64_t additions;
    std::uint64_t deletions;
  };
  // A line includes its ending: "b" and "b" with a line feed differ, which counts as one deletion
  // and one addition, and the diff still puts a feed after "-b". A lone carriage return ends a
  // line, and CR LF counts as one ending, so dropping "q" in the last case is a single deletion.
  const Case cases[] = {
      {"final line feed added", "a\nb", "a\nb\n", " a\n-b\n+b\n", 1, 1},
      {"from empty", "", "x\ny\n", "+x\n+y\n", 2, 0},
      {"carriage-return lines", "p\rq\r", "p\rr\r", " p\r-q\r+r\r", 1, 1},
      {"CR LF lines", "p\r\nq\r\n", "p\r\n", " p\r\n-q\r\n", 0, 1},
  };
  // All cases add to the same note, so the numbers run on (1 and 2, then 3 and 4) and are taken
  // from the listing instead of being written into the table.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    snapshot(c.from);
    const std::int64_t from = listed_numbers().front();
    snapshot(c.to);
    const std::int64_t to = listed_numbers().front();
    auto diff = backend().diff_note_versions({.note_id = note_, .from_version = from, .to_version = to});
    ASSERT_TRUE(diff) << diff.error();
    EXPECT_EQ(diff->from_version, from);
    EXPECT_EQ(diff->to_version, to);
    EXPECT_EQ(diff->diff, c.diff);
    EXPECT_EQ(diff->additions, c.additions);
    EXPECT_EQ(diff->deletions, c.deletions);

    // Backwards the signs swap; with itself every line is unchanged.
    auto back = backend().diff_note_versions({.note_id = note_, .from_version = to, .to_version = from});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->additions, c.deletions);
    EXPECT_EQ(back->deletions, c.additions);
    auto same = backend().diff_note_versions({.note_id = note_, .from_version = to, .to_version = to});
    ASSERT_TRUE(same);
    EXPECT_EQ(same->additions + same->deletions, 0u);
  }
}

TEST_F(LocalBackendVersions, DiffStopsAboveAMillionBytes) {
  // Versions 1 and 2 are exactly 1,000,000 bytes each and version 3 is one byte more. None has a
  // line ending, so each text is a single line, and changing the last byte gives one deletion and
  // one addition. The limit is inclusive and applies to each text, not to their sum, since 1
  // against 2 passes with two million bytes together.
  snapshot(std::string(1'000'000, 'x'));
  snapshot(std::string(999'999, 'x') + "y");
  snapshot(std::string(1'000'001, 'x'));
  auto at_limit = backend().diff_note_versions({.note_id = note_, .from_version = 1, .to_version = 2});
  ASSERT_TRUE(at_limit) << at_limit.error();
  EXPECT_EQ(at_limit->deletions, 1u);
  EXPECT_EQ(at_limit->additions, 1u);

  // Both directions are tried because the oversized text may be on either side; the message gives
  // its size each time.
  for (const auto& [from, to] : {std::pair<std::int64_t, std::int64_t>{1, 3}, {3, 1}}) {
    auto over = backend().diff_note_versions({.note_id = note_, .from_version = from, .to_version = to});
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().display(), "content too large for operation: diff (1000001 bytes, max 1000000 bytes)");
  }
  auto missing = backend().diff_note_versions({.note_id = note_, .from_version = 1, .to_version = 7});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), ErrorKind::VersionNotFound);
}

// Without version history, creating a snapshot is refused as unsupported, but reading stays
// usable: listing succeeds with nothing, and restoring reports a version that was not found.
TEST(LocalBackendVersionsMemory, SnapshotsNeedTheSingleFileStorage) {
  auto db = Db::memory();
  ASSERT_TRUE(db);
  LocalBackend local(std::move(*db));
  const std::string note = security::generate_uuid_v7();
  auto made = local.create_note_version({.note_id = note, .content = "x"});
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().display(), "backend: version history not supported for this backend");
  auto listed = local.fetch_note_versions({.note_id = note});
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());
  auto restored = local.restore_note_version({.note_id = note, .version_number = 1});
  ASSERT_FALSE(restored);
  EXPECT_EQ(restored.error().kind(), ErrorKind::VersionNotFound);
}

}  // namespace
}  // namespace mw::local
