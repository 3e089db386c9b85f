// A fresh id for a note file (the duplicate-id dialog's choice): only the id
// changes, whatever form the metadata takes and however the file is written.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "tests/tui/support/actions.hpp"
#include "core/index/index_update.hpp"
#include "core/metadata/frontmatter.hpp"
#include "tests/support/files.hpp"
#include "tests/tui/actions/notebook_actions_fixture.hpp"
#include "tests/tui/app/app_fixture.hpp"

namespace mw::tui::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOld = "0190a3c2-0000-7000-8000-000000000001";

class RegenerateIdTest : public AppFixture {
 protected:
  fs::path file() const { return home() / "note.md"; }
  void regenerate(const fs::path& path) {
    app->handle_action(testing::action_of(TuiActionKind::RegenerateId, {path.string()}), KeyInput::key(KeyKind::Enter));
  }
};

// `before` with every "OLD" as the old id; `after` the expected text with
// "NEW" where the fresh id goes.
struct Form {
  const char* name;
  std::string before;
  std::string after;
};

std::string with(std::string text, std::string_view marker, std::string_view id) {
  for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at + id.size())) {
    text.replace(at, marker.size(), id);
  }
  return text;
}

TEST_F(RegenerateIdTest, OnlyTheIdChangesInEveryForm) {
  const std::string bom = "\xEF\xBB\xBF";
  const Form forms[] = {
      {"flow", "---\ntitle: T\nmarblewick: {id: \"OLD\", sync: true, enabled: true}\n---\nbody\n",
       "---\ntitle: T\nmarblewick: {id: \"NEW\", sync: true, enabled: true}\n---\nbody\n"},
      {"block", "---\nmarblewick:\n  enabled: true\n  id: OLD\n  sync: false\nother: 1\n---\n\nbody\n",
       "---\nmarblewick:\n  enabled: true\n  id: \"NEW\"\n  sync: false\nother: 1\n---\n\nbody\n"},
      // A mapping of the user's below the block keeps its own "id".
      {"nested", "---\nmarblewick:\n  extra:\n    id: mine\n  id: OLD\n---\nbody\n",
       "---\nmarblewick:\n  extra:\n    id: mine\n  id: \"NEW\"\n---\nbody\n"},
      {"comment", "<!-- marblewick: {\"enabled\":true,\"id\":\"OLD\",\"workspaces\":[\"W\"],\"sync\":false,\"alias\":\"A\"} -->\nbody\n",
       "<!-- marblewick: {\"enabled\":true,\"id\":\"NEW\",\"workspaces\":[\"W\"],\"sync\":false,\"alias\":\"A\"} -->\nbody\n"},
      // A byte-order mark and CR LF line ends stay: only the id's line changes.
      {"block, marked, CR LF", bom + "---\r\nmarblewick:\r\n  id: OLD\r\n---\r\nbody\r\nend\r\n",
       bom + "---\r\nmarblewick:\r\n  id: \"NEW\"\r\n---\r\nbody\r\nend\r\n"},
      {"comment, marked, CR LF", bom + "<!-- marblewick: {\"enabled\":true,\"id\":\"OLD\"} -->\r\nbody\r\n",
       bom + "<!-- marblewick: {\"enabled\":true,\"id\":\"NEW\",\"sync\":true} -->\r\nbody\r\n"},
  };
  make();
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    test::write_file(file(), with(form.before, "OLD", kOld));
    app->context.alert_message.reset();
    regenerate(file());
    ASSERT_FALSE(app->context.alert_message) << *app->context.alert_message;
    EXPECT_EQ(status(), "Generated new ID for " + file().string());

    const std::string after = test::read_file(file());
    auto parsed = ParsedDocument::parse(after);
    ASSERT_TRUE(parsed) << parsed.error();
    const auto id = parsed->marblewick_id();
    ASSERT_TRUE(id);
    EXPECT_NE(*id, kOld);
    ASSERT_EQ(id->size(), 36U);
    EXPECT_EQ((*id)[14], '7') << "time-ordered: " << *id;
    EXPECT_EQ(after, with(form.after, "NEW", *id));
  }
}

TEST_F(RegenerateIdTest, AFileThatCannotTakeANewIdIsLeftAsItWas) {
  struct Case {
    const char* name;
    std::string text;
    std::string alert;
  };
  const Case cases[] = {
      {"no id line", "---\nmarblewick:\n  enabled: true\n---\nbody\n",
       "Failed to regenerate ID: frontmatter: failed to update frontmatter metadata"},
      {"no metadata", "---\ntitle: T\n---\nbody\n",
       "Failed to regenerate ID: frontmatter: file does not contain marblewick metadata"},
      {"plain text", "just text\n", "Failed to regenerate ID: frontmatter: file does not contain marblewick metadata"},
      {"unclosed front matter", "---\nmarblewick:\n  id: x\nbody\n",
       "Failed to regenerate ID: frontmatter: failed to parse file: "},
  };
  make();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_file(file(), c.text);
    regenerate(file());
    ASSERT_TRUE(app->context.alert_message);
    EXPECT_EQ(app->context.alert_message->rfind(c.alert, 0), 0U) << *app->context.alert_message;
    EXPECT_EQ(test::read_file(file()), c.text);
  }

  // A link is not followed, and a missing file is no file.
  test::write_file(home() / "target.md", "---\nmarblewick:\n  id: x\n---\n");
  fs::create_symlink(home() / "target.md", home() / "link.md");
  for (const fs::path& path : {home() / "link.md", home() / "missing.md"}) {
    SCOPED_TRACE(path.string());
    app->context.alert_message.reset();
    regenerate(path);
    ASSERT_TRUE(app->context.alert_message);
    EXPECT_EQ(app->context.alert_message->rfind("Failed to regenerate ID: ", 0), 0U) << *app->context.alert_message;
  }
  EXPECT_EQ(test::read_file(home() / "target.md"), "---\nmarblewick:\n  id: x\n---\n");
}


// Two files carrying one id, an editor open on one of them with text typed
// and not saved, and the duplicate-id dialog's fix.
class DuplicateIdFixTest : public NotebookActionsFixture {
 protected:
  fs::path displaced() const { return home() / "notes" / "diary.md"; }
  fs::path owner() const { return home() / "elsewhere" / "diary-copy.md"; }

  // The note of the displaced file (in the notebook directory "Work" when
  // `in_folder`) open with `typed` typed in insert mode; the owner file a
  // byte-for-byte copy of the displaced one.
  void open_with_typed(std::string_view typed, bool in_folder = false) {
    fs::create_directories(displaced().parent_path());
    seed([&](CoreBackend& b) {
      directory_id = b.root_id();
      if (in_folder) {
        auto work = b.add_directory({.parent_id = b.root_id(), .name = "Work"});
        ASSERT_TRUE(work) << work.error().display();
        directory_id = work->id;
      }
      const auto created = NoteService(b).create({.name = "diary",
                                                  .directory_id = directory_id,
                                                  .content = "first line\n",
                                                  .workspaces = {},
                                                  .file_path = displaced().string()});
      if (const auto* note = std::get_if<NoteResult::Created>(&created.value)) id = note->id;
      if (const auto* refused = std::get_if<NoteResult::Error>(&created.value)) ADD_FAILURE() << refused->message;
    });
    ASSERT_FALSE(id.empty());
    fs::create_directories(owner().parent_path());
    fs::copy_file(displaced(), owner());
    owner_text = test::read_file(owner());
    open();
    if (in_folder) {
      walk_to("Work");
      press(KeyKind::Enter);
    }
    walk_to("diary");
    press(KeyKind::Enter);
    ASSERT_TRUE(notebook().editors.contains(id));
    press("i");
    press(typed);
    app->apply_index_update(index::update::DuplicateId{.path = owner(), .displaced_path = displaced(), .id = id});
    ASSERT_TRUE(app->context.duplicate_id_dialog);
  }
  std::string carried(const fs::path& file) {
    auto parsed = ParsedDocument::parse(test::read_file(file));
    return parsed && parsed->marblewick_id() ? *parsed->marblewick_id() : std::string();
  }
  std::string mapped(const std::string& note_id) {
    auto path = backend().fetch_note_path({.device_id = *backend().current_device_id(), .note_id = note_id});
    return path && *path ? **path : std::string();
  }
  static bool same(const std::string& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
  }
  bool shown_in_tree(std::string_view note_id) {
    return std::ranges::any_of(notebook().items, [&](const TreeItem& row) { return row.note() && row.id() == note_id; });
  }
  std::string focused_id() {
    const Note* note = notebook().focused_note();
    return note ? note->id : std::string();
  }

  std::vector<Note> notes_in(const std::string& directory) {
    auto notes = backend().fetch_notes({.directory_id = directory});
    EXPECT_TRUE(notes) << notes.error().display();
    return notes ? *notes : std::vector<Note>{};
  }

  std::string id;
  std::string directory_id;  // where the note of the displaced file is
  std::string owner_text;
};

// Which of the two files the dialog's fix gives a fresh id.
struct Choice {
  const char* name;
  int downs;             // presses of j in the dialog
  bool displaced_fixed;  // the displaced file, else the new owner
  bool in_folder;        // the displaced file's note in a directory below the root
};

class DuplicateIdChoiceTest : public DuplicateIdFixTest, public ::testing::WithParamInterface<Choice> {};

TEST_P(DuplicateIdChoiceTest, EveryFileIsANoteOfItsOwnAndTheTypedTextSaves) {
  const Choice& c = GetParam();
  open_with_typed("TYPED ", c.in_folder);
  for (int i = 0; i < c.downs; ++i) press("j");
  press(KeyKind::Enter);
  ASSERT_EQ(alert(), "");
  ASSERT_FALSE(app->context.duplicate_id_dialog);
  press(KeyKind::Esc);  // leaving insert mode saves
  ASSERT_EQ(alert(), "");

  const fs::path fixed = c.displaced_fixed ? displaced() : owner();
  const fs::path kept = c.displaced_fixed ? owner() : displaced();
  const std::string fresh = carried(fixed);
  ASSERT_EQ(fresh.size(), 36U) << test::read_file(fixed);
  EXPECT_NE(fresh, id);
  EXPECT_EQ(carried(kept), id);
  EXPECT_TRUE(same(mapped(fresh), fixed)) << mapped(fresh);
  EXPECT_TRUE(same(mapped(id), kept)) << mapped(id);
  // The editor showed the displaced file: the typed text is there, under
  // whichever id it carries now, and the other file is as it was.
  EXPECT_NE(test::read_file(displaced()).find("TYPED first line"), std::string::npos) << test::read_file(displaced());
  if (c.displaced_fixed) {
    EXPECT_EQ(test::read_file(owner()), owner_text);
    EXPECT_EQ(focused_id(), fresh);
  } else {
    EXPECT_EQ(focused_id(), id);
  }
  // The note the editor showed stays where it was; a note for the other
  // file comes beside the others the notebook found.
  const std::string fresh_directory = c.displaced_fixed ? directory_id : backend().root_id();
  const auto beside = notes_in(fresh_directory);
  EXPECT_NE(std::ranges::find(beside, fresh, &Note::id), beside.end());
  const auto old_place = notes_in(directory_id);
  EXPECT_NE(std::ranges::find(old_place, id, &Note::id), old_place.end());
  EXPECT_EQ(notes_in(backend().root_id()).size() + (c.in_folder ? notes_in(directory_id).size() : 0), 2U);
  EXPECT_TRUE(shown_in_tree(fresh));
  EXPECT_TRUE(shown_in_tree(id));
  const auto& tab = notebook().tabs.at(notebook().active_tab.value_or(0));
  EXPECT_EQ(tab.breadcrumbs.size(), c.in_folder ? 3U : 2U);
  EXPECT_EQ(tab.note.directory_id, directory_id);
}

INSTANTIATE_TEST_SUITE_P(Choices, DuplicateIdChoiceTest,
                         ::testing::Values(Choice{"displaced", 0, true, false}, Choice{"owner", 1, false, false},
                                           Choice{"displaced_in_folder", 0, true, true},
                                           Choice{"owner_in_folder", 1, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Another program appended to the open file before the fix: the save
// after it keeps that text and puts the typed one beside it.
TEST_F(DuplicateIdFixTest, TextAnotherProgramWroteBeforeTheFixIsNotSavedOver) {
  open_with_typed("TYPED ");
  test::write_file(displaced(), test::read_file(displaced()) + "appended elsewhere\n");
  press(KeyKind::Enter);
  ASSERT_FALSE(app->context.duplicate_id_dialog);
  const std::string fresh = carried(displaced());
  ASSERT_EQ(fresh.size(), 36U) << test::read_file(displaced());
  ASSERT_EQ(focused_id(), fresh);
  app->context.alert_message.reset();
  press(KeyKind::Esc);

  const std::string kept = test::read_file(displaced());
  EXPECT_NE(kept.find("first line\nappended elsewhere\n"), std::string::npos) << kept;
  EXPECT_EQ(kept.find("TYPED"), std::string::npos) << kept;
  EXPECT_EQ(carried(displaced()), fresh);
  std::vector<fs::path> typed_in;
  for (const auto& entry : fs::directory_iterator(displaced().parent_path())) {
    if (test::read_file(entry.path()).find("TYPED first line") != std::string::npos) typed_in.push_back(entry.path());
  }
  ASSERT_EQ(typed_in.size(), 1U);
  EXPECT_NE(alert().find(typed_in.front().filename().string()), std::string::npos) << alert();
}

// A back end whose new notes and recorded files the test refuses or
// meets with another program's write.
class SteppedBackend : public OwningForwarder {
 public:
  using OwningForwarder::OwningForwarder;
  Result<ops::AddNoteWithId::Result> add_note_with_id(const ops::AddNoteWithId& request) override {
    if (refuse_note && *refuse_note) return std::unexpected(Error::backend_error("storage is read-only"));
    return OwningForwarder::add_note_with_id(request);
  }
  Result<ops::SetNotePath::Result> set_note_path(const ops::SetNotePath& request) override {
    if (on_path && *on_path && !(*on_path)(request)) return std::unexpected(Error::backend_error("storage is read-only"));
    return OwningForwarder::set_note_path(request);
  }
  std::shared_ptr<bool> refuse_note;
  // Run at each recording of a file; false refuses it.
  std::shared_ptr<std::function<bool(const ops::SetNotePath&)>> on_path;
};

class DuplicateIdStepTest : public DuplicateIdFixTest {
 protected:
  void SetUp() override {
    wrap = [this](std::unique_ptr<CoreBackend> inner) -> std::unique_ptr<CoreBackend> {
      auto made = std::make_unique<SteppedBackend>(std::move(inner));
      made->refuse_note = refuse_note;
      made->on_path = on_path;
      return made;
    };
  }
  std::shared_ptr<bool> refuse_note = std::make_shared<bool>(false);
  std::shared_ptr<std::function<bool(const ops::SetNotePath&)>> on_path =
      std::make_shared<std::function<bool(const ops::SetNotePath&)>>();
};

// Whichever step of the fix is refused, the file is back as it was, byte
// for byte, no note is left for an id no file carries, and the typed text
// saves under the old id.
TEST_F(DuplicateIdStepTest, ARefusedStepLeavesEveryFileAsItWasAndTheEditorSaving) {
  struct Case {
    const char* name;
    bool refuse_note;
    // Refuse recording a file of the note of the old id, else of the new.
    std::optional<bool> refuse_path_of_old;
    std::string alert;
  };
  const Case cases[] = {
      {"new note refused", true, std::nullopt, "Failed to make {} a note under its new ID: "},
      {"its file unrecorded", false, false, "Failed to record {} as the file of its new note: "},
      {"the old note's other file unrecorded", false, true, "Failed to record {} as the file of its new note: "},
  };
  open_with_typed("TYPED ");
  const std::string original = test::read_file(displaced());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    *refuse_note = c.refuse_note;
    if (c.refuse_path_of_old) {
      *on_path = [&, old = *c.refuse_path_of_old](const ops::SetNotePath& r) { return (r.note_id == id) != old; };
    }
    app->context.duplicate_id_dialog =
        DuplicateIdDialogContext{.displaced = displaced(), .owner = owner(), .duplicate_id = id};
    press(KeyKind::Enter);
    const std::string prefix = fmt::format(fmt::runtime(c.alert), displaced().string());
    EXPECT_EQ(alert().rfind(prefix, 0), 0U) << alert();
    EXPECT_NE(alert().find("storage is read-only; it carries its old ID again"), std::string::npos) << alert();
    *refuse_note = false;
    *on_path = nullptr;
    EXPECT_EQ(test::read_file(displaced()), original);
    EXPECT_EQ(test::read_file(owner()), owner_text);
    EXPECT_EQ(focused_id(), id);
    EXPECT_TRUE(same(mapped(id), displaced())) << mapped(id);
    EXPECT_EQ(notes_in(backend().root_id()).size(), 1U);
  }

  app->context.alert_message.reset();
  press(KeyKind::Esc);
  EXPECT_EQ(alert(), "");
  EXPECT_EQ(test::read_file(displaced()).find("TYPED first line"), original.find("first line")) << test::read_file(displaced());
  EXPECT_EQ(carried(displaced()), id);
  EXPECT_TRUE(same(mapped(id), displaced())) << mapped(id);
}

// Another program writes the file, with its old id, after it was read to
// become a note: that text stays the file's, no note is left for the id it
// no longer carries, and the typed text is saved beside it, not over it.
TEST_F(DuplicateIdStepTest, AWriteAfterTheFileWasReadForItsNoteIsKeptAndMakesNoNote) {
  open_with_typed("TYPED ");
  const std::string theirs = test::read_file(displaced()) + "from another program\n";
  *on_path = [&, written = false](const ops::SetNotePath&) mutable {
    if (!std::exchange(written, true)) test::write_file(displaced(), theirs);
    return true;
  };
  press(KeyKind::Enter);
  EXPECT_EQ(alert(), "Failed to give " + displaced().string() + " a new ID: another program wrote it meanwhile") << alert();
  EXPECT_EQ(test::read_file(displaced()), theirs);
  EXPECT_EQ(test::read_file(owner()), owner_text);
  EXPECT_EQ(notes_in(backend().root_id()).size(), 1U);
  EXPECT_EQ(focused_id(), id);
  EXPECT_TRUE(same(mapped(id), displaced())) << mapped(id);

  press(KeyKind::Esc);
  EXPECT_EQ(test::read_file(displaced()), theirs);
  std::vector<fs::path> typed_in;
  for (const auto& entry : fs::directory_iterator(displaced().parent_path())) {
    if (test::read_file(entry.path()).find("TYPED first line") != std::string::npos) typed_in.push_back(entry.path());
  }
  EXPECT_EQ(typed_in.size(), 1U);
}

}  // namespace
}  // namespace mw::tui::testing
