/*
 * Drives the settings screen one key at a time through Context::consume and checks both the action
 * that comes back and the selection left behind. Tests start from settings_at, which writes the
 * state directly instead of walking there by keys, and then loop over a case table or hand press a
 * run of keys, each paired with the text of its expected action. Keys that move about return no
 * action and change only c.settings. Keys that activate or adjust a row return an action that
 * nothing here carries out, so the context stays on the settings screen afterwards.
 */
#include <gtest/gtest.h>

#include "tests/tui/context/context_fixture.hpp"

#include <string>
#include <vector>

namespace mw::tui {
namespace {

using namespace testing;  // the context tests' helpers

// The settings screen open on `section` with its items focused on `item`.
Context settings_at(std::uint8_t section, std::optional<std::size_t> item, bool signed_in = false) {
  Context c;
  c.screen = Screen::Settings;
  c.settings.signed_in = signed_in;
  // The section is held twice, as a number and as the list's cursor, and the two have to agree for
  // a normal starting state. SectionsWrapAndFocusMoves clears only the cursor to test the case
  // where they differ.
  c.settings.section = section;
  c.settings.section_list.select(section);
  c.settings.items_focused = true;
  c.settings.item_list.select(item);
  return c;
}

// Section 1 has rows 0 to 22, so k on 0 goes to 22 and j on 22 goes to 0. With nothing selected
// the keys act as if row 0 were, which is why j gives 1 and not 0.
TEST(Settings, ItemsWrapBothWays) {
  struct Case {
    std::optional<std::size_t> from;
    KeyInput key;
    std::size_t to;
  };
  const std::vector<Case> cases{
      {0, ch(U'k'), 22},           {22, ch(U'j'), 0},         {std::nullopt, ch(U'j'), 1}, {std::nullopt, ch(U'k'), 22},
      {5, kind(KeyKind::Down), 6}, {5, kind(KeyKind::Up), 4}, {5, ch(U'G'), 22},
  };
  for (const auto& test : cases) {
    auto c = settings_at(1, test.from);
    EXPECT_TRUE(c.consume(test.key).is_none());
    EXPECT_EQ(c.settings.item_list.selected, test.to);
  }
  // Signed out, section 0 has a single row. The step from no selection that gave row 1 above has
  // to stay on row 0 here.
  auto account = settings_at(0, std::nullopt);
  (void)account.consume(ch(U'j'));
  EXPECT_EQ(account.settings.item_list.selected, 0u) << "one row: no row 1 to go to";
}

TEST(Settings, GgJumpsToTheTopAndAnyOtherKeyDropsTheG) {
  auto c = settings_at(1, 10);
  // The j both moves, 10 to 11, and uses up the waiting g. The next pair therefore starts afresh
  // and needs both of its own letters.
  press(c, {{ch(U'g'), "None"}, {ch(U'j'), "None"}});
  EXPECT_EQ(c.settings.item_list.selected, 11u);
  press(c, {{ch(U'g'), "None"}, {ch(U'g'), "None"}});
  EXPECT_EQ(c.settings.item_list.selected, 0u);
  // j moves from 0 to 1, x drops the first g, and the last g is only half a command, so row 1
  // stays.
  press(c, {{ch(U'j'), "None"}, {ch(U'g'), "None"}, {ch(U'x'), "None"}, {ch(U'g'), "None"}});
  EXPECT_EQ(c.settings.item_list.selected, 1u) << "a lone g after another key";

  // From here the same keys act on the sections: G goes to the last one, 7, and gg back to 0.
  c.settings.items_focused = false;
  press(c, {{ch(U'G'), "None"}});
  EXPECT_EQ(c.settings.section, 7);
  press(c, {{ch(U'g'), "None"}, {ch(U'g'), "None"}});
  EXPECT_EQ(c.settings.section, 0);
  // The item row was 1 before the focus moved, so 0 shows that the section jumps also put the item
  // selection back at the top.
  EXPECT_EQ(c.settings.item_list.selected, 0u);
}

TEST(Settings, SectionsWrapAndFocusMoves) {
  auto c = settings_at(0, std::nullopt);
  c.settings.items_focused = false;
  c.settings.section_list.select(std::nullopt);
  press(c, {{ch(U'j'), "None"}});
  EXPECT_EQ(c.settings.section, 1) << "no selection: section 1";
  // Two steps up from section 1 pass through 0 and wrap to 7, the last of eight sections.
  press(c, {{ch(U'k'), "None"}, {ch(U'k'), "None"}});
  EXPECT_EQ(c.settings.section, 7);
  press(c, {{ch(U'j'), "None"}, {ch(U'h'), "None"}});
  EXPECT_EQ(c.settings.section, 0);
  EXPECT_FALSE(c.settings.items_focused);
  // With the sections focused, + adjusts nothing. Enter returns no action either, but moves the
  // focus to the items with row 0 selected.
  press(c, {{ch(U'+'), "None"}, {enter(), "None"}});
  EXPECT_TRUE(c.settings.items_focused);
  EXPECT_EQ(c.settings.item_list.selected, 0u);
  // The first Esc only hands the focus back to the sections, and the second asks to close. The
  // closing action is returned and not carried out, so ? and q can still be tried on the same
  // context.
  press(c,
        {{esc(), "None"},
         {esc(), "Tui(CloseSettings)"},
         {ch(U'?'), "Tui(ShowHelp)"},
         {ch(U'q'), "Tui(CloseSettings)"}});
}

TEST(Settings, PlusAndMinusOnlyOnTheirRows) {
  struct Case {
    std::size_t item;
    KeyInput key;
    std::string expected;
  };
  // Only rows 1 and 13 of section 1 adjust, and = and _ count as + and - on row 1. Enter does
  // nothing on either row, so these values change by the adjusting keys alone.
  const std::vector<Case> cases{
      {1, ch(U'+'), "Tui(IncreaseAutosaveDuration)"},
      {1, ch(U'='), "Tui(IncreaseAutosaveDuration)"},
      {1, ch(U'-'), "Tui(DecreaseAutosaveDuration)"},
      {1, ch(U'_'), "Tui(DecreaseAutosaveDuration)"},
      {13, ch(U'+'), "Tui(IncreaseTerminalSize)"},
      {13, ch(U'-'), "Tui(DecreaseTerminalSize)"},
      {12, ch(U'+'), "None"},
      {0, ch(U'-'), "None"},
      {1, enter(), "None"},
      {13, enter(), "None"},
  };
  for (const auto& test : cases) {
    auto c = settings_at(1, test.item);
    EXPECT_EQ(shown(c.consume(test.key)), test.expected) << test.item;
  }
  // Row 1 again but in section 2, so the binding must look at the section as well as the row
  // number.
  auto other = settings_at(2, 1);
  EXPECT_TRUE(other.consume(ch(U'+')).is_none());
}

TEST(Settings, ActivatingRows) {
  struct Case {
    std::uint8_t section;
    std::size_t item;
    bool signed_in;
    bool key_file;
    bool unlocked;
    std::string expected;
  };
  // The same row can answer differently as the state changes. Row 2 of section 3 does nothing
  // without a key file, gives action 1 with a locked one, and action 6 once unlocked, while row 1
  // gives 3 throughout. Signing in also makes some lists longer: section 5 ends at row 3 when
  // signed out, but row 9 is valid when signed in.
  const std::vector<Case> cases{
      {0, 3, true, false, false, "Tui(AccountSettingsSelect) 3"},
      {1, 0, false, false, false, "Tui(ToggleAutosave)"},
      {1, 5, false, false, false, "Tui(OpenDiscovery)"},
      {1, 7, false, false, false, "Tui(OpenExclusionDialog) 1"},
      {1, 14, false, false, false, "None"},
      {1, 14, true, false, false, "Tui(TogglePingEnabled)"},
      {1, 15, true, false, false, "Tui(SendTestPing)"},
      {1, 22, false, false, false, "None"},
      {2, 0, false, false, false, "Tui(SettingsOpenTheme)"},
      // Setting up a key and unlocking it need no account.
      {3, 1, false, false, false, "Tui(EncryptionAction) 3"},
      {3, 2, false, false, false, "None"},
      {3, 2, false, true, false, "Tui(EncryptionAction) 1"},
      {3, 1, true, true, true, "Tui(EncryptionAction) 3"},
      {3, 2, true, true, true, "Tui(EncryptionAction) 6"},
      {3, 2, true, true, false, "Tui(EncryptionAction) 1"},
      {4, 2, false, false, false, "Tui(StartCreateMirrorFromSettings)"},
      {5, 3, false, false, false, "Tui(ShowAuthDialog)"},
      {5, 1, false, false, false, "Tui(OpenConflictsDialog)"},
      {5, 9, true, false, false, "Tui(GithubConnectDisconnect)"},
      {5, 7, true, false, false, "None"},
      {6, 0, false, false, false, "None"},
      {6, 1, false, false, false, "Tui(ShowAuthDialog)"},
      {6, 1, true, false, false, "Tui(ViewInvitations)"},
      {7, 0, false, false, false, "None"},
      {7, 6, false, false, false, "Tui(OpenTerms)"},
  };
  for (const auto& test : cases) {
    auto c = settings_at(test.section, test.item, test.signed_in);
    // settings_at leaves these two flags alone, so they have to be set before the key is consumed.
    c.settings.key_file_exists = test.key_file;
    c.settings.vault_unlocked = test.unlocked;
    EXPECT_EQ(shown(c.consume(enter())), test.expected) << int(test.section) << "/" << test.item;
  }
  // l activates a row as Enter does. Signed out, row 15 leads to the sign-in dialog and leaves a
  // status message with the reason, whereas row 14 in the table does nothing.
  auto c = settings_at(1, 15);
  EXPECT_EQ(shown(c.consume(ch(U'l'))), "Tui(ShowAuthDialog)");
  ASSERT_TRUE(c.status_message);
  EXPECT_EQ(c.status_message->first, "Sign in to use Ping");
  auto none = settings_at(1, std::nullopt);
  EXPECT_TRUE(none.consume(enter()).is_none());
}

TEST(Settings, ClampingAfterSigningOut) {
  auto c = settings_at(5, 7, true);
  // Clearing the flag shortens section 5 to rows 0 to 3 but leaves the selection on 7. Only the
  // clamp brings it back, to the last row, 3.
  c.settings.signed_in = false;
  c.settings.clamp_item_selection();
  EXPECT_EQ(c.settings.item_list.selected, 3u);
  c.settings.item_list.select(std::nullopt);
  c.settings.clamp_item_selection();
  EXPECT_EQ(c.settings.item_list.selected, 0u);
  // Row 9 is past the end of the signed-out list, yet the clamp leaves it alone while the items
  // lack the focus.
  c.settings.items_focused = false;
  c.settings.item_list.select(9);
  c.settings.clamp_item_selection();
  EXPECT_EQ(c.settings.item_list.selected, 9u) << "the sections have the focus";
}

}  // namespace
}  // namespace mw::tui
