// The wizard over the real core in a temporary home: a vault the test
// builds is imported as copies, the vault left byte for byte as it was, and
// the copies in a folder named after the vault in the notes folder, tracked
// by its own configuration.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "desktop/views/windows/import/import_core.hpp"
#include "desktop/views/windows/import/obsidian_import_model.hpp"
#include "tests/core/import/sample_vault.hpp"
#include "tests/desktop/state/state_home.hpp"
#include "tests/support/files.hpp"

namespace mw::views::import {
namespace {

namespace fs = std::filesystem;
using mw::test::read_file;
using mw::test::wait;

// Every file of a tree by its path inside it, with its bytes.
std::map<std::string, std::string> tree_bytes(const fs::path& root) {
  // Keying by relative path lets two snapshots be compared with ==, which catches a file added,
  // removed, renamed or changed. Folders and other non-regular entries are skipped, so a new empty
  // folder would not show up.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = read_file(entry.path());
  }
  return files;
}

// model_'s initializer dereferences state_, so the base class has to have the application state
// ready by the time its constructor ends; building it in SetUp() would be too late.
class RealImport : public mw::test::StartedStateHome {
 protected:
  // The vault lies outside the notes folder, so the copies cannot land on their sources. The last
  // path component, name, is also what the folder of copies is expected to be called.
  fs::path build_vault(const std::string& name) {
    const fs::path root = home() / "elsewhere" / name;
    fs::create_directories(root);
    obsidian::test::build_sample_vault(root);
    return root;
  }

  int closed_ = 0;
  ObsidianImportModel model_{
      {.core = std::make_shared<AppStateImportCore>(*state_), .picker = nullptr, .on_close = [this] { ++closed_; }}};
};

TEST_F(RealImport, OffInPlaceTheVaultStaysAsItWasAndTheCopiesLieInTheNotesFolder) {
  const fs::path vault = build_vault("Sample Vault");
  // Taken before the model is given the vault, so even a write made by the check or the scan would
  // show in the later comparison.
  const auto before = tree_bytes(vault);

  wait(model_.choose_vault(vault.string()));
  ASSERT_TRUE(model_.vault_valid()) << model_.vault_status_text().toStdString();
  EXPECT_EQ(model_.vault_status_text().toStdString(), "3 files in 2 folders");
  wait(model_.next());
  ASSERT_EQ(model_.file_count(), 3) << "the app's folder and the trash are left out";
  EXPECT_EQ(model_.selected_count(), 3);
  // From the file list, two presses lead past the tracking method to the options. The press after
  // the in_place() check is the one that starts the import.
  wait(model_.next());
  wait(model_.next());
  ASSERT_FALSE(model_.in_place());
  wait(model_.next());

  ASSERT_EQ(model_.step(), ImportStep::results) << model_.error_message().toStdString();
  EXPECT_FALSE(model_.confirming_in_place()) << "copies need no question";
  EXPECT_EQ(model_.success_text(), "3 files imported") << model_.failed_files().join('\n').toStdString();
  EXPECT_TRUE(model_.failed_files().isEmpty()) << model_.failed_files().join('\n').toStdString();
  EXPECT_TRUE(model_.reload_warning().isEmpty()) << model_.reload_warning().toStdString();
  EXPECT_EQ(model_.imported_files(), (QStringList{"Daily Notes.md", "Projects/Plan.md", "Welcome.md"}));

  // Compared only after the import has reached its results, when any write to the sources would
  // already have happened.
  EXPECT_EQ(tree_bytes(vault), before) << "the vault is byte for byte as it was";
  const fs::path copies = config_dir() / "notes" / "Sample Vault";
  for (const char* file : {"Welcome.md", "Projects/Plan.md", "Daily Notes.md"}) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(fs::is_regular_file(copies / file));
    EXPECT_NE(read_file(copies / file).find("marblewick"), std::string::npos) << "the note id written into the copy";
  }
  // Only the absence of the raw wiki link is checked, not the form it was converted to. The next
  // check pins the exact Markdown for the embedded picture, whose relative path works only if the
  // attachment is copied along.
  EXPECT_EQ(read_file(copies / "Welcome.md").find("[[Projects/Plan|the plan]]"), std::string::npos)
      << "its links converted";
  EXPECT_NE(read_file(copies / "Welcome.md").find("![](attachments/diagram.png)"), std::string::npos);
  EXPECT_EQ(read_file(copies / "attachments" / "diagram.png"), read_file(vault / "attachments" / "diagram.png"))
      << "the picture the copy shows is beside it";
  EXPECT_EQ(model_.warnings_text(), "2 warnings");
  // Both links are expected to stay unresolved in the sample vault. They are reported as warnings,
  // so the two notes still count among the three imported files and failed_files() stays empty.
  EXPECT_EQ(model_.warnings(), (QStringList{"Daily Notes.md: Broken link: [[Caf\u00e9]]",
                                            "Projects/Plan.md: Broken link: [[100% done]]"}));
  ASSERT_TRUE(fs::is_regular_file(copies / "marblewick.toml"));
  // The folder the configuration lies in is the one it tracks.
  const std::string toml = read_file(copies / "marblewick.toml");
  // Cuts out the text from the key to the end of its line, so a "./" elsewhere in the file cannot
  // satisfy the check. If the line is the last one without a newline, find() gives npos and
  // substr() stops at the end of the text. Either TOML quote style is accepted.
  const auto tracked = toml.find("tracked_directories = [");
  ASSERT_NE(tracked, std::string::npos) << toml;
  const std::string line = toml.substr(tracked, toml.find('\n', tracked) - tracked);
  EXPECT_TRUE(line.find("'./'") != std::string::npos || line.find("\"./\"") != std::string::npos) << toml;
  EXPECT_FALSE(fs::exists(vault / "marblewick.toml"));
}

}  // namespace
}  // namespace mw::views::import
