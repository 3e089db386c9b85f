// The Obsidian import's models: a file's size text at each unit boundary
// and the little logic of files, results and probes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/models/obsidian_import.hpp"

namespace mw::models {
namespace {

// Supplies a sample file whose size, link count and embed count vary while the rest stays fixed,
// so the first two tests can exercise the size text and the conversion check. Import results,
// vault infos and options are built in place, by position.
ObsidianFile file_of(std::uint64_t size, std::int64_t links = 0, std::int64_t embeds = 0) {
  return ObsidianFile{"/v/a.md", "a.md", size, "Intro", links, embeds, false, false, false};
}

TEST(ModelsObsidianImport, FormattedSizeAtEachUnitBoundary) {
  struct Case {
    std::uint64_t bytes;
    std::string shown;
  };
  // Sizes are divided by 1024 and rounded down: 1535 bytes is still 1 KB, and 5242879, one byte
  // short of 5 MB, shows 4 MB. MB is the largest unit, so ten times 1024 MB stays "10240 MB", and
  // the largest 64-bit size must get through without overflowing.
  const std::vector<Case> cases = {
      {0, "0 B"},           {1023, "1023 B"},     {1024, "1 KB"},        {1535, "1 KB"},
      {1048575, "1023 KB"}, {1048576, "1 MB"},    {5242879, "4 MB"},     {10737418240ULL, "10240 MB"},
      {18446744073709551615ULL, "17592186044415 MB"},
  };
  for (const auto& c : cases) EXPECT_EQ(file_of(c.bytes).formatted_size(), c.shown) << c.bytes;
}

TEST(ModelsObsidianImport, ConversionsAndSuccess) {
  EXPECT_TRUE(file_of(1, 0, 1).needs_conversion());
  EXPECT_TRUE(file_of(1, 2, 0).needs_conversion());
  EXPECT_FALSE(file_of(1, 0, 0).needs_conversion());
  EXPECT_EQ(file_of(1).id(), "/v/a.md");

  // Two warnings do not spoil success, while the single error entry in the result below does,
  // whatever else was imported.
  const ObsidianImportResult warned{3, 2, {}, {{"a.md", "odd"}, {"b.md", "odd"}}, 0, 0};
  EXPECT_TRUE(warned.is_success());
  EXPECT_FALSE(warned.has_conversions());
  const ObsidianImportResult failed{5, 0, {{"c.md", "unreadable"}}, {}, 0, 1};
  EXPECT_FALSE(failed.is_success());
  EXPECT_TRUE(failed.has_conversions());
}

TEST(ModelsObsidianImport, PresenceAndOrderMakeValuesDiffer) {
  // A missing optional and an empty text are different values.
  EXPECT_NE((VaultInfo{"/v", false, 0, 0, std::nullopt}), (VaultInfo{"/v", false, 0, 0, ""}));
  EXPECT_NE((ObsidianScanOptions{{"md", "mdx"}, {}, 10485760, 200}),
            (ObsidianScanOptions{{"mdx", "md"}, {}, 10485760, 200}));
  ObsidianImportOptions options{true, true, true};
  options.in_place = false;
  EXPECT_EQ(options, (ObsidianImportOptions{true, true, false}));
}

}  // namespace
}  // namespace mw::models
