#pragma once

// Synthetic key presses through the XTest extension, by keysym: the key
// that types a keysym is looked up on the current keyboard map, and a
// keysym no key carries is put on a spare keycode (one without keysyms)
// for as long as this value lives.

#include <cstdint>
#include <memory>
#include <optional>

#include "core/dictation/keys.hpp"
#include "core/dictation/x11_connection.hpp"

namespace mw::dictation {

// X11 keysyms of the keys the injector sends besides text.
inline constexpr std::uint32_t x11_keysym_backspace = 0xff08;
inline constexpr std::uint32_t x11_keysym_tab = 0xff09;
inline constexpr std::uint32_t x11_keysym_return = 0xff0d;
inline constexpr std::uint32_t x11_keysym_v = 0x76;
inline constexpr std::uint32_t x11_keysym_z = 0x7a;

// The keysym that types code point `c`: Latin-1 keysyms equal their code
// point, every other character has the keysym 0x01000000 + its code point.
[[nodiscard]] std::uint32_t x11_keysym_for_code_point(char32_t c) noexcept;

class X11Keyboard {
 public:
  // Fails when the server lacks XTest.
  [[nodiscard]] static std::optional<X11Keyboard> attach(X11Connection& connection);

  X11Keyboard(X11Keyboard&&) noexcept;
  X11Keyboard& operator=(X11Keyboard&&) noexcept;
  // Puts every remapped keycode back (after the settle wait).
  ~X11Keyboard();

  // Presses and releases the key of `keysym` with the `modifiers` held, and
  // waits until the server has taken the events. False when no key can be
  // found or freed for it.
  [[nodiscard]] bool tap(std::uint32_t keysym, std::uint32_t modifiers);

  // Gives the remapped keycodes their empty maps back. A client reads a
  // key's symbol when it handles the press, not when the press happened, so
  // the map is only restored after a settle wait.
  void restore_keyboard_map();

 private:
  struct Impl;
  explicit X11Keyboard(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace mw::dictation
