#pragma once

// What the hotkey recorder makes of a key press: Qt's key and modifier
// flags turned into the names the dictation settings store and the global
// hotkey monitor reads (core/dictation/keys.hpp), and the rules a recorded
// combination must pass before it is saved.
//
// Keys are named as on a US keyboard whatever Shift does to them (Shift+1
// is "1" with Shift), since the monitor grabs the unshifted key. Keypad
// keys, F13 and above and keys without a name here cannot be recorded: the
// monitor could not grab them. On X11, Command is Super (Qt's Meta) and
// Option is Alt.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mw::views::settings {

// One recordable key: Qt's key code and the name it is stored under.
struct HotkeyKeyName {
  int qt_key;
  std::string_view name;
};

// Every key the recorder names; a name may appear for several Qt keys
// (Shift+1 arrives as "!", Shift+Tab as Backtab).
[[nodiscard]] std::span<const HotkeyKeyName> hotkey_key_names() noexcept;

// The name of a Qt key, or none for a key that cannot be recorded.
[[nodiscard]] std::optional<std::string_view> hotkey_key_name(int qt_key) noexcept;

// The modifier names of Qt's modifier flags, always in the order Command,
// Option, Shift, Control; other flags (keypad, group switch) are dropped.
[[nodiscard]] std::vector<std::string> hotkey_modifier_names(int qt_modifiers);

// A Qt key that is itself a modifier (or a lock key): pressing it alone
// records nothing.
[[nodiscard]] bool is_hotkey_modifier_key(int qt_key) noexcept;

struct HotkeyCapture {
  enum class Kind {
    recorded,     // key and modifiers hold the combination
    cancelled,    // Escape: nothing is recorded, whatever is held
    modifier,     // a modifier alone: still waiting for a key
    unsupported,  // a key the hotkey cannot use: still waiting
  };
  Kind kind = Kind::modifier;
  std::string key;
  std::vector<std::string> modifiers;
};

// One key press while recording.
[[nodiscard]] HotkeyCapture capture_hotkey(int qt_key, int qt_modifiers);

// The combination as shown: models::hotkey_display ("Ctrl+Alt+Space").
[[nodiscard]] std::string hotkey_display_text(std::string_view key, std::span<const std::string> modifiers);

// Why the combination cannot be saved, as the sheet says it; none when it
// can, and none for an empty key (nothing recorded yet, nothing to say).
[[nodiscard]] std::optional<std::string> hotkey_refusal(std::string_view key, std::span<const std::string> modifiers);

[[nodiscard]] bool hotkey_can_save(std::string_view key, std::span<const std::string> modifiers);

inline constexpr std::string_view hotkey_needs_modifier_text = "Add at least one modifier key (Ctrl, Alt, Shift or Super).";
inline constexpr std::string_view hotkey_unsupported_key_text =
    "That key can't be part of the hotkey. Press another key.";

}  // namespace mw::views::settings
