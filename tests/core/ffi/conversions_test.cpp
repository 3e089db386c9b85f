#include "core/ffi/conversions.hpp"

#include <gtest/gtest.h>

#include "core/local/db.hpp"
#include "core/local/local_backend.hpp"

namespace mw::ffi {
namespace {

TEST(FfiConversions, ANoteMovesFieldByFieldWithItsSyncFlag) {
  Note note{.id = "n1",
            .directory_id = "d1",
            .name = "Plan",
            .created_at = "2026-01-02T03:04:05.000Z",
            .updated_at = "2026-01-02T03:04:06.000Z",
            .version_number = 7,
            .last_device_id = "dev",
            .is_encrypted = true,
            .encryption_version = 1,
            .alias = "p",
            .origin = NoteOrigin::TomlConfig,
            .content_hash = "abc",
            .is_pinned = true,
            .sort_order = 3,
            .sync = false};
  const FfiNote converted = to_ffi(note);
  EXPECT_EQ(converted, (FfiNote{.id = "n1",
                                .directory_id = "d1",
                                .name = "Plan",
                                .created_at = "2026-01-02T03:04:05.000Z",
                                .updated_at = "2026-01-02T03:04:06.000Z",
                                .version_number = 7,
                                .alias = "p",
                                .origin = FfiNoteOrigin::TomlConfig,
                                .is_pinned = true,
                                .sort_order = 3,
                                .is_encrypted = true,
                                .encryption_version = 1,
                                .last_device_id = "dev",
                                .sync_enabled = false,
                                .content_hash = "abc"}));
}

TEST(FfiConversions, TheRootDirectoryNamesItselfAsItsParent) {
  auto db = local::Db::memory();
  ASSERT_TRUE(db) << db.error().display();
  local::LocalBackend notebook(std::move(*db));
  auto root = notebook.fetch_directory({.directory_id = notebook.root_id()});
  ASSERT_TRUE(root) << root.error().display();
  const FfiDirectory converted = to_ffi(std::move(*root));
  EXPECT_EQ(converted.parent_id, converted.id);
}

TEST(FfiConversions, AConflictHasNoNoteName) {
  const FfiConflictInfo converted = to_ffi(ConflictInfo{.id = "c", .note_id = "n", .base_version = 1, .resolved = true});
  EXPECT_EQ(converted.id, "c");
  EXPECT_EQ(converted.note_id, "n");
  EXPECT_EQ(converted.base_version, 1);
  EXPECT_TRUE(converted.resolved);
  EXPECT_FALSE(converted.note_name);

  const FfiUpdateResult conflict = to_ffi(UpdateResult{UpdateResult::Conflict{ConflictInfo{.id = "c"}}});
  ASSERT_TRUE(std::holds_alternative<FfiUpdateResult::Conflict>(conflict.value));
  EXPECT_EQ(std::get<FfiUpdateResult::Conflict>(conflict.value).conflict.id, "c");
  EXPECT_EQ(to_ffi(UpdateResult{UpdateResult::Success{.new_version = 4}}),
            (FfiUpdateResult{FfiUpdateResult::Success{.new_version = 4}}));
}

TEST(FfiConversions, UpdateChecksKeepTheirCaseAndRelease) {
  const AppRelease release{.id = "r", .version = "1.2.3", .platform = AppPlatform::Linux, .arch = AppArch::X86_64,
                           .is_critical = true, .file_size = 10};
  const FfiUpdateCheckResult critical = to_ffi(UpdateCheckResult{UpdateCheckResult::CriticalUpdate{release}});
  const auto& offered = std::get<FfiUpdateCheckResult::CriticalUpdate>(critical.value).release;
  EXPECT_EQ(offered.platform, FfiAppPlatform::Linux);
  EXPECT_EQ(offered.arch, FfiAppArch::X8664);
  EXPECT_TRUE(offered.is_critical);
  EXPECT_EQ(offered.file_size, 10);
  const FfiUpdateCheckResult yanked = to_ffi(UpdateCheckResult{UpdateCheckResult::VersionYanked{std::nullopt}});
  EXPECT_FALSE(std::get<FfiUpdateCheckResult::VersionYanked>(yanked.value).release);
  EXPECT_TRUE(std::holds_alternative<FfiUpdateCheckResult::UpToDate>(
      to_ffi(UpdateCheckResult{UpdateCheckResult::UpToDate{}}).value));
}

}  // namespace
}  // namespace mw::ffi
