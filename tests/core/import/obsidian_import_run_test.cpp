// The import run's pieces apart from any front end: the links it judges
// broken, where its copies go, and its stop between files.

#include "core/import/obsidian/import_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "tests/support/files.hpp"
#include "tests/support/temp_dir.hpp"

namespace mw::obsidian {
namespace {

namespace fs = std::filesystem;

TEST(ImportLinks, BrokenTargetsByNameAndPath) {
  const auto names = link_names({"Home.md", "Daily/Today.md"});
  const auto broken = broken_links(
      "[[home]] [[Today]] [[Daily/Today]] [[Daily/Today.md]] [[#Heading]] [[Gone]] [[Gone|x]] [[Other/Today2]]",
      "/nonexistent-vault", names);
  EXPECT_EQ(broken, (std::vector<std::string>{"Gone", "Gone", "Other/Today2"}));
}

TEST(ImportLinks, CopyFolderIsNamedAfterTheVault) {
  EXPECT_EQ(copy_folder_for("/a/My Vault/", fs::path("/n")), fs::path("/n/My Vault"));
  EXPECT_EQ(copy_folder_for("/a/v", fs::path("/n")), fs::path("/n/v"));
  EXPECT_EQ(copy_folder_for("/", fs::path("/n")), std::nullopt);
  EXPECT_EQ(copy_folder_for("/a/v", std::nullopt), std::nullopt);
}

// A stop asked for before the run imports nothing; what the task does
// between files.
TEST(ImportRun, StopsBetweenFiles) {
  ImportRun run;
  run.files.resize(2);
  std::stop_source source;
  source.request_stop();
  const auto out = run_import(run, source.get_token());
  EXPECT_TRUE(out.imported.empty());
  EXPECT_TRUE(out.result.errors.empty());
}

// A note in a subfolder links to the vault's root note: in place and in a
// copy that keeps the folders the link leads up a folder; in a flat copy
// the two lie side by side.
TEST(ImportRun, LinksFromASubfolderLeadWhereTheVaultLedThem) {
  test::TempDir dir;
  const fs::path vault = dir / "Vault";
  fs::create_directories(vault / ".obsidian");
  fs::create_directories(vault / "sub");
  test::write_file(vault / "Home.md", "# Section\n");
  test::write_file(vault / "sub" / "Ideas.md", "See [[Home#Section]].\n");
  const auto walked = walk_vault(vault, ScanOptions::front_end_defaults());
  ASSERT_TRUE(walked && walked->size() == 2);
  std::vector<fs::path> known;
  for (const auto& file : *walked) known.push_back(file.relative_path);

  struct Case {
    const char* name;
    std::optional<fs::path> copy_folder;
    bool preserve_structure;
    fs::path written;
    std::string text;
  } const cases[] = {
      {"copy keeping folders", dir / "kept", true, dir / "kept" / "sub" / "Ideas.md",
       "See [Home > Section](../Home.md#section).\n"},
      {"flat copy", dir / "flat", false, dir / "flat" / "Ideas.md", "See [Home > Section](Home.md#section).\n"},
      // Last: it converts the vault's own file.
      {"in place", std::nullopt, true, vault / "sub" / "Ideas.md", "See [Home > Section](../Home.md#section).\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ImportRun run{.vault = vault,
                        .files = *walked,
                        .known = known,
                        .convert_wiki_links = true,
                        .preserve_structure = c.preserve_structure,
                        .copy_folder = c.copy_folder};
    const auto out = run_import(run, std::stop_token());
    EXPECT_TRUE(out.result.errors.empty());
    EXPECT_TRUE(out.result.warnings.empty()) << out.result.warnings.front().second;
    EXPECT_EQ(test::read_file(c.written), c.text);
  }
}

}  // namespace
}  // namespace mw::obsidian
