// An Obsidian vault through the C entries: checked and listed without a
// notebook, then imported as copies under the notes folder or in place.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/config/marblewick_config.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/security/integrity.hpp"
#include "tests/core/ffi/boundary_fixture.hpp"
#include "tests/support/files.hpp"

namespace mw::test {
namespace {

namespace fs = std::filesystem;
using ffi::FfiImportOptions;
using ffi::FfiImportResult;
using ffi::FfiInjectionMethod;

// Every entry below `root` with the hash of each file: the tree and bytes.
std::map<std::string, std::string> tree_hashes(const fs::path& root) {
  // Keyed by path relative to the root, so an entry that was added, removed or renamed changes the
  // map just as a changed file does.
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // is_regular_file looks through links, hence the separate test for a link. Folders and links
    // get one fixed mark: their presence is compared, but not where a link leads.
    out[fs::relative(entry.path(), root).string()] =
        entry.is_regular_file() && !entry.is_symlink() ? security::compute_content_hash(read_file(entry.path()))
                                                       : "dir-or-link";
  }
  return out;
}

class ObsidianImportTest : public BoundaryTest {
 protected:
  // gtest builds a new fixture object for each test, so each starts from this same vault. vault_
  // is declared further down but is initialised before this body runs.
  ObsidianImportTest() {
    put(vault_ / ".obsidian" / "app.json", "{}");
    // One link and one embed, each written once. The scan and the import below check their counts
    // against this line.
    put(vault_ / "Home.md", "# Home\nSee [[Ideas]] and ![[Daily/Today]].\n");
    put(vault_ / "Ideas.md", "# Ideas\n[[Home|back]]\n");
    put(vault_ / "Daily" / "Today.md", "# Today\n");
    // Lies beside the vault and not in it, so the selection "../outside.md" leads to a file that
    // exists but must be refused.
    put(dir_ / "outside.md", "# Outside\n");
    fs::create_symlink(vault_ / "Ideas.md", vault_ / "Linked.md");
  }
  static void put(const fs::path& path, std::string_view text) {
    // The parents are made first, so a test can also put a file where a copy will go before any
    // import has made that folder.
    fs::create_directories(path.parent_path());
    write_file(path, text);
  }
  Finished import(const std::vector<std::string>& selected, bool in_place) {
    // Only in_place differs between tests. Links are always converted and the folder structure
    // always kept, which the checks on the Daily folder depend on.
    const FfiImportOptions options{.convert_wiki_links = true,
                                   .preserve_structure = true,
                                   .in_place = in_place,
                                   .tracking_method = FfiInjectionMethod::Frontmatter};
    return finish_buffer(mw_core_import_obsidian_vault(core(), text(vault_.string()), value(selected), value(options)));
  }
  FfiImportResult imported(const std::vector<std::string>& selected, bool in_place) {
    const Finished finished = import(selected, in_place);
    // The call can succeed while single files fail. Those are listed in the result's errors, so a
    // test has to look at the result as well as the code.
    EXPECT_EQ(finished.code, 0) << finished.bytes;
    return finished.value<FfiImportResult>();
  }
  // Lists only the notes directly below the root, sorted so that the comparison does not hang on
  // the order in which the notebook lists them. A note in a kept folder is found with notes_in.
  std::vector<std::string> note_names() {
    std::vector<std::string> names;
    on_notebook([&](local::LocalBackend& notebook) {
      auto listed = notebook.fetch_notes({.directory_id = notebook.root_id()});
      ASSERT_TRUE(listed);
      for (const Note& note : *listed) names.push_back(note.name);
    });
    std::ranges::sort(names);
    return names;
  }
  // The notes of the notebook directory `name` below the root.
  std::vector<std::string> notes_in(std::string_view name) {
    std::vector<std::string> names;
    on_notebook([&](local::LocalBackend& notebook) {
      auto directories = notebook.fetch_directories({.parent_id = notebook.root_id()});
      ASSERT_TRUE(directories);
      for (const auto& directory : *directories) {
        // Directories are matched by name and then listed by id. If none has the name, the list is
        // empty and no failure is recorded, so the comparison in the test has to catch it.
        if (directory.name != name) continue;
        auto listed = notebook.fetch_notes({.directory_id = directory.id});
        ASSERT_TRUE(listed);
        for (const Note& note : *listed) names.push_back(note.name);
      }
    });
    std::ranges::sort(names);
    return names;
  }
  // Where copies go: below the notes folder of the configuration directory, in a folder with the
  // vault's own name. It is not below the notebook's data path.
  [[nodiscard]] fs::path copies() const { return dir_ / "config" / "notes" / "Vault"; }

  const fs::path vault_ = dir_ / "Vault";
};

TEST_F(ObsidianImportTest, DetectAndScanNeedNoNotebook) {
  MwCallStatus status{};
  MwBuffer detected = mw_core_detect_obsidian_vault(core(), text(vault_.string()), &status);
  ASSERT_EQ(status.code, 0);
  // The values are taken out of the buffer first and the buffer is released after that; info is
  // used on its own from then on.
  auto info = ffi::read_whole<ffi::FfiVaultInfo>(ffi::abi::bytes_of(detected));
  ffi::abi::release(detected);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->is_valid);
  EXPECT_EQ(info->path, vault_.string());
  // Home.md, Ideas.md, Daily/Today.md and Linked.md make four. The settings file is not counted,
  // and the scan below leaves the link out and lists three.
  EXPECT_EQ(info->file_count, 4U) << "the linked file counts, as its target does";

  detected = mw_core_detect_obsidian_vault(core(), text((dir_ / "outside.md").string()), &status);
  // A path that is no vault is an answer and not a failed call: the code stays 0, and the reason
  // stands in the info next to is_valid.
  ASSERT_EQ(status.code, 0);
  info = ffi::read_whole<ffi::FfiVaultInfo>(ffi::abi::bytes_of(detected));
  ffi::abi::release(detected);
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->is_valid);
  EXPECT_EQ(info->error, "Path is not a directory");

  // The extension is given without a dot. The size limit is 1 << 20 = 1048576 bytes, far above
  // these files, so it leaves none of them out.
  const ffi::FfiScanOptions options{.extensions = {"md"}, .exclude_patterns = {}, .max_file_size = 1 << 20,
                                    .preview_length = 50};
  MwBuffer scanned = mw_core_scan_obsidian_vault(core(), text(vault_.string()), value(options), &status);
  ASSERT_EQ(status.code, 0);
  auto files = ffi::read_whole<std::vector<ffi::FfiObsidianFile>>(ffi::abi::bytes_of(scanned));
  ffi::abi::release(scanned);
  ASSERT_TRUE(files);
  std::vector<std::string> listed;
  for (const auto& file : *files) listed.push_back(file.relative_path);
  // The order is compared too, and the next two checks rely on it: index 1 is Home.md.
  EXPECT_EQ(listed, (std::vector<std::string>{"Daily/Today.md", "Home.md", "Ideas.md"}));
  // "[[Ideas]]" is the one link. "![[Daily/Today]]" counts as an embed and not as a second link.
  EXPECT_EQ((*files)[1].wiki_link_count, 1U);
  EXPECT_EQ((*files)[1].embed_count, 1U);
}

TEST_F(ObsidianImportTest, WithoutANotebookNothingIsWritten) {
  const auto before = tree_hashes(vault_);
  // Both modes are tried, since each has its own place to write to: the vault itself, or the
  // folder of copies.
  for (const bool in_place : {false, true}) {
    const Finished finished = import({"Home.md"}, in_place);
    ASSERT_EQ(finished.code, 1);
    EXPECT_EQ(finished.error(), ffi::FfiError::not_initialized());
  }
  EXPECT_EQ(tree_hashes(vault_), before);
  EXPECT_FALSE(fs::exists(copies()));
}

TEST_F(ObsidianImportTest, CopiesLeaveTheVaultAsItWasAndAreRegistered) {
  adopt_notebook(dir_ / "data");
  const auto before = tree_hashes(vault_);
  // A file already where one copy goes is never replaced.
  put(copies() / "Ideas.md", "mine\n");
  // Of six selections, the two forms of Home.md count as one file and Today.md is the second
  // success. Ideas.md and the outside file give the two errors. Linked.md gives neither a success
  // nor an error.
  const auto result = imported({"Home.md", (vault_ / "Home.md").string(), "Daily/Today.md", "Ideas.md",
                                "../outside.md", "Linked.md"},
                               false);
  EXPECT_EQ(tree_hashes(vault_), before) << "nothing in the vault is written";
  EXPECT_EQ(result.success_count, 2U) << "Home once, Today";
  EXPECT_GT(result.links_converted, 0U);
  EXPECT_EQ(result.embeds_converted, 1U);
  std::vector<std::pair<std::string, std::string>> errors;
  for (const auto& error : result.errors) errors.emplace_back(error.file_path, error.message);
  // The order is part of the check: the outside file is reported first although Ideas.md was
  // selected before it. Its path is the vault's joined with the selection, with the ".." left in.
  EXPECT_EQ(errors, (std::vector<std::pair<std::string, std::string>>{
                        {(vault_ / "../outside.md").string(), "File is outside selected vault"},
                        {(vault_ / "Ideas.md").string(), "File already exists: " + (copies() / "Ideas.md").string()},
                    }));
  EXPECT_EQ(read_file(copies() / "Ideas.md"), "mine\n");
  EXPECT_FALSE(fs::exists(copies() / "Linked.md")) << "a linked file is passed over";
  // The copies carry a note id in their block, while the unchanged hashes above show that the
  // vault's files got none.
  EXPECT_TRUE(frontmatter_injector::extract_existing_uuid(read_file(copies() / "Home.md")));
  EXPECT_TRUE(frontmatter_injector::extract_existing_uuid(read_file(copies() / "Daily" / "Today.md")));
  auto config = config::MarblewickConfig::from_file(copies() / "marblewick.toml");
  ASSERT_TRUE(config) << config.error().display();
  EXPECT_EQ(config->settings.tracked_directories.size(), 1U);
  // The kept folder is a directory of the notebook, and the embed leads
  // into it.
  EXPECT_EQ(note_names(), (std::vector<std::string>{"Home"}));
  EXPECT_EQ(notes_in("Daily"), (std::vector<std::string>{"Today"}));
  // The embed becomes an ordinary Markdown image with a path relative to the copy of Home.md,
  // which leads to the kept Daily folder beside it.
  EXPECT_NE(read_file(copies() / "Home.md").find("![Daily/Today](Daily/Today.md)"), std::string::npos)
      << read_file(copies() / "Home.md");
}

TEST_F(ObsidianImportTest, InPlaceConvertsTheVaultsFilesAndListsTheVault) {
  adopt_notebook(dir_ / "data");
  const auto result = imported({"Home.md"}, true);
  // Only Home.md was selected. The notes it links to are not drawn into the import.
  EXPECT_EQ(result.success_count, 1U);
  EXPECT_TRUE(result.errors.empty());
  const std::string home = read_file(vault_ / "Home.md");
  EXPECT_EQ(home.find("[[Ideas]]"), std::string::npos) << home;
  EXPECT_TRUE(frontmatter_injector::extract_existing_uuid(home));
  auto config = config::MarblewickConfig::from_file(vault_ / "marblewick.toml");
  ASSERT_TRUE(config) << config.error().display();
  EXPECT_EQ(config->settings.tracked_directories.size(), 1U);
  EXPECT_EQ(read_file(vault_ / "Ideas.md"), "# Ideas\n[[Home|back]]\n") << "only the chosen file";
  EXPECT_FALSE(fs::exists(copies()));
  EXPECT_EQ(note_names(), (std::vector<std::string>{"Home"}));
  // The text it converted is the note's first snapshot.
  on_notebook([&](local::LocalBackend& notebook) {
    // The id is read back from the converted file. If there were none, the empty text would make
    // the fetch fail with a message, where dereferencing would be undefined.
    auto first = notebook.fetch_note_version(
        {.note_id = frontmatter_injector::extract_existing_uuid(home).value_or(""), .version_number = 1});
    ASSERT_TRUE(first) << first.error();
    // Only the end is compared, because a block may stand before the text in the snapshot. The
    // links are still in their first form there, so the user's wording can be recovered.
    EXPECT_TRUE(first->content.ends_with("# Home\nSee [[Ideas]] and ![[Daily/Today]].\n")) << first->content;
  });
}

// Where the note's history cannot keep the text, the file is not converted
// and the result says why.
TEST_F(ObsidianImportTest, InPlaceWithAHistoryThatCannotKeepTheTextLeavesTheFile) {
  adopt_notebook(dir_ / "data");
  const fs::path versions = dir_ / "data" / "versions";
  // The directory has to go before a plain file can take its name. With a file there, no snapshot
  // can be stored below that path, whatever rights the test runs with.
  fs::remove_all(versions);
  write_file(versions, "in the way");
  // The call as a whole still succeeds, which imported checks; the file's failure shows only in
  // the result.
  const auto result = imported({"Home.md"}, true);
  EXPECT_EQ(result.success_count, 0U);
  ASSERT_EQ(result.errors.size(), 1U);
  EXPECT_TRUE(result.errors[0].message.starts_with("Failed to write: ")) << result.errors[0].message;
  const std::string home = read_file(vault_ / "Home.md");
  // The sentence with its links is looked for, and not the whole file compared, so this check is
  // about the conversion alone.
  EXPECT_NE(home.find("See [[Ideas]] and ![[Daily/Today]]."), std::string::npos) << home;
}

}  // namespace
}  // namespace mw::test
