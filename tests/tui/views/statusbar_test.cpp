/*
 * Checks the one-row status bar: the mode text at its left and the segments after it. mode_text is
 * tested by itself with hand-built notebook states, for its wording and for selections that don't
 * fit the mode. The fixture then draws whole rows of 100 columns from a Context that each test
 * changes, and compares the trimmed text. The last test draws directly and compares goldens, with
 * many segments shown at once.
 */
#include "tui/views/statusbar.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/tui/support/golden.hpp"
#include "tui/util/text.hpp"

namespace mw::tui::views::statusbar {
namespace {

using namespace std::chrono_literals;
using store::InnerState;
using store::NormalModeState;
using store::NoteTreeState;

Note note_named(std::string name) {
  Note n;
  n.name = std::move(name);
  return n;
}
Directory directory_named(std::string name) {
  Directory d;
  d.name = std::move(name);
  return d;
}

// Sets just the selection and the inner state. Nothing ties the two together, which lets
// MissingSelections pair a mode with the wrong kind of item.
store::NotebookState notebook(store::SelectedItem selected, InnerState inner) {
  store::NotebookState s;
  s.selected = std::move(selected);
  s.inner = inner;
  return s;
}

InnerState tree(NoteTreeState::Mode mode, std::uint64_t count = 0) {
  return InnerState::NoteTree{{.mode = mode, .count = count}};
}
// The first count was typed before the operator and the second after it: 3 and 2 with a yank stand
// for "3y2".
InnerState normal(NormalModeState::Mode mode, std::uint64_t c1 = 0, std::uint64_t c2 = 0) {
  return InnerState::EditingNormalMode{{.mode = mode, .count = c1, .second_count = c2}};
}

// An empty selected means that nothing is selected, which the move and reorder modes have their
// own words for.
struct ModeCase {
  std::string_view label;
  store::SelectedItem selected;
  InnerState inner;
  std::string_view text;
};

TEST(StatusBarModeText, EveryMode) {
  using T = NoteTreeState::Mode;
  using N = NormalModeState::Mode;
  const Note a = note_named("a.md");
  const Directory docs = directory_named("docs");
  // Counts of 0 and 1 are left out beside an operator, since they change nothing: 3 and 1 read
  // "3y", not "3y1". While a number is still being typed it is shown as it stands, so there a 1
  // does appear. The "inside" forms have no quotes round their keys.
  const ModeCase cases[] = {
      {"note selected", a, tree(T::NoteSelected), "Note 'a.md' selected"},
      {"note actions", a, tree(T::NoteMoreActions), "Note actions dialog"},
      {"directory selected", docs, tree(T::DirectorySelected), "Directory 'docs' selected"},
      {"directory actions", docs, tree(T::DirectoryMoreActions), "Directory actions dialog"},
      {"tree numbering", docs, tree(T::Numbering, 7), "Steps: '7' selected"},
      {"tree gateway", docs, tree(T::GatewayMode), "Gateway mode"},
      {"move note", a, tree(T::MoveMode), "Note move mode: 'a.md'"},
      {"move directory", docs, tree(T::MoveMode), "Directory move mode: 'docs'"},
      {"move nothing", {}, tree(T::MoveMode), "Move mode"},
      {"reorder note", a, tree(T::ReorderMode), "Note reorder mode: 'a.md'"},
      {"reorder directory", docs, tree(T::ReorderMode), "Directory reorder mode: 'docs'"},
      {"reorder nothing", {}, tree(T::ReorderMode), "Reorder mode"},
      {"idle", a, normal(N::Idle), "Note 'a.md' normal mode"},
      {"count of 1 is written while typed", a, normal(N::Numbering, 1), "Note 'a.md' normal mode, steps: '1'"},
      {"editor gateway", a, normal(N::Gateway), "Note 'a.md' normal mode - gateway"},
      {"y alone", a, normal(N::Yank, 0), "Note 'a.md' normal mode - yank 'y'"},
      {"count of 1 unwritten", a, normal(N::Yank, 1), "Note 'a.md' normal mode - yank 'y'"},
      {"3 y 2", a, normal(N::Yank2, 3, 2), "Note 'a.md' normal mode - yank '3y2'"},
      {"3 y 1", a, normal(N::Yank2, 3, 1), "Note 'a.md' normal mode - yank '3y'"},
      {"delete", a, normal(N::Delete, 4), "Note 'a.md' normal mode - delete '4d'"},
      {"delete 2", a, normal(N::Delete2, 0, 5), "Note 'a.md' normal mode - delete 'd5'"},
      {"delete inside unclosed", a, normal(N::DeleteInside, 2), "Note 'a.md' normal mode - delete inside 2di"},
      {"change", a, normal(N::Change), "Note 'a.md' normal mode - change 'c'"},
      {"change 2", a, normal(N::Change2, 2, 3), "Note 'a.md' normal mode - change '2c3'"},
      {"change inside unclosed", a, normal(N::ChangeInside), "Note 'a.md' normal mode - change inside ci"},
      {"insert", a, InnerState::EditingInsertMode{}, "Note 'a.md' insert mode"},
  };
  for (const ModeCase& c : cases) {
    const store::NotebookState s = notebook(c.selected, c.inner);
    const Result<std::string> text = mode_text(&s);
    // Stops the test on an error, so the value below is read only when there is one.
    ASSERT_TRUE(text) << c.label;
    EXPECT_EQ(*text, c.text) << c.label;
  }
  // A null state stands for no notebook at all and gives the tagline instead of an error.
  EXPECT_EQ(*mode_text(nullptr), kTagline);
  // TaglineIsCut relies on the tagline being longer than the 75 columns left to it.
  EXPECT_EQ(tui::text::char_count(kTagline), 80U);
}

TEST(StatusBarModeText, MissingSelections) {
  const Directory docs = directory_named("docs");
  // The editor works on a note, so a selected directory counts as a missing note. The tree modes
  // below are as strict in both directions.
  const store::NotebookState editor = notebook(docs, normal(NormalModeState::Idle));
  EXPECT_EQ(mode_text(&editor).error().display(), "invalid state: selected note not found");
  const store::NotebookState tree_note = notebook(docs, tree(NoteTreeState::NoteSelected));
  EXPECT_EQ(mode_text(&tree_note).error().display(), "invalid state: selected note not found");
  const store::NotebookState tree_dir = notebook(note_named("a.md"), tree(NoteTreeState::DirectorySelected));
  EXPECT_EQ(mode_text(&tree_dir).error().display(), "invalid state: selected directory not found");
}

class StatusBar : public ::testing::Test {
 protected:
  StatusBar() : buffer_(Buffer::empty({0, 0, 100, 1})), frame_(buffer_) {}

  // Blanks the buffer first, so a shorter row can't show the rest of the one before, then draws
  // with the fixture's context as it is at that moment. One test can therefore change a field and
  // draw again.
  std::string draw_row(const store::NotebookState* s = nullptr, std::uint8_t connection = 0) {
    buffer_.reset();
    statusbar::draw(frame_, buffer_.area(), s, context, connection, scene.clock().wall_now());
    std::string row = tui::testing::text_layer(frame_);
    // The character that closes the row goes first, or the blanks before it would not be trimmed.
    // Because of the trimming, a segment's last blank can only be checked where another segment
    // follows.
    row.pop_back();
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
  }
  // The row's end, after the mode text.
  std::string right(const store::NotebookState* s = nullptr) {
    const std::string row = draw_row(s);
    const std::size_t cut = row.rfind("  ");
    return cut == std::string::npos ? row : row.substr(cut + 2);
  }

  tui::testing::GoldenScene scene;
  Context context;
  // The buffer must be declared before the frame: members are built in the order of their
  // declaration, and the frame draws into this buffer.
  Buffer buffer_;
  Frame frame_;
};

TEST_F(StatusBar, TaglineIsCut) {
  context.screen = Screen::Discovery;  // no "[^a]"
  const std::string row = draw_row();
  // 100 columns less " Log in " and " [?] Show keymap ".
  EXPECT_EQ(row, " " + std::string(kTagline.substr(0, 74)) + " Log in  [?] Show keymap");
}

TEST_F(StatusBar, SavedIsNewsForUnderTwoSeconds) {
  context.screen = Screen::Discovery;
  const auto now = scene.clock().wall_now();
  context.last_saved_at = now - 1900ms;
  // Each segment brings its own blank on both sides, hence the two between "Saved!" and "Log in".
  EXPECT_NE(draw_row().find(" Saved!  Log in "), std::string::npos);
  // Exactly two seconds is already too old; the limit itself is not included.
  context.last_saved_at = now - 2s;
  EXPECT_EQ(draw_row().find("Saved!"), std::string::npos);
  // A save time in the future, as after the clock was set back, still counts as new.
  context.last_saved_at = now + 1h;
  EXPECT_NE(draw_row().find(" Saved! "), std::string::npos);
}

TEST_F(StatusBar, AccountByEmailLength) {
  context.screen = Screen::Discovery;
  // Fifteen characters, the most that are shown whole.
  context.auth_state.user = SignedInUser{.id = "u", .email = "abcde@fghij.klm"};
  EXPECT_NE(draw_row().find(" abcde@fghij.klm  [?]"), std::string::npos);
  // Longer: shortened, still the address.
  context.auth_state.user->email = "abcde@fghij.klmn";
  // Sixteen characters keep their first 14, and the ellipsis makes 15 again, so the segment never
  // outgrows the longest whole address.
  EXPECT_NE(draw_row().find(" abcde@fghij.kl\u2026  [?]"), std::string::npos) << draw_row();
}

TEST_F(StatusBar, AccountHintOnlyWhereTheShortcutWorks) {
  context.screen = Screen::Entry;
  EXPECT_NE(draw_row().find("[^a] Log in "), std::string::npos);
  // An open alert is enough to hide the hint, even on a screen that otherwise shows it.
  context.alert_message = "x";
  EXPECT_EQ(draw_row().find("[^a]"), std::string::npos);
  // The alert is cleared before the mode is changed, so that the move mode alone must account for
  // the hint's absence below.
  context.alert_message.reset();
  context.screen = Screen::Notebook;
  context.notebook.mode = NotebookModeKind::MoveMode;
  EXPECT_EQ(draw_row().find("[^a]"), std::string::npos);
}

TEST_F(StatusBar, PingsKeepTheirLastBlank) {
  context.screen = Screen::Notebook;
  context.pending_pings = {{"a"}, {"b"}};
  // Without the shortcut (no ping setting): no "[p] ". The bell takes two
  // columns, and the segment still ends in its blank.
  EXPECT_NE(draw_row().find(" 🔔 Pings (2) [^a] Log in "), std::string::npos);
  // The shortcut shows once pings are enabled and a user is signed in. The two are set together
  // here, so this doesn't tell what either does alone.
  context.ping_enabled = true;
  context.auth_state.user = SignedInUser{.id = "u", .email = "me@x.io"};
  EXPECT_NE(draw_row().find(" 🔔 [p] Pings (2) [^a] me@x.io "), std::string::npos);
}

TEST_F(StatusBar, UnlockedKeepsItsLastBlank) {
  context.screen = Screen::Discovery;
  // The key is random, which does no harm: the bar shows that a key is held and nothing of its
  // value.
  context.encryption_key = encryption::EncryptionKey::generate();
  EXPECT_NE(draw_row().find("🔓  Log in "), std::string::npos);
}

TEST_F(StatusBar, KeymapHintNamesCtrlHInInsert) {
  context.screen = Screen::Notebook;
  // In insert mode a "?" is text to be typed, so the hint has to name another key.
  context.notebook.mode = NotebookModeKind::EditorInsert;
  EXPECT_TRUE(draw_row().ends_with(" [Ctrl+h] Show keymap"));
  context.notebook.mode = NotebookModeKind::EditorNormal;
  EXPECT_TRUE(draw_row().ends_with(" [?] Show keymap"));
}

TEST_F(StatusBar, AModeTextThatCannotBeMadeShowsWhyInItsPlace) {
  const store::NotebookState s = notebook(directory_named("d"), normal(NormalModeState::Idle));
  std::ostringstream captured;
  // Catches what is written to the error stream while drawing, as such a line would land on the
  // terminal under the drawn screen. The old buffer must be put back before captured is destroyed,
  // or the stream would keep a dangling pointer; that is why the checks come after it.
  std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
  const std::string row = draw_row(&s);
  std::cerr.rdbuf(old);
  EXPECT_EQ(captured.str(), "") << "nothing under the screen";
  // The error takes the place of the mode text behind the usual leading blank, and the draw itself
  // carries on.
  EXPECT_TRUE(row.starts_with(" invalid state: selected note not found")) << row;
}

TEST_F(StatusBar, EverySegment) {
  context.screen = Screen::Entry;
  context.last_saved_at = scene.clock().wall_now();
  // Filter, key, links, pings and account are set together so that they compete with the mode text
  // for the same 100 columns.
  context.notebook.tree_filter = TreeFilter{.kind = TreeFilter::Kind::Workspace, .name = "a workspace name"};
  context.encryption_key = encryption::EncryptionKey::generate();
  context.cloud_status = LinkStatus::InProgress;
  context.github_status = LinkStatus::Failed;
  context.pending_pings = {{"a"}};
  context.auth_state.user = SignedInUser{.id = "u", .email = "me@x.io"};
  const store::NotebookState s = notebook(note_named("a.md"), normal(NormalModeState::Yank2, 3, 2));
  // Drawn without draw_row, because the golden needs the frame and not the trimmed text; the
  // buffer must then be blanked by hand before each draw.
  buffer_.reset();
  statusbar::draw(frame_, buffer_.area(), &s, context, 3, scene.clock().wall_now());
  tui::testing::expect_golden(frame_, "statusbar_every_segment");
  // The second golden changes the cloud link, the kind of filter and the connection number passed
  // to draw; the rest of the context is carried over.
  context.cloud_status = LinkStatus::Done;
  context.notebook.tree_filter->kind = TreeFilter::Kind::Tag;
  buffer_.reset();
  statusbar::draw(frame_, buffer_.area(), &s, context, 1, scene.clock().wall_now());
  tui::testing::expect_golden(frame_, "statusbar_tag_filter_done");
}

}  // namespace
}  // namespace mw::tui::views::statusbar
