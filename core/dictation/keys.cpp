/*
 * Turns the words of a hotkey setting into key codes and bit masks by scanning constant tables. A
 * key name goes through `key_name_to_code` to a macOS key code and from there through
 * `x11_keysym_for` to an X11 keysym; modifier names take the same two steps through
 * `modifier_mask` and `x11_modifier_mask`. `check_hotkey_conflict` works on the names themselves,
 * before any such translation. The tables are tied together only by the shared code and bit
 * values, so a new key needs a row in both the name table and the keysym table to work on X11.
 */
#include "core/dictation/keys.hpp"

#include <array>
#include <cstddef>
#include <utility>

#include "core/security/validation.hpp"

namespace mw::dictation {
namespace {

// Letters and digits carry the codes of their keys on the ANSI layout, which
// follow the physical keys rather than the alphabet.
constexpr auto key_name_table = std::to_array<KeyName>({
    {"a", 0},
    {"b", 11},
    {"c", 8},
    {"d", 2},
    {"e", 14},
    {"f", 3},
    {"g", 5},
    {"h", 4},
    {"i", 34},
    {"j", 38},
    {"k", 40},
    {"l", 37},
    {"m", 46},
    {"n", 45},
    {"o", 31},
    {"p", 35},
    {"q", 12},
    {"r", 15},
    {"s", 1},
    {"t", 17},
    {"u", 32},
    {"v", 9},
    {"w", 13},
    {"x", 7},
    {"y", 16},
    {"z", 6},
    {"0", 29},
    {"1", 18},
    {"2", 19},
    {"3", 20},
    {"4", 21},
    {"5", 23},
    {"6", 22},
    {"7", 26},
    {"8", 28},
    {"9", 25},
    {"f1", 122},
    {"f2", 120},
    {"f3", 99},
    {"f4", 118},
    {"f5", 96},
    {"f6", 97},
    {"f7", 98},
    {"f8", 100},
    {"f9", 101},
    {"f10", 109},
    {"f11", 103},
    {"f12", 111},
    {"f13", 105},
    {"f14", 107},
    {"f15", 113},
    {"f16", 106},
    {"f17", 64},
    {"f18", 79},
    {"f19", 80},
    {"f20", 90},
    {"return", 36},
    {"enter", 76},
    {"keypadenter", 76},
    {"numpadenter", 76},
    {"tab", 48},
    {"space", 49},
    {"backspace", 51},
    {"delete", 51},
    {"forwarddelete", 117},
    {"esc", 53},
    {"escape", 53},
    {"capslock", 57},
    {"fn", 63},
    {"function", 63},
    {"help", 114},
    {"home", 115},
    {"end", 119},
    {"pageup", 116},
    {"pagedown", 121},
    {"left", 123},
    {"leftarrow", 123},
    {"right", 124},
    {"rightarrow", 124},
    {"down", 125},
    {"downarrow", 125},
    {"up", 126},
    {"uparrow", 126},
    {"section", 10},
    {"\u00a7", 10},
    {"equal", 24},
    {"equals", 24},
    {"=", 24},
    {"minus", 27},
    {"-", 27},
    {"rightbracket", 30},
    {"]", 30},
    {"leftbracket", 33},
    {"[", 33},
    {"quote", 39},
    {"'", 39},
    {"semicolon", 41},
    {";", 41},
    {"backslash", 42},
    {"\\", 42},
    {"comma", 43},
    {",", 43},
    {"slash", 44},
    {"/", 44},
    {"period", 47},
    {".", 47},
    {"backtick", 50},
    {"grave", 50},
    {"`", 50},
    {"clear", 71},
    {"keypadclear", 71},
    {"numpadclear", 71},
    {"keypaddecimal", 65},
    {"numpaddecimal", 65},
    {"keypad.", 65},
    {"numpad.", 65},
    {"keypadmultiply", 67},
    {"numpadmultiply", 67},
    {"keypad*", 67},
    {"numpad*", 67},
    {"keypadplus", 69},
    {"numpadplus", 69},
    {"keypad+", 69},
    {"numpad+", 69},
    {"keypaddivide", 75},
    {"numpaddivide", 75},
    {"keypad/", 75},
    {"numpad/", 75},
    {"keypadminus", 78},
    {"numpadminus", 78},
    {"keypad-", 78},
    {"numpad-", 78},
    {"keypadequals", 81},
    {"numpadequals", 81},
    {"keypad=", 81},
    {"numpad=", 81},
    // The keypad digits skip 90, which is F20's.
    {"keypad0", 82},
    {"keypad1", 83},
    {"keypad2", 84},
    {"keypad3", 85},
    {"keypad4", 86},
    {"keypad5", 87},
    {"keypad6", 88},
    {"keypad7", 89},
    {"keypad8", 91},
    {"keypad9", 92},
    {"numpad0", 82},
    {"numpad1", 83},
    {"numpad2", 84},
    {"numpad3", 85},
    {"numpad4", 86},
    {"numpad5", 87},
    {"numpad6", 88},
    {"numpad7", 89},
    {"numpad8", 91},
    {"numpad9", 92},
});
// `to_array` takes its size from the list, so this line is what makes an added or lost row fail
// the build. It counts aliases as rows of their own and does not notice a name entered twice.
static_assert(key_name_table.size() == 156);

// One spelling of a modifier. `name` has to be lower case, since `modifier_mask` lower-cases the
// input and then compares exactly; two spellings of one modifier carry the same bit.
struct ModifierName {
  std::string_view name;
  std::uint64_t bit;
};

constexpr std::array<ModifierName, 7> modifier_name_table{{
    {"cmd", command_modifier},
    {"command", command_modifier},
    {"alt", option_modifier},
    {"option", option_modifier},
    {"ctrl", control_modifier},
    {"control", control_modifier},
    {"shift", shift_modifier},
}};

// The spans in `reserved_shortcut_table` point into these arrays, so they must have static
// storage; a temporary list in the table would leave the spans dangling. Each array lists distinct
// names, on which `reserved_shortcut_matches` relies.
constexpr std::array<std::string_view, 1> reserved_command{"Command"};
constexpr std::array<std::string_view, 2> reserved_command_shift{"Command", "Shift"};
constexpr std::array<std::string_view, 1> reserved_control{"Control"};
constexpr std::array<std::string_view, 2> reserved_control_command{"Control", "Command"};
constexpr std::array<std::string_view, 2> reserved_command_option{"Command", "Option"};

// The same key may appear several times, told apart by its modifiers: Space has four rows. No two
// rows share both key and modifiers, so a combination can match at most one and the order does not
// change the answer.
constexpr std::array<ReservedShortcut, 9> reserved_shortcut_table{{
    {reserved_command, "Space", "Spotlight"},
    {reserved_command_shift, "Space", "Spotlight (alternate)"},
    {reserved_control, "Space", "Input source switch"},
    {reserved_control_command, "Space", "Character viewer"},
    {reserved_command, "Tab", "App switcher"},
    {reserved_command, "Q", "Quit app"},
    {reserved_command, "W", "Close window"},
    {reserved_command, "H", "Hide app"},
    {reserved_command_option, "Escape", "Force quit"},
}};

// Compares the modifiers as a set: equal length, and each wanted name found among the given ones
// in any order. As the wanted names are distinct, that leaves no room for an extra or repeated
// one. {"shift", "command"} with "space" matches the Command+Shift row, while {"Command",
// "Command"} fails there for want of Shift.
bool reserved_shortcut_matches(const ReservedShortcut& shortcut, std::string_view key,
                               const std::vector<std::string>& modifiers) {
  if (!security::equals_ignoring_ascii_case(shortcut.key, key)) return false;
  // Without the length test Command+Shift+Q would match the Command+Q row, whose single modifier
  // is among the given two.
  if (shortcut.modifiers.size() != modifiers.size()) return false;
  for (const std::string_view wanted : shortcut.modifiers) {
    bool given = false;
    for (const std::string& modifier : modifiers) {
      if (security::equals_ignoring_ascii_case(wanted, modifier)) {
        given = true;
        break;
      }
    }
    if (!given) return false;
  }
  return true;
}

// Keysyms are the values of X11's keysymdef. A letter's keysym is its lower
// case, which is what a key grab takes.
constexpr auto x11_keysym_table = std::to_array<std::pair<std::uint16_t, std::uint32_t>>({
    {0, 0x61},      // a
    {11, 0x62},     // b
    {8, 0x63},      // c
    {2, 0x64},      // d
    {14, 0x65},     // e
    {3, 0x66},      // f
    {5, 0x67},      // g
    {4, 0x68},      // h
    {34, 0x69},     // i
    {38, 0x6a},     // j
    {40, 0x6b},     // k
    {37, 0x6c},     // l
    {46, 0x6d},     // m
    {45, 0x6e},     // n
    {31, 0x6f},     // o
    {35, 0x70},     // p
    {12, 0x71},     // q
    {15, 0x72},     // r
    {1, 0x73},      // s
    {17, 0x74},     // t
    {32, 0x75},     // u
    {9, 0x76},      // v
    {13, 0x77},     // w
    {7, 0x78},      // x
    {16, 0x79},     // y
    {6, 0x7a},      // z
    {29, 0x30},     // 0
    {18, 0x31},     // 1
    {19, 0x32},     // 2
    {20, 0x33},     // 3
    {21, 0x34},     // 4
    {23, 0x35},     // 5
    {22, 0x36},     // 6
    {26, 0x37},     // 7
    {28, 0x38},     // 8
    {25, 0x39},     // 9
    {122, 0xffbe},  // F1
    {120, 0xffbf},  // F2
    {99, 0xffc0},   // F3
    {118, 0xffc1},  // F4
    {96, 0xffc2},   // F5
    {97, 0xffc3},   // F6
    {98, 0xffc4},   // F7
    {100, 0xffc5},  // F8
    {101, 0xffc6},  // F9
    {109, 0xffc7},  // F10
    {103, 0xffc8},  // F11
    {111, 0xffc9},  // F12
    {105, 0xffca},  // F13
    {107, 0xffcb},  // F14
    {113, 0xffcc},  // F15
    {106, 0xffcd},  // F16
    {64, 0xffce},   // F17
    {79, 0xffcf},   // F18
    {80, 0xffd0},   // F19
    {90, 0xffd1},   // F20
    {36, 0xff0d},   // Return
    {76, 0xff8d},   // KP_Enter
    {48, 0xff09},   // Tab
    {49, 0x20},     // space
    {51, 0xff08},   // BackSpace
    {117, 0xffff},  // Delete (forward)
    {53, 0xff1b},   // Escape
    {57, 0xffe5},   // Caps_Lock
    // macOS reports a PC keyboard's Insert key as Help.
    {114, 0xff63},  // Insert
    {115, 0xff50},  // Home
    {119, 0xff57},  // End
    {116, 0xff55},  // Prior (page up)
    {121, 0xff56},  // Next (page down)
    {123, 0xff51},  // Left
    {124, 0xff53},  // Right
    {125, 0xff54},  // Down
    {126, 0xff52},  // Up
    {10, 0xa7},     // section
    {24, 0x3d},     // equal
    {27, 0x2d},     // minus
    {30, 0x5d},     // bracketright
    {33, 0x5b},     // bracketleft
    {39, 0x27},     // apostrophe
    {41, 0x3b},     // semicolon
    {42, 0x5c},     // backslash
    {43, 0x2c},     // comma
    {44, 0x2f},     // slash
    {47, 0x2e},     // period
    {50, 0x60},     // grave
    {71, 0xff0b},   // Clear
    {65, 0xffae},   // KP_Decimal
    {67, 0xffaa},   // KP_Multiply
    {69, 0xffab},   // KP_Add
    {75, 0xffaf},   // KP_Divide
    {78, 0xffad},   // KP_Subtract
    {81, 0xffbd},   // KP_Equal
    {82, 0xffb0},   // KP_0
    {83, 0xffb1},   // KP_1
    {84, 0xffb2},   // KP_2
    {85, 0xffb3},   // KP_3
    {86, 0xffb4},   // KP_4
    {87, 0xffb5},   // KP_5
    {88, 0xffb6},   // KP_6
    {89, 0xffb7},   // KP_7
    {91, 0xffb8},   // KP_8
    {92, 0xffb9},   // KP_9
});

}  // namespace

std::span<const KeyName> key_names() noexcept { return key_name_table; }

// Scans for an exact match of the lowered name, and aliases lead to one code. "Delete" and
// "Backspace" both give 51, while the key that deletes forwards is "forwarddelete", 117.
std::optional<std::uint16_t> key_name_to_code(std::string_view name) {
  const std::string lowered = security::lower_case_full(name);
  for (const KeyName& entry : key_name_table) {
    if (entry.name == lowered) return entry.code;
  }
  return std::nullopt;
}

// Builds the mask with OR, so order and repeats do not matter: {"Cmd", "shift", "command"} gives
// 0x100000 | 0x20000 = 0x120000. An empty list or one of unknown names gives 0, which a caller
// cannot tell from a hotkey without modifiers.
std::uint64_t modifier_mask(std::span<const std::string> names) {
  std::uint64_t mask = 0;
  for (const std::string& name : names) {
    const std::string lowered = security::lower_case_full(name);
    for (const ModifierName& entry : modifier_name_table) {
      if (entry.name == lowered) mask |= entry.bit;
    }
  }
  return mask;
}

std::span<const ReservedShortcut> reserved_shortcuts() noexcept { return reserved_shortcut_table; }

// None means only that no row of the table equals the combination, not that the desktop leaves it
// free.
std::optional<std::string> check_hotkey_conflict(std::string_view key, const std::vector<std::string>& modifiers) {
  for (const ReservedShortcut& shortcut : reserved_shortcut_table) {
    if (reserved_shortcut_matches(shortcut, key, modifiers)) return std::string(shortcut.display_name);
  }
  return std::nullopt;
}

// Looks the code up in the keysym table. Key "3" has code 20 and yields 0x33; "fn" has code 63,
// for which there is no row, so a name accepted by `key_name_to_code` can still end in none here.
std::optional<std::uint32_t> x11_keysym_for(std::uint16_t key_code) noexcept {
  for (const auto& [code, keysym] : x11_keysym_table) {
    if (code == key_code) return keysym;
  }
  return std::nullopt;
}

// Each bit is mapped on its own because the two layouts are spaced differently: the macOS bits are
// 17 to 20 in a row, the X11 ones 0, 2, 3 and 6, so one shift of the mask would not do. 0x120000
// (Command and Shift) becomes 0x40 | 0x1 = 0x41.
std::uint32_t x11_modifier_mask(std::uint64_t mask) noexcept {
  std::uint32_t x11 = 0;
  if ((mask & shift_modifier) != 0) x11 |= x11_shift_mask;
  if ((mask & control_modifier) != 0) x11 |= x11_control_mask;
  if ((mask & option_modifier) != 0) x11 |= x11_mod1_mask;
  if ((mask & command_modifier) != 0) x11 |= x11_mod4_mask;
  return x11;
}

}  // namespace mw::dictation
