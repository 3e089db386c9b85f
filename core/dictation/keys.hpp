#pragma once

// The names a dictation hotkey is configured with: a key name and modifier
// names, turned into macOS virtual key codes and event-flag masks, and into
// X11 keysyms and modifier masks for the listener on Linux; and the check
// whether a combination is one of the system's reserved shortcuts.
//
// Pure functions over static tables: any thread may call them at once.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mw::dictation {

// The four modifier bits of the macOS keyboard event flags.
inline constexpr std::uint64_t shift_modifier = 0x20000;
inline constexpr std::uint64_t control_modifier = 0x40000;
inline constexpr std::uint64_t option_modifier = 0x80000;
inline constexpr std::uint64_t command_modifier = 0x100000;
// What a hotkey's flags are compared on; caps lock, fn and keypad flags lie
// outside it.
inline constexpr std::uint64_t modifier_bits_of_interest =
    shift_modifier | control_modifier | option_modifier | command_modifier;

// One accepted key name (lower case) and its macOS virtual key code.
struct KeyName {
  std::string_view name;
  std::uint16_t code;
};

// Every accepted key name, each once.
[[nodiscard]] std::span<const KeyName> key_names() noexcept;

// The virtual key code of a key name, compared after full Unicode
// lower-casing and without trimming; none for a name not in the table
// (modifier names among them).
[[nodiscard]] std::optional<std::uint16_t> key_name_to_code(std::string_view name);

// The flag mask of a list of modifier names ("cmd"/"command", "alt"/"option",
// "ctrl"/"control", "shift", any letter case); other names are ignored.
[[nodiscard]] std::uint64_t modifier_mask(std::span<const std::string> names);

// A system shortcut a hotkey must not take, named as a settings screen
// shows it.
struct ReservedShortcut {
  std::span<const std::string_view> modifiers;
  std::string_view key;
  std::string_view display_name;
};

// The reserved shortcuts in the order they are checked.
[[nodiscard]] std::span<const ReservedShortcut> reserved_shortcuts() noexcept;

// The display name of the reserved shortcut that the combination equals, or
// none. Key and modifier names are compared ignoring ASCII letter case only,
// with the table's full names: short forms such as "cmd" or "esc" never
// conflict. The modifier lists must have the same length, and each of the
// shortcut's modifiers must be among the given ones.
[[nodiscard]] std::optional<std::string> check_hotkey_conflict(std::string_view key,
                                                               const std::vector<std::string>& modifiers);

// X11 modifier masks (X.h's ShiftMask, ControlMask, Mod1Mask for Alt and
// Mod4Mask for Super).
inline constexpr std::uint32_t x11_shift_mask = 1U << 0;
inline constexpr std::uint32_t x11_control_mask = 1U << 2;
inline constexpr std::uint32_t x11_mod1_mask = 1U << 3;
inline constexpr std::uint32_t x11_mod4_mask = 1U << 6;

// The X11 keysym of the key with macOS virtual key code `key_code`; none for
// a code without a counterpart there ("fn") or not in the key table.
[[nodiscard]] std::optional<std::uint32_t> x11_keysym_for(std::uint16_t key_code) noexcept;

// The X11 modifier mask (ShiftMask, ControlMask, Mod1Mask for Option,
// Mod4Mask for Command) of a macOS modifier mask; other bits are dropped.
[[nodiscard]] std::uint32_t x11_modifier_mask(std::uint64_t mask) noexcept;

}  // namespace mw::dictation
