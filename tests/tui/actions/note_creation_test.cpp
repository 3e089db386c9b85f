// A new note from the directory menu: the name prompt, the proposed path,
// the confirmation, and the file with its id on disk and in the tree; a
// notebook in memory makes the note from its name and writes nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/local/db.hpp"
#include "core/metadata/frontmatter_injector.hpp"
#include "core/security/safe_read.hpp"
#include "tests/tui/actions/menu_flow_fixture.hpp"
#include "tests/tui/support/actions.hpp"
#include "tui/actions/notes/notes.hpp"

namespace mw::tui::testing {
namespace {

// The notebook in a file of the configuration directory, which keeps its
// notes' files, as the default one does.
class NoteCreationTest : public MenuFlowFixture {
 protected:
  // Both overloads hide the fixture's own open_notebook, so a test that wants the notebook in
  // memory has to name MenuFlowFixture explicitly. This one takes the fixture's ordinary services;
  // the other lets a test change them first.
  App& open_notebook(AppSettings settings = {}) { return open_notebook(std::move(settings), services()); }
  App& open_notebook(AppSettings settings, AppServices s) {
    // make has to come first, since the open event is handled by app. The check on the backend
    // below doesn't stop the test: a function that returns a reference can't use a fatal
    // assertion, so after a failed open the caller still gets the app back.
    make(std::move(settings), std::move(s));
    const auto database = config_dir() / std::string(local::default_database_file);
    app->handle_dispatch_action(mw::Event(EntryEvent::OpenSingleFile{.path = database.string()}));
    EXPECT_NE(app->store.backend(), nullptr);
    return *app;
  }
};

// Gives the file's text, or the error in angle brackets, so a failed read shows its reason in the
// comparison that uses it. The reader doesn't follow symbolic links: a link gives an error, not
// its target's text.
std::string read(const std::filesystem::path& path) {
  auto text = security::read_to_string_no_follow(path);
  return text ? *text : "<" + text.error().display() + ">";
}

TEST_F(NoteCreationTest, ThePromptFlows) {
  struct Case {
    std::string_view name;
    std::string notes_directory;  // the setting
    std::vector<std::string> entries;
    std::string alert;
    std::vector<std::string> title;  // of the prompt open at the end; empty: none
    std::string text;                // what it holds
  };
  const std::string H = h();
  // The default folder is the configuration directory's, where the notebook is.
  const std::string notes = (config_dir() / "notes").string();
  const std::vector<std::string> name_prompt{"Enter note name:"};
  // The title of the path prompt. Its example always ends in /note.md, whatever the note is
  // called; only the folder changes with the settings. The name made from the note's goes into the
  // input text instead.
  const auto path_prompt = [&](std::string name, const std::string& dir) {
    return std::vector<std::string>{"name: " + name, "", "Enter file path for the note:", "e.g. " + dir + "/note.md"};
  };
  // The link's target is never made, so the refusal below comes from the path being a link and not
  // from a file found behind it.
  std::filesystem::create_symlink(H + "/elsewhere.md", home() / "link.md");
  std::ofstream(home() / "taken.md") << "mine\n";
  // Entries answer the prompts in turn: the name, then the path. For the proposed file, each
  // character that is neither letter nor digit becomes one dash and letters go to lower case: "My
  // Note!" gives "my-note-", with one dash for the space and one for the mark, and "!!" gives
  // "--". Letters and digits of any script shown here are kept, so "Ⅻ" becomes "ⅻ" and "٣" stays.
  // A refused entry leaves its prompt open with the text exactly as typed, outer spaces included.
  const std::vector<Case> cases{
      {"a blank name", "", {"   "}, "Note name cannot be empty", name_prompt, "   "},
      {"punctuation kept as dashes", "", {"My Note!"}, "", path_prompt("My Note!", notes), notes + "/my-note-.md"},
      {"punctuation only", "", {"!!"}, "", path_prompt("!!", notes), notes + "/--.md"},
      {"letters of other scripts", "", {"Café Été"}, "", path_prompt("Café Été", notes), notes + "/café-été.md"},
      {"digits of other scripts and case", "", {"Ⅻ Çà ٣"}, "", path_prompt("Ⅻ Çà ٣", notes), notes + "/ⅻ-çà-٣.md"},
      {"the notes directory setting, the name trimmed", "~/work notes", {"  Plan \t"}, "",
       path_prompt("Plan", H + "/work notes"), H + "/work notes/plan.md"},
      {"a blank path", "", {"Plan", "  "}, "File path cannot be empty", path_prompt("Plan", notes), "  "},
      {"a link for a path", "", {"Plan", "~/link.md"},
       "Invalid path: security: path is a symbolic link: " + H + "/link.md", path_prompt("Plan", notes), "~/link.md"},
      {"a file already there", "", {"Plan", " ~/taken.md"}, "File already exists: " + H + "/taken.md",
       path_prompt("Plan", notes), " ~/taken.md"},
      {"the confirmation", "", {"Plan", " ~/x/new.md "}, "",
       {"name: Plan", "path: " + H + "/x/new.md", "directory: <root>", "",
        "Press Enter to create the note, or Esc to cancel."},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases can share one database file because none goes past the confirmation, so no note is
    // left behind for the next.
    open_notebook({.notes_directory = c.notes_directory});
    choose(0, "Add note");
    EXPECT_EQ(prompt_title(), name_prompt);
    // The name prompt starts empty, even when the case before ended with text still in a prompt.
    EXPECT_EQ(prompt_text(), "");
    for (const std::string& entry : c.entries) submit(entry);
    EXPECT_EQ(alert(), c.alert);
    std::vector<std::string> title = c.title;
    for (auto& line : title) {
      // The root's id is known only once the notebook is open, after the table was built, so the
      // table holds a marker that is replaced here.
      if (line == "directory: <root>") line = "directory: " + root_id();
    }
    EXPECT_EQ(prompt_title(), title);
    EXPECT_EQ(prompt_text(), c.text);
  }
  // The refused path must leave the file as it was, neither emptied nor overwritten.
  EXPECT_EQ(read(home() / "taken.md"), "mine\n");
  EXPECT_FALSE(std::filesystem::exists(home() / "x")) << "nothing is written before the last step";
}

TEST_F(NoteCreationTest, EnterCreatesTheFileWithItsIdAndTheTreeShowsIt) {
  open_notebook();
  choose(0, "Add note");
  submit("Plan");
  submit("~/x/new.md");
  // The confirmation asks for Enter only. Whatever text is in its input is ignored: name and path
  // were settled by the two steps before, as the alert and the file below show.
  submit("typed into the confirmation");
  EXPECT_EQ(alert(), "Created note: Plan");
  EXPECT_FALSE(app->context.prompt);

  // The test never makes the folder x; creating the note makes the missing parent.
  const std::filesystem::path file = home() / "x" / "new.md";
  const auto written = frontmatter_injector::extract_existing_uuid(read(file));
  ASSERT_TRUE(written) << read(file);
  // The id is taken from the file on disk and then used to check the store and the tree, so all
  // three must agree on one id.
  const std::string id = *written;
  auto notes = app->store.backend()->fetch_notes({.directory_id = root_id()});
  ASSERT_TRUE(notes);
  ASSERT_EQ(notes->size(), 1U);
  EXPECT_EQ(notes->front().id, id);
  EXPECT_EQ(notes->front().name, "Plan");
  EXPECT_EQ(notes->front().origin, NoteOrigin::Created);

  const auto* selected = app->context.notebook.selected_item();
  ASSERT_NE(selected, nullptr);
  ASSERT_NE(selected->note(), nullptr) << "the new note is selected";
  EXPECT_EQ(selected->note()->id, id);
  // A note listed in this set would be shown as having no file on this device.
  EXPECT_FALSE(app->context.notebook.cloud_only_ids.contains(id)) << "its file is here";
}

// A relative path, "." steps included, names a file where the terminal UI
// was started; the note keeps the whole path.
TEST_F(NoteCreationTest, ARelativePathIsTakenFromTheWorkingDirectoryAndKeptWhole) {
  // The working directory belongs to the whole process, so the old one is kept here and put back
  // below before the first fatal assertion can leave the test.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::create_directories(home() / "here");
  std::filesystem::current_path(home() / "here");
  open_notebook();
  choose(0, "Add note");
  submit("Plan");
  submit("./sub/../plan.md");
  // The folder sub is never made: "sub/.." cancels out and leaves here/plan.md. The expected
  // folder goes through canonical because the temporary home may itself lie behind a link, which
  // the system's working directory has already resolved.
  const std::string whole = (std::filesystem::canonical(home() / "here") / "plan.md").string();
  EXPECT_EQ(prompt_title().at(1), "path: " + whole);
  submit("");
  std::filesystem::current_path(before);
  EXPECT_EQ(alert(), "Created note: Plan");
  EXPECT_TRUE(std::filesystem::exists(whole));
  auto notes = app->store.backend()->fetch_notes({.directory_id = root_id()});
  ASSERT_TRUE(notes);
  ASSERT_EQ(notes->size(), 1U);
  // Read from another working directory: only a whole path still finds it.
  auto content = app->store.backend()->fetch_note_content({.note_id = notes->front().id});
  EXPECT_TRUE(content) << content.error().display();
}

TEST_F(NoteCreationTest, FailuresOfTheLastStepGiveThePathPromptAgain) {
  open_notebook();
  const std::string H = h();
  std::ofstream(home() / "file") << "a file, not a directory\n";
  struct Case {
    std::string_view name;
    std::string path;
    std::string alert_start;
  };
  // In the first case ~/file is a regular file, so no folder can be made below it. In the second
  // the parent is the home directory, which exists, so the failure comes later: 300 letters and
  // ".md" make a name of 303 bytes, over the 255 that common file systems allow.
  const std::vector<Case> cases{
      {"the parent cannot be made", "~/file/below/new.md", "Failed to create directory: "},
      {"the store refuses", "~/" + std::string(300, 'n') + ".md", "Failed to create note: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The action carries name and path itself, as the confirmation would send it, so the last step
    // runs without the checks of the earlier prompts.
    app->handle_action(Action(testing::action_of(TuiActionKind::CreateFileNote, {"Plan", c.path})),
                       KeyInput::key(KeyKind::Enter));
    EXPECT_TRUE(alert().starts_with(c.alert_start)) << alert();
    EXPECT_EQ(prompt_title().at(0), "name: Plan");
    // The prompt holds the path as the action gave it, with the tilde, ready to be corrected.
    EXPECT_EQ(prompt_text(), c.path);
  }
  auto notes = app->store.backend()->fetch_notes({.directory_id = root_id()});
  ASSERT_TRUE(notes);
  // A failed last step must not leave a note in the store without its file.
  EXPECT_TRUE(notes->empty());
}

TEST_F(NoteCreationTest, AFileThatCameAfterTheConfirmationIsNeverReplaced) {
  open_notebook();
  choose(0, "Add note");
  submit("Plan");
  submit("~/late.md");
  // Makes sure that the check at the path prompt has already passed. Only then is the file
  // written, so the refusal below must come from the last step.
  ASSERT_EQ(prompt_title().back(), "Press Enter to create the note, or Esc to cancel.");
  std::ofstream(home() / "late.md") << "written meanwhile\n";
  submit("");
  EXPECT_EQ(alert(), "File already exists: " + h() + "/late.md");
  EXPECT_EQ(prompt_title().at(0), "name: Plan");
  // The path comes back in full, not as the "~/late.md" that was typed, because the confirmation
  // already carried the expanded one.
  EXPECT_EQ(prompt_text(), h() + "/late.md");
  EXPECT_EQ(read(home() / "late.md"), "written meanwhile\n");
  auto notes = app->store.backend()->fetch_notes({.directory_id = root_id()});
  ASSERT_TRUE(notes);
  EXPECT_TRUE(notes->empty());
}

TEST_F(NoteCreationTest, ThePathNeedsTheNotebookAndASelectedDirectory) {
  // No notebook open.
  make();
  // With no notebook there is no menu to go through, so the prompt is opened directly. Unlike a
  // bad entry, a missing notebook or directory can't be mended by typing another path, and the
  // prompt closes instead of asking again.
  NoteActions::of(*app).open_add_file_note_path_prompt("Plan", "/tmp/x.md");
  submit(h() + "/a.md");
  EXPECT_EQ(alert(), "Failed to get state: invalid state: State::get_inner failed");
  EXPECT_FALSE(app->context.prompt);

  // A note selected.
  open_notebook();
  // Creating the first note leaves it selected in the tree. The selection is then a note and not a
  // directory, which is what the second prompt runs into.
  choose(0, "Add note");
  submit("First");
  submit("~/first.md");
  submit("");
  ASSERT_EQ(alert(), "Created note: First");
  NoteActions::of(*app).open_add_file_note_path_prompt("Second", std::nullopt);
  submit("~/second.md");
  EXPECT_EQ(alert(), "No directory selected: invalid state: selected directory not found");
  EXPECT_FALSE(app->context.prompt);
}

TEST_F(NoteCreationTest, WithoutAHomeOrADataDirectoryNothingIsProposed) {
  AppServices s = services();
  s.paths.home.reset();
  s.paths.config_dir.reset();
  // Only this copy of the services lacks the two directories. The database still opens, because
  // its path comes from the fixture's config_dir().
  open_notebook({}, std::move(s));
  choose(0, "Add note");
  submit("Plan");
  // With no folder to build on, the example falls back to a path written with a tilde, and the
  // input stays empty instead of holding a proposal.
  EXPECT_EQ(prompt_title(), (std::vector<std::string>{"name: Plan", "", "Enter file path for the note:",
                                                      "e.g. ~/.marblewick/notes/note.md"}));
  EXPECT_EQ(prompt_text(), "");
}

// A notebook in memory makes no file: the name alone makes the note, its
// text kept in memory, and nothing is written where a file would have gone.
TEST_F(NoteCreationTest, ANotebookInMemoryAsksForNoPathAndWritesNoFile) {
  // The qualified name reaches the fixture's version, which the overloads of this class hide.
  MenuFlowFixture::open_notebook();
  const auto notes_folder = config_dir() / "notes";
  // Made beforehand because is_empty throws on a path that doesn't exist. An empty folder
  // afterwards shows that no file was put there.
  std::filesystem::create_directories(notes_folder);
  choose(0, "Add note");
  submit("Plan");
  EXPECT_EQ(alert(), "Created note: Plan");
  EXPECT_FALSE(app->context.prompt);
  EXPECT_TRUE(std::filesystem::is_empty(notes_folder));
  EXPECT_FALSE(std::filesystem::exists(home() / ".marblewick"));

  auto notes = app->store.backend()->fetch_notes({.directory_id = root_id()});
  ASSERT_TRUE(notes);
  ASSERT_EQ(notes->size(), 1U);
  EXPECT_EQ(notes->front().name, "Plan");
  auto content = app->store.backend()->fetch_note_content({.note_id = notes->front().id});
  ASSERT_TRUE(content) << content.error().display();
  EXPECT_EQ(*content, "");
}

TEST_F(NoteCreationTest, AGonePromptIsLoggedAndCountsAsBlank) {
  open_notebook();
  ::testing::internal::CaptureStderr();
  // AddNote normally comes from submitting the name prompt. Sent with no prompt open, it finds no
  // input: that is logged, treated as an empty name, and the name prompt opens as after any blank
  // entry.
  app->handle_action(Action(TuiActionKind::AddNote), KeyInput::key(KeyKind::Enter));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: prompt must not be none\n");
  EXPECT_EQ(alert(), "Note name cannot be empty");
  EXPECT_EQ(prompt_title(), (std::vector<std::string>{"Enter note name:"}));
}

}  // namespace
}  // namespace mw::tui::testing
