// The import run's pieces apart from any front end: the links it judges
// broken, where its copies go, and its stop between files.

#include "core/import/obsidian/import_run.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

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

}  // namespace
}  // namespace mw::obsidian
