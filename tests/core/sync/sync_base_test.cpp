/*
 * Checks the small database in which a device remembers, for each note, the text version and
 * metadata it last had in step and its own removals. A test usually writes through one store, lets
 * it close, and opens a second on the same directory to see what was kept. Recording a removal
 * drops the text base and recording a base ends the removal, while the metadata base stands apart.
 * The file's permissions, links at its place and damaged rows are covered too.
 */
#include "core/sync/sync_base.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/local/store/storage.hpp"
#include "core/security/integrity.hpp"
#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::sync {
namespace {

namespace fs = std::filesystem;

constexpr const char* note = "0190a8c2-7a3b-7c4d-8e5f-60718293a4b5";

// Uses lstat so that a link would be measured itself and not its target. The mask drops the file
// type and keeps the permission bits together with setuid, setgid and sticky.
mode_t mode_of(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

TEST(SyncBase, BasesOutliveTheStoreAndIdsMatchInAnyCase) {
  test::TempDir config;
  {
    auto store = SyncBaseStore::open(config.path());
    ASSERT_TRUE(store) << store.error().display();
    // A note that was never recorded is a successful read with no base; errors are kept for reads
    // that fail.
    EXPECT_EQ((*store)->base_of(note).value(), std::nullopt);
    ASSERT_TRUE((*store)->record("0190A8C2-7A3B-7C4D-8E5F-60718293A4B5", {.cloud_version = 3, .body_hash = "h3"}));
    // The same id in lower case: it replaces version 3 instead of adding a second row, which the
    // read below confirms with version 4.
    ASSERT_TRUE((*store)->record(note, {.cloud_version = 4, .body_hash = "h4"}));
  }
  auto store = SyncBaseStore::open(config.path());
  ASSERT_TRUE(store);
  EXPECT_EQ((*store)->base_of("0190A8C2-7a3b-7C4D-8e5f-60718293A4B5").value(),
            (SyncBase{.cloud_version = 4, .body_hash = "h4"}));
  ASSERT_TRUE((*store)->forget(note));
  ASSERT_TRUE((*store)->forget(note)) << "forgetting twice is no failure";
  EXPECT_EQ((*store)->base_of(note).value(), std::nullopt);
}

// The metadata base stands apart from the text's: forgetting one keeps the
// other, and it outlives the store.
TEST(SyncBase, AMetadataBaseIsKeptApartFromTheTextBaseAndOutlivesTheStore) {
  test::TempDir config;
  {
    auto store = SyncBaseStore::open(config.path());
    ASSERT_TRUE(store) << store.error().display();
    EXPECT_EQ((*store)->metadata_base_of(note).value(), std::nullopt);
    ASSERT_TRUE((*store)->record_metadata_base("0190A8C2-7A3B-7C4D-8E5F-60718293A4B5", R"({"name":"a"})"));
    ASSERT_TRUE((*store)->record_metadata_base(note, R"({"name":"b"})"));
    ASSERT_TRUE((*store)->record(note, {.cloud_version = 2, .body_hash = "h2"}));
    // Drops the text base recorded just above; the metadata base must still be there after
    // reopening.
    ASSERT_TRUE((*store)->forget(note));
  }
  auto store = SyncBaseStore::open(config.path());
  ASSERT_TRUE(store);
  EXPECT_EQ((*store)->metadata_base_of("0190A8C2-7a3b-7C4D-8e5f-60718293A4B5").value(),
            std::optional<std::string>(R"({"name":"b"})"));
}

TEST(SyncBase, AnOwnRemovalTakesThePlaceOfTheBaseUntilTheNoteIsInStepAgain) {
  test::TempDir config;
  {
    auto store = SyncBaseStore::open(config.path());
    ASSERT_TRUE(store) << store.error().display();
    ASSERT_TRUE((*store)->record(note, {.cloud_version = 2, .body_hash = "h2"}));
    EXPECT_EQ((*store)->own_removal_of(note).value(), std::nullopt);
    // Spelled in capitals while the base was recorded in lower case, so the removal has to find
    // the same note in order to drop its base.
    ASSERT_TRUE((*store)->record_own_removal("0190A8C2-7A3B-7C4D-8E5F-60718293A4B5",
                                             {.deleted_at = "2026-12-19T10:00:00+00:00"}));
    EXPECT_EQ((*store)->base_of(note).value(), std::nullopt) << "no base speaks for a file this device removed";
  }
  auto store = SyncBaseStore::open(config.path());
  ASSERT_TRUE(store);
  EXPECT_EQ((*store)->own_removal_of(note).value(), (OwnRemoval{.deleted_at = "2026-12-19T10:00:00+00:00"}));
  // An empty time is still a removal, distinct from having none, so the read must give a value.
  ASSERT_TRUE((*store)->record_own_removal(note, {.deleted_at = ""}));
  EXPECT_EQ((*store)->own_removal_of(note).value(), (OwnRemoval{.deleted_at = ""})) << "a later removal replaces it";
  ASSERT_TRUE((*store)->forget(note));
  EXPECT_TRUE((*store)->own_removal_of(note).value()) << "forgetting a base leaves the removal";
  // Recording a base means the note is in step again, and that alone ends the removal; forget()
  // does not.
  ASSERT_TRUE((*store)->record(note, {.cloud_version = 5, .body_hash = "h5"}));
  EXPECT_EQ((*store)->own_removal_of(note).value(), std::nullopt) << "in step again: the removal is over";
  EXPECT_EQ((*store)->base_of(note).value(), (SyncBase{.cloud_version = 5, .body_hash = "h5"}));
}

TEST(SyncBase, TheFileIsOwnerOnlyInANewOwnerOnlyDirectory) {
  test::TempDir home;
  const fs::path config = home / "config" / "dir";
  // The store is a temporary and closes at the end of this statement, so the file is not in use
  // when its mode is changed below. Neither directory level under home exists beforehand.
  ASSERT_TRUE(SyncBaseStore::open(config));
  EXPECT_EQ(mode_of(config), 0700u);
  EXPECT_EQ(mode_of(config / "sync_state.db"), 0600u);

  ::chmod((config / "sync_state.db").c_str(), 0644);
  ASSERT_TRUE(SyncBaseStore::open(config));
  EXPECT_EQ(mode_of(config / "sync_state.db"), 0600u) << "a wider file is narrowed again";
}

TEST(SyncBase, ALinkAtTheFilesPlaceIsRefused) {
  test::TempDir config;
  test::write_file(config / "elsewhere.db", "");
  fs::create_symlink(config / "elsewhere.db", config / "sync_state.db");
  EXPECT_FALSE(SyncBaseStore::open(config.path()));
  // Still empty: open() refused before writing anything through the link.
  EXPECT_EQ(test::read_file(config / "elsewhere.db"), "");
}

// Values of kinds the store never writes (a damaged file, another
// program's rows) are refused, not read as a base or removal of this device.
TEST(SyncBase, RowsOfOtherKindsThanTheStoreWritesAreRefused) {
  // Each change swaps a value for one of another kind: text or a fraction for the whole number,
  // bytes for text. The bytes 6834 spell h4, the very hash recorded, so the kind alone is grounds
  // for refusal.
  const struct {
    const char* change;
    bool base;  // else the removal
  } cases[] = {
      {"UPDATE sync_base SET cloud_version = 'four'", true},
      {"UPDATE sync_base SET cloud_version = 4.5", true},
      {"UPDATE sync_base SET body_hash = x'6834'", true},
      {"UPDATE own_removal SET deleted_at = x'00'", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    test::TempDir config;
    {
      auto store = SyncBaseStore::open(config.path());
      ASSERT_TRUE(store) << store.error().display();
      ASSERT_TRUE((*store)->record(note, {.cloud_version = 4, .body_hash = "h4"}));
      // Belongs to a second note, ending in b6, because a removal recorded for the first would
      // have dropped its base.
      ASSERT_TRUE((*store)->record_own_removal("0190a8c2-7a3b-7c4d-8e5f-60718293a4b6", {.deleted_at = ""}));
    }
    {
      auto file = local::Storage::single_file(config / "sync_state.db");
      ASSERT_TRUE(file) << file.error().display();
      ASSERT_TRUE(file->execute_sql(c.change));
    }
    auto store = SyncBaseStore::open(config.path());
    // Opening still succeeds with a bad row inside; the refusal comes when that row is read.
    ASSERT_TRUE(store) << store.error().display();
    // The damaged table gives an error while the other one still reads normally, so one bad row
    // does not cost the device everything it remembers.
    EXPECT_EQ((*store)->base_of(note).has_value(), !c.base);
    EXPECT_EQ((*store)->own_removal_of("0190a8c2-7a3b-7c4d-8e5f-60718293a4b6").has_value(), c.base);
  }
}

TEST(SyncBase, TheHashCoversTheBodyAlone) {
  const auto hash = security::compute_content_hash("Body\n");
  EXPECT_EQ(body_hash_of("---\nmarblewick:\n  id: a\n---\nBody\n"), hash);
  EXPECT_EQ(body_hash_of("---\nmarblewick:\n  id: b\n  tags: [x]\n---\nBody\n"), hash);
  EXPECT_EQ(body_hash_of("Body\n"), hash);
  // The block never closes, so where the body begins is unknown. No hash is given, rather than one
  // over the whole text.
  EXPECT_EQ(body_hash_of("---\nunclosed: [\n"), std::nullopt);
}

}  // namespace
}  // namespace mw::sync
