// The vault import wizard's actions on an App over a real notebook: the
// steps, the scan, the import on its task in place and as copies, and the
// registration of what it wrote.

#include <gtest/gtest.h>

#include <map>

#include "core/config/marblewick_config.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/security/integrity.hpp"
#include "tests/tui/actions/file_notebook_fixture.hpp"
#include "tui/actions/obsidian/import.hpp"

namespace mw::tui::testing {
namespace {

namespace fs = std::filesystem;


// Every entry below `root` with the hash of each file: the tree and bytes.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string relative = fs::relative(entry.path(), root).string();
    out[relative] = entry.is_regular_file() && !entry.is_symlink() ? security::compute_content_hash(test::read_file(entry.path()))
                                                                   : "dir-or-link";
  }
  return out;
}

constexpr std::string_view kLinked = "# Home\nSee [[Ideas]] and [[Daily/Today|today]].\n";
// From a folder up to the vault's top.
constexpr std::string_view kToday = "# Today\n==highlight==\nBack to [[Home#Section]] and [[Ideas]].\n";
constexpr std::string_view kBroken = "# Ideas\n[[Nowhere]] [[Gone#x]] [[Missing|m]] and [[Home]]\n";

class ObsidianImportTest : public FileNotebookFixture {
 protected:
  ObsidianImportTest() {
    fs::create_directories(vault() / ".obsidian");
    write(vault() / ".obsidian" / "app.json", "{}");
    write(vault() / "Home.md", kLinked);
    write(vault() / "Ideas.md", kBroken);
    write(vault() / "Daily" / "Today.md", kToday);
    app->context.notes_directory = (temp_.path() / "notes").string();
  }
  fs::path vault() const { return temp_.path() / "Vault"; }
  // The names of the notes in the notebook directory `name` below the root.
  std::vector<std::string> notes_in(std::string_view name) {
    CoreBackend& backend = *app->store.backend();
    std::vector<std::string> names;
    const auto directories = backend.fetch_directories({.parent_id = backend.root_id()});
    EXPECT_TRUE(directories);
    for (const auto& directory : directories.value_or(std::vector<Directory>{})) {
      if (directory.name != name) continue;
      // Held here: a loop over the result's value() would outlive the result.
      const auto notes = backend.fetch_notes({.directory_id = directory.id});
      EXPECT_TRUE(notes);
      for (const auto& note : notes.value_or(std::vector<Note>{})) names.push_back(note.name);
    }
    std::ranges::sort(names);
    return names;
  }
  ObsidianImportContext& wizard() { return *app->context.obsidian_import; }

  // Opens the wizard on the vault, scans it and goes to the options.
  void to_options() {
    app->handle_action(Action(TuiActionKind::OpenObsidianImport));
    wizard().vault_path = vault().string();
    VaultImportActions::of(*app).scan_vault();
    // A file that became a link after the scan is passed over.
    write(vault() / "Late.md", "# Late\n");
    VaultImportActions::of(*app).scan_vault();
    fs::remove(vault() / "Late.md");
    fs::create_symlink(vault() / "Home.md", vault() / "Late.md");
    VaultImportActions::of(*app).next_step();
    ASSERT_EQ(wizard().step, 1);
    VaultImportActions::of(*app).next_step();
    VaultImportActions::of(*app).next_step();
    ASSERT_EQ(wizard().step, 3);
  }
  // Starts the import and runs its outcome through the queue.
  void import_and_wait() {
    VaultImportActions::of(*app).next_step();
    run_outcome();
  }
  void run_outcome() { run(wait_queued()); }
};

TEST_F(ObsidianImportTest, CopiesLeaveTheVaultUntouched) {
  to_options();
  const auto before = snapshot(vault());
  wizard().import_in_place = false;
  import_and_wait();
  EXPECT_EQ(snapshot(vault()), before) << "nothing in the vault is written";
  EXPECT_FALSE(fs::exists(temp_.path() / "notes" / "Vault" / "Late.md"));
  EXPECT_FALSE(fs::exists(vault() / "marblewick.toml"));

  const fs::path copies = temp_.path() / "notes" / "Vault";
  ASSERT_TRUE(fs::exists(copies / "Daily" / "Today.md"));
  EXPECT_NE(read(copies / "Home.md").find("[today](Daily/Today.md)"), std::string::npos) << read(copies / "Home.md");
  EXPECT_TRUE(frontmatter_injector::extract_existing_uuid(read(copies / "Home.md")));
  auto config = mw::config::MarblewickConfig::from_file(copies / "marblewick.toml");
  ASSERT_TRUE(config) << config.error().display();
  EXPECT_EQ(config->settings.tracked_directories.size(), 1U);
  // The vault's folder is a directory of the notebook.
  EXPECT_EQ(tree_names(), (std::vector<std::string>{"Home", "Ideas"}));
  EXPECT_EQ(notes_in("Daily"), (std::vector<std::string>{"Today"}));
  const std::string today = read(copies / "Daily" / "Today.md");
  EXPECT_NE(today.find("Back to [Home > Section](../Home.md#section) and [Ideas](../Ideas.md)."), std::string::npos)
      << today;

  ASSERT_TRUE(wizard().result);
  const auto& result = *wizard().result;
  EXPECT_EQ(wizard().step, 5);
  EXPECT_FALSE(wizard().importing);
  EXPECT_EQ(result.success_count, 3U);
  // The symbolic link counts once, the three broken links of one file once.
  EXPECT_EQ(result.warning_count, 2U);
  std::size_t broken = 0;
  for (const auto& [path, message] : result.warnings) broken += message.starts_with("Broken link: [[") ? 1 : 0;
  EXPECT_EQ(broken, 3U);
}

// A vault typed relative to the working directory is the folder it names:
// copied under its own name, its files left as they were.
TEST_F(ObsidianImportTest, ARelativeVaultPathIsCopiedUnderTheVaultsName) {
  const struct {
    const char* typed;
    const char* from;  // the working directory, below the temporary one
  } cases[] = {{".", "Vault"}, {"..", "Vault/Daily"}, {"./Vault/", ""}, {"../Vault/Daily/..", "notes"}};
  fs::create_directories(temp_.path() / "notes");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    fs::remove_all(temp_.path() / "notes" / "Vault");
    const auto before = snapshot(vault());
    test::InDirectory in(temp_.path() / c.from);
    app->handle_action(Action(TuiActionKind::OpenObsidianImport));
    wizard().vault_path = c.typed;
    VaultImportActions::of(*app).scan_vault();
    ASSERT_TRUE(wizard().vault && wizard().vault->is_valid) << wizard().vault->error.value_or("");
    for (int step = 0; step < 3; ++step) VaultImportActions::of(*app).next_step();
    ASSERT_EQ(wizard().step, 3);
    wizard().import_in_place = false;
    import_and_wait();
    ASSERT_TRUE(wizard().result);
    EXPECT_EQ(wizard().result->success_count, 3U);
    EXPECT_EQ(snapshot(vault()), before) << "nothing in the vault is written";
    EXPECT_TRUE(frontmatter_injector::extract_existing_uuid(read(temp_.path() / "notes" / "Vault" / "Home.md")));
  }
}

// A vault holding the notes folder or the data directory is refused at its
// check, and at the start should the notes folder have moved into it since.
TEST_F(ObsidianImportTest, AVaultHoldingTheNotesFolderOrTheDataDirectoryIsRefused) {
  const struct {
    std::string vault;
    std::string notes;
    std::string held;
  } cases[] = {{"Vault", "Vault/notes", "Vault/notes"}, {"config", "notes", "config"}, {"", "notes", "notes"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vault);
    const fs::path folder = temp_.path() / c.vault;
    write(folder / ".obsidian" / "app.json", "{}");
    write(folder / "Top.md", "# Top\n[[Home]]\n");
    app->context.notes_directory = (temp_.path() / c.notes).string();
    app->handle_action(Action(TuiActionKind::OpenObsidianImport));
    wizard().vault_path = folder.string();
    VaultImportActions::of(*app).scan_vault();
    ASSERT_TRUE(wizard().vault);
    EXPECT_FALSE(wizard().vault->is_valid);
    EXPECT_EQ(wizard().vault->error, "Cannot import a vault that contains " + (temp_.path() / c.held).string());
    EXPECT_TRUE(wizard().files.empty());
    VaultImportActions::of(*app).next_step();
    EXPECT_EQ(wizard().step, 0);
  }
  // Scanned while the notes folder lay elsewhere, started once it is inside.
  app->context.notes_directory = (temp_.path() / "notes").string();
  to_options();
  app->context.notes_directory = (vault() / "notes").string();
  const auto before = snapshot(vault());
  VaultImportActions::of(*app).next_step();
  EXPECT_EQ(wizard().step, 3);
  EXPECT_FALSE(wizard().importing);
  EXPECT_EQ(wizard().error, "Cannot import a vault that contains " + (vault() / "notes").string());
  EXPECT_TRUE(take_queued().empty());
  EXPECT_EQ(snapshot(vault()), before);
}

TEST_F(ObsidianImportTest, ACopyNeverReplacesAFileAndFlattensWithoutStructure) {
  const fs::path copies = temp_.path() / "notes" / "Vault";
  write(copies / "Home.md", "mine\n");
  to_options();
  wizard().import_in_place = false;
  wizard().preserve_structure = false;
  import_and_wait();
  EXPECT_EQ(read(copies / "Home.md"), "mine\n");
  EXPECT_TRUE(fs::exists(copies / "Today.md"));
  // Side by side, on disk and in the notebook.
  EXPECT_NE(read(copies / "Today.md").find("[Home > Section](Home.md#section)"), std::string::npos);
  EXPECT_EQ(tree_names(), (std::vector<std::string>{"Ideas", "Today"}));
  EXPECT_TRUE(notes_in("Daily").empty());
  ASSERT_TRUE(wizard().result);
  ASSERT_EQ(wizard().result->errors.size(), 1U);
  EXPECT_EQ(wizard().result->errors[0].second, "File already exists: " + (copies / "Home.md").string());
}

TEST_F(ObsidianImportTest, InPlaceConvertsTheVaultsFiles) {
  to_options();
  wizard().import_in_place = true;
  import_and_wait();
  const std::string home = read(vault() / "Home.md");
  EXPECT_NE(home.find("[today](Daily/Today.md)"), std::string::npos) << home;
  EXPECT_TRUE(frontmatter_injector::extract_existing_uuid(home));
  EXPECT_TRUE(fs::exists(vault() / "marblewick.toml"));
  EXPECT_NE(read(vault() / "Daily" / "Today.md").find("[Home > Section](../Home.md#section)"), std::string::npos);
  EXPECT_EQ(tree_names(), (std::vector<std::string>{"Home", "Ideas"}));
  EXPECT_EQ(notes_in("Daily"), (std::vector<std::string>{"Today"}));
  EXPECT_EQ(wizard().result->success_count, 3U);
  // The text it converted is the note's first snapshot.
  const auto id = frontmatter_injector::extract_existing_uuid(home);
  ASSERT_TRUE(id);
  auto first = app->store.backend()->fetch_note_version({.note_id = *id, .version_number = 1});
  ASSERT_TRUE(first) << first.error();
  EXPECT_TRUE(first->content.ends_with(kLinked)) << first->content;
}

TEST_F(ObsidianImportTest, WithoutConversionTheCopiesKeepTheirBytes) {
  to_options();
  wizard().import_in_place = false;
  wizard().convert_wiki_links = false;
  wizard().html_comment_method = true;
  import_and_wait();
  const std::string copy = read(temp_.path() / "notes" / "Vault" / "Ideas.md");
  // Only the id comment came in front.
  EXPECT_TRUE(copy.ends_with(kBroken)) << copy;
  EXPECT_EQ(wizard().result->warning_count, 1U) << "only the link";
}

TEST_F(ObsidianImportTest, AResultAfterClosingStillRegisters) {
  to_options();
  wizard().import_in_place = false;
  VaultImportActions::of(*app).next_step();
  app->handle_action(Action(TuiActionKind::CloseObsidianImport));
  run_outcome();
  EXPECT_FALSE(app->context.obsidian_import) << "a closed wizard is not reopened";
  EXPECT_EQ(tree_names(), (std::vector<std::string>{"Home", "Ideas"}));
  EXPECT_EQ(notes_in("Daily"), (std::vector<std::string>{"Today"}));
}

// From the start screen no notebook is open yet: the import writes nothing
// rather than copies no notebook registers.
class ObsidianImportBeforeTheNotebook : public AppFixture {};

TEST_F(ObsidianImportBeforeTheNotebook, WritesNothingAndSaysWhy) {
  make();
  const fs::path vault = temp_.path() / "Vault";
  fs::create_directories(vault / ".obsidian");
  test::write_file(vault / "Home.md", kLinked);
  app->context.notes_directory = (temp_.path() / "notes").string();
  app->handle_action(Action(TuiActionKind::OpenObsidianImport));
  ObsidianImportContext& wizard = *app->context.obsidian_import;
  wizard.vault_path = vault.string();
  VaultImportActions::of(*app).scan_vault();
  for (int step = 0; step < 3; ++step) VaultImportActions::of(*app).next_step();
  ASSERT_EQ(wizard.step, 3);
  const auto before = snapshot(vault);

  VaultImportActions::of(*app).next_step();
  EXPECT_EQ(wizard.step, 3);
  EXPECT_FALSE(wizard.importing);
  EXPECT_EQ(wizard.error, "Not in notebook state - cannot import the vault");
  EXPECT_TRUE(take_queued().empty());
  EXPECT_EQ(snapshot(vault), before);
  EXPECT_FALSE(fs::exists(temp_.path() / "notes" / "Vault"));
}

TEST_F(ObsidianImportTest, StepsAndTheirRefusals) {
  app->handle_action(Action(TuiActionKind::OpenObsidianImport));
  // Tab on an empty path sends nothing.
  EXPECT_EQ(app->context.consume(KeyInput::key(KeyKind::Tab)), Action::none());
  VaultImportActions::of(*app).next_step();
  EXPECT_EQ(wizard().error, "Please enter a valid Obsidian vault path");

  wizard().vault_path = temp_.path().string();
  VaultImportActions::of(*app).scan_vault();
  ASSERT_TRUE(wizard().vault);
  EXPECT_FALSE(wizard().vault->is_valid);
  VaultImportActions::of(*app).next_step();
  EXPECT_EQ(wizard().step, 0);

  wizard().vault_path = vault().string();
  VaultImportActions::of(*app).scan_vault();
  VaultImportActions::of(*app).next_step();
  ASSERT_EQ(wizard().step, 1);
  EXPECT_EQ(wizard().selected_files.size(), 3U);
  app->handle_action(Action(TuiActionKind::ObsidianImportToggleSelectAll));
  VaultImportActions::of(*app).next_step();
  EXPECT_EQ(wizard().error, "Please select at least one file to import");
  EXPECT_EQ(wizard().step, 1);
  app->handle_action(Action(TuiActionKind::ObsidianImportToggleSelectedFile));
  EXPECT_FALSE(wizard().error) << "a new choice answers the refusal";

  // Back to the vault, the scan kept; Enter selects every file again.
  VaultImportActions::of(*app).previous_step();
  EXPECT_EQ(wizard().step, 0);
  EXPECT_EQ(wizard().files.size(), 3U);
  VaultImportActions::of(*app).next_step();
  EXPECT_EQ(wizard().step, 1);
  EXPECT_EQ(wizard().selected_files.size(), 3U);
}

}  // namespace
}  // namespace mw::tui::testing
