// The discovery screen's actions on an App over a real notebook in a
// temporary home: the search on its task and its outcome, the add method
// dialog, registration by injection, by existing ids and as a tracked
// directory, configuration files and the path preferences.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/config/marblewick_config.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "tests/tui/actions/file_notebook_fixture.hpp"
#include "tui/actions/discovery/discovery.hpp"
#include "tui/actions/discovery/discovery_actions.hpp"
#include "tui/actions/open/open.hpp"

namespace mw::tui::testing {
namespace {

namespace fs = std::filesystem;
namespace ad = actions::discovery;


// The id that test files carry when they already have a metadata block. Two files sharing it make
// the duplicate case in the tracked directory test.
constexpr std::string_view kTakenId = "01890a5d-ac96-774b-bcce-b302099a8057";

// Each helper puts the app's context into the state a handler reads, so a test can call that
// handler directly instead of sending keys. The store, the app and the queue of finished task
// outcomes come from the base fixture.
class DiscoveryActionsTest : public FileNotebookFixture {
 protected:
  fs::path folder() const { return temp_.path() / "work"; }

  // Starts a search of `path` and waits for its outcome in the queue.
  std::vector<TuiAction> search(const fs::path& path, std::string filter = {}) {
    // An outcome fills the results only while this screen is shown, so the screen is set before
    // the search starts.
    app->context.screen = Screen::Discovery;
    app->context.discovery.set_search_path(path.string());
    app->context.discovery.filter_text = std::move(filter);
    DiscoveryActions::of(*app).execute_discovery_search();
    // The outcome is handed back without being applied. A test can therefore change the screen or
    // start another search first, and then pass it to run().
    return wait_queued(1);
  }
  // File names without their folders, sorted so that a comparison does not depend on the order in
  // which the search met the files.
  std::vector<std::string> result_names() const {
    std::vector<std::string> names;
    for (const auto& file : app->context.discovery.results) names.push_back(file.path.filename().string());
    std::ranges::sort(names);
    return names;
  }
  // The prompt as the user leaves it after typing `typed`.
  void type_into_prompt(std::string_view typed) {
    // Unmasked and with no action on Enter: the tests call the save handler themselves, and it
    // reads the text from this prompt.
    app->context.prompt = ContextPrompt::with_mask({}, Action::none(), typed, std::nullopt, false);
  }
  // A failed read and a missing key both come back as nullopt. A test that expects "" therefore
  // proves that an empty value was written, not that the key is absent.
  std::optional<std::string> stored(std::string_view key) {
    auto value = store->get(key);
    return value ? *value : std::nullopt;
  }
  // Fills the dialog by hand and so passes by the checks of open_add_method_dialog; the files need
  // not be search results or even exist. The Notebook source decides which screen a finished run
  // returns to.
  void open_dialog(std::vector<fs::path> files) {
    app->context.screen = Screen::Discovery;
    app->context.discovery.source = DiscoverySource::Notebook;
    app->context.add_method_dialog = AddMethodDialogContext{std::move(files), std::nullopt, 0};
  }
};

TEST(ExclusionPatterns, PiecesTrimmedAndEmptyOnesDropped) {
  EXPECT_EQ(ad::build_exclusion_patterns({" a , ,b ", std::nullopt, std::nullopt}),
            (std::vector<std::string>{"**/a/**", "**/b/**"}));
  EXPECT_EQ(ad::build_exclusion_patterns({std::nullopt, ".log, log,..x,", std::nullopt}),
            (std::vector<std::string>{"**/*.log", "**/*.log", "**/*..x"}));
  EXPECT_EQ(ad::build_exclusion_patterns({"d", "e", " **/*.tmp ,x"}),
            (std::vector<std::string>{"**/d/**", "**/*.e", "**/*.tmp", "x"}));
  EXPECT_TRUE(ad::build_exclusion_patterns({}).empty());
}

TEST(RegistrationAlerts, FourFormsEach) {
  // One result is changed step by step, so each expectation builds on the counts set before it: 3
  // added, then 1 migrated, then 2 errors, then no migrated ones again.
  RegistrationResult r;
  r.success_count = 3;
  EXPECT_EQ(ad::injection_alert(r, InjectionMethod::Frontmatter), "Added 3 files via frontmatter");
  r.migrated_count = 1;
  EXPECT_EQ(ad::injection_alert(r, InjectionMethod::HtmlComment), "Added 3 files via HTML comment (1 migrated)");
  // The alert gives the number of errors and leaves out their file names and texts.
  r.errors = {{"a.md", "x"}, {"b.md", "y"}};
  EXPECT_EQ(ad::injection_alert(r, InjectionMethod::Frontmatter), "Added 3 files via frontmatter (1 migrated), 2 failed");
  r.migrated_count = 0;
  EXPECT_EQ(ad::injection_alert(r, InjectionMethod::Frontmatter), "Added 3 files via frontmatter, 2 failed");

  RegistrationResult e;
  e.success_count = 2;
  EXPECT_EQ(ad::registration_alert(e), "Registered 2 files");
  e.regenerated_count = 1;
  EXPECT_EQ(ad::registration_alert(e), "Registered 2 files (1 with regenerated IDs)");
  // With skipped files the wording shortens: "with regenerated IDs" becomes "regenerated", and the
  // reason "(no metadata)" appears only when no id was regenerated.
  e.skipped_count = 4;
  EXPECT_EQ(ad::registration_alert(e), "Registered 2 files (1 regenerated), 4 skipped");
  e.regenerated_count = 0;
  EXPECT_EQ(ad::registration_alert(e), "Registered 2 files, 4 skipped (no metadata)");
}

TEST_F(DiscoveryActionsTest, SearchFindsMarkdownAndHonoursTheExclusions) {
  write(folder() / "a.md", "# A\n");
  write(folder() / "sub" / "b.md", "# B\n");
  write(folder() / "skip" / "c.md", "# C\n");
  write(folder() / "d.txt", "text\n");
  ASSERT_TRUE(store->update("excluded_directories", " skip , ,"));
  run(search(folder()));
  EXPECT_FALSE(app->context.discovery.searching);
  // Of the four files, c.md falls to the exclusion and d.txt to its extension, while b.md shows
  // that subfolders are searched.
  EXPECT_EQ(result_names(), (std::vector<std::string>{"a.md", "b.md"}));
  ASSERT_TRUE(app->context.discovery.stats);
  EXPECT_EQ(app->context.discovery.stats->files_found, 2U);
}

TEST_F(DiscoveryActionsTest, OnlyTheLatestSearchApplies) {
  write(folder() / "alpha.md", "a\n");
  write(folder() / "beta.md", "b\n");
  // Taken from the queue but not applied yet. It was started with the filter "alpha", so applying
  // it by mistake would show alpha.md.
  auto first = search(folder(), "alpha");
  app->context.discovery.filter_text = "beta";
  DiscoveryActions::of(*app).execute_discovery_search();
  // Both outcomes are now held here, and the test decides their order, which would otherwise
  // depend on the timing of the tasks.
  auto second = wait_queued(1);
  // The newer outcome arrives first; the older one after it changes nothing.
  run(second);
  run(first);
  EXPECT_EQ(result_names(), (std::vector<std::string>{"beta.md"}));
  EXPECT_FALSE(app->context.discovery.searching);

  // The older one arriving first leaves the newer search in progress.
  auto third = search(folder(), "alpha");
  // Starts again with the filter "alpha" still set, so the third search is outdated although both
  // look for the same thing.
  DiscoveryActions::of(*app).execute_discovery_search();
  auto fourth = wait_queued(1);
  run(third);
  // The flag belongs to the newest search. If an outdated outcome cleared it, the add method
  // dialog would open on results about to be replaced.
  EXPECT_TRUE(app->context.discovery.searching);
  EXPECT_EQ(result_names(), (std::vector<std::string>{"beta.md"}));
  run(fourth);
  EXPECT_FALSE(app->context.discovery.searching);
  EXPECT_EQ(result_names(), (std::vector<std::string>{"alpha.md"}));
}

TEST_F(DiscoveryActionsTest, AnOutcomeAfterLeavingClearsOnlyTheFlag) {
  write(folder() / "a.md", "a\n");
  auto found = search(folder());
  // The user leaves between the end of the search and the handling of its outcome.
  app->context.screen = Screen::Notebook;
  run(found);
  // The flag has to go even though the results are dropped: while it is set,
  // open_add_method_dialog refuses with "Search in progress".
  EXPECT_FALSE(app->context.discovery.searching);
  EXPECT_TRUE(app->context.discovery.results.empty());

  auto failed = search(folder() / "missing");
  // A missing path is reported through the queue like a result, as an action of its own kind, and
  // the alert appears once that action is run.
  ASSERT_EQ(failed.front().kind, TuiActionKind::DiscoverySearchFailed);
  run(failed);
  EXPECT_EQ(app->context.alert_message, "Path does not exist: " + (folder() / "missing").string());
  app->context.alert_message.reset();
  failed = search(folder() / "missing");
  // The same failure on another screen clears the flag but raises no alert, since the user is no
  // longer looking at the search.
  app->context.screen = Screen::Notebook;
  run(failed);
  EXPECT_FALSE(app->context.alert_message);
  EXPECT_FALSE(app->context.discovery.searching);
}

TEST_F(DiscoveryActionsTest, TheDialogWaitsForTheSearchAndForAChoice) {
  write(folder() / "a.md", "a\n");
  write(folder() / "b.md", "b\n");
  app->context.screen = Screen::Discovery;
  app->context.discovery.set_search_path(folder().string());
  DiscoveryActions::of(*app).execute_discovery_search();
  // The flag is set as soon as the search starts, and the outcome waits in the queue until run(),
  // so this refusal does not depend on how quickly the task ends.
  DiscoveryActions::of(*app).open_add_method_dialog();
  EXPECT_EQ(app->context.alert_message, "Search in progress. Wait for results.");
  EXPECT_FALSE(app->context.add_method_dialog);
  run(wait_queued(1));

  // Ticks on files no longer among the results choose nothing, even with a
  // result highlighted.
  auto& d = app->context.discovery;
  d.selected_paths = {folder() / "gone1.md", folder() / "gone2.md"};
  d.results_state.select(0);
  DiscoveryActions::of(*app).open_add_method_dialog();
  EXPECT_EQ(app->context.alert_message, "No files selected");
  EXPECT_FALSE(app->context.add_method_dialog);

  // Now the ticked path is one of the two results, and the dialog takes that file alone.
  d.selected_paths = {folder() / "b.md"};
  DiscoveryActions::of(*app).open_add_method_dialog();
  ASSERT_TRUE(app->context.add_method_dialog);
  EXPECT_EQ(app->context.add_method_dialog->files, (std::vector<fs::path>{folder() / "b.md"}));
  EXPECT_FALSE(app->context.add_method_dialog->is_update);
  // The project configuration is offered in the searched folder although no such file exists there
  // yet.
  EXPECT_EQ(app->context.add_method_dialog->project_config, folder() / "marblewick.toml");
}

TEST_F(DiscoveryActionsTest, InjectionWritesIdsRegistersAndFinishesTheFlow) {
  write(folder() / "one.md", "# One\n");
  write(folder() / "two.md", "# Two\n");
  open_dialog({folder() / "one.md", folder() / "two.md"});
  // One file is ticked while the dialog holds two. Both are added, so the run follows the dialog's
  // list; the ticks are just cleared at the end.
  app->context.discovery.selected_paths = {folder() / "one.md"};
  DiscoveryActions::of(*app).add_files_via_frontmatter();
  EXPECT_EQ(app->context.alert_message, "Added 2 files via frontmatter");
  EXPECT_FALSE(app->context.add_method_dialog);
  EXPECT_TRUE(app->context.discovery.selected_paths.empty());
  EXPECT_EQ(app->context.screen, Screen::Notebook);
  const auto id = frontmatter_injector::extract_existing_uuid(read(folder() / "one.md"));
  // Stops here when no id was written, because *id is read below.
  ASSERT_TRUE(id);
  // The notes are named after their files without the extension, not after the "# One" heading
  // inside.
  EXPECT_EQ(tree_names(), (std::vector<std::string>{"one", "two"}));
  // Its file is here: the tree marks it as no cloud-only note.
  EXPECT_FALSE(app->context.notebook.cloud_only_ids.contains(*id));
}

TEST_F(DiscoveryActionsTest, ARunWhereEveryFileFailsStillEndsTheFlow) {
  // Neither file was written, so each one fails. Failures are counted, and the dialog and the
  // screen are handled as after a success.
  open_dialog({folder() / "missing1.md", folder() / "missing2.md"});
  DiscoveryActions::of(*app).add_files_via_html_comment();
  EXPECT_EQ(app->context.alert_message, "Added 0 files via HTML comment, 2 failed");
  EXPECT_FALSE(app->context.add_method_dialog);
  EXPECT_EQ(app->context.screen, Screen::Notebook);
  EXPECT_TRUE(tree_names().empty());
}

TEST_F(DiscoveryActionsTest, WithoutANotebookTheDialogStays) {
  // Closes the notebook first; the dialog is then opened by hand over the entry state.
  OpenActions::of(*app).return_to_entry();
  open_dialog({folder() / "a.md"});
  DiscoveryActions::of(*app).add_files_via_frontmatter();
  EXPECT_EQ(app->context.alert_message, "Not in notebook state - cannot add files");
  // Unlike a run whose files fail, a refused run keeps the dialog and with it the chosen files.
  EXPECT_TRUE(app->context.add_method_dialog);
}

TEST_F(DiscoveryActionsTest, UserConfigurationCreatedThenAppended) {
  write(folder() / "with-id.md", "---\nmarblewick:\n  id: " + std::string(kTakenId) + "\n---\n# A\n");
  write(folder() / "plain.md", "# Plain\n");
  open_dialog({folder() / "with-id.md", folder() / "plain.md"});
  DiscoveryActions::of(*app).add_files_to_user_toml();
  // The file without metadata is a note too, and nothing is written to it.
  EXPECT_EQ(app->context.alert_message, "Registered 2 files");
  EXPECT_FALSE(app->context.add_method_dialog);
  EXPECT_EQ(tree_names(), (std::vector<std::string>{"plain", "with-id"}));
  const fs::path user = home() / ".marblewick" / "marblewick.toml";
  // Read back through the application's own parser, which also proves that the written file is
  // valid configuration.
  auto config = mw::config::MarblewickConfig::from_file(user);
  ASSERT_TRUE(config) << config.error().display();
  // One root for each file, not one for their common folder.
  EXPECT_EQ(config->settings.roots.size(), 2U);

  write(folder() / "third.md", "# Third\n");
  // plain.md is already listed and third.md is new, so the two roots become three.
  open_dialog({folder() / "plain.md", folder() / "third.md"});
  DiscoveryActions::of(*app).add_files_to_user_toml();
  config = mw::config::MarblewickConfig::from_file(user);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->settings.roots.size(), 3U) << "only the path not yet listed is added";
  EXPECT_EQ(app->context.alert_message, "Registered 2 files") << "plain.md is one note still";
  EXPECT_EQ(tree_names(), (std::vector<std::string>{"plain", "third", "with-id"}));
  // Registration by path leaves the file as it was: no id is put into it, even after two runs.
  EXPECT_EQ(read(folder() / "plain.md"), "# Plain\n");
}

TEST_F(DiscoveryActionsTest, TrackedDirectoryRegistersWithoutWriting) {
  const fs::path dir = folder() / "docs";
  const std::string taken = "---\nmarblewick:\n  id: " + std::string(kTakenId) + "\n---\n# Taken\n";
  write(dir / "first.md", taken);
  write(dir / "copy.md", taken);
  // A conflict copy kept beside the first note, its block still in it.
  write(dir / "first.conflict.md", taken + "a logger's line\n");
  write(dir / "plain.md", "# Plain\n");
  write(dir / "private" / "secret.md", "# Secret\n");
  write(dir / "ignored.md", "# Ignored\n");
  write(dir / ".ignore", "ignored.md\n");
  // The project file lies one folder above the tracked directory. It is this file that gets the
  // entry, and its exclude list already applies to docs/private in the same call.
  write(folder() / "marblewick.toml", "version = 1\n[settings]\nexclude = [\"private/**\"]\n");
  app->context.screen = Screen::Discovery;
  // With the Settings source the finished flow goes back to the settings screen, where the
  // Notebook source goes back to the notebook.
  app->context.discovery.source = DiscoverySource::Settings;
  app->context.discovery.selected_paths = {dir / "plain.md"};
  DiscoveryActions::of(*app).add_tracked_directory_project_toml(dir);
  EXPECT_EQ(app->context.alert_message, "Directory tracked: " + dir.string());
  EXPECT_EQ(app->context.screen, Screen::Settings);
  EXPECT_TRUE(app->context.discovery.selected_paths.empty());
  // The taken id was given afresh to the second file; the excluded and
  // ignored files and the conflict copy are not tracked.
  EXPECT_EQ(tree_names(), (std::vector<std::string>{"copy", "first", "plain"}));
  // copy.md was registered under a new id, yet the file still shows the taken one. The id in a
  // file and the id of its note may therefore differ after tracking.
  EXPECT_EQ(read(dir / "copy.md"), taken);
  EXPECT_EQ(read(dir / "first.conflict.md"), taken + "a logger's line\n");
  EXPECT_EQ(read(dir / "plain.md"), "# Plain\n");

  // Twice: one entry, and no second notes for files whose id is theirs.
  DiscoveryActions::of(*app).add_tracked_directory_project_toml(dir);
  auto config = mw::config::MarblewickConfig::from_file(folder() / "marblewick.toml");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->settings.tracked_directories.size(), 1U);
}

// Paths typed relative to the working directory are kept absolute: the
// note's file and the tracked directory are found again from any folder.
TEST_F(DiscoveryActionsTest, ARelativeSearchPathIsStoredAbsolute) {
  write(folder() / "docs" / "plain.md", "# Plain\n");
  write(folder() / "docs" / "projects" / "p.md", "# P\n");
  // Kept in scope to the end of the test, because both the search and the tracked directory below
  // are given relative to this folder.
  test::InDirectory in(folder());
  // The dot and the trailing slash must vanish from the results too: paths are compared part by
  // part, so docs/./plain.md would not equal docs/plain.md.
  run(search("docs/./"));
  std::vector<fs::path> found;
  for (const auto& file : app->context.discovery.results) found.push_back(file.path);
  std::ranges::sort(found);
  ASSERT_EQ(found, (std::vector<fs::path>{folder() / "docs" / "plain.md", folder() / "docs" / "projects" / "p.md"}));

  // After sorting, docs/plain.md stands before docs/projects/p.md, so the first entry is the plain
  // note.
  open_dialog({found[0]});
  DiscoveryActions::of(*app).add_files_via_frontmatter();
  EXPECT_EQ(app->context.alert_message, "Added 1 files via frontmatter");
  const auto id = frontmatter_injector::extract_existing_uuid(read(folder() / "docs" / "plain.md"));
  ASSERT_TRUE(id);
  CoreBackend& backend = *app->store.backend();
  const auto device = backend.current_device_id();
  ASSERT_TRUE(device);
  // A note's path is kept per device, so it is looked up by the pair of this device's id and the
  // note's id.
  EXPECT_EQ(backend.fetch_note_path({.device_id = *device, .note_id = *id}).value(),
            std::optional<std::string>((folder() / "docs" / "plain.md").string()));

  DiscoveryActions::of(*app).add_tracked_directory_user_toml("docs/projects");
  EXPECT_EQ(app->context.alert_message, "Directory tracked: " + (folder() / "docs" / "projects").string());
  auto config = mw::config::MarblewickConfig::from_file(home() / ".marblewick" / "marblewick.toml");
  ASSERT_TRUE(config) << config.error().display();
  // The configuration must hold the absolute path as well; a stored "docs/projects" would mean
  // another folder after a change of directory.
  EXPECT_EQ(config->settings.tracked_directories,
            (std::vector<std::string>{(folder() / "docs" / "projects").string()}));
}

TEST_F(DiscoveryActionsTest, TrackedDirectoryRefusalsAndAnEmptyOne) {
  DiscoveryActions::of(*app).add_tracked_directory_user_toml(folder() / "nothing");
  EXPECT_EQ(app->context.alert_message, "Not a directory: " + (folder() / "nothing").string());
  // The check comes before any writing, so a refused directory does not even create the
  // configuration file.
  EXPECT_FALSE(fs::exists(home() / ".marblewick" / "marblewick.toml"));

  // The directory exists but holds no markdown. It is tracked all the same, and the tree stays
  // empty.
  write(folder() / "empty" / "note.txt", "x");
  DiscoveryActions::of(*app).add_tracked_directory_user_toml(folder() / "empty");
  EXPECT_EQ(app->context.alert_message, "Directory tracked: " + (folder() / "empty").string());
  EXPECT_TRUE(tree_names().empty());
  auto config = mw::config::MarblewickConfig::from_file(home() / ".marblewick" / "marblewick.toml");
  ASSERT_TRUE(config);
  EXPECT_EQ(config->settings.tracked_directories.size(), 1U);
}

TEST_F(DiscoveryActionsTest, PromptsOpenWithTheStoredValueExpanded) {
  // Stored with the tilde; the prompt has to show the full path under the home directory.
  ASSERT_TRUE(store->update("discovery_default_path", "~/projects"));
  DiscoveryActions::of(*app).configure_discovery_default_path();
  ASSERT_TRUE(app->context.prompt);
  EXPECT_EQ(app->context.prompt->text(), (home() / "projects").string());
  // Cleared so that the next check cannot pass on the prompt just examined.
  app->context.prompt.reset();
  DiscoveryActions::of(*app).configure_notes_directory();
  ASSERT_TRUE(app->context.prompt);
  EXPECT_EQ(app->context.prompt->text(), "");
  // The hint names the folder in use, which follows the configuration directory.
  ASSERT_EQ(app->context.prompt->title().size(), 2U);
  ASSERT_EQ(app->context.prompt->title()[1].spans.size(), 1U);
  EXPECT_EQ(app->context.prompt->title()[1].spans[0].content, "Leave empty to use " + (config_dir() / "notes").string() + "/");
}

TEST_F(DiscoveryActionsTest, DefaultPathPrompt) {
  const auto save = [&](std::string typed) {
    type_into_prompt(typed);
    DiscoveryActions::of(*app).save_discovery_default_path();
  };
  // The blanks around the path are trimmed for the check and the alert, but the refused prompt
  // keeps the text exactly as typed, ready to be corrected.
  save("  /nowhere/at/all ");
  EXPECT_EQ(app->context.alert_message, "Path does not exist: /nowhere/at/all");
  ASSERT_TRUE(app->context.prompt);
  EXPECT_EQ(app->context.prompt->text(), "  /nowhere/at/all ");

  write(folder() / "file.md", "x");
  save((folder() / "file.md").string());
  EXPECT_EQ(app->context.alert_message, "Path is not a directory: " + (folder() / "file.md").string());
  EXPECT_TRUE(app->context.prompt);

  // A lone tilde is expanded before it is saved, so the store and the context both hold the
  // absolute home path.
  save("~");
  EXPECT_EQ(app->context.alert_message, "Default discovery path set to: " + home().string());
  EXPECT_EQ(stored("discovery_default_path"), home().string());
  EXPECT_EQ(app->context.discovery_default_path, home().string());

  // Blanks alone mean clearing: an empty string is stored and the context's copy is emptied with
  // it.
  save("   ");
  EXPECT_EQ(app->context.alert_message, "Default path cleared (using home directory)");
  EXPECT_EQ(stored("discovery_default_path"), "");
  EXPECT_TRUE(app->context.discovery_default_path.empty());
}

TEST_F(DiscoveryActionsTest, NotesDirectoryPrompt) {
  const auto save = [&](std::string typed) {
    type_into_prompt(typed);
    DiscoveryActions::of(*app).save_notes_directory();
  };
  // A missing directory is created here, whereas the default path prompt refuses one.
  save("~/notes/new");
  const fs::path made = home() / "notes" / "new";
  EXPECT_EQ(app->context.alert_message, "Created notes directory: " + made.string());
  EXPECT_TRUE(fs::is_directory(made));
  EXPECT_EQ(stored("notes_directory"), made.string());
  // The notebook keeps its own copy of the setting, which must change together with the store.
  EXPECT_EQ(app->context.notebook.notes_directory, made.string());

  // The same path a second time: the directory now exists, and the alert no longer says it was
  // created.
  save(made.string());
  EXPECT_EQ(app->context.alert_message, "Notes directory set to: " + made.string());

  write(folder() / "file.md", "x");
  save((folder() / "file.md").string());
  EXPECT_EQ(app->context.alert_message, "Path is not a directory: " + (folder() / "file.md").string());

  // A tab counts as blank too. Clearing has to empty both copies in the context, the general one
  // and the notebook's.
  save(" \t ");
  // The folder in use is the configuration directory's, not a fixed one.
  EXPECT_EQ(app->context.alert_message, "Notes directory cleared (using " + (config_dir() / "notes").string() + "/)");
  EXPECT_EQ(stored("notes_directory"), "");
  EXPECT_TRUE(app->context.notes_directory.empty());
  EXPECT_TRUE(app->context.notebook.notes_directory.empty());
}

}  // namespace
}  // namespace mw::tui::testing
