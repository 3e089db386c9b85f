/*
 * Turns a Qt key press into a key name and modifier names, and decides whether such a combination
 * may be saved. capture_hotkey sorts one press into four outcomes, using the key table and the
 * modifier flags. hotkey_refusal takes the names back later, tests them against the dictation key
 * functions and words the reason for turning them down. hotkey_can_save rests on that same test
 * and adds the empty key, about which hotkey_refusal stays silent. There is no state beyond two
 * constant tables.
 */
#include "desktop/views/settings/dictation/hotkey_recorder_keys.hpp"

#include <QtCore/qnamespace.h>

#include <array>

#include "core/dictation/keys.hpp"
#include "core/security/validation.hpp"
#include "desktop/models/dictation.hpp"

namespace mw::views::settings {
namespace {

// A lookup stops at the first row with the Qt key, so a second row for the same key would never be
// reached; names may repeat. Qt reports the shifted symbol, which is why both halves of a pair
// need a row: without the Key_Plus row, Shift and "=" on a US keyboard would come out as
// unsupported.
constexpr auto recorder_key_table = std::to_array<HotkeyKeyName>({
    {Qt::Key_Space, "Space"},
    {Qt::Key_Return, "Return"},
    {Qt::Key_Tab, "Tab"},
    {Qt::Key_Backtab, "Tab"},
    // The key above Return: the one a Mac keyboard calls Delete.
    {Qt::Key_Backspace, "Delete"},
    {Qt::Key_Delete, "Forward Delete"},
    {Qt::Key_Left, "Left"},
    {Qt::Key_Right, "Right"},
    {Qt::Key_Down, "Down"},
    {Qt::Key_Up, "Up"},
    {Qt::Key_Home, "Home"},
    {Qt::Key_End, "End"},
    {Qt::Key_PageUp, "Page Up"},
    {Qt::Key_PageDown, "Page Down"},
    {Qt::Key_A, "A"},
    {Qt::Key_B, "B"},
    {Qt::Key_C, "C"},
    {Qt::Key_D, "D"},
    {Qt::Key_E, "E"},
    {Qt::Key_F, "F"},
    {Qt::Key_G, "G"},
    {Qt::Key_H, "H"},
    {Qt::Key_I, "I"},
    {Qt::Key_J, "J"},
    {Qt::Key_K, "K"},
    {Qt::Key_L, "L"},
    {Qt::Key_M, "M"},
    {Qt::Key_N, "N"},
    {Qt::Key_O, "O"},
    {Qt::Key_P, "P"},
    {Qt::Key_Q, "Q"},
    {Qt::Key_R, "R"},
    {Qt::Key_S, "S"},
    {Qt::Key_T, "T"},
    {Qt::Key_U, "U"},
    {Qt::Key_V, "V"},
    {Qt::Key_W, "W"},
    {Qt::Key_X, "X"},
    {Qt::Key_Y, "Y"},
    {Qt::Key_Z, "Z"},
    {Qt::Key_0, "0"},
    {Qt::Key_1, "1"},
    {Qt::Key_2, "2"},
    {Qt::Key_3, "3"},
    {Qt::Key_4, "4"},
    {Qt::Key_5, "5"},
    {Qt::Key_6, "6"},
    {Qt::Key_7, "7"},
    {Qt::Key_8, "8"},
    {Qt::Key_9, "9"},
    // What Shift makes of the digit row on a US keyboard.
    {Qt::Key_ParenRight, "0"},
    {Qt::Key_Exclam, "1"},
    {Qt::Key_At, "2"},
    {Qt::Key_NumberSign, "3"},
    {Qt::Key_Dollar, "4"},
    {Qt::Key_Percent, "5"},
    {Qt::Key_AsciiCircum, "6"},
    {Qt::Key_Ampersand, "7"},
    {Qt::Key_Asterisk, "8"},
    {Qt::Key_ParenLeft, "9"},
    {Qt::Key_Minus, "-"},
    {Qt::Key_Underscore, "-"},
    {Qt::Key_Equal, "="},
    {Qt::Key_Plus, "="},
    {Qt::Key_BracketLeft, "["},
    {Qt::Key_BraceLeft, "["},
    {Qt::Key_BracketRight, "]"},
    {Qt::Key_BraceRight, "]"},
    {Qt::Key_Semicolon, ";"},
    {Qt::Key_Colon, ";"},
    {Qt::Key_Apostrophe, "'"},
    {Qt::Key_QuoteDbl, "'"},
    {Qt::Key_Comma, ","},
    {Qt::Key_Less, ","},
    {Qt::Key_Period, "."},
    {Qt::Key_Greater, "."},
    {Qt::Key_Slash, "/"},
    {Qt::Key_Question, "/"},
    {Qt::Key_Backslash, "\\"},
    {Qt::Key_Bar, "\\"},
    {Qt::Key_QuoteLeft, "`"},
    {Qt::Key_AsciiTilde, "`"},
    {Qt::Key_F1, "F1"},
    {Qt::Key_F2, "F2"},
    {Qt::Key_F3, "F3"},
    {Qt::Key_F4, "F4"},
    {Qt::Key_F5, "F5"},
    {Qt::Key_F6, "F6"},
    {Qt::Key_F7, "F7"},
    {Qt::Key_F8, "F8"},
    {Qt::Key_F9, "F9"},
    {Qt::Key_F10, "F10"},
    {Qt::Key_F11, "F11"},
    {Qt::Key_F12, "F12"},
});

// None of these has a row in the key table, so a modifier missing here would be reported as an
// unsupported key while the user is still building the combination.
constexpr auto recorder_modifier_keys = std::to_array<int>({
    Qt::Key_Shift,
    Qt::Key_Control,
    Qt::Key_Meta,
    Qt::Key_Alt,
    Qt::Key_AltGr,
    Qt::Key_Super_L,
    Qt::Key_Super_R,
    Qt::Key_Hyper_L,
    Qt::Key_Hyper_R,
    Qt::Key_CapsLock,
    Qt::Key_NumLock,
    Qt::Key_Mode_switch,
});

// The recorder writes three names with a space; the key table has them
// without, as the monitor looks them up.
std::string recorder_table_key_name(std::string_view key) {
  // Lowering comes first so that the three comparisons hold for any case: "Page Up" becomes "page
  // up", then "pageup", while "Space" leaves as "space".
  const std::string lowered = security::lower_case_full(key);
  if (lowered == "page up") return "pageup";
  if (lowered == "page down") return "pagedown";
  if (lowered == "forward delete") return "forwarddelete";
  return lowered;
}

// The monitor grabs only a key it can name and find on X11, with modifiers
// it knows.
bool recorder_monitor_takes(std::string_view key, std::span<const std::string> modifiers) {
  // Two lookups in a row, name to code and code to keysym; the first must succeed before the code
  // is dereferenced.
  const auto code = dictation::key_name_to_code(recorder_table_key_name(key));
  if (!code || !dictation::x11_keysym_for(*code)) return false;
  for (const std::string& modifier : modifiers) {
    // Each modifier is tested alone, as a span of one. A mask taken over the whole list could be
    // nonzero thanks to one known name and hide an unknown one beside it.
    if (dictation::modifier_mask(std::span(&modifier, 1)) == 0) return false;
  }
  return true;
}


}  // namespace

std::span<const HotkeyKeyName> hotkey_key_names() noexcept { return recorder_key_table; }

// The view returned points into a string literal of the table, so it stays valid for the whole run
// of the program.
std::optional<std::string_view> hotkey_key_name(int qt_key) noexcept {
  for (const HotkeyKeyName& entry : recorder_key_table) {
    if (entry.qt_key == qt_key) return entry.name;
  }
  return std::nullopt;
}

// Each flag is tested on its own, so the order of the tests is the order of the names: Shift and
// Control held together give {"Shift", "Control"}.
std::vector<std::string> hotkey_modifier_names(int qt_modifiers) {
  std::vector<std::string> names;
  if ((qt_modifiers & Qt::MetaModifier) != 0) names.emplace_back("Command");
  if ((qt_modifiers & Qt::AltModifier) != 0) names.emplace_back("Option");
  if ((qt_modifiers & Qt::ShiftModifier) != 0) names.emplace_back("Shift");
  if ((qt_modifiers & Qt::ControlModifier) != 0) names.emplace_back("Control");
  return names;
}

bool is_hotkey_modifier_key(int qt_key) noexcept {
  for (const int key : recorder_modifier_keys) {
    if (key == qt_key) return true;
  }
  return false;
}

// Escape and the modifiers are sorted out before the table is read. Control+Shift+1 on a US
// keyboard arrives as Key_Exclam with both flags and is recorded as "1" with {"Shift", "Control"}.
HotkeyCapture capture_hotkey(int qt_key, int qt_modifiers) {
  if (qt_key == Qt::Key_Escape) return {.kind = HotkeyCapture::Kind::cancelled};
  if (is_hotkey_modifier_key(qt_key)) return {.kind = HotkeyCapture::Kind::modifier};
  // A keypad key is another key than its twin on the main block, and one
  // the monitor does not grab.
  const auto name = (qt_modifiers & Qt::KeypadModifier) != 0 ? std::nullopt : hotkey_key_name(qt_key);
  if (!name) return {.kind = HotkeyCapture::Kind::unsupported};
  // A key pressed with no modifier is recorded too, with an empty list; hotkey_refusal is what
  // objects to it.
  return {.kind = HotkeyCapture::Kind::recorded,
          .key = std::string(*name),
          .modifiers = hotkey_modifier_names(qt_modifiers)};
}

std::string hotkey_display_text(std::string_view key, std::span<const std::string> modifiers) {
  return models::hotkey_display(key, modifiers);
}

// The first rule broken gives the message: no modifier, then a key or modifier the monitor cannot
// take, then a reserved combination.
std::optional<std::string> hotkey_refusal(std::string_view key, std::span<const std::string> modifiers) {
  if (key.empty()) return std::nullopt;
  if (modifiers.empty()) return std::string(hotkey_needs_modifier_text);
  const std::string shown = hotkey_display_text(key, modifiers);
  if (!recorder_monitor_takes(key, modifiers))
    return shown + " can't be used as the hotkey. Record another combination.";
  if (const auto reserved =
          dictation::check_hotkey_conflict(key, std::vector<std::string>(modifiers.begin(), modifiers.end()))) {
    return shown + " is reserved for " + *reserved + ". Choose another combination.";
  }
  return std::nullopt;
}

bool hotkey_can_save(std::string_view key, std::span<const std::string> modifiers) {
  // The key test cannot be left to hotkey_refusal, which returns none for an empty key and would
  // make an unrecorded hotkey look fit to save.
  return !key.empty() && !modifiers.empty() && !hotkey_refusal(key, modifiers);
}

}  // namespace mw::views::settings
