/*
 * Pins how a hotkey written as text becomes numbers, by comparing the lookups with values written
 * out by hand. A key name goes through key_name_to_code to a key code and from there through
 * x11_keysym_for to an X11 keysym; modifier names become bits through modifier_mask, and
 * x11_modifier_mask turns such bits into X11's. The conflict check compares the names themselves,
 * so it is stricter about spelling than those lookups. The tests share no state and may run in any
 * order.
 */
#include "core/dictation/keys.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace mw::dictation {
namespace {

using Code = std::optional<std::uint16_t>;

TEST(DictationKeyNamesTest, NamesGiveTheirCodes) {
  struct Case {
    std::string_view name;
    // Optional, because zero is a real code: "a" gives 0, while an unknown name gives nullopt.
    Code code;
  };
  // Letter case is ignored but blanks are not trimmed. Codes follow no arithmetic rule: keypad7 is
  // 89 and keypad8 is 91, since 90 between them is F20, so a code can't be worked out from the
  // digit in the name.
  const Case cases[] = {
      {"space", 49},
      {"Space", 49},
      {"SPACE", 49},
      {" space", std::nullopt},
      {"space ", std::nullopt},
      {"", std::nullopt},
      {"a", 0},
      {"Z", 6},
      {"0", 29},
      {"9", 25},
      {"f1", 122},
      {"F20", 90},
      {"f21", std::nullopt},
      {"\u00a7", 10},
      {"section", 10},
      {"keypad7", 89},
      {"keypad8", 91},
      {"numpad9", 92},
      {"keypad.", 65},
      {"Numpad=", 81},
      {"enter", 76},
      {"return", 36},
      {"delete", 51},
      {"forwarddelete", 117},
      {"esc", 53},
      {"Escape", 53},
      {"`", 50},
      {"grave", 50},
      {"\\", 42},
      {"fn", 63},
      {"capslock", 57},
      // Modifier keys are no key names.
      {"command", std::nullopt},
      {"Command", std::nullopt},
      {"cmd", std::nullopt},
      {"shift", std::nullopt},
      {"option", std::nullopt},
      // Full Unicode lower-casing: the Kelvin sign lowers to "k".
      {"\u212a", 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(key_name_to_code(c.name), c.code);
  }
}

TEST(DictationKeyNamesTest, TableHasEachLowerCaseNameOnceAndEveryNameLooksUpItsOwnCode) {
  std::set<std::string_view> names;
  for (const KeyName& entry : key_names()) {
    SCOPED_TRACE(std::string(entry.name));
    // insert reports false in `second` when the name was already in the set, so a duplicate row
    // fails here with its name in the trace.
    EXPECT_TRUE(names.insert(entry.name).second) << "listed twice";
    EXPECT_EQ(key_name_to_code(entry.name), Code(entry.code));
  }
  EXPECT_EQ(names.size(), 156u);
}

TEST(DictationModifierMaskTest, NamesGiveTheirBits) {
  struct Case {
    std::vector<std::string> names;
    std::uint64_t mask;
  };
  // Each known name sets one bit, so repeats change nothing, and an unknown name such as "hyper"
  // adds nothing. All four together give 0x20000 + 0x40000 + 0x80000 + 0x100000 = 0x1E0000.
  const Case cases[] = {
      {{"cmd"}, 0x100000},
      {{"Command"}, 0x100000},
      {{"alt"}, 0x80000},
      {{"OPTION"}, 0x80000},
      {{"ctrl"}, 0x40000},
      {{"Control"}, 0x40000},
      {{"Shift", "shift", "hyper"}, 0x20000},
      {{"Control", "Option", "Shift", "Command"}, 0x1E0000},
      {{}, 0},
      {{" shift"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.names));
    EXPECT_EQ(modifier_mask(c.names), c.mask);
  }
  EXPECT_EQ(modifier_bits_of_interest, 0x1E0000u);
}

TEST(DictationHotkeyConflictTest, EachReservedShortcutIsFoundWhateverTheLetterCaseAndOrder) {
  struct Case {
    std::string_view key;
    std::vector<std::string> modifiers;
    std::string_view conflict;
  };
  const Case cases[] = {
      {"space", {"command"}, "Spotlight"},
      {"Space", {"COMMAND"}, "Spotlight"},
      {"space", {"shift", "command"}, "Spotlight (alternate)"},
      {"SPACE", {"Command", "Shift"}, "Spotlight (alternate)"},
      {"space", {"control"}, "Input source switch"},
      {"space", {"command", "control"}, "Character viewer"},
      {"tab", {"Command"}, "App switcher"},
      {"q", {"command"}, "Quit app"},
      {"W", {"command"}, "Close window"},
      {"h", {"command"}, "Hide app"},
      {"escape", {"option", "command"}, "Force quit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.conflict);
    EXPECT_EQ(check_hotkey_conflict(c.key, c.modifiers), std::optional<std::string>(c.conflict));
  }
  // The cases above name nine different conflicts, so with nine rows in the table none goes
  // untested; a new row needs a case as well.
  EXPECT_EQ(reserved_shortcuts().size(), 9u);
}

TEST(DictationHotkeyConflictTest, NearMissesAreNoConflict) {
  struct Case {
    std::string_view why;
    std::string_view key;
    std::vector<std::string> modifiers;
  };
  // Short names are no match even where modifier_mask takes them: "cmd" sets the command bit there
  // but finds no conflict here. A repeated "command" counts as two modifiers, so it equals neither
  // the row with command alone nor the one with command and shift.
  const Case cases[] = {
      {"short modifier name", "space", {"cmd"}},
      {"short key name", "esc", {"option", "command"}},
      {"row's second modifier missing", "space", {"command", "command"}},
      {"one modifier too many", "space", {"command", "shift", "option"}},
      {"no modifiers", "space", {}},
      {"empty key", "", {"command"}},
      {"key with blank", " space", {"command"}},
      {"modifier with blank", "space", {"command "}},
      {"other key", "e", {"command"}},
      {"default hotkey", "Space", {"Control", "Option"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(check_hotkey_conflict(c.key, c.modifiers), std::nullopt);
  }
}

TEST(DictationX11KeysTest, KeysymsOfTheKeyTable) {
  struct Case {
    std::string_view name;
    std::optional<std::uint32_t> keysym;
  };
  const Case cases[] = {
      {"space", 0x20},
      {"a", 0x61},
      {"m", 0x6d},
      {"z", 0x7a},
      {"0", 0x30},
      {"9", 0x39},
      {"f1", 0xffbe},
      {"f12", 0xffc9},
      {"f20", 0xffd1},
      {"return", 0xff0d},
      {"enter", 0xff8d},
      {"tab", 0xff09},
      {"backspace", 0xff08},
      {"forwarddelete", 0xffff},
      {"escape", 0xff1b},
      {"capslock", 0xffe5},
      {"home", 0xff50},
      {"end", 0xff57},
      {"pageup", 0xff55},
      {"pagedown", 0xff56},
      {"left", 0xff51},
      {"up", 0xff52},
      {"right", 0xff53},
      {"down", 0xff54},
      {"section", 0xa7},
      {"grave", 0x60},
      {"quote", 0x27},
      {"slash", 0x2f},
      {"keypad0", 0xffb0},
      {"keypad7", 0xffb7},
      {"keypad8", 0xffb8},
      {"keypad9", 0xffb9},
      {"keypadenter", 0xff8d},
      {"keypadplus", 0xffab},
      {"keypadequals", 0xffbd},
      {"fn", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const Code code = key_name_to_code(c.name);
    // Must stop the test on failure, as the next line dereferences the optional.
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(x11_keysym_for(*code), c.keysym);
  }
  EXPECT_EQ(x11_keysym_for(200), std::nullopt);
}

TEST(DictationX11KeysTest, EveryKeyButFnHasAKeysymAndDistinctCodesHaveDistinctKeysyms) {
  std::set<std::uint16_t> codes;
  std::set<std::uint32_t> keysyms;
  for (const KeyName& entry : key_names()) {
    // Aliases share a code, as "grave" and "`" share 50; without this skip the second of them
    // would be reported as a shared keysym.
    if (!codes.insert(entry.code).second) continue;
    const std::optional<std::uint32_t> keysym = x11_keysym_for(entry.code);
    if (entry.code == 63) {
      EXPECT_EQ(keysym, std::nullopt);
      continue;
    }
    SCOPED_TRACE(std::string(entry.name));
    ASSERT_TRUE(keysym.has_value());
    EXPECT_TRUE(keysyms.insert(*keysym).second) << "keysym shared with another key";
  }
}

TEST(DictationX11KeysTest, ModifierMasks) {
  struct Case {
    std::uint64_t mask;
    std::uint32_t x11;
  };
  // The X11 bits are not the input shifted down: shift is 1 and control is 4, skipping 2, which
  // X11 uses for caps lock. All four give 1 + 4 + 8 + 64 = 77.
  const Case cases[] = {
      {shift_modifier, 1},
      {control_modifier, 4},
      {option_modifier, 8},
      {command_modifier, 64},
      {modifier_bits_of_interest, 1 | 4 | 8 | 64},
      {0, 0},
      // Caps lock and other flags outside the four modifiers are dropped.
      {0x10000 | option_modifier, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(x11_modifier_mask(c.mask), c.x11);
  }
}

}  // namespace
}  // namespace mw::dictation
