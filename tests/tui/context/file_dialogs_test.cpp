/*
 * Checks how the dialogs over the notebook, and the entry screen's menu, answer keys. A typical
 * test fills one dialog slot of a fresh `Context`, sends keys through `consume`, usually by way of
 * `press`, and compares the returned action written out as text. Many keys only return an action,
 * and nothing here carries it out: a dialog whose key answers with a close action is still in its
 * slot afterwards, and a test may go on using it. Where a later state is needed, such as the next
 * import step or a loaded diff, the test sets it by hand.
 */
#include <gtest/gtest.h>

#include "tests/tui/context/context_fixture.hpp"
#include "tui/context/dialog_keys.hpp"
#include "tui/theme/theme.hpp"

#include <string>
#include <vector>

namespace mw::tui {
namespace {

using namespace testing;  // the context tests' helpers

using testing::ch;
using testing::kind;

using testing::press;
using testing::shown;

// Letters are matched in their case only; modifiers are ignored.
TEST(QuitMenuAndConfirm, LowerCaseLettersOnly) {
  // `stays_open` tells whether any dialog is still drawn after the key, not whether it is the same
  // one.
  struct Case {
    Layer dialog;
    KeyInput key;
    std::string expected;
    bool stays_open;
  };
  // The `true` for 'Y' and 'N' on the confirmation comes from the alert that replaces it, since
  // the question itself is cancelled. The actions for 'q' and 'm' are the ones `open_layer` puts
  // into the quit menu.
  const std::vector<Case> cases{
      {Layer::QuitMenu, ch(U'Q'), "None", true},
      {Layer::QuitMenu, ch(U'q'), "Tui(Quit)", false},
      {Layer::QuitMenu, KeyInput::ctrl(U'q'), "Tui(Quit)", false},
      {Layer::QuitMenu, ch(U'm'), "Tui(ReturnToEntry)", false},
      {Layer::QuitMenu, esc(), "None", false},
      {Layer::QuitMenu, enter(), "None", true},
      // Any other key cancels the question, and an alert says so.
      {Layer::Confirm, ch(U'Y'), "None", true},
      {Layer::Confirm, ch(U'y'), "Tui(RemoveNote)", false},
      {Layer::Confirm, enter(), "Tui(RemoveNote)", false},
      {Layer::Confirm, ch(U'N'), "None", true},
      {Layer::Confirm, ch(U'n'), "None", false},
      {Layer::Confirm, esc(), "None", false},
  };
  for (const auto& test : cases) {
    Context c;
    testing::open_layer(c, test.dialog);
    EXPECT_EQ(shown(c.consume(test.key)), test.expected);
    EXPECT_EQ(!c.dialogs_to_draw().empty(), test.stays_open) << name(test.dialog);
  }
}

// An alert that comes while the editor is in insert mode (an autosave's)
// takes no key: they reach the editor, Esc among them; in normal mode the
// next key closes it.
TEST(AlertOverTyping, TakesNoKeyUntilInsertModeIsLeft) {
  Context c;
  c.screen = Screen::Notebook;
  c.notebook.mode = NotebookMode(NotebookModeKind::EditorInsert);
  c.alert_message = "Failed to save note";
  EXPECT_TRUE(c.alert_over_typing());
  // `route` also reports in `by` which layer took the key, which the action alone would not show.
  for (const KeyInput& key : {ch(U'S'), ch(U'L'), enter(), esc()}) {
    EXPECT_NE(c.route(key).by, Layer::Alert);
    EXPECT_TRUE(c.alert_message);
  }
  // The mode is set by hand, so what follows does not depend on what the Esc above did to the
  // editor.
  c.notebook.mode = NotebookMode::editor_normal(true);
  EXPECT_FALSE(c.alert_over_typing());
  EXPECT_EQ(c.route(ch(U'x')).by, Layer::Alert);
  EXPECT_FALSE(c.alert_message);
  // Over another dialog the alert takes its key as always.
  c.notebook.mode = NotebookMode(NotebookModeKind::EditorInsert);
  c.alert_message = "shown";
  // With a confirmation open, insert mode no longer holds the alert back. The 'y' has to go to the
  // alert on top, or it would answer the question beneath it.
  c.confirm = Confirmation{"sure?", Action::none()};
  EXPECT_EQ(c.route(ch(U'y')).by, Layer::Alert);
}

TEST(Prompt, OneLineSubmitsOnEnterAndKeepsItsTextForTheAction) {
  Context c;
  c.prompt = ContextPrompt::with_mask({}, TuiActionKind::RenameNote, "old", std::nullopt, false);
  // Puts the cursor after "old", so that '!' is appended to it.
  c.prompt->text_area().move_cursor(CursorMove::End);
  press(c, {{ch(U'!'), "None"}, {enter(), "Tui(RenameNote)"}});
  // Enter has to leave the prompt in its slot, because `take_prompt_input` reads the text from
  // there afterwards.
  ASSERT_TRUE(c.prompt);
  EXPECT_EQ(c.take_prompt_input(), "old!");
}

// A plain carriage return cannot carry a modifier, so Ctrl+Enter is given as an extended key
// report: in "\x1b[13;5u", 13 is Enter and 5 is one plus the Ctrl bit, 4.
TEST(Prompt, MultiLineBreaksOnEnterAndSubmitsOnCtrlEnter) {
  Context c;
  c.prompt = ContextPrompt::with_mask({}, TuiActionKind::AddNote, std::nullopt, std::nullopt, true);
  press(c, {{ch(U'a'), "None"},
            {key_from_bytes("\r"), "None"},
            {ch(U'b'), "None"},
            {key_from_bytes("\x1b[13;5u"), "Tui(AddNote)"}});
  EXPECT_EQ(c.take_prompt_input(), "a\nb");
}

TEST(Prompt, TakesTheColoursOfTheThemeItOpensIn) {
  theme::set_current_theme(theme::ThemeId::Sunrise);
  const auto prompt = ContextPrompt::with_mask({}, Action(), std::nullopt, std::nullopt, false);
  // Switching the theme after the prompt is built shows that the colours were fixed at
  // construction and are not looked up when read.
  theme::set_current_theme(theme::ThemeId::Dark);
  EXPECT_EQ(prompt.text_area().style().fg, theme::sunrise_palette[theme::Slot::fg_primary]);
  EXPECT_EQ(prompt.text_area().cursor_style().bg, theme::sunrise_palette[theme::Slot::accent]);
}

// Esc empties the slot at once and returns no action, so the text "x" is never submitted.
TEST(Prompt, EscClosesIt) {
  Context c;
  c.prompt = ContextPrompt::with_mask({}, TuiActionKind::AddNote, "x", std::nullopt, false);
  EXPECT_TRUE(c.consume(esc()).is_none());
  EXPECT_FALSE(c.prompt);
}

TEST(Prompt, AMaskedPromptKeepsNoHistory) {
  auto plain = ContextPrompt::with_mask({}, Action(), std::nullopt, std::nullopt, false);
  auto masked = ContextPrompt::with_mask({}, Action(), std::nullopt, U'*', false);
  for (auto* prompt : {&plain, &masked}) {
    // `handle_prompt` takes the whole optional, not just the prompt, because a key such as Esc can
    // empty it.
    std::optional<ContextPrompt> slot(std::move(*prompt));
    for (char32_t c : std::u32string_view(U"hunter2")) (void)handle_prompt(slot, KeyInput::ch(c));
    (void)slot->text_area().undo();
    if (slot->masked()) {
      EXPECT_EQ(slot->text(), "hunter2") << "nothing earlier to go back to";
      EXPECT_EQ(slot->text_area().mask_char(), U'*');
    } else {
      // A single undo takes back the whole run of typed letters, not just the last one.
      EXPECT_EQ(slot->text(), "");
    }
  }
}

// Ctrl+U in a one-line field clears back to its start, as a shell's line
// does; in a field of many lines it stays the editor's undo.
TEST(Prompt, CtrlUClearsAOneLineFieldToItsStart) {
  // `before` holds the keys that place the cursor after "offering" is typed, and `text` is what
  // must be left after Ctrl+U.
  struct Case {
    const char* name;
    bool multiline;
    std::vector<KeyInput> before;
    std::string text;
  };
  // In the middle case two Lefts put the cursor before "ng", so "offeri" is cleared and "ng"
  // stays. At the start there is nothing before the cursor to clear. With many lines the undo
  // removes the typed word as one step.
  const std::vector<Case> cases{
      {"at the end", false, {}, ""},
      {"in the middle", false, {kind(KeyKind::Left), kind(KeyKind::Left)}, "ng"},
      {"at the start", false, {kind(KeyKind::Home)}, "offering"},
      {"many lines: undo", true, {}, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    std::optional<ContextPrompt> slot(ContextPrompt::with_mask({}, Action(), std::nullopt, std::nullopt, test.multiline));
    for (const char32_t c : std::u32string_view(U"offering")) (void)handle_prompt(slot, KeyInput::ch(c));
    for (const KeyInput& key : test.before) (void)handle_prompt(slot, key);
    (void)handle_prompt(slot, KeyInput::ctrl(U'u'));
    EXPECT_EQ(slot->text(), test.text);
    for (const char32_t c : std::u32string_view(U"/new")) (void)handle_prompt(slot, KeyInput::ch(c));
    // The new text goes in front of what was left, so the middle case ends as "/newng".
    EXPECT_EQ(slot->text(), "/new" + test.text) << "typed where it cleared to";
  }
}

TEST(VersionHistory, Keys) {
  Context c;
  // The versions are listed newest first and no row is highlighted yet, so the first 'd' has
  // nothing to compare and the first 'j' lands on version 7. A diff names the next older version
  // and then the highlighted one, here 5 and 7.
  c.version_history = VersionHistoryContext{{}, "n1", {{7}, {5}, {2}}};
  press(c, {{ch(U'd'), "None"},
            {ch(U'j'), "None"},
            {ch(U'd'), "Tui(ShowVersionDiff) 'n1' 5 7"},
            {ch(U'p'), "Tui(PreviewVersion) 'n1' 7"},
            {enter(), "Tui(RestoreVersion) 'n1' 7"},
            {kind(KeyKind::Down), "None"},
            {kind(KeyKind::Down), "None"},
            {ch(U'd'), "None"},  // the last row has none older
            {ch(U'p'), "Tui(PreviewVersion) 'n1' 2"},
            {esc(), "Tui(CloseVersionHistory)"}});
  Context empty;
  empty.version_history.emplace();
  press(empty, {{ch(U'j'), "None"}, {enter(), "None"}, {esc(), "Tui(CloseVersionHistory)"}});
}

// A preview or a diff shown beside the list follows the highlight, which
// the arrows move while it is shown.
TEST(VersionHistory, WhatIsShownFollowsTheHighlight) {
  Context c;
  c.version_history = VersionHistoryContext{{}, "n1", {{7}, {5}, {2}}};
  c.version_history->list.select(0);
  // Stands in for a preview that has been loaded. With nothing shown, the same arrows only move
  // the highlight and answer None, as in the test above.
  c.version_history->preview_text = "text of 7";
  press(c, {{kind(KeyKind::Down), "Tui(PreviewVersion) 'n1' 5"}, {kind(KeyKind::Up), "Tui(PreviewVersion) 'n1' 7"}});
  // The preview is removed before the diff is set, so that the diff alone decides which action a
  // move returns.
  c.version_history->preview_text.reset();
  c.version_history->diff_text = "5 to 7";
  c.version_history->detail_scroll = 1;
  // The highlight is back on version 7. The first Down reaches 5 and asks for its diff against 2;
  // the second reaches 2, which has nothing older, so no action comes and the old diff is cleared.
  press(c, {{kind(KeyKind::Down), "Tui(ShowVersionDiff) 'n1' 2 5"}, {kind(KeyKind::Down), "None"}});
  EXPECT_FALSE(c.version_history->diff_text) << "the oldest version has no diff to show";
  EXPECT_EQ(c.version_history->detail_scroll, 0u) << "what is shown instead starts at its top";
}

// j and k scroll the diff or preview a line at a time, PageUp and PageDown
// ten, never above its first line nor past its last; the highlight stays.
TEST(VersionHistory, JAndKScrollTheTextShown) {
  Context c;
  c.version_history = VersionHistoryContext{{}, "n1", {{7}, {5}, {2}}};
  c.version_history->list.select(0);
  std::string diff;
  // Makes 25 lines, so the greatest scroll is 24, with the last line at the top; the final newline
  // does not count as another line.
  for (int i = 0; i < 25; ++i) diff += "+line " + std::to_string(i) + "\n";
  c.version_history->diff_text = diff;
  auto& at = c.version_history->detail_scroll;
  // The steps build on each other: each `scroll` is the position after that key and all those
  // before it. PageDown goes 1, 11, 21 and then stops at 24 instead of 31; PageUp goes 14, 4 and
  // then stops at 0.
  const struct {
    KeyInput key;
    std::size_t scroll;
  } steps[] = {{ch(U'k'), 0},  {ch(U'j'), 1}, {ch(U'j'), 2},   {ch(U'k'), 1},
               {kind(KeyKind::PageDown), 11}, {kind(KeyKind::PageDown), 21}, {kind(KeyKind::PageDown), 24},
               {ch(U'j'), 24}, {kind(KeyKind::PageUp), 14},  {kind(KeyKind::PageUp), 4}, {kind(KeyKind::PageUp), 0}};
  for (const auto& step : steps) {
    EXPECT_TRUE(c.consume(step.key).is_none());
    EXPECT_EQ(at, step.scroll);
  }
  EXPECT_EQ(c.version_history->list.selected, 0u);
}

TEST(AddMethod, MovesWrapForwardOverTheOfferedOptions) {
  Context two;
  two.add_method_dialog = AddMethodDialogContext{{"a.md", "b.md"}, std::nullopt, 0};
  // Two files get four options, without the mirror, so 'm' does nothing. 'k' and Up step forward
  // as well: three presses go from 0 to 3, and the Up below wraps to 0.
  press(two, {{ch(U'm'), "None"}, {ch(U'k'), "None"}, {ch(U'k'), "None"}, {ch(U'k'), "None"}});
  EXPECT_EQ(two.add_method_dialog->selected, 3);
  press(two, {{enter(), "Tui(AddFilesToProjectToml)"}, {kind(KeyKind::Up), "None"}});
  EXPECT_EQ(two.add_method_dialog->selected, 0) << "four options with two files";
  press(two, {{enter(), "Tui(AddFilesViaFrontmatter)"},
              {ch(U'h'), "Tui(AddFilesViaHtmlComment)"},
              {ch(U't'), "Tui(AddFilesToUserToml)"},
              {ch(U'p'), "Tui(AddFilesToProjectToml)"},
              {esc(), "Tui(CloseAddMethodDialog)"}});

  Context one;
  one.add_method_dialog = AddMethodDialogContext{{"a.md"}, std::nullopt, 0};
  press(one, {{ch(U'm'), "Tui(AddFilesViaMirror)"}});
  // One file adds the mirror as a fifth option at index 4. The 'm' before left the highlight at 0,
  // so four steps reach the mirror and a fifth wraps to the front matter option.
  for (int i = 0; i < 4; ++i) (void)one.consume(ch(U'j'));
  press(one, {{enter(), "Tui(AddFilesViaMirror)"}, {ch(U'j'), "None"}, {enter(), "Tui(AddFilesViaFrontmatter)"}});
}

TEST(Exclusion, BlanksAddNothingAndPatternsKeepTheirBlanks) {
  Context c;
  c.exclusion_dialog.emplace();
  // The first 'a' opens the input field. Enter on blanks alone closes it again without an action.
  press(c, {{ch(U'a'), "None"}, {ch(U' '), "None"}, {ch(U' '), "None"}, {ch(U' '), "None"}, {enter(), "None"}});
  EXPECT_FALSE(c.exclusion_dialog->editing);
  // Blanks only decide whether there is anything to add; the pattern itself is passed on
  // untrimmed.
  press(c, {{ch(U'a'), "None"},
            {ch(U' '), "None"},
            {ch(U'*'), "None"},
            {ch(U' '), "None"},
            {enter(), "Tui(AddExclusion) ' * '"}});
  EXPECT_TRUE(c.exclusion_dialog->input.empty());

  // The first 'a' opens the field and the second is typed: "b", Left, 'a' gives "ab" with the
  // cursor between the two letters, where 'x' then goes. A working Home would have given "xab".
  press(c, {{ch(U'a'), "None"},
            {ch(U'b'), "None"},
            {kind(KeyKind::Left), "None"},
            {ch(U'a'), "None"},
            {kind(KeyKind::Home), "None"},
            {ch(U'x'), "None"}});
  EXPECT_EQ(c.exclusion_dialog->input, "axb") << "Home does not move";
  // Esc while editing drops the text and leaves only the field; once outside it, Esc asks to close
  // the dialog, as the last step below shows.
  press(c, {{esc(), "None"}});
  EXPECT_FALSE(c.exclusion_dialog->editing);
  EXPECT_TRUE(c.exclusion_dialog->input.empty());
  // A removal asks, and only for a row that is there.
  press(c, {{ch(U'd'), "None"}, {kind(KeyKind::Delete), "None"}});
  c.exclusion_dialog->patterns = {"dist"};
  // Both removal keys can be tried in turn on this one row, since they only return the question
  // and the pattern stays in the list.
  c.exclusion_dialog->list.select(0);
  press(c, {{ch(U'd'), "Tui(ShowConfirm) 'Remove 'dist' from the list?' -> Tui(RemoveExclusion)"},
            {kind(KeyKind::Delete), "Tui(ShowConfirm) 'Remove 'dist' from the list?' -> Tui(RemoveExclusion)"},
            {esc(), "Tui(CloseExclusionDialog)"}});
}

TEST(ObsidianImport, StepByStep) {
  Context c;
  c.obsidian_import = ObsidianImportContext::make();
  // This reference points into the slot and is used to the end of the test, which works because
  // the closing keys return an action and leave the slot filled.
  auto& dialog = *c.obsidian_import;
  dialog.error = "not a vault";
  // With no path typed and an old error showing, Tab starts no scan; the error is gone once 'v'
  // has been typed.
  press(c, {{kind(KeyKind::Tab), "None"}, {ch(U'v'), "None"}});
  EXPECT_EQ(dialog.vault_path, "v");
  EXPECT_FALSE(dialog.error);
  // Home and End do move in this field, unlike in the exclusion input: '~' goes before the 'v' and
  // '/' after it.
  press(c, {{kind(KeyKind::Home), "None"}, {ch(U'~'), "None"}, {kind(KeyKind::End), "None"}, {ch(U'/'), "None"}});
  EXPECT_EQ(dialog.vault_path, "~v/");
  // "\x1b[Z" is what a terminal sends for Shift+Tab. There is no earlier step to go back to here,
  // so it scans the vault just as Tab does.
  press(c, {{key_from_bytes("\x1b[Z"), "Tui(ObsidianImportScanVault)"},
            {kind(KeyKind::Tab), "Tui(ObsidianImportScanVault)"},
            {enter(), "Tui(ObsidianImportNextStep)"}});

  // The step is set by hand, since the keys only return the actions that would change it.
  dialog.step = 1;
  press(c, {{ch(U' '), "Tui(ObsidianImportToggleSelectedFile)"},
            {ch(U'a'), "Tui(ObsidianImportToggleSelectAll)"},
            {enter(), "None"},
            {kind(KeyKind::Tab), "Tui(ObsidianImportNextStep)"},
            {key_from_bytes("\x1b[Z"), "Tui(ObsidianImportPreviousStep)"},
            {esc(), "Tui(CloseObsidianImport)"}});

  dialog.step = 2;
  press(c, {{ch(U'h'), "None"}});
  EXPECT_TRUE(dialog.html_comment_method);
  press(c, {{ch(U'i'), "None"}, {enter(), "Tui(ObsidianImportNextStep)"}});
  EXPECT_FALSE(dialog.html_comment_method);

  dialog.step = 3;
  // The options run from 0 to 2 and do not wrap: 'k' stays at 0, and the third 'j' stays at 2.
  press(c, {{ch(U'k'), "None"}, {ch(U'j'), "None"}, {ch(U'j'), "None"}, {ch(U'j'), "None"}});
  EXPECT_EQ(dialog.option, 2);
  press(c, {{ch(U' '), "Tui(ObsidianImportToggleCurrentOption)"}});

  dialog.step = 4;
  // This step answers None to all three keys, Esc included, so none of them leaves it.
  press(c, {{esc(), "None"}, {enter(), "None"}, {kind(KeyKind::Tab), "None"}});

  dialog.step = 5;
  // On this last step Shift+Tab no longer goes back; Enter and Esc both close the import.
  press(
      c,
      {{key_from_bytes("\x1b[Z"), "None"}, {enter(), "Tui(CloseObsidianImport)"}, {esc(), "Tui(CloseObsidianImport)"}});
  EXPECT_EQ(dialog.step, 5);
}

TEST(ObsidianImport, Toggles) {
  auto dialog = ObsidianImportContext::make();
  dialog.toggle_select_all();
  EXPECT_TRUE(dialog.selected_files.empty());
  dialog.files = std::vector<obsidian::ObsidianFile>(3);
  // Files are selected by their index in `files`. With only some of them selected, the toggle
  // selects all three; it clears the selection only when it is complete.
  dialog.selected_files = {0, 2};
  dialog.toggle_select_all();
  EXPECT_EQ(dialog.selected_files.size(), 3u);
  dialog.toggle_select_all();
  EXPECT_TRUE(dialog.selected_files.empty());

  dialog.toggle_selected_file();
  EXPECT_TRUE(dialog.selected_files.empty()) << "nothing selected";
  dialog.list.select(1);
  dialog.toggle_selected_file();
  EXPECT_EQ(dialog.selected_files.count(1), 1u);
  dialog.toggle_selected_file();
  EXPECT_TRUE(dialog.selected_files.empty());

  // Option 1 is `preserve_structure`, which `make` starts as true. An option outside the list,
  // such as 7, changes none of the three flags.
  dialog.option = 1;
  dialog.toggle_current_option();
  EXPECT_FALSE(dialog.preserve_structure);
  dialog.option = 7;
  dialog.toggle_current_option();
  EXPECT_TRUE(dialog.convert_wiki_links && !dialog.preserve_structure && !dialog.import_in_place);
}

TEST(OrphanedPaths, MovingBringsTheFocusBackToRemove) {
  Context c;
  c.orphaned_paths_dialog = OrphanedPathsDialogContext{{}, {{"/a", "/cfg/a.toml"}, {"/b", "/cfg/b.toml"}}, false};
  // The first Enter has no row to act on. After Tab the focus is on ignoring, so Enter closes the
  // dialog instead of removing a path. Each later 'j' moves the highlight and also returns the
  // focus to removal, which the final check confirms.
  press(c, {{enter(), "None"},
            {ch(U'j'), "None"},
            {kind(KeyKind::Tab), "None"},
            {enter(), "Tui(CloseOrphanedPathsDialog)"},
            {ch(U'l'), "None"},
            {ch(U'j'), "None"},
            {ch(U'l'), "None"},
            {ch(U'j'), "None"}});
  EXPECT_FALSE(c.orphaned_paths_dialog->ignore_focused);
  // The three 'j' presses went to 0, 1 and 2, one past the two rows, where Enter does nothing; 'k'
  // comes back to row 1, which is '/b'.
  press(c, {{enter(), "None"},  // beyond the last row
            {ch(U'k'), "None"},
            {enter(), "Tui(RemoveOrphanedPath) '/b' '/cfg/b.toml'"}});
  Context empty;
  empty.orphaned_paths_dialog.emplace();
  press(empty, {{ch(U'j'), "None"}, {esc(), "Tui(CloseOrphanedPathsDialog)"}});
}

TEST(ParseError, FocusTogglesBetweenRepairAndIgnore) {
  Context c;
  c.parse_error_dialog = ParseErrorDialogContext{.path = "/notes/bad.md", .message = {}, .ignore_focused = false};
  // Each of these movement keys flips the focus, whatever its direction. One 'j' goes from repair
  // to ignore, and 'k', 'l' and Tab make three more flips, which end on repair again.
  press(c, {{enter(), "Tui(RepairFrontmatter) '/notes/bad.md'"},
            {ch(U'j'), "None"},
            {enter(), "Tui(CloseParseErrorDialog)"},
            {ch(U'k'), "None"},
            {ch(U'l'), "None"},
            {kind(KeyKind::Tab), "None"},
            {enter(), "Tui(RepairFrontmatter) '/notes/bad.md'"},
            {esc(), "Tui(CloseParseErrorDialog)"}});
}

TEST(DuplicateId, OptionsCycleBothWays) {
  struct Case {
    std::vector<KeyInput> moves;
    std::string expected;
  };
  // There are three options: 0 and 1 return the same action with the two paths swapped, and 2 does
  // nothing. 'k' from 0 wraps to 2, a second 'k' gives 1, and three 'j' presses come back to 0.
  const std::vector<Case> cases{
      {{}, "Tui(RegenerateId) '/moved.md' '/owner.md'"},
      {{ch(U'k')}, "None"},
      {{ch(U'k'), ch(U'k')}, "Tui(RegenerateId) '/owner.md' '/moved.md'"},
      {{ch(U'j'), ch(U'j'), ch(U'j')}, "Tui(RegenerateId) '/moved.md' '/owner.md'"},
      {{kind(KeyKind::Down)}, "Tui(RegenerateId) '/owner.md' '/moved.md'"},
  };
  for (const auto& test : cases) {
    Context c;
    c.duplicate_id_dialog = DuplicateIdDialogContext{"/moved.md", "/owner.md", 0};
    for (const auto& key : test.moves) EXPECT_TRUE(c.consume(key).is_none());
    EXPECT_EQ(shown(c.consume(enter())), test.expected);
    // Enter empties the slot itself, even for the option without an action, so each case needs a
    // new context.
    EXPECT_FALSE(c.duplicate_id_dialog);
  }
}

TEST(Conflict, ResolutionsKeepTheDialogOpen) {
  Context c;
  c.conflict_dialog = ConflictDialogContext{"c9", {}, "Groceries"};
  // The dialog comes by itself, perhaps in the middle of a word: each way
  // out is asked once more.
  press(c, {{ch(U'l'), "Tui(ShowConfirm) 'Keep this device's text of 'Groceries'?' -> Tui(ResolveConflict) 'c9' 0"},
            {ch(U'r'), "Tui(ShowConfirm) 'Keep the other device's text of 'Groceries'?' -> Tui(ResolveConflict) 'c9' 1"},
            {ch(U'm'), "Tui(ShowConfirm) 'Merge both texts of 'Groceries'?' -> Tui(ResolveConflict) 'c9' 2"},
            {ch(U'L'), "None"}});
  // The keys only return a question that carries the resolution, numbered 0 to 2, so the conflict
  // is still there if the user declines.
  EXPECT_TRUE(c.conflict_dialog);
  press(c, {{esc(), "None"}});
  EXPECT_FALSE(c.conflict_dialog);
}

TEST(Devices, ThisDeviceCannotBeRemoved) {
  Context c;
  // The last value is this device's own id. It matches the second row, so 'd' is refused there and
  // allowed on "Laptop".
  c.devices_dialog = DevicesDialogContext{{}, {{"other", "Laptop"}, {"mine", "Desk"}}, "mine"};
  // Another device goes only once the user confirms.
  press(c, {{ch(U'd'), "None"},
            {ch(U'j'), "None"},
            {ch(U'd'), "Tui(ShowConfirm) 'Remove device 'Laptop'?' -> Tui(RemoveDevice) 'other'"},
            {ch(U'j'), "None"},
            {ch(U'd'), "None"},
            {esc(), "Tui(CloseDevicesDialog)"}});
  // The dialog is still in its slot with "Desk" highlighted. Without a known own id no row can be
  // recognised as this device, so the removal is offered.
  c.devices_dialog->this_device_id.reset();
  press(c, {{ch(U'd'), "Tui(ShowConfirm) 'Remove device 'Desk'?' -> Tui(RemoveDevice) 'mine'"}});
  Context empty;
  empty.devices_dialog.emplace();
  press(empty, {{ch(U'j'), "None"}});
  EXPECT_FALSE(empty.devices_dialog->list.selected);
}

TEST(Mirrors, RemovalAsksWithTheShortenedPath) {
  const std::string target = "/home/someone/projects/a-very-long-directory-name/notes/x.md";
  // The expected text below depends on this length: dropping the first 23 of 60 characters leaves
  // 37, and with the three dots the shown path is 40 long. The action itself carries the mirror's
  // id.
  ASSERT_EQ(target.size(), 60u);
  Context c;
  c.mirrors_dialog = MirrorsDialogContext{{}, {{"m1", target}}};
  press(c, {{ch(U'd'), "None"},
            {ch(U'j'), "None"},
            {ch(U'd'), "Tui(ShowConfirm) 'Remove mirror to '..." + target.substr(23) + "'?' -> Tui(RemoveMirror) 'm1'"},
            {ch(U'e'), "Tui(ToggleMirror) 'm1'"},
            {ch(U's'), "Tui(SyncMirror) 'm1'"},
            {ch(U'S'), "Tui(SyncAllMirrors)"},
            {ch(U'c'), "Tui(StartCreateMirrorFromSettings)"},
            {esc(), "Tui(CloseMirrorsDialog)"}});
  Context empty;
  empty.mirrors_dialog.emplace();
  // With no mirrors there is nothing to sync, but creating one must still work.
  press(empty, {{ch(U'S'), "None"}, {ch(U'c'), "Tui(StartCreateMirrorFromSettings)"}});
}

TEST(EntryScreen, EnterChoosesByLabelAndUnusedKeysGoToTheStore) {
  struct Case {
    std::vector<KeyInput> moves;
    std::string expected;
  };
  // Without a highlight Enter opens the files. 'j' starts at 0 and can go past the last entry:
  // five presses reach 4, which quits, and a sixth reaches 5, where Enter finds no entry and does
  // nothing.
  const std::vector<Case> cases{
      {{}, "Tui(OpenFiles)"},
      {{ch(U'j'), ch(U'j')}, "Tui(OpenSettings)"},  // none, 0, then 1
      {{ch(U'j'), ch(U'j'), ch(U'j')}, "Tui(OpenSettingsMirrors)"},
      {{ch(U'j'), ch(U'j'), ch(U'j'), ch(U'j')}, "Tui(OpenSettingsPing)"},
      {{ch(U'j'), ch(U'j'), ch(U'j'), ch(U'j'), ch(U'j')}, "Tui(Quit)"},
      {{ch(U'j'), ch(U'j'), ch(U'j'), ch(U'j'), ch(U'j'), ch(U'j')}, "None"},
      {{ch(U'k')}, "None"},  // the largest index, beyond the menu
  };
  for (const auto& test : cases) {
    Context c;
    for (const auto& key : test.moves) EXPECT_TRUE(c.consume(key).is_none());
    EXPECT_EQ(shown(c.consume(enter())), test.expected);
  }
  // A key the screen has no use for answers PassThrough rather than None, so the caller can tell
  // an unused key from one that was handled without an action.
  Context c;
  press(c, {{esc(), "PassThrough"},
            {ch(U'x'), "PassThrough"},
            {ch(U'?'), "Tui(ShowHelp)"},
            {ch(U'h'), "Tui(ShowHelp)"},
            {ch(U'c'), "Tui(OpenSettings)"},
            {ch(U's'), "Tui(OpenSettings)"},
            {ch(U'f'), "Tui(OpenFiles)"},
            {ch(U'm'), "Tui(OpenSettingsMirrors)"},
            {ch(U'p'), "Tui(OpenSettingsPing)"},
            {ch(U'q'), "Tui(Quit)"},
            {ch(U't'), "Tui(OpenThemeDialog)"}});
}

}  // namespace
}  // namespace mw::tui
