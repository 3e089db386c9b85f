// The download dialog: its candidate paths, and a download's refusals,
// file and mapping.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/metadata/frontmatter.hpp"
#include "tests/tui/actions/cloud/cloud_actions_fixture.hpp"
#include "tests/tui/support/actions.hpp"
#include "tui/actions/cloud/cloud_notebook.hpp"

namespace mw::tui::testing {
namespace {

namespace fs = std::filesystem;

// Walks the download dialog over a notebook in memory: the paths it offers, then writing a note's
// text to a file and recording that path for this device. The helpers reach the backend directly
// to add a note, map it and read the mapping back; the mapping ones need a registered device, so
// open or open_scripted comes first. A download starts either from the manual prompt through
// type_path or, as a choice from the list, through execute_download. The two differ on refusal,
// where only a typed path gets its prompt back.
class DownloadsTest : public CloudActionsTest {
 protected:
  // A note of the notebook with `content`, mapped nowhere.
  Note add(std::string name, std::string content = "text\n") {
    auto added = backend().add_note({.directory_id = backend().root_id(), .name = std::move(name)});
    EXPECT_TRUE(added);
    // Empty content skips the update and leaves the note as add_note made it.
    if (!content.empty()) {
      EXPECT_TRUE(backend().update_note_content({.note_id = added->id, .content = std::move(content)}));
    }
    return *added;
  }
  // Only records the path in the notebook; no file or folder is created on disk.
  void map(const std::string& note_id, const fs::path& path) {
    ASSERT_TRUE(backend().set_note_path(
        {.device_id = *backend().current_device_id(), .note_id = note_id, .local_path = path.string()}));
  }
  // A failed fetch and a note without a mapping both read as no value.
  std::optional<std::string> mapped(const std::string& note_id) {
    auto path = backend().fetch_note_path({.device_id = *backend().current_device_id(), .note_id = note_id});
    return path ? *path : std::nullopt;
  }
  // Types `text` into the manual prompt and submits it, as Enter does.
  void type_path(const std::string& note_id, const std::string& text) {
    // The prompt has to be open with the text before the action runs, since the action takes the
    // typed path from there.
    CloudNotebookActions::of(*app).maybe_reopen_download_prompt(note_id, true, text);
    app->handle_tui_action(testing::action_of(TuiActionKind::ExecuteDownload, {note_id, ""}), std::nullopt);
  }
};

TEST_F(DownloadsTest, TheCandidatesAreTheNotesFolderThenFiveSortedOtherFolders) {
  App& a = open();
  const Note target = add("Plan");
  // Seven other folders, one mapping in the notes folder, one twice.
  const char* folders[] = {"g", "b", "f", "a", "e", "c", "d"};
  // Mapped out of order and two more than the dialog offers, so that both the sorting and the
  // limit show.
  for (const char* folder : folders) map(add(std::string("in ") + folder).id, home() / folder / "x.md");
  // Folder a now holds two mapped notes but may be offered only once.
  map(add("again").id, home() / "a" / "y.md");
  // The notes folder is offered first anyway, so this mapping must not add it a second time.
  map(add("default").id, notes_dir() / "z.md");

  a.handle_tui_action(testing::action_of(TuiActionKind::OpenDownloadDialog, {target.id}), std::nullopt);
  const auto& notebook = a.context.notebook;
  // The notes folder stays outside the sorting, then a to e follow, and f and g fall to the limit
  // of five. Each path ends in the target's own name, Plan.md, not in the name of the file mapped
  // there.
  std::vector<std::string> expected{(notes_dir() / "Plan.md").string()};
  for (const char* folder : {"a", "b", "c", "d", "e"}) expected.push_back((home() / folder / "Plan.md").string());
  EXPECT_EQ(notebook.download_paths, expected);
  EXPECT_EQ(notebook.download_note_id, target.id);
  EXPECT_EQ(notebook.download_state.selected, 0u);
  EXPECT_EQ(notebook.mode.kind, NotebookModeKind::Download);

  // Closing has to clear the paths and the note id as well as the mode, or the next dialog could
  // start from old ones.
  CloudNotebookActions::of(a).close_download_dialog();
  EXPECT_TRUE(notebook.download_paths.empty());
  EXPECT_EQ(notebook.download_note_id, std::nullopt);
  EXPECT_EQ(notebook.mode.kind, NotebookModeKind::NoteTree);
}

TEST_F(DownloadsTest, ANoteFoundNowhereIsNamedNote) {
  App& a = open();
  CloudNotebookActions::of(a).open_download_dialog("01890a5d-ac96-774b-bcce-b302099a8057");
  // Nothing is mapped, so the notes folder is the only candidate. The ASSERT also guards the index
  // below.
  ASSERT_EQ(a.context.notebook.download_paths.size(), 1u);
  EXPECT_EQ(a.context.notebook.download_paths[0], (notes_dir() / "note.md").string());
}

TEST_F(DownloadsTest, ADownloadWritesTheTextWithItsIdMapsItAndLeavesTheCloudOnlySet) {
  App& a = open();
  const Note n = add("Plan", "plain text\n");
  // The note was added directly to the backend, so the set is computed by hand here. Seeing the
  // note in it first gives the later check its meaning.
  a.recalculate_cloud_only_ids();
  ASSERT_TRUE(a.context.notebook.cloud_only_ids.contains(n.id));
  // A download does not create missing folders, so the parent must exist.
  fs::create_directories(home() / "docs");
  CloudNotebookActions::of(a).open_download_dialog(n.id);
  // The blanks are trimmed and the tilde becomes the home directory. The file takes the typed
  // name, plan.md, not the note's.
  type_path(n.id, "  ~/docs/plan.md ");
  EXPECT_EQ(a.context.alert_message, "Downloaded: plan.md");
  const fs::path file = home() / "docs" / "plan.md";
  // The note's id is written in the frontmatter ahead of the text, so the file is parsed to
  // compare the body by itself.
  auto document = ParsedDocument::parse(test::read_file(file));
  ASSERT_TRUE(document);
  EXPECT_EQ(document->marblewick_id(), n.id);
  EXPECT_EQ(document->body, "plain text\n");
  EXPECT_EQ(mapped(n.id), file.string());
  // Nothing here recomputes the set after the download, so the handler must have done it.
  EXPECT_FALSE(a.context.notebook.cloud_only_ids.contains(n.id));
  EXPECT_EQ(a.context.notebook.download_note_id, std::nullopt);
  EXPECT_FALSE(a.context.prompt);
}

TEST_F(DownloadsTest, RefusalsSayWhyAndReopenATypedPath) {
  App& a = open();
  const Note n = add("Plan");
  fs::create_directories(home() / "docs");
  test::write_file(home() / "docs" / "taken.md", "mine\n");
  CloudNotebookActions::of(a).open_download_dialog(n.id);
  struct Case {
    std::string typed;
    std::string alert;
    std::string reopened;
  };
  const std::string docs = (home() / "docs").string();
  // A blank path comes back as typed, but one with a tilde comes back expanded to the full path,
  // which is also the form the alert shows.
  const Case cases[] = {
      {"   ", "Download path cannot be empty", "   "},
      {"~/docs/taken.md", "File already exists: " + docs + "/taken.md", docs + "/taken.md"},
      {docs + "/missing/x.md", "Invalid path: invalid path: parent directory does not exist: " + docs + "/missing",
       docs + "/missing/x.md"},
  };
  for (const Case& c : cases) {
    type_path(n.id, c.typed);
    EXPECT_EQ(a.context.alert_message, c.alert);
    ASSERT_TRUE(a.context.prompt) << c.typed;
    EXPECT_EQ(a.context.take_prompt_input(), c.reopened);
    EXPECT_EQ(a.context.notebook.download_note_id, n.id);
  }
  // The refusal must leave the existing file's text as it was.
  EXPECT_EQ(test::read_file(home() / "docs" / "taken.md"), "mine\n");
  // A path from the list is not typed: no prompt comes back.
  CloudNotebookActions::of(a).execute_download(n.id, docs + "/taken.md");
  EXPECT_EQ(a.context.alert_message, "File already exists: " + docs + "/taken.md");
  EXPECT_FALSE(a.context.prompt);
}

// A path that cannot be recorded takes the written file back, unless
// another program wrote into it since: that text stays where it is.
TEST_F(DownloadsTest, AFailedMappingRemovesTheFileItWroteButNotAnotherProgramsText) {
  App& a = open_scripted();
  scripted->fail_set_note_path = true;
  for (const bool appended : {false, true}) {
    SCOPED_TRACE(appended ? "appended" : "untouched");
    // Each round has its own note name and so its own file, and the second round does not meet
    // anything left by the first.
    const Note n = add(appended ? "Appended" : "Plan", "plain text\n");
    const fs::path file = home() / (n.name + ".md");
    // Runs inside set_note_path, when the file is already written but its path not yet refused, so
    // the added line lands before the handler decides whether to remove the file. It is set anew
    // each round because it refers to that round's variables.
    scripted->before_set_note_path = [&] {
      if (appended) std::ofstream(file, std::ios::app) << "a line of mine\n";
    };
    CloudNotebookActions::of(a).execute_download(n.id, file.string());
    EXPECT_EQ(a.context.alert_message, "Failed to set note path: backend: down");
    if (!appended) {
      EXPECT_FALSE(fs::exists(file));
      continue;
    }
    ASSERT_TRUE(fs::exists(file));
    const std::string kept = test::read_file(file);
    // Only the end is compared, since the frontmatter comes first; it shows that both the note's
    // text and the added line survive.
    EXPECT_TRUE(kept.ends_with("plain text\na line of mine\n")) << kept;
    EXPECT_NE(log_text().find("another program wrote into it"), std::string::npos);
  }
}

TEST_F(DownloadsTest, WithoutADeviceOrABackEndNothingIsWritten) {
  // make alone opens no notebook, so both calls stop at the missing connection, and the last check
  // shows that the refusal comes before any writing.
  App& a = make();
  CloudNotebookActions::of(a).open_download_dialog("n");
  EXPECT_EQ(a.context.alert_message, "No database connection");
  CloudNotebookActions::of(a).execute_download("n", (home() / "x.md").string());
  EXPECT_EQ(a.context.alert_message, "No database connection");
  EXPECT_FALSE(fs::exists(home() / "x.md"));
}

}  // namespace
}  // namespace mw::tui::testing
