// Version history on a real single-file notebook: the list, preview and
// diff in the open dialog, and restores into the note's file and its open
// editor.

#include <gtest/gtest.h>

#include "tui/util/text.hpp"

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/tui/actions/notebook_actions_fixture.hpp"

namespace mw::tui::testing {
namespace {

// Seeds a note that has a file and a stack of growing snapshots, plus a note added without a path,
// then drives the app's history actions on them. Seeding comes first and each test then calls
// open(), so the app starts on a notebook that already has its history. Actions go in through key
// presses or run_with(), and their effect is checked in the dialog state, the alert, the file on
// disk and the snapshots read back through the backend. The shared ids and texts tie these
// together: a test picks an expected text by index and number_of() turns it into the version
// number an action needs.
class VersionsTest : public NotebookActionsFixture {
 protected:
  std::string plan, bare;
  std::filesystem::path file() const { return home() / "notes" / "plan.md"; }
  // The file as created, then each later snapshot with one more line.
  std::vector<std::string> texts;

  void SetUp() override {
    std::filesystem::create_directories(home() / "notes");
    seed([&](CoreBackend& b) {
      plan = add_file_note(b, "plan.md", file(), "# Plan\none\n");
      bare = add_note(b, "bare.md");
      // Read back from disk, so the first entry is exactly what the file holds after seeding.
      texts.push_back(test::read_file(file()));
      // Each text extends the one before: texts[1] ends in "two", texts[2] in "three" and texts[3]
      // in "four". Neighbours therefore differ by one added line.
      for (const char* line : {"two\n", "three\n", "four\n"}) {
        texts.push_back(texts.back() + line);
        ASSERT_TRUE(b.create_note_version({.note_id = plan, .content = texts.back()}));
      }
    });
  }
  std::vector<NoteVersionInfo> versions(std::string_view id) {
    return backend().fetch_note_versions({.note_id = std::string(id)}).value();
  }
  // The number of the snapshot holding `text`.
  std::int64_t number_of(std::string_view text) {
    for (const auto& info : versions(plan)) {
      // The whole text must match, since a search for a part would also hit every later snapshot,
      // each of which contains the earlier ones.
      if (backend().fetch_note_version({.note_id = plan, .version_number = info.version_number})->content == text) {
        return info.version_number;
      }
    }
    // Marks the test failed without stopping it, so the caller goes on with 0.
    ADD_FAILURE() << "no snapshot holds " << text;
    return 0;
  }
  void open_history(std::string_view id) {
    // The action carries the id itself, so the history opened does not depend on the selected row;
    // only the dialog's name does.
    run_with(TuiActionKind::OpenVersionHistory, {std::string(id)});
  }
};

TEST_F(VersionsTest, TheListOpensOnTheNewestWithTheRowsName) {
  open();
  select_row("plan.md");
  open_history(plan);
  ASSERT_TRUE(app->context.version_history) << alert();
  const auto& dialog = *app->context.version_history;
  EXPECT_EQ(dialog.note_name, "plan.md");
  ASSERT_EQ(dialog.versions.size(), versions(plan).size());
  EXPECT_EQ(dialog.versions[0].version_number, versions(plan)[0].version_number);
  EXPECT_GT(dialog.versions[0].version_number, dialog.versions[1].version_number) << "newest first";
  EXPECT_EQ(dialog.list.selected, 0u);
  EXPECT_FALSE(dialog.preview_text);
  EXPECT_FALSE(dialog.diff_text);
  press(KeyKind::Esc);
  EXPECT_FALSE(app->context.version_history);
}

TEST_F(VersionsTest, OneVersionOrNoneAndNoDiffWithoutAnOlderOne) {
  open();
  // With no row selected there is no name to show, hence "Unknown" below.
  notebook().tree_state.select(std::nullopt);
  open_history(bare);
  ASSERT_TRUE(app->context.version_history) << alert();
  EXPECT_EQ(app->context.version_history->note_name, "Unknown");
  // Adding a note may or may not leave a snapshot, so both counts are accepted; an empty list must
  // have no selection rather than index 0.
  const auto count = app->context.version_history->versions.size();
  ASSERT_LE(count, 1u);
  EXPECT_EQ(app->context.version_history->list.selected,
            count == 0 ? std::nullopt : std::optional<std::size_t>(0));
  press("d");
  EXPECT_FALSE(app->context.version_history->diff_text);
  EXPECT_EQ(alert(), "");

  // A note with exactly one snapshot.
  ASSERT_TRUE(backend().create_note_version({.note_id = bare, .content = "only"}));
  // Had the note started with one snapshot, the checks above already covered that case, and the
  // one just added would make two.
  if (count == 0) {
    open_history(bare);
    ASSERT_EQ(app->context.version_history->versions.size(), 1u);
    EXPECT_EQ(app->context.version_history->list.selected, 0u);
    press("d");
    EXPECT_FALSE(app->context.version_history->diff_text);
  }
}

TEST_F(VersionsTest, PreviewAndDiffReplaceEachOther) {
  open();
  open_history(plan);
  press("p");
  ASSERT_TRUE(app->context.version_history->preview_text) << alert();
  EXPECT_EQ(*app->context.version_history->preview_text, texts.back());
  press("d");
  ASSERT_TRUE(app->context.version_history->diff_text) << alert();
  EXPECT_FALSE(app->context.version_history->preview_text);
  // The newest version is selected, so the diff is texts[3] against texts[2], whose one difference
  // is the "four" line.
  EXPECT_NE(app->context.version_history->diff_text->find("+four"), std::string::npos)
      << *app->context.version_history->diff_text;
  // The diff opens a line before its first change and scrolls by pages.
  const auto& shown = *app->context.version_history;
  // `shown` refers into the open dialog and must not be used once Esc has closed it.
  const auto diff_lines = text::lines_of(*shown.diff_text);
  ASSERT_LT(shown.detail_scroll + 1, diff_lines.size());
  EXPECT_TRUE(diff_lines[shown.detail_scroll + 1].starts_with('+') ||
              diff_lines[shown.detail_scroll + 1].starts_with('-'))
      << *shown.diff_text;
  const std::size_t first = shown.detail_scroll;
  press(KeyKind::PageDown);
  EXPECT_EQ(shown.detail_scroll, std::min(first + 10, diff_lines.size() - 1)) << "never past the last line";
  // One page down moved at most ten lines, so two pages up overshoot the top of this short diff
  // and must stop at 0.
  press(KeyKind::PageUp);
  press(KeyKind::PageUp);
  EXPECT_EQ(shown.detail_scroll, 0u);
  press("p");
  EXPECT_TRUE(app->context.version_history->preview_text);
  EXPECT_FALSE(app->context.version_history->diff_text);
  EXPECT_EQ(app->context.version_history->detail_scroll, 0u);

  // A result for a dialog closed meanwhile is dropped.
  press(KeyKind::Esc);
  run_with(TuiActionKind::PreviewVersion, {plan}, {number_of(texts[1])});
  EXPECT_FALSE(app->context.version_history);
}

// The restore is the notebook's one save: the text the file holds, another
// program's line among it, is kept in the history before the older text
// goes over it, and the restored text is the newest snapshot.
TEST_F(VersionsTest, AnOlderVersionIsRestoredIntoTheMappedFileKeepingTheTextItReplaces) {
  open();
  // The temporary stream closes at the end of the statement, so the line is on disk before the
  // next read.
  std::ofstream(file(), std::ios::app) << "OUTSIDE EDIT\n";
  const std::string replaced = test::read_file(file());
  const auto third = number_of(texts[2]);
  open_history(plan);
  run_with(TuiActionKind::RestoreVersion, {plan}, {third});
  EXPECT_EQ(alert(), "Restored to version " + std::to_string(third));
  EXPECT_FALSE(app->context.version_history);
  EXPECT_EQ(test::read_file(file()), texts[2]);
  const auto after = versions(plan);
  EXPECT_EQ(backend().fetch_note_version({.note_id = plan, .version_number = after[0].version_number})->content,
            texts[2]);
  EXPECT_EQ(backend().fetch_note_version({.note_id = plan, .version_number = after[1].version_number})->content,
            replaced);
}

TEST_F(VersionsTest, ASymlinkedFileKeepsTheDialogOpenAndNothingChanges) {
  open();
  const auto elsewhere = home() / "elsewhere.md";
  std::ofstream(elsewhere) << "not the note";
  // create_symlink fails on an existing path, so the note's file has to go first.
  std::filesystem::remove(file());
  std::filesystem::create_symlink(elsewhere, file());
  const auto before = versions(plan).size();
  open_history(plan);
  run_with(TuiActionKind::RestoreVersion, {plan}, {number_of(texts[1])});
  // rfind from position 0 tests for a prefix, leaving the reason after it open.
  EXPECT_EQ(alert().rfind("Failed to restore version: ", 0), 0u) << alert();
  EXPECT_TRUE(app->context.version_history);
  EXPECT_EQ(test::read_file(elsewhere), "not the note");
  // is_symlink looks at the link itself, which shows that the restore did not put a regular file
  // in its place.
  EXPECT_TRUE(std::filesystem::is_symlink(file()));
  EXPECT_EQ(versions(plan).size(), before);
}

TEST_F(VersionsTest, ABackEndWithoutHistoryFetchesNothing) {
  struct NoHistory : OwningForwarder {
    using OwningForwarder::OwningForwarder;
    int fetches = 0;
    bool supports_version_history() const override { return false; }
    Result<std::vector<NoteVersionInfo>> fetch_note_versions(const ops::FetchNoteVersions& r) override {
      ++fetches;
      return ForwardingBackend::fetch_note_versions(r);
    }
  };
  // A borrowed pointer: the app owns the backend, so the counter is read before return_to_entry()
  // below.
  NoHistory* front = nullptr;
  // Must be set before open(), which is where the wrapper gets built.
  wrap = [&](std::unique_ptr<CoreBackend> inner) -> std::unique_ptr<CoreBackend> {
    auto made = std::make_unique<NoHistory>(std::move(inner));
    front = made.get();
    return made;
  };
  open();
  ASSERT_NE(front, nullptr);
  open_history(plan);
  EXPECT_EQ(alert(), "Version history not supported for this backend");
  EXPECT_FALSE(app->context.version_history);
  EXPECT_EQ(front->fetches, 0);

  app->store.return_to_entry();
  open_history(plan);
  EXPECT_EQ(alert(), "No database connection");
}

TEST_F(VersionsTest, UnsavedEditsBecomeAVersionAndTheEditorHoldsTheRestoredText) {
  open();
  walk_to("plan.md");
  press(KeyKind::Enter);
  ASSERT_TRUE(notebook().editors.contains(plan));
  auto& editor = notebook().editors.at(plan);
  editor.textarea = TextArea({"# Plan", "typed, not saved"});
  // Set by hand because the text was put in without key presses.
  editor.dirty = true;
  // Counted before the restore, which must add two: from 4 snapshots, at least 6.
  const auto before = versions(plan).size();
  const auto second = number_of(texts[1]);

  open_history(plan);
  run_with(TuiActionKind::RestoreVersion, {plan}, {second});
  EXPECT_EQ(alert(), "Restored to version " + std::to_string(second));
  EXPECT_EQ(test::read_file(file()), texts[1]);
  // The edits were saved, and kept as the text the restore replaced, before
  // the restore added its own.
  EXPECT_GE(versions(plan).size(), before + 2);
  bool kept = false;
  for (const auto& info : versions(plan)) {
    const auto text = backend().fetch_note_version({.note_id = plan, .version_number = info.version_number});
    kept = kept || text->content.find("typed, not saved") != std::string::npos;
  }
  EXPECT_TRUE(kept) << "the unsaved edits are a version";

  // Looked up again by id, so the checks hold even if the restore replaced the editor entry.
  const auto& restored = notebook().editors.at(plan);
  EXPECT_FALSE(restored.dirty);
  EXPECT_EQ(restored.highlights, nullptr);
  // The final newline of texts[1] ends the third line and adds no empty fourth.
  EXPECT_EQ(restored.textarea.lines(), (std::vector<std::string>{"# Plan", "one", "two"}));
  // The tab's version moved on with the restore.
  const auto& tabs = app->store.get_inner().value()->tabs;
  ASSERT_EQ(tabs.size(), 1u);
  EXPECT_EQ(tabs[0].note.version_number, backend().fetch_note_version_number({.note_id = plan}).value());
  // Nothing left for the next save to write back.
  app->save();
  EXPECT_EQ(test::read_file(file()), texts[1]);
}

}  // namespace
}  // namespace mw::tui::testing
