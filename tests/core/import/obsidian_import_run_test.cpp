// The import run's pieces apart from any front end: the links it judges
// broken, where its copies go, and its stop between files.

#include "core/import/obsidian/import_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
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

// What conversion leaves alone as code is no link, so no broken one.
TEST(ImportLinks, LinksInCodeAreNoneOfThem) {
  const auto broken = broken_links("`[[inline]]`\n```\n[[fenced]]\n```\n[[Gone]]\n", "/nonexistent-vault", {});
  EXPECT_EQ(broken, (std::vector<std::string>{"Gone"}));
}

// An embed of a file the vault does not hold is warned of as a broken link
// is; one of a picture or a note that is there is not.
TEST(ImportRun, EmbedsOfMissingFilesAreWarned) {
  test::TempDir dir;
  const fs::path vault = dir / "Vault";
  fs::create_directories(vault / ".obsidian");
  fs::create_directories(vault / "pictures");
  test::write_file(vault / "pictures" / "photo.jpg", "jpeg");
  test::write_file(vault / "Other.md", "other\n");
  test::write_file(vault / "Home.md",
                   "![[photo.jpg|200]] ![[missing.png]] ![[Other]] ![[Gone Note]] [[Other]]\n"
                   "`![[in code.png]]`\n");
  const auto walked = walk_vault(vault, ScanOptions::front_end_defaults());
  ASSERT_TRUE(walked && walked->size() == 2);
  const ImportRun run{.vault = vault, .files = *walked, .known = {}, .convert_wiki_links = true};
  const auto out = run_import(run, std::stop_token());
  EXPECT_TRUE(out.result.errors.empty()) << out.result.errors.front().second;
  std::vector<std::string> warned;
  for (const auto& [path, message] : out.result.warnings) warned.push_back(message);
  EXPECT_EQ(warned, (std::vector<std::string>{"Broken embed: ![[missing.png]]", "Broken embed: ![[Gone Note]]"}));
  EXPECT_EQ(out.result.warning_count, 1U) << "a file counts once";
  EXPECT_EQ(out.imported.size(), 2U);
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

// A copy carries the pictures and files its notes link to, each once, at
// the place the converted links lead to; in place the links lead to them
// where they lie. A link leaving the vault copies nothing.
TEST(ImportRun, CopiesCarryTheAttachmentsTheirLinksLeadTo) {
  test::TempDir dir;
  const fs::path vault = dir / "Vault";
  fs::create_directories(vault / ".obsidian");
  fs::create_directories(vault / "sub");
  fs::create_directories(vault / "attachments");
  fs::create_directories(vault / "docs");
  const std::string png("\x89PNG\r\n\0\xff", 8);
  test::write_file(vault / "attachments" / "diagram.png", png);
  test::write_file(vault / "attachments" / "unused.png", "x");
  test::write_file(vault / "docs" / "manual.pdf", "%PDF");
  test::write_file(dir / "secret.png", "secret");
  fs::create_symlink(dir / "secret.png", vault / "attachments" / "outside.png");
  test::write_file(vault / "Home.md", "![[diagram.png]]\n");
  test::write_file(vault / "sub" / "Ideas.md", "![[diagram.png|300]] [[manual.pdf]] ![[outside.png]] ![[../secret.png]]\n");
  const auto walked = walk_vault(vault, ScanOptions::front_end_defaults());
  ASSERT_TRUE(walked && walked->size() == 2);

  struct Case {
    const char* name;
    std::optional<fs::path> copy_folder;
    bool preserve_structure;
    fs::path ideas;
    std::string text;
    std::vector<fs::path> attachments;  // below the copy folder
  } const cases[] = {
      {"copy keeping folders", dir / "kept", true, dir / "kept" / "sub" / "Ideas.md",
       "![](../attachments/diagram.png) [manual.pdf](../docs/manual.pdf) ![](outside.png) ![](../secret.png)\n",
       {"attachments/diagram.png", "docs/manual.pdf"}},
      {"flat copy", dir / "flat", false, dir / "flat" / "Ideas.md",
       "![](diagram.png) [manual.pdf](manual.pdf) ![](outside.png) ![](../secret.png)\n", {"diagram.png", "manual.pdf"}},
      {"in place", std::nullopt, true, vault / "sub" / "Ideas.md",
       "![](../attachments/diagram.png) [manual.pdf](../docs/manual.pdf) ![](outside.png) ![](../secret.png)\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ImportRun run{.vault = vault,
                        .files = *walked,
                        .known = {},
                        .convert_wiki_links = true,
                        .preserve_structure = c.preserve_structure,
                        .copy_folder = c.copy_folder};
    const auto out = run_import(run, std::stop_token());
    EXPECT_TRUE(out.result.errors.empty()) << out.result.errors.front().second;
    EXPECT_TRUE(out.result.warnings.empty()) << out.result.warnings.front().second;
    EXPECT_EQ(test::read_file(c.ideas), c.text);
    EXPECT_EQ(out.imported.size(), 2U) << "attachments are no notes";
    if (!c.copy_folder) continue;
    std::vector<fs::path> copied;
    for (const auto& entry : fs::recursive_directory_iterator(*c.copy_folder)) {
      if (entry.is_regular_file() && entry.path().extension() != ".md") {
        copied.push_back(entry.path().lexically_relative(*c.copy_folder));
      }
    }
    std::ranges::sort(copied);
    EXPECT_EQ(copied, c.attachments);
    const fs::path diagram = *c.copy_folder / c.attachments.front();
    EXPECT_EQ(test::read_file(diagram), png);
  }
}

// A file already where an attachment would go stays: the same bytes are
// no warning, other bytes one that names it.
TEST(ImportRun, AnAttachmentNeverReplacesAFile) {
  test::TempDir dir;
  const fs::path vault = dir / "Vault";
  fs::create_directories(vault / ".obsidian");
  test::write_file(vault / "a.png", "picture a");
  test::write_file(vault / "b.png", "picture b");
  test::write_file(vault / "Home.md", "![[a.png]] ![[b.png]]\n");
  const fs::path copies = dir / "copies";
  fs::create_directories(copies);
  test::write_file(copies / "a.png", "picture a");
  test::write_file(copies / "b.png", "mine");
  const auto walked = walk_vault(vault, ScanOptions::front_end_defaults());
  ASSERT_TRUE(walked && walked->size() == 1);
  const ImportRun run{.vault = vault, .files = *walked, .known = {}, .copy_folder = copies};
  const auto out = run_import(run, std::stop_token());
  EXPECT_EQ(out.result.success_count, 1U);
  EXPECT_EQ(out.result.warning_count, 1U);
  ASSERT_EQ(out.result.warnings.size(), 1U);
  EXPECT_EQ(out.result.warnings[0].second,
            "Attachment not copied, another file is already there: " + (copies / "b.png").string());
  EXPECT_EQ(test::read_file(copies / "b.png"), "mine");
}

}  // namespace
}  // namespace mw::obsidian
