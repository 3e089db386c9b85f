// An Obsidian vault through the application's core object: detected,
// scanned with the application's options, and imported as copies beside it
// in the notes folder or in place.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/desktop/bridge_support/core_home.hpp"
#include "tests/support/files.hpp"

namespace mw::bridge {
namespace {

namespace fs = std::filesystem;

using ffi::FfiImportOptions;
using ffi::FfiInjectionMethod;
using test::read_file;
using test::wait;

// Every file of a tree by its path inside it, with its bytes.
std::map<std::string, std::string> vault_files(const fs::path& root) {
  // Because the keys are relative to the root, two snapshots are equal exactly when they hold the
  // same files with the same bytes.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // Directories are skipped, so an empty folder added to the tree wouldn't show in a comparison.
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = read_file(entry.path());
  }
  return files;
}

class BridgeCloudObsidian : public test::CoreHome {
 protected:
  // A small vault named `name` beside the home's notes.
  fs::path vault(const std::string& name) {
    const fs::path root = home() / name;
    // Three Markdown files and one settings file. Home.md holds one link and one embed, the counts
    // the tests rely on, and Ideas.md links back to it.
    for (const auto& [path, text] : std::map<std::string, std::string>{
             {".obsidian/app.json", "{}"},
             {"Home.md", "# Home\nSee [[Ideas]] and ![[Daily/Today]].\n"},
             {"Ideas.md", "# Ideas\n[[Home|back]]\n"},
             {"Daily/Today.md", "# Today\n"}}) {
      // Writing a file doesn't create its folder, and two of the paths lie in subfolders.
      fs::create_directories((root / path).parent_path());
      test::write_file(root / path, text);
    }
    return root;
  }
  // Only in_place varies, so a difference between the two imports comes from it alone.
  static FfiImportOptions options(bool in_place) {
    return {.convert_wiki_links = true,
            .preserve_structure = true,
            .in_place = in_place,
            .tracking_method = FfiInjectionMethod::Frontmatter};
  }
};

TEST_F(BridgeCloudObsidian, DetectAndScanCarryThePathAndTheOptions) {
  const fs::path root = vault("Vault");
  auto found = wait(core_.detect_obsidian_vault_in_worker(root.string()));
  ASSERT_TRUE(found) << found.error().description();
  EXPECT_TRUE(found->is_valid);
  EXPECT_EQ(found->path, root.string());
  // Home.md, Ideas.md and Daily/Today.md; app.json isn't counted.
  EXPECT_EQ(found->file_count, 3U);
  EXPECT_EQ(found->error, std::nullopt);
  auto not_one = wait(core_.detect_obsidian_vault_in_worker((root / "Home.md").string()));
  ASSERT_TRUE(not_one) << not_one.error().description();
  // A path that isn't a vault is still a successful call: the refusal lies in is_valid and error,
  // not in the result's own error.
  EXPECT_FALSE(not_one->is_valid);
  EXPECT_EQ(not_one->error, "Path is not a directory");

  // The extension in capitals and an exclusion: both reach the scan.
  auto scanned = wait(core_.scan_obsidian_vault_in_worker(
      root.string(), {.extensions = {"MD"}, .exclude_patterns = {"Daily/*"}, .max_file_size = 1 << 20,
                      .preview_length = 6}));
  ASSERT_TRUE(scanned) << scanned.error().description();
  std::vector<std::string> listed;
  for (const auto& file : *scanned) listed.push_back(file.relative_path);
  // Sorted so that the test doesn't depend on the order in which the scan lists files.
  std::ranges::sort(listed);
  EXPECT_EQ(listed, (std::vector<std::string>{"Home.md", "Ideas.md"}));
  const auto home = std::ranges::find(*scanned, std::string("Home.md"), &ffi::FfiObsidianFile::relative_path);
  ASSERT_NE(home, scanned->end());
  // An embed isn't counted as a link as well: [[Ideas]] gives one here and ![[Daily/Today]] one
  // below.
  EXPECT_EQ(home->wiki_link_count, 1U);
  EXPECT_EQ(home->embed_count, 1U);
  // Six characters of the text after its heading marks, then the cut.
  EXPECT_EQ(home->preview, "Home\nS...");
}

TEST_F(BridgeCloudObsidian, ImportedAsCopiesOrInPlace) {
  open_notebook();
  const struct {
    std::string vault_name;
    bool in_place;
  } cases[] = {{"Vault", false}, {"Garden", true}};
  // Each pass builds a vault of its own name, so the folder checked for copies can't be left over
  // from the other pass.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vault_name);
    const fs::path root = vault(c.vault_name);
    // Taken before the import, since the in-place case rewrites files of the vault itself.
    const auto before = vault_files(root);
    const fs::path copies = config_dir() / "notes" / c.vault_name;
    // Ideas.md is left out on purpose: it shows below that files not chosen are neither copied nor
    // changed.
    auto imported = wait(core_.import_obsidian_vault(root.string(), {"Home.md", "Daily/Today.md"}, options(c.in_place)));
    ASSERT_TRUE(imported) << imported.error().description();
    EXPECT_EQ(imported->success_count, 2U);
    EXPECT_TRUE(imported->errors.empty()) << imported->errors.front().message;
    // The single embed is the one in Home.md; Today.md has none.
    EXPECT_EQ(imported->embeds_converted, 1U);
    if (!c.in_place) {
      EXPECT_EQ(vault_files(root), before) << "the vault is byte for byte as it was";
      ASSERT_TRUE(fs::exists(copies / "Home.md"));
      ASSERT_TRUE(fs::exists(copies / "Daily" / "Today.md"));
      EXPECT_EQ(read_file(copies / "Home.md").find("[[Ideas]]"), std::string::npos) << "its links converted";
      EXPECT_FALSE(fs::exists(copies / "Ideas.md")) << "only the chosen files";
    } else {
      EXPECT_FALSE(fs::exists(copies));
      // In place, the conversion has to show in the vault's own file, as there is no copy to look
      // at.
      EXPECT_NE(read_file(root / "Home.md"), before.at("Home.md"));
      EXPECT_EQ(read_file(root / "Ideas.md"), before.at("Ideas.md")) << "only the chosen files";
    }
  }
  auto notes = wait(core_.list_notes(root_));
  ASSERT_TRUE(notes) << notes.error().description();
  std::vector<std::string> names;
  for (const auto& note : *notes) names.push_back(note.name);
  std::ranges::sort(names);
  // One "Home" from each pass, as both import into the same notebook. The "Today" notes aren't
  // listed here because they belong to a subdirectory.
  EXPECT_EQ(names, (std::vector<std::string>{"Home", "Home"}));
  // With the structure kept, the vaults' "Daily" is a directory of the
  // notebook, and both imports' notes of it are there.
  auto directories = wait(core_.list_directories(root_));
  ASSERT_TRUE(directories) << directories.error().description();
  // Both vaults share one "Daily", and neither adds a directory with its own name at this level.
  ASSERT_EQ(directories->size(), 1U);
  EXPECT_EQ(directories->front().name, "Daily");
  auto daily = wait(core_.list_notes(directories->front().id));
  ASSERT_TRUE(daily) << daily.error().description();
  std::vector<std::string> daily_names;
  for (const auto& note : *daily) daily_names.push_back(note.name);
  // No sorting is needed, as the two expected names are equal.
  EXPECT_EQ(daily_names, (std::vector<std::string>{"Today", "Today"}));
}

}  // namespace
}  // namespace mw::bridge
