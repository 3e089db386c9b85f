/*
 * Turns keysyms into fake XTest key events, working from a local copy of the server's keyboard
 * map. Attaching reads that map once; each tap then looks the keysym up in the copy and, where no
 * key carries it, writes it onto a keycode that had no symbols. Such keycodes stay assigned across
 * taps and are emptied together, when they run out, on request or on destruction. Each change to
 * the server's map is repeated in the copy, because lookups never ask the server again.
 */
#include "core/dictation/x11_keyboard.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace mw::dictation {
namespace {

// Long enough for a client to handle the presses typed on a remapped key
// before that key loses its symbol again.
constexpr std::chrono::milliseconds keyboard_map_settle_time{100};

struct KeyOnMap {
  KeyCode code = 0;
  bool shifted = false;
};

}  // namespace

// For example U+00E9 lies in the Latin-1 range and stays 0xe9, while U+20AC becomes 0x010020ac.
std::uint32_t x11_keysym_for_code_point(char32_t c) noexcept {
  if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff)) return static_cast<std::uint32_t>(c);
  return 0x01000000U + static_cast<std::uint32_t>(c);
}

// The display is borrowed from the connection passed to attach, which has to outlive this object:
// restoring the map on destruction still sends requests through it.
struct X11Keyboard::Impl {
  Display* display = nullptr;
  int min_code = 0;
  int max_code = 0;
  int per_code = 0;
  std::vector<KeySym> map;            // per_code keysyms per keycode, from min_code
  std::vector<KeyCode> spare_codes;   // keycodes without any keysym
  // This is always a prefix of spare_codes, so its size is also the index of the next free spare
  // code.
  std::vector<KeyCode> remapped;      // spare codes given a keysym, in the order taken

  bool load_map() {
    XDisplayKeycodes(display, &min_code, &max_code);
    int per = 0;
    KeySym* all = XGetKeyboardMapping(display, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per);
    if (!all) return false;
    per_code = per;
    map.assign(all, all + static_cast<std::size_t>(per) * static_cast<std::size_t>(max_code - min_code + 1));
    XFree(all);
    spare_codes.clear();
    for (int code = min_code; code <= max_code; ++code) {
      bool empty = true;
      // A key counts as spare only if every column is empty, not just the two that find()
      // searches; a key with symbols on deeper levels must not be overwritten.
      for (int column = 0; column < per_code; ++column) empty = empty && symbol(code, column) == NoSymbol;
      if (empty) spare_codes.push_back(static_cast<KeyCode>(code));
    }
    return true;
  }

  // The map is stored row by row. With min_code 8 and per_code 7, code 10 and column 1 give index
  // (10 - 8) * 7 + 1 = 15.
  KeySym symbol(int code, int column) const {
    return map[static_cast<std::size_t>(code - min_code) * static_cast<std::size_t>(per_code) +
               static_cast<std::size_t>(column)];
  }

  // Only the plain and the shifted column: other levels need modifiers
  // (AltGr and the like) whose keys differ between layouts.
  std::optional<KeyOnMap> find(KeySym keysym) const {
    for (int code = min_code; code <= max_code; ++code) {
      for (int column = 0; column < std::min(per_code, 2); ++column) {
        // The lowest keycode wins, and its plain column is tried before the shifted one, so a
        // remapped key with the keysym in both columns is reported as needing no Shift.
        if (symbol(code, column) == keysym) return KeyOnMap{static_cast<KeyCode>(code), column == 1};
      }
    }
    return std::nullopt;
  }

  std::optional<KeyOnMap> remap(KeySym keysym) {
    // All spare codes are in use, so they are emptied and taken again from the first. With three
    // spare codes, the fourth new keysym triggers this and pays the settle wait. When there are no
    // spare codes at all, both sizes are 0, restore() returns at once and the next line gives up.
    if (remapped.size() == spare_codes.size()) restore();
    if (spare_codes.empty()) return std::nullopt;
    const KeyCode code = spare_codes[remapped.size()];
    std::vector<KeySym> symbols(static_cast<std::size_t>(per_code), NoSymbol);
    // Both columns: a held Shift must not change what the key types.
    symbols[0] = keysym;
    if (per_code > 1) symbols[1] = keysym;
    XChangeKeyboardMapping(display, code, per_code, symbols.data(), 1);
    // The new symbol has to be on the server before the caller fakes a press of this key.
    XSync(display, False);
    // With the copy updated too, a later tap of the same keysym finds this key instead of using up
    // another spare code.
    for (int column = 0; column < per_code; ++column) {
      map[static_cast<std::size_t>(code - min_code) * static_cast<std::size_t>(per_code) +
          static_cast<std::size_t>(column)] = symbols[static_cast<std::size_t>(column)];
    }
    remapped.push_back(code);
    return KeyOnMap{code, false};
  }

  void restore() {
    if (remapped.empty()) return;
    // One wait covers the whole batch, and it blocks the calling thread. With nothing remapped the
    // method has already returned, so a repeated call costs nothing.
    std::this_thread::sleep_for(keyboard_map_settle_time);
    std::vector<KeySym> empty(static_cast<std::size_t>(per_code), NoSymbol);
    for (const KeyCode code : remapped) {
      XChangeKeyboardMapping(display, code, per_code, empty.data(), 1);
      for (int column = 0; column < per_code; ++column) {
        map[static_cast<std::size_t>(code - min_code) * static_cast<std::size_t>(per_code) +
            static_cast<std::size_t>(column)] = NoSymbol;
      }
    }
    XSync(display, False);
    remapped.clear();
  }

  // Returns 0 when the map lacks the key; X keycodes start at 8, so 0 cannot be mistaken for a
  // real one.
  KeyCode modifier_code(KeySym keysym) const {
    const auto key = find(keysym);
    return key ? key->code : 0;
  }
};

X11Keyboard::X11Keyboard(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
X11Keyboard::X11Keyboard(X11Keyboard&&) noexcept = default;
X11Keyboard& X11Keyboard::operator=(X11Keyboard&&) noexcept = default;
X11Keyboard::~X11Keyboard() {
  // A moved-from object has no Impl and therefore nothing to restore.
  if (impl_) impl_->restore();
}

std::optional<X11Keyboard> X11Keyboard::attach(X11Connection& connection) {
  auto impl = std::make_unique<Impl>();
  impl->display = static_cast<Display*>(connection.raw());
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (!XTestQueryExtension(impl->display, &event_base, &error_base, &major, &minor)) return std::nullopt;
  if (!impl->load_map()) return std::nullopt;
  return X11Keyboard(std::move(impl));
}

bool X11Keyboard::tap(std::uint32_t keysym, std::uint32_t modifiers) {
  Impl& keyboard = *impl_;
  auto key = keyboard.find(keysym);
  if (!key) key = keyboard.remap(keysym);
  if (!key) return false;
  std::vector<KeyCode> held;
  if ((modifiers & x11_control_mask) != 0) held.push_back(keyboard.modifier_code(XK_Control_L));
  // The shifted column needs Shift even when the caller did not ask for it; one condition covers
  // both cases, so Shift is pressed only once.
  if ((modifiers & x11_shift_mask) != 0 || key->shifted) held.push_back(keyboard.modifier_code(XK_Shift_L));
  // Checked before the first event is sent, so a missing modifier key cannot leave another
  // modifier pressed.
  for (const KeyCode code : held) {
    if (code == 0) return false;
  }
  Display* display = keyboard.display;
  for (const KeyCode code : held) XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, key->code, True, CurrentTime);
  XTestFakeKeyEvent(display, key->code, False, CurrentTime);
  // Modifiers are released in reverse order, after the key itself, so the key's press and release
  // both happen with them held.
  for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(display, *it, False, CurrentTime);
  XSync(display, False);
  return true;
}

void X11Keyboard::restore_keyboard_map() { impl_->restore(); }

}  // namespace mw::dictation
