// Note texts and the paths of their files: the device's mapping, its repair
// from the file index, reads and writes on file and memory databases.

#include <gtest/gtest.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/backend/operator_failures.hpp"
#include "core/index/file_index.hpp"
#include "core/local/db.hpp"
#include "core/local/store/note_content.hpp"
#include "core/local/store/note_paths.hpp"
#include "core/local/store/note_save.hpp"
#include "core/local/store/notes.hpp"
#include "core/local/store/sql/statement.hpp"
#include "core/security/safe_read.hpp"
#include "tests/support/files.hpp"
#include "tests/support/log_capture.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/uuid_text.hpp"

namespace mw::local {
namespace {

using test::read_file_no_follow;

namespace fs = std::filesystem;

// Tests how a note id is turned into a file path and how the text behind it is read and written.
// The device's mapping is tried first; if its file is gone or there is no mapping, the file index
// is asked, and a file found there is written back to the mapping. A write may also recreate the
// file at a stale mapped path. The fixture's map, index and unindex helpers arrange these states
// for the single note kNote, and mapping() shows what the store kept afterwards. The last test
// uses a memory database, which keeps texts by note id and needs neither device nor path.
constexpr const char* kNote = "11111111-1111-4111-8111-111111111111";
// Holds hex letters, unlike kNote, so that the same id can also be written in upper case.
constexpr const char* kMemoryNote = "abcdef00-1111-4111-8111-111111111111";

using test::LogCapture;
using test::write_file;

// A single-file notebook in a temporary directory with a file index attached.
class LocalNotesContent : public ::testing::Test {
 protected:
  // The test and the database share one index object, so entries that a test adds or removes after
  // this point are seen by the store.
  void SetUp() override {
    auto opened = Db::single_file((dir_ / "data" / "data.redb").string());
    ASSERT_TRUE(opened) << opened.error();
    db_ = std::make_unique<Db>(std::move(*opened));
    ASSERT_TRUE(db_->current_device_id());
    device_ = *db_->current_device_id();
    index_ = std::make_shared<platform::Guarded<FileIndex>>();
    db_->set_file_index(index_);
    fs::create_directories(notes_);
  }

  void map(const fs::path& path) {
    // The path is stored without the file having to exist, which is how the tests create stale
    // mappings.
    ASSERT_TRUE(set_note_path(*db_, {.device_id = device_, .note_id = kNote, .local_path = path.string()}));
  }
  void index(const fs::path& path) {
    // The guard returned by lock() lives until the end of the statement, so the whole upsert runs
    // under the lock.
    index_->lock()->upsert(IndexEntry{.path = path, .stable_id = StableId{StableId::Declared{kNote}}});
  }
  // Drops the file that owns the note's id, if any.
  void unindex() {
    // One guard covers both the search and the removal, so the iterator stays valid in between.
    // Calling lock() a second time in here would ask for a lock that is already held.
    auto files = index_->lock();
    auto owner = files->by_id().find(kNote);
    // Building a new path copies the text out of the entry, so the argument does not refer to
    // something that the removal erases.
    if (owner != files->by_id().end()) files->remove(fs::path(owner->second));
  }
  std::optional<std::string> mapping() {
    // An absent row is a successful result holding nothing. A failed query also ends as nothing,
    // but marks the test as failed first.
    auto path = fetch_note_path(*db_, {.device_id = device_, .note_id = kNote});
    EXPECT_TRUE(path) << path.error();
    return path ? *path : std::nullopt;
  }
  std::int64_t mapping_rows() {
    // Counts the rows of all devices and notes, so a result of 1 also shows that a repair or
    // replacement left no second row behind.
    auto result = db_->storage().execute_sql("SELECT count(*) FROM DeviceNoteMapping");
    return result->rows()->rows.at(0).at(0).integer;
  }

  test::TempDir dir_;
  // Initialised from dir_, so it has to stay declared after it.
  fs::path notes_ = dir_ / "notes";
  // Members are destroyed in reverse order, so the database is closed while dir_ still exists.
  std::unique_ptr<Db> db_;
  std::string device_;
  FileIndexHandle index_;
};

TEST_F(LocalNotesContent, MappedFileThatExistsWinsOverTheIndex) {
  write_file(notes_ / "a.md", "mapped");
  write_file(notes_ / "b.md", "indexed");
  map(notes_ / "a.md");
  index(notes_ / "b.md");

  auto path = resolve_note_path(*db_, test::uuid_of(kNote), false);
  ASSERT_TRUE(path) << path.error();
  EXPECT_EQ(*path, (notes_ / "a.md").string());
  // The index names b.md for the same note, but it is not consulted to overwrite a mapping whose
  // file exists.
  EXPECT_EQ(mapping(), (notes_ / "a.md").string());
  auto text = fetch_note_content(*db_, {.note_id = kNote});
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "mapped");
}

TEST_F(LocalNotesContent, MovedFileIsRecoveredFromTheIndex) {
  write_file(notes_ / "moved.md", "moved text");
  map(notes_ / "gone.md");
  index(notes_ / "moved.md");

  LogCapture log;
  auto text = fetch_note_content(*db_, {.note_id = kNote});
  ASSERT_TRUE(text) << text.error();
  EXPECT_EQ(*text, "moved text");
  // Reading alone repairs the mapping: gone.md is replaced by moved.md in the same row, with no
  // write to the note needed.
  EXPECT_EQ(mapping(), (notes_ / "moved.md").string());
  EXPECT_EQ(mapping_rows(), 1);
  EXPECT_NE(log.text().find("info Recovered stale note path mapping from FileIndex note_id=" + std::string(kNote) +
                            " old_path=" + (notes_ / "gone.md").string() +
                            " new_path=" + (notes_ / "moved.md").string()),
            std::string::npos)
      << log.text();

  // The repaired mapping serves on its own now.
  unindex();
  // With the index entry gone, this can succeed only through the stored mapping.
  auto again = resolve_note_path(*db_, test::uuid_of(kNote), false);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, (notes_ / "moved.md").string());
}

TEST_F(LocalNotesContent, DeletedUnindexedFileFailsToReadAndIsRecreatedOnWrite) {
  const fs::path gone = notes_ / "deleted.md";
  map(gone);

  // A read does not fall back to the stale path, as there is nothing to read there. The message
  // names both failed steps, the mapping and the index.
  auto text = fetch_note_content(*db_, {.note_id = kNote});
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().kind(), ErrorKind::NotFound);
  EXPECT_EQ(text.error().display(), "not found: note " + std::string(kNote) + " mapping stale (" + gone.string() +
                                        "), not found in FileIndex");

  // A write accepts the stale path when the index knows no better one. It works here because the
  // notes directory still exists; only the file is missing.
  ASSERT_TRUE(write_note_content(*db_, test::uuid_of(kNote), "again"));
  EXPECT_EQ(read_file_no_follow(gone), "again");
  EXPECT_EQ(mapping(), gone.string());
  auto read = fetch_note_content(*db_, {.note_id = kNote});
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, "again");
}

TEST_F(LocalNotesContent, WriteToAStalePathWhoseDirectoryIsGoneFails) {
  map(dir_ / "vanished" / "note.md");
  auto written = write_note_content(*db_, test::uuid_of(kNote), "text");
  ASSERT_FALSE(written);
  // Resolving accepts the stale path, so the failure comes from the write itself and has the kind
  // FileWrite rather than NotFound. Missing parent directories are not created.
  EXPECT_EQ(written.error().kind(), ErrorKind::FileWrite);
  EXPECT_FALSE(fs::exists(dir_ / "vanished"));
}

TEST_F(LocalNotesContent, UnrecoverableMappingsFailAndStayAsTheyWere) {
  const std::string id(kNote);
  const std::string stale = (notes_ / "stale.md").string();
  const std::string missing = (notes_ / "missing.md").string();
  const std::string present = (notes_ / "present.md").string();
  write_file(present, "here");

  struct Case {
    const char* label;
    std::optional<std::string> mapped;
    std::optional<std::string> indexed;
    bool allow_create;
    std::string error;  // empty: resolves to `resolved`
    std::string resolved;
    std::optional<std::string> mapping_after;
  };
  // Creation helps only when there is a mapping and the index has no entry: the third case
  // resolves to the stale path. In the first case the index names another missing file, so the
  // call fails although creation is allowed. Without a mapping there is no path at which to create
  // anything. In the last case the index supplies the path and a mapping row is added.
  const std::vector<Case> cases = {
      {"stale, indexed file missing too", stale, missing, true,
       "not found: note " + id + " mapping stale (" + stale + "), FileIndex path (" + missing + ") also missing", "",
       stale},
      {"stale, not indexed, no creation", stale, std::nullopt, false,
       "not found: note " + id + " mapping stale (" + stale + "), not found in FileIndex", "", stale},
      {"stale, not indexed, creation", stale, std::nullopt, true, "", stale, stale},
      {"no mapping, not indexed", std::nullopt, std::nullopt, true,
       "not found: no file path mapping for note " + id + " on device " + device_, "", std::nullopt},
      {"no mapping, indexed file missing", std::nullopt, missing, true,
       "not found: resolved path " + missing + " does not exist for note " + id, "", std::nullopt},
      {"no mapping, indexed file present", std::nullopt, present, false, "", present, present},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases share one database and one index, so both are emptied first. Otherwise the mapping
    // or entry of the previous case would decide the next one.
    ASSERT_TRUE(db_->storage().execute_sql("DELETE FROM DeviceNoteMapping"));
    unindex();
    if (c.mapped) map(*c.mapped);
    if (c.indexed) index(*c.indexed);

    auto path = resolve_note_path(*db_, test::uuid_of(kNote), c.allow_create);
    if (c.error.empty()) {
      ASSERT_TRUE(path) << path.error();
      EXPECT_EQ(*path, c.resolved);
    } else {
      ASSERT_FALSE(path);
      EXPECT_EQ(path.error().kind(), ErrorKind::NotFound);
      EXPECT_EQ(path.error().display(), c.error);
    }
    // A failed resolution must leave the mapping exactly as it was, stale or absent, so that a
    // later attempt can still recover.
    EXPECT_EQ(mapping(), c.mapping_after);
  }
}

TEST_F(LocalNotesContent, WithoutAnIndexNothingIsRecovered) {
  db_->set_file_index(nullptr);
  write_file(notes_ / "elsewhere.md", "x");
  map(notes_ / "stale.md");
  // Without an index the lookup answers nothing instead of failing. The file elsewhere.md is on
  // disk, but no folder is searched for it.
  EXPECT_EQ(resolve_path_from_index(*db_, test::uuid_of(kNote)), std::nullopt);
  auto path = resolve_note_path(*db_, test::uuid_of(kNote), false);
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error().kind(), ErrorKind::NotFound);
}

TEST_F(LocalNotesContent, IndexedPathWithUndecodableBytesIsShownReplaced) {
  index(fs::path(notes_.string() + "/bad\xff.md"));
  // The byte FF cannot occur in UTF-8, so it is shown as U+FFFD, the three bytes EF BF BD. The
  // file was never created, so this lookup does not require it to exist.
  EXPECT_EQ(resolve_path_from_index(*db_, test::uuid_of(kNote)), notes_.string() + "/bad\xEF\xBF\xBD.md");
  EXPECT_EQ(resolve_path_from_index(*db_, test::uuid_of("22222222-2222-4222-8222-222222222222")), std::nullopt);
}

TEST_F(LocalNotesContent, RefusalsBeforeAnyPathIsResolved) {
  write_file(notes_ / "a.md", "old");
  map(notes_ / "a.md");
  struct Case {
    const char* label;
    std::string id;
    std::string content;
    std::string display;
  };
  // The limit is 10000000 bytes, and the second case is one byte over it. The third passes a
  // length because a string built from the literal alone would stop at the NUL and hold just "a".
  const std::vector<Case> cases = {
      {"id not a uuid", "../../etc/passwd", "x",
       "validation error: invalid UUID format: expected format like '550e8400-e29b-41d4-a716-446655440000', got "
       "'../../etc/passwd'"},
      {"one byte too long", kNote, std::string(10'000'001, 'a'),
       "validation error: note content exceeds maximum length of 10000000 bytes"},
      {"nul byte", kNote, std::string("a\0b", 3), "validation error: note content holds a NUL byte at offset 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto written = update_note_content(*db_, {.note_id = c.id, .content = c.content});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().display(), c.display);
    // A refused write must not touch the file, so the old text is checked after every case.
    EXPECT_EQ(read_file_no_follow(notes_ / "a.md"), "old");
  }
  auto read = fetch_note_content(*db_, {.note_id = "not-a-uuid"});
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind(), ErrorKind::Validation);

  // A text of exactly the limit is accepted, which fixes the bound as inclusive.
  const std::string largest(10'000'000, 'z');
  ASSERT_TRUE(write_note_content(*db_, test::uuid_of(kNote), largest));
  EXPECT_EQ(fs::file_size(notes_ / "a.md"), largest.size());
}

// What a note's file holds is read, or refused with the reason, by the
// one rule that writes refuse a text by: no NUL byte, well-formed UTF-8.
TEST_F(LocalNotesContent, AFileThatIsNotTextIsRefusedWithItsReasonAsAWriteIs) {
  struct Case {
    const char* label;
    std::string bytes;
    const char* fault;  // nothing: read as it is
  };
  // Offsets count from 0 and name the byte where the bad sequence begins: in "caf" followed by E9
  // that is byte 3, and in "a" followed by a lone C3 it is byte 1. The UTF-16 text is caught by
  // its first NUL at byte 1. ED A0 80 would encode the surrogate D800, C0 AF is a two-byte form of
  // the slash, and F4 90 80 80 would be 110000, one past the last code point.
  const std::vector<Case> cases = {
      {"text", "caf\xC3\xA9 \xE6\xBC\xA2", nullptr},
      {"control characters", "\x01\x1B[0m\x7F", nullptr},
      {"a byte-order mark", "\xEF\xBB\xBFtext", nullptr},
      {"empty", "", nullptr},
      {"NUL", std::string("a\0b", 3), "holds a NUL byte at offset 1"},
      {"UTF-16", std::string("a\0b\0", 4), "holds a NUL byte at offset 1"},
      {"Latin-1", "caf\xE9", "is not valid UTF-8 at byte 3"},
      {"a cut character", "a\xC3", "is not valid UTF-8 at byte 1"},
      {"a surrogate", "\xED\xA0\x80", "is not valid UTF-8 at byte 0"},
      {"an overlong form", "\xC0\xAF", "is not valid UTF-8 at byte 0"},
      {"past the last code point", "\xF4\x90\x80\x80", "is not valid UTF-8 at byte 0"},
  };
  map(notes_ / "a.md");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    write_file(notes_ / "a.md", c.bytes);
    auto read = fetch_note_content(*db_, {.note_id = kNote});
    if (c.fault == nullptr) {
      ASSERT_TRUE(read) << read.error();
      EXPECT_EQ(*read, c.bytes);
      continue;
    }
    // The same bytes are offered as a write, so both directions are held to one rule. The fault
    // text is shared and only the wording around it differs.
    auto written = update_note_content(*db_, {.note_id = kNote, .content = c.bytes});
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind(), ErrorKind::FileRead);
    EXPECT_EQ(read.error().display(), "file read failed: the note's file is not text: it " + std::string(c.fault) +
                                          ": " + (notes_ / "a.md").string());
    EXPECT_TRUE(is_told_with_reason(read.error()));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().display(), "validation error: note content " + std::string(c.fault));
    EXPECT_TRUE(is_told_with_reason(written.error()));
    std::ostringstream kept;
    // The bytes are read straight from the file because fetch_note_content refuses them. They must
    // be unchanged after both the failed read and the failed write.
    kept << std::ifstream(notes_ / "a.md", std::ios::binary).rdbuf();
    EXPECT_EQ(kept.str(), c.bytes);
  }
}

TEST_F(LocalNotesContent, NoDeviceMeansNoPath) {
  db_->set_current_device_id(std::nullopt);
  // Permission to create does not help: mappings belong to a device, so without one both calls
  // stop at the same error.
  for (bool allow_create : {false, true}) {
    auto path = resolve_note_path(*db_, test::uuid_of(kNote), allow_create);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().display(), "invalid state: no device registered - cannot resolve note path");
  }
  EXPECT_EQ(write_note_content(*db_, test::uuid_of(kNote), "x").error().kind(), ErrorKind::InvalidState);
}

TEST_F(LocalNotesContent, SymbolicLinkAtTheNotePathIsRefused) {
  write_file(notes_ / "real.md", "real");
  fs::create_symlink(notes_ / "real.md", notes_ / "link.md");
  map(notes_ / "link.md");

  auto read = fetch_note_content(*db_, {.note_id = kNote});
  ASSERT_FALSE(read);
  // A read wraps the refusal of the link in a NotFound error that carries the reason, whereas a
  // write passes the Security error on as it is.
  EXPECT_EQ(read.error().kind(), ErrorKind::NotFound);
  const std::string link = (notes_ / "link.md").string();
  EXPECT_EQ(read.error().display(), "not found: failed to read note file at " + link +
                                        ": security: path is a symbolic link: " + link);

  auto written = write_note_content(*db_, test::uuid_of(kNote), "through the link");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().kind(), ErrorKind::Security);
  // The write must neither follow the link nor replace it, so the file behind it keeps its text
  // and the link is still a link.
  EXPECT_EQ(read_file_no_follow(notes_ / "real.md"), "real");
  EXPECT_TRUE(fs::is_symlink(notes_ / "link.md"));
}

TEST_F(LocalNotesContent, WriteLeavesTheNoteRowAsItWas) {
  // The version number is set to 4 so that a write which bumped or reset it would show up in the
  // comparison below.
  ASSERT_TRUE(db_->storage().execute(sql::insert_into("Note")
                                         .columns({"id", "name", "directory_id", "version_number"})
                                         .values({kNote, "Row", db_->root_id(), std::int64_t{4}})
                                         .build()));
  write_file(notes_ / "row.md", "before");
  map(notes_ / "row.md");
  auto before = fetch_note(*db_, test::uuid_of(kNote));
  ASSERT_TRUE(before) << before.error();

  ASSERT_TRUE(write_note_content(*db_, test::uuid_of(kNote), "after"));
  EXPECT_EQ(*fetch_note_content(*db_, {.note_id = kNote}), "after");
  auto after = fetch_note(*db_, test::uuid_of(kNote));
  ASSERT_TRUE(after) << after.error();
  // Writing the text changes only the file. The whole row is compared, so a change to any field
  // that equality covers would fail here.
  EXPECT_EQ(*after, *before);
}

TEST_F(LocalNotesContent, MirrorFailuresAreOnlyWarnings) {
  const fs::path file = notes_ / "mirrored.md";
  write_file(file, "");
  map(file);

  struct Case {
    const char* label;
    // A plain function pointer is enough because the lambdas below capture nothing; file is used
    // only in the expected warnings.
    Result<std::vector<MirrorSyncResult>> (*answer)();
    std::vector<std::string> warnings;
  };
  // Of the three results only m1 gives a warning: m2 succeeded, and m3 failed without an error
  // text, which is passed over silently. The second case fails as a whole and gives one warning
  // that names the source.
  const Case cases[] = {
      {"one copy failed, one succeeded",
       [] {
         return Result<std::vector<MirrorSyncResult>>(std::vector<MirrorSyncResult>{
             {"m1", false, "disk full", std::nullopt}, {"m2", true, std::nullopt, 5}, {"m3", false, std::nullopt, {}}});
       },
       {"warning mirror sync failed mirror_id=m1 error=disk full"}},
      {"the sync itself failed",
       [] { return Result<std::vector<MirrorSyncResult>>(std::unexpected(Error::validation("bad source"))); },
       {"warning failed to sync mirrors for source source_path=" + file.string() +
        " error=validation error: bad source"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> sources;
    // The hook notes which source it was asked for and returns the prepared answer, so no real
    // copying takes place.
    MirrorSync hook = [&](const std::string& source) {
      sources.push_back(source);
      return c.answer();
    };
    LogCapture log;
    auto written = write_note_content(*db_, test::uuid_of(kNote), "mirrored text");
    ASSERT_TRUE(written) << written.error();
    ASSERT_TRUE(*written);
    // The write hands back the path it wrote, and the caller starts the mirror sync with it. By
    // then the text is on disk, so a failing mirror cannot undo the write.
    sync_mirrors_for_source(hook, **written);
    EXPECT_EQ(sources, std::vector<std::string>{file.string()});
    EXPECT_EQ(read_file_no_follow(file), "mirrored text");
    std::string expected;
    for (const std::string& line : c.warnings) expected += line + "\n";
    // The log is compared whole and capture began before the write, so any further line from the
    // write or the sync would fail the test.
    EXPECT_EQ(log.text(), expected);
  }

}

TEST_F(LocalNotesContent, SetNotePathReplacesTheDevicesRow) {
  map(notes_ / "one.md");
  map(notes_ / "two.md");
  EXPECT_EQ(mapping(), (notes_ / "two.md").string());
  EXPECT_EQ(mapping_rows(), 1);
  // Another spelling of the same ids names the same row.
  ASSERT_TRUE(set_note_path(
      *db_, {.device_id = device_, .note_id = "11111111111141118111111111111111", .local_path = "three.md"}));
  // The id without hyphens is brought to the same form before storing, so it replaces the row
  // instead of adding one.
  EXPECT_EQ(mapping_rows(), 1);
  // The path is kept as given: a relative name is neither resolved nor looked for on disk.
  EXPECT_EQ(mapping(), "three.md");
  EXPECT_EQ(set_note_path(*db_, {.device_id = "nope", .note_id = kNote, .local_path = "x"}).error().kind(),
            ErrorKind::Validation);
  EXPECT_EQ(fetch_note_path(*db_, {.device_id = device_, .note_id = "nope"}).error().kind(), ErrorKind::Validation);
}

TEST(LocalNotesMemory, ContentRoundTripWithoutDevice) {
  auto db = Db::memory();
  ASSERT_TRUE(db) << db.error();
  // A memory database starts with no device, yet reads and writes below succeed, unlike on a file
  // database, where a missing device is an invalid state.
  ASSERT_FALSE(db->current_device_id());

  auto never = fetch_note_content(*db, {.note_id = kMemoryNote});
  ASSERT_FALSE(never);
  EXPECT_EQ(never.error().display(), std::string("not found: note content not found: ") + kMemoryNote);

  ASSERT_TRUE(write_note_content(*db, test::uuid_of(kMemoryNote), "first"));
  // The upper-case spelling must overwrite the first text instead of starting a second note.
  ASSERT_TRUE(write_note_content(*db, test::uuid_of("ABCDEF00-1111-4111-8111-111111111111"), "second"));
  auto read = fetch_note_content(*db, {.note_id = kMemoryNote});
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, "second");
  // One note, whichever way its id is written.
  EXPECT_EQ(*fetch_note_content(*db, {.note_id = "{abcdef00-1111-4111-8111-111111111111}"}), "second");
  // Three spellings of the id were used, and the store still holds a single entry.
  EXPECT_EQ(db->memory_contents().size(), 1u);

  EXPECT_EQ(update_note_content(*db, {.note_id = "not-a-uuid", .content = "x"}).error().kind(), ErrorKind::Validation);
  // On a memory database a malformed id is refused by update_note_content as a validation error,
  // but a read treats it as a note that is not there and repeats it in the message.
  auto odd = fetch_note_content(*db, {.note_id = "not-a-uuid"});
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().display(), "not found: note content not found: not-a-uuid");
}

}  // namespace
}  // namespace mw::local
