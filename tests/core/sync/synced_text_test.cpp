#include "core/sync/synced_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/security/integrity.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::sync {
namespace {

std::string hash(std::string_view body) { return security::compute_content_hash(body); }

// A pull writes over a file only when it holds the text last synced there.
TEST(SyncedText, APullWritesOnlyOverTheTextLastSyncedThere) {
  const struct {
    const char* name;
    std::string file;
    std::optional<std::string> base;      // the body last synced here
    std::optional<std::string> previous;  // the body the cloud's change replaced
    FileText judged;
  } cases[] = {
      {"already the cloud's body", "cloud\n", std::nullopt, std::nullopt, FileText::cloud_body},
      {"already the cloud's, edited since its base", "cloud\n", "base\n", std::nullopt, FileText::cloud_body},
      {"the body last synced here", "base\n", "base\n", std::nullopt, FileText::last_synced},
      {"edited since its last sync", "mine\n", "base\n", std::nullopt, FileText::local_edit},
      {"the base decides, not the change's own word", "mine\n", "base\n", "mine\n", FileText::local_edit},
      {"never synced: the text the change replaced", "before\n", std::nullopt, "before\n", FileText::last_synced},
      {"never synced, and not what the change replaced", "mine\n", std::nullopt, "before\n", FileText::local_edit},
      {"never synced, nothing known of it", "mine\n", std::nullopt, std::nullopt, FileText::local_edit},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<SyncBase> base =
        c.base ? std::optional(SyncBase{.cloud_version = 2, .body_hash = hash(*c.base)}) : std::nullopt;
    const std::optional<std::string> previous = c.previous ? std::optional(hash(*c.previous)) : std::nullopt;
    EXPECT_EQ(judge_file_text(hash(c.file), hash("cloud\n"), base, previous), c.judged);
  }
}

// The same rule read from a file's text and the store: the metadata block
// is no part of what is compared, the cloud's own block is dropped.
TEST(SyncedText, TheFilesMetadataBlockIsNoEdit) {
  const test::TempDir dir;
  auto bases = SyncBaseStore::open(dir.path());
  ASSERT_TRUE(bases) << bases.error().display();
  const std::string id = "01890f3c-0000-7000-8000-000000000101";
  const std::string file = "---\nmarblewick:\n  id: \"" + id + "\"\n  tags: [a]\n---\nbase\n";
  ASSERT_TRUE((*bases)->record(id, {.cloud_version = 2, .body_hash = hash("base\n")}));
  auto judged = judge_pulled_text(file, id, "cloud\n", **bases);
  ASSERT_TRUE(judged) << judged.error().display();
  EXPECT_EQ(*judged, FileText::last_synced);
  judged = judge_pulled_text(file, id, "---\nmarblewick:\n  id: \"" + id + "\"\n---\nbase\n", **bases);
  ASSERT_TRUE(judged) << judged.error().display();
  EXPECT_EQ(*judged, FileText::cloud_body);
  ASSERT_TRUE((*bases)->forget(id));
  judged = judge_pulled_text(file, id, "cloud\n", **bases);
  ASSERT_TRUE(judged) << judged.error().display();
  EXPECT_EQ(*judged, FileText::local_edit);
}

}  // namespace
}  // namespace mw::sync
